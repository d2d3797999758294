// J.plg loaded into the real host, with simulated transmitters on
// pseudo-terminals under fixed names, each on one of its own or several
// sharing one: several busy ports at once, and an adapter that is pulled out
// and plugged in again.

#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "cplugindialog.h"
#include "hostedplugin.h"
#include "jsim/simulator.h"
#include "lockholder.h"
#include "maincommands.h"
#include "messagebox.h"
#include "pluginlist.h"
#include "pollingfixture.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"
#include "ui_chmbiddialog.h"
#include "ui_chmodedialog.h"
#include "ui_cmainwindow.h"
#include "ui_openfactorydialog.h"
#include "userprompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int boundMs = 60000;

QVector<userprompt::Request> prompts;
// What a question with a Yes button is answered.
QMessageBox::StandardButton yesAnswer = QMessageBox::Ok;
// What the questions of these titles are answered in its place.
QHash<QString, QMessageBox::StandardButton> answerTitled;
// Runs, once, while the next question with a Yes button is up, as the
// operator's time before the answer; the boxes that come meanwhile are
// answered as usual.
std::function<void()> whileAsked;
QMessageBox::StandardButton recordPrompt(const userprompt::Request& request) {
    prompts.append(request);
    if (!(request.buttons & QMessageBox::Yes)) return QMessageBox::Ok;
    if (const std::function<void()> before = std::exchange(whileAsked, nullptr)) before();
    return answerTitled.value(request.title, yesAnswer);
}

// What every box said so far, for a failure's message.
QString promptsTold() {
    QStringList told;
    for (const userprompt::Request& r : prompts)
        told << r.title + "|" + r.text;
    return told.join('\n');
}

// The questions asked titled `title`.
QVector<userprompt::Request> questionsTitled(const QString& title) {
    QVector<userprompt::Request> asked;
    for (const userprompt::Request& r : prompts)
        if (r.title == title && r.buttons & QMessageBox::Yes) asked << r;
    return asked;
}

int promptsSaying(const QString& text) {
    int count = 0;
    for (const userprompt::Request& r : prompts)
        count += r.text == text;
    return count;
}

QString promptTitled(const QString& text) {
    for (const userprompt::Request& r : prompts)
        if (r.text == text) return r.title;
    return QString();
}

int errorBoxes() {
    int count = 0;
    for (const userprompt::Request& r : prompts)
        count += r.title.startsWith("ERROR: ");
    return count;
}

// The function code of every request in a simulator's verbose trace.
QVector<std::uint8_t> requestCodes(const QString& trace) {
    jsim::FrameReader reader;
    for (const QString& line : trace.split('\n')) {
        if (!line.startsWith("jsim: bus")) continue;
        jsim::Bytes bytes;
        for (const QString& b : line.mid(9).split(' ', Qt::SkipEmptyParts))
            bytes.push_back(static_cast<std::uint8_t>(b.toInt(nullptr, 16)));
        reader.feed(bytes.data(), bytes.size());
    }
    QVector<std::uint8_t> codes;
    while (auto frame = reader.next())
        codes << frame->functionCode;
    return codes;
}

// A reading request (a channel, a coefficient, the configuration) among
// those in a simulator's verbose trace.
bool readingRequested(const StreamCapture& trace) {
    const QVector<std::uint8_t> heard = requestCodes(trace.text());
    for (const std::uint8_t reading : {0x1E, 0x49, 0x4A, 0x64})
        if (heard.contains(reading)) return true;
    return false;
}

// What the operator is told when a change of address to `wanted` was not
// confirmed and the transmitter answers at `kept`.
QString addressNotChanged(int wanted, int kept) {
    return QString::asprintf("The transmitter did not confirm its new address %03d and answers at its old "
                             "address %03d: its address was not changed",
                             wanted, kept);
}

int recordCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    int records = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        records += !line.isEmpty() && !line.startsWith('#');
    return records;
}

} // namespace

class TestJFaultyBus : public QObject {
    Q_OBJECT

  public:
    TestJFaultyBus() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    std::unique_ptr<QTemporaryDir> work;
    std::vector<std::unique_ptr<jsim::Simulator>> simulators;
    // Transmitters that share an adapter, by address: the link of their bus.
    QMap<int, QString> busLinks;
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;
    StreamCapture simulatorLog;

    QTreeWidgetItem* pluginItem() const { return window->ui->pluginTree->topLevelItem(0); }
    cJ3plugin* plugin() const { return static_cast<cJ3plugin*>(pluginList[0].handler.instance); }
    QString link(int address) const {
        return busLinks.value(address, work->path() + QString("/ttyJ%1").arg(address));
    }
    QString logFile(int address) const { return work->path() + QString::asprintf("/J %06u.txt", serialOf(address)); }
    // The transmitters at these addresses report serial number 0, as a
    // factory-fresh one may.
    QSet<int> withoutSerialNumber;
    // Stored coefficient values other than the simulator's, by address.
    QMap<int, std::map<std::uint8_t, float>> coefficientsOf;
    std::uint32_t serialOf(int address) const {
        return withoutSerialNumber.contains(address) ? 0 : 100000u + unsigned(address);
    }
    QSettings stored() const {
        return QSettings(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
    }

    // How often the host was given a message saying `text`, from any thread.
    std::shared_ptr<std::atomic<int>> messagesSaying(const QString& text) {
        auto count = std::make_shared<std::atomic<int>>(0);
        connect(
            window.get(), &cMainWindow::popupSignal, this,
            [count, text](int, QString, QString shown, int, int, int) { *count += shown == text; },
            Qt::DirectConnection);
        return count;
    }
    // Counts from now on how often transmitter 777777 is named as answering
    // in place of the one at `address`.
    std::shared_ptr<std::atomic<int>> strangerWarnings(int address) {
        return messagesSaying(
            QString::asprintf("Transmitter 777777 answers in place of transmitter %06u; it is not taken over",
                              serialOf(address)));
    }

    // One transmitter at `address` on a pseudo-terminal of its own, reached
    // through the link the transmitter was stored with.
    bool plugIn(int address, const jsim::Faults& faults = {}) { return plugInBus({address}, faults); }
    // The transmitters at `addresses` on one pseudo-terminal: several share
    // the link "ttyBus".
    bool plugInBus(const QList<int>& addresses, const jsim::Faults& faults = {}) {
        jsim::Options options;
        options.faults = faults;
        for (int address : addresses) {
            if (addresses.size() > 1) busLinks[address] = work->path() + "/ttyBus";
            jsim::TransmitterConfig config;
            config.address = static_cast<std::uint8_t>(address);
            config.serialNumber = serialOf(address);
            config.coefficients = coefficientsOf.value(address);
            options.transmitters.push_back(config);
        }
        options.linkPath = link(addresses.first()).toStdString();
        options.log = simulatorLog.file();
        auto simulator = std::make_unique<jsim::Simulator>(options);
        if (!simulator->start()) return false;
        simulators.push_back(std::move(simulator));
        return true;
    }
    // Another transmitter, with `serialNumber`, at `address` behind the link
    // of the stored one there; `trace` gets every request it hears.
    bool plugInOther(int address, std::uint32_t serialNumber, StreamCapture& trace) {
        jsim::Options options;
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(address);
        config.serialNumber = serialNumber;
        options.transmitters.push_back(config);
        options.linkPath = link(address).toStdString();
        options.verbose = true;
        options.log = trace.file();
        auto simulator = std::make_unique<jsim::Simulator>(options);
        if (!simulator->start()) return false;
        simulators.push_back(std::move(simulator));
        return true;
    }
    void pullOut(int address) {
        for (auto& simulator : simulators)
            if (simulator && simulator->linkPath() == link(address).toStdString()) simulator.reset();
    }

    // The transmitters the plug-in loads at start-up, as a quit stores them.
    void storeTransmitters(const QList<int>& addresses) {
        QStringList ids, ports;
        for (int address : addresses) {
            ids << QString::asprintf("%03d", address);
            ports << link(address);
        }
        QSettings settings("Varnholt", "Pelvora J plugin");
        settings.setValue("SETTINGS/Auto load ID", ids.join(':'));
        settings.setValue("SETTINGS/Auto load serial ports", ports.join(':'));
        settings.setValue("SETTINGS/Log directory path", work->path());
    }

    // The stored auto-load list as "ID port" pairs, sorted: a reload may change the order.
    QStringList storedPairs() const {
        const QStringList ids = stored().value("SETTINGS/Auto load ID").toString().split(':');
        const QStringList ports = stored().value("SETTINGS/Auto load serial ports").toString().split(':');
        QStringList pairs;
        for (int i = 0; i < ids.size(); ++i)
            pairs << ids[i] + " " + ports.value(i);
        pairs.sort();
        return pairs;
    }

    // `beforePlugins` gets the window before its plug-in is loaded.
    void startHost(const std::function<void(cMainWindow*)>& beforePlugins = {}) {
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log->file(),
                                               log->file());
        // A simulator on a loaded machine may answer late: not a lost
        // transmitter, also while the start-up load reads it.
        leastReplyTimeoutFromItsStart(window.get(), 1500);
        if (beforePlugins) beforePlugins(window.get());
        window->mainThread.transactionCallback = mainTransactionHandler;
        window->mainThread.startHandler(THREAD_TRANSACTION, window.get(), "MAIN");
        const char command = MAIN_LOAD_PLUGINS;
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(pluginList.size(), 1, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(plugin() && pluginItem(), boundMs);
    }
    void quitHost() {
        window->mainThread.stopAndWait();
        window->clearPlugins();
        window.reset();
    }

    cJ3ui* transmitter(int address) const {
        for (cJ3ui* view : plugin()->transmitters) {
            // The polling thread sets the number under the transmitter's
            // lock and holds it only briefly: one busy now is waited for, not
            // taken for absent, which a check made once would report.
            if (!view->lock(boundMs)) continue;
            // One without a serial number is known by where it answers.
            const bool found = view->settings.serialNumber == serialOf(address) &&
                               (serialOf(address) != 0 ||
                                (view->portName == link(address) && view->settings.address == address));
            view->unlock();
            if (found) return view;
        }
        return nullptr;
    }
    bool polled(int address) const {
        const cJ3ui* view = transmitter(address);
        return view && view->online && !view->initialising;
    }
    // The transmitter first at `address` is polled at `newAddress`.
    bool polledAt(int address, int newAddress) const {
        for (cJ3ui* view : plugin()->transmitters) {
            if (!view->lock(boundMs)) continue;
            const bool found =
                view->settings.serialNumber == serialOf(address) && view->settings.address == newAddress;
            view->unlock();
            if (found) return view->online && !view->initialising;
        }
        return false;
    }
    bool waitsForItsPort(int address) const {
        const cJ3ui* view = transmitter(address);
        return view && view->awaitingPort;
    }
    bool waitsForAnAnswer(int address) const {
        const cJ3ui* view = transmitter(address);
        return view && view->awaitingAnswer;
    }
    // The item on the transmitter's port that shows its address.
    QTreeWidgetItem* itemOf(int address) const {
        const QString addressText = QString::asprintf("%03d", address);
        for (int i = 0; i < pluginItem()->childCount(); ++i) {
            QTreeWidgetItem* item = pluginItem()->child(i);
            if (item->text(3) == link(address) && item->text(2) == addressText) return item;
        }
        return nullptr;
    }
    // The item of the transmitter first at `address` that shows it at
    // `newAddress`, on its own port.
    QTreeWidgetItem* itemMovedTo(int address, int newAddress) const {
        for (int i = 0; i < pluginItem()->childCount(); ++i) {
            QTreeWidgetItem* item = pluginItem()->child(i);
            if (item->text(1) == QString::asprintf("%06u", serialOf(address)) &&
                item->text(2) == QString::asprintf("%03d", newAddress) && item->text(3) == link(address))
                return item;
        }
        return nullptr;
    }
    jsim::Simulator* simulatorOf(int address) const {
        for (const auto& simulator : simulators)
            if (simulator && simulator->linkPath() == link(address).toStdString()) return simulator.get();
        return nullptr;
    }
    unsigned long writesTo(int address) const {
        const jsim::Simulator* simulator = simulatorOf(address);
        for (const jsim::TransmitterState& state :
             simulator ? simulator->transmitters() : std::vector<jsim::TransmitterState>())
            if (state.identity.serialNumber == serialOf(address)) return state.writes;
        return 0;
    }
    QTreeWidget* tree() const { return window->ui->pluginTree; }
    // The plug-in has painted the item of the transmitter at `address` since
    // now: it shows the transmitter's state, not that of a new item.
    bool itemPainted(int address) {
        QSignalSpy painted(window.get(), &cMainWindow::updatePluginItemSignal);
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& arguments : painted)
                    if (itemOf(address) && arguments.value(0).value<QTreeWidgetItem*>() == itemOf(address))
                        return true;
                return false;
            },
            boundMs);
    }
    // It waits, and its item can be chosen.
    bool choosableWhileWaiting(int address) {
        const auto waits = [&] { return waitsForItsPort(address) || waitsForAnAnswer(address); };
        return waits() && itemPainted(address) && waits() && itemOf(address) &&
               itemOf(address)->flags() & Qt::ItemIsEnabled;
    }
    // Pulls out the adapter of transmitter 2, whose view is `lost`, and
    // waits until its loss has come to `state`: its exchanges fail, its view
    // is taken away with its reload still to come (which then waits until
    // the plug-in's thread is let go), its reload waits for the port, or its
    // reload looks for it behind an adapter that is back while it is silent.
    bool lossReaches(const QString& state, cJ3ui* lost) {
        pullOut(2);
        if (state == "failing") {
            // Without running the GUI thread's events, which take views away.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < boundMs) {
                if (!lost->readingsCurrent) return lost->online && plugin()->transmitters.contains(lost);
                QThread::msleep(1);
            }
            return false;
        }
        if (state == "gap") {
            // On the plug-in's thread, right after the job that took the view
            // away: the GUI thread runs none of its jobs meanwhile.
            cJ3plugin* j = plugin();
            const auto holdOnceRemoved = [j, lost] {
                if (!j->transmitters.contains(lost)) j->busy = 1;
            };
            const QMetaObject::Connection holdAfterRemoval = connect(
                window.get(), &cMainWindow::updateTreeSignal, this, holdOnceRemoved, Qt::DirectConnection);
            const bool held =
                QTest::qWaitFor([&] { return j->busy && !j->transmitters.contains(lost); }, boundMs);
            disconnect(holdAfterRemoval);
            // Stored while it is on its way back.
            j->saveSettings();
            return held && storedPairs().contains("002 " + link(2));
        }
        if (!QTest::qWaitFor([&] { return waitsForItsPort(2); }, boundMs)) return false;
        if (state == "port") return true;
        jsim::Faults silent;
        silent.silentAddress = 2;
        return plugIn(2, silent) && QTest::qWaitFor([&] { return waitsForAnAnswer(2); }, boundMs);
    }

    // The information panel's ten values after a refresh as the host's tick
    // makes it, each as "label=text".
    QStringList infoShown() const {
        plugin()->infoUpdate();
        QStringList shown;
        for (const char* name :
             {"SN", "Class", "version", "Qmax", "DPmax", "Prange", "Trange", "MBid", "port", "mode"}) {
            const auto* label = plugin()->pluginInfo->findChild<QLabel*>(name);
            shown << QString(name) + "=" + (label ? label->text() : QString("(none)"));
        }
        return shown;
    }
    // What the panel shows of the transmitter at `address` before it has
    // told anything: only where it is looked for.
    QStringList infoOfAWaitingOne(int address) const {
        QStringList shown;
        for (const char* name : {"SN", "Class", "version", "Qmax", "DPmax", "Prange", "Trange"})
            shown << QString(name) + "=--";
        return shown << QString::asprintf("MBid=%03d", address) << "port=" + link(address) << "mode=--";
    }

    // The tree's current item is the transmitter's, and the plug-in has
    // selected its view; a move whose handler found the plug-in busy is made
    // again.
    bool moveSelectionTo(int address) {
        if (selectedInTree(address)) return true;
        tree()->setCurrentItem(pluginItem());
        tree()->setCurrentItem(itemOf(address));
        return selectedInTree(address);
    }
    // Chooses `entry` in the plug-in's menu as the user does; true once it
    // has done its work and the menu is still there, which goes on with its
    // own work after it.
    bool chosenInPluginMenu(QAction* entry) {
        const QPointer<QMenu> menu = window->pluginMenu;
        menu->popup(window->mapToGlobal(QPoint()));
        if (!QTest::qWaitForWindowExposed(menu) || !menu->actionGeometry(entry).isValid()) return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        return !menu.isNull();
    }
    // Chosen on the tool bar by mouse; true if its button outlived the click.
    bool chosenOnToolBar(QAction* entry) {
        const QPointer<QAbstractButton> button =
            qobject_cast<QAbstractButton*>(window->ui->mainToolBar->widgetForAction(entry));
        if (!button) return false;
        QSignalSpy clicked(button.data(), &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        return clicked.count() == 1;
    }
    bool inSetupMode() const {
        return !window->ui->buttonWidget->isHidden() && !plugin()->pluginSetup->isHidden() &&
               !tree()->isEnabled();
    }
    bool selectedInTree(int address) const {
        return window->currentItem == itemOf(address) && plugin()->selected == transmitter(address);
    }
    // Each transmitter read through tells the plug-in, which then makes its
    // tree again and selects anew, menus and all. True once the tree was made
    // after the last of `count` such news. The serial number an item shows
    // does not tell it: an item may show it before (000000 from the start).
    bool treeMadeAfterReads(int count) const {
        static const QRegularExpression told("^J \\d{6}: Updating plugin tree$",
                                             QRegularExpression::MultilineOption);
        const QString text = log->text();
        int lastTold = -1;
        int reads = 0;
        for (auto it = told.globalMatch(text); it.hasNext(); ++reads)
            lastTold = it.next().capturedStart();
        return reads >= count && text.lastIndexOf("J plugin: Making plugin item tree\n") > lastTold;
    }
    // Transmitters 1 and 2 plugged in and stored, the host started with
    // them, in sight (it shows the setup's buttons only while its page is
    // visible), both read and shown so in the tree.
    bool twoStoredTransmittersInSight() {
        for (int address : {1, 2})
            if (!plugIn(address)) return false;
        storeTransmitters({1, 2});
        startHost();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        for (int address : {1, 2}) {
            const QString serial = QString::asprintf("%06u", serialOf(address));
            if (!QTest::qWaitFor([&] { return polled(address); }, boundMs) ||
                !QTest::qWaitFor([&] { return itemOf(address) && itemOf(address)->text(1) == serial; },
                                 boundMs))
                return false;
        }
        return QTest::qWaitFor([this] { return treeMadeAfterReads(2); }, boundMs);
    }
    // Transmitter `address` takes a new address with a spoiled reply and is
    // silent there: the change stays unconfirmed.
    void leaveAddressChangeUnconfirmed(int address, int newAddress) {
        jsim::Faults faults;
        faults.spoiledAddressChanges = true;
        faults.silentAddress = newAddress;
        simulatorOf(address)->setFaults(faults);
    }
    // The settings folder on a small disk of its own, made before anything
    // is stored there; empty when the system allows none.
    std::unique_ptr<SmallFileSystem> settingsDisk() {
        auto disk = std::make_unique<SmallFileSystem>(configDir.path() + "/Varnholt", "size=256k");
        if (!disk->isMounted()) return nullptr;
        return disk;
    }
    QString settingsFile() const { return configDir.path() + "/Varnholt/Pelvora J plugin.conf"; }
    // The question before a move of transmitter 2 from 002 to 009 with the
    // settings file unwritable: No by default, and it says why.
    static bool askedBeforeTheMove(const QVector<userprompt::Request>& asked) {
        return asked.size() == 1 && asked[0].buttons == (QMessageBox::Yes | QMessageBox::No) &&
               asked[0].defaultButton == QMessageBox::No &&
               asked[0].text.startsWith("The settings file cannot be written now (") &&
               asked[0].text.contains("the new address 009 cannot be stored") &&
               asked[0].text.contains("looks for the transmitter at address 002 and does not find it");
    }
    // Transmitter 2 has heard ten requests more since now.
    bool tenMoreRequests() {
        const unsigned long heard = simulatorOf(2)->transmitter(0).requests;
        return QTest::qWaitFor([&] { return simulatorOf(2)->transmitter(0).requests > heard + 10; }, boundMs);
    }

    // Transmitter 2 alone on its adapter, or sharing it with 3.
    static void busesOfTransmitterTwo() {
        QTest::addColumn<QList<int>>("bus");
        QTest::newRow("alone on its adapter") << QList<int>{2};
        QTest::newRow("on a shared bus") << QList<int>{2, 3};
    }
    // The transmitters of `bus` stored and polled, the window in sight, and
    // transmitter 2 selected with its address free to change.
    bool twoSelectedOnItsBus(const QList<int>& bus) {
        if (!plugInBus(bus)) return false;
        storeTransmitters(bus);
        startHost();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        for (int address : bus)
            if (!QTest::qWaitFor([&] { return polled(address) && itemOf(address); }, boundMs)) return false;
        tree()->setCurrentItem(itemOf(2));
        return QTest::qWaitFor([this] { return selectedInTree(2) && plugin()->chIDAction->isEnabled(); },
                               boundMs);
    }

    // Change MODBUS ID of the selected transmitter, answered with OK:
    // false when the dialog would not take the address.
    bool askNewAddress(int newAddress) {
        plugin()->chIDAction->trigger();
        plugin()->uiChMBID->id->setValue(newAddress);
        QPushButton* ok = plugin()->uiChMBID->buttonBox->button(QDialogButtonBox::Ok);
        if (!ok || !ok->isEnabled()) return false;
        ok->click();
        return true;
    }
    // The transmitter's setup as the Setup button opens it, once its page
    // has been built from the transmitter read afresh: it is built at once,
    // and again by the GUI thread once the polling thread has read the
    // transmitter (which may be before any wait starts).
    bool openSetup(int address) {
        tree()->setCurrentItem(itemOf(address));
        if (!QTest::qWaitFor([&] { return selectedInTree(address); }, boundMs) ||
            !QTest::qWaitFor([this] { return window->pluginSetupAction->isEnabled(); }, boundMs))
            return false;
        const QString built = "J plugin: Updating setup GUI with transmitter settings";
        const int builds = log->text().count(built);
        window->pluginSetupAction->trigger();
        return inSetupMode() &&
               QTest::qWaitFor([&] { return log->text().count(built) >= builds + 2; }, boundMs) &&
               QTest::qWaitFor([&] { return polled(address); }, boundMs);
    }
    // The setup of the transmitter at `address` is open as it was: its
    // page, its transmitter selected, Save ready.
    bool setupGoesOn(int address) const {
        const auto* header = plugin()->pluginSetup->findChild<QLabel*>("trTag");
        const QAbstractButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        return inSetupMode() && selectedInTree(address) && header &&
               header->text().startsWith(QString::asprintf("J %06u", serialOf(address))) && save &&
               save->isEnabled();
    }
    // After a refresh as the host's tick makes it: the transmitter's page
    // and its Save can be used, or are greyed.
    bool setupUsable(bool usable) const {
        window->onUpdateGUI();
        const QAbstractButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        return save && save->isEnabled() == usable && plugin()->pluginSetup->isEnabled() == usable;
    }
    // Every entry of the tool bar and the menus is free again: the host's
    // and, with an online transmitter selected, the plug-in's.
    bool everythingFree() const {
        const QList<QAction*> entries{window->setupAction,    window->pluginSetupAction, plugin()->addAction,
                                      plugin()->removeAction, plugin()->chModeAction,    plugin()->loadAction,
                                      plugin()->saveAction};
        for (const QAction* entry : entries)
            if (!entry->isEnabled()) return false;
        return tree()->isEnabled() && window->ui->mainToolBar->isEnabled() && window->pluginMenu->isEnabled();
    }

  private slots:
    void initTestCase() {
        QDir(programDir.path()).mkpath("plugins");
        QVERIFY(QFile::copy(J_PLUGIN_FILE, programDir.path() + "/plugins/J.plg"));
        userprompt::setAnswerer(recordPrompt);
    }

    void init() {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        QSettings("Varnholt", "Pelvora J plugin").clear();
        busLinks.clear();
        withoutSerialNumber.clear();
        coefficientsOf.clear();
        prompts.clear();
        yesAnswer = QMessageBox::Ok;
        answerTitled.clear();
        whileAsked = nullptr;
    }

    void cleanup() {
        if (QTest::currentTestFailed() && log) std::fprintf(stderr, "%s", qPrintable(log->text()));
        if (window) quitHost();
        simulators.clear();
    }

    // Every transmitter on a port of its own is identified while the others
    // poll: the quiet time before a frame belongs to its own line.
    void transmittersOnSeveralPortsAllIdentified_data() {
        QTest::addColumn<int>("ports");
        QTest::newRow("three ports") << 3;
        QTest::newRow("eight ports") << 8;
    }
    void transmittersOnSeveralPortsAllIdentified() {
        QFETCH(int, ports);
        QList<int> addresses;
        for (int address = 1; address <= ports; ++address) {
            QVERIFY(plugIn(address));
            addresses << address;
        }
        storeTransmitters(addresses);
        startHost();
        for (int address : addresses) {
            QTRY_VERIFY2_WITH_TIMEOUT(polled(address), qPrintable(QString("transmitter %1").arg(address)),
                                      boundMs);
            QTRY_COMPARE_WITH_TIMEOUT(itemOf(address) ? itemOf(address)->text(1) : QString(),
                                      QString::asprintf("%06u", serialOf(address)), boundMs);
        }
    }

    // Three transmitters log, each behind an adapter of its own, and the
    // second adapter is pulled out. Its log stops at once while the others go
    // on, the port error shows once and keeps nobody waiting, the transmitter
    // stays (also in what a quit stores) and comes back by itself when the
    // adapter is plugged in again under the same name.
    void unpluggedAdapterComesBack() {
        const QList<int> addresses{1, 2, 3};
        for (int address : addresses)
            QVERIFY(plugIn(address));
        storeTransmitters(addresses);
        {
            QSettings settings("Varnholt", "Pelvora J plugin");
            for (int address : addresses) {
                settings.setValue(QString::asprintf("Transmitter %06u/Log data to file", serialOf(address)), true);
                settings.setValue(QString::asprintf("Transmitter %06u/Log interval index", serialOf(address)), 0);
            }
        }
        startHost();
        for (int address : addresses) {
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
            QTRY_VERIFY_WITH_TIMEOUT(recordCount(logFile(address)) >= 3, boundMs);
        }

        const int recordsBefore = recordCount(logFile(2));
        pullOut(2);
        // The lost transmitter gives up, and its reload waits for the port.
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->transmitters.size() == 3 && transmitter(2) &&
                                     transmitter(2)->awaitingPort,
                                 boundMs);
        // A record already due when the adapter went may still come; frozen
        // values, repeated until the give-up, never do.
        const int recordsAfter = recordCount(logFile(2));
        QVERIFY2(recordsAfter - recordsBefore <= 5,
                 qPrintable(QString("%1 records after the adapter went").arg(recordsAfter - recordsBefore)));
        // The others log on meanwhile; the waiting one writes nothing.
        const int first = recordCount(logFile(1));
        const int third = recordCount(logFile(3));
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(logFile(1)) > first + 5 && recordCount(logFile(3)) > third + 5,
                                 boundMs);
        QCOMPARE(recordCount(logFile(2)), recordsAfter);
        QVERIFY(polled(1) && polled(3));
        // The tree shows it again once it has caught up with the list.
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(2), boundMs);
        QCOMPARE(errorBoxes(), 1);
        QVERIFY(!QApplication::activeModalWidget());
        // Waiting is no failed load.
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QCOMPARE(plugin()->loadRetries.load(), 5);
        QVERIFY(!window->messageBox->isVisible());

        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        const unsigned long requests = simulators.back()->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(simulators.back()->transmitter(0).requests > requests + 6, boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(2) ? itemOf(2)->text(2) : QString(), QString("002"), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(recordCount(logFile(2)) > recordsAfter, boundMs);
        QVERIFY(window->messageBox->text() != "Transmitter not found!");

        quitHost();
        // The order may change with the reload; every pair is kept.
        const QStringList ids = stored().value("SETTINGS/Auto load ID").toString().split(':');
        const QStringList ports = stored().value("SETTINGS/Auto load serial ports").toString().split(':');
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ports.size(), 3);
        for (int address : addresses) {
            const int at = ids.indexOf(QString::asprintf("%03d", address));
            QVERIFY2(at >= 0, qPrintable(ids.join(':')));
            QCOMPARE(ports[at], link(address));
        }
    }

    // Four transmitters, each behind an adapter of its own; the second and
    // third adapters are pulled out and plugged in again, twice. The stored
    // list keeps the order the operator gave, and with nothing changed the
    // view settings are neither written again nor said to be.
    void adaptersBackKeepTheStoredOrder() {
        const QList<int> addresses{1, 2, 3, 4};
        const QList<int> pulled{2, 3};
        for (int address : addresses)
            QVERIFY(plugIn(address));
        storeTransmitters(addresses);
        startHost();
        for (int address : addresses)
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
        const QString written = "Writing transmitter GUI settings to PC";
        int writtenAfterFirstReturn = -1;
        for (int round = 0; round < 2; ++round) {
            for (int address : pulled)
                pullOut(address);
            for (int address : pulled)
                QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(address), boundMs);
            for (int address : pulled)
                QVERIFY(plugIn(address));
            for (int address : pulled)
                QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
            QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
            if (round == 0) writtenAfterFirstReturn = log->text().count(written);
        }
        QCOMPARE(log->text().count(written), writtenAfterFirstReturn);

        quitHost();
        QStringList links;
        for (int address : addresses)
            links << link(address);
        QCOMPARE(stored().value("SETTINGS/Auto load ID").toString(), QString("001:002:003:004"));
        QCOMPARE(stored().value("SETTINGS/Auto load serial ports").toString(), links.join(':'));
    }

    // Two adapters come and go together eight times, each time back for long
    // enough to be asked again, and nobody is at the screen: each port shows
    // one error box, and the later outages go to the log.
    void flappingAdaptersLeaveOneBoxEach() {
        userprompt::setAnswerer(nullptr);
        const auto answerAgain = qScopeGuard([] {
            closeStandingBoxes();
            userprompt::setAnswerer(recordPrompt);
        });
        StdCapture stdErr(stderr);
        const QList<int> addresses{1, 2};
        for (int address : addresses)
            QVERIFY(plugIn(address));
        storeTransmitters(addresses);
        startHost();
        // A second request means that the first exchange on the adapter has
        // ended, and worked: the port's outage is over.
        const auto askedAgain = [this](int address) {
            const jsim::Simulator* simulator = simulatorOf(address);
            return simulator && simulator->transmitter(0).requests >= 2;
        };
        for (int address : addresses)
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
        constexpr int flaps = 8;
        for (int flap = 0; flap < flaps; ++flap) {
            for (int address : addresses)
                pullOut(address);
            for (int address : addresses)
                QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(address), boundMs);
            for (int address : addresses)
                QVERIFY(plugIn(address));
            for (int address : addresses)
                QTRY_VERIFY_WITH_TIMEOUT(askedAgain(address), boundMs);
        }
        for (int address : addresses)
            QCOMPARE(standingBoxes("ERROR: " + link(address)).size(), 1);
        const int toldToLog = stdErr.text().count("\nError code 31: ");
        QVERIFY2(toldToLog >= addresses.size() * (flaps - 1), qPrintable(QString::number(toldToLog)));
    }

    // Two transmitters, each behind an adapter of its own, with the setup of
    // one open when the second adapter is pulled out. The lost transmitter's
    // own setup ends as a Discard does and the user is told why; another's
    // goes on. The lost one stays, in the tree and in what is stored, waits
    // for its port and comes back; nothing is written to either.
    void adapterPulledOutDuringASetup_data() {
        QTest::addColumn<int>("setupOf");
        QTest::newRow("its own setup open") << 2;
        QTest::newRow("the other's setup open") << 1;
    }
    void adapterPulledOutDuringASetup() {
        QFETCH(int, setupOf);
        const QString ended =
            "The transmitter does not answer any more: its setup was closed and nothing was written";
        QVERIFY(twoStoredTransmittersInSight());
        QVERIFY(openSetup(setupOf));
        const unsigned long firstWrites = writesTo(1);
        QCOMPARE(writesTo(2), 0ul);

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 2 && transmitter(2) && transmitter(2)->awaitingPort, boundMs);
        // It can be chosen, so that it can be removed.
        QVERIFY(choosableWhileWaiting(2));
        QCOMPARE(itemOf(2)->text(0), QString::asprintf("%06u", serialOf(2)));
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        if (setupOf == 2) {
            QTRY_COMPARE_WITH_TIMEOUT(promptsSaying(ended), 1, boundMs);
            QCOMPARE(promptTitled(ended), QString("J 100002: Warning"));
            QVERIFY(window->ui->buttonWidget->isHidden());
            QVERIFY(plugin()->pluginSetup->isHidden());
            // The selection returns to it, as after any loss; the user then chooses the other.
            QTRY_COMPARE_WITH_TIMEOUT(window->currentItem, itemOf(2), boundMs);
            tree()->setCurrentItem(itemOf(1));
            QTRY_VERIFY_WITH_TIMEOUT(everythingFree(), boundMs);
        } else {
            QVERIFY(setupGoesOn(1));
        }
        QCOMPARE(errorBoxes(), 1);
        // What a quit now would store holds it at its own address.
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));

        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        const unsigned long requests = simulatorOf(2)->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(simulatorOf(2)->transmitter(0).requests > requests + 6, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(2) && itemOf(2)->flags() & Qt::ItemIsEnabled, boundMs);
        if (setupOf == 1) {
            QVERIFY(setupGoesOn(1));
            window->onReject();
        }
        // The tree shows what it read, once the host lets the tree be rebuilt.
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(2)->text(1), QString::asprintf("%06u", serialOf(2)), boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(2)->text(2), QString("002"), boundMs);
        QCOMPARE(promptsSaying(ended), setupOf == 2 ? 1 : 0);
        QCOMPARE(writesTo(1), firstWrites);
        QCOMPARE(writesTo(2), 0ul);

        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
    }

    // The adapter is pulled out while the transmitter is being read afresh:
    // as the setup opens, after a Save has written it, after a Discard. Its
    // identification, which starts each reading, is held back until then.
    // A transmitter that has answered before is lost, not one never found:
    // it stays, in the tree and in what is stored, waits for its port and
    // comes back; the host is left in no setup and no lock.
    void adapterPulledOutWhileTheTransmitterIsReadAgain_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("told");
        QTest::newRow("opening the setup")
            << "setup"
            << "The transmitter does not answer any more: its setup was closed and nothing was written";
        QTest::newRow("the read-back of a Save")
            << "save"
            << "Saving was cut short: the settings were written, but the transmitter was not read back";
        QTest::newRow("the read-back of a Discard") << "discard" << QString();
    }
    void adapterPulledOutWhileTheTransmitterIsReadAgain() {
        QFETCH(QString, action);
        QFETCH(QString, told);
        constexpr std::uint8_t identification = 0x30;
        yesAnswer = QMessageBox::Yes;
        QVERIFY(twoStoredTransmittersInSight());
        if (action != "setup") QVERIFY(openSetup(2));
        jsim::Faults faults = simulatorOf(2)->faults();
        faults.heldFunctions = {identification};
        simulatorOf(2)->setFaults(faults);
        if (action == "setup") {
            tree()->setCurrentItem(itemOf(2));
            QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && window->pluginSetupAction->isEnabled(), boundMs);
            window->pluginSetupAction->trigger();
            QVERIFY(inSetupMode());
        } else if (action == "save") {
            QAbstractButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
            QTRY_VERIFY_WITH_TIMEOUT(save && save->isEnabled(), boundMs);
            save->click();
            QVERIFY(!inSetupMode());
        } else {
            window->onReject();
            QVERIFY(!inSetupMode());
        }
        QTRY_VERIFY_WITH_TIMEOUT(transmitter(2) && transmitter(2)->initialising, boundMs);
        const unsigned long writes = writesTo(2);
        pullOut(2);

        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 2 && transmitter(2) && transmitter(2)->awaitingPort, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(2), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        // In a box of its own, or in the host's box for the polling thread's messages.
        if (!told.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(promptsSaying(told) == 1 || window->messageBox->text() == told, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!inSetupMode(), boundMs);
        tree()->setCurrentItem(itemOf(1));
        QTRY_VERIFY_WITH_TIMEOUT(everythingFree(), boundMs);
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));

        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(2) && itemOf(2)->flags() & Qt::ItemIsEnabled, boundMs);
        // Only a Save writes: its 16 coefficients and the filter, before the adapter went.
        QCOMPARE(writes, action == "save" ? 17ul : 0ul);
        QCOMPARE(writesTo(2), 0ul);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
    }

    // A Save whose read-back is cut short as the adapter is pulled out, and
    // another transmitter answers behind the adapter that comes back. The
    // host's box shows the failure and the warning about the other
    // transmitter in turn, each until it is answered: neither replaces the
    // other, whichever came first.
    void saveCutShortThenAnotherTransmitter() {
        constexpr std::uint8_t identification = 0x30;
        const QString cut =
            "Saving was cut short: the settings were written, but the transmitter was not read back";
        const QString other =
            "Transmitter 777777 answers in place of transmitter 100002; it is not taken over";
        yesAnswer = QMessageBox::Yes;
        QVERIFY(twoStoredTransmittersInSight());
        const auto cutTold = messagesSaying(cut);
        const auto otherTold = messagesSaying(other);
        QVERIFY(openSetup(2));
        jsim::Faults faults = simulatorOf(2)->faults();
        faults.heldFunctions = {identification};
        simulatorOf(2)->setFaults(faults);
        QAbstractButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        QTRY_VERIFY_WITH_TIMEOUT(save && save->isEnabled(), boundMs);
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(transmitter(2) && transmitter(2)->initialising, boundMs);

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2), boundMs);
        StreamCapture otherTrace;
        // Its simulator writes into the trace: it goes before the trace, also
        // when the test ends early.
        const auto otherGoesFirst = qScopeGuard([this] { pullOut(2); });
        QVERIFY(plugInOther(2, 777777, otherTrace));
        // Both reach the host's box before anyone answers it: each was posted
        // to the window before it was counted.
        QTRY_VERIFY_WITH_TIMEOUT(*cutTold == 1 && *otherTold == 1, boundMs);
        QCoreApplication::processEvents();
        QMessageBox* box = window->messageBox;
        QStringList shown;
        bool cutCritical = false;
        const auto answeredInTurn = [&] {
            if (box->isVisible()) {
                shown << box->text();
                cutCritical |= box->text() == cut && box->icon() == QMessageBox::Critical;
                box->accept();
            }
            return shown.contains(cut) && shown.contains(other);
        };
        QVERIFY2(QTest::qWaitFor(answeredInTurn, boundMs), qPrintable(shown.join(" | ")));
        QVERIFY(cutCritical);
        QTRY_VERIFY_WITH_TIMEOUT(everythingFree(), boundMs);
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
    }

    // Any transmitter that waits for its port can be chosen in the tree, and
    // "Remove transmitter" takes it away, also from what is stored: the one
    // selected when its adapter went, which stays selected, and one the user
    // chooses while it waits.
    void waitingTransmitterInTheTree_data() {
        QTest::addColumn<bool>("selectedWhenItWent");
        QTest::newRow("selected when its adapter went") << true;
        QTest::newRow("chosen while it waits") << false;
    }
    void waitingTransmitterInTheTree() {
        QFETCH(bool, selectedWhenItWent);
        yesAnswer = QMessageBox::Yes;
        QVERIFY(twoStoredTransmittersInSight());
        const auto click = [this](int address) {
            QTreeWidgetItem* item = itemOf(address);
            QVERIFY(item);
            tree()->scrollToItem(item);
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
        };
        const int selectedFirst = selectedWhenItWent ? 2 : 1;
        click(selectedFirst);
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(selectedFirst), boundMs);

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2) && itemOf(2), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QVERIFY(choosableWhileWaiting(2));
        if (selectedWhenItWent) {
            QTRY_COMPARE_WITH_TIMEOUT(window->currentItem, itemOf(2), boundMs);
        } else {
            QVERIFY(selectedInTree(1));
            click(2);
            QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2), boundMs);
        }
        QVERIFY(waitsForItsPort(2));
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->removeAction->isEnabled(), boundMs);
        plugin()->removeAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->transmitters.size() == 1 && !itemOf(2), boundMs);
        QVERIFY(polled(1));
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1)}));
    }

    // "Remove transmitter" for transmitter 2, chosen in the plug-in's menu
    // (once on the tool bar), and while its question is up the adapter of 2
    // is pulled out; Yes comes once the loss has come to each of the states
    // it passes through. The menus and tool bar made anew meanwhile leave the
    // menu or button chosen in until its click is over. Transmitter 2 goes,
    // from the tree and from what is stored, and no reload brings it back;
    // transmitter 1, which the tree may have selected meanwhile, stays. Both
    // may report serial number 0: transmitter 2 is then known by its port
    // and address, and transmitter 1 is not taken for it.
    void removeAnsweredDuringALoss_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("onToolBar");
        QTest::addColumn<bool>("serialNumbers");
        QTest::newRow("its port failing") << "failing" << false << true;
        QTest::newRow("its view taken away, its reload to come") << "gap" << false << true;
        QTest::newRow("its reload waiting for the port") << "port" << false << true;
        QTest::newRow("its reload looking for it") << "looking" << false << true;
        QTest::newRow("chosen on the tool bar, its view taken away") << "gap" << true << true;
        QTest::newRow("serial numbers 0, its view taken away") << "gap" << false << false;
        QTest::newRow("serial numbers 0, its reload waiting for the port") << "port" << false << false;
    }
    void removeAnsweredDuringALoss() {
        QFETCH(QString, state);
        QFETCH(bool, onToolBar);
        QFETCH(bool, serialNumbers);
        if (!serialNumbers) withoutSerialNumber = {1, 2};
        yesAnswer = QMessageBox::Yes;
        QVERIFY(twoStoredTransmittersInSight());
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->removeAction->isEnabled(), boundMs);
        cJ3ui* lost = transmitter(2);
        QVERIFY(lost);
        bool reached = false;
        whileAsked = [&] { reached = lossReaches(state, lost); };
        const bool chosenInStayed =
            onToolBar ? chosenOnToolBar(plugin()->removeAction) : chosenInPluginMenu(plugin()->removeAction);
        plugin()->busy = 0;
        QVERIFY(chosenInStayed);
        QVERIFY(reached);
        QCOMPARE(prompts.first().title, QString::asprintf("J %06u: Remove transmitter", serialOf(2)));

        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 1 && ringSettled(*plugin()) && !plugin()->loading, boundMs);
        QVERIFY(polled(1));
        QVERIFY(!transmitter(2));
        QTRY_VERIFY_WITH_TIMEOUT(!itemOf(2) && itemOf(1), boundMs);
        QCOMPARE(promptsSaying("Transmitter not found!"), 0);
        QCOMPARE(promptsSaying("The transmitter was lost after this was started: nothing was done"), 0);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1)}));
    }

    // The adapter comes back, but its transmitters keep silent for their
    // first 40 requests (the bus gets its power after the adapter, a
    // transmitter still starts up): each stays in the tree and in what is
    // stored, waits and can be chosen, is looked for now and then, and is
    // polled again once it answers. Alone on its adapter, with a transmitter
    // polled on another one, and two on a shared bus.
    void lateTransmittersAfterTheirAdapterReturns_data() {
        QTest::addColumn<QList<int>>("late");
        QTest::addColumn<QList<int>>("others");
        QTest::newRow("alone on its adapter") << QList<int>{2} << QList<int>{1};
        QTest::newRow("two on a shared bus") << QList<int>{3, 4} << QList<int>{};
    }
    void lateTransmittersAfterTheirAdapterReturns() {
        QFETCH(QList<int>, late);
        QFETCH(QList<int>, others);
        const bool shared = late.size() > 1;
        const auto plugInLate = [&](const jsim::Faults& faults) {
            return shared ? plugInBus(late, faults) : plugIn(late.first(), faults);
        };
        for (int address : others)
            QVERIFY(plugIn(address));
        QVERIFY(plugInLate({}));
        QStringList pairs;
        for (int address : others + late)
            pairs << QString::asprintf("%03d ", address) + link(address);
        pairs.sort();
        storeTransmitters(others + late);
        startHost();
        // Looked for more often than at the program's own pace, which the
        // polling tests check, and each unanswered request given up at the
        // program's own time-out, so that 40 requests go by in seconds.
        plugin()->lookIntervalMs = 200;
        plugin()->leastReplyTimeoutMs = 0;
        for (int address : others + late)
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);

        pullOut(late.first());
        for (int address : late)
            QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(address), boundMs);
        jsim::Faults starting;
        starting.silentFirstRequests = 40;
        QVERIFY(plugInLate(starting));
        // Its reload has tried and not been answered: it waits on.
        for (int address : late) {
            QTRY_VERIFY_WITH_TIMEOUT(waitsForAnAnswer(address), boundMs);
            QVERIFY(itemOf(address));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QCOMPARE(plugin()->transmitters.size(), (others + late).size());
        QVERIFY(choosableWhileWaiting(late.first()));
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), pairs);
        for (int address : others)
            QVERIFY(polled(address));

        for (int address : late) {
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
            QTRY_COMPARE_WITH_TIMEOUT(itemOf(address) ? itemOf(address)->text(1) : QString(),
                                      QString::asprintf("%06u", serialOf(address)), boundMs);
        }
        QCOMPARE(plugin()->transmitters.size(), (others + late).size());
        QCOMPARE(errorBoxes(), 1);
        quitHost();
        QCOMPARE(storedPairs(), pairs);
    }

    // The reply to a change of address is spoiled: the transmitter has taken
    // its new address, but nothing confirmed it. It is lost at its old
    // address, looked for at both, found at the new one by its serial
    // number, and polled and stored there. Alone on its adapter, and on a
    // bus with another transmitter, where the non-bus address would not help.
    void addressChangeWithASpoiledReply_data() { busesOfTransmitterTwo(); }
    void addressChangeWithASpoiledReply() {
        QFETCH(QList<int>, bus);
        constexpr int newAddress = 9;
        QVERIFY(twoSelectedOnItsBus(bus));
        jsim::Faults spoiled;
        spoiled.spoiledAddressChanges = true;
        simulatorOf(2)->setFaults(spoiled);
        const auto toldUnchanged = messagesSaying(addressNotChanged(newAddress, 2));

        QVERIFY(askNewAddress(newAddress));
        QTRY_VERIFY_WITH_TIMEOUT(polledAt(2, newAddress), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(simulatorOf(2)->statistics().corruptedReplies == 1, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemMovedTo(2, newAddress), boundMs);
        // Told as on the setup page's way, where a setup was open.
        const QString told =
            "The transmitter did not confirm its new address: it is looked for at address 002 "
            "and at address 009";
        QCOMPARE(promptsSaying(told), 1);
        QCOMPARE(promptTitled(told), QString::asprintf("J %06u: Warning", serialOf(2)));
        for (int address : bus)
            if (address != 2) QVERIFY(polled(address));
        QCOMPARE(plugin()->transmitters.size(), bus.size());
        QCOMPARE(int(simulatorOf(2)->transmitter(0).address), newAddress);
        QVERIFY(window->messageBox->text() != "Transmitter not found!");
        QCOMPARE(toldUnchanged->load(), 0);

        quitHost();
        QStringList pairs{QString::asprintf("%03d ", newAddress) + link(2)};
        for (int address : bus)
            if (address != 2) pairs << QString::asprintf("%03d ", address) + link(address);
        pairs.sort();
        QCOMPARE(storedPairs(), pairs);
    }

    // The request for a new address goes unanswered, and the transmitter
    // keeps the one it has: the operator is told in the window, once, as it
    // answers at its old address, where it is polled on and shown. Alone on
    // its adapter, and on a shared bus.
    void addressChangeWithALostReply_data() { busesOfTransmitterTwo(); }
    void addressChangeWithALostReply() {
        QFETCH(QList<int>, bus);
        constexpr int newAddress = 9;
        QVERIFY(twoSelectedOnItsBus(bus));
        jsim::Faults unheard;
        unheard.unheardAddressChanges = true;
        simulatorOf(2)->setFaults(unheard);
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);

        QVERIFY(askNewAddress(newAddress));
        QVERIFY(plugin()->chMBIDdialog->isHidden());
        const QString told = addressNotChanged(newAddress, 2);
        const auto tellings = [&] {
            return std::count_if(messages.begin(), messages.end(), [&](const QList<QVariant>& m) {
                return m.value(1) == QString::asprintf("J %06u: Change MODBUS ID", serialOf(2)) &&
                       m.value(2) == told;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(tellings(), 1, boundMs);
        // Polled on at its old address, with nothing more to tell.
        const unsigned long heard = simulatorOf(2)->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(simulatorOf(2)->transmitter(0).requests > heard + 10, boundMs);
        for (int address : bus)
            QVERIFY(polled(address) && itemOf(address));
        QCOMPARE(int(simulatorOf(2)->transmitter(0).address), 2);
        QCOMPARE(tellings(), 1);
        for (const QList<QVariant>& m : messages)
            QVERIFY2(m.value(2).toString() != "MODBUS ID changed successfully",
                     qPrintable(m.value(1).toString()));
    }

    // Transmitter 2 stops answering its readings (the address change it would
    // still answer), and the operator presses OK during the last try of a
    // reading, as the program is about to give it up: the change is not
    // sent, now or once it answers again, and the operator is told why.
    void addressChangeAskedAsTheTransmitterGivesUp() {
        constexpr int newAddress = 9;
        constexpr unsigned triesOfAReading = 4;
        QVERIFY(twoSelectedOnItsBus({2}));
        const QString title = QString::asprintf("J %06u: Change MODBUS ID", serialOf(2));
        const QString told = "The transmitter does not answer: nothing was done";
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);
        const auto tellings = [&] {
            return std::count_if(messages.begin(), messages.end(), [&](const QList<QVariant>& m) {
                return m.value(1) == title && m.value(2) == told;
            });
        };
        const unsigned long unanswered = simulatorOf(2)->statistics().unanswered;
        jsim::Faults readingsUnanswered;
        readingsUnanswered.silentFunctions = {0x1E, 0x20, 0x49, 0x4A, 0x64};
        simulatorOf(2)->setFaults(readingsUnanswered);
        // The last try's reply is waited for 1.5 s: the change comes before
        // the next turn of the polling thread.
        QVERIFY(QTest::qWaitFor(
            [&] { return simulatorOf(2)->statistics().unanswered >= unanswered + triesOfAReading; },
            boundMs));
        QVERIFY(askNewAddress(newAddress));
        QVERIFY(plugin()->chMBIDdialog->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(tellings(), 1, boundMs);

        simulatorOf(2)->setFaults(jsim::Faults());
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemOf(2), boundMs);
        QVERIFY(tenMoreRequests());
        QCOMPARE(writesTo(2), 0ul);
        QCOMPARE(int(simulatorOf(2)->transmitter(0).address), 2);
        QCOMPARE(tellings(), 1);
        for (const QList<QVariant>& m : messages)
            QVERIFY2(m.value(2).toString() != "MODBUS ID changed successfully",
                     qPrintable(m.value(1).toString()));
    }

    // The settings disk is full when the operator gives transmitter 2 a new
    // address, so that the address could not be stored: a crash would leave
    // the transmitter where the next start does not look. It is asked first,
    // No by default, and the change is sent only on Yes; a question closed is
    // No. Room that comes back while the question stands stores what a Yes
    // sends; a transmitter lost meanwhile gets nothing, and that is told.
    void addressChangeWhileTheListCannotBeWritten_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("No") << int(QMessageBox::No) << QString();
        QTest::newRow("closed") << int(QMessageBox::Escape) << QString();
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QString();
        QTest::newRow("room back meanwhile, No") << int(QMessageBox::No) << "room";
        QTest::newRow("room back meanwhile, Yes") << int(QMessageBox::Yes) << "room";
        QTest::newRow("lost meanwhile, Yes") << int(QMessageBox::Yes) << "lost";
    }
    void addressChangeWhileTheListCannotBeWritten() {
        QFETCH(int, answer);
        QFETCH(QString, meanwhile);
        constexpr int newAddress = 9;
        const std::unique_ptr<SmallFileSystem> disk = settingsDisk();
        if (!disk) QSKIP("No small disk of its own here");
        QVERIFY(twoSelectedOnItsBus({2}));
        cSettingsOnDisk onDisk(settingsFile(), work->path());
        const QString ownGroup = QString::asprintf("Transmitter %06u/User tag", serialOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(!onDisk.values({ownGroup}).isEmpty(), boundMs);
        const QString filler = configDir.path() + "/Varnholt/filler";
        QVERIFY(disk->fillLeaving(filler, 0));
        const QString title = QString::asprintf("J %06u: Change MODBUS ID", serialOf(2));
        answerTitled[title] = QMessageBox::StandardButton(answer);
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);
        const QPointer<cJ3ui> asked = transmitter(2);
        whileAsked = [&] {
            if (meanwhile == "room") QVERIFY(QFile::remove(filler));
            if (meanwhile == "lost") {
                pullOut(2);
                QVERIFY(QTest::qWaitFor([&] { return !plugin()->transmitters.contains(asked); }, boundMs));
            }
        };

        QVERIFY(askNewAddress(newAddress));
        QVERIFY(plugin()->chMBIDdialog->isHidden());
        QVERIFY2(askedBeforeTheMove(questionsTitled(title)), qPrintable(promptsTold()));
        const bool sent = answer == QMessageBox::Yes && meanwhile != "lost";
        if (meanwhile == "lost") {
            QVERIFY(plugIn(2));
            const QString told = "The transmitter was lost after this was started: nothing was done";
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(messages.begin(), messages.end(),
                                                 [&](const QList<QVariant>& m) {
                                                     return m.value(1) == title && m.value(2) == told;
                                                 }),
                                     boundMs);
            QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        }
        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(polledAt(2, newAddress) && itemMovedTo(2, newAddress), boundMs);
            QCOMPARE(int(simulatorOf(2)->transmitter(0).address), newAddress);
        } else {
            QVERIFY(tenMoreRequests());
            QCOMPARE(writesTo(2), 0ul);
            QCOMPARE(int(simulatorOf(2)->transmitter(0).address), 2);
            QVERIFY(polled(2) && itemOf(2));
        }
        // With room, what was sent is stored; without, the box says what is not.
        const QString storedId = sent && meanwhile == "room" ? "009" : "002";
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values({"SETTINGS/Auto load ID"}), storedId, boundMs);
        if (sent && meanwhile != "room")
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(prompts.begin(), prompts.end(),
                                                 [](const userprompt::Request& r) {
                                                     return r.title == "J plugin: Settings not stored" &&
                                                            r.text.contains("new address 009");
                                                 }),
                                     boundMs);
        quitHost();
    }

    // The setup of transmitter 2 is saved with a new address (one that an
    // unanswered change left on its page) while the settings disk is full:
    // asked first, No by default, the Save sends the address only on Yes,
    // and writes the other settings either way.
    void setupSaveWithANewAddressWhileTheListCannotBeWritten_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(QMessageBox::No);
        QTest::newRow("Yes") << int(QMessageBox::Yes);
    }
    void setupSaveWithANewAddressWhileTheListCannotBeWritten() {
        QFETCH(int, answer);
        constexpr int newAddress = 9;
        const std::unique_ptr<SmallFileSystem> disk = settingsDisk();
        if (!disk) QSKIP("No small disk of its own here");
        QVERIFY(twoSelectedOnItsBus({2}));
        QVERIFY(openSetup(2));
        const auto unchanged = messagesSaying(addressNotChanged(newAddress, 2));
        jsim::Faults unheard;
        unheard.unheardAddressChanges = true;
        simulatorOf(2)->setFaults(unheard);
        QVERIFY(askNewAddress(newAddress));
        QTRY_COMPARE_WITH_TIMEOUT(unchanged->load(), 1, boundMs);
        simulatorOf(2)->setFaults(jsim::Faults());
        QVERIFY(inSetupMode());

        QVERIFY(disk->fillLeaving(configDir.path() + "/Varnholt/filler", 0));
        const QString title = QString::asprintf("J %06u: Change MODBUS ID", serialOf(2));
        answerTitled[title] = QMessageBox::StandardButton(answer);
        yesAnswer = QMessageBox::Yes;
        QAbstractButton* save = window->ui->buttonBox->button(QDialogButtonBox::Save);
        QTRY_VERIFY_WITH_TIMEOUT(save && save->isEnabled(), boundMs);
        QCOMPARE(writesTo(2), 0ul);
        save->click();
        const QVector<userprompt::Request> asked = questionsTitled(title);
        QVERIFY2(askedBeforeTheMove(asked), qPrintable(promptsTold()));
        QVERIFY(asked[0].text.endsWith(
            " With No, the other settings are saved and the transmitter keeps address 002."));

        // Its 16 coefficients and the filter, and the address on Yes.
        const unsigned long written = answer == QMessageBox::Yes ? 18 : 17;
        QTRY_COMPARE_WITH_TIMEOUT(writesTo(2), written, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && !inSetupMode(), boundMs);
        QVERIFY(tenMoreRequests());
        QCOMPARE(writesTo(2), written);
        const int address = answer == QMessageBox::Yes ? newAddress : 2;
        QCOMPARE(int(simulatorOf(2)->transmitter(0).address), address);
        QTRY_VERIFY_WITH_TIMEOUT(itemMovedTo(2, address), boundMs);
        quitHost();
    }

    // The change-ID or change-mode dialog of transmitter 2 is open when its
    // adapter is pulled out; its view is taken away, the selection moves to
    // transmitter 1 on another adapter, and 2 is loaded again to wait for its
    // port. OK then sends nothing to either transmitter, now or once 2 is
    // back, and the user is told why.
    void dialogOfATransmitterUnpluggedMeanwhile_data() {
        QTest::addColumn<bool>("changeId"); // else the change-mode dialog
        QTest::addColumn<QString>("title");
        QTest::newRow("change MODBUS ID") << true << "J 100002: Change MODBUS ID";
        QTest::newRow("change mode") << false << "J 100002: Change mode";
    }
    void dialogOfATransmitterUnpluggedMeanwhile() {
        QFETCH(bool, changeId);
        QFETCH(QString, title);
        const QString told = "The transmitter was lost after this was started: nothing was done";
        QVERIFY(twoStoredTransmittersInSight());
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->chIDAction->isEnabled() &&
                                     plugin()->chModeAction->isEnabled(),
                                 boundMs);
        QPushButton* ok = nullptr;
        if (changeId) {
            plugin()->chIDAction->trigger();
            plugin()->uiChMBID->id->setValue(12);
            ok = plugin()->uiChMBID->buttonBox->button(QDialogButtonBox::Ok);
        } else {
            plugin()->chModeAction->trigger();
            plugin()->uiChMode->mode->setCurrentIndex(0); // DP, from flow
            ok = plugin()->uiChMode->buttonBox->button(QDialogButtonBox::Ok);
        }
        QVERIFY(ok && ok->isEnabled() && ok->window()->isVisible());
        const unsigned long firstWrites = writesTo(1);
        const int firstMode = simulatorOf(1)->transmitter(0).mode();

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2) && itemOf(2), boundMs);
        // Taking the lost view's item away moves the selection on; the
        // rebuilt tree may bring it back to the item of 2 loaded again. Here
        // it stays with 1, as the tree's own move left it.
        QTRY_VERIFY_WITH_TIMEOUT(moveSelectionTo(1), boundMs);
        ok->click();
        QVERIFY(ok->window()->isHidden());
        // Long enough for anything queued to 1 to have reached it.
        const unsigned long heard = simulatorOf(1)->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(simulatorOf(1)->transmitter(0).requests > heard + 6, boundMs);
        QCOMPARE(writesTo(1), firstWrites);
        QCOMPARE(int(simulatorOf(1)->transmitter(0).address), 1);
        QCOMPARE(simulatorOf(1)->transmitter(0).mode(), firstMode);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(messages.begin(), messages.end(),
                        [&](const QList<QVariant>& m) { return m.value(1) == title && m.value(2) == told; }),
            boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(everythingFree(), boundMs);
        for (const QList<QVariant>& m : messages)
            QVERIFY2(m.value(2).toString() != "MODBUS ID changed successfully",
                     qPrintable(m.value(1).toString()));

        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        const unsigned long requests = simulatorOf(2)->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(simulatorOf(2)->transmitter(0).requests > requests + 6, boundMs);
        QCOMPARE(writesTo(2), 0ul);
        QCOMPARE(writesTo(1), firstWrites);
        QVERIFY(polled(1));
    }

    // The new mode makes the transmitter restart, and this one keeps silent
    // for 10 s from the mode write, much longer than its identification is
    // tried. It is loaded again as the stored transmitter it is: it waits,
    // in the tree and in what is stored, is looked for at the program's own
    // pace, and is polled again once it answers. Nobody is told it was not
    // found.
    void modeChangeWithASlowRestart() {
        jsim::Faults slowRestart;
        slowRestart.restartSilenceMs = 10000;
        QVERIFY(plugIn(2, slowRestart));
        storeTransmitters({2});
        startHost();
        QSignalSpy messages(window.get(), &cMainWindow::popupSignal);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemOf(2), boundMs);
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->chModeAction->isEnabled(), boundMs);

        plugin()->chModeAction->trigger();
        QVERIFY(plugin()->chModeDialog->isVisible());
        plugin()->uiChMode->mode->setCurrentIndex(0); // DP, from flow
        plugin()->uiChMode->buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(int(simulatorOf(2)->transmitter(0).mode()), 1);

        QTRY_VERIFY_WITH_TIMEOUT(waitsForAnAnswer(2) && itemOf(2), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QCOMPARE(plugin()->transmitters.size(), 1);
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"002 " + link(2)}));

        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(2) ? itemOf(2)->text(1) : QString(),
                                  QString::asprintf("%06u", serialOf(2)), boundMs);
        QCOMPARE(plugin()->transmitters.size(), 1);
        for (const QList<QVariant>& message : messages)
            QVERIFY2(message.value(2).toString() != "Transmitter not found!", "reported as not found");
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"002 " + link(2)}));
    }

    // A spare is swapped in after a replug: another transmitter (another
    // serial number) answers at the address of stored transmitter 2 for a
    // while. It is named once and never polled; transmitter 2 waits, in the
    // tree and in what is stored, and is looked for by its own serial number
    // every two seconds. Put back, it is polled again. Transmitter 1, on an
    // adapter of its own, is polled all along.
    void otherTransmitterAtItsAddressAfterAReplug() {
        QVERIFY(plugIn(1));
        QVERIFY(plugIn(2));
        storeTransmitters({1, 2});
        startHost();
        const auto named = strangerWarnings(2);
        for (int address : {1, 2})
            QTRY_VERIFY_WITH_TIMEOUT(polled(address) && itemOf(address), boundMs);

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2), boundMs);
        StreamCapture strangerTrace;
        // Its simulator writes into the trace: it goes before the trace, also
        // when the test ends early.
        const auto strangerGoesFirst = qScopeGuard([this] { pullOut(2); });
        QVERIFY(plugInOther(2, 777777, strangerTrace));
        QTRY_VERIFY_WITH_TIMEOUT(*named == 1 && waitsForAnAnswer(2), boundMs);
        // About 15 s of looks for its own serial number.
        const auto serialNumberRequests = [&] { return requestCodes(strangerTrace.text()).count(0x45); };
        QTRY_VERIFY_WITH_TIMEOUT(serialNumberRequests() >= 8, boundMs);
        QVERIFY(waitsForAnAnswer(2) && itemOf(2));
        QCOMPARE(plugin()->transmitters.size(), 2);
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
        QVERIFY(polled(1));

        pullOut(2);
        QVERIFY2(!readingRequested(strangerTrace), qPrintable(strangerTrace.text()));
        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(2) ? itemOf(2)->text(1) : QString(),
                                  QString::asprintf("%06u", serialOf(2)), boundMs);
        QCOMPARE(plugin()->transmitters.size(), 2);
        QCOMPARE(named->load(), 1);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
    }

    // A factory setup that changes the mode of transmitter 2: the transmitter
    // restarts, and its reload waits for the adapter, which is pulled out
    // meanwhile; the setup opens for it. Another transmitter (another serial
    // number) answers behind the adapter that comes back: it is named once
    // and never polled, and transmitter 2 stays, waits, is looked for by its
    // own serial number, also once the setup is discarded, and is polled
    // when it is back. Meanwhile its information panel shows where it is
    // looked for, and nothing of what its new view never read.
    void otherTransmitterDuringAFactorySetup() {
        jsim::Faults silentRestart;
        silentRestart.restartSilenceMs = 600000;
        QVERIFY(plugIn(2, silentRestart));
        storeTransmitters({2});
        startHost();
        window->factoryMode = 1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto named = strangerWarnings(2);
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemOf(2), boundMs);
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->factoryAction->isEnabled(), boundMs);

        // The reload waits until the adapter is out.
        plugin()->busy = 1;
        plugin()->factoryAction->trigger();
        plugin()->uiOpenFactory->loadDef->setCurrentIndex(1); // DP, from flow
        plugin()->uiOpenFactory->buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(int(simulatorOf(2)->transmitter(0).mode()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log->text().contains("J 100002: Transmitter needs to be restarted"),
                                 boundMs);
        pullOut(2);
        plugin()->busy = 0;
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2) && inSetupMode() && transmitter(2)->factorySetup,
                                 boundMs);

        StreamCapture strangerTrace;
        // Its simulator writes into the trace: it goes before the trace, also
        // when the test ends early.
        const auto strangerGoesFirst = qScopeGuard([this] { pullOut(2); });
        QVERIFY(plugInOther(2, 777777, strangerTrace));
        QTRY_VERIFY_WITH_TIMEOUT(*named >= 1 && waitsForAnAnswer(2), boundMs);
        const auto serialNumberRequests = [&] { return requestCodes(strangerTrace.text()).count(0x45); };
        QTRY_VERIFY_WITH_TIMEOUT(serialNumberRequests() >= 4, boundMs);
        window->onReject();
        QTRY_VERIFY_WITH_TIMEOUT(!inSetupMode(), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(moveSelectionTo(2), boundMs);
        QCOMPARE(infoShown(), infoOfAWaitingOne(2));
        const int looks = serialNumberRequests();
        QTRY_VERIFY_WITH_TIMEOUT(serialNumberRequests() >= looks + 2, boundMs);
        QVERIFY(waitsForAnAnswer(2) && itemOf(2));
        QCOMPARE(plugin()->transmitters.size(), 1);
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"002 " + link(2)}));

        pullOut(2);
        QVERIFY2(!readingRequested(strangerTrace), qPrintable(strangerTrace.text()));
        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2), boundMs);
        QCOMPARE(plugin()->transmitters.size(), 1);
        QCOMPARE(named->load(), 1);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"002 " + link(2)}));
    }

    // The address of transmitter 2 is changed to 9 while its setup is open;
    // the reply is spoiled, and the transmitter is not heard at either
    // address for now. The user is told it is looked for at both. A quit now
    // stores the new address with it, and the next start finds it at 9.
    void quitBeforeAnUnconfirmedAddressChange() {
        constexpr int newAddress = 9;
        QVERIFY(twoStoredTransmittersInSight());
        QVERIFY(openSetup(2));
        leaveAddressChangeUnconfirmed(2, newAddress);

        QVERIFY(askNewAddress(newAddress));
        QTRY_COMPARE_WITH_TIMEOUT(int(simulatorOf(2)->transmitter(0).address), newAddress, boundMs);
        const QString told = "The transmitter did not confirm its new address: its setup was closed without "
                             "writing its settings, and it is looked for at address 002 and at address 009";
        QTRY_COMPARE_WITH_TIMEOUT(promptsSaying(told), 1, boundMs);
        QCOMPARE(promptTitled(told), QString::asprintf("J %06u: Warning", serialOf(2)));
        QTRY_VERIFY_WITH_TIMEOUT(!inSetupMode(), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForAnAnswer(2), boundMs);
        QVERIFY(polled(1));
        QCOMPARE(writesTo(2), 1ul);

        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
        const QStringList ids = stored().value("SETTINGS/Auto load ID").toString().split(':');
        const QStringList unconfirmed =
            stored().value("SETTINGS/Auto load unconfirmed ID").toString().split(':');
        QCOMPARE(unconfirmed.value(ids.indexOf("002")), QString::asprintf("009/%06u", serialOf(2)));
        QCOMPARE(unconfirmed.value(ids.indexOf("001")), QString());

        simulatorOf(2)->setFaults(jsim::Faults());
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemMovedTo(2, newAddress) && polled(1), boundMs);
        QCOMPARE(plugin()->transmitters.size(), 2);
        quitHost();
        QCOMPARE(storedPairs(),
                 QStringList({"001 " + link(1), QString::asprintf("%03d ", newAddress) + link(2)}));
        QVERIFY(!stored().contains("SETTINGS/Auto load unconfirmed ID"));
    }

    // A change of address is stored as soon as the transmitter's reply
    // confirms it, or, when the reply is lost, with the address the
    // transmitter may have taken: what the settings file holds then, with no
    // Save and no quit, is what a crash leaves. Started on that file, the
    // program polls the transmitter at its new address.
    void addressChangeStoredAtOnce_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("unconfirmed");
        QTest::newRow("confirmed") << true << "009" << QString();
        QTest::newRow("reply lost") << false << "002" << QString::asprintf("009/%06u", serialOf(2));
    }
    void addressChangeStoredAtOnce() {
        QFETCH(bool, confirmed);
        QFETCH(QString, ids);
        QFETCH(QString, unconfirmed);
        constexpr int newAddress = 9;
        QVERIFY(plugIn(2));
        storeTransmitters({2});
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemOf(2), boundMs);
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->chIDAction->isEnabled(), boundMs);
        if (!confirmed) leaveAddressChangeUnconfirmed(2, newAddress);
        QVERIFY(askNewAddress(newAddress));
        QTRY_COMPARE_WITH_TIMEOUT(int(simulatorOf(2)->transmitter(0).address), newAddress, boundMs);

        const QString file = configDir.path() + "/Varnholt/Pelvora J plugin.conf";
        cSettingsOnDisk onDisk(file, work->path());
        const QStringList keys{"SETTINGS/Auto load ID", "SETTINGS/Auto load serial ports",
                               "SETTINGS/Auto load unconfirmed ID"};
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values(keys), ids + " " + link(2) + " " + unconfirmed, boundMs);

        // The crash: what the quit stores goes, the copy is what is left.
        quitHost();
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::copy(onDisk.lastCopy(), file));
        simulatorOf(2)->setFaults(jsim::Faults());
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(polledAt(2, newAddress) && itemMovedTo(2, newAddress), boundMs);
        QCOMPARE(plugin()->transmitters.size(), 1);
    }

    // The plug-in's lock is busy for longer than the making of a view waits
    // for it when the start-up load comes to transmitter 1, the first time
    // and again when it tries again. Its view is not made then: it stays
    // stored meanwhile, and is loaded once the lock is free. Transmitter 2
    // is loaded as usual.
    void startUpLoadWithoutItsView() {
        for (int address : {1, 2})
            QVERIFY(plugIn(address));
        storeTransmitters({1, 2});
        // Kept by the connection, which may outlive this function when it fails.
        struct sBusyLock {
            std::atomic<int> passes{0};
            std::unique_ptr<cLockHolder<cPlugin>> holder;
        };
        const auto busyLock = std::make_shared<sBusyLock>();
        // On the plug-in's thread, as the load comes to each transmitter;
        // the holder is in place before the count says so.
        const auto holdTheLock = [this, busyLock](const QString& text) {
            if (text == "Loading J transmitter with ID 1" && busyLock->passes < 2) {
                busyLock->holder = std::make_unique<cLockHolder<cPlugin>>(*plugin());
                ++busyLock->passes;
            } else if (text == "Loading J transmitter with ID 2") {
                busyLock->holder.reset();
            }
        };
        startHost([&](cMainWindow* host) {
            connect(host, &cMainWindow::statusBarMsgSignal, this, holdTheLock, Qt::DirectConnection);
        });
        // Released before the load's last pass: transmitter 2 has told its
        // serial number by then, its whole identification may take longer
        // on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(busyLock->passes == 2 && transmitter(2), boundMs);
        QVERIFY(busyLock->holder && busyLock->holder->held);
        QVERIFY(!transmitter(1));
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));

        busyLock->holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(polled(1) && polled(2), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(1) && itemOf(1)->text(1) == QString::asprintf("%06u", serialOf(1)),
                                 boundMs);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"001 " + link(1), "002 " + link(2)}));
    }

    // Started while its adapter is out, a stored transmitter is kept and
    // polled as soon as the adapter is plugged in. Meanwhile its information
    // panel shows where it is looked for; chosen while it waits, it stays
    // selected when it is found.
    void startedWithTheAdapterOut() {
        storeTransmitters({4});
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 1 && plugin()->transmitters[0]->awaitingPort, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(4), boundMs);
        // Not known by its serial number yet: its view is the only one.
        tree()->setCurrentItem(itemOf(4));
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->selected && plugin()->selected == plugin()->transmitters.value(0),
                                 boundMs);
        QCOMPARE(infoShown(), infoOfAWaitingOne(4));
        quitHost();
        QCOMPARE(stored().value("SETTINGS/Auto load ID").toString(), QString("004"));
        QCOMPARE(stored().value("SETTINGS/Auto load serial ports").toString(), link(4));

        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 1 && plugin()->transmitters[0]->awaitingPort, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading && itemOf(4), boundMs);
        tree()->setCurrentItem(itemOf(4));
        QTRY_VERIFY_WITH_TIMEOUT(plugin()->selected && plugin()->selected == plugin()->transmitters.value(0),
                                 boundMs);
        QVERIFY(plugIn(4));
        QTRY_VERIFY_WITH_TIMEOUT(polled(4), boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(4) ? itemOf(4)->text(1) : QString(),
                                  QString::asprintf("%06u", serialOf(4)), boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(4), boundMs);
        QCOMPARE(tree()->currentItem(), itemOf(4));
    }

    // Transmitters 3 and 4 share one adapter, and the program polls both or
    // only 3. The adapter is pulled out and plugged in again, with or without
    // a restart in between. Each waits at its own address, which its item
    // shows and a quit stores, and is polled there again. The non-bus
    // address, which on a bus meets several answers or none, is never asked.
    void sharedBusAdapterPulledOut_data() {
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<bool>("restart");
        QTest::newRow("both polled") << QList<int>{3, 4} << false;
        QTest::newRow("both polled, a restart while out") << QList<int>{3, 4} << true;
        QTest::newRow("only 3 polled") << QList<int>{3} << false;
        QTest::newRow("only 3 polled, a restart while out") << QList<int>{3} << true;
    }
    void sharedBusAdapterPulledOut() {
        QFETCH(QList<int>, addresses);
        QFETCH(bool, restart);
        QVERIFY(plugInBus({3, 4}));
        storeTransmitters(addresses);
        startHost();
        QStringList pairs;
        for (int address : addresses) {
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
            pairs << QString::asprintf("%03d ", address) + link(address);
        }

        pullOut(3);
        for (int address : addresses) {
            QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(address), boundMs);
            QTRY_VERIFY_WITH_TIMEOUT(itemOf(address), boundMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QCOMPARE(plugin()->transmitters.size(), addresses.size());
        plugin()->saveSettings();
        QCOMPARE(storedPairs(), pairs);
        if (restart) {
            quitHost();
            QCOMPARE(storedPairs(), pairs);
            startHost();
            QTRY_VERIFY_WITH_TIMEOUT(plugin()->transmitters.size() == addresses.size() &&
                                         plugin()->transmitters.last()->awaitingPort,
                                     boundMs);
            for (int address : addresses)
                QTRY_VERIFY_WITH_TIMEOUT(itemOf(address), boundMs);
        }

        QVERIFY(plugInBus({3, 4}));
        for (int address : addresses) {
            QTRY_VERIFY_WITH_TIMEOUT(polled(address), boundMs);
            QTRY_COMPARE_WITH_TIMEOUT(itemOf(address) ? itemOf(address)->text(1) : QString(),
                                      QString::asprintf("%06u", serialOf(address)), boundMs);
        }
        QCOMPARE(plugin()->transmitters.size(), addresses.size());
        QCOMPARE(simulatorOf(3)->statistics().unanswered, 0ul);
        quitHost();
        QCOMPARE(storedPairs(), pairs);
    }

    // The factory setup of transmitter 3, which shares its bus with 4, a
    // transmitter the program does not poll. 3 stops answering for a while:
    // it is looked for at its own address and comes back; after a Discard it
    // is polled there and stored with it. 4 is left alone.
    void factorySetupOnASharedBus() {
        QVERIFY(plugInBus({3, 4}));
        storeTransmitters({3});
        startHost();
        window->factoryMode = 1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(polled(3) && itemOf(3), boundMs);
        tree()->setCurrentItem(itemOf(3));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(3) && plugin()->factoryAction->isEnabled(), boundMs);
        plugin()->factoryAction->trigger();
        QVERIFY(plugin()->openFactoryDialog->isVisible());
        plugin()->uiOpenFactory->buttonBox->button(QDialogButtonBox::Ok)->click();
        QVERIFY(inSetupMode());
        // Its view stays until the setup ends.
        cJ3ui* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = transmitter(3)) && view->factorySetup, boundMs);

        jsim::Simulator* bus = simulatorOf(3);
        const unsigned long unanswered = bus->statistics().unanswered;
        jsim::Faults silent = bus->faults();
        silent.silentAddress = 3;
        bus->setFaults(silent);
        // A reading four times, then a look for its serial number at least twice.
        QTRY_VERIFY_WITH_TIMEOUT(!view->online && bus->statistics().unanswered >= unanswered + 6, boundMs);
        bus->setFaults(jsim::Faults());
        QTRY_VERIFY_WITH_TIMEOUT(view->online, boundMs);
        QVERIFY(view->factorySetup);

        window->onReject();
        QTRY_VERIFY_WITH_TIMEOUT(polled(3) && plugin()->transmitters.size() == 1 &&
                                     !plugin()->transmitters.first()->factorySetup,
                                 boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(3) && itemOf(3)->text(1) == QString::asprintf("%06u", serialOf(3)),
                                 boundMs);
        QCOMPARE(int(bus->transmitter(1).address), 4);
        QCOMPARE(writesTo(4), 0ul);
        quitHost();
        QCOMPARE(storedPairs(), QStringList({"003 " + link(3)}));
    }

    // The factory setup of transmitter 2 is open when its adapter is pulled
    // out. The page stays open, greyed with only Discard free, and the
    // operator is told once that the transmitter does not answer; it waits
    // for its port as any other, and the log gives up on it once. Another
    // transmitter plugged in at its place meanwhile is named once, only
    // asked for its serial number and never written. Its own adapter back,
    // the transmitter is found: its page is usable again, and Save writes to it.
    // Its maximum flow is not the factory's: all along its information panel
    // shows the ranges the transmitter told, not the page's, until Save has
    // written them.
    void factorySetupFindsItsTransmitterAgain_data() {
        QTest::addColumn<bool>("stranger");
        QTest::newRow("its adapter back") << false;
        QTest::newRow("another transmitter at its place first") << true;
    }
    void factorySetupFindsItsTransmitterAgain() {
        QFETCH(bool, stranger);
        coefficientsOf[2] = {{110, 150.0f}};
        const auto rangesShown = [this] { return infoShown().mid(3, 4); };
        const auto rangesWithMaxFlow = [](const QString& maxFlow) {
            return QStringList{"Qmax=" + maxFlow, "DPmax=0.500 bar", "Prange=0..10 bar",
                               QString::fromUtf8("Trange=-10..80 \u00B0 C")};
        };
        QVERIFY(plugIn(2));
        storeTransmitters({2});
        startHost();
        window->factoryMode = 1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto told = messagesSaying("The transmitter does not answer: its factory setup stays open, and "
                                         "it is looked for until it answers");
        const auto saved = messagesSaying("Saving is done: all settings were written to the transmitter");
        const auto named = strangerWarnings(2);
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && itemOf(2), boundMs);
        tree()->setCurrentItem(itemOf(2));
        QTRY_VERIFY_WITH_TIMEOUT(selectedInTree(2) && plugin()->factoryAction->isEnabled(), boundMs);
        plugin()->factoryAction->trigger();
        plugin()->uiOpenFactory->buttonBox->button(QDialogButtonBox::Ok)->click(); // its own mode
        cJ3ui* view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = transmitter(2)) && view->factorySetup && setupGoesOn(2), boundMs);
        const auto* pageMaxFlow = plugin()->pluginSetup->findChild<QDoubleSpinBox*>("Qmax");
        QVERIFY(pageMaxFlow && pageMaxFlow->value() == 100.0);
        QCOMPARE(rangesShown(), rangesWithMaxFlow("150 l/min"));
        const QString givingUp = "J 100002: A fatal error has occurred, giving up";
        QCOMPARE(log->text().count(givingUp), 0);

        pullOut(2);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPort(2) && *told == 1, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(setupUsable(false), boundMs);
        QVERIFY(window->ui->buttonBox->isEnabled() &&
                window->ui->buttonBox->button(QDialogButtonBox::Discard)->isEnabled());
        QVERIFY(inSetupMode() && transmitter(2) == view && view->factorySetup);

        if (stranger) {
            StreamCapture strangerTrace;
            const auto strangerGoesFirst = qScopeGuard([this] { pullOut(2); });
            QVERIFY(plugInOther(2, 777777, strangerTrace));
            const auto serialNumberRequests = [&] { return requestCodes(strangerTrace.text()).count(0x45); };
            QTRY_VERIFY_WITH_TIMEOUT(*named == 1 && serialNumberRequests() >= 3, boundMs);
            QVERIFY(inSetupMode() && setupUsable(false) && waitsForAnAnswer(2));
            QCOMPARE(simulatorOf(2)->transmitter(0).writes, 0ul);
            pullOut(2);
            QCOMPARE(requestCodes(strangerTrace.text()).size(), serialNumberRequests());
        }
        QVERIFY(plugIn(2));
        QTRY_VERIFY_WITH_TIMEOUT(polled(2) && setupUsable(true) && setupGoesOn(2), boundMs);
        QVERIFY(transmitter(2) == view && view->factorySetup);
        QCOMPARE(rangesShown(), rangesWithMaxFlow("150 l/min"));
        QCOMPARE(told->load(), 1);
        QCOMPARE(log->text().count(givingUp), 1);
        QCOMPARE(named->load(), stranger ? 1 : 0);

        QCOMPARE(writesTo(2), 0ul);
        yesAnswer = QMessageBox::Yes;
        window->ui->buttonBox->button(QDialogButtonBox::Save)->click();
        QTRY_VERIFY_WITH_TIMEOUT(*saved == 1, boundMs);
        // The factory Save gives it address 1, its mode and its settings.
        QVERIFY(writesTo(2) > 2);
        QCOMPARE(int(simulatorOf(2)->transmitter(0).address), 1);
        QCOMPARE(simulatorOf(2)->transmitter(0).coefficient(110), 100.0f);
        QCOMPARE(rangesShown(), rangesWithMaxFlow("100 l/min"));
    }
};

PELVORA_TEST_MAIN_GUI(TestJFaultyBus)
#include "tst_jfaultybus.moc"
