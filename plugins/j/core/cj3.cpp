#include "cj3.h"

#include "busframe.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cserial.h"
#include "derivedvalues.h"
#include "diag.h"
#include "pollingcycle.h"
#include "settingsfilewrite.h"
#include "transmittersettings.h"

#include <QSettings>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>

namespace {
constexpr int lockTimeoutMs = 100;
constexpr unsigned char actionLockSeconds = 5;
} // namespace

cJ3::cJ3(cPlugin* plugin, cMainWindow* host, unsigned char address, const char* portName, std::string tag)
    : cThread(tag, stdout, stderr), host(host), plugin(plugin), settings(newTransmitterSettings(address)),
      portName(portName ? QString::fromUtf8(portName) : QString()) {
    diag::print(host ? host->genericPort.outStream() : stdout, "J 000000: Using '%s'\n",
                portName8bit().c_str());
    setOutput(host ? host->logStream() : stdout);
    setErrOutput(host ? host->guiThread.errStream() : stderr);
    treeItem = new QTreeWidgetItem(0);
    setUserTag(QString(""));
    initNameTables();
    std::fflush(diagOut());
}

cJ3::~cJ3() {
    stopAndWait();
    diag::print(diagOut(), "%s: Destroyed\n", tag().c_str());
    // An item still in a tree goes with the tree; one taken out is ours.
    if (treeItem && !treeItem->parent() && !treeItem->treeWidget()) delete treeItem;
}

void cJ3::initNameTables() {
    commandNames = translatedCommandNames();
    errorCodes = translatedErrorCodes();
    initCoefficientRecords(settings.data);

    std::lock_guard<std::mutex> guard(fieldMutex);
    firstLockName = lockNames.size();
    for (const QString& name : commandNames)
        lockNames.push_back(name.toUtf8());
}

bool cJ3::setSettings(const sTransmitterSettings* source) {
    if (!source) return false;
    if (!lock(lockTimeoutMs)) {
        popup(host, 3, QString::fromStdString(tag()) + QStringLiteral(": ") + ::tr("Critical"),
              ::tr("Could not make a copy of your settings (mutex error)"));
        return false;
    }
    settings = *source;
    unlock();
    return true;
}

bool cJ3::transmitterTransaction(std::uint8_t address, std::uint8_t functionCode, const std::uint8_t* request,
                                 std::uint16_t requestLength, std::uint8_t* reply, std::uint16_t* replyLength,
                                 std::uint16_t expectedReplyLength, std::uint8_t* ok, std::uint16_t* ticket) {
    cSerial* serial = port.load();
    if (!serial || !serial->running || !running) return false;

    const unsigned short leastTimeoutMs = leastReplyTimeoutMs;
    const BusExchange exchange = [serial, leastTimeoutMs](const ByteVector& tx, ByteVector& rx,
                                                          unsigned short expected, unsigned short gapMs,
                                                          unsigned short reserved, unsigned short timeoutMs,
                                                          unsigned short* t, unsigned char verbose) {
        return serial->transactionVec(tx, rx, expected, gapMs, reserved, std::max(timeoutMs, leastTimeoutMs),
                                      t, verbose);
    };
    sBusRequest busRequest;
    busRequest.address = address;
    busRequest.functionCode = functionCode;
    busRequest.request = request;
    busRequest.requestLength = requestLength;
    busRequest.expectedReplyLength = expectedReplyLength;
    return runBusTransaction(exchange, busRequest, {reply, replyLength, ok, ticket}, tag(), diagErr());
}

bool cJ3::openPort() {
    if (port.load()) return true;
    if (!host) return false;
    port = host->openPort(portName8bit());
    return port.load() != nullptr;
}

void cJ3::closePort() {
    cSerial* serial;
    {
        // Once given back the port may be freed: no other thread may still look at it.
        std::lock_guard<std::mutex> guard(portLookMutex);
        serial = port.exchange(nullptr);
    }
    if (serial && host) host->closePort(serial);
}

bool cJ3::canExecuteCommands() const {
    std::lock_guard<std::mutex> guard(portLookMutex);
    const cSerial* serial = port.load();
    return running && serial && serial->running;
}

namespace {

// The polling thread changes the serial number under the transmitter's lock.
bool serialNumberUnderLock(cJ3& transmitter, std::uint32_t* serialNumber) {
    if (!transmitter.lock(lockTimeoutMs)) return false;
    *serialNumber = transmitter.settings.serialNumber;
    transmitter.unlock();
    return true;
}

} // namespace

void cJ3::writeSettingsToPC() {
    std::uint32_t serialNumber = 0;
    if (!serialNumberUnderLock(*this, &serialNumber)) {
        // Never read, there is nothing of its own to write.
        if (pcSettingsSerial == 0) return;
        QSettings store(cTransmitterSettingsStore::organisationName(),
                        cTransmitterSettingsStore::applicationName(pluginName()));
        settingsWriteFailed(pcSettingsSerial, store.fileName(), ::tr("the transmitter is busy"));
        return;
    }
    writeSettingsToPC(serialNumber);
}

void cJ3::writeSettingsToPC(std::uint32_t serialNumber) {
    // Settings never read for this transmitter are not ours to write: the
    // store is not even opened.
    if (serialNumber != pcSettingsSerial) return;
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(pluginName()));
    // The restore passes ask for this again and again with nothing changed.
    if (!putSettingsToPC(file.store(), serialNumber)) return;
    if (!writeSettingsFileOf(file, serialNumber)) return;
    diag::print(diagOut(), "%s: Writing transmitter settings to PC\n", tag().c_str());
}

bool cJ3::putSettingsToPC(QSettings& store, bool* held) {
    if (held) *held = false;
    std::uint32_t serialNumber = 0;
    return serialNumberUnderLock(*this, &serialNumber) && putSettingsToPC(store, serialNumber, held);
}

bool cJ3::putSettingsToPC(QSettings& store, std::uint32_t serialNumber, bool* held) {
    if (held) *held = false;
    if (serialNumber != pcSettingsSerial) return false;
    sPcSettings pc;
    pc.userTag = userTag();
    pc.qUnit = qUnit;
    pc.pUnit = pUnit;
    pc.tUnit = tUnit;
    pc.showTotalizer = showTotalizer;
    pc.logToFile = logToFile;
    pc.logIntervalIndex = logIntervalIndex;
    if (held) *held = serialNumber != 0;
    return cTransmitterSettingsStore(&store).write(serialNumber, pc);
}

bool cJ3::writeSettingsFileOf(cSettingsFile& file, std::uint32_t serialNumber) {
    QString error;
    if (file.write(&error)) {
        if (!file.keptAside().isEmpty() && settingsFileKeptAside) settingsFileKeptAside();
        return true;
    }
    settingsWriteFailed(serialNumber, file.fileName(), error);
    return false;
}

void cJ3::settingsWriteFailed(std::uint32_t serialNumber, const QString& file, const QString& error) {
    if (serialNumber == pcSettingsSerial) ++settingsOwed;
    if (settingsNotWritten) settingsNotWritten(serialNumber, file, error);
}

namespace {

sPcSettings storedPcSettings(const QString& pluginName, std::uint32_t serialNumber,
                             const std::function<void(QSettings&)>& overlay) {
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(pluginName));
    if (overlay) overlay(file.store());
    return cTransmitterSettingsStore(&file.store()).read(serialNumber);
}

} // namespace

QString cJ3::storedUserTag(std::uint32_t serialNumber) const {
    if (owesSettings(serialNumber)) return userTag();
    return storedPcSettings(pluginName(), serialNumber, owedSettingsOverlay).userTag;
}

void cJ3::readSettingsFromPC() {
    diag::print(diagOut(), "%s: Reading transmitter settings from PC\n", tag().c_str());
    const std::uint32_t serialNumber = settings.serialNumber;
    // What could not be stored is the operator's choice all the same: the
    // file holds an older one until the retry stores it.
    if (owesSettings(serialNumber)) {
        diag::print(diagOut(), "%s: Keeping the settings not stored yet\n", tag().c_str());
        if (host) emit host->updateTreeSignal(plugin);
        return;
    }
    // Another transmitter's (or none's) owed settings are not this one's.
    settingsOwed = 0;
    const sPcSettings pc = storedPcSettings(pluginName(), serialNumber, owedSettingsOverlay);
    setUserTag(pc.userTag);

    const std::string oldTag = tag();
    const std::string newTag = transmitterThreadTag(pluginName(), serialNumber, pc.userTag);
    if (newTag != oldTag)
        diag::print(diagOut(), "cThread @ 0x%08X: Thread tag changed from '%s' to '%s'\n", logId(),
                    oldTag.c_str(), newTag.c_str());
    setTag(newTag);

    qUnit = pc.qUnit;
    pUnit = pc.pUnit;
    tUnit = pc.tUnit;
    showTotalizer = pc.showTotalizer;
    logToFile = pc.logToFile;
    logIntervalIndex = pc.logIntervalIndex;
    pcSettingsSerial = serialNumber;
    if (host) emit host->updateTreeSignal(plugin);
}

QString cJ3::modeName(std::uint8_t mode) const {
    return ::modeName(mode == 255 ? settings.data.mode() : mode);
}

float cJ3::alarmOnLevel() const {
    return derived::alarmOnLevel(settings.data);
}
float cJ3::alarmOffLevel() const {
    return derived::alarmOffLevel(settings.data);
}
float cJ3::fullScale() const {
    return derived::fullScale(settings.data);
}
float cJ3::computeMainValue() const {
    return derived::computeMainValue(settings.data);
}
float cJ3::outputLowPoint() const {
    return derived::outputLowPoint(settings.data);
}
float cJ3::outputHighPoint() const {
    return derived::outputHighPoint(settings.data);
}
QString cJ3::formatValue(float value) const {
    return derived::formatValue(value);
}

bool cJ3::setMaxFlow(float maxFlow) {
    return derived::setMaxFlow(settings.data, maxFlow, diagOut(), tag());
}

float cJ3::readMeanPressure(bool* fresh) {
    // A reading that fails leaves the previous value of its channel.
    bool bothRead = true;
    for (std::uint8_t command : {CMD_READ_P1_FLOAT, CMD_READ_P2_FLOAT}) {
        const int slot = queueCommandSlot(this, command, nullptr, 0, actionLockSeconds);
        bothRead =
            slot >= 0 && waitForCommand(this, slot) && commandRing.ringSlots[slot].status == 1 && bothRead;
    }
    if (fresh) *fresh = bothRead;
    if (!lock(lockTimeoutMs)) {
        if (fresh) *fresh = false;
        return 0.0f;
    }
    const float p1 = settings.data.channels[CHANNEL_P1];
    const float p2 = settings.data.channels[CHANNEL_P2];
    unlock();
    return p2 + (p1 - p2) * 0.5f;
}

bool cJ3::setLowPassFilter(std::uint8_t index, bool send, bool wait) {
    // The polling thread changes the block under the lock; so does this,
    // called on the plug-in's command thread. Without the lock nothing changes.
    if (!lock(lockTimeoutMs)) return false;
    const bool accepted = derived::lowPassFilterAccepted(settings.data, index);
    if (accepted) settings.data.lp_filter = index;
    const int stored = settings.data.lp_filter;
    unlock();
    diag::print(stderr, "settings.data.lp_filter: %d \n", stored);
    if (!accepted) return false;
    if (!send) return true;
    const std::array<std::uint8_t, 2> request = derived::lowPassFilterRequest(index);
    return queueCommand(this, CMD_WRITE_LOW_PASS_FILTER, request.data(),
                        commandTable[CMD_WRITE_LOW_PASS_FILTER].requestLength, wait, actionLockSeconds);
}

void cJ3::threadHandler(void*) {
    cPollingCycle(*this).run();
}

void cJ3::pause(int ms) {
    if (pollPause)
        pollPause(ms);
    else
        sleepUnlessStopped(ms);
}

bool cJ3::pauseForCommands(int ms) {
    if (pollPause) {
        pollPause(ms);
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Queuing a command wakes this wait (queueCommandSlot).
        waitForCondition(
            [this, end] { return !commandRing.isEmpty() || std::chrono::steady_clock::now() >= end; }, ms);
    }
    return !commandRing.isEmpty();
}

QString cJ3::userTag() const {
    std::lock_guard<std::mutex> guard(fieldMutex);
    return userTagText;
}

void cJ3::setUserTag(const QString& tag) {
    std::lock_guard<std::mutex> guard(fieldMutex);
    userTagText = tag;
}

QDate cJ3::alarmDate() const {
    std::lock_guard<std::mutex> guard(fieldMutex);
    return alarmDay;
}

QTime cJ3::alarmTime() const {
    std::lock_guard<std::mutex> guard(fieldMutex);
    return alarmClock;
}

void cJ3::setAlarmMoment(const QDate& date, const QTime& time) {
    std::lock_guard<std::mutex> guard(fieldMutex);
    alarmDay = date;
    alarmClock = time;
}

const char* cJ3::actionLockTag() {
    const std::string current = tag();
    std::lock_guard<std::mutex> guard(fieldMutex);
    if (lockTags.empty() || lockTags.back() != QByteArray::fromStdString(current))
        lockTags.push_back(QByteArray::fromStdString(current));
    return lockTags.back().constData();
}

const char* cJ3::actionLockName(std::uint8_t command) const {
    std::lock_guard<std::mutex> guard(fieldMutex);
    const std::size_t index = firstLockName + command;
    return command < COMMAND_COUNT && index < lockNames.size() ? lockNames[index].constData() : "";
}

QString cJ3::pluginName() const {
    return plugin ? plugin->name : QStringLiteral("J");
}

std::string cJ3::portName8bit() const {
    return portName.toUtf8().toStdString();
}
