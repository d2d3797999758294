#pragma once
// A consistent copy of what the views show of a transmitter. The polling
// thread replaces the settings block and the tag while the GUI refreshes, so
// the views copy them under the transmitter's lock, never waiting for it:
// when the lock is busy the last copy stays in use.

#include "cj3.h"

#include <string>

struct sJ3Snapshot {
    bool valid = false;
    std::uint32_t serialNumber = 0;
    std::uint8_t address = 0;
    sTransmitterData data{};
    std::string tag;
    QString portName;
};

// Returns whether the copy was renewed.
inline bool refreshSnapshot(cJ3& transmitter, sJ3Snapshot& snapshot) {
    if (!transmitter.tryLock()) return false;
    snapshot.serialNumber = transmitter.settings.serialNumber;
    snapshot.address = transmitter.settings.address;
    snapshot.data = transmitter.settings.data;
    snapshot.portName = transmitter.portName;
    transmitter.unlock();
    snapshot.tag = transmitter.tag();
    snapshot.valid = true;
    return true;
}
