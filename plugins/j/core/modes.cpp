/*
 * Each transmitter type supports a leading run of modeOrder, so reordering that table changes
 * which modes a type has.
 */
#include "modes.h"

#include "j3block.h"

const std::uint8_t modeOrder[MODE_COUNT] = {MODE_DP, MODE_FLOW, MODE_GAS_FLOW_ABS, MODE_GAS_FLOW_NORM};

int supportedModeCount(std::uint8_t type) {
    switch (type) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 1;
    }
}

bool modeSupported(std::uint8_t type, std::uint8_t mode) {
    const int position = modePosition(mode);
    // An unknown mode's -1 is below every count, so the lower bound must reject it.
    return position >= 0 && position < supportedModeCount(type);
}

int modePosition(std::uint8_t mode) {
    for (int i = 0; i < MODE_COUNT; ++i)
        if (modeOrder[i] == mode) return i;
    return -1;
}
