// J.plg loaded into the real host, with simulated transmitters each on a
// pseudo-terminal of its own under a fixed name: several busy ports at once,
// and an adapter that is pulled out and plugged in again.

#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "jsim/simulator.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "testmain.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int boundMs = 60000;

QVector<userprompt::Request> prompts;
QMessageBox::StandardButton recordPrompt(const userprompt::Request& request) {
    prompts.append(request);
    return QMessageBox::Ok;
}

int errorBoxes() {
    int count = 0;
    for (const userprompt::Request& r : prompts)
        count += r.title == "ERROR";
    return count;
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
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;
    StreamCapture simulatorLog;

    QTreeWidgetItem* pluginItem() const { return window->ui->pluginTree->topLevelItem(0); }
    cJ3plugin* plugin() const { return static_cast<cJ3plugin*>(pluginList[0].handler.instance); }
    QString link(int address) const { return work->path() + QString("/ttyJ%1").arg(address); }
    QString logFile(int address) const { return work->path() + QString::asprintf("/J %06u.txt", serialOf(address)); }
    static std::uint32_t serialOf(int address) { return 100000u + unsigned(address); }
    QSettings stored() const {
        return QSettings(configDir.path() + "/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
    }

    // One transmitter at `address` on a pseudo-terminal of its own, reached
    // through the link the transmitter was stored with.
    bool plugIn(int address) {
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(address);
        config.serialNumber = serialOf(address);
        jsim::Options options;
        options.transmitters = {config};
        options.linkPath = link(address).toStdString();
        options.log = simulatorLog.file();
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

    void startHost() {
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log->file(),
                                               log->file());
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
            // lock; one busy now is looked at on the next try.
            if (!view->tryLock()) continue;
            const bool found = view->settings.serialNumber == serialOf(address);
            view->unlock();
            if (found) return view;
        }
        return nullptr;
    }
    bool polled(int address) const {
        const cJ3ui* view = transmitter(address);
        return view && view->online && !view->initialising;
    }
    QTreeWidgetItem* itemOf(int address) const {
        for (int i = 0; i < pluginItem()->childCount(); ++i)
            if (pluginItem()->child(i)->text(3) == link(address)) return pluginItem()->child(i);
        return nullptr;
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
        prompts.clear();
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

    // Started while its adapter is out, a stored transmitter is kept and
    // polled as soon as the adapter is plugged in.
    void startedWithTheAdapterOut() {
        storeTransmitters({4});
        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 1 && plugin()->transmitters[0]->awaitingPort, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!plugin()->loading, boundMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemOf(4), boundMs);
        quitHost();
        QCOMPARE(stored().value("SETTINGS/Auto load ID").toString(), QString("004"));
        QCOMPARE(stored().value("SETTINGS/Auto load serial ports").toString(), link(4));

        startHost();
        QTRY_VERIFY_WITH_TIMEOUT(
            plugin()->transmitters.size() == 1 && plugin()->transmitters[0]->awaitingPort, boundMs);
        QVERIFY(plugIn(4));
        QTRY_VERIFY_WITH_TIMEOUT(polled(4), boundMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemOf(4) ? itemOf(4)->text(1) : QString(),
                                  QString::asprintf("%06u", serialOf(4)), boundMs);
    }
};

PELVORA_TEST_MAIN_GUI(TestJFaultyBus)
#include "tst_jfaultybus.moc"
