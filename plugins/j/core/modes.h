#pragma once
// Which operating modes a transmitter supports, by the type byte of its
// block, and the order in which the dialogs offer them.

#include <cstdint>

constexpr int MODE_COUNT = 4;

// DP, Flow, Gas flow (abs), Gas flow (norm): the order of the mode boxes.
extern const std::uint8_t modeOrder[MODE_COUNT];

// Type 1: DP and Flow; 2: also Gas flow (abs); 3: all four; any other: DP.
int supportedModeCount(std::uint8_t type);
bool modeSupported(std::uint8_t type, std::uint8_t mode);

// The position of `mode` in modeOrder; -1 for a value that is no mode.
int modePosition(std::uint8_t mode);
