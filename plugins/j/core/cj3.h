#pragma once
// cJ3: the device object of one J-series transmitter on the RS-485 bus. Its
// thread is the transmitter's polling thread; the user interface and the
// plug-in's command thread reach the transmitter only through the command
// ring, under the transmitter's lock (the mutex of the cThread part, always
// tried for 100 ms). The lock also guards every copy of the whole settings.
//
// Fields that the polling thread writes and other threads read are atomics or
// are read through accessors that copy them under a lock of their own.

#include "commandring.h"
#include "commandtable.h"
#include "cplugin.h"
#include "cthread.h"
#include "j3block.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class QSettings;
class cSettingsFile;
class QTreeWidgetItem;
class cMainWindow;
class cSerial;

class cJ3 : public cThread {
  public:
    // An address above 250 means non-bus mode (250); a null port name gives
    // an empty one. The plug-in that makes the transmitter (null for none)
    // takes its plug-in commands on its own thread.
    cJ3(cPlugin* plugin, cMainWindow* host, unsigned char address, const char* portName, std::string tag);
    ~cJ3() override;

    cJ3(const cJ3&) = delete;
    cJ3& operator=(const cJ3&) = delete;

    // Command names and error texts in the current language, and the
    // coefficients' numbers and names in the block.
    void initNameTables();

    // Copies the whole settings record under the transmitter's lock. When the
    // lock cannot be had, the user is told and nothing changes.
    bool setSettings(const sTransmitterSettings* source);

    // One request/reply exchange on the transmitter's port; polling thread only.
    bool transmitterTransaction(std::uint8_t address, std::uint8_t functionCode, const std::uint8_t* request,
                                std::uint16_t requestLength, std::uint8_t* reply, std::uint16_t* replyLength,
                                std::uint16_t expectedReplyLength, std::uint8_t* ok, std::uint16_t* ticket);

    // The polling thread takes the port by `portName` from the window when it
    // starts and gives it back when it ends.
    bool openPort();
    void closePort();
    // The thread runs and its port's thread runs: commands queued now will be
    // executed.
    bool canExecuteCommands() const;

    // Writes the PC settings, unless they were never read for the serial
    // number in `settings`: read under the transmitter's lock, as the polling
    // thread changes it. Not for a holder of the lock.
    void writeSettingsToPC();
    // The same with the serial number in `settings`, for the polling thread.
    void writeSettingsToPC(std::uint32_t serialNumber);
    void readSettingsFromPC();
    // Sets the keys of `store` that differ from the PC settings, unless
    // those were never read for the transmitter; true when it set any.
    // `held` (when given) tells whether the store holds them now, set or
    // not. The serial number as above.
    bool putSettingsToPC(QSettings& store, bool* held = nullptr);
    bool putSettingsToPC(QSettings& store, std::uint32_t serialNumber, bool* held = nullptr);
    // Writes what `file` holds of the transmitter with `serialNumber`;
    // false, with settingsWriteFailed called, when that failed.
    bool writeSettingsFileOf(cSettingsFile& file, std::uint32_t serialNumber);
    // A write of the transmitter's settings (PC or view) to `file` failed
    // for `error`: they are owed, and settingsNotWritten is called.
    void settingsWriteFailed(std::uint32_t serialNumber, const QString& file, const QString& error);
    // The user tag stored for a serial number (its text when none is), or,
    // while the transmitter's settings are owed, the one it has.
    QString storedUserTag(std::uint32_t serialNumber) const;
    // The settings of the transmitter with `serialNumber` could not be
    // stored: what it holds wins over what the file holds.
    bool owesSettings(std::uint32_t serialNumber) const {
        return settingsOwed != 0 && serialNumber != 0 && serialNumber == pcSettingsSerial;
    }
    // The display name of `mode`; 255 names the transmitter's current mode.
    QString modeName(std::uint8_t mode = 255) const;

    float alarmOnLevel() const;
    float alarmOffLevel() const;
    float fullScale() const;
    float computeMainValue() const;
    float outputLowPoint() const;
    float outputHighPoint() const;
    QString formatValue(float value) const;
    bool setMaxFlow(float maxFlow);
    // Reads P1 and P2 afresh through the command ring and returns their mean.
    // `fresh` tells whether both readings succeeded: otherwise the mean is
    // made of old values, and no zero point may be set from it.
    float readMeanPressure(bool* fresh = nullptr);
    // Stores the filter index and, with `send`, queues its write. Returns
    // whether the index was accepted and, when sending, the write was queued.
    bool setLowPassFilter(std::uint8_t index, bool send, bool wait);

    // The view's totaliser reset: the polling thread applies it, so that it
    // never loses against an integration step.
    void requestTotalizerReset() { totalizerResetRequested = true; }

    // Sleeps up to `ms`, waking when the thread is asked to stop.
    void pause(int ms);
    // The same, waking also when a command is queued; true when one waits.
    bool pauseForCommands(int ms);
    unsigned int selfId() const { return logId(); }

    QString userTag() const;
    void setUserTag(const QString& tag);
    QDate alarmDate() const;
    QTime alarmTime() const;
    void setAlarmMoment(const QDate& date, const QTime& time);

    // Texts that the host's action lock reads later, on its own thread: they
    // stay valid as long as the transmitter lives.
    const char* actionLockTag();
    const char* actionLockName(std::uint8_t command) const;

    FILE* output() const { return diagOut(); }
    FILE* errorOutput() const { return diagErr(); }

    // The plug-in's name: the first word of the thread tag and part of the
    // settings application's name.
    QString pluginName() const;

    cMainWindow* host = nullptr;
    cPlugin* plugin = nullptr;
    std::atomic<cSerial*> port{nullptr};
    // Held by a thread other than the polling thread while it looks at
    // `port`, and while the polling thread gives the port back.
    mutable std::mutex portLookMutex;
    sTransmitterSettings settings;
    // The block as the transmitter told it: its settings as last read from
    // it, with the coefficients it has taken since. A setup page puts its
    // own values into `settings` before Save writes them; this stays. Under
    // the transmitter's lock; none until the settings have been read.
    std::optional<sTransmitterData> toldSettings;
    QTreeWidgetItem* treeItem = nullptr;
    QStringList commandNames;
    QVector<sErrorCode> errorCodes;
    cCommandRing commandRing;
    std::atomic<bool> online{true};
    std::atomic<bool> initialising{true};
    std::atomic<bool> restartNeeded{false};
    std::atomic<bool> connectionLost{false};
    std::atomic<bool> writingCoefficients{false};
    std::atomic<bool> readingCoefficients{false};
    std::atomic<bool> alarm{false};
    std::atomic<bool> logToFile{false};
    std::atomic<bool> selected{false};
    std::atomic<bool> factorySetup{false};
    // A whole channel round has come in since the transmitter was last
    // (re)identified, and no exchange has failed since: only then are its
    // values worth a record.
    std::atomic<bool> readingsCurrent{false};
    // Its transmitter has been read through once since the view was made:
    // until then it holds nothing its transmitter told, whatever it met
    // meanwhile (a loss, another transmitter in its place).
    std::atomic<bool> readThrough{false};
    // The thread waits for its port to come back; the transmitter stays.
    std::atomic<bool> awaitingPort{false};
    // The thread looks now and then for a stored transmitter that does not
    // answer; the transmitter stays.
    std::atomic<bool> awaitingAnswer{false};
    // The operator removed the transmitter: its thread ends as soon as no
    // write schedule runs, and it is neither waited for nor loaded again,
    // whatever its connection was doing meanwhile.
    std::atomic<bool> removed{false};
    // The serial number whose stored settings were last read. Settings are
    // written back only under it: a view whose serial number has just been
    // read from the bus still holds the values of the one before, and must
    // not overwrite what is stored for the new one.
    std::atomic<std::uint32_t> pcSettingsSerial{0};
    // Writes of the settings of pcSettingsSerial refused since a write that
    // held them all (PC and view settings) was stored; none: 0. While any
    // are, reading the stored settings again leaves the operator's choice.
    std::atomic<unsigned> settingsOwed{0};
    std::atomic<std::uint8_t> alarmCount{0};
    std::atomic<std::uint8_t> tUnit{0};
    std::atomic<std::uint8_t> pUnit{0};
    std::atomic<std::uint8_t> qUnit{0};
    QString portName;
    std::atomic<float> totalVolume{0.0f};
    std::atomic<bool> showTotalizer{false};
    // The data logger's, on the GUI thread only.
    FILE* logFile = nullptr;
    // The path logFile was opened at: a new tag or folder names another.
    QString logFilePath;
    // The user has been told that the file would not open; told again only
    // after it has opened or logging was switched off.
    bool logOpenFailureTold = false;
    // The same for records the file would not take, until one is written.
    bool logWriteFailureTold = false;
    QTime lastLogTime;
    std::atomic<int> logIntervalIndex{0};

    std::atomic<bool> totalizerResetRequested{false};

    // The eleven below are set before the polling thread starts.
    // Test seams of the polling thread: its pauses and its clock (ms on a
    // monotonic clock). Null: the real ones.
    std::function<void(int ms)> pollPause;
    std::function<long long()> pollClockMs;
    // Test seam: the shortest read time-out of an exchange (0: the protocol's
    // own). A simulated transmitter on a loaded machine answers late.
    unsigned short leastReplyTimeoutMs = 0;
    // Test seam: how often a stored transmitter that does not answer is
    // looked for (0: the polling thread's own pace).
    int lookIntervalMs = 0;
    // A transmitter loaded again after its connection was lost: only the one
    // with this serial number is adopted (0: any).
    std::uint32_t expectedSerialNumber = 0;
    // A stored transmitter (loaded at start-up or again after a loss) waits
    // for a port that cannot be opened, and is looked for while it does not
    // answer, rather than being dropped for good.
    bool stored = false;
    // Where the operator's order puts it among the stored transmitters.
    int storedRank = 0;
    // Called by the polling thread when what the stored list holds of the
    // transmitter may have changed: its address, where it may sit instead,
    // its serial number. Null: nobody stores it.
    std::function<void()> storedEntryChanged;
    // Called, on whichever thread wrote, when the settings of the
    // transmitter with `serialNumber` could not be written to `file` for
    // `error`. Null: nobody writes them again.
    std::function<void(std::uint32_t serialNumber, const QString& file, const QString& error)>
        settingsNotWritten;
    // Called, on whichever thread wrote, when a write of the settings file
    // replaced one that did not read as settings (kept aside): it held only
    // what that write knew. Null: nobody writes the rest again.
    std::function<void()> settingsFileKeptAside;
    // Called, on whichever thread reads, with the stored settings just read:
    // puts in what a view of the transmitter gone meanwhile could not store.
    // Null: the file's values.
    std::function<void(QSettings& store)> owedSettingsOverlay;
    // Where the transmitter may sit instead of at its address: a change of
    // address whose reply was lost. It is looked for there too (0: nowhere).
    // Given before the thread starts; the thread keeps it up to date, and a
    // quit stores it with the transmitter.
    std::atomic<std::uint8_t> alternativeAddress{0};

    // Waiting for its port or for an answer: it stays, and may be removed.
    bool isWaiting() const { return awaitingPort || awaitingAnswer; }
    // Neither polled nor waiting: its view may be taken away.
    bool isGone() const { return !online && !isWaiting(); }

    std::string portName8bit() const;

  protected:
    // The polling thread.
    void threadHandler(void* context) override;

  private:
    mutable std::mutex fieldMutex; // guards the five below
    QString userTagText;
    QDate alarmDay;
    QTime alarmClock;
    // Every text handed out stays: the host may read it after a change.
    std::deque<QByteArray> lockTags;
    std::deque<QByteArray> lockNames;
    std::size_t firstLockName = 0; // the current names start here
};
