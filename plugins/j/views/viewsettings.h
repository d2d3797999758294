#pragma once
// The view settings of a transmitter: how the user left its detailed display
// (tab, time frame and the eight stored plot options). They share the
// transmitter's settings group with the core keys, which are left alone here.

#include <QSettings>

#include <cstdint>

class cJ3;

struct sViewSettings {
    int selectedTab = 0;
    int timeWindow = 0;
    bool showQmax = false;
    bool showTmax = false;
    bool showDPmax = false;
    bool showPSmax = false;
    bool showCH0alarmOn = false;
    bool showCH0alarmOff = false;
    bool showDPalarmOn = false;
    bool showDPalarmOff = false;
};

class cViewSettingsStore {
  public:
    // The store is opened by the caller and must outlive this object.
    explicit cViewSettingsStore(QSettings* store) : store(store) {}

    // Sets the keys that differ from `settings`; the store's next sync
    // writes them. Nothing is set while the serial number is 0, as for the
    // core keys: every transmitter not yet identified would share one group.
    // Returns whether any key was set.
    bool write(std::uint32_t serialNumber, const sViewSettings& settings);

    // All ten keys at once; missing keys give their defaults. The values are
    // returned as stored: bounding them is the caller's, who knows the widgets.
    sViewSettings read(std::uint32_t serialNumber) const;

  private:
    QSettings* store;
};

// What the settings and the wiring need of the transmitter's block, which its
// polling thread replaces: copied under the transmitter's lock within the
// lock's usual bound. `known` is false when the lock could not be had.
struct sTransmitterIdentity {
    bool known = false;
    std::uint32_t serialNumber = 0;
    std::uint8_t address = 0;
    std::uint8_t mode = 255;
    std::uint8_t type = 0;
};
sTransmitterIdentity transmitterIdentity(cJ3& transmitter);
