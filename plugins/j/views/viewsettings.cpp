/*
 * Stores view settings per transmitter in a QSettings group named from the serial number, and
 * copies a transmitter's identity under its lock. Writing and reading share one set of keys and
 * open the same group for a serial number. Both leave the store in the group they found it in,
 * which later keys depend on.
 */
#include "viewsettings.h"

#include "cj3.h"
#include "transmittersettings.h"

namespace {
// These texts are the stored names: after renaming one, a value saved under the old name is no
// longer found and the setting reads as 0 or false.
const QString selectedTabKey = QStringLiteral("Selected tab");
const QString timeWindowKey = QStringLiteral("Time window");
const QString showQmaxKey = QStringLiteral("Show Qmax");
const QString showTmaxKey = QStringLiteral("Show Tmax");
const QString showDPmaxKey = QStringLiteral("Show DPmax");
const QString showPSmaxKey = QStringLiteral("Show PSmax");
const QString showCH0alarmOnKey = QStringLiteral("Show CH0 alarm ON");
const QString showCH0alarmOffKey = QStringLiteral("Show CH0 alarm OFF");
const QString showDPalarmOnKey = QStringLiteral("Show DP alarm ON");
const QString showDPalarmOffKey = QStringLiteral("Show DP alarm OFF");

constexpr int lockTimeoutMs = 100;

// Defaults go through the same conversion as stored texts.
int readInt(const QSettings& store, const QString& key) {
    // A text that is no number also gives 0.
    return store.value(key, QStringLiteral("0")).toInt();
}
bool readBool(const QSettings& store, const QString& key) {
    // QVariant takes an empty text, "0" and "false" in any case as false, and any other text as
    // true, so "no" would read as true.
    return store.value(key, QStringLiteral("false")).toBool();
}
} // namespace

bool cViewSettingsStore::write(std::uint32_t serialNumber, const sViewSettings& settings) {
    // The result is false here too, just as when no value changed.
    if (serialNumber == 0) return false;
    store->beginGroup(cTransmitterSettingsStore::groupName(serialNumber));
    bool changed = false;
    // Unlike ||, |= still evaluates its right side once `changed` is true, so a first change does
    // not keep the later settings from being written.
    changed |= setChangedValue(*store, selectedTabKey, settings.selectedTab);
    changed |= setChangedValue(*store, timeWindowKey, settings.timeWindow);
    changed |= setChangedValue(*store, showQmaxKey, settings.showQmax);
    changed |= setChangedValue(*store, showDPmaxKey, settings.showDPmax);
    changed |= setChangedValue(*store, showTmaxKey, settings.showTmax);
    changed |= setChangedValue(*store, showPSmaxKey, settings.showPSmax);
    changed |= setChangedValue(*store, showCH0alarmOnKey, settings.showCH0alarmOn);
    changed |= setChangedValue(*store, showCH0alarmOffKey, settings.showCH0alarmOff);
    changed |= setChangedValue(*store, showDPalarmOnKey, settings.showDPalarmOn);
    changed |= setChangedValue(*store, showDPalarmOffKey, settings.showDPalarmOff);
    store->endGroup();
    return changed;
}

sViewSettings cViewSettingsStore::read(std::uint32_t serialNumber) const {
    sViewSettings settings;
    // Opening a group alters the shared store although this method is const; a return added before
    // endGroup would nest later keys under this transmitter.
    store->beginGroup(cTransmitterSettingsStore::groupName(serialNumber));
    settings.selectedTab = readInt(*store, selectedTabKey);
    settings.timeWindow = readInt(*store, timeWindowKey);
    settings.showQmax = readBool(*store, showQmaxKey);
    settings.showTmax = readBool(*store, showTmaxKey);
    settings.showDPmax = readBool(*store, showDPmaxKey);
    settings.showPSmax = readBool(*store, showPSmaxKey);
    settings.showCH0alarmOn = readBool(*store, showCH0alarmOnKey);
    settings.showCH0alarmOff = readBool(*store, showCH0alarmOffKey);
    settings.showDPalarmOn = readBool(*store, showDPalarmOnKey);
    settings.showDPalarmOff = readBool(*store, showDPalarmOffKey);
    store->endGroup();
    return settings;
}

sTransmitterIdentity transmitterIdentity(cJ3& transmitter) {
    sTransmitterIdentity identity;
    // A failed lock returns before `known` is set and without unlocking, so check `known` before
    // using the other fields.
    if (!transmitter.lock(lockTimeoutMs)) return identity;
    identity.known = true;
    identity.serialNumber = transmitter.settings.serialNumber;
    identity.address = transmitter.settings.address;
    identity.mode = transmitter.settings.data.mode();
    identity.type = transmitter.settings.data.type;
    transmitter.unlock();
    return identity;
}
