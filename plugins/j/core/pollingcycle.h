#pragma once
// The polling thread of one transmitter: it identifies the transmitter, reads
// its settings, then reads its six channels in an endless round, one per
// loop. Commands queued in the transmitter's ring go first, one per loop,
// except while a write schedule runs: that one is finished (written, and the
// transmitter read back) before the next is taken. A command that keeps
// failing makes the thread give up; when it ends it asks the plug-in to
// remove the transmitter and, where needed, to load it again.
//
// Everything the thread keeps for itself lives here, not in the transmitter.

#include "coefficientschedules.h"
#include "commandring.h"
#include "totalizer.h"

#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class cJ3;
struct sTransmitterData;

class cPollingCycle {
  public:
    explicit cPollingCycle(cJ3& device);
    void run();

    static constexpr int WRITE_SCHEDULE_SIZE = schedules::WRITE_SCHEDULE_SIZE;
    static std::uint8_t deriveType(std::uint8_t deviceClass, std::uint8_t group, std::uint16_t version);
    // Sets the coefficients that a write schedule derives from others
    // before it sends them (100, 102, 103, 107).
    static void deriveWrittenCoefficients(sTransmitterData& data);
    static float filterSeconds(int index);
    // What the message box of a "Write single coefficient" executed in
    // `slot` says when the transmitter did not take it; empty when it did.
    static QString singleWriteFailure(const cJ3& device, const sCommandSlot& slot);

    // What a write schedule got through before it ended: the entries of its
    // row of writeSchedule by position, and the low-pass filter; for those
    // tried and not written, why the last try failed.
    struct sScheduleProgress {
        std::bitset<WRITE_SCHEDULE_SIZE> written;
        bool filterWritten = false;
        // Sent, and no reply came: the transmitter may have taken them.
        std::bitset<WRITE_SCHEDULE_SIZE> unanswered;
        bool filterUnanswered = false;
        std::array<QString, WRITE_SCHEDULE_SIZE> failures;
        QString filterFailure;
    };
    // The names of what the write schedule for `data` has not written, each
    // with why where it was tried; those sent without an answer are not
    // among them.
    static QStringList unwrittenSettings(const sTransmitterData& data, const sScheduleProgress& progress);
    // The names of what the transmitter took.
    static QStringList writtenSettings(const sTransmitterData& data, const sScheduleProgress& progress);
    // The names of what was sent and not answered, each with why.
    static QStringList unansweredSettings(const sTransmitterData& data, const sScheduleProgress& progress);
    // Tells the user and the log that a write schedule of `device` ended
    // before it was done, naming what it did not write (none: only the
    // read-back is missing), what the transmitter may have taken, and in
    // the log what it took.
    static void reportCutSchedule(const cJ3& device, const QStringList& unwritten,
                                  const QStringList& unanswered = {}, const QStringList& written = {});
    // Tells the user and the log that a write schedule of `device` ran to its
    // end, and whether it wrote everything (else naming what it did not).
    static void reportEndedSchedule(const cJ3& device, const QStringList& unwritten);

  private:
    enum eWriteOutcome { WRITTEN, UNANSWERED, NOT_WRITTEN };
    static QStringList scheduledSettings(const sTransmitterData& data, const sScheduleProgress& progress,
                                         eWriteOutcome outcome);
    // The name of the coefficient at `position` of the write schedule for `data`.
    static QString scheduledCoefficientName(const sTransmitterData& data, int position);
    // Logs what the transmitter took, or may have taken, of the schedule as
    // soon as it is known: an end of the program that is cut short (the end
    // after a lost display is bounded) may never come to the report.
    void logScheduledWrite(const QString& name, eWriteOutcome outcome);
    // Lines of logScheduledWrite waiting for the end of the exchange's line.
    QStringList scheduleNews;

    void start();
    bool awaitPort();
    // Waits `ms` before a look for the transmitter; false when the thread is
    // to end or the transmitter was removed meanwhile.
    bool waitBeforeLook(int ms);
    bool shutDownWhileWaiting();
    // Ends every queued command failed, unsent, and tells of an address
    // change among them when `silent`; true when a removal was among them.
    bool failQueuedCommands(bool silent);
    // The operator's removal: the transmitter goes offline for good.
    void shutDownForRemoval();
    // A stored transmitter not read through since the thread started (at
    // start-up, loaded again, its port back) is not given up when it does
    // not answer: it is looked for now and then until it answers or is
    // removed. One lost later is loaded again, as before.
    bool looksOnWhenSilent() const;
    // Returns once the transmitter answers (true) or the thread is to end.
    bool awaitAnswer();
    // One look at each address where the transmitter may be; true when it
    // answered at one of them with its own serial number.
    bool lookForTransmitter();
    void loopOnce();
    void finish();

    void compose(sCommandSlot& slot);
    void exchange(sCommandSlot& slot, std::uint8_t address);
    void writeCommandLine(const sCommandSlot& slot);
    void dumpFailedExchange(const sCommandSlot& slot);
    void handle(sCommandSlot& slot);
    void tail(sCommandSlot& slot);
    void pace(const sCommandSlot& slot);
    void evaluateAlarm();

    // Composers of the requests built at run time.
    void composeCoefficientRead(sCommandSlot& slot);
    void composeCoefficientWrite(sCommandSlot& slot);
    void composeConfigWrite(sCommandSlot& slot, int index);
    void composeFilterWrite(sCommandSlot& slot);
    // Moves the position into the row and returns the coefficient index there.
    int scheduledCoefficient(const std::uint8_t* row, int* length);

    void onIdentification(sCommandSlot& slot);
    void onAddress(sCommandSlot& slot);
    // After an exchange answered: a change of address that was not confirmed
    // is told, as the transmitter answers at its old address.
    void tellAddressNotChanged();
    // A change of address the operator asked for that is not sent, as the
    // transmitter stopped answering before its turn, is told.
    void tellAddressChangeNotSent(const sCommandSlot& slot);
    void onSerialNumber(sCommandSlot& slot);
    void onCoefficientRead(sCommandSlot& slot);
    void onConfigRead(sCommandSlot& slot);
    void onFilterRead(sCommandSlot& slot);
    void onChannel(sCommandSlot& slot);
    void onSingleCoefficientWrite(sCommandSlot& slot);
    void onFilterWrite(sCommandSlot& slot, bool cycleEnd);
    void onZeroPoint(sCommandSlot& slot);
    void onConfigWrite(sCommandSlot& slot);
    void onCoefficientWrite(sCommandSlot& slot);
    // The transmitter took the coefficient that the write `slot` carried.
    void noteCoefficientTaken(const sCommandSlot& slot);
    void onGiveUp();
    // Offline; with `lookOn` it stays and is looked for until it answers.
    void goOffline(bool lookOn);
    void startSchedule(sCommandSlot& slot);
    // With the transmitter's lock held when it could be had.
    void endSchedule(bool complete);
    void forgetReadings();
    void rejectForeignTransmitter(std::uint32_t serialNumber);
    // Tells the operator that `stranger` answers in place of `own`, once
    // until the transmitter is found again.
    void nameStranger(std::uint32_t stranger, std::uint32_t own);
    // An open factory setup whose transmitter went silent waits for it.
    void tellFactorySetupWaits();
    // Identified by this thread or by the one that lost it: an unanswered
    // identification then means it is lost, not that it was never there.
    bool identifiedBefore() const;

    void updateTotalizer(float value);
    void redirect(sCommandSlot& slot, std::uint8_t command);
    void queuePluginCommand(const std::string& bytes);
    // Hands the queued requests to the plug-in, trying up to `attempts` times.
    void sendPluginCommands(int attempts = 1);
    // The plug-in's thread may be waiting for this transmitter's state.
    void tellPlugin();
    // What the stored list holds of the transmitter may have changed.
    void tellStoredEntryChanged();
    void progress(const QString& text, int value);
    void statusMessage(const QString& text);
    void criticalWriteFailure(const QString& text);
    // A failed try of a write of the schedule under way: `logLine` is
    // logged, `text` kept to be shown should the write not be tried again.
    void noteFailedTry(const QString& logLine, const QString& text);
    void reportRefusedWrite(const sCommandSlot& slot, std::uint8_t code);
    void noteRefusedCoefficient(const sCoefficient& c, std::uint8_t code);
    void reportRefusedCoefficients();
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    cJ3& device;
    sCommandSlot cycle;
    std::uint8_t lastCommand = 0xFF;
    int retries = 3;
    int repeats = 200;
    int position = 1;
    int coefficientIndex = -1; // of the request composed last
    bool previousAlarm = false;
    // A channel round has ended since the last (re)identification.
    bool roundComplete = false;
    cTotalizer totalizer;
    std::string text;
    bool foreignTransmitter = false;
    // The transmitter last named as answering in this one's place (0: none).
    std::uint32_t namedStranger = 0;
    // The transmitter has answered its identification since the thread
    // started: when a later one (a reading afresh) goes unanswered, it is
    // lost, not a transmitter that was never found.
    bool identifiedOnce = false;
    // The transmitter has been read through once since the thread started.
    bool readOnce = false;
    // The user removed the transmitter.
    bool shutDown = false;
    // The address a change to which no reply confirmed, until the operator
    // is told where the transmitter answers (0: none). A transmitter lost
    // instead is told of by the plug-in as it is loaded again.
    std::uint8_t untoldUnconfirmedAddress = 0;
    // What the view held before the identification answered last, and the
    // address it was sent to: another transmitter that answers in place of
    // this one leaves nothing of its own behind.
    struct sHeldIdentity {
        std::uint8_t deviceClass = 0;
        std::uint8_t group = 0;
        std::uint16_t version = 0;
        std::uint8_t bufferSize = 0;
        std::uint8_t address = 0;
    };
    sHeldIdentity heldIdentity;
    std::vector<std::string> pluginCommands;
    // The coefficients the transmitter refused in the write sequence under way.
    QStringList refusedCoefficients;
    // The write schedule under way: its ring slot stays in use, and no other
    // ring command is taken, until every coefficient and the filter have
    // been written and the transmitter has been read back.
    sCommandSlot* scheduleSlot = nullptr;
    sScheduleProgress scheduleProgress;
    // The message of the last failed try of the schedule's write under way;
    // empty once that write has been answered.
    QString unsettledFailure;
    bool readingBack = false;
    // The ring slot of the loop under way, which its tail releases.
    sCommandSlot* inHand = nullptr;
};
