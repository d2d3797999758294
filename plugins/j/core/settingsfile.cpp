/*
 * Turns a settings block into a file image and judges one read back. On loading, checksumMatches
 * comes first and checkBlock second, since an intact checksum does not show that the block suits
 * the target.
 */
#include "settingsfile.h"

#include "derivedvalues.h"

namespace settingsfile {

std::uint16_t checksum(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        // 0x7F stays 0x007F but 0x80 becomes 0xFF80; unsigned widening would reject stored files
        // holding such bytes.
        const auto widened =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i])));
        crc ^= widened;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// The block is read twice, for bytes and checksum, so the caller holds its lock: a change in
// between would make the file fail its own check.
QByteArray fileImage(const sTransmitterData& block) {
    QByteArray image(reinterpret_cast<const char*>(&block), static_cast<int>(TRANSMITTER_DATA_SIZE));
    const std::uint16_t crc = checksum(reinterpret_cast<const std::uint8_t*>(&block), TRANSMITTER_DATA_SIZE);
    image.append(static_cast<char>(crc >> 8));
    image.append(static_cast<char>(crc & 0xFF));
    return image;
}

// The length is not checked here; the caller must supply FILE_SIZE bytes.
bool checksumMatches(const char* image) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image);
    const std::uint16_t stored =
        static_cast<std::uint16_t>(bytes[TRANSMITTER_DATA_SIZE] << 8 | bytes[TRANSMITTER_DATA_SIZE + 1]);
    return checksum(bytes, TRANSMITTER_DATA_SIZE) == stored;
}

eVerdict checkBlock(const sTransmitterData& file, const sTransmitterData& target) {
    for (int i = 0; i < COEFFICIENT_COUNT; ++i)
        if (file.coefficients[i].number != coefficientDefinitions[i].number) return eVerdict::Corrupted;
    if (file.lp_filter >= derived::LOW_PASS_FILTER_COUNT) return eVerdict::Corrupted;
    if (file.deviceClass != target.deviceClass || file.group != target.group) return eVerdict::OtherKind;
    return eVerdict::Accepted;
}

QString classText(const sTransmitterData& block) {
    // Class 3, group 5 gives "3.05".
    return QString::asprintf("%d.%02d", block.deviceClass, block.group);
}

} // namespace settingsfile
