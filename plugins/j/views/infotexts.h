#pragma once
// cInfoTexts: the information panel's texts of one transmitter that come
// from its settings and the units it is shown in. The panel is refreshed a
// hundred times a second and these change seldom: they are worked out again
// only when what they come from changed.

#include "j3snapshot.h"

#include <QString>

#include <cstdint>

class cInfoTexts {
  public:
    struct sUnits {
        std::uint8_t flow = 0;
        std::uint8_t pressure = 0;
        std::uint8_t temperature = 0;
        bool operator==(const sUnits& other) const;
    };
    struct sTexts {
        QString serialNumber;
        QString deviceClass;
        QString version;
        QString address;
        // "--" while `rangesHidden`.
        QString maxFlow;
        QString maxDp;
        QString pressureRange;
        QString temperatureRange;
    };

    // The texts of a valid copy of the transmitter.
    const sTexts& of(const sJ3Snapshot& snapshot, const sUnits& units, bool rangesHidden);

  private:
    bool madeFor(const sJ3Snapshot& snapshot, const sUnits& units, bool rangesHidden) const;
    void make(const sJ3Snapshot& snapshot, const sUnits& units, bool rangesHidden);

    bool made = false;
    std::uint32_t serialNumber = 0;
    std::uint8_t address = 0;
    sTransmitterData settings{};
    sUnits units;
    bool rangesHidden = false;
    sTexts texts;
};
