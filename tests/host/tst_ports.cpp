// The window's shared serial ports on real pseudo-terminals: sharing by user
// count, a port that cannot be opened, closing everything on quit while
// devices still hold their ports, and many device threads opening and
// closing the same two ports at once.

#include "capture.h"
#include "cmainwindow.h"
#include "ptybus.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Ports are counted by their devices: a port object's address is no name of
// its own, since the next port made after one is freed often gets it.
int closedCount(const StdCapture& out, const std::string& name) {
    return out.text().count(QString::asprintf(": Closed '%s'\n", name.c_str()));
}

int openedCount(const StdCapture& out, const std::string& name) {
    return out.text().count(QString::asprintf(": Opened %s (", name.c_str()));
}

int destroyedCount(const StdCapture& out, const std::string& name) {
    return out.text().count(QString::asprintf(": %s thread destroyed\n", name.c_str()));
}

} // namespace

class TestPorts : public QObject {
    Q_OBJECT

  public:
    TestPorts() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;

    std::unique_ptr<cMainWindow> makeWindow() {
        return std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", nullptr, nullptr);
    }

  private slots:
    void usersShareOnePort() {
        PtyBus bus;
        QVERIFY(bus.isOpen());
        const std::string name = bus.portName();
        StdCapture out(stdout);
        auto window = makeWindow();

        cSerial* first = window->openPort(name);
        QVERIFY(first);
        QCOMPARE(first->tag(), name);
        cSerial* second = window->openPort(name);
        QCOMPARE(second, first);
        QCOMPARE(first->users, 2);
        QCOMPARE(window->ports.size(), 1);

        window->closePort(first);
        QCOMPARE(first->users, 1);
        QVERIFY(window->ports.contains(first));
        QCOMPARE(first->portNameNow(), name);

        window->closePort(second);
        QVERIFY(window->ports.isEmpty());
        QCOMPARE(closedCount(out, name), 1);
        // Nobody can reach it now: it is freed at once.
        QCOMPARE(destroyedCount(out, name), 1);
        QVERIFY(out.text().contains(
            QString::asprintf("Thread tag changed from '%s MASTER' to '%s'\n", name.c_str(), name.c_str())));
    }

    void missingPortIsNotListed() {
        StdCapture out(stdout);
        StdCapture errors(stderr);
        auto window = makeWindow();
        QSignalSpy messages(window.get(), &cMainWindow::statusBarMsgSignal);
        const std::string name = programDir.path().toStdString() + "/ttyNone";

        QVERIFY(!window->openPort(name));
        QVERIFY(window->ports.isEmpty());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), "Opening: " + QString::fromStdString(name));
        QVERIFY(errors.text().contains("Comport Closed\n"));
        QVERIFY(out.text().contains("to 'NotUsedCom'\n"));
        // A port that did not open is not kept: a device that keeps trying
        // does not pile them up.
        QVERIFY(out.text().contains("NotUsedCom thread destroyed\n"));

        // The next user tries again.
        QVERIFY(!window->openPort(name));
        QCOMPARE(errors.text().count("Comport Closed\n"), 2);
    }

    // Quitting closes the ports under the devices that hold them; their late
    // give-ups find the objects alive and close nothing a second time.
    void closeAllLeavesLateClosesHarmless() {
        PtyBus busA;
        PtyBus busB;
        StdCapture out(stdout);
        StdCapture errors(stderr);
        auto window = makeWindow();
        cSerial* a = window->openPort(busA.portName());
        cSerial* b = window->openPort(busB.portName());
        QVERIFY(a && b);
        QVERIFY(window->openPort(busA.portName()));

        window->closeAllPorts();
        QVERIFY(errors.text().contains("MainWin: closing all ports\n"));
        QVERIFY(window->ports.isEmpty());
        QCOMPARE(a->users, 2);
        QCOMPARE(closedCount(out, busA.portName()), 1);
        QCOMPARE(closedCount(out, busB.portName()), 1);

        window->closePort(a);
        window->closePort(b);
        QCOMPARE(errors.text().count("ERROR: Trying to close port that is not in port list\n"), 2);
        QCOMPARE(closedCount(out, busA.portName()), 1);
        QCOMPARE(closedCount(out, busB.portName()), 1);

        // The device names are free again: a port of its own, closed once.
        cSerial* again = window->openPort(busA.portName());
        QVERIFY(again);
        QCOMPARE(openedCount(out, busA.portName()), 2);
        window.reset();
        QCOMPARE(closedCount(out, busA.portName()), 2);
    }

    // An adapter that comes and goes for weeks: each return opens a new port
    // object, and each is freed once its last user has given it back.
    void portsClosedByTheirUsersAreFreed() {
        PtyBus bus;
        QVERIFY(bus.isOpen());
        const std::string name = bus.portName();
        StdCapture out(stdout);
        auto window = makeWindow();
        constexpr int returns = 40;
        for (int round = 0; round < returns; ++round) {
            cSerial* port = window->openPort(name);
            QVERIFY(port);
            QVERIFY(window->openPort(name) == port);
            window->closePort(port);
            window->closePort(port);
            QCOMPARE(destroyedCount(out, name), round + 1);
        }
        QCOMPARE(openedCount(out, name), returns);
        QVERIFY(window->ports.isEmpty());
    }

    void closeAllOnEmptyList() {
        StdCapture errors(stderr);
        auto window = makeWindow();
        window->closeAllPorts();
        QCOMPARE(errors.text(), QString("MainWin: closing all ports\n"));
    }

    // The quit path and a device's own give-up close the same port at once.
    // Each round has a device of its own, which names its port in the log;
    // the devices stay until the end, so that no name comes back.
    void concurrentClosesCloseOnce() {
        std::vector<std::unique_ptr<PtyBus>> buses;
        StdCapture out(stdout);
        StdCapture errors(stderr);
        auto window = makeWindow();
        for (int round = 0; round < 20; ++round) {
            buses.push_back(std::make_unique<PtyBus>());
            const PtyBus& bus = *buses.back();
            QVERIFY(bus.isOpen());
            cSerial* port = window->openPort(bus.portName());
            QVERIFY(port);
            std::atomic<bool> go{false};
            std::thread device([&] {
                while (!go)
                    std::this_thread::yield();
                window->closePort(port);
            });
            go = true;
            window->closeAllPorts();
            device.join();
            QVERIFY(window->ports.isEmpty());
            QCOMPARE(openedCount(out, bus.portName()), 1);
            QCOMPARE(closedCount(out, bus.portName()), 1);
        }
    }

    void manyDevicesOnTwoPorts() {
        constexpr int threadCount = 8;
        constexpr int rounds = 200;
        PtyBus busA;
        PtyBus busB;
        const std::string names[2] = {busA.portName(), busB.portName()};
        StdCapture out(stdout);
        StdCapture errors(stderr);
        auto window = makeWindow();

        std::atomic<int> failures{0};
        std::vector<std::thread> devices;
        for (int t = 0; t < threadCount; ++t) {
            devices.emplace_back([&, t] {
                const std::string& name = names[t % 2];
                for (int i = 0; i < rounds; ++i) {
                    cSerial* port = window->openPort(name);
                    // While held, the port is open on its own device.
                    if (!port || port->portNameNow() != name) {
                        ++failures;
                        continue;
                    }
                    if (i % 3 == 0) std::this_thread::yield();
                    window->closePort(port);
                }
            });
        }
        for (std::thread& device : devices)
            device.join();

        QCOMPARE(failures.load(), 0);
        QVERIFY(window->ports.isEmpty());
        // Every port object made was closed by its last user and freed.
        for (const std::string& name : names) {
            QVERIFY(openedCount(out, name) > 0);
            QCOMPARE(destroyedCount(out, name), openedCount(out, name));
        }
        QVERIFY(!errors.text().contains("not in port list"));
        QVERIFY(!errors.text().contains("Comport Closed"));
    }
};

PELVORA_TEST_MAIN_GUI(TestPorts)
#include "tst_ports.moc"
