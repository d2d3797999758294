#include "jsim/frame.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "ptybus.h"
#include "serialport.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using platform::SerialPort;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Bytes bytes(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

struct OpenPort {
    PtyBus bus;
    SerialPort port;
    bool open() {
        return bus.isOpen() && port.open(bus.portName(), SerialPort::ReadWrite) &&
               port.setLineSettings(platform::LineSettings{});
    }
};

// A port on a bus of simulated transmitters that send at 9600 baud and wait
// `latencyMs` before each reply.
struct PacedLine {
    explicit PacedLine(unsigned latencyMs = 0) : bus(options(latencyMs)) {}
    static jsim::Options options(unsigned latencyMs) {
        jsim::Options o;
        o.paceBaud = 9600;
        o.faults.latencyMs = latencyMs;
        return portlink::linked(o);
    }
    bool open() {
        std::string error;
        if (!bus.start(&error)) {
            qWarning("%s", error.c_str());
            return false;
        }
        platform::Timeouts t;
        t.readIntervalMs = 200;
        t.readTotalConstantMs = 10000;
        t.writeTotalConstantMs = 1000;
        return port.open(bus.linkPath(), SerialPort::ReadWrite) &&
               port.setLineSettings(platform::LineSettings{}) && port.setTimeouts(t);
    }

    jsim::Simulator bus;
    SerialPort port;
};

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT

  private slots:
    void refusedNames_data();
    void refusedNames();
    void lineSettingsRoundTrip_data();
    void lineSettingsRoundTrip();
    void readEndsOnTimeouts_data();
    void readEndsOnTimeouts();
    void readAtLinePace_data();
    void readAtLinePace();
    void lateRepliesAreSleptThrough();
    void writeReachesTheLine();
    void writeThatRunsOutOfTimeIsShort();
    void hungUpLineFailsAsDeviceGone();
};

// Names from stored settings: anything but a free terminal device is refused,
// and nothing that is not a terminal is even opened.
void TestSerialPort::refusedNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<unsigned>("code");
    QTest::newRow("missing path") << "missing" << unsigned(platform::ERROR_NO_SUCH_PORT);
    QTest::newRow("regular file") << "file" << unsigned(platform::ERROR_NO_SUCH_PORT);
    QTest::newRow("fifo") << "fifo" << unsigned(platform::ERROR_NO_SUCH_PORT);
    QTest::newRow("directory") << "dir" << unsigned(platform::ERROR_NO_SUCH_PORT);
    QTest::newRow("device that is no terminal") << "devnull" << unsigned(platform::ERROR_NO_SUCH_PORT);
    QTest::newRow("port held by another opener") << "held" << unsigned(platform::ERROR_ACCESS_DENIED);
    QTest::newRow("probe of a held port") << "held-readonly" << unsigned(platform::ERROR_ACCESS_DENIED);
}

void TestSerialPort::refusedNames() {
    QFETCH(QString, kind);
    QFETCH(unsigned, code);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PtyBus bus;
    QVERIFY(bus.isOpen());
    SerialPort holder;
    std::string name;
    SerialPort::Access access = SerialPort::ReadWrite;
    const QByteArray content("settings that must stay");
    if (kind == "missing") name = (dir.path() + "/ttyUSB9").toStdString();
    if (kind == "dir") name = dir.path().toStdString();
    if (kind == "devnull") name = "/dev/null";
    if (kind == "file") {
        name = (dir.path() + "/port").toStdString();
        QFile f(QString::fromStdString(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    if (kind == "fifo") {
        name = (dir.path() + "/fifo").toStdString();
        QCOMPARE(mkfifo(name.c_str(), 0600), 0);
    }
    if (kind.startsWith("held")) {
        name = bus.portName();
        QVERIFY(holder.open(name, SerialPort::ReadWrite));
        if (kind == "held-readonly") access = SerialPort::ReadOnly;
    }

    SerialPort port;
    platform::setLastError(platform::ERROR_NONE, 0);
    QVERIFY(!port.open(name, access));
    QVERIFY(!port.isOpen());
    QCOMPARE(platform::lastError(), code);
    QVERIFY(!QString::fromStdString(platform::lastErrorText()).isEmpty());
    if (kind == "file") {
        QFile f(QString::fromStdString(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
    // The holder keeps its port; once it lets go, the port is free again.
    if (kind.startsWith("held")) {
        QVERIFY(holder.isOpen());
        holder.close();
        QVERIFY(port.open(name, access));
    }
}

void TestSerialPort::lineSettingsRoundTrip_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("9600 8N1") << 9600 << 8 << int(platform::PARITY_NONE) << int(platform::STOP_BITS_ONE)
                              << true;
    // A pseudo-terminal always keeps 8 data bits and no parity, so only speed
    // and stop bits can show here.
    QTest::newRow("19200 8N2") << 19200 << 8 << int(platform::PARITY_NONE) << int(platform::STOP_BITS_TWO)
                               << true;
    QTest::newRow("4800 8N1") << 4800 << 8 << int(platform::PARITY_NONE) << int(platform::STOP_BITS_ONE)
                              << true;
    QTest::newRow("unknown speed") << 1234 << 8 << int(platform::PARITY_NONE) << int(platform::STOP_BITS_ONE)
                                   << false;
    QTest::newRow("9 data bits") << 9600 << 9 << int(platform::PARITY_NONE) << int(platform::STOP_BITS_ONE)
                                 << false;
}

void TestSerialPort::lineSettingsRoundTrip() {
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(bool, accepted);

    OpenPort p;
    QVERIFY(p.open());
    platform::LineSettings wanted;
    wanted.baudRate = baud;
    wanted.dataBits = static_cast<unsigned char>(dataBits);
    wanted.parity = static_cast<unsigned char>(parity);
    wanted.stopBits = static_cast<unsigned char>(stopBits);
    QCOMPARE(p.port.setLineSettings(wanted), accepted);
    platform::LineSettings now;
    QVERIFY(p.port.getLineSettings(now));
    if (!accepted) {
        QCOMPARE(platform::lastError(), unsigned(platform::ERROR_INVALID_SETTING));
        QCOMPARE(now.baudRate, 9600); // left as it was
        return;
    }
    QCOMPARE(now.baudRate, baud);
    QCOMPARE(int(now.dataBits), dataBits);
    QCOMPARE(int(now.parity), parity);
    QCOMPARE(int(now.stopBits), stopBits);
    QVERIFY(!now.ctsOutFlow && !now.xonXoffIn && !now.xonXoffOut);
}

void TestSerialPort::readEndsOnTimeouts_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("constantMs");
    QTest::addColumn<double>("atLeastMs");
    QTest::addColumn<double>("belowMs");
    // Nothing comes: the total time-out, constant plus 1 ms per byte asked.
    QTest::newRow("silence") << QByteArray() << 40 << 30 << 60 << 99.0 << 5000.0;
    // Some bytes, then a gap longer than the interval: ends long before the total.
    QTest::newRow("gap after bytes") << QByteArray("abc") << 40 << 30 << 60000 << 29.0 << 30000.0;
    // Everything asked for: ends at once, not at the total.
    QTest::newRow("complete") << QByteArray("abcdef") << 6 << 30 << 60000 << 0.0 << 30000.0;
}

void TestSerialPort::readEndsOnTimeouts() {
    QFETCH(QByteArray, sent);
    QFETCH(int, asked);
    QFETCH(int, intervalMs);
    QFETCH(int, constantMs);
    QFETCH(double, atLeastMs);
    QFETCH(double, belowMs);

    OpenPort p;
    QVERIFY(p.open());
    p.bus.setEcho(false);
    p.bus.setDefault({PtyBus::Behaviour::Answer, Bytes(sent.begin(), sent.end()), 0});
    platform::Timeouts t;
    t.readIntervalMs = unsigned(intervalMs);
    t.readTotalMultiplierMs = 1;
    t.readTotalConstantMs = unsigned(constantMs);
    QVERIFY(p.port.setTimeouts(t));

    size_t written = 0;
    QVERIFY(p.port.write(reinterpret_cast<const unsigned char*>("?"), 1, &written));
    const auto start = Clock::now();
    unsigned char data[64];
    size_t got = 99;
    QVERIFY(p.port.read(data, size_t(asked), &got));
    const double elapsed = msSince(start);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(data), int(got)), sent);
    QVERIFY2(elapsed >= atLeastMs && elapsed < belowMs, qPrintable(QString::number(elapsed)));
}

// A transmitter that sends at 9600 baud: what the line carries is read in
// full, and a read that asks for more ends on its interval time-out.
void TestSerialPort::readAtLinePace_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("expected");
    QTest::newRow("echo and reply") << 1 << 14 << 14;
    QTest::newRow("more asked than comes") << 1 << 20 << 14;
    QTest::newRow("nobody answers: the echo only") << 9 << 14 << 5;
}

void TestSerialPort::readAtLinePace() {
    QFETCH(int, address);
    QFETCH(int, asked);
    QFETCH(int, expected);

    PacedLine line;
    QVERIFY(line.open());
    SerialPort& port = line.port;

    const jsim::Bytes request = jsim::encodeFrame({std::uint8_t(address), 0x49, {0x00}});
    // The first exchange finds the line at its pace; the second is slept for
    // from the start without a look at its first byte, and must read the same.
    for (int exchange = 1; exchange <= 2; ++exchange) {
        size_t written = 0;
        QVERIFY(port.write(request.data(), request.size(), &written));
        QCOMPARE(written, request.size());
        const auto start = Clock::now();
        unsigned char data[32];
        size_t got = 0;
        QVERIFY(port.read(data, size_t(asked), &got));
        const double elapsed = msSince(start);

        QCOMPARE(int(got), expected);
        QVERIFY(std::equal(request.begin(), request.end(), data));
        if (expected > int(request.size())) {
            QCOMPARE(int(data[request.size()]), address);
            QCOMPARE(int(data[request.size() + 1]), 0x49);
            QVERIFY(jsim::crcMatches(data + request.size(), got - request.size()));
        }
        // Ended by the bytes or the interval, never by the total time-out.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
}

namespace {

long switchesOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

} // namespace

// A transmitter that takes a while to turn round: once the port has seen a
// few of its replies it sleeps until their ends instead of being woken for
// their last bytes one by one, and every reply is still read in full.
void TestSerialPort::lateRepliesAreSleptThrough() {
    PacedLine line(5);
    QVERIFY(line.open());
    SerialPort& port = line.port;

    const jsim::Bytes request = jsim::encodeFrame({1, 0x49, {0x00}});
    const size_t replyLength = request.size() + 9;
    const int learning = 10;
    const int measured = 15;
    std::vector<long> switches;
    for (int exchange = 0; exchange < learning + measured; ++exchange) {
        size_t written = 0;
        QVERIFY(port.write(request.data(), request.size(), &written));
        unsigned char data[32];
        size_t got = 0;
        const long before = switchesOfThisThread();
        QVERIFY(port.read(data, replyLength, &got));
        if (exchange >= learning) switches.push_back(switchesOfThisThread() - before);
        QCOMPARE(got, replyLength);
        QVERIFY(jsim::crcMatches(data + request.size(), got - request.size()));
    }
    // The typical read, whatever a busy machine does to a few: woken for
    // each late byte it would take six or more.
    std::nth_element(switches.begin(), switches.begin() + measured / 2, switches.end());
    const long typical = switches[measured / 2];
    QVERIFY2(typical <= 3, qPrintable(QString::number(typical)));
}

void TestSerialPort::writeReachesTheLine() {
    OpenPort p;
    QVERIFY(p.open());
    platform::Timeouts t;
    t.writeTotalConstantMs = 100;
    t.writeTotalMultiplierMs = 1;
    QVERIFY(p.port.setTimeouts(t));
    const Bytes frame = bytes("\x01\x03\x00\x10\xAA\x55");
    size_t written = 0;
    QVERIFY(p.port.write(frame.data(), frame.size(), &written));
    QCOMPARE(written, frame.size());
    QVERIFY(p.bus.waitForRequests(1, 30000));
    QCOMPARE(p.bus.requests().front(), frame);
}

// A line that takes nothing more keeps the write waiting only until its time
// is up; the count tells how far it got.
void TestSerialPort::writeThatRunsOutOfTimeIsShort() {
    OpenPort p;
    QVERIFY(p.open());
    QVERIFY(p.bus.setStalled(true));
    platform::Timeouts t;
    t.writeTotalConstantMs = 50;
    QVERIFY(p.port.setTimeouts(t));
    const size_t length = 4 * 1024 * 1024;
    std::unique_ptr<unsigned char[]> data(new unsigned char[length]());
    size_t written = length;
    QVERIFY(p.port.write(data.get(), length, &written));
    QVERIFY(written > 0);
    QVERIFY(written < length);
}

void TestSerialPort::hungUpLineFailsAsDeviceGone() {
    OpenPort p;
    QVERIFY(p.open());
    QVERIFY(p.bus.hangUp());
    platform::Timeouts t;
    t.readTotalConstantMs = 2000;
    t.writeTotalConstantMs = 2000;
    QVERIFY(p.port.setTimeouts(t));

    size_t written = 0;
    platform::setLastError(platform::ERROR_NONE, 0);
    QVERIFY(!p.port.write(reinterpret_cast<const unsigned char*>("x"), 1, &written));
    QCOMPARE(platform::lastError(), unsigned(platform::ERROR_DEVICE_GONE));
    QCOMPARE(QString::fromStdString(platform::lastErrorText()), QString::fromUtf8(std::strerror(EIO)));

    unsigned char data[4];
    size_t got = 0;
    const auto start = Clock::now();
    platform::setLastError(platform::ERROR_NONE, 0);
    QVERIFY(!p.port.read(data, sizeof data, &got));
    QCOMPARE(platform::lastError(), unsigned(platform::ERROR_DEVICE_GONE));
    QVERIFY(msSince(start) < 1500); // fails at once, not after the time-out
}

PELVORA_TEST_MAIN_CORE(TestSerialPort)
#include "tst_serialport.moc"
