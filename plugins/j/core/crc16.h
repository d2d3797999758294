#pragma once
// CRC-16 of the J-series bus: start 0xFFFF, reflected polynomial 0xA001, no
// final XOR, computed bit by bit (frames are short). On the wire it travels
// high byte first.

#include <cstddef>
#include <cstdint>

std::uint16_t crc16(const std::uint8_t* data, std::size_t length);
