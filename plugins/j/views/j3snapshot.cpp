/*
 * Copies and compares transmitter blocks as raw bytes, stepping over the coefficients' names.
 * Offsets split the block into the part before the coefficients, the coefficients, the settings
 * from config2 on, and the readings from channels to the end. The order of members in
 * sTransmitterData therefore matters: a setting placed after channels would count as a reading.
 */
#include "j3snapshot.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t coefficientsAt = offsetof(sTransmitterData, coefficients);
constexpr std::size_t afterCoefficients = offsetof(sTransmitterData, config2);
constexpr std::size_t readingsAt = offsetof(sTransmitterData, channels);

const unsigned char* bytes(const sTransmitterData& data) {
    return reinterpret_cast<const unsigned char*>(&data);
}

} // namespace

void copyWithoutNames(const sTransmitterData& from, sTransmitterData& to) {
    auto* out = reinterpret_cast<unsigned char*>(&to);
    std::memcpy(out, bytes(from), coefficientsAt);
    for (int i = 0; i < COEFFICIENT_COUNT; ++i) {
        to.coefficients[i].number = from.coefficients[i].number;
        std::memcpy(&to.coefficients[i].value, &from.coefficients[i].value, sizeof(float));
    }
    std::memcpy(out + afterCoefficients, bytes(from) + afterCoefficients,
                sizeof(sTransmitterData) - afterCoefficients);
}

bool sameSettingsWithoutNames(const sTransmitterData& a, const sTransmitterData& b) {
    if (std::memcmp(&a, &b, coefficientsAt) != 0) return false;
    for (int i = 0; i < COEFFICIENT_COUNT; ++i) {
        const sCoefficient& x = a.coefficients[i];
        const sCoefficient& y = b.coefficients[i];
        // Values are compared by their bits: a NaN matches the same NaN, where a float comparison
        // would report a change every time, while 0.0 and -0.0 differ.
        if (x.number != y.number || std::memcmp(&x.value, &y.value, sizeof(float)) != 0) return false;
    }
    return std::memcmp(bytes(a) + afterCoefficients, bytes(b) + afterCoefficients,
                       readingsAt - afterCoefficients) == 0;
}

bool sameBlockWithoutNames(const sTransmitterData& a, const sTransmitterData& b) {
    return sameSettingsWithoutNames(a, b) && std::memcmp(bytes(a) + readingsAt, bytes(b) + readingsAt,
                                                         sizeof(sTransmitterData) - readingsAt) == 0;
}
