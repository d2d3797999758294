#pragma once
// A consistent copy of what the views show of a transmitter. The polling
// thread replaces the settings block and the tag while the GUI refreshes, so
// the views copy them under the transmitter's lock, never waiting for it:
// when the lock is busy the last copy stays in use.
//
// The views show the coefficients' numbers and values, never their names,
// which make up nearly all of the block. Every view copies and compares its
// block ten times a second, so a copy leaves the names out: a snapshot's
// names stay empty.

#include "cj3.h"

#include <string>

// Copies the block but for the coefficients' names, which `to` keeps.
void copyWithoutNames(const sTransmitterData& from, sTransmitterData& to);
// Whether the blocks hold the same bytes before the readings, names left
// out. The block has no padding, so equal bytes are equal values.
bool sameSettingsWithoutNames(const sTransmitterData& a, const sTransmitterData& b);
// Whether the blocks hold the same bytes, readings included, names left out.
bool sameBlockWithoutNames(const sTransmitterData& a, const sTransmitterData& b);

struct sJ3Snapshot {
    sJ3Snapshot() = default;
    sJ3Snapshot(const sJ3Snapshot& other) { *this = other; }
    sJ3Snapshot& operator=(const sJ3Snapshot& other) {
        valid = other.valid;
        serialNumber = other.serialNumber;
        address = other.address;
        copyWithoutNames(other.data, data);
        tag = other.tag;
        portName = other.portName;
        told = other.told;
        return *this;
    }

    bool valid = false;
    // `data` is the block as the transmitter told it, not the view's own.
    bool told = false;
    std::uint32_t serialNumber = 0;
    std::uint8_t address = 0;
    sTransmitterData data{};
    std::string tag;
    QString portName;
};

// Returns whether the copy was renewed. With `told`, the block copied is the
// one the transmitter told, where it has told one.
inline bool refreshSnapshot(cJ3& transmitter, sJ3Snapshot& snapshot, bool told = false) {
    if (!transmitter.tryLock()) return false;
    snapshot.serialNumber = transmitter.settings.serialNumber;
    snapshot.address = transmitter.settings.address;
    snapshot.told = told && transmitter.toldSettings;
    copyWithoutNames(snapshot.told ? *transmitter.toldSettings : transmitter.settings.data, snapshot.data);
    snapshot.portName = transmitter.portName;
    transmitter.unlock();
    snapshot.tag = transmitter.tag();
    snapshot.valid = true;
    return true;
}
