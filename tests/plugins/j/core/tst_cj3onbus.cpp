// A transmitter's exchanges through the window's shared port on a
// pseudo-terminal, with the simulator playing the adapter and the
// transmitters on the other end.

#include "devicefixture.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "testmain.h"

#include <QtTest>

#include <cstring>

namespace {

// Holds what one exchange left behind. The presets 0xEE and 0xEEEE tell an output that was never
// written from one written as zero; nothingSentWithoutRunningThreads() depends on replyLength
// still being 0xEEEE.
struct sExchange {
    bool result = false;
    std::uint8_t ok = 0xEE;
    std::uint8_t reply[COMMAND_DATA_SIZE]{};
    std::uint16_t replyLength = 0xEEEE;
    std::uint16_t ticket = 0xEEEE;

    // Cuts reply at replyLength, so it is only meaningful once a transaction has set the length:
    // the preset would ask for 61166 bytes.
    QByteArray replyBytes() const { return QByteArray(reinterpret_cast<const char*>(reply), replyLength); }
};

// Copies the value as it lies in memory, so expected replies follow the byte order of the machine
// running the test. On a little-endian one 123456 (0x0001E240) becomes 40 E2 01 00.
QByteArray hostOrder(const void* value, int size) {
    return QByteArray(static_cast<const char*>(value), size);
}

} // namespace

// Drives transmitterTransaction() from a scripted transmitter thread against a simulator on a
// linked port, and compares what the caller gets back with what the simulator counted. Most cases
// go through exchange(), which blocks the test until the thread has ended and returns the outputs
// by value. The table in exchanges_data() crosses addresses, function codes and injected faults,
// while the later tests cover writes, stopped threads and two users of one port. Each simulator
// has to be started before a transmitter opens its link path.
class TestCJ3OnBus : public QObject {
    Q_OBJECT

  public:
    // Set before init() builds the first window, so that configuration looked up through
    // XDG_CONFIG_HOME lands in the temporary directory.
    TestCJ3OnBus() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;

    // One exchange on the transmitter's own thread, which opens the port
    // through the window first and gives it back afterwards.
    sExchange exchange(const std::string& portName, std::uint8_t address, std::uint8_t functionCode,
                       const QByteArray& request, std::uint16_t expectedReplyLength) {
        sExchange e;
        cScriptedJ3 transmitter(host->get(), portName, address);
        // The simulator may answer late on a loaded machine.
        transmitter.leastReplyTimeoutMs = 1500;
        // The body runs on the other thread and captures e and the arguments by reference, so the
        // wait below must come before e is returned.
        transmitter.start([&](cScriptedJ3& self) {
            // A port that does not open leaves the presets in e; exchanges() then fails on ticket
            // 0xEEEE even in the rows that expect a refusal.
            if (!self.openPort()) return;
            e.result = self.transmitterTransaction(address, functionCode,
                                                   reinterpret_cast<const std::uint8_t*>(request.constData()),
                                                   static_cast<std::uint16_t>(request.size()), e.reply,
                                                   &e.replyLength, expectedReplyLength, &e.ok, &e.ticket);
            self.closePort();
        });
        if (!transmitter.waitForEnd(30000)) qWarning("the exchange did not end");
        return e;
    }

  private slots:
    // Qt Test calls init() and cleanup() around each data row too, so each row starts with a new
    // window and its own error text.
    void init() { host = std::make_unique<HostWindow>(); }
    void cleanup() { host.reset(); }

    void exchanges_data() {
        QTest::addColumn<int>("simAddress");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("functionCode");
        QTest::addColumn<QByteArray>("request"); // stored order
        QTest::addColumn<int>("expectedLength");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("reply"); // host order; empty: not compared

        // exchanges() configures only the simulator's address, so this number has to equal the
        // serial number a default TransmitterConfig carries.
        const std::uint32_t serial = 123456;
        const QByteArray serialReply = hostOrder(&serial, 4);
        // Class 5, group 20, version 10.05, buffer 64, not identified before.
        const QByteArray identification("\x00\x40\x05\x0A\x14\x05", 6);
        const QByteArray none;

        QTest::newRow("serial number") << 1 << 1 << 0x45 << none << 4 << "" << true << serialReply;
        // The stored reply runs backwards against the list above: 05 is the class, 0x14 group 20,
        // 0x0A and 05 version 10.05, 0x40 the buffer of 64 and 00 the identified flag.
        QTest::newRow("identification") << 1 << 1 << 0x30 << none << 6 << "" << true << identification;
        // The simulator sits at 7 yet answers 250, whereas the next row asks for 5 and gets
        // nothing.
        QTest::newRow("non-bus address") << 7 << 250 << 0x45 << none << 4 << "" << true << serialReply;
        QTest::newRow("nobody at the address") << 7 << 5 << 0x45 << none << 4 << "" << false << none;
        // A refused exchange can still deliver data: here the one exception byte, and in the CRC
        // and length rows the four bytes that did arrive.
        QTest::newRow("exception") << 1 << 1 << 0x45 << none << 4 << "exception" << false
                                   << QByteArray("\x02", 1);
        QTest::newRow("bad CRC") << 1 << 1 << 0x45 << none << 4 << "crc" << false << serialReply;
        QTest::newRow("no echo") << 1 << 1 << 0x45 << none << 4 << "no echo" << false << none;
        QTest::newRow("wrong length") << 1 << 1 << 0x45 << none << 5 << "" << false << serialReply;
    }
    void exchanges() {
        QFETCH(int, simAddress);
        QFETCH(int, address);
        QFETCH(int, functionCode);
        QFETCH(QByteArray, request);
        QFETCH(int, expectedLength);
        QFETCH(QString, fault);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, reply);

        jsim::Options options;
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(simAddress);
        options.transmitters.push_back(config);
        // Keyed by function code; the value 2 is the byte 0x02 that the row expects as its reply.
        if (fault == "exception") options.faults.exceptions[0x45] = 2;
        if (fault == "crc") options.faults.badCrcEvery = 1;
        if (fault == "no echo") options.faults.noEcho = true;
        jsim::Simulator sim(portlink::linked(options));
        QVERIFY(sim.start());

        StdCapture stdErr(stderr);
        const sExchange e = exchange(sim.linkPath(), static_cast<std::uint8_t>(address),
                                     static_cast<std::uint8_t>(functionCode), request,
                                     static_cast<std::uint16_t>(expectedLength));
        QCOMPARE(e.result, accepted);
        // The ok flag is written in refused rows as well, since the preset 0xEE matches neither 1
        // nor 0.
        QCOMPARE(int(e.ok), accepted ? 1 : 0);
        // Rules out the preset 0xEEEE, so a ticket was handed out even when the exchange failed.
        QVERIFY(e.ticket < 50);
        if (!reply.isEmpty()) QCOMPARE(e.replyBytes(), reply);
        // Compares both ways: the CRC line must appear in the "crc" row and must be absent from
        // the others.
        QCOMPARE(host->err.text().contains("J 000000: CRC miss-match (received 0x"), fault == "crc");
        // The port carried out every exchange, so none was tried again.
        QVERIFY(!stdErr.text().contains("Trsc error"));
        // Polled because the simulator counts on its own side and may lag behind the caller. One
        // request is expected in the failing rows too.
        QTRY_COMPARE_WITH_TIMEOUT(sim.statistics().requests, 1ul, 30000);
    }

    // The request area goes out last byte first: a coefficient value stored
    // as a host-order float before its number arrives as number, then float.
    void writeReachesTheTransmitter() {
        jsim::Simulator sim(portlink::linked(jsim::Options()));
        QVERIFY(sim.start());
        const float value = 321.5f;
        // On a little-endian machine 321.5f (0x43A0C000) and 110 are stored as 00 C0 A0 43 6E and
        // leave as 6E 43 A0 C0 00.
        QByteArray request = hostOrder(&value, 4);
        request.append(char(110));
        const sExchange e = exchange(sim.linkPath(), 1, 0x1F, request, 1);
        QVERIFY(e.result);
        QCOMPARE(sim.transmitter(0).coefficient(110), value);

        // Reads the same coefficient back; the float arrives already in host order, so the caller
        // swaps nothing.
        const sExchange back = exchange(sim.linkPath(), 1, 0x1E, QByteArray(1, char(110)), 4);
        QVERIFY(back.result);
        QCOMPARE(back.replyBytes(), hostOrder(&value, 4));
    }

    // Without a running thread, or without a port whose thread runs, nothing
    // is sent and nothing is reported.
    void nothingSentWithoutRunningThreads() {
        jsim::Simulator sim(portlink::linked(jsim::Options()));
        QVERIFY(sim.start());
        StdCapture stdErr(stderr);

        // Never started, so the call below comes from the test's thread and has to be refused
        // although the simulator is ready.
        cJ3 idle(nullptr, host->get(), 1, sim.linkPath().c_str(), "J 000000");
        sExchange e;
        QVERIFY(
            !idle.transmitterTransaction(1, 0x45, nullptr, 0, e.reply, &e.replyLength, 4, &e.ok, &e.ticket));

        cScriptedJ3 transmitter(host->get(), sim.linkPath());
        transmitter.start([&](cScriptedJ3& self) {
            if (!self.openPort()) return;
            // Closed behind the transmitter's back after a successful openPort(), so the refusal
            // comes from the port while the transmitter's own thread still runs.
            self.port.load()->close();
            e.result = self.transmitterTransaction(1, 0x45, nullptr, 0, e.reply, &e.replyLength, 4, &e.ok,
                                                   &e.ticket);
            self.closePort();
        });
        QVERIFY(transmitter.waitForEnd(30000));
        QVERIFY(!e.result);
        // Both calls were given the same e, so the untouched preset covers the two of them.
        QCOMPARE(e.replyLength, std::uint16_t(0xEEEE));
        QCOMPARE(sim.statistics().requests, 0ul);
        QVERIFY(!stdErr.text().contains("Trsc error"));
    }

    // Two transmitters of one bus share the window's port.
    void transmittersShareThePort() {
        jsim::Options options;
        jsim::TransmitterConfig a, b;
        a.address = 3;
        a.serialNumber = 1003;
        b.address = 4;
        b.serialNumber = 1004;
        options.transmitters = {a, b};
        jsim::Simulator sim(portlink::linked(options));
        QVERIFY(sim.start());

        sExchange results[2];
        std::atomic<int> opened{0};
        std::atomic<int> exchanged{0};
        std::atomic<cSerial*> ports[2] = {{nullptr}, {nullptr}};
        // The returned body outlives this call, so i is captured by value; the rest refers to
        // locals of the test, which last until both threads are stopped.
        auto body = [&](int i) {
            return [&, i](cScriptedJ3& self) {
                if (!self.openPort()) return;
                ports[i] = self.port.load();
                ++opened;
                // Holds each exchange back until both have the port open, so they really share it.
                // Testing running lets a stop end the wait if the other one never opens.
                while (opened < 2 && self.running)
                    QThread::msleep(1);
                sExchange& e = results[i];
                e.result = self.transmitterTransaction(self.settings.address, 0x45, nullptr, 0, e.reply,
                                                       &e.replyLength, 4, &e.ok, &e.ticket);
                ++exchanged;
                // Keeps the port in use after the exchange; without it the user count below could
                // already have dropped from 2.
                self.idle();
                self.closePort();
            };
        };
        cScriptedJ3 first(host->get(), sim.linkPath(), 3), second(host->get(), sim.linkPath(), 4);
        first.leastReplyTimeoutMs = second.leastReplyTimeoutMs = 1500;
        first.start(body(0));
        second.start(body(1));
        // Each thread fills its result before raising the counter, so results and ports can be
        // read once it reaches 2.
        QTRY_COMPARE_WITH_TIMEOUT(exchanged.load(), 2, 60000);
        QVERIFY(ports[0].load() == ports[1].load());
        QCOMPARE(ports[0].load()->users, 2);
        const std::uint32_t serials[2] = {1003, 1004};
        // The serial numbers differ, so a reply handed to the wrong transmitter would show here.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(results[i].result);
            QCOMPARE(results[i].replyBytes(), hostOrder(&serials[i], 4));
        }
        // Stopped one at a time: the port has to survive its first user leaving and go only with
        // the second.
        first.stopAndWait();
        QVERIFY(ports[0].load()->running);
        second.stopAndWait();
        // Its last user gave it back: it is closed and gone.
        QVERIFY(host->get()->ports.isEmpty());
    }
};

PELVORA_TEST_MAIN_GUI(TestCJ3OnBus)
#include "tst_cj3onbus.moc"
