#pragma once
// The transmitter settings file "*.j": the settings block byte for byte,
// then a 16-bit checksum, high byte first. Stored files depend on both the
// layout and the checksum, so neither may change.

#include "j3block.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace settingsfile {

constexpr int FILE_SIZE = static_cast<int>(TRANSMITTER_DATA_SIZE) + 2;

// CRC-16 with the bus's start value and polynomial, but each byte is widened
// as a signed number before it goes in, so a byte of 0x80 or more also
// inverts the register's high byte. Files written so far carry this form.
std::uint16_t checksum(const std::uint8_t* bytes, std::size_t length);

// The whole file for a block.
QByteArray fileImage(const sTransmitterData& block);

// The first FILE_SIZE bytes of `image` carry the checksum of their block.
bool checksumMatches(const char* image);

enum class eVerdict {
    Accepted,
    // Records renumbered or a filter index out of range: the transmitter
    // would be sent coefficients under the wrong numbers.
    Corrupted,
    // Saved from a transmitter of another class or group, whose write list
    // and unread coefficients differ.
    OtherKind,
};

eVerdict checkBlock(const sTransmitterData& file, const sTransmitterData& target);

// "class.group" as the information panel writes it.
QString classText(const sTransmitterData& block);

} // namespace settingsfile
