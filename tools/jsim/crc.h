#pragma once

#include <cstddef>
#include <cstdint>

namespace jsim {

// CRC-16 of the J-series bus: reflected polynomial 0xA001, start 0xFFFF,
// no final XOR. On the wire the high byte goes first.
std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

} // namespace jsim
