#include "pollingcycle.h"

#include "cj3.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cserial.h"
#include "derivedvalues.h"
#include "diag.h"
#include "transmittersettings.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace {

// Pseudo-commands of the polling thread: no bus exchange.
constexpr std::uint8_t UPDATE_TREE = 246;
constexpr std::uint8_t SHUT_DOWN = 247;
constexpr std::uint8_t RESTART = 248;
constexpr std::uint8_t UPDATE_SETUP = 249;
constexpr std::uint8_t READ_ADDRESS = 250;
constexpr std::uint8_t REINITIALISE = 251;
constexpr std::uint8_t LOAD_PC_SETTINGS = 252;
constexpr std::uint8_t SAVE_PC_SETTINGS = 253;
constexpr std::uint8_t GIVE_UP = 254;
constexpr std::uint8_t IDLE = 255;

constexpr int noTicket = TRANSACTION_RING_SIZE;
constexpr int fastPauseMs = 50;
constexpr int slowPauseMs = 200;
constexpr int failedOpenPauseMs = 100;
constexpr int portRetryMs = 1000;
// A stored transmitter that does not answer is asked once this often, with a
// request that waits no longer than a reading: the bus stays with those that answer.
constexpr int lookIntervalMs = 2000;
constexpr int lockTimeoutMs = 100;
// An ending thread tries this often to hand its last requests to the
// plug-in, each try waiting up to 100 ms for the plug-in's lock.
constexpr int lastSendAttempts = 50;
constexpr int retriesAllowed = 3;
constexpr int repeatsAllowed = 200;
constexpr int channelCommandFirst = CMD_READ_CH0_FLOAT;
constexpr int channelCommandLast = CMD_READ_TOB2_INTEGER;

constexpr std::uint8_t pluginUpdateTree = 1;
constexpr std::uint8_t pluginReload = 4;
constexpr std::uint8_t pluginReloadAfterLoss = 15;

constexpr float filterTimes[derived::LOW_PASS_FILTER_COUNT] = {0.0f, 0.1f, 0.2f, 0.4f,  0.8f,
                                                               1.6f, 3.2f, 6.4f, 12.0f, 26.0f};

float floatAt(const std::uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

QString failedCoefficientMessage(const cJ3& device, unsigned number) {
    return QString::fromStdString(device.tag()) +
           QString::asprintf(": Failed to write coefficient %03u", number);
}

// Why an exchange in `slot` got no valid reply.
QString failureReason(const cJ3& device, const sCommandSlot& slot) {
    return failureText(device.errorCodes, slot.replyLength, slot.reply[0]);
}

QString withErrorText(const QString& message, const QString& reason) {
    return message + QStringLiteral("<br>Error: ") + reason;
}

QString writeFailureMessage(const cJ3& device, std::uint8_t command, const QString& reason) {
    return QString::fromStdString(device.tag()) + QStringLiteral(": ") + device.commandNames.value(command) +
           QStringLiteral(" - ") + reason;
}

QString refusedWriteMessage(const cJ3& device, std::uint8_t command, std::uint8_t code) {
    return writeFailureMessage(device, command, errorText(device.errorCodes, code));
}

bool singleWriteTaken(const sCommandSlot& slot) {
    return slot.replyLength == 1 && slot.reply[0] == 0;
}

std::uint32_t uint32At(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

bool isChannelReading(int command) {
    return command >= channelCommandFirst && command <= channelCommandLast;
}

long long monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A write sent without a reply coming back may have been taken, whatever the
// tries after it that did not reach the port; a reply (a refusal too) settles it.
template <typename Flag>
void noteUnanswered(const sCommandSlot& slot, Flag&& unanswered) {
    if (slot.replyLength > 0)
        unanswered = false;
    else if (slot.ticket < noTicket)
        unanswered = true;
}

} // namespace

std::uint8_t cPollingCycle::deriveType(std::uint8_t deviceClass, std::uint8_t group, std::uint16_t version) {
    if (deviceClass != 5 || !(group == 20 || group >= 24)) return 0;
    if (version <= 0x061B) return 1;
    if (version < 0x0D11) return 2;
    return 3;
}

void cPollingCycle::deriveWrittenCoefficients(sTransmitterData& data) {
    setCoefficientValue(data, 100, 0.0f);
    setCoefficientValue(data, 102, coefficientValue(data, 53));
    setCoefficientValue(data, 103, 0.0f);
    setCoefficientValue(
        data, 107,
        derived::reworked(coefficientValue(data, 107), coefficientValue(data, 101) * 1000.0f / 100.0f));
}

float cPollingCycle::filterSeconds(int index) {
    return index >= 0 && index < derived::LOW_PASS_FILTER_COUNT ? filterTimes[index] : 0.0f;
}

cPollingCycle::cPollingCycle(cJ3& device) : device(device) {
    cycle.command = CMD_INITIALISE;
    cycle.ticket = noTicket;
}

void cPollingCycle::print(const char* format, ...) {
    FILE* out = device.output();
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

void cPollingCycle::run() {
    start();
    do {
        while (device.running && !shutDown && device.online)
            loopOnce();
    } while (device.awaitingAnswer && awaitAnswer());
    finish();
}

void cPollingCycle::start() {
    sTransmitterData& data = device.settings.data;
    device.alarm = false;
    device.logToFile = false;
    device.restartNeeded = false;
    device.connectionLost = false;
    device.writingCoefficients = false;
    device.readingCoefficients = false;
    device.showTotalizer = false;
    device.tUnit = 0;
    device.pUnit = 0;
    device.qUnit = 0;
    device.alarmCount = 0;
    device.logIntervalIndex = 0;
    device.factorySetup = false;
    device.totalVolume = 0.0f;
    device.totalizerResetRequested = false;
    device.online = true;
    device.initialising = true;
    const bool locked = device.lock(lockTimeoutMs);
    data.type = 0;
    data.setMode(MODE_UNKNOWN);
    device.toldSettings.reset();
    if (locked) device.unlock();
    cycle.command = CMD_INITIALISE;
    forgetReadings();

    device.readSettingsFromPC();
    if (device.openPort()) return;
    const bool opened = device.stored && awaitPort();
    // Online before it stops waiting, so that it is never taken for gone.
    if (opened) device.online = true;
    device.awaitingPort = false;
    if (!opened) {
        device.online = false;
        device.pause(failedOpenPauseMs);
    }
}

bool cPollingCycle::awaitPort() {
    // Set before going offline, so that the transmitter is never taken for gone.
    device.awaitingPort = true;
    device.online = false;
    tellPlugin();
    const std::string name = device.portName8bit();
    print("%s: Waiting for port '%s'\n", device.tag().c_str(), name.c_str());
    bool opened = false;
    while (device.running && !shutDownWhileWaiting()) {
        device.pause(portRetryMs);
        // A missing device is looked for without making a port of it each time.
        if (device.running && QFileInfo::exists(QString::fromStdString(name)) && device.openPort()) {
            opened = true;
            break;
        }
    }
    if (opened) print("%s: Port '%s' is back\n", device.tag().c_str(), name.c_str());
    return opened;
}

bool cPollingCycle::waitBeforeLook(int ms) {
    const long long end = monotonicMs() + ms;
    // Commands queued meanwhile are answered at once, so that a removal
    // needs no look more; any other leaves the pace as it is.
    for (int left = ms; device.pauseForCommands(left); left = int(end - monotonicMs())) {
        if (shutDownWhileWaiting()) return false;
        if (monotonicMs() >= end) break;
    }
    return device.running && !shutDownWhileWaiting();
}

bool cPollingCycle::shutDownWhileWaiting() {
    // Commands cannot reach a transmitter that is waited for; they end failed
    // at once, so that nobody waits for them. A removal ends the wait.
    if (failQueuedCommands(true)) device.removed = true;
    if (device.removed) shutDownForRemoval();
    return shutDown;
}

bool cPollingCycle::failQueuedCommands(bool silent) {
    bool removal = false;
    while (sCommandSlot* slot = device.commandRing.take()) {
        removal = removal || slot->command == SHUT_DOWN;
        if (silent && !removal) tellAddressChangeNotSent(*slot);
        slot->status = 0;
        slot->replyLength = 0;
        device.commandRing.finish(*slot);
    }
    return removal;
}

void cPollingCycle::shutDownForRemoval() {
    if (shutDown) return;
    shutDown = true;
    device.online = false;
    cycle.command = IDLE;
    print("%s: Transmitter is shutting down\n", device.tag().c_str());
}

bool cPollingCycle::looksOnWhenSilent() const {
    if (!device.running || device.removed) return false;
    // An open factory setup keeps its transmitter, whatever was read before.
    return device.factorySetup || (device.stored && !readOnce);
}

bool cPollingCycle::awaitAnswer() {
    print("%s: Waiting for the transmitter to answer\n", device.tag().c_str());
    bool found = false;
    while (device.running && !shutDownWhileWaiting()) {
        // Its adapter went, before or with the last look: the port is given
        // back at once, so that it is opened again as soon as the adapter
        // returns, and looked at then.
        if (!device.canExecuteCommands()) {
            device.closePort();
            const bool opened = awaitPort();
            device.awaitingPort = false;
            if (!opened) break;
        } else if (!waitBeforeLook(device.lookIntervalMs > 0 ? device.lookIntervalMs : lookIntervalMs)) {
            break;
        }
        if (lookForTransmitter()) {
            found = true;
            break;
        }
    }
    if (found) {
        // Another one in its place later is named again.
        namedStranger = 0;
        // Read from the start at the address where it answered.
        forgetReadings();
        cycle.command = CMD_INITIALISE;
        cycle.status = 0;
        lastCommand = 0xFF;
        retries = retriesAllowed;
        repeats = repeatsAllowed;
        position = 1;
        device.initialising = true;
        device.online = true;
    }
    device.awaitingAnswer = false;
    return found;
}

bool cPollingCycle::lookForTransmitter() {
    // Whoever holds the lock may be changing what is read here: this look
    // is left out, the next one comes in its time.
    if (!device.lock(lockTimeoutMs)) return false;
    const std::uint8_t own = device.settings.address;
    const std::uint32_t serialNumber =
        device.expectedSerialNumber != 0 ? device.expectedSerialNumber : device.settings.serialNumber;
    device.unlock();

    std::vector<std::uint8_t> addresses{own};
    const std::uint8_t alternative = device.alternativeAddress;
    if (alternative != 0 && alternative != own) addresses.push_back(alternative);
    const sCommand& row = commandTable[CMD_READ_SERIAL_NUMBER];
    for (const std::uint8_t address : addresses) {
        sCommandSlot look;
        std::memcpy(look.request, row.requestData, COMMAND_DATA_SIZE);
        look.requestLength = row.requestLength;
        look.ticket = noTicket;
        if (!device.transmitterTransaction(address, row.functionCode, look.request, look.requestLength,
                                           look.reply, &look.replyLength, row.replyLength, &look.status,
                                           &look.ticket) ||
            look.replyLength != 4)
            continue;
        // Another transmitter may sit at either address; the one in its
        // place, at its own address, is named as an identification names it.
        const std::uint32_t answered = uint32At(look.reply);
        if (serialNumber != 0 && answered != serialNumber) {
            if (address == own) nameStranger(answered, serialNumber);
            continue;
        }
        // Found, but not to be recorded now: it is found again next time.
        if (!device.lock(lockTimeoutMs)) return false;
        print("%s: The transmitter answers at address %03u\n", device.tag().c_str(), unsigned(address));
        device.settings.address = address;
        device.alternativeAddress = 0;
        device.unlock();
        tellStoredEntryChanged();
        return true;
    }
    return false;
}

void cPollingCycle::forgetReadings() {
    roundComplete = false;
    device.readingsCurrent = false;
}

void cPollingCycle::loopOnce() {
    // Taken at once, also when its command was lost or is queued behind
    // others; a write schedule under way is finished first.
    if (device.removed && !scheduleSlot) {
        shutDownForRemoval();
        return;
    }
    if (device.totalizerResetRequested.exchange(false)) device.totalVolume = 0.0f;

    // The settings are copied whole under the transmitter's lock, so this
    // thread changes them under it too; never during an exchange or a pause.
    bool locked = device.lock(lockTimeoutMs);
    // Commands queued while a write schedule runs wait until it is done.
    sCommandSlot* taken = scheduleSlot ? nullptr : device.commandRing.take();
    if (taken) diag::print(stderr, "external command in cm: %d\n", taken->command);
    if (taken && taken->command == CMD_WRITE_COEFFICIENTS) startSchedule(*taken);
    inHand = taken;
    sCommandSlot& slot = taken ? *taken : cycle;

    if ((slot.command == lastCommand && slot.status == 0) ||
        (cycle.command == lastCommand && cycle.status == 0))
        --retries;
    else
        retries = retriesAllowed;

    if (slot.command == lastCommand || cycle.command == lastCommand) {
        if (--repeats <= 0) retries = -1;
    } else {
        repeats = repeatsAllowed;
    }

    if (retries < 0) {
        const std::uint8_t c = slot.command;
        if ((c != CMD_INITIALISE || identifiedBefore()) && c != SHUT_DOWN && c != RESTART && c != GIVE_UP)
            device.connectionLost = true;
        // A command taken just now goes unsent: the cycle's own one used the tries.
        if (taken) tellAddressChangeNotSent(*taken);
        slot.command = GIVE_UP;
        cycle.command = GIVE_UP;
    }
    lastCommand = slot.command;
    const bool busCommand = slot.command < COMMAND_COUNT;
    if (busCommand) compose(slot);
    const std::uint8_t address = device.settings.address;
    if (locked) device.unlock();

    if (busCommand) exchange(slot, address);
    if (busCommand && slot.status == 0) device.readingsCurrent = false;

    locked = device.lock(lockTimeoutMs);
    if (busCommand) {
        writeCommandLine(slot);
        if (slot.status == 0) dumpFailedExchange(slot);
    }
    handle(slot);
    if (busCommand && slot.status == 1) tellAddressNotChanged();
    tail(slot);
    inHand = nullptr;
    if (locked) device.unlock();
    sendPluginCommands();
    pace(slot);
}

void cPollingCycle::compose(sCommandSlot& slot) {
    const std::uint8_t command = slot.command;
    switch (command) {
    case CMD_READ_COEFFICIENT:
        composeCoefficientRead(slot);
        break;
    case CMD_WRITE_CONFIG_2:
        composeConfigWrite(slot, 2);
        break;
    case CMD_WRITE_CONFIG_3:
        composeConfigWrite(slot, 3);
        break;
    case CMD_WRITE_COEFFICIENTS:
        composeCoefficientWrite(slot);
        break;
    case CMD_WRITE_LOW_PASS_FILTER_CYCLE:
        composeFilterWrite(slot);
        break;
    default:
        // The cycle's own commands send their default request; a ring slot
        // sends what its caller queued.
        if (&slot == &cycle) {
            std::memcpy(slot.request, commandTable[command].requestData, COMMAND_DATA_SIZE);
            slot.requestLength = commandTable[command].requestLength;
        }
        break;
    }
}

void cPollingCycle::exchange(sCommandSlot& slot, std::uint8_t address) {
    const std::uint8_t command = slot.command;
    const sCommand& row = commandTable[command];
    slot.status = 0;
    // A reply of an earlier exchange must never pass for this one's: not in
    // the failure dump, not as the error code of a failed write.
    slot.replyLength = 0;
    std::memset(slot.reply, 0, sizeof slot.reply);
    // Left so unless the request reaches the port.
    slot.ticket = noTicket;
    if (device.canExecuteCommands()) {
        device.transmitterTransaction(address, row.functionCode, slot.request, slot.requestLength, slot.reply,
                                      &slot.replyLength, row.replyLength, &slot.status, &slot.ticket);
    }
    if (!device.online && slot.status == 1) device.online = true;
}

void cPollingCycle::writeCommandLine(const sCommandSlot& slot) {
    // Channel readings are most of the traffic and print nothing.
    if (isChannelReading(slot.command)) return;
    const QByteArray name = device.commandNames.value(slot.command).toUtf8();
    text = device.tag() + ": " + name.constData() + (slot.status == 1 ? "" : " failed");
    print(slot.status == 1 ? "%s" : "%s\n", text.c_str());
    const int c = slot.command;
    if ((c >= 2 && c <= 6) || (c >= 19 && c <= 23) || c == 25) statusMessage(QString::fromStdString(text));
}

void cPollingCycle::dumpFailedExchange(const sCommandSlot& slot) {
    FILE* err = device.errorOutput();
    std::fprintf(err, "Adr: %d", device.settings.address);
    std::fprintf(err, "TX DATA (%03d bytes in %0.3f ms): %02X - ", slot.requestLength, 0.0,
                 commandTable[slot.command].functionCode);
    for (int i = 0; i < slot.requestLength && i < COMMAND_DATA_SIZE; ++i)
        std::fprintf(err, "%02X ", slot.request[i]);
    std::fprintf(err, "\nRX DATA (%03d bytes in %.03f ms): ", slot.replyLength, 0.0);
    for (int i = 0; i < slot.replyLength && i < COMMAND_DATA_SIZE; ++i)
        std::fprintf(err, "%02X ", slot.reply[i]);
    const cSerial* port = device.port.load();
    if (slot.ticket < noTicket && port) {
        const sTransaction& buffer = port->buffer(slot.ticket);
        std::fprintf(err, "\nRS485 trsc %02d: Exec=%.03fms Queue=%0.3fms\n", slot.ticket, buffer.execMs.load(),
                     buffer.queueMs.load());
    } else {
        std::fprintf(err, "\n");
    }
    std::fprintf(err, "%s\n\n", std::string(80, '=').c_str());
    std::fflush(err);
}

void cPollingCycle::handle(sCommandSlot& slot) {
    switch (slot.command) {
    case CMD_READ_COEFFICIENT:
        onCoefficientRead(slot);
        break;
    case CMD_WRITE_SINGLE_COEFFICIENT:
        onSingleCoefficientWrite(slot);
        break;
    case CMD_READ_LOW_PASS_FILTER:
        onFilterRead(slot);
        break;
    case CMD_WRITE_LOW_PASS_FILTER:
        onFilterWrite(slot, false);
        break;
    case CMD_INITIALISE:
        onIdentification(slot);
        break;
    case CMD_MODBUS_ADDRESS:
        onAddress(slot);
        break;
    case CMD_READ_SERIAL_NUMBER:
        onSerialNumber(slot);
        break;
    case CMD_SET_ZERO_POINT:
        onZeroPoint(slot);
        break;
    case CMD_READ_CONFIG_2:
    case CMD_READ_CONFIG_3:
        onConfigRead(slot);
        break;
    case CMD_WRITE_CONFIG_2:
    case CMD_WRITE_CONFIG_3:
        onConfigWrite(slot);
        break;
    case CMD_WRITE_COEFFICIENTS:
        onCoefficientWrite(slot);
        break;
    case CMD_WRITE_LOW_PASS_FILTER_CYCLE:
        onFilterWrite(slot, true);
        break;
    case UPDATE_TREE:
        // The settings have been read through.
        device.toldSettings = device.settings.data;
        print("%s: Updating plugin tree\n", device.tag().c_str());
        queuePluginCommand(std::string(1, char(pluginUpdateTree)));
        slot.status = 1;
        slot.command = UPDATE_SETUP;
        break;
    case SHUT_DOWN:
        device.removed = true;
        shutDownForRemoval();
        break;
    case RESTART:
        device.restartNeeded = true;
        device.online = false;
        print("%s: Transmitter needs to be restarted\n", device.tag().c_str());
        break;
    case UPDATE_SETUP:
        print("%s: Updating transmitter setup GUI\n", device.tag().c_str());
        if (device.plugin) emit device.plugin->mkSetupGuiSignal();
        slot.status = 1;
        slot.command = CMD_READ_CH0_FLOAT;
        break;
    case READ_ADDRESS:
        cycle.command = CMD_MODBUS_ADDRESS;
        cycle.request[0] = 0;
        cycle.requestLength = 1;
        break;
    case REINITIALISE:
        forgetReadings();
        device.initialising = true;
        cycle.command = CMD_INITIALISE;
        position = 1;
        break;
    case LOAD_PC_SETTINGS:
        device.readSettingsFromPC();
        slot.status = 1;
        slot.command = CMD_READ_COEFFICIENT;
        break;
    case SAVE_PC_SETTINGS:
        // This thread holds the lock here, and does not take it twice.
        device.writeSettingsToPC(device.settings.serialNumber);
        slot.status = 1;
        slot.command = LOAD_PC_SETTINGS;
        break;
    case GIVE_UP:
        onGiveUp();
        break;
    case IDLE:
        break;
    default:
        if (isChannelReading(slot.command)) {
            onChannel(slot);
        } else {
            slot.status = 1;
            slot.command = CMD_READ_CH0_FLOAT;
        }
        break;
    }
}

void cPollingCycle::tail(sCommandSlot& slot) {
    const cSerial* port = device.port.load();
    const int last = lastCommand;
    if (slot.status == 1 && slot.ticket < noTicket && port && (last <= 6 || (last >= 19 && last <= 245))) {
        const sTransaction& buffer = port->buffer(slot.ticket);
        const int bytes = slot.requestLength + slot.replyLength + 8;
        print(" (%d bytes) \t [RS485 trsc %02d -> Exec=%.03f/%.03fms Queue=%0.3fms]\n", bytes, slot.ticket,
              buffer.execMs.load(), port->frameTimeMs * bytes, buffer.queueMs.load());
    }

    for (const QString& line : std::exchange(scheduleNews, {}))
        print("%s\n", line.toUtf8().constData());

    if (device.settings.data.type == 1)
        evaluateAlarm();
    else
        device.alarm = false;

    if (!device.initialising) {
        const bool alarm = device.alarm;
        if (alarm && alarm != previousAlarm) {
            device.setAlarmMoment(QDate::currentDate(), QTime::currentTime());
            device.alarmCount = static_cast<std::uint8_t>(device.alarmCount + 1);
        }
        previousAlarm = alarm;
    }

    if (&slot != scheduleSlot) device.commandRing.finish(slot);
}

void cPollingCycle::pace(const sCommandSlot& slot) {
    if (slot.status == 0)
        device.pause(slowPauseMs);
    else
        device.pause(device.selected || device.initialising ? fastPauseMs : slowPauseMs);
}

void cPollingCycle::evaluateAlarm() {
    device.alarm = derived::nextAlarmState(device.alarm, derived::alarmValue(device.settings.data),
                                           device.alarmOnLevel(), device.alarmOffLevel());
}

void cPollingCycle::finish() {
    if (scheduleSlot) {
        const bool locked = device.lock(lockTimeoutMs);
        endSchedule(false);
        if (locked) device.unlock();
    }
    device.readingsCurrent = false;
    // Another transmitter's settings are not ours to keep.
    if (!foreignTransmitter) device.writeSettingsToPC();
    device.initialising = false;
    tellPlugin();
    device.alarm = false;
    // The logging choice stays: the logger closes the file of a thread that
    // has ended, and the view's later settings writes would otherwise store
    // "off", so that a transmitter loaded again after a loss no longer logs.
    device.writingCoefficients = false;
    device.readingCoefficients = false;
    device.closePort();

    // Removed, it is not loaded again: nothing asks for it.
    if (device.removed) {
        device.connectionLost = false;
        device.restartNeeded = false;
    }
    queuePluginCommand(std::string(1, char(pluginUpdateTree)));
    sendPluginCommands(lastSendAttempts);
    if (!device.connectionLost && !device.restartNeeded) return;
    // One added that was lost before it was read through, and never told
    // whose it is, was reported not found: a load of it now would keep it,
    // and store it, after all.
    if (!device.stored && device.settings.serialNumber == 0 && !readOnce) return;
    const bool lost = device.connectionLost;
    std::string reload;
    reload += char(lost ? pluginReloadAfterLoss : pluginReload);
    // Its own address, the one it read: the non-bus address is left only to
    // a transmitter that never got as far as telling it.
    reload += char(device.settings.address);
    const std::string name = device.portName8bit();
    // The record counts the name with its NUL in one byte.
    if (name.size() >= 255) return;
    reload += char(name.empty() ? 0 : name.size() + 1);
    if (!name.empty()) reload += name + '\0';
    // Only this transmitter may be taken over by the reload, lost or
    // restarting: it stays stored, and is waited for should it not answer.
    const std::uint32_t serialNumber = device.settings.serialNumber;
    reload.append(reinterpret_cast<const char*>(&serialNumber), sizeof serialNumber);
    // It is looked for where an unconfirmed change may have put it, too.
    const std::uint8_t alternative = device.alternativeAddress;
    if (alternative != 0 && alternative != device.settings.address) reload += char(alternative);
    queuePluginCommand(reload);
    sendPluginCommands(lastSendAttempts);
}

bool cPollingCycle::identifiedBefore() const {
    // A reload after a loss names the serial number that an earlier thread read.
    return identifiedOnce || device.expectedSerialNumber != 0;
}

int cPollingCycle::scheduledCoefficient(const std::uint8_t* row, int* length) {
    *length = row[0] + 1;
    if (position <= 1 || position >= *length || row[position] > COEFFICIENT_COUNT - 1) position = 1;
    ++retries;
    return row[position];
}

void cPollingCycle::composeCoefficientRead(sCommandSlot& slot) {
    const int row = schedules::rowOf(device.settings.data);
    int length = 0;
    coefficientIndex = scheduledCoefficient(schedules::readSchedule[row], &length);
    slot.request[0] = device.settings.data.coefficients[coefficientIndex].number;
    slot.requestLength = 1;
}

void cPollingCycle::composeCoefficientWrite(sCommandSlot& slot) {
    const int row = schedules::rowOf(device.settings.data);
    int length = 0;
    coefficientIndex = scheduledCoefficient(schedules::writeSchedule[row], &length);
    const sCoefficient& c = device.settings.data.coefficients[coefficientIndex];
    std::memcpy(slot.request, &c.value, sizeof c.value);
    slot.request[4] = c.number;
    slot.requestLength = 5;
}

void cPollingCycle::composeConfigWrite(sCommandSlot& slot, int index) {
    std::uint8_t* config = index == 2 ? device.settings.data.config2 : device.settings.data.config3;
    if (index == 2) {
        diag::print(stderr, "wrt config index 2");
        config[sTransmitterData::MODE_BYTE + 1] = 2;
    }
    for (int i = 0; i < CONFIG_PARAMETER_SIZE; ++i)
        slot.request[i] = config[CONFIG_PARAMETER_SIZE - 1 - i];
    slot.request[CONFIG_PARAMETER_SIZE] = static_cast<std::uint8_t>(index);
    slot.requestLength = CONFIG_PARAMETER_SIZE + 1;
}

void cPollingCycle::composeFilterWrite(sCommandSlot& slot) {
    const std::array<std::uint8_t, 2> request = derived::lowPassFilterRequest(device.settings.data.lp_filter);
    slot.request[0] = request[0];
    slot.request[1] = request[1];
    slot.requestLength = 2;
    ++retries;
}

void cPollingCycle::onIdentification(sCommandSlot& slot) {
    forgetReadings();
    sTransmitterData& data = device.settings.data;
    if (slot.status == 1 && slot.replyLength == 6) {
        heldIdentity = {data.deviceClass, data.group, data.version, data.bufferSize, device.settings.address};
        data.deviceClass = slot.reply[5];
        data.group = slot.reply[4];
        data.version = static_cast<std::uint16_t>(slot.reply[3] << 8 | slot.reply[2]);
        data.bufferSize = slot.reply[1];
        identifiedOnce = true;
        const bool already = slot.reply[0] == 1;
        print(" found [Class=%02d, Group=%02d, Version=%02d.%02d, Bufsize=%d, Status=0x%02X%s]",
              data.deviceClass, data.group, data.version >> 8, data.version & 0xFF, data.bufferSize,
              already ? 1 : 0, already ? " (Already initilised)" : " ");
        position = 1;
    }
    data.type = deriveType(data.deviceClass, data.group, data.version);
    slot.command = slot.status == 1 ? READ_ADDRESS : std::uint8_t(CMD_INITIALISE);
}

void cPollingCycle::onAddress(sCommandSlot& slot) {
    const bool write = slot.request[0] != 0;
    if (slot.status == 1 && slot.replyLength == 1) {
        // The reply is the transmitter's address: 1 to 250, else no reply at all.
        if (slot.reply[0] < 1 || slot.reply[0] > NON_BUS_ADDRESS) slot.status = 0;
    }
    if (slot.status == 0) {
        // The change may have been made all the same, its reply lost: until
        // the transmitter is found, it is looked for at both addresses.
        if (write) {
            device.alternativeAddress = slot.request[0];
            untoldUnconfirmedAddress = slot.request[0];
            print("%s: Change of address to %03u not confirmed\n", device.tag().c_str(),
                  unsigned(slot.request[0]));
            tellStoredEntryChanged();
        }
        return;
    }
    if (slot.replyLength == 1) device.settings.address = slot.reply[0];
    if (write) {
        device.alternativeAddress = 0;
        untoldUnconfirmedAddress = 0;
    }
    // An address read is stored once the serial number has told whose it is.
    if (write) tellStoredEntryChanged();
    if (!write) {
        print(" -> Current address is %03d", device.settings.address);
        slot.command = CMD_READ_SERIAL_NUMBER;
        return;
    }
    print(" -> New address set to %03d", device.settings.address);
    if (!device.factorySetup)
        popup(device.host, 1,
              QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Change MODBUS ID"),
              tr("MODBUS ID changed successfully"));
    print(" (Plugin tree updated)");
    queuePluginCommand(std::string(1, char(pluginUpdateTree)));
    slot.command = CMD_READ_SERIAL_NUMBER;
}

void cPollingCycle::tellAddressNotChanged() {
    const std::uint8_t wanted = std::exchange(untoldUnconfirmedAddress, 0);
    // Found at the new address after all, it is shown there.
    if (wanted == 0 || wanted == device.settings.address) return;
    const QString title =
        QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Change MODBUS ID");
    const QString text =
        trFormat("The transmitter did not confirm its new address %s and answers at its old address %s: its "
                 "address was not changed",
                 {QString::asprintf("%03u", unsigned(wanted)),
                  QString::asprintf("%03u", unsigned(device.settings.address))});
    popup(device.host, 2, title, text);
}

void cPollingCycle::tellAddressChangeNotSent(const sCommandSlot& slot) {
    if (slot.command != CMD_MODBUS_ADDRESS || slot.request[0] == 0 || device.removed) return;
    print("%s: Change of address to %03u not sent: the transmitter does not answer\n", device.tag().c_str(),
          unsigned(slot.request[0]));
    popup(device.host, 2,
          QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Change MODBUS ID"),
          tr("The transmitter does not answer: nothing was done"));
}

void cPollingCycle::onSerialNumber(sCommandSlot& slot) {
    if (slot.status == 0) return;
    if (slot.replyLength == 4) {
        const std::uint32_t serialNumber = uint32At(slot.reply);
        print(" %06u", serialNumber);
        if (device.expectedSerialNumber != 0 && serialNumber != device.expectedSerialNumber) {
            rejectForeignTransmitter(serialNumber);
            return;
        }
        // The tag of this serial number, not the one in use: that belongs to
        // the transmitter read before (or to none), and the factory setup
        // goes on without reading the settings again. It is in place before
        // the number, so that the tree never pairs the number with the old tag.
        const QString userTag = device.storedUserTag(serialNumber);
        device.setUserTag(userTag);
        device.settings.serialNumber = serialNumber;
        // It has told where it is.
        device.alternativeAddress = 0;
        tellStoredEntryChanged();
        const std::string newTag = transmitterThreadTag(device.pluginName(), serialNumber, userTag);
        const std::string oldTag = device.tag();
        if (newTag != oldTag) {
            print("cThread @ 0x%08X: Thread tag changed from '%s' to '%s'\n", device.selfId(), oldTag.c_str(),
                  newTag.c_str());
            device.setTag(newTag);
        }
        // The factory setup reads no stored settings: what it holds becomes
        // this serial number's, so that its tag and choices are written.
        if (device.factorySetup) device.pcSettingsSerial = serialNumber;
    }
    slot.command = device.factorySetup ? std::uint8_t(CMD_READ_CH0_FLOAT) : LOAD_PC_SETTINGS;
}

void cPollingCycle::rejectForeignTransmitter(std::uint32_t serialNumber) {
    print("\n");
    // What the other one told is not this transmitter's: the view keeps what
    // it held, and looks where it looked.
    sTransmitterData& data = device.settings.data;
    data.deviceClass = heldIdentity.deviceClass;
    data.group = heldIdentity.group;
    data.version = heldIdentity.version;
    data.bufferSize = heldIdentity.bufferSize;
    data.type = deriveType(data.deviceClass, data.group, data.version);
    device.settings.address = heldIdentity.address;
    device.restartNeeded = false;
    cycle.command = IDLE;
    nameStranger(serialNumber, device.expectedSerialNumber);
    // A stored one stays, and is looked for by its own serial number as when
    // it is silent, also during its factory setup; the looks pass over the
    // one named here without a word.
    if (device.stored) {
        goOffline(true);
        return;
    }
    foreignTransmitter = true;
    device.online = false;
    device.connectionLost = false;
}

void cPollingCycle::nameStranger(std::uint32_t stranger, std::uint32_t own) {
    if (stranger == namedStranger) return;
    namedStranger = stranger;
    popup(
        device.host, 2, QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Warning"),
        trFormat("Transmitter %06u answers in place of transmitter %06u; it is not taken over",
                 {QString::asprintf("%06u", unsigned(stranger)), QString::asprintf("%06u", unsigned(own))}));
}

void cPollingCycle::onCoefficientRead(sCommandSlot& slot) {
    device.readingCoefficients = true;
    sTransmitterData& data = device.settings.data;
    const int index = coefficientIndex >= 0 ? coefficientIndex : 0;
    sCoefficient& c = data.coefficients[index];
    const int row = schedules::rowOf(data);
    const int length = schedules::readSchedule[row][0] + 1;

    if (slot.status == 0) {
        progress(QString(), -1);
        print("%s\n", trFormat("Failed to read %s (coefficient %03u)",
                               {coefficientName(c), QString::asprintf("%03u", unsigned(c.number))})
                          .toUtf8()
                          .constData());
        redirect(slot, GIVE_UP);
        device.connectionLost = true;
        return;
    }
    if (position < length && slot.replyLength == 4) {
        statusMessage(QString());
        const int value =
            position < length - 1 ? static_cast<int>(float(position + 1) / float(length) * 100) : -1;
        progress(QString::fromStdString(text), value);
        c.value = floatAt(slot.reply);
        print("\t %03u -> %s \t[value = \t%f\t]", unsigned(c.number), coefficientName(c).toUtf8().constData(),
              double(c.value));
    } else {
        progress(QString(), -1);
        print("\n");
    }
    ++position;
    redirect(slot, position >= length ? CMD_READ_CONFIG_2 : CMD_READ_COEFFICIENT);
}

void cPollingCycle::onConfigRead(sCommandSlot& slot) {
    const bool second = slot.command == CMD_READ_CONFIG_2;
    if (slot.status == 1 && slot.replyLength == 5) {
        std::uint8_t* config = second ? device.settings.data.config2 : device.settings.data.config3;
        print(" -> [");
        for (int i = 0; i < CONFIG_PARAMETER_SIZE; ++i) {
            config[i] = slot.reply[CONFIG_PARAMETER_SIZE - 1 - i];
            print(" %02X", config[i]);
        }
        print(" ]");
    }
    if (second) {
        slot.command = slot.status == 1 ? CMD_READ_CONFIG_3 : CMD_READ_CONFIG_2;
        return;
    }
    if (slot.status == 1)
        redirect(slot, device.settings.data.type != 0 ? std::uint8_t(CMD_READ_LOW_PASS_FILTER) : UPDATE_TREE);
    else
        redirect(slot, CMD_READ_CONFIG_3);
}

void cPollingCycle::onFilterRead(sCommandSlot& slot) {
    if (slot.status == 1 && slot.replyLength == 1) {
        int index = static_cast<int>(slot.reply[0] * 0.0625);
        if (index > 9) index = 0;
        device.settings.data.lp_filter = static_cast<std::uint8_t>(index);
        print(" -> %.01f s (index %02d)", double(filterSeconds(index)), index);
    }
    redirect(slot, slot.status == 1 ? UPDATE_TREE : std::uint8_t(CMD_READ_LOW_PASS_FILTER));
}

void cPollingCycle::onChannel(sCommandSlot& slot) {
    const bool isFloat = slot.command <= CMD_READ_TOB2_FLOAT;
    const int index = slot.request[0];
    if (slot.status == 0 || slot.replyLength != 5 || index >= CHANNEL_COUNT) return;

    sTransmitterData& data = device.settings.data;
    data.channelStatus = slot.reply[0];
    if (isFloat) {
        data.channels[index] = floatAt(slot.reply + 1);
        if (index == CHANNEL_CH0) updateTotalizer(device.computeMainValue());
    } else {
        data.rawChannels[index] = uint32At(slot.reply + 1);
        if (index == CHANNEL_CH0) updateTotalizer(static_cast<float>(data.rawChannels[index]));
    }
    const int lastOfRound = isFloat ? CMD_READ_TOB2_FLOAT : CMD_READ_TOB2_INTEGER;
    if (slot.command == lastOfRound || !isFloat) {
        roundComplete = true;
        readOnce = true;
        device.readThrough = true;
        const bool wasInitialising = device.initialising.exchange(false);
        device.writingCoefficients = false;
        device.readingCoefficients = false;
        if (wasInitialising) tellPlugin();
        if (isFloat) progress(QString(), -1);
        if (readingBack) endSchedule(true);
    }
    device.readingsCurrent = roundComplete && device.online;
    const int first = isFloat ? CMD_READ_CH0_FLOAT : CMD_READ_CH0_INTEGER;
    slot.command = static_cast<std::uint8_t>(slot.command == lastOfRound ? first : slot.command + 1);
}

void cPollingCycle::updateTotalizer(float value) {
    // A reset that the view asked for is taken before the total is read, so
    // the step adds to zero; one asked for during the step waits for the next.
    const float from = device.totalizerResetRequested.exchange(false) ? 0.0f : device.totalVolume.load();
    const long long now = device.pollClockMs ? device.pollClockMs() : monotonicMs();
    device.totalVolume = totalizer.advance(from, value, device.settings.data, now);
}

QString cPollingCycle::singleWriteFailure(const cJ3& device, const sCommandSlot& slot) {
    if (slot.status == 0)
        return withErrorText(failedCoefficientMessage(device, slot.request[4]), failureReason(device, slot));
    if (singleWriteTaken(slot)) return QString();
    // The handler has moved the slot on to the next command by now.
    return refusedWriteMessage(device, CMD_WRITE_SINGLE_COEFFICIENT, slot.reply[0]);
}

void cPollingCycle::onSingleCoefficientWrite(sCommandSlot& slot) {
    const unsigned number = slot.request[4];
    const QString tag = QString::fromStdString(device.tag());
    if (slot.status == 0) {
        const QString message = failedCoefficientMessage(device, number);
        statusMessage(message);
        criticalWriteFailure(withErrorText(message, failureReason(device, slot)));
    } else if (singleWriteTaken(slot)) {
        noteCoefficientTaken(slot);
        if (device.host)
            device.host->setStatusBarMsg(tag +
                                         QString::asprintf(": Wrote coefficient %03u successfully", number));
        const int row = schedules::rowOf(device.settings.data);
        for (int i = 1; i <= schedules::writeSchedule[row][0]; ++i) {
            const sCoefficient& c = device.settings.data.coefficients[schedules::writeSchedule[row][i]];
            if (c.number != number) continue;
            print(" %03u -> %s [value = %f]", number, coefficientName(c).toUtf8().constData(),
                  double(c.value));
            break;
        }
    } else {
        reportRefusedWrite(slot, slot.reply[0]);
    }
    device.writingCoefficients = false;
    if (slot.status == 1) slot.command = CMD_READ_CH0_FLOAT;
}

void cPollingCycle::onFilterWrite(sCommandSlot& slot, bool cycleEnd) {
    if (slot.status == 1 && slot.replyLength == 1) {
        const int index = device.settings.data.lp_filter;
        if (slot.reply[0] == 0)
            print(" %.01f s (index %02d) -> Success", double(filterSeconds(index)), index);
        else
            reportRefusedWrite(slot, slot.reply[0]);
    }
    if (!cycleEnd) {
        if (slot.status == 1) slot.command = CMD_READ_CH0_FLOAT;
        return;
    }
    scheduleProgress.filterWritten = slot.status == 1 && slot.replyLength == 1 && slot.reply[0] == 0;
    const bool wasUnanswered = scheduleProgress.filterUnanswered;
    noteUnanswered(slot, scheduleProgress.filterUnanswered);
    if (scheduleProgress.filterWritten)
        logScheduledWrite(tr("Low-pass filter"), WRITTEN);
    else if (scheduleProgress.filterUnanswered && !wasUnanswered)
        logScheduledWrite(tr("Low-pass filter"), UNANSWERED);
    if (slot.status == 0) {
        const QString reason = failureReason(device, slot);
        scheduleProgress.filterFailure = reason;
        const QString message = writeFailureMessage(device, slot.command, reason);
        noteFailedTry(message, message);
    } else {
        unsettledFailure.clear();
        if (!scheduleProgress.filterWritten)
            scheduleProgress.filterFailure = errorText(device.errorCodes, slot.reply[0]);
    }
    readingBack = scheduleSlot != nullptr && slot.status == 1;
    redirect(slot, slot.status == 1 ? REINITIALISE : std::uint8_t(CMD_WRITE_LOW_PASS_FILTER_CYCLE));
}

void cPollingCycle::onZeroPoint(sCommandSlot& slot) {
    if (slot.status == 1 && slot.replyLength == 1) {
        if (slot.reply[0] == 0)
            print(" -> Sucess");
        else
            reportRefusedWrite(slot, slot.reply[0]);
    }
    if (slot.status == 1) slot.command = CMD_READ_CH0_FLOAT;
}

void cPollingCycle::onConfigWrite(sCommandSlot& slot) {
    const bool second = slot.command == CMD_WRITE_CONFIG_2;
    if (slot.status == 1 && slot.replyLength == 1) {
        if (slot.reply[0] == 0) {
            print(" -> [");
            for (int i = 1; i < 6; ++i)
                print(" %02X", slot.request[i]);
            print(" ]");
            if (second) device.restartNeeded = true;
        } else {
            reportRefusedWrite(slot, slot.reply[0]);
        }
    }
    if (slot.status == 0) {
        redirect(slot, slot.command);
        return;
    }
    if (second && device.factorySetup) {
        device.restartNeeded = false;
        redirect(slot, CMD_READ_CH0_FLOAT);
        return;
    }
    redirect(slot, device.restartNeeded ? RESTART : REINITIALISE);
}

void cPollingCycle::onCoefficientWrite(sCommandSlot& slot) {
    sTransmitterData& data = device.settings.data;
    device.writingCoefficients = true;
    deriveWrittenCoefficients(data);

    const int row = schedules::rowOf(data);
    const int length = schedules::writeSchedule[row][0] + 1;
    const int index = coefficientIndex >= 0 ? coefficientIndex : 0;
    const sCoefficient& c = data.coefficients[index];
    if (position <= 1) refusedCoefficients.clear();

    if (slot.status == 0) {
        progress(QString(), -1);
        const QString message = trFormat("Failed to write %s (coefficient %03u)",
                                         {coefficientName(c), QString::asprintf("%03u", unsigned(c.number))});
        const QString reason = failureReason(device, slot);
        scheduleProgress.failures[std::size_t(position)] = reason;
        const bool wasUnanswered = scheduleProgress.unanswered.test(std::size_t(position));
        noteUnanswered(slot, scheduleProgress.unanswered[std::size_t(position)]);
        if (scheduleProgress.unanswered.test(std::size_t(position)) && !wasUnanswered)
            logScheduledWrite(scheduledCoefficientName(data, position), UNANSWERED);
        noteFailedTry(QString::fromStdString(device.tag()) + QStringLiteral(": ") + message +
                          QStringLiteral(": ") + reason,
                      withErrorText(message, reason));
        --retries;
        --position;
    } else if (position < length && slot.replyLength == 1 && slot.reply[0] == 0) {
        unsettledFailure.clear();
        statusMessage(QString());
        const int value =
            position < length - 1 ? static_cast<int>(float(position + 1) / float(length) * 100) : -1;
        progress(QString::fromStdString(text), value);
        print(" %03u -> [value = %f]", unsigned(c.number), double(c.value));
        scheduleProgress.written.set(std::size_t(position));
        scheduleProgress.unanswered.reset(std::size_t(position));
        noteCoefficientTaken(slot);
        logScheduledWrite(scheduledCoefficientName(data, position), WRITTEN);
    } else {
        unsettledFailure.clear();
        scheduleProgress.unanswered.reset(std::size_t(position));
        progress(QString(), -1);
        print("\n");
        if (slot.replyLength == 1 && slot.reply[0] != 0) {
            noteRefusedCoefficient(c, slot.reply[0]);
            scheduleProgress.failures[std::size_t(position)] = errorText(device.errorCodes, slot.reply[0]);
        }
    }
    ++position;
    const bool sequenceDone = slot.status != 0 && position >= length;
    if (sequenceDone) reportRefusedCoefficients();
    redirect(slot, sequenceDone ? CMD_WRITE_LOW_PASS_FILTER_CYCLE : CMD_WRITE_COEFFICIENTS);
}

void cPollingCycle::noteCoefficientTaken(const sCommandSlot& slot) {
    if (device.toldSettings)
        setCoefficientValue(*device.toldSettings, slot.request[4], floatAt(slot.request));
}

void cPollingCycle::goOffline(bool lookOn) {
    // Set before going offline, so that the transmitter is never taken for gone.
    if (lookOn) device.awaitingAnswer = true;
    device.readingsCurrent = false;
    device.online = false;
    device.initialising = false;
    device.writingCoefficients = false;
    device.readingCoefficients = false;
    tellPlugin();
    // One that is looked for on is not loaded again.
    if (lookOn) device.connectionLost = false;
}

void cPollingCycle::onGiveUp() {
    if (retries >= 0) return;
    const bool looksOn = looksOnWhenSilent();
    goOffline(looksOn);
    // Lost at the non-bus address, it is loaded again there; one that never
    // answered was never there.
    if (!looksOn && device.settings.address == NON_BUS_ADDRESS && identifiedBefore())
        device.connectionLost = true;
    print("%s: A fatal error has occurred, giving up\n", device.tag().c_str());
    if (looksOn && device.factorySetup) tellFactorySetupWaits();
    progress(QString(), -1);
    retries = retriesAllowed;
    if (scheduleSlot) endSchedule(false);
}

void cPollingCycle::tellFactorySetupWaits() {
    popup(device.host, 2, QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Warning"),
          tr("The transmitter does not answer: its factory setup stays open, and it is looked for until it "
             "answers"));
}

void cPollingCycle::startSchedule(sCommandSlot& slot) {
    scheduleSlot = &slot;
    scheduleProgress = sScheduleProgress();
    unsettledFailure.clear();
    readingBack = false;
    position = 1;
}

void cPollingCycle::endSchedule(bool complete) {
    sCommandSlot* slot = scheduleSlot;
    scheduleSlot = nullptr;
    readingBack = false;
    const QStringList unwritten = unwrittenSettings(device.settings.data, scheduleProgress);
    if (complete) {
        reportEndedSchedule(device, unwritten);
    } else {
        // The write under way is not tried again: its last failure is told,
        // once, before what the schedule leaves unwritten.
        if (!unsettledFailure.isEmpty()) criticalWriteFailure(unsettledFailure);
        reportCutSchedule(device, unwritten, unansweredSettings(device.settings.data, scheduleProgress),
                          writtenSettings(device.settings.data, scheduleProgress));
    }
    unsettledFailure.clear();
    slot->status = complete ? 1 : 0;
    // The slot of the loop under way is released by its tail.
    if (slot != inHand) device.commandRing.finish(*slot);
}

QStringList cPollingCycle::scheduledSettings(const sTransmitterData& data, const sScheduleProgress& progress,
                                             eWriteOutcome outcome) {
    auto outcomeOf = [](bool written, bool unanswered) {
        return written ? WRITTEN : unanswered ? UNANSWERED : NOT_WRITTEN;
    };
    const std::uint8_t* row = schedules::writeSchedule[schedules::rowOf(data)];
    QStringList names;
    for (int position = 1; position <= row[0]; ++position) {
        const std::size_t at = std::size_t(position);
        if (outcomeOf(progress.written.test(at), progress.unanswered.test(at)) != outcome) continue;
        const QString name = scheduledCoefficientName(data, position);
        const QString& failure = outcome == WRITTEN ? QString() : progress.failures[at];
        names << (failure.isEmpty() ? name : name + QStringLiteral(": ") + failure);
    }
    if (outcomeOf(progress.filterWritten, progress.filterUnanswered) == outcome)
        names << (progress.filterFailure.isEmpty() || outcome == WRITTEN
                      ? tr("Low-pass filter")
                      : tr("Low-pass filter") + QStringLiteral(": ") + progress.filterFailure);
    return names;
}

QString cPollingCycle::scheduledCoefficientName(const sTransmitterData& data, int position) {
    const std::uint8_t* row = schedules::writeSchedule[schedules::rowOf(data)];
    const sCoefficient& c = data.coefficients[row[position]];
    return trFormat("%s (coefficient %s)",
                    {coefficientName(c), QString::asprintf("%03u", unsigned(c.number))});
}

void cPollingCycle::logScheduledWrite(const QString& name, eWriteOutcome outcome) {
    // After the exchange's own line, which its tail ends.
    scheduleNews << QString::fromStdString(device.tag()) + QStringLiteral(": Saving: ") +
                        (outcome == WRITTEN ? QStringLiteral("written: ")
                                            : QStringLiteral("maybe written (sent, not answered): ")) +
                        name;
}

QStringList cPollingCycle::unwrittenSettings(const sTransmitterData& data,
                                             const sScheduleProgress& progress) {
    return scheduledSettings(data, progress, NOT_WRITTEN);
}

QStringList cPollingCycle::writtenSettings(const sTransmitterData& data, const sScheduleProgress& progress) {
    return scheduledSettings(data, progress, WRITTEN);
}

QStringList cPollingCycle::unansweredSettings(const sTransmitterData& data,
                                              const sScheduleProgress& progress) {
    return scheduledSettings(data, progress, UNANSWERED);
}

void cPollingCycle::reportCutSchedule(const cJ3& device, const QStringList& unwritten,
                                      const QStringList& unanswered, const QStringList& written) {
    const QString tag = QString::fromStdString(device.tag());
    auto listed = [](const QStringList& names) {
        return names.isEmpty() ? QByteArray("-") : names.join(QStringLiteral(", ")).toUtf8();
    };
    diag::print(device.output(), "%s: Saving was cut short; written: %s; maybe written (sent, not answered): %s; "
                                 "not written: %s\n",
                tag.toUtf8().constData(), listed(written).constData(), listed(unanswered).constData(),
                listed(unwritten).constData());
    QString text;
    if (!unwritten.isEmpty())
        text = tr("Saving was cut short: these settings were not written to the transmitter:") +
               QStringLiteral("<br>") + unwritten.join(QStringLiteral("<br>"));
    else if (unanswered.isEmpty())
        text = tr("Saving was cut short: the settings were written, but the transmitter was not read back");
    else
        text = tr("Saving was cut short");
    if (!unanswered.isEmpty())
        text += QStringLiteral("<br>") +
                tr("These settings were sent, but the transmitter did not answer; it may have taken them:") +
                QStringLiteral("<br>") + unanswered.join(QStringLiteral("<br>"));
    popup(device.host, 3, tag + QStringLiteral(": ") + tr("Critical"), text);
}

void cPollingCycle::reportEndedSchedule(const cJ3& device, const QStringList& unwritten) {
    const QString tag = QString::fromStdString(device.tag());
    diag::print(device.output(), "%s: Saving is done; not written: %s\n", tag.toUtf8().constData(),
                unwritten.isEmpty() ? "-" : unwritten.join(QStringLiteral(", ")).toUtf8().constData());
    if (unwritten.isEmpty())
        popup(device.host, 1, tag + QStringLiteral(": ") + tr("Information"),
              tr("Saving is done: all settings were written to the transmitter"));
    else
        popup(device.host, 2, tag + QStringLiteral(": ") + tr("Warning"),
              tr("Saving is done, but these settings were not written to the transmitter:") +
                  QStringLiteral("<br>") + unwritten.join(QStringLiteral("<br>")));
}

void cPollingCycle::redirect(sCommandSlot& slot, std::uint8_t command) {
    slot.command = command;
    cycle.command = command;
    // The cycle goes on from this exchange, failed or not, so that its retry
    // counting starts from it.
    cycle.status = slot.status;
}

void cPollingCycle::queuePluginCommand(const std::string& bytes) {
    pluginCommands.push_back(bytes);
}

void cPollingCycle::tellStoredEntryChanged() {
    if (device.storedEntryChanged) device.storedEntryChanged();
}

void cPollingCycle::tellPlugin() {
    if (device.plugin) device.plugin->wakeConditionWait();
}

void cPollingCycle::sendPluginCommands(int attempts) {
    // Outside the transmitter's lock: the plug-in's lock comes first. What
    // the plug-in cannot take now (its lock busy, its ring full) waits, in
    // order, for the next try: its view goes and comes back only through it.
    cPlugin* plugin = device.plugin;
    for (int attempt = 0; attempt < attempts && !pluginCommands.empty(); ++attempt) {
        if (!plugin || !plugin->running) {
            pluginCommands.clear();
            return;
        }
        while (!pluginCommands.empty()) {
            const std::string& bytes = pluginCommands.front();
            if (plugin->addTransaction(bytes.data(), static_cast<unsigned short>(bytes.size()),
                                       plugin->idleDelayMs) < 0)
                break;
            pluginCommands.erase(pluginCommands.begin());
        }
    }
}

void cPollingCycle::progress(const QString& text, int value) {
    if (device.host) device.host->setStatusBarProgress(text, value);
}

void cPollingCycle::statusMessage(const QString& text) {
    if (device.host) emit device.host->statusBarMsgSignal(text);
}

void cPollingCycle::criticalWriteFailure(const QString& text) {
    popup(device.host, 3, QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Critical"), text);
}

void cPollingCycle::noteFailedTry(const QString& logLine, const QString& text) {
    print("%s\n", logLine.toUtf8().constData());
    unsettledFailure = text;
}

void cPollingCycle::noteRefusedCoefficient(const sCoefficient& c, std::uint8_t code) {
    const QString line = trFormat("%s (coefficient %s): %s",
                                  {coefficientName(c), QString::asprintf("%03u", unsigned(c.number)),
                                   errorText(device.errorCodes, code)});
    const QString message = QString::fromStdString(device.tag()) + QStringLiteral(": ") +
                            device.commandNames.value(CMD_WRITE_COEFFICIENTS) + QStringLiteral(" - ") + line;
    print("%s\n", message.toUtf8().constData());
    statusMessage(message);
    refusedCoefficients << line;
}

void cPollingCycle::reportRefusedCoefficients() {
    // One message for the whole sequence, however many it refused.
    if (refusedCoefficients.isEmpty()) return;
    const QString tag = QString::fromStdString(device.tag());
    popup(device.host, 2, tag + QStringLiteral(": ") + tr("Warning"),
          tag + QStringLiteral(": ") + device.commandNames.value(CMD_WRITE_COEFFICIENTS) +
              QStringLiteral(" - ") + tr("refused by the transmitter:") + QStringLiteral("<br>") +
              refusedCoefficients.join(QStringLiteral("<br>")));
    refusedCoefficients.clear();
}

void cPollingCycle::reportRefusedWrite(const sCommandSlot& slot, std::uint8_t code) {
    const QString message = refusedWriteMessage(device, slot.command, code);
    statusMessage(message);
    popup(device.host, 2, QString::fromStdString(device.tag()) + QStringLiteral(": ") + tr("Warning"),
          message);
}
