/*
 * Keeps PC-side settings in a QSettings group per transmitter and builds the texts that name a
 * transmitter or its mode. write and read open the same group through groupName and use the same
 * keys, so a value set by one is found by the other. serialText is the common base: it forms the
 * group name, stands in for a user tag that is missing or empty, and tells transmitterThreadTag
 * whether the tag adds anything.
 */
#include "transmittersettings.h"

#include "j3block.h"
#include "units.h"

#include <QCoreApplication>

namespace {
// These texts are the key names in the store. Change one and read no longer finds the values
// already saved under it, so it returns the default instead.
const QString userTagKey = QStringLiteral("User tag");
const QString qUnitKey = QStringLiteral("Q unit");
const QString pUnitKey = QStringLiteral("P unit");
const QString tUnitKey = QStringLiteral("T unit");
const QString showTotalizerKey = QStringLiteral("Show totalizer");
const QString logToFileKey = QStringLiteral("Log data to file");
const QString logIntervalKey = QStringLiteral("Log interval index");

// Text that is no number becomes 0 through toInt. The bound is applied before the cast: 258 cast
// first would turn into 2, a valid but wrong unit, while here it gives 0.
std::uint8_t readIndex(const QSettings& store, const QString& key, int count) {
    return static_cast<std::uint8_t>(boundedIndex(store.value(key, QStringLiteral("0")).toInt(), count));
}
} // namespace

QString cTransmitterSettingsStore::applicationName(const QString& pluginName) {
    return QStringLiteral("Pelvora ") + pluginName + QStringLiteral(" plugin");
}

QString cTransmitterSettingsStore::serialText(std::uint32_t serialNumber) {
    // Pads to at least six digits, so 1234 gives "001234"; a longer number is kept whole. The
    // padding is part of the group name, so changing it would cut off the settings already saved.
    return QString::number(serialNumber).rightJustified(6, QLatin1Char('0'));
}

QString cTransmitterSettingsStore::groupName(std::uint32_t serialNumber) {
    return QStringLiteral("Transmitter ") + serialText(serialNumber);
}

bool setChangedValue(QSettings& store, const QString& key, const QVariant& value) {
    // Stored values come back as text: compared as text.
    const QVariant stored = store.value(key);
    // isValid tells a missing key from one stored as empty text, so an empty value is still set
    // the first time.
    if (stored.isValid() && stored.toString() == value.toString()) return false;
    store.setValue(key, value);
    return true;
}

bool cTransmitterSettingsStore::write(std::uint32_t serialNumber, const sPcSettings& settings) {
    if (serialNumber == 0) return false;
    store->beginGroup(groupName(serialNumber));
    bool changed = false;
    // The call stands on the right of |=, which never short-circuits: every key is handled even
    // after an earlier one has changed.
    changed |= setChangedValue(*store, userTagKey, settings.userTag);
    changed |= setChangedValue(*store, qUnitKey, int(settings.qUnit));
    changed |= setChangedValue(*store, pUnitKey, int(settings.pUnit));
    changed |= setChangedValue(*store, tUnitKey, int(settings.tUnit));
    changed |= setChangedValue(*store, showTotalizerKey, settings.showTotalizer);
    changed |= setChangedValue(*store, logToFileKey, settings.logToFile);
    changed |= setChangedValue(*store, logIntervalKey, settings.logIntervalIndex);
    // Closes the group opened above; left open, later keys of this store would land inside it. The
    // early return for serial number 0 comes before beginGroup, so it needs no endGroup.
    store->endGroup();
    return changed;
}

sPcSettings cTransmitterSettingsStore::read(std::uint32_t serialNumber) const {
    sPcSettings settings;
    const QString serial = serialText(serialNumber);
    store->beginGroup(groupName(serialNumber));
    settings.userTag = store->value(userTagKey, serial).toString();
    // The default above covers only a missing key; a key stored with empty text is caught here.
    if (settings.userTag.isEmpty()) settings.userTag = serial;
    settings.qUnit = readIndex(*store, qUnitKey, FLOW_UNIT_COUNT);
    settings.pUnit = readIndex(*store, pUnitKey, PRESSURE_UNIT_COUNT);
    settings.tUnit = readIndex(*store, tUnitKey, TEMPERATURE_UNIT_COUNT);
    // Stored as text: false only for "", "0" and "false".
    settings.showTotalizer = store->value(showTotalizerKey, QStringLiteral("1")).toBool();
    settings.logToFile = store->value(logToFileKey, QStringLiteral("0")).toBool();
    settings.logIntervalIndex =
        boundedIndex(store->value(logIntervalKey, QStringLiteral("0")).toInt(), LOG_INTERVAL_COUNT);
    store->endGroup();
    return settings;
}

std::string transmitterThreadTag(const QString& pluginName, std::uint32_t serialNumber,
                                 const QString& userTag) {
    const QString serial = cTransmitterSettingsStore::serialText(serialNumber);
    QString tag = pluginName + QLatin1Char(' ') + serial;
    // Plug-in "J", serial number 1234 and tag "Pump" give "J 001234 (Pump)"; with the tag "001234"
    // the result is just "J 001234".
    if (userTag != serial) tag += QStringLiteral(" (") + userTag + QLatin1Char(')');
    return tag.toUtf8().toStdString();
}

QString modeName(std::uint8_t mode) {
    switch (mode) {
    case MODE_DP:
        return QCoreApplication::translate("QObject", "DP");
    case MODE_FLOW:
        return QCoreApplication::translate("QObject", "Flow");
    case MODE_GAS_FLOW_ABS:
        return QCoreApplication::translate("QObject", "Gas flow (abs)");
    case MODE_GAS_FLOW_NORM:
        return QCoreApplication::translate("QObject", "Gas flow (norm)");
    default:
        return QCoreApplication::translate("QObject", "UNKNOWN");
    }
}
