#pragma once
// The settings of a transmitter that belong to the PC, not to the
// transmitter: user tag, display units, totaliser and data logging. They live
// in one group per transmitter, named after its serial number, so they follow
// it whatever port or address it has. The view keeps further keys in the same
// group; they are neither written nor removed here.

#include <QSettings>
#include <QString>

#include <cstdint>
#include <string>

constexpr int LOG_INTERVAL_COUNT = 12;

struct sPcSettings {
    QString userTag;
    std::uint8_t qUnit = 0;
    std::uint8_t pUnit = 0;
    std::uint8_t tUnit = 0;
    bool showTotalizer = true;
    bool logToFile = false;
    int logIntervalIndex = 0;
};

class cTransmitterSettingsStore {
  public:
    // The store is opened by the caller (organisation "Varnholt", application
    // from applicationName) and must outlive this object.
    explicit cTransmitterSettingsStore(QSettings* store) : store(store) {}

    static QString organisationName() { return QStringLiteral("Varnholt"); }
    static QString applicationName(const QString& pluginName);
    static QString serialText(std::uint32_t serialNumber);
    static QString groupName(std::uint32_t serialNumber);

    // Sets the keys that differ from `settings`; the store's next sync
    // writes them. Nothing is set while the serial number is 0: every
    // transmitter not yet identified would share one group. Returns whether
    // any key was set.
    bool write(std::uint32_t serialNumber, const sPcSettings& settings);

    // Missing keys give their defaults; unit and log-interval indexes out of
    // range give 0, since the file may have been edited; an empty user tag
    // gives the serial number text.
    sPcSettings read(std::uint32_t serialNumber) const;

  private:
    QSettings* store;
};

// Sets `key` unless it holds that value already: a set key makes the next
// sync rewrite the whole file and flush it to disk, and the restore passes
// write the same values again and again. Returns whether it set the key.
bool setChangedValue(QSettings& store, const QString& key, const QVariant& value);

// The plug-in's name and the serial number, with the user tag in brackets
// when the user has given one other than the serial number text. UTF-8.
std::string transmitterThreadTag(const QString& pluginName, std::uint32_t serialNumber,
                                 const QString& userTag);

// "DP", "Flow", "Gas flow (abs)", "Gas flow (norm)" or "UNKNOWN", translated.
QString modeName(std::uint8_t mode);
