// The setup page against the simulator: what Save, a factory Save and
// Discard send, and the pressure-sensor actions of the plug-in's command
// thread, read from the simulator's trace of the bus.

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "derivedvalues.h"
#include "devicefixture.h"
#include "filequestion.h"
#include "jforms.h"
#include "jsim/simulator.h"
#include "pollingcycle.h"
#include "pollingfixture.h"
#include "portlink.h"
#include "settingsfile.h"
#include "testmain.h"
#include "ui_setup.h"
#include "userprompt.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr int busBoundMs = 30000;
// A Save whose every write waits out one unanswered try first (a failed
// wait takes three times as long, within the test function's five minutes).
constexpr int retriedSaveBoundMs = 90000;

// The coefficients of a group-20 transmitter's write schedule, in the order they are written.
const QVector<int> groupTwentySchedule{53,  68,  69,  70,  71,  72,  73,  100,
                                       101, 102, 103, 104, 105, 106, 107, 110};

// What happens while the user answers a question.
std::function<void()> duringQuestion;
QMessageBox::StandardButton answerYes(const userprompt::Request&) {
    if (duringQuestion) std::exchange(duringQuestion, nullptr)();
    return QMessageBox::Yes;
}

QString chosenFile;
QString answerChosenFile(const filequestion::Request&) {
    return chosenFile;
}

// The message of a Save that wrote everything.
const std::pair<int, QString> savedMessage{1, "Saving is done: all settings were written to the transmitter"};

// The coefficient of `data` with this number.
const sCoefficient& coefficientNumbered(const sTransmitterData& data, int number) {
    for (const sCoefficient& c : data.coefficients)
        if (c.number == number) return c;
    return data.coefficients[0];
}

QByteArray storedFloat(float value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray coefficientWriteFrame(std::uint8_t address, int number, float value) {
    return frame(address, 0x1F, storedFloat(value) + char(number));
}

QByteArray filterWriteFrame(std::uint8_t address, int index) {
    return frame(address, 0x21, QByteArray(1, char(index * 16 + 2)) + char(4));
}

// Requests and their replies in order: the requests that reach the simulator
// between two of its replies belong to the second.
struct sExchange {
    QByteArray request;
    QByteArray reply;
};
QVector<sExchange> exchanges(const QString& trace) {
    QVector<sExchange> list;
    QByteArray request;
    for (const QString& line : trace.split('\n')) {
        const bool bus = line.startsWith("jsim: bus");
        if (!bus && !line.startsWith("jsim: reply")) continue;
        QByteArray bytes;
        for (const QString& b : line.mid(11).split(' ', Qt::SkipEmptyParts))
            bytes.append(char(b.toInt(nullptr, 16)));
        if (bus) {
            request += bytes;
        } else {
            list.append({request, bytes});
            request.clear();
        }
    }
    return list;
}

// The user's keys over all of `box`, then Enter.
void type(QDoubleSpinBox* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

float bigEndianFloat(const QByteArray& bytes, int at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = (bits << 8) | std::uint8_t(bytes[at + i]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every item appears in `sent`, each after the one before it.
bool inOrder(const QByteArray& sent, const QVector<QByteArray>& items) {
    int from = 0;
    for (const QByteArray& item : items) {
        const int at = sent.indexOf(item, from);
        if (at < 0) return false;
        from = at + item.size();
    }
    return true;
}

} // namespace

class TestSetupPageOnBus : public QObject {
    Q_OBJECT

  public:
    TestSetupPageOnBus() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    const QLocale startLocale;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    std::unique_ptr<StreamCapture> simTrace;
    std::unique_ptr<jsim::Simulator> sim;
    QVector<std::pair<int, QString>> popups;
    int mark = 0;

    Ui_setup* ui() const { return plugin->uiSetup; }
    QTreeWidget* tree() const { return host->get()->findChild<QTreeWidget*>("pluginTree"); }
    QByteArray sentSinceMark() const { return busBytes(simTrace->text()).mid(mark); }
    void setMark() { mark = busBytes(simTrace->text()).size(); }
    // Save as the host's Save button does, and wait until the transmitter
    // has been written and read back and the end message alone was shown.
    void saveAndAwaitTheDoneMessage(cJ3ui* view) {
        setMark();
        plugin->acceptSetup();
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(frame(1, 0x30)) && ready(view), busBoundMs);
        const QVector<std::pair<int, QString>> savedOnly{savedMessage};
        QTRY_COMPARE_WITH_TIMEOUT(popups, savedOnly, busBoundMs);
    }

    void make() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        tree()->addTopLevelItem(plugin->treeItem);
        // The command thread, for the pressure-sensor actions. Its commands
        // wait for a pause after the last transaction of the program file;
        // here the ports' threads are of the same file (in the program they
        // are the host's), so a busy bus would hold them back for long.
        plugin->init();
        plugin->idleDelayMs = 1;
        // The simulator may answer late on a loaded machine: not a lost transmitter.
        plugin->leastReplyTimeoutMs = 1500;
        popups.clear();
        // Received by the window: messages that the last test's transmitters
        // sent as they were stopped go with that test's window.
        connect(
            host->get(), &cMainWindow::popupSignal, host->get(),
            [this](int icon, QString, QString text, int, int, int) {
                popups.append({icon, text});
            },
            Qt::QueuedConnection);
        // The test has no plug-in list for the host to reopen the setup from.
        disconnect(host->get(), &cMainWindow::showPlgSetupSignal, host->get(), &cMainWindow::onPluginSetup);
    }

    void startBus(const std::vector<jsim::TransmitterConfig>& transmitters) {
        simTrace = std::make_unique<StreamCapture>();
        jsim::Options options;
        options.transmitters = transmitters;
        options.verbose = true;
        options.log = simTrace->file();
        options.linkPath = portlink::next();
        sim = std::make_unique<jsim::Simulator>(options);
        QVERIFY(sim->start());
    }

    // The view of the transmitter at `address` on the bus, made as the
    // command thread has the GUI thread make it; its polling thread starts.
    QPointer<cJ3ui> add(std::uint8_t address) {
        sAddRecord record;
        record.address = address;
        const std::string path = sim->linkPath();
        std::memcpy(record.name, path.c_str(), path.size() + 1);
        record.length = static_cast<unsigned char>(path.size() + 1);
        plugin->addDevGui(&record);
        plugin->mkTreeItems();
        return plugin->transmitters.last();
    }
    // A gas-mode pressure transmitter whose thread never runs, in the list.
    cJ3ui* idleGasTransmitter(std::uint32_t serialNumber) {
        auto* view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                               1, "/dev/null");
        view->settings.serialNumber = serialNumber;
        sTransmitterData& data = view->settings.data;
        data.deviceClass = 5;
        data.group = 20;
        data.type = 2;
        data.lp_filter = 6;
        data.setMode(MODE_GAS_FLOW_NORM);
        view->initialising = false;
        plugin->transmitters.append(view);
        return view;
    }
    // A view that went offline is taken away by the command thread.
    static bool ready(const QPointer<cJ3ui>& view) { return view && !view->initialising && view->online; }

    cJ3ui* startWith(const jsim::TransmitterConfig& config) {
        make();
        startBus({config});
        QPointer<cJ3ui> view = add(config.address);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ready(view), busBoundMs); }();
        return view;
    }

    void select(cJ3ui* view) {
        plugin->pluginSetup->show();
        plugin->selectDevice(view->treeItem);
    }

    int pageBuilds() const {
        return host->out.text().count("J plugin: Updating setup GUI with transmitter settings");
    }
    // The page is built on selection, and again once entering the setup
    // has read the transmitter's settings: edits typed before that second
    // build would be replaced by it, and a Save before the transmitter is
    // ready again is refused. A build that the transmitter's start-up asked
    // for may still be on its way and make up the count: the wait is for
    // the read itself, and then for every build asked for before it ended.
    void enterSetupAndWait(cJ3ui* view) {
        const int buildsBefore = pageBuilds();
        const int logMark = host->out.text().size();
        select(view);
        plugin->enterSetup();
        const auto readAgain = [&] {
            return host->out.text().mid(logMark).contains(": Updating transmitter setup GUI\n");
        };
        QTRY_VERIFY_WITH_TIMEOUT(readAgain() && ready(view) && pageBuilds() >= buildsBefore + 2, busBoundMs);
        QCoreApplication::sendPostedEvents();
    }

    sTransmitterData copyOf(cJ3* transmitter) {
        sTransmitterData data{};
        if (transmitter->lock(1000)) {
            data = transmitter->settings.data;
            transmitter->unlock();
        }
        return data;
    }

    // The coefficient writes of the write schedule for `data`, as the
    // polling thread sends them: with 100, 102, 103 and 107 derived first.
    static QVector<QByteArray> scheduleFrames(std::uint8_t address, sTransmitterData data,
                                              const QVector<int>& numbers) {
        setCoefficientValue(data, 100, 0.0f);
        setCoefficientValue(data, 102, coefficientValue(data, 53));
        setCoefficientValue(data, 103, 0.0f);
        setCoefficientValue(data, 107, coefficientValue(data, 101) * 1000.0f / 100.0f);
        QVector<QByteArray> frames;
        for (int number : numbers)
            frames << coefficientWriteFrame(address, number, coefficientValue(data, number));
        return frames;
    }

    // Loads `block` as the selected transmitter's settings file at `path`,
    // the checksum made right; false when it could not be written.
    bool loadFile(const QString& path, const sTransmitterData& block) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(settingsfile::fileImage(block)) != 11774)
            return false;
        file.close();
        chosenFile = path;
        filequestion::setAnswerer(&answerChosenFile);
        const bool invoked = QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile");
        filequestion::setAnswerer(nullptr);
        return invoked;
    }

  private slots:
    void init() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        userprompt::setAnswerer(&answerYes);
    }
    void cleanup() {
        // As the host unloads the plug-in: its thread, then the views' threads.
        if (plugin) {
            plugin->stopAndWait();
            plugin->shutdown();
        }
        plugin.reset();
        sim.reset();
        host.reset();
        userprompt::setAnswerer(nullptr);
        duringQuestion = nullptr;
        QLocale::setDefault(startLocale);
    }

    // Save after a change of the DP range writes the group's write schedule,
    // then the filter, and the transmitter is read again; a group-24 page
    // takes no DP range.
    void saveWritesTheSchedule_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QVector<int>>("numbers");
        QTest::newRow("group 20") << 20 << groupTwentySchedule;
        QTest::newRow("group 24") << 24 << QVector<int>{68, 69};
    }
    void saveWritesTheSchedule() {
        QFETCH(int, group);
        QFETCH(QVector<int>, numbers);
        jsim::TransmitterConfig config;
        config.group = std::uint8_t(group);
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        const bool full = group == 20;
        // Group 24 neither reads nor is sent a DP range: its box takes none.
        const sTransmitterData own = plugin->settingsCopy->settings.data;
        ui()->DPmax->setValue(0.3);
        const sTransmitterData edited = plugin->settingsCopy->settings.data;
        QCOMPARE(std::fabs(coefficientValue(edited, 101) - 0.3f) < 1e-6f, full);
        QCOMPARE(std::fabs(coefficientValue(edited, 71) - 1.8257419f) < 1e-5f, full);
        if (!full) QCOMPARE(coefficientValue(edited, 71), coefficientValue(own, 71));

        setMark();
        plugin->acceptSetup();
        QVector<QByteArray> expected = scheduleFrames(1, edited, numbers);
        expected << filterWriteFrame(1, edited.lp_filter) << frame(1, 0x30);
        QTRY_VERIFY_WITH_TIMEOUT(inOrder(sentSinceMark(), expected), busBoundMs);
        QByteArray schedule;
        for (int i = 0; i < numbers.size(); ++i)
            schedule += expected[i];
        QVERIFY2(sentSinceMark().contains(schedule), "the schedule is written without a gap");

        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(state.coefficient(71) == coefficientValue(edited, 71), full);
        QCOMPARE(state.coefficient(101) == 0.3f, full);
        QCOMPARE(state.coefficient(107) == 3.0f, full);
        QCOMPARE(state.coefficient(68), coefficientValue(edited, 68));
    }

    // A group-24 transmitter gives no DP range, drop-out or alarm levels,
    // and its Save sends none: its page takes none typed, shows "--" for
    // them before and after a Save, and nothing is scaled or alarmed with
    // them; levels it never gave raise no alarm.
    void groupTwentyFourShowsWhatItHolds() {
        jsim::TransmitterConfig config;
        config.group = 24;
        config.mode = 1;
        config.version = 0x0614; // type 1: the page has DP range, drop-out and alarm boxes
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        setMark();
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().count(frame(1, 0x49, QByteArray(1, 0))) >= 3, busBoundMs);
        QVERIFY(!view->alarm);

        enterSetupAndWait(view);
        for (QDoubleSpinBox* box : {ui()->DPmax, ui()->dropOut, ui()->AlarmON, ui()->alarmOFF}) {
            QCOMPARE(box->text(), QString("--"));
            QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
        }
        // The output points are parts of the CH0 span only, and no alarm
        // kind is told of levels never given.
        QCOMPARE(ui()->mA20unit->count(), 1);
        plugin->setupUpdate();
        QVERIFY(ui()->alarmTypeLabel->isHidden());
        // Another pressure unit makes no number of "--".
        QVERIFY(QMetaObject::invokeMethod(view, "onPunitChange", Q_ARG(int, 1)));
        QCOMPARE(ui()->DPmax->text(), QString("--"));
        QCOMPARE(ui()->dropOut->text(), QString("--"));
        QCOMPARE(ui()->mA20unit->currentIndex(), 0);
        QVERIFY(QMetaObject::invokeMethod(view, "onPunitChange", Q_ARG(int, 0)));
        const sTransmitterData own = plugin->settingsCopy->settings.data;
        // As a value set on the boxes would.
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onDPmaxChanged", Q_ARG(double, 0.8)));
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onDropOutChanged", Q_ARG(double, 0.01)));
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onAlarmONchanged", Q_ARG(double, 50.0)));
        QCOMPARE(std::memcmp(&plugin->settingsCopy->settings.data.coefficients, &own.coefficients,
                             sizeof own.coefficients),
                 0);

        type(ui()->mA20, "90");
        QVERIFY(popups.isEmpty());
        saveAndAwaitTheDoneMessage(view);
        if (QTest::currentTestFailed()) return;
        const sTransmitterData held = copyOf(view);
        for (int number : {53, 71, 72, 73, 101, 110})
            QCOMPARE(coefficientValue(held, number), coefficientValue(own, number));
        QVERIFY(std::isnan(derived::fullScale(held)));
        QVERIFY(std::isnan(derived::differentialPressure(held)));
        QVERIFY(std::isnan(derived::alarmOnLevel(held)));
        view->updateInfo();
        QCOMPARE(plugin->uiInfo->DPmax->text(), QString("-- bar"));
        enterSetupAndWait(view);
        QCOMPARE(ui()->DPmax->text(), QString("--"));
        QCOMPARE(ui()->dropOut->text(), QString("--"));
        QVERIFY(!view->alarm);
    }

    // A file saved from a transmitter with a larger sensor (coefficient 81)
    // brings its DP range, not its sensor: the range is held against this
    // transmitter's own sensor, named when it is past it, and what the
    // program shows of the sensor stays this one's.
    void fileCannotRaiseTheSensorLimit_data() {
        QTest::addColumn<float>("range"); // bar, in the file of a 100-bar transmitter
        QTest::addColumn<bool>("loaded");
        QTest::newRow("DP range past this sensor") << 50.0f << false;
        QTest::newRow("DP range within this sensor") << 5.0f << true;
    }
    void fileCannotRaiseTheSensorLimit() {
        QFETCH(float, range);
        QFETCH(bool, loaded);
        jsim::TransmitterConfig config;
        config.mode = 1;
        config.version = 0x0614; // type 1: the page shows the DP range
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        const sTransmitterData own = copyOf(view);
        QCOMPARE(coefficientValue(own, 81), 10.0f);
        const jsim::TransmitterState before = sim->transmitter(0);

        sTransmitterData larger = own;
        setCoefficientValue(larger, 81, 100.0f);
        setCoefficientValue(larger, 71, (coefficientValue(own, 91) - coefficientValue(own, 90)) / range);
        setCoefficientValue(larger, 101, range);
        QTemporaryDir files;
        QVERIFY(loadFile(files.filePath("larger.j"), larger));
        QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), busBoundMs);
        QCOMPARE(popups.size(), 1);
        if (!loaded) {
            QCOMPARE(popups[0].first, 3);
            QCOMPARE(popups[0].second.section('\n', 1), QString("DP range: out of range"));
            QCOMPARE(int(plugin->settingsPending), 0);
        } else {
            QCOMPARE(popups[0], std::make_pair(1, QString("Settings loaded successfully")));
            popups.clear();
            select(view);
            plugin->enterSetup();
            QCOMPARE(coefficientValue(copyOf(view), 81), 10.0f);
            QCOMPARE(ui()->Pmax->value(), 10.0);
        }
        setMark();
        plugin->acceptSetup();
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(frame(1, 0x30)) && ready(view), busBoundMs);
        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(state.coefficient(101), loaded ? range : before.coefficient(101));
        QCOMPARE(state.coefficient(71), loaded ? coefficientValue(larger, 71) : before.coefficient(71));
        QCOMPARE(state.coefficient(81), 10.0f);
        QCOMPARE(coefficientValue(copyOf(view), 81), 10.0f);
    }

    // A file of another mode is checked against the block the transmitter
    // holds before the change of mode the load asks for. This transmitter's
    // CH0 span is twice as wide in the new mode: after its restart the file
    // is checked again, against the block read then, and refused as a load
    // refuses it (its DP range would lie past the sensor). The transmitter
    // keeps what it holds, nothing waits for it, and Save writes its own.
    void modeChangeFileCheckedAfterTheRestart() {
        jsim::TransmitterConfig config;
        config.version = 0x0D11; // type 3: every mode
        config.mode = MODE_GAS_FLOW_NORM;
        config.coefficientsInANewMode = {{91, 2.0f}};
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        select(view);
        // Its own settings in the DP mode with a DP range of 8 bar on the
        // span it has now.
        sTransmitterData file = copyOf(view);
        file.setMode(MODE_DP);
        setCoefficientValue(file, 71, 0.125f);
        setCoefficientValue(file, 101, 8.0f);
        QTemporaryDir files;
        QVERIFY(loadFile(files.filePath("dp.j"), file));

        const std::pair<int, QString> refused{3, "The settings were not loaded: the setup page does not take "
                                                 "these values of the file:\nDP range: out of range"};
        QTRY_VERIFY_WITH_TIMEOUT(popups.contains(refused), 2 * busBoundMs);
        QCOMPARE(int(plugin->settingsPending), 0);
        QCOMPARE(int(plugin->factorySetup), 0);
        // The view the transmitter was loaded into again after its restart.
        QPointer<cJ3ui> reloaded = plugin->transmitters.last();
        QVERIFY(reloaded);
        const sTransmitterData held = copyOf(reloaded);
        QCOMPARE(int(held.mode()), int(MODE_DP));
        QCOMPARE(coefficientValue(held, 91), 2.0f);
        QCOMPARE(coefficientValue(held, 71), sim->transmitter(0).coefficient(71));

        enterSetupAndWait(reloaded);
        popups.clear();
        saveAndAwaitTheDoneMessage(reloaded);
        QCOMPARE(sim->transmitter(0).coefficient(71), coefficientValue(held, 71));
        QVERIFY(sim->transmitter(0).coefficient(101) != 8.0f);
    }

    // A write schedule cut short, however it happens, tells the user what it
    // has not written, after the messages of the writes that failed; the
    // host stays locked until then, and no longer.
    void cutScheduleNamesWhatWasNotWritten_data() {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QVector<int>>("unwritten");
        QTest::addColumn<bool>("filterUnwritten");
        // The write that failed for good, told once with why; 0: none.
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("reason");
        const QVector<int>& all = groupTwentySchedule;
        const QVector<int> from72 = all.mid(all.indexOf(72));
        QTest::newRow("no answer to coefficient 72") << "silent 72" << from72 << true << 72 << "no answer";
        QTest::newRow("coefficient 72 refused")
            << "refused 72" << from72 << true << 72 << "Incorrect data (code 03)";
        QTest::newRow("no answer to the read-back")
            << "silent read-back" << QVector<int>() << false << 0 << QString();
        QTest::newRow("thread stopped within the schedule") << "stopped" << all << true << 53 << "no answer";
        QTest::newRow("thread stopped before the schedule")
            << "stopped before" << all << true << 0 << QString();
        QTest::newRow("port gone") << "port gone" << all << true << 53 << "no answer";
    }
    void cutScheduleNamesWhatWasNotWritten() {
        QFETCH(QString, cut);
        QFETCH(QVector<int>, unwritten);
        QFETCH(bool, filterUnwritten);
        QFETCH(int, failed);
        QFETCH(QString, reason);
        jsim::TransmitterConfig config;
        QPointer<cJ3ui> view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        ui()->DPmax->setValue(0.3);
        const sTransmitterData edited = plugin->settingsCopy->settings.data;
        // Held: a reply the thread waits for while the test cuts the schedule.
        jsim::Faults faults;
        QByteArray held;
        if (cut == "silent 72") faults.silentCoefficients = {72};
        if (cut == "refused 72") faults.refusedCoefficients[72] = 3;
        if (cut == "silent read-back") faults.silentFunctions = {0x30};
        if (cut == "stopped" || cut == "port gone") {
            faults.heldFunctions = {0x1F};
            held = scheduleFrames(1, edited, {53}).first();
        }
        if (cut == "stopped before") {
            // The change of address goes first, and gets no reply.
            faults.heldFunctions = {0x42};
            plugin->settingsCopy->settings.address = 5;
            held = frame(1, 0x42, QByteArray(1, 5));
        }
        sim->setFaults(faults);
        setMark();
        QAction* hostSetup = host->get()->setupAction;
        plugin->acceptSetup();
        QVERIFY(!hostSetup->isEnabled());
        if (!held.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(held), busBoundMs);
            if (cut == "port gone")
                sim->stop();
            else
                view->stopAndWait();
        }

        const QString cutShort = "Saving was cut short";
        // The last message that says so; none yet: empty.
        const auto lastCutTold = [&] {
            std::pair<int, QString> last;
            for (const auto& popup : popups)
                if (popup.second.startsWith(cutShort)) last = popup;
            return last;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lastCutTold().second.isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(hostSetup->isEnabled(), busBoundMs);
        const std::pair<int, QString> told = lastCutTold();
        QCOMPARE(told.first, 3);
        const QString message = told.second;
        // The box shows the last message: a lost port reports on its own.
        if (cut != "port gone") QCOMPARE(popups.last(), told);
        for (int number : groupTwentySchedule)
            QVERIFY2(message.contains(QString::asprintf("(coefficient %03d)", number)) ==
                         unwritten.contains(number),
                     qPrintable(QString::number(number) + ": " + message));
        QCOMPARE(message.contains("Low-pass filter"), filterUnwritten);
        QCOMPARE(message.startsWith(cutShort + ": these settings were not written to the transmitter:<br>"),
                 filterUnwritten);

        // The write that failed for good is told once, before the end, with
        // why its last try failed; the end names why too.
        QVector<int> failureBoxes;
        for (int i = 0; i < popups.size(); ++i)
            if (popups[i].second.startsWith("Failed to write ")) failureBoxes << i;
        QCOMPARE(failureBoxes.size(), failed ? 1 : 0);
        if (failed) {
            const std::pair<int, QString> box = popups[failureBoxes.first()];
            QCOMPARE(box.first, 3);
            const QString named = coefficientName(coefficientNumbered(edited, failed)) +
                                  QString::asprintf(" (coefficient %03d)", failed);
            QCOMPARE(box.second, "Failed to write " + named + "<br>Error: " + reason);
            QVERIFY(failureBoxes.first() < popups.lastIndexOf(told));
            // Unanswered, it may have been taken: named apart from the settings not written.
            const QString entry = "<br>" + named + ": " + reason;
            QVERIFY2(message.contains(reason == "no answer" ? "it may have taken them:" + entry : entry + "<br>"),
                     qPrintable(message));
        }

        // What went out before the cut is the transmitter's, the rest is not.
        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(state.coefficient(71) == coefficientValue(edited, 71), !unwritten.contains(71));
        QCOMPARE(state.coefficient(101) == 0.3f, !unwritten.contains(101));
    }

    // The message of a cut schedule in Swedish.
    void cutScheduleInSwedish() {
        make();
        auto* view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                               1, "/dev/null");
        plugin->transmitters.append(view);
        sTransmitterData& data = view->settings.data;
        data.group = 20;
        cPollingCycle::sScheduleProgress allButTheLast;
        for (int position = 1; position < 16; ++position)
            allButTheLast.written.set(std::size_t(position));
        cPollingCycle::sScheduleProgress everything = allButTheLast;
        everything.written.set(16);
        everything.filterWritten = true;

        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&swedish));
        cPollingCycle::reportCutSchedule(*view, cPollingCycle::unwrittenSettings(data, allButTheLast));
        cPollingCycle::reportCutSchedule(*view, cPollingCycle::unwrittenSettings(data, everything));
        QCoreApplication::removeTranslator(&swedish);
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 2, busBoundMs);
        const sCoefficient* maxFlow = nullptr;
        for (const sCoefficient& c : data.coefficients)
            if (c.number == 110) maxFlow = &c;
        QVERIFY(maxFlow);
        QCOMPARE(popups[0].second,
                 "Sparandet avbröts: de här inställningarna skrevs inte till transmittern:<br>" +
                     coefficientName(*maxFlow) + " (koefficient 110)<br>Lågpassfilter");
        QCOMPARE(popups[1].second,
                 QString("Sparandet avbröts: inställningarna skrevs, men transmittern lästes inte av igen"));
    }

    // The end of a Save in Swedish, with why a write failed.
    void endOfSaveInSwedish() {
        make();
        auto* view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                               1, "/dev/null");
        plugin->transmitters.append(view);
        sTransmitterData& data = view->settings.data;
        data.group = 20;
        cPollingCycle::sScheduleProgress everything;
        for (int position = 1; position <= 16; ++position)
            everything.written.set(std::size_t(position));
        everything.filterWritten = true;

        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&swedish));
        cPollingCycle::sScheduleProgress allButTheLast = everything;
        allButTheLast.written.reset(16);
        allButTheLast.failures[16] = failureText(view->errorCodes, 0, 0);
        cPollingCycle::reportEndedSchedule(*view, cPollingCycle::unwrittenSettings(data, everything));
        cPollingCycle::reportEndedSchedule(*view, cPollingCycle::unwrittenSettings(data, allButTheLast));
        QCoreApplication::removeTranslator(&swedish);
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 2, busBoundMs);
        QCOMPARE(popups[0], std::make_pair(1, QString("Sparandet är klart: alla inställningar skrevs till "
                                                      "transmittern")));
        QCOMPARE(popups[1].first, 2);
        QCOMPARE(popups[1].second,
                 "Sparandet är klart, men de här inställningarna skrevs inte till transmittern:"
                 "<br>" +
                     coefficientName(coefficientNumbered(data, 110)) + " (koefficient 110): inget svar");
    }

    // Every write of a Save answered only at its second try: the tries that
    // failed go to the log, not to the user, and the Save ends saying that
    // all was written.
    void saveWithRetriedWrites_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QVector<int>>("numbers");
        QTest::newRow("group 24") << 24 << QVector<int>{68, 69};
        QTest::newRow("group 20") << 20 << groupTwentySchedule;
    }
    void saveWithRetriedWrites() {
        QFETCH(int, group);
        QFETCH(QVector<int>, numbers);
        jsim::TransmitterConfig config;
        config.group = std::uint8_t(group);
        QPointer<cJ3ui> view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        ui()->DPmax->setValue(0.3);
        const sTransmitterData edited = plugin->settingsCopy->settings.data;
        jsim::Faults faults;
        faults.answeredTryOf = {{0x1F, 2}, {0x21, 2}};
        sim->setFaults(faults);
        setMark();
        const int logMark = host->out.text().size();
        const int before = popups.size();
        QAction* hostSetup = host->get()->setupAction;
        plugin->acceptSetup();
        QVERIFY(!hostSetup->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(hostSetup->isEnabled(), retriedSaveBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(popups.size() > before, busBoundMs);
        QCOMPARE(popups.size(), before + 1);
        QCOMPARE(popups.last(), savedMessage);

        // Each write went out twice, and was taken the second time.
        QVector<QByteArray> writes = scheduleFrames(1, edited, numbers);
        writes << filterWriteFrame(1, edited.lp_filter);
        for (const QByteArray& write : writes)
            QCOMPARE(sentSinceMark().count(write), 2);
        sTransmitterData sent = edited;
        cPollingCycle::deriveWrittenCoefficients(sent);
        const jsim::TransmitterState state = sim->transmitter(0);
        for (int number : numbers)
            QCOMPARE(state.coefficient(std::uint8_t(number)), coefficientValue(sent, number));
        QCOMPARE(int(state.filterIndex()), int(edited.lp_filter));

        // The log names each failed try and why.
        const QString log = host->out.text().mid(logMark);
        QCOMPARE(log.count(": no answer\n"), numbers.size());
        for (int number : numbers)
            QCOMPARE(log.count(QString::asprintf(" (coefficient %03d): no answer\n", number)), 1);
        QCOMPARE(log.count(": Write low-pass filter value - no answer\n"), 1);
    }

    // A factory Save gives the transmitter address 1, writes its mode, the
    // schedule and the filter, in this order; with the factory defaults
    // chosen the table's values go out. Address 1 taken on the port: the
    // transmitter keeps its address and the user is told who has it.
    void factorySave_data() {
        QTest::addColumn<bool>("factoryValues");
        QTest::addColumn<bool>("addressTaken");
        QTest::newRow("edited values") << false << false;
        QTest::newRow("factory defaults") << true << false;
        QTest::newRow("address 1 taken") << false << true;
    }
    void factorySave() {
        QFETCH(bool, factoryValues);
        QFETCH(bool, addressTaken);
        jsim::TransmitterConfig config;
        config.address = 7;
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        if (addressTaken) {
            auto* other = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                    plugin->uiSetup, 1, sim->linkPath().c_str());
            other->setUserTag("other");
            other->initialising = false;
            plugin->transmitters.append(other);
            plugin->mkTreeItems();
        }
        QSignalSpy reopened(host->get(), &cMainWindow::showPlgSetupSignal);

        plugin->holdPendingSetup(123456, false, true);
        select(view);
        plugin->enterSetup();
        QVERIFY(view->factorySetup);
        QVERIFY(ui()->trTag->text().endsWith("Factory:"));
        ui()->DPmax->setValue(0.3);
        if (factoryValues) ui()->factoryDefaults->setChecked(true);
        const sTransmitterData edited = plugin->settingsCopy->settings.data;

        setMark();
        plugin->acceptSetup();
        const std::uint8_t address = addressTaken ? 7 : 1;
        QVector<QByteArray> expected;
        if (!addressTaken) expected << frame(7, 0x42, QByteArray(1, 1));
        expected << frame(address, 0x65, QByteArray("\x09\x02\x05\x00\x01\x02", 6));
        expected << scheduleFrames(address, copyOf(view), groupTwentySchedule);
        expected << filterWriteFrame(address, factoryValues ? 5 : edited.lp_filter);
        QTRY_VERIFY_WITH_TIMEOUT(inOrder(sentSinceMark(), expected), busBoundMs);
        QCOMPARE(sentSinceMark().contains(frame(7, 0x42, QByteArray(1, 1))), !addressTaken);

        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(int(state.address), int(address));
        QCOMPARE(int(state.mode()), 5);
        // The table's range for a 10 bar transmitter, or the edited one.
        QCOMPARE(state.coefficient(101), factoryValues ? 0.5f : 0.3f);
        QCOMPARE(state.coefficient(107), factoryValues ? 5.0f : 3.0f);
        QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 30000);
        if (addressTaken) {
            QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), 30000);
            QCOMPARE(popups[0].second, QString("ID used by: J - other"));
        }
    }

    // Three factory setups of a transmitter in the flow mode, each with only
    // the Q range typed: the CH0 gain (71), the DP range (101) and its copy
    // that Save derives (107) stay as the transmitter holds them, bit for
    // bit, while the Q range goes out as typed each time.
    void factorySetupsKeepWhatNobodyTyped() {
        cJ3ui* view = startWith(jsim::TransmitterConfig());
        QVERIFY(view);
        const jsim::TransmitterState held = sim->transmitter(0);
        QCOMPARE(int(held.mode()), int(MODE_FLOW));
        for (const QString typed : {"150", "120", "150"}) {
            plugin->holdPendingSetup(123456, false, true);
            select(view);
            plugin->enterSetup();
            QVERIFY(view->factorySetup);
            QVERIFY(ui()->cusomDefaults->isChecked() && ui()->Qmax->isVisibleTo(plugin->pluginSetup));
            type(ui()->Qmax, typed);
            popups.clear();
            saveAndAwaitTheDoneMessage(view);
            const jsim::TransmitterState state = sim->transmitter(0);
            QCOMPARE(state.coefficient(110), typed.toFloat());
            for (std::uint8_t number : {71, 101, 107})
                QVERIFY2(qFloatDistance(state.coefficient(number), held.coefficient(number)) == 0,
                         qPrintable(QString("coefficient %1 after Q range %2: %3, held %4")
                                        .arg(number)
                                        .arg(typed)
                                        .arg(double(state.coefficient(number)), 0, 'g', 10)
                                        .arg(double(held.coefficient(number)), 0, 'g', 10)));
        }
    }

    // A flow alarm typed in l/min reaches the transmitter as typed, and once
    // the transmitter has been read again the page shows it in l/min; a
    // number beyond a box's range is refused with the range message and
    // reaches the transmitter not at all. Switched to "%" and back, the
    // alarm shows as the transmitter holds it, and Save writes it unchanged.
    void typedLevelsReachTheTransmitter() {
        jsim::TransmitterConfig config;
        config.version = 0x0614; // type 1: it has the flow alarm
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        QCOMPARE(int(copyOf(view).type), 1);
        const int rangeMessageIcon = 2;

        type(ui()->Qmax, "99999999999");
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 1, 30000);
        QCOMPARE(popups[0], std::make_pair(rangeMessageIcon, QString("Value out of range")));
        type(ui()->Qmax, "150");
        // The user puts the alarm boxes on l/min (a new page may show them there).
        if (ui()->alarmONunit->currentIndex() != 1) ui()->alarmONunit->setCurrentIndex(1);
        QCOMPARE(ui()->alarmONunit->currentText(), QString("l/min"));
        type(ui()->AlarmON, "500");
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 2, 30000);
        QCOMPARE(popups[1], std::make_pair(rangeMessageIcon, QString("Value out of range")));
        type(ui()->AlarmON, "100");
        setMark();
        plugin->acceptSetup();
        const float alarmOn = 100.0f / 150.0f;
        QTRY_VERIFY_WITH_TIMEOUT(sim->transmitter(0).coefficient(72) == alarmOn, busBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(sim->transmitter(0).coefficient(110) == 150.0f, busBoundMs);
        QVERIFY(!sentSinceMark().contains(coefficientWriteFrame(1, 110, 1e9f)));
        QVERIFY(!sentSinceMark().contains(coefficientWriteFrame(1, 72, 50.0f / 150.0f)));

        // Opened again once the host lets the user, after the whole write
        // schedule: the page is built at once, and again when the
        // transmitter's settings have been read.
        QTRY_VERIFY_WITH_TIMEOUT(host->get()->setupAction->isEnabled(), busBoundMs);
        const int builds = pageBuilds();
        select(view);
        plugin->enterSetup();
        auto showsTheAlarm = [this] {
            return ui()->alarmONunit->currentText() == "l/min" &&
                   std::fabs(ui()->AlarmON->value() - 100) < 0.05;
        };
        QVERIFY(showsTheAlarm());
        QTRY_VERIFY_WITH_TIMEOUT(pageBuilds() >= builds + 2 && ready(view), busBoundMs);
        QVERIFY(showsTheAlarm());
        QCOMPARE(ui()->alarmOFFunit->currentText(), QString("l/min"));
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 3, busBoundMs);
        QCOMPARE(popups.last(), savedMessage);

        ui()->alarmONunit->setCurrentIndex(0);
        QCOMPARE(ui()->AlarmON->value(), 66.7);
        ui()->alarmONunit->setCurrentIndex(1);
        QVERIFY2(showsTheAlarm(), qPrintable(ui()->AlarmON->text()));
        setMark();
        plugin->acceptSetup();
        QTRY_VERIFY_WITH_TIMEOUT(
            inOrder(sentSinceMark(), {coefficientWriteFrame(1, 72, alarmOn), frame(1, 0x30)}), busBoundMs);
        QCOMPARE(sim->transmitter(0).coefficient(72), alarmOn);
        QCOMPARE(sim->transmitter(0).coefficient(73), coefficientValue(copyOf(view), 73));
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 4, busBoundMs);
        QCOMPARE(popups.last(), savedMessage);
    }

    // Letters typed in the flow range ("1e9", of which the box takes "19")
    // and a blank typed or pasted into a number ("1 5", of which it took
    // "15") are refused as a whole when the entry ends: the user is told,
    // and Save writes the values the transmitter had, never the rest of
    // the entry.
    void entryThatIsNotANumberReachesNothing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QVector<int>>("numbers"); // the coefficients the box edits
        QTest::addColumn<float>("leftOver");       // what the rest of the entry would give them
        const QString noBreak(QChar(0x00A0));
        const QVector<int> range{104, 110};
        const QVector<int> alarm{72, 105};
        QTest::newRow("Q range 1e9") << "Qmax"
                                     << "C"
                                     << "1e9" << false << range << 19.0f;
        QTest::newRow("Q range 1 5") << "Qmax"
                                     << "C"
                                     << "1 5" << false << range << 15.0f;
        QTest::newRow("Q range 1 5, no-break space, de_DE") << "Qmax"
                                                            << "de_DE"
                                                            << "1" + noBreak + "5" << false << range << 15.0f;
        QTest::newRow("alarm ON 4 5 %") << "AlarmON"
                                        << "C"
                                        << "4 5" << false << alarm << 0.45f;
        QTest::newRow("alarm ON 4 5 %, no-break space, de_DE")
            << "AlarmON"
            << "de_DE"
            << "4" + noBreak + "5" << false << alarm << 0.45f;
        QTest::newRow("alarm ON 4 5 %, pasted") << "AlarmON"
                                                << "C"
                                                << "4 5" << true << alarm << 0.45f;
    }
    void entryThatIsNotANumberReachesNothing() {
        QFETCH(QString, box);
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(QVector<int>, numbers);
        QFETCH(float, leftOver);
        // The page's boxes take the program's locale when they are made.
        QLocale::setDefault(QLocale(locale));
        jsim::TransmitterConfig config;
        config.version = 0x0614;
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        auto* edit = plugin->pluginSetup->findChild<QDoubleSpinBox*>(box);
        QVERIFY(edit);
        // The alarm level in percent of the flow range.
        ui()->alarmONunit->setCurrentIndex(0);
        QVector<float> held;
        for (int number : numbers) {
            held << sim->transmitter(0).coefficient(number);
            QVERIFY(held.last() != leftOver);
        }
        const float range = sim->transmitter(0).coefficient(110);
        const double shown = edit->value();

        edit->selectAll();
        if (paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, typed);
        }
        QTest::keyClick(edit, Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 1, 30000);
        QCOMPARE(popups[0], std::make_pair(2, QString("Value is not a number")));
        QCOMPARE(edit->value(), shown);
        setMark();
        plugin->acceptSetup();
        QTRY_VERIFY_WITH_TIMEOUT(
            inOrder(sentSinceMark(), {coefficientWriteFrame(1, 110, range), frame(1, 0x30)}), busBoundMs);
        for (int i = 0; i < numbers.size(); ++i) {
            QVERIFY2(!sentSinceMark().contains(coefficientWriteFrame(1, numbers[i], leftOver)),
                     qPrintable(QString::number(numbers[i])));
            QCOMPARE(sim->transmitter(0).coefficient(numbers[i]), held[i]);
        }
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 2, busBoundMs);
        QCOMPARE(popups.last(), savedMessage);
    }

    // A file that waits for the transmitter in another mode (it was loaded
    // with a change of mode, and the power was not cycled yet) gives way to
    // a factory setup in the transmitter's own mode: no page build puts the
    // file into the transmitter, and the factory Save sends none of it.
    void factorySetupDropsAFileOfAnotherMode() {
        jsim::TransmitterConfig config;
        config.address = 7;
        config.version = 0x0D11; // type 3: every mode
        config.mode = MODE_DP;
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        select(view);
        plugin->enterSetup();
        plugin->rejectSetup();
        // Read again from the transmitter: what it holds from here on.
        QTRY_VERIFY_WITH_TIMEOUT(ready(view), busBoundMs);
        sTransmitterData file = copyOf(view);
        file.setMode(MODE_GAS_FLOW_NORM);
        setCoefficientValue(file, 71, 9.5f);
        setCoefficientValue(file, 110, 777.0f);
        plugin->settingsCopy->settings.data = file;
        plugin->holdPendingSetup(123456, true, false, MODE_GAS_FLOW_NORM);

        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onOpenFactory"));
        QCOMPARE(plugin->uiOpenFactory->loadDef->currentText(), QString("DP"));
        plugin->uiOpenFactory->buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(int(plugin->factorySetup), 1);
        // The host opens the page, and opens it again after a Save.
        for (int i = 0; i < 2; ++i) {
            select(view);
            plugin->enterSetup();
        }
        QVERIFY2(ui()->trTag->text().endsWith("DP Factory:"), qPrintable(ui()->trTag->text()));
        const sTransmitterData held = copyOf(view);
        QCOMPARE(int(held.mode()), int(MODE_DP));
        QVERIFY(coefficientValue(held, 71) != 9.5f);
        QVERIFY(coefficientValue(held, 110) != 777.0f);

        const sTransmitterData saved = plugin->settingsCopy->settings.data;
        QCOMPARE(int(saved.mode()), int(MODE_DP));
        setMark();
        plugin->acceptSetup();
        QVector<QByteArray> expected{frame(7, 0x42, QByteArray(1, 1)),
                                     frame(1, 0x65, QByteArray("\x09\x02\x01\x00\x01\x02", 6))};
        expected << scheduleFrames(1, saved, groupTwentySchedule);
        QTRY_VERIFY_WITH_TIMEOUT(inOrder(sentSinceMark(), expected), busBoundMs);
        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(int(state.mode()), int(MODE_DP));
        QCOMPARE(state.coefficient(71), coefficientValue(saved, 71));
        QVERIFY(state.coefficient(110) != 777.0f);
    }

    // Values nobody typed go back to the transmitter as it holds them,
    // whatever views the page showed meanwhile: a maximum flow of 123.456
    // l/min shows as "123.5", and the DP range 0.5 would come back as the
    // square of a rounded root. So do the values of a file that waits for
    // the page; a maximum flow that is typed is what goes out.
    void untouchedValuesGoBackAsHeld_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("typed");  // into the maximum flow first; empty: nothing
        QTest::addColumn<int>("roundTrips"); // to the factory view and back
        QTest::newRow("factory view and back") << false << "" << 1;
        QTest::newRow("factory view and back, twice") << false << "" << 2;
        QTest::newRow("a waiting file") << true << "" << 0;
        QTest::newRow("a waiting file, factory view and back") << true << "" << 1;
        QTest::newRow("typed, factory view and back") << false << "150" << 1;
    }
    void untouchedValuesGoBackAsHeld() {
        QFETCH(bool, fromFile);
        QFETCH(QString, typed);
        QFETCH(int, roundTrips);
        jsim::TransmitterConfig config;
        config.coefficients = {{110, 123.456f}, {104, 123.456f}};
        config.filterIndex = 3; // not the factory table's
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        QTemporaryDir files;
        sTransmitterData expected = copyOf(view);
        QCOMPARE(coefficientValue(expected, 110), 123.456f);
        if (fromFile) {
            setCoefficientValue(expected, 110, 234.567f);
            setCoefficientValue(expected, 104, 234.567f);
            // A DP range of 0.3 bar, with the CH0 gain that gives it.
            setCoefficientValue(expected, 101, 0.3f);
            setCoefficientValue(expected, 71, static_cast<float>(1.0 / std::sqrt(0.3)));
            select(view);
            QVERIFY(loadFile(files.filePath("own.j"), expected));
            QCOMPARE(int(plugin->settingsPending), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), busBoundMs);
            QCOMPARE(popups, (QVector<std::pair<int, QString>>{{1, "Settings loaded successfully"}}));
            popups.clear();
            select(view);
            plugin->enterSetup();
        } else {
            enterSetupAndWait(view);
        }
        QCOMPARE(ui()->Qmax->text(), QString(fromFile ? "234.6" : "123.5"));
        if (!typed.isEmpty()) {
            type(ui()->Qmax, typed);
            const sTransmitterData edited = plugin->settingsCopy->settings.data;
            for (int number : {71, 101, 104, 110})
                setCoefficientValue(expected, number, coefficientValue(edited, number));
            QCOMPARE(coefficientValue(expected, 110), typed.toFloat());
        }
        for (int i = 0; i < roundTrips; ++i) {
            ui()->factoryDefaults->setChecked(true);
            ui()->cusomDefaults->setChecked(true);
        }

        const QVector<QByteArray> schedule = scheduleFrames(1, expected, groupTwentySchedule);
        saveAndAwaitTheDoneMessage(view);
        if (QTest::currentTestFailed()) return;
        const QByteArray sent = sentSinceMark();
        for (int i = 0; i < schedule.size(); ++i)
            QVERIFY2(sent.contains(schedule[i]), qPrintable(QString::number(groupTwentySchedule[i])));
        QVERIFY(sent.contains(filterWriteFrame(1, 3)));
        const jsim::TransmitterState state = sim->transmitter(0);
        for (int number : {71, 101, 104, 110})
            QCOMPARE(state.coefficient(std::uint8_t(number)), coefficientValue(expected, number));
    }

    // A settings file with the right checksum whose values the page would
    // not take (not finite, or beyond what a box takes) is refused with a
    // message that names them: the page, the copy and the transmitter keep
    // what they had, and a Save writes none of the file's values.
    void fileWithImpossibleValuesIsRefused_data() {
        QTest::addColumn<QString>("values"); // "number=value ..."
        QTest::addColumn<QStringList>("named");
        QTest::newRow("alarm far beyond, maximum flow no number")
            << "72=1e30 110=nan" << QStringList{"Q range: not a number", "Alarm ON: out of range"};
        QTest::newRow("maximum flow infinite") << "110=inf 104=inf" << QStringList{"Q range: not a number"};
        QTest::newRow("maximum flow beyond the box") << "110=2e9" << QStringList{"Q range: out of range"};
        QTest::newRow("drop-out below 0") << "53=-0.5" << QStringList{"Drop out: out of range"};
        QTest::newRow("20 mA at twice the range") << "69=8" << QStringList{"20 mA: out of range"};
        QTest::newRow("alarm OFF below the range") << "73=-0.5" << QStringList{"Alarm OFF: out of range"};
        QTest::newRow("a written coefficient the page does not show")
            << "70=-inf" << QStringList{"CH0 offset (coefficient 070): not a number"};
        // What Save sends as the DP range the page shows. (A file's maximum
        // pressure is not the transmitter's: tst_savedsettings loads one of
        // no number.)
        QTest::newRow("DP range coefficient not the range shown")
            << "101=0.7" << QStringList{"Coeff 101 (coefficient 101): does not match DP range"};
    }
    void fileWithImpossibleValuesIsRefused() {
        QFETCH(QString, values);
        QFETCH(QStringList, named);
        jsim::TransmitterConfig config;
        config.version = 0x0614; // type 1: the page shows every value box
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        enterSetupAndWait(view);
        const jsim::TransmitterState held = sim->transmitter(0);
        const sTransmitterData own = copyOf(view);
        const sTransmitterData copy = plugin->settingsCopy->settings.data;
        QStringList page;
        for (QDoubleSpinBox* box :
             {ui()->Qmax, ui()->DPmax, ui()->dropOut, ui()->mA4, ui()->mA20, ui()->AlarmON, ui()->alarmOFF})
            page << box->text();

        sTransmitterData doctored = own;
        for (const QString& item : values.split(' ')) {
            const QString value = item.section('=', 1);
            const float number = value == "nan"    ? std::numeric_limits<float>::quiet_NaN()
                                 : value == "inf"  ? std::numeric_limits<float>::infinity()
                                 : value == "-inf" ? -std::numeric_limits<float>::infinity()
                                                   : value.toFloat();
            setCoefficientValue(doctored, item.section('=', 0, 0).toInt(), number);
        }
        QSignalSpy setupOpened(host->get(), &cMainWindow::showPlgSetupSignal);
        QTemporaryDir files;
        QVERIFY(loadFile(files.filePath("doctored.j"), doctored));
        QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), busBoundMs);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].first, 3);
        const QStringList lines = popups[0].second.split('\n');
        QCOMPARE(lines.mid(1), named);
        QCOMPARE(setupOpened.size(), 0);
        QCOMPARE(int(plugin->settingsPending), 0);

        // Nothing of the file anywhere.
        for (int number = 0; number < 256; ++number) {
            if (standardCoefficientIndex(number) < 0) continue;
            const float inTransmitter = coefficientValue(copyOf(view), number);
            const float inCopy = coefficientValue(plugin->settingsCopy->settings.data, number);
            QVERIFY2(
                std::memcmp(&inTransmitter, &own.coefficients[standardCoefficientIndex(number)].value, 4) ==
                        0 &&
                    std::memcmp(&inCopy, &copy.coefficients[standardCoefficientIndex(number)].value, 4) == 0,
                qPrintable(QString::number(number)));
        }
        QStringList pageNow;
        for (QDoubleSpinBox* box :
             {ui()->Qmax, ui()->DPmax, ui()->dropOut, ui()->mA4, ui()->mA20, ui()->AlarmON, ui()->alarmOFF})
            pageNow << box->text();
        QCOMPARE(pageNow, page);

        // The Save ends with its own message alone: the file is not told again.
        popups.clear();
        saveAndAwaitTheDoneMessage(view);
        if (QTest::currentTestFailed()) return;
        const jsim::TransmitterState state = sim->transmitter(0);
        for (int i = 0; i < jsim::coefficientCount; ++i)
            QVERIFY2(std::memcmp(&state.coefficients[i].value, &held.coefficients[i].value, 4) == 0,
                     qPrintable(QString::number(state.coefficients[i].number)));
    }

    // A file this program saves from a transmitter loads back into it, as
    // read and after a Save of values typed on the page: the file check
    // takes what the page and the transmitter make of them, and the page
    // then shows what it showed before. A group-24 transmitter never gives
    // its DP range (the page shows "--"), Q range, drop-out or alarm levels,
    // and its Save sends the output points alone: only they take typed values.
    void ownFileLoadsBack_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("inUnits");  // levels in the main value's unit, not in percent
        QTest::addColumn<QString>("typed"); // "box=text ...", saved before the file is
        QTest::newRow("flow, type 2, as read") << 20 << 5 << 0x0A05 << false << "";
        QTest::newRow("DP, type 1, as read") << 20 << 1 << 0x0614 << false << "";
        QTest::newRow("gas (norm), type 3, as read") << 20 << 12 << 0x0E00 << false << "";
        QTest::newRow("flow, type 1, typed")
            << 20 << 5 << 0x0614 << false << "DPmax=0.123 Qmax=123.4 AlarmON=80 alarmOFF=60 dropOut=0.01";
        QTest::newRow("DP, type 1, typed") << 20 << 1 << 0x0614 << false << "DPmax=3.3 AlarmON=70 mA20=90";
        QTest::newRow("gas (abs), type 2, typed")
            << 20 << 6 << 0x0A05 << false << "DPmax=0.777 Qmax=55.5 dropOut=0.02";
        QTest::newRow("gas (norm), type 3, typed in l/min")
            << 20 << 12 << 0x0E00 << true << "Qmax=77.7 mA4=10 mA20=50";
        QTest::newRow("group 24, flow, type 2, as read") << 24 << 5 << 0x0A05 << false << "";
        QTest::newRow("group 24, DP, type 1, as read, in bar") << 24 << 1 << 0x0614 << true << "";
        QTest::newRow("group 24, gas (norm), type 3, as read") << 24 << 12 << 0x0E00 << false << "";
        QTest::newRow("group 24, flow, type 1, typed") << 24 << 5 << 0x0614 << false << "mA20=90";
        QTest::newRow("group 24, gas (abs), type 2, typed") << 24 << 6 << 0x0A05 << false << "mA4=10";
        QTest::newRow("group 24, gas (norm), type 3, typed, units chosen")
            << 24 << 12 << 0x0E00 << true << "mA4=5 mA20=95";
    }
    void ownFileLoadsBack() {
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(int, version);
        QFETCH(bool, inUnits);
        QFETCH(QString, typed);
        jsim::TransmitterConfig config;
        config.group = std::uint8_t(group);
        config.mode = std::uint8_t(mode);
        config.version = std::uint16_t(version);
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        view->procMode = !inUnits;
        enterSetupAndWait(view);
        if (!typed.isEmpty()) {
            for (const QString& item : typed.split(' ')) {
                auto* box = plugin->pluginSetup->findChild<QDoubleSpinBox*>(item.section('=', 0, 0));
                QVERIFY2(box && box->isVisibleTo(plugin->pluginSetup) && box->isEnabled(), qPrintable(item));
                type(box, item.section('=', 1));
            }
            QVERIFY(popups.isEmpty());
            saveAndAwaitTheDoneMessage(view);
            if (QTest::currentTestFailed()) return;
            popups.clear();
            enterSetupAndWait(view);
        }
        const sTransmitterData saved = copyOf(view);
        const auto pageTexts = [this] {
            QStringList texts;
            for (QDoubleSpinBox* box : {ui()->Qmax, ui()->DPmax, ui()->dropOut, ui()->mA4, ui()->mA20,
                                        ui()->AlarmON, ui()->alarmOFF})
                texts << box->text();
            return texts;
        };
        const QStringList page = pageTexts();
        if (group != 20) QCOMPARE(ui()->DPmax->text(), QString("--"));

        // Twice: the second load finds what the first left (the file in the
        // copy, then taken over by its page), and takes it the same way.
        QTemporaryDir files;
        for (const char* name : {"own.j", "own again.j"}) {
            popups.clear();
            chosenFile = files.filePath(name);
            filequestion::setAnswerer(&answerChosenFile);
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onSave2File"));
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile"));
            filequestion::setAnswerer(nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(popups.size(), 2, busBoundMs);
            QCOMPARE(popups, (QVector<std::pair<int, QString>>{{1, "Settings saved successfully"},
                                                               {1, "Settings loaded successfully"}}));
            QCOMPARE(int(plugin->settingsPending), 1);
            QCOMPARE(std::memcmp(&plugin->settingsCopy->settings.data.coefficients, &saved.coefficients,
                                 sizeof saved.coefficients),
                     0);
            // The page the host opens for the loaded file.
            select(view);
            plugin->enterSetup();
            QCOMPARE(pageTexts(), page);
        }
    }

    // The pressure-sensor actions, as the command thread carries them out:
    // the shortest filter, the offsets cleared (8, 9), both sensors set to
    // 0 bar (10) or to the mean pressure just read (9), the filter back.
    void pressureSensors_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("command");
        QTest::newRow("zero, flow") << 5 << "zeroP1P2" << 10;
        QTest::newRow("atmospheric, gas") << 12 << "zeroP1P2" << 9;
        QTest::newRow("factory offsets") << 5 << "P1P2toFactoryDefaults" << 8;
    }
    void pressureSensors() {
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(int, command);
        jsim::TransmitterConfig config;
        config.mode = std::uint8_t(mode);
        cJ3ui* view = startWith(config);
        QVERIFY(view);
        select(view);
        setMark();
        (button == "zeroP1P2" ? ui()->zeroP1P2 : ui()->P1P2toFactoryDefaults)->click();
        QCOMPARE(int(plugin->pressureResetPending), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(plugin->pressureResetPending), 0, busBoundMs);
        // The filter write is the action's last request; its reply may still be on its way.
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(filterWriteFrame(1, 5)), busBoundMs);

        const QByteArray clear64 = coefficientWriteFrame(1, 64, 0.0f);
        const QByteArray clear66 = coefficientWriteFrame(1, 66, 0.0f);
        QVector<QByteArray> expected{filterWriteFrame(1, 1)};
        if (command != 10) expected << clear64 << clear66;
        if (command == 10) expected << frame(1, 0x5F, QByteArray(1, 0)) << frame(1, 0x5F, QByteArray(1, 2));
        expected << filterWriteFrame(1, 5);
        const QByteArray sent = sentSinceMark();
        QVERIFY(inOrder(sent, expected));
        QCOMPARE(sent.contains(clear64), command != 10);

        const jsim::TransmitterState state = sim->transmitter(0);
        const int zeroPoints = command == 8 ? 0 : 1;
        QCOMPARE(int(state.zeroPoints[0].count), zeroPoints);
        QCOMPARE(int(state.zeroPoints[2].count), zeroPoints);
        if (command != 9) return;

        // Both sensors get the mean of a P1 and a P2 reading taken after the
        // offsets were cleared.
        QVERIFY(state.zeroPoints[0].withPressure && state.zeroPoints[2].withPressure);
        const float pressure = state.zeroPoints[0].pressure;
        QCOMPARE(state.zeroPoints[2].pressure, pressure);
        const QVector<sExchange> all = exchanges(simTrace->text());
        int cleared = -1;
        int zero = -1;
        for (int i = 0; i < all.size() && zero < 0; ++i) {
            if (all[i].request.endsWith(clear66)) cleared = i;
            if (cleared >= 0 && all[i].request.size() == 9 && all[i].request[1] == 0x5F) zero = i;
        }
        QVERIFY(cleared >= 0 && zero > cleared);
        QVector<float> p1, p2;
        for (int i = cleared + 1; i < zero; ++i) {
            if (all[i].request.endsWith(frame(1, 0x49, QByteArray(1, 1))))
                p1 << bigEndianFloat(all[i].reply, 2);
            if (all[i].request.endsWith(frame(1, 0x49, QByteArray(1, 2))))
                p2 << bigEndianFloat(all[i].reply, 2);
        }
        bool meanFound = false;
        for (float a : p1)
            for (float b : p2)
                meanFound = meanFound || b + (a - b) * 0.5f == pressure;
        QVERIFY2(meanFound, qPrintable(QString("%1 is no mean of the readings").arg(double(pressure))));
        QVERIFY(inOrder(sent, {frame(1, 0x5F, storedFloat(pressure) + char(0)),
                               frame(1, 0x5F, storedFloat(pressure) + char(2)), filterWriteFrame(1, 5)}));
    }

    // A pressure-sensor action acts on the transmitter the user confirmed,
    // or on none: one lost during the question, or loaded again or silent
    // before the command thread takes the action, gets nothing, nor does
    // any other; the user is told why.
    void pressureActionOfATransmitterLostMeanwhile_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("duringTheQuestion"); // else before the command thread takes it
        QTest::addColumn<QString>("text");
        const QString lost = "The transmitter was lost after this was started: nothing was done";
        QTest::newRow("lost during the question") << "lost" << true << lost;
        QTest::newRow("loaded again before the command") << "loaded again" << false << lost;
        QTest::newRow("silent before the command")
            << "silent" << false << "The transmitter does not answer: nothing was done";
    }
    void pressureActionOfATransmitterLostMeanwhile() {
        QFETCH(QString, event);
        QFETCH(bool, duringTheQuestion);
        QFETCH(QString, text);
        make();
        cJ3ui* own = idleGasTransmitter(4711);
        cJ3ui* other = idleGasTransmitter(4712);
        plugin->mkTreeItems();
        select(own);
        std::unique_ptr<cJ3ui> gone;
        const auto happen = [&] {
            if (event == "silent") {
                own->online = false;
                return;
            }
            plugin->transmitters.removeAll(own);
            gone.reset(own);
            plugin->selected = event == "lost" ? other : idleGasTransmitter(4711);
        };
        if (duringTheQuestion) duringQuestion = happen;
        // The command thread hands its look for the transmitter to this
        // thread, which runs it only once this has returned.
        ui()->zeroP1P2->click();
        if (!duringTheQuestion) happen();
        QTRY_COMPARE_WITH_TIMEOUT(int(plugin->pressureResetPending), 0, busBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), busBoundMs);
        QCOMPARE(popups, (QVector<std::pair<int, QString>>{{2, text}}));
        for (const cJ3ui* transmitter : plugin->transmitters)
            QVERIFY(transmitter->commandRing.isEmpty());
        QVERIFY(own->commandRing.isEmpty());
    }

    // The action goes to the transmitter the user confirmed, even when
    // another is selected before the command thread takes it.
    void pressureActionFollowsItsTransmitter() {
        make();
        jsim::TransmitterConfig first;
        jsim::TransmitterConfig second;
        second.address = 2;
        second.serialNumber = 654321;
        startBus({first, second});
        // Both at once: a transmitter that shares its port is looked for at
        // its own address should it be lost.
        QPointer<cJ3ui> a = add(1);
        QPointer<cJ3ui> b = add(2);
        QTRY_VERIFY_WITH_TIMEOUT(ready(a) && ready(b), busBoundMs);
        select(a);
        setMark();
        ui()->zeroP1P2->click();
        select(b);
        QTRY_COMPARE_WITH_TIMEOUT(int(plugin->pressureResetPending), 0, busBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(sim->transmitter(0).zeroPoints[2].count), 1, busBoundMs);
        QCOMPARE(int(sim->transmitter(1).zeroPoints[0].count), 0);
        QVERIFY(!sentSinceMark().contains(frame(2, 0x5F, QByteArray(1, 0))));
    }

    // Without P1 and P2 readings no zero point is set: the filter is put
    // back and the user is warned.
    void noZeroPointFromOldReadings() {
        make();
        cJ3ui* view = idleGasTransmitter(4711);
        sTransmitterData& data = view->settings.data;
        plugin->mkTreeItems();
        select(view);
        ui()->zeroP1P2->click();
        QTRY_COMPARE_WITH_TIMEOUT(int(plugin->pressureResetPending), 0, busBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!popups.isEmpty(), 30000);
        QCOMPARE(popups.last().first, 2);
        QCOMPARE(popups.last().second,
                 QString("P1 and P2 could not be read: the pressure sensors were not set"));

        QVector<int> queued;
        while (sCommandSlot* slot = view->commandRing.take())
            queued << slot->command;
        QVERIFY(!queued.contains(CMD_SET_ZERO_POINT));
        QCOMPARE(queued, (QVector<int>{3, 1, 1, 8, 9, 3}));
        QCOMPARE(int(data.lp_filter), 6);
    }
};

PELVORA_TEST_MAIN_GUI(TestSetupPageOnBus)
#include "tst_setuppageonbus.moc"
