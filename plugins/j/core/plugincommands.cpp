// The plug-in's command thread: loading transmitters (at start-up, from the
// add dialog, and again after a transmitter's thread gave up), the scan for
// serial ports, the pressure-sensor actions of the setup page, the report of
// a settings load and the removal of the views of transmitters that went
// offline. What these do to widgets, the tree and
// the menus is handed to the GUI thread in order.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "derivedvalues.h"
#include "diag.h"
#include "serialportscan.h"
#include "ui_adddialog.h"
#include "userprompt.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QTreeWidget>

#include <cstring>
#include <memory>

std::atomic<bool> addDevGuiPending{false};
std::atomic<bool> rmDevGuiPending{false};

namespace {

constexpr int lockTimeoutMs = 100;
constexpr unsigned short ownDelayMs = 1;
constexpr int loadAttempts = 5;
// The start-up load tries this often, this far apart, to make the views it
// could not make.
constexpr int startUpPasses = 5;
constexpr int startUpRetryMs = 1000;
// Everything a wait of this thread waits for wakes it; the bound only covers
// a change that would ever come without.
constexpr int conditionLookMs = 100;

enum : unsigned char {
    REMOVE_OFFLINE = 1,
    FILL_SETUP = 2,
    AUTO_LOAD = 3,
    LOAD = 4,
    SCAN = 5,
    RELOAD_SETTINGS = 7,
    REPORT_SETTINGS_LOAD = 14,
    LOAD_COUNTED = 15,
    IDLE = 255,
};

// The add record's serial number, after the name, in host order; then,
// where the transmitter may sit instead, one more byte.
constexpr int serialNumberBytes = 4;
constexpr int alternativeAddressBytes = 1;

bool parseAddRecord(const sTransaction& command, sAddRecord& record) {
    const int length = command.inputLength;
    if (length < 3) return false;
    const int n = command.input[2];
    const int extra = length - 3 - n;
    if (extra != 0 && extra != serialNumberBytes && extra != serialNumberBytes + alternativeAddressBytes)
        return false;
    record = sAddRecord();
    record.address = command.input[1];
    if (n > 0) {
        const char* name = reinterpret_cast<const char*>(command.input + 3);
        int size = 0;
        while (size < n && size < sAddRecord::NAME_LIMIT && name[size] != '\0')
            ++size;
        std::memcpy(record.name, name, size);
        record.name[size] = '\0';
        record.length = static_cast<unsigned char>(size + 1);
    }
    if (extra >= serialNumberBytes)
        std::memcpy(&record.expectedSerialNumber, command.input + 3 + n, serialNumberBytes);
    if (extra == serialNumberBytes + alternativeAddressBytes)
        record.alternativeAddress = command.input[3 + n + serialNumberBytes];
    return true;
}

} // namespace

unsigned char cJ3plugin::processTransaction(sTransaction* buffer, void*) {
    const unsigned char command = buffer->inputLength > 0 ? buffer->input[0] : 0;
    diag::print(stdout, "J: Command %d\n", command);
    // The host sets `busy` while it initialises the plug-in: the auto-load
    // must find the lists that loadSettings fills.
    if (!waitWhile([this] { return busy.load() != 0; })) return TRANSACTION_OK;

    switch (command) {
    case REMOVE_OFFLINE:
        removeOfflineViews();
        break;
    case FILL_SETUP:
        emit mkSetupGuiSignal();
        queuePluginCommand(IDLE, 0);
        break;
    case AUTO_LOAD:
        autoLoad();
        break;
    case LOAD:
    case LOAD_COUNTED:
        loadTransmitter(*buffer, command == LOAD_COUNTED);
        break;
    case SCAN:
        scanSerialPorts();
        break;
    case RELOAD_SETTINGS:
        diag::print(stderr, "J: Reload settings\n");
        break;
    case PRESSURE_RESET_OFFSETS:
    case PRESSURE_ZERO_AT_MEAN:
    case PRESSURE_ZERO:
    case PRESSURE_AT_MEAN:
        resetPressureSensors(*buffer);
        break;
    case REPORT_SETTINGS_LOAD:
        reportSettingsLoad();
        break;
    default:
        break;
    }
    std::fflush(outStream());
    return TRANSACTION_OK;
}

bool cJ3plugin::waitWhile(const std::function<bool()>& condition) {
    // A load waits through a whole identification, seconds long: what ends
    // it wakes this thread (the host letting go of `busy`, a GUI job done, a
    // transmitter identified, given up or waiting for its port).
    return waitForCondition([&condition] { return !condition(); }, conditionLookMs);
}

bool cJ3plugin::runOnGuiThread(std::function<void()> work) {
    auto job = std::make_shared<sGuiJob>();
    job->work = std::move(work);
    {
        std::lock_guard<std::mutex> guard(guiJobsMutex);
        guiJobs.push_back(job);
    }
    QMetaObject::invokeMethod(this, "runGuiJobs", Qt::QueuedConnection);
    if (waitWhile([&job] { return !job->done; })) return true;
    // Asked to stop. A job not started yet never runs. One under way is not
    // waited for: the plug-in is stopped from the GUI thread, which then
    // cannot go on with the job before the stop returns (the program ended
    // from within it, under a box's event loop when the display went). It
    // writes only into what it holds itself and into the plug-in.
    std::lock_guard<std::mutex> guard(guiJobsMutex);
    if (!job->started)
        job->cancelled = true;
    else if (!job->done)
        printLine(" plugin: GUI work still under way at stop");
    return false;
}

void cJ3plugin::restoreViews() {
    addDevGui(nullptr);
}

void cJ3plugin::runGuiJobs() {
    for (;;) {
        std::shared_ptr<sGuiJob> job;
        {
            std::lock_guard<std::mutex> guard(guiJobsMutex);
            if (guiJobs.empty()) return;
            job = guiJobs.front();
            guiJobs.pop_front();
            if (job->cancelled) continue;
            job->started = true;
        }
        job->work();
        job->done = true;
        wakeConditionWait();
    }
}

void cJ3plugin::queuePluginCommand(unsigned char command, unsigned short delayMs) {
    const char byte = static_cast<char>(command);
    addTransaction(&byte, 1, delayMs);
}

void cJ3plugin::removeOfflineViews() {
    rmDevGuiPending = true;
    // Each hand-over waits for its own call: a call of another command still
    // on its way would clear the shared flag early.
    const bool done = runOnGuiThread([this] {
        bool anyOffline = false;
        for (const cJ3ui* view : transmitters)
            anyOffline = anyOffline || view->isGone();
        if (anyOffline)
            rmDevGui(&removalAttempted);
        else
            rmDevGuiPending = false;
    });
    if (!done) return;
    emit hostWindow->updateTreeSignal(this);
    queuePluginCommand(IDLE, 0);
}

cJ3ui* cJ3plugin::loadView(const sAddRecord& record) {
    addRecord = record;
    addedView = nullptr;
    addDevGuiPending = true;
    if (!runOnGuiThread([this] { addDevGui(&addRecord); })) return nullptr;
    cJ3ui* view = addedView;
    if (!view) return nullptr;
    // A transmitter whose port is missing, or a stored one that does not
    // answer, waits for it on its own thread.
    if (!waitWhile([view] { return view->initialising && !view->isWaiting(); })) return nullptr;
    return view;
}

void cJ3plugin::autoLoad() {
    loading = true;
    // A view that could not be made (the plug-in's lock was busy) is tried
    // again a little later; its entry stays listed, and so stored, meanwhile.
    bool viewsLeft = loadStoredTransmitters();
    for (int pass = 1; viewsLeft && pass < startUpPasses && running; ++pass) {
        sleepUnlessStopped(startUpRetryMs);
        viewsLeft = running && loadStoredTransmitters();
    }
    loading = false;
    if (!running) return;
    QMetaObject::invokeMethod(this, "restoreViews", Qt::QueuedConnection);
    queuePluginCommand(IDLE, 0);
}

bool cJ3plugin::loadStoredTransmitters() {
    const QStringList ids = autoLoadIDs;
    const QStringList ports = autoLoadPorts;
    const QStringList unconfirmed = autoLoadUnconfirmed;
    const QVector<int> ranks = autoLoadRanks;
    QStringList idsLeft;
    QStringList portsLeft;
    QStringList unconfirmedLeft;
    QVector<int> ranksLeft;
    for (int k = 0; k < ids.size() && k < ports.size() && running; ++k) {
        const QString idText = autoLoadIdText(ids[k]);
        if (idText.isEmpty()) continue;
        const int id = idText.toInt();
        const QString port = ports[k];
        auto inTree = std::make_shared<bool>(false);
        if (!runOnGuiThread([this, port, idText, inTree] { *inTree = deviceInTree(port, idText); })) break;
        if (*inTree) continue;
        emit hostWindow->statusBarMsgSignal(::tr("Loading J transmitter with ID") +
                                            QString::asprintf(" %d", id));

        sAddRecord record;
        record.address = static_cast<unsigned char>(id);
        const QByteArray name = port.toUtf8().left(sAddRecord::NAME_LIMIT);
        std::memcpy(record.name, name.constData(), name.size());
        record.length = static_cast<unsigned char>(name.size() + 1);
        record.stored = true;
        record.rank = ranks.value(k, k);
        // A change of address that no reply confirmed before the quit:
        // it is looked for at both, and known by its serial number.
        std::uint8_t newAddress = 0;
        std::uint32_t serialNumber = 0;
        if (readUnconfirmedAddress(unconfirmed.value(k), &newAddress, &serialNumber) && newAddress != id) {
            record.alternativeAddress = newAddress;
            record.expectedSerialNumber = serialNumber;
        }
        if (loadView(record) || !running) continue;
        idsLeft << ids[k];
        portsLeft << port;
        unconfirmedLeft << unconfirmed.value(k);
        ranksLeft << record.rank;
    }
    if (!running) return false;
    const QString last = ports.isEmpty() ? QString() : ports.last();
    runOnGuiThread([this, last, idsLeft, portsLeft, unconfirmedLeft, ranksLeft] {
        // The quit came meanwhile: the load made no view after it, so
        // what it went through stays listed for the next start.
        if (userprompt::ending()) return;
        if (!last.isNull()) lastPort = last;
        autoLoadIDs = idsLeft;
        autoLoadPorts = portsLeft;
        autoLoadUnconfirmed = unconfirmedLeft;
        autoLoadRanks = ranksLeft;
    });
    return !idsLeft.isEmpty();
}

void cJ3plugin::loadTransmitter(const sTransaction& command, bool counted) {
    sAddRecord record;
    if (!parseAddRecord(command, record)) {
        diag::print(errStream(), "%s plugin: Dropped a malformed load command of %d bytes\n",
                    name.toUtf8().constData(), command.inputLength);
        return;
    }
    // A reload that names its transmitter (after a loss or a restart) is of
    // a stored one, which is never dropped for want of attempts left.
    const bool ownReload = record.expectedSerialNumber != 0;
    record.stored = counted || ownReload;
    if (counted && !ownReload && loadRetries <= 0) {
        loadRetries = loadAttempts;
        queuePluginCommand(IDLE, 0);
        return;
    }
    loading = true;
    emit hostWindow->statusBarMsgSignal(::tr("Loading J transmitter with ID") +
                                        QString::asprintf(" %d", record.address));
    // A load that made no view, or whose view is gone, has found nothing.
    cJ3ui* view = loadView(record);
    loading = false;
    if (!running) return;

    if (view && view->online) {
        loadRetries = loadAttempts;
        runOnGuiThread([this, port = view->portName] { lastPort = port; });
    } else if (record.stored) {
        // Waiting for its port or for an answer is no failed attempt.
        if (counted && !(view && view->isWaiting())) --loadRetries;
    } else {
        popup(hostWindow, 3, name + "plugin: " + ::tr("Add transmitter"), ::tr("Transmitter not found!"));
    }

    // Pending settings and a factory setup wait for their own transmitter;
    // any other is loaded as usual.
    auto report = std::make_shared<bool>(false);
    if (settingsPending || factorySetup) {
        runOnGuiThread([this, view, report] {
            if (!view || !transmitters.contains(view)) return;
            // A load that cannot look is reported as failed.
            *report = true;
            if (!lock(lockTimeoutMs)) return;
            const eTakeOver outcome = takeOverLoaded(view);
            *report = outcome != eTakeOver::NotWaitedFor;
            unlock();
            // The host's selection handler takes the plug-in's lock itself.
            if (outcome != eTakeOver::TakenOver) return;
            selectInTree(view->treeItem);
        });
    }
    if (*report) {
        queuePluginCommand(REPORT_SETTINGS_LOAD, ownDelayMs);
    } else {
        QMetaObject::invokeMethod(this, "restoreViews", Qt::QueuedConnection);
        queuePluginCommand(IDLE, ownDelayMs);
    }
}

cJ3plugin::eTakeOver cJ3plugin::takeOverLoaded(cJ3ui* view) {
    if (!view->lock(lockTimeoutMs)) return eTakeOver::Failed;
    const std::uint32_t serialNumber = view->settings.serialNumber;
    const std::uint8_t mode = view->settings.data.mode();
    view->unlock();
    const bool takeSettings = settingsPendingFor(serialNumber, mode);
    if (!takeSettings && !factorySetupFor(serialNumber)) return eTakeOver::NotWaitedFor;
    if (!takeSettings) return eTakeOver::TakenOver;
    // The copy's lock and the transmitter's are never held together.
    sTransmitterData pending;
    if (!pendingSettingsOf(serialNumber, &pending)) return eTakeOver::Failed;
    return takeOverWaitingSettings(view, pending);
}

void cJ3plugin::scanSerialPorts() {
    emit preScanSignal();
    cSerial& generic = hostWindow->genericPort;
    generic.portNames.clear();
    FILE* log = generic.outStream();
    diag::print(log, "cSerial @ 0x%08X: Scanning for serial ports on your system ",
                diag::logId(reinterpret_cast<const void*>(generic.id)));
    generic.portNames = platform::scanSerialPorts();
    diag::print(log, "[Found %d]\n", static_cast<int>(generic.portNames.size()));

    QStringList found;
    for (const std::string& port : generic.portNames)
        found << QString::fromStdString(port);
    const bool filled = runOnGuiThread([this, found] {
        connectSignals(false);
        QComboBox* box = uiAdd->serialPort;
        box->clear();
        if (found.isEmpty()) box->addItem(QStringLiteral("--"));
        static const QRegularExpression unwanted(QStringLiteral("[. \\\\]"));
        for (QString text : found) {
            text.remove(unwanted);
            bool inUse = false;
            for (const cJ3ui* view : transmitters)
                inUse = inUse || view->portName == text;
            if (!inUse) box->addItem(text);
        }
        connectSignals(true);
    });
    if (filled) emit postScanSignal();
}

cJ3ui* cJ3plugin::pressureSensorTransmitter(const sTransaction& command, std::uint8_t* filterIndex) {
    std::uint32_t serialNumber = 0;
    if (command.inputLength != 1 + sizeof serialNumber) return nullptr;
    std::memcpy(&serialNumber, command.input + 1, sizeof serialNumber);

    struct sFound {
        cJ3ui* view = nullptr;
        std::uint8_t filterIndex = 0;
    };
    auto found = std::make_shared<sFound>();
    const bool looked = runOnGuiThread([this, serialNumber, found] {
        // The one the user confirmed, as it was then.
        cJ3ui* view = serialNumber == pressureTarget.serialNumber
                          ? targetView(pressureTarget, "Reset P1 and P2")
                          : nullptr;
        if (!view || !view->lock(lockTimeoutMs)) return;
        const sTransmitterSettings& own = view->settings;
        // Only pressure sensors of class 5 that have a group can be reset.
        if (own.data.deviceClass == 5 && own.data.group != 0) {
            found->view = view;
            found->filterIndex = own.data.type != 0 && own.data.lp_filter < derived::LOW_PASS_FILTER_COUNT
                                     ? own.data.lp_filter
                                     : 0;
        }
        view->unlock();
    });
    if (!looked) return nullptr;
    *filterIndex = found->filterIndex;
    return found->view;
}

void cJ3plugin::resetPressureSensors(const sTransaction& command) {
    const unsigned char action = command.input[0];
    std::uint8_t savedFilter = 0;
    // The view stays in the list while this runs: views are removed only by
    // command 1, on this same thread.
    cJ3ui* view = pressureSensorTransmitter(command, &savedFilter);
    if (view) {
        // The shortest filter while the sensors are set, then the user's again.
        view->setLowPassFilter(1, true, true);
        if (action == PRESSURE_RESET_OFFSETS || action == PRESSURE_ZERO_AT_MEAN) {
            for (unsigned char offset : {64, 66}) {
                const unsigned char zeroOffset[5] = {0, 0, 0, 0, offset};
                queueCommand(view, CMD_WRITE_SINGLE_COEFFICIENT, zeroOffset, sizeof zeroOffset, true, 5);
            }
        }
        if (action == PRESSURE_ZERO_AT_MEAN || action == PRESSURE_AT_MEAN) {
            bool fresh = false;
            const float mean = view->readMeanPressure(&fresh);
            if (fresh) {
                setPressureSensor(view, 0, mean);
                setPressureSensor(view, 2, mean);
            } else {
                popup(hostWindow, 2, QString::fromStdString(view->tag()) + ": " + ::tr("Reset P1 and P2"),
                      ::tr("P1 and P2 could not be read: the pressure sensors were not set"));
            }
        } else if (action == PRESSURE_ZERO) {
            setPressureSensor(view, 0, 0.0f);
            setPressureSensor(view, 2, 0.0f);
        }
        view->setLowPassFilter(savedFilter, true, true);
    }
    pressureResetPending = 0;
}

void cJ3plugin::reportSettingsLoad() {
    if (!settingsPending && !factorySetup) return;
    runOnGuiThread([this] {
        hostWindow->mkPluginMenu();
        cJ3ui* last = transmitters.isEmpty() ? nullptr : transmitters.last();
        const QString lastTag = last ? QString::fromStdString(last->tag()) : QStringLiteral("--");
        if (last && selected == last) {
            emit hostWindow->showPlgSetupSignal();
            popup(hostWindow, 1, lastTag + ": " + ::tr("Load settings"),
                  ::tr("Settings loaded successfully"));
            diag::print(outStream(), "%s plugin: Done loading transmitter settings\n",
                        name.toUtf8().constData());
        } else {
            popup(hostWindow, 1, lastTag + ": " + ::tr("Load settings"),
                  ::tr("Settings loaded unsuccessfully"));
            settingsPending = 0;
        }
    });
}
