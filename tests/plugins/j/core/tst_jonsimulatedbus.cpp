// J.plg loaded into the real host from a program's plug-in folder, with
// simulated transmitters on a pseudo-terminal: what an operator does with
// it, through its menu, its dialogs and the host's tree.

#include "capture.h"
#include "cdatadisp.h"
#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "cminidisp.h"
#include "cplugin.h"
#include "filequestion.h"
#include "hostedplugin.h"
#include "jsim/simulator.h"
#include "maincommands.h"
#include "messagebox.h"
#include "pluginlist.h"
#include "pollingfixture.h"
#include "portlink.h"
#include "programentry.h"
#include "serialportscan.h"
#include "settingsondisk.h"
#include "testmain.h"
#include "ui_chmodedialog.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int loadBoundMs = 30000;
constexpr int unlockBoundMs = 10000;
constexpr std::uint32_t serialNumber = 123456;
// The bus function that reads a transmitter's serial number.
constexpr std::uint8_t readSerialNumberFunction = 0x45;
// The bus function that writes a coefficient.
constexpr std::uint8_t writeCoefficientFunction = 0x1F;
// The bus function that reads (or changes) a transmitter's bus address.
constexpr std::uint8_t readAddressFunction = 0x42;

QVector<userprompt::Request> questions;
QMessageBox::StandardButton answer = QMessageBox::Yes;

QMessageBox::StandardButton recordAndAnswer(const userprompt::Request& request) {
    questions.append(request);
    return answer;
}

QString chosenFile;
QString answerFile(const filequestion::Request&) {
    return chosenFile;
}

// The program's folder in Swedish: the host's, Qt's and the plug-in's
// language files as the build makes them, and the language chosen; both
// undone when it goes.
struct sSwedishProgram {
    explicit sSwedishProgram(const QString& programFolder) : langFolder(programFolder + "/lang") {
        const QString built = PELVORA_LANG_DIR;
        ready = QDir().mkpath(langFolder + "/J") &&
                QFile::copy(built + "/lang_sv_SE.qm", langFolder + "/lang_sv_SE.qm") &&
                QFile::copy(built + "/qt_sv.qm", langFolder + "/qt_sv.qm") &&
                QFile::copy(built + "/J/lang_sv_SE.qm", langFolder + "/J/lang_sv_SE.qm");
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", 2);
    }
    ~sSwedishProgram() {
        QSettings("Varnholt", "Pelvora").remove("cMainWindow/Language");
        QDir(langFolder).removeRecursively();
    }
    const QString langFolder;
    bool ready = false;
};

// The user's keys over all of `box`: `value` as the box writes it, then Enter.
void typeInto(QDoubleSpinBox* box, double value) {
    box->selectAll();
    QTest::keyClicks(box, box->textFromValue(value));
    QTest::keyClick(box, Qt::Key_Enter);
}

// Looked up here: the plug-in's own code is not linked into the test.
float coefficientOf(const sTransmitterData& data, int number) {
    for (const sCoefficient& c : data.coefficients)
        if (c.number == number) return c.value;
    return std::nanf("");
}

} // namespace

class TestJOnSimulatedBus : public QObject {
    Q_OBJECT

  public:
    TestJOnSimulatedBus() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    std::unique_ptr<jsim::Simulator> simulator;
    // A second bus, for the tests that need two transmitters on ports of their own.
    std::unique_ptr<jsim::Simulator> secondSimulator;
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;
    QString port;
    StreamCapture simulatorLog;

    QTreeWidget* tree() const { return window->ui->pluginTree; }
    QTreeWidgetItem* pluginItem() const { return tree()->topLevelItem(0); }
    cJ3plugin* plugin() const { return static_cast<cJ3plugin*>(pluginList[0].handler.instance); }

    void startHost() {
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log->file(),
                                               log->file());
        // A simulator on a loaded machine may answer late: not a lost
        // transmitter, also while the start-up load reads it.
        leastReplyTimeoutFromItsStart(window.get(), 1500);
        window->mainThread.transactionCallback = mainTransactionHandler;
        window->mainThread.startHandler(THREAD_TRANSACTION, window.get(), "MAIN");
        const char command = MAIN_LOAD_PLUGINS;
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(tree()->topLevelItemCount(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(tree()->isEnabled(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pluginList.size(), 1, 30000);
        // The start-up load has run.
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->autoLoadIDs.isEmpty() && !plugin()->loading, loadBoundMs);
    }
    void quitHost() {
        window->mainThread.stopAndWait();
        window->clearPlugins();
        window.reset();
    }
    void selectItem(QTreeWidgetItem* item) {
        tree()->setCurrentItem(item);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentItem, item, 30000);
    }
    QAction* action(const QString& text) const {
        for (QAction* candidate : window->findChildren<QAction*>())
            if (candidate->text() == text && candidate->isVisible()) return candidate;
        return nullptr;
    }
    QDialog* dialog(const char* objectName) const {
        for (QDialog* candidate : window->findChildren<QDialog*>(objectName))
            return candidate;
        return nullptr;
    }
    // The dialog that the action named `actionText` shows; null when either is missing.
    QDialog* openDialog(const QString& actionText, const char* dialogName) const {
        QAction* open = action(actionText);
        if (!open) return nullptr;
        open->trigger();
        QDialog* opened = dialog(dialogName);
        return opened && opened->isVisible() ? opened : nullptr;
    }
    template <class T> static T* widget(QDialog* dialog, const char* name) {
        return dialog->findChild<T*>(name);
    }
    static QPushButton* okOf(QDialog* dialog) {
        return widget<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    }

    // No command of the plug-in's thread is waiting or being carried out.
    bool commandsSettled() const { return ringSettled(*plugin()); }

    // Everything the plug-in's threads have handed to the GUI thread so far has run.
    bool drainPluginEvents() {
        auto passed = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            plugin(), [passed] { *passed = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([passed] { return *passed; }, loadBoundMs);
    }

    // The add dialog after its scan.
    QDialog* openAddDialog() {
        selectItem(pluginItem());
        QAction* add = action("J: Add a new transmitter");
        if (!add) return nullptr;
        QSignalSpy scanned(plugin(), SIGNAL(postScanSignal()));
        add->trigger();
        QDialog* addDialog = dialog("AddDialog");
        if (!addDialog || !QTest::qWaitFor([&] { return scanned.count() > 0; }, loadBoundMs)) return nullptr;
        if (!drainPluginEvents()) return nullptr;
        return addDialog->isVisible() && okOf(addDialog)->isEnabled() ? addDialog : nullptr;
    }
    bool chooseAddress(QDialog* addDialog, int id, const QString& onPort) {
        auto* ports = widget<QComboBox>(addDialog, "serialPort");
        const int index = ports->findText(onPort);
        if (index < 0) return false;
        ports->setCurrentIndex(index);
        widget<QCheckBox>(addDialog, "nonBusMode")->setChecked(false);
        widget<QSpinBox>(addDialog, "id")->setValue(id);
        return true;
    }
    bool addTransmitter(int id, const QString& onPort) {
        QDialog* addDialog = openAddDialog();
        if (!addDialog || !chooseAddress(addDialog, id, onPort) || !okOf(addDialog)->isEnabled())
            return false;
        okOf(addDialog)->click();
        return addDialog->isHidden();
    }
    // Looked up anew each time: a transmitter given up and loaded again has a view of its own.
    cJ3ui* loadedView() const {
        return plugin()->transmitters.isEmpty() ? nullptr : plugin()->transmitters.first();
    }
    // The plug-in's setup page shows the transmitter page with the note that
    // its values are not the transmitter's, and the host's tree is locked.
    bool pageShowsWaitingSettings() const {
        QWidget* setup = plugin()->pluginSetup;
        auto* page = setup->findChild<QWidget*>("transmitter");
        auto* note = setup->findChild<QLabel*>("note");
        return !setup->isHidden() && page && page->isVisibleTo(setup) && note && note->isVisibleTo(setup) &&
               !tree()->isEnabled();
    }
    QTreeWidgetItem* itemOf(const QString& serialText) const {
        for (int i = 0; i < pluginItem()->childCount(); ++i)
            if (pluginItem()->child(i)->text(1) == serialText) return pluginItem()->child(i);
        return nullptr;
    }
    // A second transmitter on a port that one uses already: the dialog does
    // not offer that port, so it is put back into the box as a user of an
    // earlier list would still have it.
    bool addAnotherOnThePort(int id, const QString& serialText) {
        QDialog* addDialog = openAddDialog();
        if (!addDialog) return false;
        auto* ports = widget<QComboBox>(addDialog, "serialPort");
        if (ports->findText(port) < 0) ports->addItem(port);
        if (!chooseAddress(addDialog, id, port) || !okOf(addDialog)->isEnabled()) return false;
        okOf(addDialog)->click();
        return QTest::qWaitFor([&] { return itemOf(serialText) != nullptr; }, loadBoundMs) &&
               QTest::qWaitFor([this] { return !plugin()->loading; }, loadBoundMs);
    }
    QTreeWidgetItem* transmitterItem() const {
        return pluginItem()->childCount() == 1 ? pluginItem()->child(0) : nullptr;
    }
    // The serial number comes in before the user tag: an item is complete
    // once its name is no longer the placeholder of a new transmitter.
    static bool complete(const QTreeWidgetItem* item, const QString& serialText) {
        return item && item->text(1) == serialText && item->text(0) != "000000";
    }
    // The view of transmitter 123456 loaded again that has not read it yet:
    // the reload names it, so it knows its serial number from the start.
    cJ3ui* viewLoadedAgain() const {
        for (cJ3ui* view : plugin()->transmitters) {
            if (!view->initialising || !view->lock(100)) continue;
            const bool reloaded = view->settings.serialNumber == serialNumber;
            view->unlock();
            if (reloaded) return view;
        }
        return nullptr;
    }
    // Waits for the view's thread to read the transmitter while the GUI
    // thread runs nothing that was queued for it.
    static bool readMeanwhile(cJ3ui* view) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < loadBoundMs) {
            if (view->online && !view->initialising) return true;
            QThread::msleep(1);
        }
        return false;
    }
    bool addTransmitterSeven() {
        return addTransmitter(7, port) &&
               QTest::qWaitFor([this] { return complete(transmitterItem(), "123456"); }, loadBoundMs) &&
               QTest::qWaitFor([this] { return !plugin()->loading; }, loadBoundMs);
    }
    // The Setup button, looked up each time: the tool bar is made anew when the menus are.
    bool pressSetup() {
        QWidget* button = window->ui->mainToolBar->widgetForAction(window->pluginSetupAction);
        if (button) QTest::mouseClick(button, Qt::LeftButton);
        return button != nullptr;
    }
    // Setup pressed, and its page built from the transmitter read afresh:
    // it is built at once, and again once the transmitter has been read.
    bool openSetup() {
        const QString built = "J plugin: Updating setup GUI with transmitter settings";
        const int builds = log->text().count(built);
        const auto ready = [this] {
            const cJ3ui* view = plugin()->selected;
            return view && view->online && !view->initialising;
        };
        return pressSetup() &&
               QTest::qWaitFor([&] { return log->text().count(built) >= builds + 2 && ready(); },
                               loadBoundMs);
    }

    // Transmitter 7 as one of type 1, which has the flow alarm, in place of
    // the one init() started; the host finds its port once it starts again.
    bool typeOneTransmitterSeven() {
        simulator = startSimulator(7, serialNumber, 0x0614);
        if (!simulator) return false;
        port = QString::fromStdString(simulator->linkPath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, port.toUtf8());
        return true;
    }
    // Transmitter 7 added and answering, selected, the window in sight and
    // the transmitter's setup opened with the Setup button.
    bool setupOfSevenOpenInSight() {
        if (!addTransmitterSeven() ||
            !QTest::qWaitFor([this] { return bool(transmitterItem()->flags() & Qt::ItemIsEnabled); },
                             loadBoundMs))
            return false;
        selectItem(transmitterItem());
        window->show();
        return window->currentItem == transmitterItem() && QTest::qWaitForWindowExposed(window.get()) &&
               openSetup();
    }
    // The host's log since a Save: the transmitter was read back, and only
    // then was the host unlocked.
    static bool readBackThenUnlocked(const QString& sinceSave) {
        const int readBack = sinceSave.indexOf("J 123456: Updating transmitter setup GUI");
        return readBack >= 0 && sinceSave.indexOf("cMainWindow: Unlocking application GUI") > readBack;
    }

    // Transmitter 7 and, on a second simulated bus, transmitter 8 (654321).
    bool addTransmittersSevenAndEight() {
        secondSimulator = startSimulator(8, 654321);
        if (!secondSimulator) return false;
        const QString secondPort = QString::fromStdString(secondSimulator->linkPath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, (port + ":" + secondPort).toUtf8());
        return addTransmitterSeven() && addTransmitter(8, secondPort);
    }

    // Change MODBUS ID of transmitter 7 to `id`, through its dialog, with OK.
    void changeAddressOfSevenTo(int id) {
        selectItem(transmitterItem());
        QDialog* changeDialog = openDialog("J - 123456: Change MODBUS ID", "ChMBIDdialog");
        QVERIFY(changeDialog);
        QCOMPARE(widget<QLabel>(changeDialog, "currID")->text(), QString("007"));
        QCOMPARE(widget<QLabel>(changeDialog, "itemStr")->text(), QString("J - 123456"));
        QCOMPARE(widget<QLabel>(changeDialog, "status")->text(), QString("ID used by: J - 123456"));
        QVERIFY(!okOf(changeDialog)->isEnabled());

        widget<QSpinBox>(changeDialog, "id")->setValue(id);
        QCOMPARE(widget<QLabel>(changeDialog, "status")->text(), QString());
        QVERIFY(okOf(changeDialog)->isEnabled());
        okOf(changeDialog)->click();
        QVERIFY(changeDialog->isHidden());
    }

  private slots:
    void initTestCase() {
        QDir(programDir.path()).mkpath("plugins");
        QVERIFY(QFile::copy(J_PLUGIN_FILE, programDir.path() + "/plugins/J.plg"));
        userprompt::setAnswerer(recordAndAnswer);
    }

    std::unique_ptr<jsim::Simulator>
    startSimulator(int address, std::uint32_t serial,
                   std::uint16_t version = jsim::TransmitterConfig().version) {
        jsim::Options options;
        jsim::TransmitterConfig config;
        config.address = address;
        config.serialNumber = serial;
        config.version = version;
        options.transmitters = {config};
        options.log = simulatorLog.file();
        options.linkPath = portlink::next();
        auto started = std::make_unique<jsim::Simulator>(options);
        std::string error;
        if (!started->start(&error)) {
            qWarning("%s", error.c_str());
            return nullptr;
        }
        return started;
    }

    void init() {
        simulator = startSimulator(7, serialNumber);
        QVERIFY(simulator);
        port = QString::fromStdString(simulator->linkPath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, port.toUtf8());
        QSettings("Varnholt", "Pelvora J plugin").clear();
        questions.clear();
        answer = QMessageBox::Yes;
        startHost();
    }

    void cleanup() {
        // What the host and the transmitters logged tells why.
        if (QTest::currentTestFailed() && log) std::fprintf(stderr, "%s", qPrintable(log->text()));
        // What a failed test still holds goes on: the threads stop then.
        if (simulator) simulator->setFaults(jsim::Faults());
        if (window && !pluginList.isEmpty() && plugin()) plugin()->busy = 0;
        if (window) quitHost();
        simulator.reset();
        secondSimulator.reset();
    }

    void addedTransmitterShowsInTheTreeWithItsValues() {
        QDialog* addDialog = openAddDialog();
        QVERIFY(addDialog);
        auto* ports = widget<QComboBox>(addDialog, "serialPort");
        QVERIFY2(ports->findText(port) >= 0, qPrintable("scan lists " + port));
        QVERIFY(widget<QCheckBox>(addDialog, "nonBusMode")->isChecked());
        QCOMPARE(widget<QSpinBox>(addDialog, "id")->value(), 250);
        QVERIFY(chooseAddress(addDialog, 7, port));
        okOf(addDialog)->click();

        QTRY_VERIFY_WITH_TIMEOUT(complete(transmitterItem(), "123456"), loadBoundMs);
        QTreeWidgetItem* item = transmitterItem();
        QCOMPARE(item->text(0), QString("123456"));
        QCOMPARE(item->text(2), QString("007"));
        QCOMPARE(item->text(3), port);

        QCOMPARE(plugin()->transmitters.size(), 1);
        QCOMPARE(loadedView()->tag(), std::string("J 123456"));
        const jsim::TransmitterState state = simulator->transmitter(0);
        // The polling thread writes the readings under the transmitter's lock.
        const auto reading = [this](int channel) {
            cJ3ui* view = loadedView();
            if (!view || !view->lock(100)) return std::nanf("");
            const float value = view->settings.data.channels[channel];
            view->unlock();
            return value;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reading(CHANNEL_T) > 19.4f, loadBoundMs);
        QVERIFY(reading(CHANNEL_T) < 22.6f);
        const float low = std::min(state.coefficient(90), state.coefficient(91));
        const float high = std::max(state.coefficient(90), state.coefficient(91));
        QTRY_VERIFY_WITH_TIMEOUT(reading(CHANNEL_CH0) >= low && reading(CHANNEL_CH0) <= high, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(plugin()->lastPort, port, 30000);

        // The compact display, in sight, shows the live flow (l/min, the
        // first unit) within the transmitter's range, under its tag.
        window->show();
        const auto shownFlow = [this] {
            const cJ3ui* view = loadedView();
            return view && view->miniDisp ? view->miniDisp->valueFrame->value->value() : 0.0;
        };
        const double maxFlow = state.coefficient(110);
        QTRY_VERIFY_WITH_TIMEOUT(shownFlow() > 0.0 && shownFlow() <= maxFlow, loadBoundMs);
        QCOMPARE(loadedView()->miniDisp->valueFrame->unit->currentText(), QString("l/min"));

        // One tick of the plug-in's timer refreshes each view once, however
        // often the host has taken the plug-in's connections down and up.
        cPlugin* base = plugin();
        base->connectSignals(false);
        base->connectSignals(true);
        plugin()->generalTimer->stop();
        QSignalSpy refreshes(loadedView(), SIGNAL(updateGUIsignal()));
        QVERIFY(QMetaObject::invokeMethod(plugin()->generalTimer, "timeout"));
        QCOMPARE(refreshes.count(), 1);
        plugin()->generalTimer->start();
    }

    void addressInUseOnThePortIsRefused() {
        QVERIFY(addTransmitterSeven());
        QDialog* addDialog = openAddDialog();
        QVERIFY(addDialog);
        auto* ports = widget<QComboBox>(addDialog, "serialPort");
        QVERIFY2(ports->findText(port) < 0, "a port in use by the plug-in is not offered again");

        // The port as a user of an earlier list would still have it.
        ports->addItem(port);
        ports->setCurrentIndex(ports->findText(port));
        QVERIFY(!widget<QCheckBox>(addDialog, "nonBusMode")->isEnabled());
        auto* id = widget<QSpinBox>(addDialog, "id");
        id->setValue(7);
        QCOMPARE(widget<QLabel>(addDialog, "used")->text(), QString("ID used by: J - 123456"));
        QVERIFY(!okOf(addDialog)->isEnabled());
        id->setValue(8);
        QCOMPARE(widget<QLabel>(addDialog, "used")->text(), QString());
        QVERIFY(okOf(addDialog)->isEnabled());
        widget<QDialogButtonBox>(addDialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(addDialog->isHidden());
    }

    // An add where nothing answers: at a bus address, or at the non-bus
    // address of "Autodetect" (the transmitter there keeps silent to it, or
    // answers there but never tells its address or its serial number). It
    // is reported and leaves nothing behind: no view, no item, nothing
    // stored, nothing loaded at the next start; also when the program quits
    // while the transmitter is still looked for.
    void silentAddressIsNotFound_data() {
        QTest::addColumn<int>("id");
        // The one request left unanswered; 0: every request to `id`.
        QTest::addColumn<int>("silentFunction");
        QTest::addColumn<bool>("quitWhileLooking");
        QTest::newRow("bus address") << 9 << 0 << false;
        QTest::newRow("autodetect") << 250 << 0 << false;
        QTest::newRow("autodetect, a quit while it is looked for") << 250 << 0 << true;
        QTest::newRow("autodetect, its address read unanswered") << 250 << int(readAddressFunction) << false;
        QTest::newRow("autodetect, its serial number read unanswered")
            << 250 << int(readSerialNumberFunction) << false;
    }
    void silentAddressIsNotFound() {
        QFETCH(int, id);
        QFETCH(int, silentFunction);
        QFETCH(bool, quitWhileLooking);
        jsim::Faults silent;
        if (silentFunction != 0)
            silent.silentFunctions = {std::uint8_t(silentFunction)};
        else
            silent.silentAddress = id;
        simulator->setFaults(silent);
        QDialog* addDialog = openAddDialog();
        QVERIFY(addDialog);
        QVERIFY(chooseAddress(addDialog, id, port));
        widget<QCheckBox>(addDialog, "nonBusMode")->setChecked(id == 250);
        QCOMPARE(widget<QSpinBox>(addDialog, "id")->value(), id);
        okOf(addDialog)->click();
        if (quitWhileLooking) {
            QTRY_VERIFY_WITH_TIMEOUT(loadedView() && loadedView()->initialising, loadBoundMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), loadBoundMs);
            QCOMPARE(window->messageBox->text(), QString("Transmitter not found!"));
            QCOMPARE(window->messageBox->windowTitle(), QString("Jplugin: Add transmitter"));
            QTRY_VERIFY_WITH_TIMEOUT(plugin()->transmitters.isEmpty(), loadBoundMs);
            QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading && commandsSettled(), loadBoundMs);
            QVERIFY(plugin()->transmitters.isEmpty());
            QCOMPARE(pluginItem()->childCount(), 0);
        }
        quitHost();
        const QSettings stored(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString());
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), QString());

        simulator->setFaults(jsim::Faults());
        startHost();
        QVERIFY(plugin()->transmitters.isEmpty());
        QCOMPARE(pluginItem()->childCount(), 0);
    }

    // A second add is asked for while the first still waits for the
    // plug-in's thread: at the non-bus address, a transmitter that never
    // tells its address; then transmitter 8 on a port of its own, which is
    // found. The first is reported not found and, though a load succeeds
    // after it, neither kept nor stored.
    void notFoundBeforeAnAddThatSucceeds() {
        jsim::Faults silent;
        silent.silentFunctions = {readAddressFunction};
        simulator->setFaults(silent);
        secondSimulator = startSimulator(8, 654321);
        QVERIFY(secondSimulator);
        const QString secondPort = QString::fromStdString(secondSimulator->devicePath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, (port + ":" + secondPort).toUtf8());
        QDialog* addDialog = openAddDialog();
        QVERIFY(addDialog);
        QTRY_VERIFY_WITH_TIMEOUT(commandsSettled(), loadBoundMs);
        plugin()->busy = 1;
        QVERIFY(chooseAddress(addDialog, 250, port));
        widget<QCheckBox>(addDialog, "nonBusMode")->setChecked(true);
        okOf(addDialog)->click();
        // Opened again at once: its scan waits behind the first load.
        action("J: Add a new transmitter")->trigger();
        QVERIFY(addDialog->isVisible());
        QVERIFY(chooseAddress(addDialog, 8, secondPort));
        QVERIFY(okOf(addDialog)->isEnabled());
        okOf(addDialog)->click();
        plugin()->busy = 0;
        plugin()->wakeConditionWait();

        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible() &&
                                     window->messageBox->text() == "Transmitter not found!",
                                 loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            complete(itemOf("654321"), "654321") && !plugin()->loading && commandsSettled(), loadBoundMs);
        QCOMPARE(plugin()->transmitters.size(), 1);
        QCOMPARE(pluginItem()->childCount(), 1);
        quitHost();
        const QSettings stored(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("008"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), secondPort);
    }

    // The stored list follows the tree at once, with no Save or quit: a
    // transmitter added is stored as soon as it has told its serial number,
    // one removed is stored no more.
    void storedListFollowsAnAddAndARemoval() {
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(configDir.path() + "/Varnholt/Pelvora J plugin.conf", copies.path());
        const QStringList keys{"SETTINGS/Auto load ID", "SETTINGS/Auto load serial ports"};
        QVERIFY(addTransmitterSeven());
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values(keys), "007 " + port, loadBoundMs);

        selectItem(transmitterItem());
        QAction* remove = action("J: Remove transmitter");
        QVERIFY(remove);
        remove->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values(keys), QString(" "), loadBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(pluginItem()->childCount(), 0, loadBoundMs);
        QCOMPARE(onDisk.values(keys), QString(" "));
    }

    void removeAsksThenRemoves_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("userTag");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("taggedText");
        QTest::newRow("yes") << true << QString() << "J 123456"
                             << "<b>J 123456:</b>";
        QTest::newRow("no") << false << QString() << "J 123456"
                            << "<b>J 123456:</b>";
        // The box shows rich text: the user's tag is shown as typed.
        QTest::newRow("tag with markup") << true << "<i>Pump & 1"
                                         << "J 123456 (<i>Pump & 1)"
                                         << "<b>J 123456 (&lt;i&gt;Pump &amp; 1):</b>";
    }
    void removeAsksThenRemoves() {
        QFETCH(bool, yes);
        QFETCH(QString, userTag);
        QFETCH(QString, tag);
        QFETCH(QString, taggedText);
        if (!userTag.isEmpty()) {
            QSettings stored("Varnholt", "Pelvora J plugin");
            stored.setValue("Transmitter 123456/User tag", userTag);
            stored.sync();
        }
        QVERIFY(addTransmitterSeven());
        selectItem(transmitterItem());
        QTRY_VERIFY_WITH_TIMEOUT(loadedView() && QString::fromStdString(loadedView()->tag()) == tag,
                                 loadBoundMs);
        answer = yes ? QMessageBox::Yes : QMessageBox::No;
        QAction* remove = action("J: Remove transmitter");
        QVERIFY(remove);
        remove->trigger();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].title, tag + ": Remove transmitter");
        QCOMPARE(questions[0].text, taggedText + " Do you really want to remove this transmitter?");
        QCOMPARE(questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
        if (yes) {
            QTRY_COMPARE_WITH_TIMEOUT(pluginItem()->childCount(), 0, loadBoundMs);
            QVERIFY(log->text().contains(tag + ": Transmitter is shutting down"));
            QVERIFY(plugin()->transmitters.isEmpty());
            QVERIFY(!plugin()->selected);
        } else {
            // The polling goes on past the point where a shut-down would have run.
            const unsigned long before = simulator->transmitter(0).requests;
            QTRY_VERIFY_WITH_TIMEOUT(simulator->transmitter(0).requests >= before + 2, loadBoundMs);
            QVERIFY(!log->text().contains("J 123456: Transmitter is shutting down"));
        }
    }

    // The tree moves its selection to the other transmitter, and the plug-in
    // follows it: nothing holds the plug-in's lock while the item goes.
    void removingTheSelectedOfTwoSelectsTheOther() {
        QVERIFY(addTransmittersSevenAndEight());
        QTRY_VERIFY_WITH_TIMEOUT(
            pluginItem()->childCount() == 2 && complete(pluginItem()->child(1), "654321"), loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(pluginItem()->child(1)->flags() & Qt::ItemIsEnabled, loadBoundMs);
        selectItem(pluginItem()->child(0));
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->selected && plugin()->selected->treeItem == pluginItem()->child(0),
                                 30000);

        QAction* remove = action("J: Remove transmitter");
        QVERIFY(remove);
        remove->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            pluginItem()->childCount() == 1 && pluginItem()->child(0)->text(1) == "654321", loadBoundMs);
        QTreeWidgetItem* other = pluginItem()->child(0);
        QCOMPARE(tree()->currentItem(), other);
        QCOMPARE(window->currentItem, other);
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->selected && plugin()->selected->treeItem == other, loadBoundMs);
        QVERIFY(drainPluginEvents());
        QVERIFY2(!log->text().contains("Unable to lock mutex"), qPrintable(log->text()));
    }

    // The restart that follows a mode change takes the transmitter's item out
    // of the tree for a while; the selection comes back to that transmitter,
    // alone or with another one in the tree, once it is loaded again: also
    // when the tree is rebuilt while it is offline before its removal, or
    // before it is read again and the return after that rebuild runs only
    // once it is read. An item the user chose meanwhile keeps the selection,
    // even the one the removal had left it on.
    void selectionReturnsAfterAModeChange_data() {
        QTest::addColumn<bool>("withAnother");
        // When the test rebuilds the tree itself: "before the removal", "before it is read" or never.
        QTest::addColumn<QString>("rebuilt");
        // Chosen in turn while the transmitter is away: "J" or a serial number.
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("selectedAtTheEnd");
        QTest::newRow("alone") << false << QString() << QStringList() << "123456";
        QTest::newRow("with another") << true << QString() << QStringList() << "123456";
        for (const char* rebuilt : {"before the removal", "before it is read"}) {
            QTest::addRow("alone, rebuilt %s", rebuilt) << false << rebuilt << QStringList() << "123456";
            QTest::addRow("with another, rebuilt %s", rebuilt)
                << true << rebuilt << QStringList() << "123456";
        }
        QTest::newRow("the plug-in chosen") << true << QString() << QStringList{"J"} << "J";
        QTest::newRow("the other chosen again")
            << true << QString() << QStringList{"J", "654321"} << "654321";
    }
    void selectionReturnsAfterAModeChange() {
        QFETCH(bool, withAnother);
        QFETCH(QString, rebuilt);
        QFETCH(QStringList, choices);
        QFETCH(QString, selectedAtTheEnd);
        if (withAnother) {
            QVERIFY(addTransmittersSevenAndEight());
            QTRY_VERIFY_WITH_TIMEOUT(itemOf("654321") && !plugin()->loading, loadBoundMs);
        } else {
            QVERIFY(addTransmitterSeven());
        }
        QTRY_VERIFY_WITH_TIMEOUT(itemOf("123456")->flags() & Qt::ItemIsEnabled, loadBoundMs);
        selectItem(itemOf("123456"));
        QVERIFY(plugin()->selected);

        // The plug-in's command thread, which removes the offline views, waits
        // until the test lets it go on. A command it has taken already (the
        // tree update after a load) is let through first: the hold works only
        // on the commands it has yet to take.
        const bool removalHeld = rebuilt == "before the removal";
        if (removalHeld) {
            QTRY_VERIFY_WITH_TIMEOUT(commandsSettled(), loadBoundMs);
            plugin()->busy = 1;
        }
        // The transmitter loaded again gets no serial number until the test
        // lets it go, and waits for it.
        const bool serialNumberHeld = rebuilt == "before it is read" || !choices.isEmpty();
        if (serialNumberHeld) {
            jsim::Faults faults;
            faults.heldFunctions = {readSerialNumberFunction};
            simulator->setFaults(faults);
            plugin()->leastReplyTimeoutMs = static_cast<unsigned short>(loadBoundMs);
        }
        QAction* changeMode = action("J - 123456: Change mode");
        QVERIFY(changeMode);
        changeMode->trigger();
        plugin()->uiChMode->mode->setCurrentIndex(0); // DP
        plugin()->uiChMode->buttonBox->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(int(simulator->transmitter(0).mode()), int(MODE_DP), loadBoundMs);

        if (removalHeld) {
            // Offline and still in the tree, selected: the tree shows its item disabled.
            QTRY_VERIFY_WITH_TIMEOUT(itemOf("123456") && !(itemOf("123456")->flags() & Qt::ItemIsEnabled),
                                     loadBoundMs);
            QCOMPARE(tree()->currentItem(), itemOf("123456"));
            plugin()->mkTree();
            QCOMPARE(tree()->currentItem(), itemOf("123456"));
            plugin()->busy = 0;
            plugin()->wakeConditionWait();
        }
        if (serialNumberHeld) {
            cJ3ui* reloaded = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((reloaded = viewLoadedAgain()) && itemOf("123456") == reloaded->treeItem,
                                     loadBoundMs);
            for (const QString& choice : choices)
                selectItem(choice == "J" ? pluginItem() : itemOf(choice));
            if (!rebuilt.isEmpty()) {
                plugin()->mkTree();
                QCOMPARE(reloaded->treeItem->parent(), pluginItem());
            }
            simulator->setFaults(jsim::Faults());
            // What the rebuild queued runs only after the read.
            if (!rebuilt.isEmpty()) QVERIFY(readMeanwhile(reloaded));
        }

        // Loaded again, in the new mode: the old view kept the old mode.
        const auto backInDp = [this] {
            QTreeWidgetItem* item = itemOf("123456");
            cJ3ui* view = nullptr;
            for (cJ3ui* candidate : plugin()->transmitters)
                if (candidate->treeItem == item) view = candidate;
            if (!view || !view->online || view->initialising || !view->lock(100)) return false;
            const bool dp = view->settings.data.mode() == MODE_DP;
            view->unlock();
            return dp;
        };
        QTRY_VERIFY_WITH_TIMEOUT(backInDp(), loadBoundMs);
        if (selectedAtTheEnd == "123456") {
            QTRY_COMPARE_WITH_TIMEOUT(tree()->currentItem(), itemOf("123456"), loadBoundMs);
            QTRY_COMPARE_WITH_TIMEOUT(window->currentItem, itemOf("123456"), loadBoundMs);
            QVERIFY(plugin()->selected && plugin()->selected->treeItem == itemOf("123456"));
            return;
        }
        QVERIFY(drainPluginEvents());
        QTreeWidgetItem* chosen = selectedAtTheEnd == "J" ? pluginItem() : itemOf(selectedAtTheEnd);
        QVERIFY(chosen);
        QCOMPARE(tree()->currentItem(), chosen);
        QCOMPARE(window->currentItem, chosen);
    }

    // Discard of a typed tag, and the re-read that follows it, keep the
    // transmitter selected.
    void discardOfATypedTagKeepsTheSelection() {
        QVERIFY(addTransmitterSeven());
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem()->flags() & Qt::ItemIsEnabled, loadBoundMs);
        selectItem(transmitterItem());
        window->onPluginSetup();
        auto* tag = plugin()->pluginSetup->findChild<QLineEdit*>("tag");
        QVERIFY(tag);
        tag->setText("pump 3");
        QCOMPARE(transmitterItem()->text(0), QString("pump 3"));
        const int rebuilds = log->text().count("J plugin: Making plugin item tree");
        window->onReject();
        // The re-read ends with the tree rebuilt.
        QTRY_VERIFY_WITH_TIMEOUT(log->text().count("J plugin: Making plugin item tree") > rebuilds,
                                 loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!loadedView()->initialising, loadBoundMs);
        QVERIFY(drainPluginEvents());
        QCOMPARE(transmitterItem()->text(0), QString("123456"));
        QCOMPARE(tree()->currentItem(), transmitterItem());
        QCOMPARE(window->currentItem, transmitterItem());
    }

    // Save, then Setup at once: the host stays locked until the write
    // schedule is done (every coefficient and the filter written, the
    // transmitter read back); only then does Setup open, and its page shows
    // what was saved. The window's message says that all was written.
    void setupRightAfterSaveWaitsForTheWholeSchedule() {
        quitHost();
        QVERIFY(typeOneTransmitterSeven());
        startHost();
        QVERIFY(setupOfSevenOpenInSight());

        auto* dropOut = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("dropOut");
        auto* alarmOn = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("AlarmON");
        QVERIFY(dropOut && alarmOn);
        const double shownDropOut = dropOut->value() * 2;
        const double shownAlarmOn = alarmOn->value() * 2 / 3;
        typeInto(dropOut, shownDropOut);
        typeInto(alarmOn, shownAlarmOn);
        const sTransmitterData saved = plugin()->settingsCopy->settings.data;
        const jsim::TransmitterState before = simulator->transmitter(0);
        QVERIFY(coefficientOf(saved, 53) != before.coefficient(53));
        QVERIFY(coefficientOf(saved, 72) != before.coefficient(72));

        QPushButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        QTRY_VERIFY_WITH_TIMEOUT(save && save->isEnabled(), loadBoundMs);
        const int saveMark = log->text().size();
        save->click();
        QCOMPARE(questions.size(), 1);
        QVERIFY2(!window->pluginSetupAction->isEnabled(), "locked while the schedule runs");
        QVERIFY(pressSetup());
        QVERIFY2(!log->text().mid(saveMark).contains("J plugin: Entering setup"), "Setup waits for the Save");

        QTRY_VERIFY_WITH_TIMEOUT(window->pluginSetupAction->isEnabled(), loadBoundMs);
        // Unlocked only now: the 16 coefficients and the filter are written,
        // and the transmitter has been read back.
        const jsim::TransmitterState after = simulator->transmitter(0);
        QCOMPARE(after.writes, before.writes + 17);
        QCOMPARE(after.coefficient(53), coefficientOf(saved, 53));
        QCOMPARE(after.coefficient(72), coefficientOf(saved, 72));
        QCOMPARE(int(after.filterIndex()), int(saved.lp_filter));
        QVERIFY(readBackThenUnlocked(log->text().mid(saveMark)));

        QVERIFY(openSetup());
        QVERIFY(std::fabs(dropOut->value() - shownDropOut) <= 0.5 * std::pow(10.0, -dropOut->decimals()));
        QVERIFY(std::fabs(alarmOn->value() - shownAlarmOn) <= 0.5 * std::pow(10.0, -alarmOn->decimals()));
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), loadBoundMs);
        QCOMPARE(window->messageBox->icon(), QMessageBox::Information);
        QCOMPARE(window->messageBox->windowTitle(), QString("J 123456: Information"));
        QCOMPARE(window->messageBox->text(),
                 QString("Saving is done: all settings were written to the transmitter"));
    }

    // Quit while a Save's write schedule runs, answered Yes or asked for by
    // the system: the program ends once the schedule has written everything
    // and read the transmitter back. Closing the ports at once would leave
    // the transmitter half written.
    void quitDuringASaveWaitsForTheSchedule_data() {
        QTest::addColumn<bool>("bySystem");
        QTest::newRow("quit answered Yes") << false;
        QTest::newRow("ended by the system") << true;
    }
    void quitDuringASaveWaitsForTheSchedule() {
        QFETCH(bool, bySystem);
        QVERIFY(setupOfSevenOpenInSight());
        auto* dropOut = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("dropOut");
        QVERIFY(dropOut);
        typeInto(dropOut, dropOut->value() * 2);
        const unsigned long writesBefore = simulator->transmitter(0).writes;
        // The schedule's writes get no reply until the quit has been asked for.
        jsim::Faults held = simulator->faults();
        held.heldFunctions = {writeCoefficientFunction};
        simulator->setFaults(held);
        QPushButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        QTRY_VERIFY_WITH_TIMEOUT(save && save->isEnabled(), loadBoundMs);
        const int saveMark = log->text().size();
        save->click();

        if (bySystem)
            window->quitWithoutQuestion();
        else
            window->close();
        QVERIFY(!window->isHidden());
        simulator->setFaults(jsim::Faults());
        QTRY_VERIFY_WITH_TIMEOUT(window->isHidden(), loadBoundMs);
        QCOMPARE(simulator->transmitter(0).writes, writesBefore + 17);
        const QString sinceSave = log->text().mid(saveMark);
        QVERIFY(!sinceSave.contains("Saving was cut short"));
        QVERIFY(readBackThenUnlocked(sinceSave));
    }

    // The window at its first size (nothing stored yet), in sight, with a
    // second simulated transmitter of `config` on a bus of its own,
    // reached through `link` when it is not empty; true when it is loaded.
    bool firstSizeWindowWithSecond(jsim::TransmitterConfig config, const QString& link) {
        quitHost();
        QSettings("Varnholt", "Pelvora").clear();
        jsim::Options options;
        options.transmitters = {config};
        options.log = simulatorLog.file();
        options.linkPath = link.isEmpty() ? portlink::next() : link.toStdString();
        secondSimulator = std::make_unique<jsim::Simulator>(options);
        if (!secondSimulator->start()) return false;
        const QString secondPort = QString::fromStdString(secondSimulator->linkPath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, (port + ":" + secondPort).toUtf8());
        startHost();
        window->show();
        const QString serialText = QString::asprintf("%06u", unsigned(config.serialNumber));
        return QTest::qWaitForWindowExposed(window.get()) && addTransmitter(config.address, secondPort) &&
               QTest::qWaitFor([&] { return complete(itemOf(serialText), serialText); }, loadBoundMs) &&
               QTest::qWaitFor([this] { return !plugin()->loading; }, loadBoundMs) &&
               QTest::qWaitFor([&] { return bool(itemOf(serialText)->flags() & Qt::ItemIsEnabled); },
                               loadBoundMs);
    }

    // A gas-mode transmitter with the standard reference conditions shows
    // them fixed: the boxes that hold them are not editable. The alarm
    // levels of a flow transmitter whose setup opens after it are.
    void alarmLevelsEditableAfterAGasModePage() {
        QVERIFY(typeOneTransmitterSeven());
        jsim::TransmitterConfig gas;
        gas.address = 8;
        gas.serialNumber = 654321;
        gas.mode = 6;
        QVERIFY(firstSizeWindowWithSecond(gas, QString()));
        QVERIFY(addTransmitter(7, port));
        QTRY_VERIFY_WITH_TIMEOUT(complete(itemOf("123456"), "123456") && !plugin()->loading, loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf("123456")->flags() & Qt::ItemIsEnabled, loadBoundMs);

        auto* alarmOn = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("AlarmON");
        auto* alarmOff = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("alarmOFF");
        QVERIFY(alarmOn && alarmOff);
        selectItem(itemOf("654321"));
        QTRY_VERIFY_WITH_TIMEOUT(!alarmOn->isEnabled() && !alarmOff->isEnabled(), loadBoundMs);

        selectItem(itemOf("123456"));
        QVERIFY(openSetup());
        QVERIFY(alarmOn->isVisible() && alarmOff->isVisible());
        QVERIFY(alarmOn->isEnabled());
        QVERIFY(alarmOff->isEnabled());
        typeInto(alarmOn, 70);
        QCOMPARE(alarmOn->value(), 70.0);
    }

    // A port with a long path: the side panel shows it elided in the middle,
    // inside the panel, and gives the whole path as the tool tip.
    void sidePanelElidesALongPort() {
        QTemporaryDir links;
        const QString longPort =
            links.filePath("serial/by-id/usb-FTDI_USB_RS485_Adapter_A10KQXYZ-if00-port0");
        QVERIFY(QDir().mkpath(QFileInfo(longPort).path()));
        jsim::TransmitterConfig config;
        config.address = 8;
        config.serialNumber = 654321;
        QVERIFY(firstSizeWindowWithSecond(config, longPort));
        selectItem(itemOf("654321"));
        plugin()->infoUpdate();
        QCoreApplication::processEvents();

        auto* portLabel = plugin()->pluginInfo->findChild<QLabel*>("port");
        QVERIFY(portLabel && portLabel->isVisible());
        QCOMPARE(portLabel->text(), longPort);
        const QString shown = portLabel->property("shownText").toString();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        // Both ends of the path, the middle left out.
        const QString head = shown.section(QChar(0x2026), 0, 0);
        const QString tail = shown.section(QChar(0x2026), 1);
        QVERIFY(!head.isEmpty() && longPort.startsWith(head));
        QVERIFY(!tail.isEmpty() && longPort.endsWith(tail));
        QVERIFY(portLabel->fontMetrics().horizontalAdvance(shown) <= portLabel->contentsRect().width());
        QWidget* panel = window->ui->pluginBrowserWidget;
        const QRect inPanel(portLabel->mapTo(panel, QPoint(0, 0)), portLabel->size());
        QVERIFY(panel->rect().contains(inPanel));

        const QPoint at = portLabel->rect().center();
        QHelpEvent tip(QEvent::ToolTip, at, portLabel->mapToGlobal(at));
        QCoreApplication::sendEvent(portLabel, &tip);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), longPort, loadBoundMs);
        QToolTip::hideText();
    }

    // The side panel in Swedish with the pressure in mbar: the longest range,
    // "0..10000 mbar", shows whole inside the panel, as every other row does.
    void sidePanelShowsWholeRowsInSwedish() {
        QVERIFY(addTransmitterSeven());
        quitHost();
        const sSwedishProgram swedish(programDir.path());
        QVERIFY(swedish.ready);
        startHost();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(complete(transmitterItem(), "123456"), loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem()->flags() & Qt::ItemIsEnabled, loadBoundMs);
        selectItem(transmitterItem());
        loadedView()->detailDisp->P1box->unit->setCurrentIndex(1);
        plugin()->infoUpdate();
        QCoreApplication::processEvents();

        QWidget* info = plugin()->pluginInfo;
        QCOMPARE(info->findChild<QLabel*>("PstaticLabel")->text(), QString::fromUtf8("P-område:"));
        QCOMPARE(info->findChild<QLabel*>("Prange")->text(), QString("0..10000 mbar"));
        QWidget* box = window->ui->pluginInfoBox;
        for (QLabel* label : info->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->objectName() == "port") continue;
            const QString text = label->text();
            QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width(),
                     qPrintable(text));
            const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
            QVERIFY2(box->contentsRect().contains(inBox), qPrintable(text));
        }
    }

    // The page of a DP transmitter's factory setup: every row of
    // "Measurement range" that takes room has its caption, the rows follow
    // each other evenly, and the unit column holds only unit boxes.
    void dpFactoryPageHasNoEmptyRow() {
        jsim::TransmitterConfig config;
        config.address = 8;
        config.serialNumber = 654321;
        config.mode = 1;
        QVERIFY(firstSizeWindowWithSecond(config, QString()));
        window->factoryMode = 1;
        selectItem(itemOf("654321"));
        QDialog* factoryDialog = openDialog("J - 654321: Factory Setup", "openFactoryDialog");
        QVERIFY(factoryDialog);
        QCOMPARE(widget<QComboBox>(factoryDialog, "loadDef")->currentText(), QString("DP"));
        okOf(factoryDialog)->click();
        QTRY_VERIFY_WITH_TIMEOUT(pageShowsWaitingSettings(), loadBoundMs);
        QVERIFY(plugin()->pluginSetup->findChild<QLabel*>("trTag")->text().endsWith("DP Factory:"));
        QCoreApplication::processEvents();

        auto* grid = plugin()->pluginSetup->findChild<QGridLayout*>("gridLayout_6");
        QVERIFY(grid);
        QVector<int> captionTops;
        for (int row = 0; row < grid->rowCount(); ++row) {
            bool takesRoom = false;
            for (int column = 0; column < grid->columnCount(); ++column) {
                QLayoutItem* item = grid->itemAtPosition(row, column);
                takesRoom = takesRoom || (item && !item->isEmpty());
            }
            if (!takesRoom) continue;
            QLayoutItem* caption = grid->itemAtPosition(row, 0);
            auto* label = caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
            QVERIFY2(label && label->isVisible() && !label->text().isEmpty(),
                     qPrintable(QString("row %1 has no caption").arg(row)));
            captionTops << label->geometry().top();
        }
        QCOMPARE(captionTops.size(), 3); // Max pressure, DP range, drop-out
        // Evenly, up to the rounding of the spare height: no row's room between them.
        const int firstStep = captionTops[1] - captionTops[0];
        const int secondStep = captionTops[2] - captionTops[1];
        QVERIFY2(std::abs(firstStep - secondStep) <= 2,
                 qPrintable(QString("steps %1 and %2").arg(firstStep).arg(secondStep)));

        // The unit columns, here and in "Output signal", hold the unit boxes
        // and nothing else that takes room: an empty text there narrows the
        // column and moves the values over.
        auto* output = plugin()->pluginSetup->findChild<QGridLayout*>("gridLayout_3");
        QVERIFY(output);
        for (QGridLayout* boxGrid : {grid, output}) {
            for (int row = 0; row < boxGrid->rowCount(); ++row) {
                QLayoutItem* units = boxGrid->itemAtPosition(row, 2);
                if (!units || units->isEmpty()) continue;
                QList<QWidget*> inCell;
                if (units->widget()) inCell << units->widget();
                for (int i = 0; units->layout() && i < units->layout()->count(); ++i)
                    if (QWidget* w = units->layout()->itemAt(i)->widget()) inCell << w;
                for (QWidget* w : inCell)
                    if (!w->isHidden())
                        QVERIFY2(qobject_cast<QComboBox*>(w),
                                 qPrintable(w->objectName() + " in the unit column"));
            }
        }
    }

    // Also run as a program of its own under a system-call trace, by
    // storedListFolderSyncedAfterTheReplace.
    void changeOfAddressReachesTheTransmitter() {
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(configDir.path() + "/Varnholt/Pelvora J plugin.conf", copies.path());
        QVERIFY(addTransmitterSeven());
        changeAddressOfSevenTo(12);
        QVERIFY(!QTest::currentTestFailed());

        QTRY_COMPARE_WITH_TIMEOUT(int(simulator->transmitter(0).address), 12, loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem() && transmitterItem()->text(2) == "012", loadBoundMs);
        // Stored as soon as it is confirmed, not at the quit.
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({"SETTINGS/Auto load ID"}), QString("012"), loadBoundMs);
    }

    // The settings file is put in place through a rename (or, the first
    // time, a link), which is on the disk after a power cut only once the
    // folder is: each thread that puts it in place flushes its folder next.
    // Seen in the system calls of a run of the test above.
    void storedListFolderSyncedAfterTheReplace() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed: the system calls cannot be seen");
        QTemporaryDir traceDir;
        const QString trace = traceDir.filePath("calls.txt");
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        // The leak checker cannot work under a trace (it traces the process
        // itself) and would fail the run: the untraced runs check leaks.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        run.setProcessEnvironment(environment);
        run.start(strace, {"-f", "-qq", "-y", "-o", trace, "-e",
                           "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat",
                           QCoreApplication::applicationFilePath(), "changeOfAddressReachesTheTransmitter"});
        QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
        // A bound only a hung run reaches: the test itself waits at most a
        // few of its bounds.
        QVERIFY(run.waitForFinished(10 * loadBoundMs));
        const QString output = QString::fromLocal8Bit(run.readAll());
        // strace's own complaint comes before anything the test writes.
        if (run.exitCode() != 0 && output.startsWith("strace:"))
            QSKIP(qPrintable("strace cannot trace here: " + output.trimmed()));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));

        QFile calls(trace);
        QVERIFY(calls.open(QIODevice::ReadOnly | QIODevice::Text));
        // "<thread> rename(<temporary>, <folder>/Pelvora J plugin.conf) = 0"
        // and "<thread> fsync(<descriptor><<folder>>) = 0" (-y names what a
        // descriptor stands for); a call another thread interrupted is
        // written as "<unfinished ...>", its paths intact. strace pads a
        // short thread id with blanks.
        const QRegularExpression placed(
            "^(\\d+) +(?:rename\\w*|link\\w*)\\(.*, \"(/[^\"]*)/Pelvora J plugin\\.conf\"");
        const QRegularExpression folderSynced("^(\\d+) +fsync\\(\\d+<(/[^>]*)>");
        QHash<QString, QString> awaitingSync; // by thread, the folder of its last placing not yet flushed
        int placings = 0;
        int flushedPlacings = 0;
        while (!calls.atEnd()) {
            const QString line = QString::fromUtf8(calls.readLine());
            if (line.contains(" = -1 ")) continue;
            const QRegularExpressionMatch place = placed.match(line);
            if (place.hasMatch()) {
                QVERIFY2(awaitingSync.value(place.captured(1)).isEmpty(),
                         qPrintable("put in place again before its folder was flushed: " + line));
                awaitingSync[place.captured(1)] = place.captured(2);
                ++placings;
                continue;
            }
            const QRegularExpressionMatch sync = folderSynced.match(line);
            if (sync.hasMatch() && awaitingSync.value(sync.captured(1)) == sync.captured(2)) {
                awaitingSync.remove(sync.captured(1));
                ++flushedPlacings;
            }
        }
        QVERIFY2(awaitingSync.isEmpty(), qPrintable("never flushed: " + awaitingSync.values().join(' ')));
        // The add, the confirmed change and the quit at least.
        QVERIFY2(placings >= 3, qPrintable(QString::number(placings)));
        QCOMPARE(flushedPlacings, placings);
    }

    // The disk refuses the settings file for a while, right when a new
    // address is confirmed (here a file stands where its folder should be,
    // which stops root too). The write is tried again until the new address
    // is in the file, with no further change or quit, and said once.
    void storedListWrittenOnceTheFolderIsBack() {
        QTemporaryDir copies;
        const QString folder = configDir.path() + "/Varnholt";
        cSettingsOnDisk onDisk(folder + "/Pelvora J plugin.conf", copies.path());
        QVERIFY(addTransmitterSeven());
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({"SETTINGS/Auto load ID"}), QString("007"), loadBoundMs);

        const QString away = configDir.path() + "/Varnholt.away";
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        changeAddressOfSevenTo(12);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem() && transmitterItem()->text(2) == "012", loadBoundMs);
        const QString failed = "J plugin: The stored transmitters could not be written to";
        QTRY_VERIFY_WITH_TIMEOUT(log->text().contains(failed), loadBoundMs);
        // The outage lasts two seconds more: several tries fail meanwhile.
        QTest::qWait(2000);
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));

        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({"SETTINGS/Auto load ID"}), QString("012"), loadBoundMs);
        QCOMPARE(log->text().count(failed), 1);
        QCOMPARE(log->text().count("J plugin: The stored transmitters are written to"), 1);
    }

    // A unit chosen while the disk refuses the settings file (a file stands
    // where its folder should be) is written once the folder takes writes
    // again, with no further change or quit; the operator is told once that
    // it is not stored, and once that it is.
    void unitChangeWrittenOnceTheFolderIsBack() {
        QTemporaryDir copies;
        const QString folder = configDir.path() + "/Varnholt";
        cSettingsOnDisk onDisk(folder + "/Pelvora J plugin.conf", copies.path());
        const QString unitKey = "Transmitter 123456/P unit";
        QVERIFY(addTransmitterSeven());
        QTRY_VERIFY_WITH_TIMEOUT(loadedView() && loadedView()->online && !loadedView()->initialising,
                                 loadBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({unitKey}), QString("0"), loadBoundMs);
        QComboBox* unitBox = loadedView()->detailDisp->P1disp->unit;
        QVERIFY(unitBox->count() > 2);

        const QString away = configDir.path() + "/Varnholt.away";
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        questions.clear();
        const int logBefore = log->text().size();
        unitBox->setCurrentIndex(2);
        const QString failed = "J plugin: The settings of J 123456 could not be written to";
        QTRY_VERIFY_WITH_TIMEOUT(log->text().contains(failed), loadBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, loadBoundMs);
        QCOMPARE(questions[0].title, QString("J plugin: Settings not stored"));
        QVERIFY2(questions[0].text.contains("Not stored: the tag, units and display settings of J 123456."),
                 qPrintable(questions[0].text));
        QVERIFY(!log->text().mid(logBefore).contains("J 123456: Writing transmitter settings to PC\n"));
        const unsigned long triesBefore = simulator->transmitter(0).requests;
        // Polled on meanwhile, and tried again: said once all the same.
        QTRY_VERIFY_WITH_TIMEOUT(simulator->transmitter(0).requests > triesBefore + 10, loadBoundMs);
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));

        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({unitKey}), QString("2"), loadBoundMs);
        QCOMPARE(log->text().count(failed), 1);
        QTRY_COMPARE_WITH_TIMEOUT(log->text().count("J plugin: The settings of J 123456 are written to"), 1,
                                  loadBoundMs);
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions[1].title, QString("J plugin: Settings stored"));
        QVERIFY2(questions[1].text.contains("Stored: the tag, units and display settings of J 123456."),
                 qPrintable(questions[1].text));
    }

    // Each of the plug-in's dialogs locks the window while it is open; every
    // way the user ends it lets the window go again, as Cancel does.
    void everyWayOutOfADialogFreesTheWindow_data() {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("actionText");
        QTest::newRow("add") << "AddDialog" << "J: Add a new transmitter";
        QTest::newRow("change ID") << "ChMBIDdialog" << "J - 123456: Change MODBUS ID";
        QTest::newRow("change mode") << "chModeDialog" << "J - 123456: Change mode";
        QTest::newRow("factory setup") << "openFactoryDialog" << "J - 123456: Factory Setup";
    }
    void everyWayOutOfADialogFreesTheWindow() {
        QFETCH(QString, dialogName);
        QFETCH(QString, actionText);
        window->factoryMode = 1;
        QVERIFY(addTransmitterSeven());
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem()->flags() & Qt::ItemIsEnabled, loadBoundMs);
        // The refresh tick is what locks the window for an open dialog.
        window->guiThread.threadCallback = mainGuiTick;
        window->guiThread.startHandler(THREAD_HANDLER, window.get(), "MAIN GUI");
        const bool forTheTransmitter = dialogName != "AddDialog";
        selectItem(forTheTransmitter ? transmitterItem() : pluginItem());

        const auto windowFree = [this] {
            return tree()->isEnabled() && window->ui->mainToolBar->isEnabled() && window->pluginMenu &&
                   window->pluginMenu->isEnabled();
        };
        const auto lastLockLine = [this] {
            const QString text = log->text();
            const int locked = text.lastIndexOf("cMainWindow: Locking application GUI");
            const int unlocked = text.lastIndexOf("cMainWindow: Unlocking application GUI");
            return unlocked > locked ? QString("unlocked") : QString("locked");
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowFree(), loadBoundMs);
        for (const QString way : {"Escape", "close button", "Cancel"}) {
            QDialog* opened = nullptr;
            if (forTheTransmitter) {
                QAction* open = action(actionText);
                QVERIFY2(open && open->isEnabled(), qPrintable(actionText));
                open->trigger();
                opened = dialog(qPrintable(dialogName));
            } else {
                opened = openAddDialog();
            }
            QVERIFY2(opened && opened->isVisible(), qPrintable(way));
            QTRY_VERIFY2_WITH_TIMEOUT(!windowFree() && lastLockLine() == "locked", qPrintable(way), loadBoundMs);

            if (way == "Escape")
                QTest::keyClick(opened, Qt::Key_Escape);
            else if (way == "close button")
                QVERIFY(opened->close());
            else
                widget<QDialogButtonBox>(opened, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
            QVERIFY2(opened->isHidden(), qPrintable(way));
            // The next refresh tick unlocks: a short bound keeps the four
            // rows of a regression within QtTest's time for one function.
            QTRY_VERIFY2_WITH_TIMEOUT(windowFree() && lastLockLine() == "unlocked", qPrintable(way),
                                      unlockBoundMs);
        }
        // Nothing was sent to the transmitter on the way out.
        QCOMPARE(int(simulator->transmitter(0).address), 7);
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem() && transmitterItem()->text(2) == "007", loadBoundMs);
    }

    void transmittersComeBackAfterARestart() {
        QVERIFY(addTransmitterSeven());
        quitHost();

        QSettings stored(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("007"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), port);

        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(transmitterItem() && transmitterItem()->text(2) == "007", loadBoundMs);
        QCOMPARE(transmitterItem()->text(3), port);
        QTRY_VERIFY_WITH_TIMEOUT(loadedView() && loadedView()->online && !loadedView()->initialising,
                                 loadBoundMs);
    }

    // The record a transmitter's thread queues when its connection was lost:
    // only the transmitter with its serial number may be taken over. Another
    // one that answers is named; the lost one stays, waiting for its own.
    void reloadTakesOverOnlyTheLostTransmitter_data() {
        QTest::addColumn<uint>("lostSerialNumber");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("the same transmitter") << uint(serialNumber) << true;
        QTest::newRow("another one answers") << 999999u << false;
    }
    void reloadTakesOverOnlyTheLostTransmitter() {
        QFETCH(uint, lostSerialNumber);
        QFETCH(bool, takenOver);
        QByteArray record;
        record.append(char(15)).append(char(7)).append(char(port.toUtf8().size() + 1));
        record.append(port.toUtf8()).append('\0');
        const std::uint32_t lost = lostSerialNumber;
        record.append(reinterpret_cast<const char*>(&lost), sizeof lost);
        plugin()->loadRetries = 5;
        QVERIFY(plugin()->addTransaction(record.constData(), static_cast<unsigned short>(record.size()), 0) >=
                0);
        if (takenOver) {
            QTRY_VERIFY_WITH_TIMEOUT(transmitterItem() && transmitterItem()->text(1) == "123456",
                                     loadBoundMs);
            QCOMPARE(transmitterItem()->text(2), QString("007"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), loadBoundMs);
            QCOMPARE(
                window->messageBox->text(),
                QString("Transmitter 123456 answers in place of transmitter 999999; it is not taken over"));
            // The lost one stays, and waits for its own serial number.
            QTRY_VERIFY_WITH_TIMEOUT(plugin()->transmitters.size() == 1 &&
                                         plugin()->transmitters[0]->awaitingAnswer && !plugin()->loading,
                                     loadBoundMs);
            QCOMPARE(pluginItem()->childCount(), 1);
            QCOMPARE(transmitterItem()->text(1), QString("999999"));
            QCOMPARE(transmitterItem()->text(2), QString("007"));
            QCOMPARE(plugin()->loadRetries.load(), 5);
        }
    }

    // A transmitter loaded while a factory setup waits for it is selected,
    // and its setup opens: the host's selection needs the plug-in's lock.
    // Another transmitter is loaded as usual, and the setup waits.
    void factorySetupWaitsForItsTransmitter_data() {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("taken");
        QTest::newRow("its transmitter") << uint(serialNumber) << true;
        QTest::newRow("another transmitter") << 999999u << false;
    }
    void factorySetupWaitsForItsTransmitter() {
        QFETCH(uint, owner);
        QFETCH(bool, taken);
        plugin()->factorySetup = 1;
        plugin()->pendingOwner = owner;
        QSignalSpy setupOpened(window.get(), &cMainWindow::showPlgSetupSignal);
        QVERIFY(addTransmitterSeven());
        if (!taken) {
            // Commands run in order: once a later one has run, the load has.
            QSignalSpy laterCommand(plugin(), SIGNAL(mkSetupGuiSignal()));
            const char fillSetup = 2;
            QVERIFY(plugin()->addTransaction(&fillSetup, 1, 0) >= 0);
            QVERIFY(laterCommand.wait(loadBoundMs));
            QVERIFY(drainPluginEvents());
            QVERIFY(!window->messageBox->isVisible());
            QCOMPARE(setupOpened.size(), 0);
            QVERIFY(!plugin()->selected);
            QCOMPARE(int(plugin()->factorySetup), 1);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), loadBoundMs);
        QCOMPARE(window->messageBox->text(), QString("Settings loaded successfully"));
        QCOMPARE(window->messageBox->windowTitle(), QString("J 123456: Load settings"));
        QCOMPARE(setupOpened.size(), 1);
        QCOMPARE(window->currentItem, transmitterItem());
        QCOMPARE(plugin()->selected, plugin()->transmitters[0]);
        // At once, not only when a later refresh of the tree selects it again.
        QVERIFY(!log->text().contains("J thread -> Unable to lock mutex"));
    }

    // A Flow file saved from one transmitter, offered to a DP transmitter of
    // the same kind: the mode is changed first, and the transmitter, when it
    // comes back after the restart, takes the file over.
    void otherModeFileIsTakenOverAfterTheRestart() {
        quitHost();
        simulator.reset();
        jsim::TransmitterConfig flow;
        flow.address = 8;
        flow.serialNumber = 222222;
        flow.mode = 5;
        flow.filterIndex = 2;
        jsim::TransmitterConfig dp;
        dp.address = 7;
        dp.serialNumber = serialNumber;
        dp.mode = 1;
        jsim::Options options;
        options.transmitters = {flow, dp};
        options.verbose = true;
        options.log = simulatorLog.file();
        options.linkPath = portlink::next();
        simulator = std::make_unique<jsim::Simulator>(options);
        QVERIFY(simulator->start());
        port = QString::fromStdString(simulator->linkPath());
        qputenv(platform::EXTRA_PORTS_VARIABLE, port.toUtf8());
        startHost();
        QVERIFY(addTransmitterSeven());
        QVERIFY(addAnotherOnThePort(8, "222222"));

        QTemporaryDir files;
        chosenFile = files.filePath("flow.j");
        filequestion::setAnswerer(answerFile);
        selectItem(itemOf("222222"));
        QAction* save = action("J - 222222: Save transmitter settings to file");
        QVERIFY(save);
        save->trigger();
        QCOMPARE(QFileInfo(chosenFile).size(), 11774);

        selectItem(itemOf("123456"));
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);
        QSignalSpy setupOpened(window.get(), &cMainWindow::showPlgSetupSignal);
        const int mark = simulatorLog.text().size();
        QAction* load = action("J - 123456: Load transmitter settings from file");
        QVERIFY(load);
        load->trigger();
        filequestion::setAnswerer(nullptr);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].text.endsWith("\nDP to Flow"), qPrintable(questions[0].text));

        const QVector<QByteArray> writes = writeFrames(busBytes(simulatorLog.text().mid(mark)));
        QCOMPARE(writes.size(), 2);
        QVERIFY(writes[0].startsWith(QByteArray("\x07\x1F\x47", 3)));
        QCOMPARE(writes[1], QByteArray("\x07\x65\x02\x01\x00\x05\x02\x09", 8) + writes[1].right(2));
        QCOMPARE(int(simulator->transmitter(1).mode()), 5);

        // Back after the restart, in the new mode, with the file's settings.
        QTRY_VERIFY_WITH_TIMEOUT(setupOpened.size() == 1, loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(pageShowsWaitingSettings(), loadBoundMs);
        QCOMPARE(plugin()->pluginSetup->findChild<QComboBox*>("filter")->currentIndex(), 2);
        QCOMPARE(window->currentItem, itemOf("123456"));
        cJ3ui* taker = plugin()->selected;
        QVERIFY(taker);
        QVERIFY(taker->lock(1000));
        const std::uint32_t takerSerialNumber = taker->settings.serialNumber;
        const int mode = taker->settings.data.mode();
        const int filter = taker->settings.data.lp_filter;
        const int address = taker->settings.address;
        taker->unlock();
        QCOMPARE(takerSerialNumber, serialNumber);
        QCOMPARE(mode, 5);
        QCOMPARE(filter, 2);
        QCOMPARE(address, 7);
        QStringList texts;
        for (const QList<QVariant>& m : messages)
            texts << m[2].toString();
        QVERIFY2(texts.contains("Settings loaded successfully"), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains(
            "You Need to reconnect the power to the Transmitter for it to output correctly in the new mode"));
        // The other transmitter kept its own.
        QCOMPARE(int(simulator->transmitter(0).mode()), 5);
    }

    // A file saved from a transmitter and loaded back into it opens the setup
    // page with the file's values, to be saved or discarded there.
    void sameModeFileOpensTheSetupPage() {
        QVERIFY(addTransmitterSeven());
        selectItem(transmitterItem());
        QTemporaryDir files;
        chosenFile = files.filePath("own.j");
        filequestion::setAnswerer(answerFile);
        QAction* save = action("J - 123456: Save transmitter settings to file");
        QVERIFY(save);
        save->trigger();
        QCOMPARE(QFileInfo(chosenFile).size(), 11774);

        const unsigned long writes = simulator->transmitter(0).writes;
        QSignalSpy setupOpened(window.get(), &cMainWindow::showPlgSetupSignal);
        QAction* load = action("J - 123456: Load transmitter settings from file");
        QVERIFY(load);
        load->trigger();
        filequestion::setAnswerer(nullptr);
        QVERIFY(questions.isEmpty());
        QCOMPARE(setupOpened.size(), 1);
        QVERIFY(answerMessagesBefore(window->messageBox, "Settings loaded successfully", loadBoundMs));
        QTRY_VERIFY_WITH_TIMEOUT(pageShowsWaitingSettings(), loadBoundMs);
        QCOMPARE(int(plugin()->settingsPending), 0);
        // Nothing reaches the transmitter before Save.
        QCOMPARE(simulator->transmitter(0).writes, writes);
    }

    // A factory setup in the transmitter's own mode opens the page at once,
    // with nothing written; the information panel shows the ranges its
    // transmitter told meanwhile.
    void factorySetupInTheCurrentModeOpensThePage() {
        window->factoryMode = 1;
        QVERIFY(addTransmitterSeven());
        selectItem(transmitterItem());
        // The host's refresh tick does not run here: the panel is refreshed by hand.
        cPlugin* base = plugin();
        const auto infoText = [base](const char* row) {
            base->infoUpdate();
            return base->pluginInfo->findChild<QLabel*>(row)->text();
        };
        QCOMPARE(infoText("Qmax"), QString("100 l/min"));
        const unsigned long writes = simulator->transmitter(0).writes;
        QDialog* factoryDialog = openDialog("J - 123456: Factory Setup", "openFactoryDialog");
        QVERIFY(factoryDialog);
        QCOMPARE(widget<QComboBox>(factoryDialog, "loadDef")->currentText(), QString("Flow"));
        QSignalSpy setupOpened(window.get(), &cMainWindow::showPlgSetupSignal);
        okOf(factoryDialog)->click();
        QCOMPARE(setupOpened.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(pageShowsWaitingSettings(), loadBoundMs);
        QVERIFY(plugin()->pluginSetup->findChild<QLabel*>("trTag")->text().endsWith("Factory:"));
        QCOMPARE(infoText("Qmax"), QString("100 l/min"));
        QCOMPARE(infoText("DPmax"), QString("0.500 bar"));
        QCOMPARE(infoText("Prange"), QString("0..10 bar"));
        QCOMPARE(infoText("Trange"), QString::fromUtf8("-10..80 \u00B0 C"));
        QCOMPARE(infoText("SN"), QString("123456"));
        QCOMPARE(simulator->transmitter(0).writes, writes);
    }

    void quittingDuringALoadEndsPromptly() {
        // A slow transmitter: its first phase alone (45 coefficients) lasts seconds.
        jsim::Faults slow = simulator->faults();
        slow.latencyMs = 60;
        simulator->setFaults(slow);
        QVERIFY(addTransmitter(7, port));
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->loading, loadBoundMs);
        StdCapture err(stderr);
        quitHost();
        QVERIFY(!err.text().contains("did not stop within"));
        QVERIFY(!err.text().contains("gave up clearing plugins"));
        // The quit did not wait for the load to finish.
        QVERIFY(simulator->transmitter(0).requests < unsigned(jsim::coefficientCount));
    }

    // The quit closes the ports, and the event loop runs on until the quit
    // comes through: the transmitter fails meanwhile. It stays the plug-in's,
    // and what the plug-in saves still holds it.
    void quitKeepsTheTransmittersItsPortsFail_data() {
        QTest::addColumn<bool>("bySystem");
        QTest::newRow("quit answered Yes") << false;
        QTest::newRow("ended by the system") << true;
    }
    void quitKeepsTheTransmittersItsPortsFail() {
        QFETCH(bool, bySystem);
        QVERIFY(addTransmitterSeven());
        const QPointer<cJ3ui> view = loadedView();
        QTRY_VERIFY_WITH_TIMEOUT(view && view->online && !view->initialising, loadBoundMs);

        if (bySystem)
            window->quitWithoutQuestion();
        else
            window->close();
        QVERIFY(window->isHidden());
        // It gives up on its closed port, and what it asked the plug-in to do
        // about that (drop it, load it again) has been done.
        QTRY_VERIFY_WITH_TIMEOUT(view.isNull() || view->isFinished(), loadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(commandsSettled(), loadBoundMs);
        QVERIFY(drainPluginEvents());
        QVERIFY(!view.isNull());
        QCOMPARE(plugin()->transmitters.size(), 1);
        QCOMPARE(plugin()->transmitters.first(), view.data());

        quitHost();
        QSettings stored(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("007"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), port);
    }
};

PELVORA_TEST_MAIN_GUI(TestJOnSimulatedBus)
#include "tst_jonsimulatedbus.moc"
