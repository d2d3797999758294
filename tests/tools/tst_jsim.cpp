#include "jsim/crc.h"
#include "jsim/frame.h"
#include "jsim/simulator.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using jsim::Bytes;
using jsim::Frame;

namespace {

QByteArray hex(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())).toHex(' ');
}

Bytes wireFloat(float value) {
    Bytes b;
    jsim::appendFloat(b, value);
    return b;
}

// The data of a coefficient write: the number, then the value.
Bytes coefficientWrite(std::uint8_t number, float value) {
    Bytes data{number};
    const Bytes v = wireFloat(value);
    data.insert(data.end(), v.begin(), v.end());
    return data;
}

// The master's side of the bus as the product sees it: a serial device that
// gives back every request (the adapter's echo) and then the reply.
class BusClient {
  public:
    explicit BusClient(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~BusClient() { close(); }
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool write(const Bytes& bytes) {
        return ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

    // Reads until `count` bytes are there or `timeoutMs` has passed.
    Bytes read(std::size_t count, int timeoutMs) {
        Bytes got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count) {
            const int left = timeoutMs - int(timer.elapsed());
            if (left <= 0) break;
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, left) <= 0) continue;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

  private:
    int fd_ = -1;
};

// One exchange: the request, what came back, and the reply parsed after the
// echo. `why` names the first thing that is wrong with it.
struct Exchange {
    Bytes request;
    Bytes received;
    Frame reply;
    QString why;
    bool ok() const { return why.isEmpty(); }
};

Exchange transact(BusClient& bus, const Frame& request, std::size_t replyDataLength, bool echo = true) {
    Exchange x;
    x.request = jsim::encodeFrame(request);
    const std::size_t echoLength = echo ? x.request.size() : 0;
    const std::size_t expected = echoLength + replyDataLength + 4;
    if (!bus.write(x.request)) {
        x.why = "write failed";
        return x;
    }
    x.received = bus.read(expected, 30000);
    // Anything beyond the expected count would arrive right behind it.
    const Bytes extra = bus.read(1, 50);
    x.received.insert(x.received.end(), extra.begin(), extra.end());
    if (x.received.size() != expected) {
        x.why = QString("received %1 bytes, expected %2: %3")
                    .arg(x.received.size())
                    .arg(expected)
                    .arg(QString(hex(x.received)));
        return x;
    }
    if (echo && !std::equal(x.request.begin(), x.request.end(), x.received.begin())) {
        x.why = "echo differs: " + QString(hex(x.received));
        return x;
    }
    const Bytes reply(x.received.begin() + echoLength, x.received.end());
    if (!jsim::crcMatches(reply.data(), reply.size())) {
        x.why = "reply CRC wrong: " + QString(hex(reply));
        return x;
    }
    x.reply.address = reply[0];
    x.reply.functionCode = reply[1];
    x.reply.data.assign(reply.begin() + 2, reply.end() - 2);
    return x;
}

// Sends a request that must get its echo and nothing else.
QString expectSilence(BusClient& bus, const Frame& request) {
    const Bytes frame = jsim::encodeFrame(request);
    if (!bus.write(frame)) return "write failed";
    // The echo may come late on a loaded machine; a reply would come right behind it.
    Bytes got = bus.read(frame.size(), 30000);
    const Bytes extra = bus.read(1, 300);
    got.insert(got.end(), extra.begin(), extra.end());
    if (got != frame) return "expected only the echo, received " + QString(hex(got));
    return {};
}

// -1 when it cannot be told. Root opens the device even while it is
// exclusive, so the test can look.
int exclusiveMode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int exclusive = -1;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = -1;
    ::close(fd);
    return exclusive;
}

jsim::TransmitterConfig transmitterAt(std::uint8_t address, std::uint32_t serial) {
    jsim::TransmitterConfig c;
    c.address = address;
    c.serialNumber = serial;
    return c;
}

// Evaluates its argument once: an exchange must not be sent twice.
#define EXCHANGE_OK(expression)                                                                              \
    do {                                                                                                     \
        const Exchange checked_ = (expression);                                                              \
        QVERIFY2(checked_.ok(), qPrintable(checked_.why));                                                   \
    } while (0)

} // namespace

class TestJsim : public QObject {
    Q_OBJECT

  private slots:
    void crc_data();
    void crc();
    void identificationAndReadout();
    void channels_data();
    void channels();
    void writesAreStored();
    void zeroPoints();
    void addressChange();
    void refusedRequests_data();
    void refusedRequests();
    void addressing();
    void framingSurvivesNoise();
    void silence();
    void corruptedCrcAndMissingEcho();
    void forcedException();
    void heldReply();
    void coefficientFaultsAndWriteLog();
    void answeredTry();
    void silentFirstRequests();
    void spoiledAddressChange();
    void unheardAddressChange();
    void restartAfterANewMode();
    void latencyAndPacing();
    void portClosedAndOpenedAgain();
    void symbolicLink();
    void program();
};

void TestJsim::crc_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("read CH0 at 1") << QByteArray::fromHex("014900") << 0x9017;
    QTest::newRow("identify 1") << QByteArray::fromHex("0130") << 0x3400;
}

void TestJsim::crc() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(jsim::crc16(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size())), crc);
    const Bytes frame = jsim::encodeFrame(
        Frame{std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), Bytes(bytes.begin() + 2, bytes.end())});
    QCOMPARE(frame[frame.size() - 2], std::uint8_t(crc >> 8)); // high byte first
    QCOMPARE(frame[frame.size() - 1], std::uint8_t(crc & 0xFF));
}

// The readout the product makes after it opens the port, in its order.
void TestJsim::identificationAndReadout() {
    jsim::TransmitterConfig config = transmitterAt(1, 123456);
    config.group = 20;
    config.version = 0x061B;
    config.filterIndex = 5;
    jsim::Simulator sim(jsim::Options{{config}, {}, 0, {}, false, nullptr, {}});
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());
    QVERIFY(bus.isOpen());

    Exchange x = transact(bus, {1, 0x30, {}}, 6);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.request), QByteArray("01 30 34 00"));
    QCOMPARE(x.reply.address, std::uint8_t(1));
    QCOMPARE(x.reply.functionCode, std::uint8_t(0x30));
    QCOMPARE(hex(x.reply.data), QByteArray("05 14 06 1b 40 00"));
    x = transact(bus, {1, 0x30, {}}, 6);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.data.back(), std::uint8_t(1)); // already initialised

    x = transact(bus, {1, 0x42, {0}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("01"));

    x = transact(bus, {1, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("00 01 e2 40"));

    const jsim::TransmitterState state = sim.transmitter(0);
    for (const auto& c : state.coefficients) {
        x = transact(bus, {1, 0x1E, {c.number}}, 4);
        EXCHANGE_OK(x);
        QCOMPARE(x.reply.functionCode, std::uint8_t(0x1E));
        QCOMPARE(jsim::readFloat(x.reply.data.data()), c.value);
    }

    x = transact(bus, {1, 0x64, {2}}, 5);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.data[2], std::uint8_t(5)); // the mode byte
    QCOMPARE(hex(x.reply.data), hex(Bytes(state.config2.begin(), state.config2.end())));
    x = transact(bus, {1, 0x64, {3}}, 5);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), hex(Bytes(state.config3.begin(), state.config3.end())));

    x = transact(bus, {1, 0x20, {4}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.data[0] >> 4, 5);

    const jsim::Statistics stats = sim.statistics();
    QCOMPARE(stats.requests, 4ul + 45ul + 3ul);
    QCOMPARE(stats.replies, stats.requests);
    QCOMPARE(stats.discardedBytes, 0ul);
}

void TestJsim::channels_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // CH0 lies inside its span c90..c91 (0..1), the pressures near 1.5 bar,
    // the temperatures near room temperature.
    QTest::newRow("CH0") << 0 << 0.1 << 0.9;
    QTest::newRow("P1") << 1 << 1.3 << 1.7;
    QTest::newRow("P2") << 2 << 1.2 << 1.6;
    QTest::newRow("T") << 3 << 15.0 << 30.0;
    QTest::newRow("TOB1") << 4 << 15.0 << 35.0;
    QTest::newRow("TOB2") << 5 << 15.0 << 35.0;
}

void TestJsim::channels() {
    QFETCH(int, channel);
    QFETCH(double, low);
    QFETCH(double, high);
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    Exchange x = transact(bus, {1, 0x49, {std::uint8_t(channel)}}, 5);
    EXCHANGE_OK(x);
    QCOMPARE(x.request.size(), std::size_t(5));
    QCOMPARE(x.reply.functionCode, std::uint8_t(0x49));
    const float value = jsim::readFloat(x.reply.data.data());
    QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
    QCOMPARE(x.reply.data[4], std::uint8_t(0)); // status byte last on the wire

    x = transact(bus, {1, 0x4A, {std::uint8_t(channel)}}, 5);
    EXCHANGE_OK(x);
    const double counts = jsim::readBigEndian(x.reply.data.data());
    QVERIFY2(std::fabs(counts / 1000.0 - value) < 0.05, qPrintable(QString::number(counts)));
}

void TestJsim::writesAreStored() {
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    // Coefficient 71 = 2.5: on the wire 47 40 20 00 00.
    Exchange x = transact(bus, {1, 0x1F, coefficientWrite(71, 2.5f)}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.request).left(20), QByteArray("01 1f 47 40 20 00 00"));
    QCOMPARE(hex(x.reply.data), QByteArray("00"));
    QCOMPARE(sim.transmitter(0).coefficient(71), 2.5f);
    x = transact(bus, {1, 0x1E, {71}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("40 20 00 00"));

    // Low-pass filter index 9: the byte 9 * 16 + 2 after the selector 4.
    x = transact(bus, {1, 0x21, {4, 0x92}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(sim.transmitter(0).filterIndex(), std::uint8_t(9));
    x = transact(bus, {1, 0x20, {4}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("92"));

    // Configuration parameter 2 with mode 12, then 3.
    x = transact(bus, {1, 0x65, {2, 0x01, 0x00, 0x0C, 0x02, 0x09}}, 1);
    EXCHANGE_OK(x);
    x = transact(bus, {1, 0x65, {3, 0x11, 0x22, 0x33, 0x44, 0x55}}, 1);
    EXCHANGE_OK(x);
    const jsim::TransmitterState state = sim.transmitter(0);
    QCOMPARE(state.mode(), std::uint8_t(12));
    QCOMPARE(hex(Bytes(state.config2.begin(), state.config2.end())), QByteArray("01 00 0c 02 09"));
    QCOMPARE(hex(Bytes(state.config3.begin(), state.config3.end())), QByteArray("11 22 33 44 55"));
    QCOMPARE(state.writes, 4ul);
    x = transact(bus, {1, 0x64, {2}}, 5);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("01 00 0c 02 09"));
}

void TestJsim::zeroPoints() {
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    // Sensor 0 (P1) without a pressure reads 0 bar afterwards.
    Exchange x = transact(bus, {1, 0x5F, {0}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("00"));
    x = transact(bus, {1, 0x49, {1}}, 5);
    EXCHANGE_OK(x);
    QVERIFY(std::fabs(jsim::readFloat(x.reply.data.data())) < 0.02);

    // Sensor 2 (P2) set to 1.013 bar: the sensor goes first, then the float.
    Bytes data{2};
    const Bytes pressure = wireFloat(1.013f);
    data.insert(data.end(), pressure.begin(), pressure.end());
    x = transact(bus, {1, 0x5F, data}, 1);
    EXCHANGE_OK(x);
    x = transact(bus, {1, 0x49, {2}}, 5);
    EXCHANGE_OK(x);
    QVERIFY(std::fabs(jsim::readFloat(x.reply.data.data()) - 1.013f) < 0.02);

    const jsim::TransmitterState state = sim.transmitter(0);
    QCOMPARE(state.zeroPoints[0].count, 1u);
    QVERIFY(!state.zeroPoints[0].withPressure);
    QCOMPARE(state.zeroPoints[2].count, 1u);
    QVERIFY(state.zeroPoints[2].withPressure);
    QCOMPARE(state.zeroPoints[2].pressure, 1.013f);
    // The zero point moved the offset coefficients, which read back as such.
    x = transact(bus, {1, 0x1E, {64}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readFloat(x.reply.data.data()), state.coefficient(64));
    QVERIFY(state.coefficient(64) != 0.0f);
}

void TestJsim::addressChange() {
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    // The reply still comes from the old address and carries the new one.
    Exchange x = transact(bus, {1, 0x42, {12}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.address, std::uint8_t(1));
    QCOMPARE(hex(x.reply.data), QByteArray("0c"));
    QCOMPARE(sim.transmitter(0).address, std::uint8_t(12));

    x = transact(bus, {12, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.address, std::uint8_t(12));
    const QString why = expectSilence(bus, {1, 0x45, {}});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(sim.statistics().unanswered, 1ul, 30000);
}

void TestJsim::refusedRequests_data() {
    QTest::addColumn<QByteArray>("request"); // address, function code, data
    QTest::addColumn<int>("errorCode");
    QTest::newRow("unknown function") << QByteArray::fromHex("0177") << 1;
    QTest::newRow("unknown coefficient") << QByteArray::fromHex("011e c8") << 2;
    QTest::newRow("channel 6") << QByteArray::fromHex("0149 06") << 2;
    QTest::newRow("configuration index 4") << QByteArray::fromHex("0164 04") << 2;
    QTest::newRow("filter index 10") << QByteArray::fromHex("0121 04a2") << 3;
    QTest::newRow("zero point of sensor 1") << QByteArray::fromHex("015f 01") << 2;
    QTest::newRow("address 250 as bus address") << QByteArray::fromHex("0142 fa") << 3;
}

void TestJsim::refusedRequests() {
    QFETCH(QByteArray, request);
    QFETCH(int, errorCode);
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());
    const jsim::TransmitterState before = sim.transmitter(0);

    const Frame frame{std::uint8_t(request[0]), std::uint8_t(request[1]),
                      Bytes(request.begin() + 2, request.end())};
    Exchange x = transact(bus, frame, 1);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.functionCode, std::uint8_t(frame.functionCode | 0x80));
    QCOMPARE(int(x.reply.data[0]), errorCode);
    const jsim::TransmitterState after = sim.transmitter(0);
    QCOMPARE(after.writes, before.writes);
    QCOMPARE(after.address, before.address);
    QCOMPARE(after.filterByte, before.filterByte);
}

void TestJsim::addressing() {
    {
        jsim::Options options;
        options.transmitters = {transmitterAt(1, 111), transmitterAt(2, 222)};
        jsim::Simulator sim(options);
        QVERIFY(sim.start());
        BusClient bus(sim.devicePath());
        for (std::uint8_t address : {1, 2}) {
            const Exchange x = transact(bus, {address, 0x45, {}}, 4);
            EXCHANGE_OK(x);
            QCOMPARE(x.reply.address, address);
            QCOMPARE(jsim::readBigEndian(x.reply.data.data()), address * 111u);
        }
        // With two on the line nobody takes address 250, nor an address nobody has.
        QString why = expectSilence(bus, {250, 0x45, {}});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        why = expectSilence(bus, {3, 0x45, {}});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    {
        jsim::Options options;
        options.transmitters = {transmitterAt(7, 777)};
        jsim::Simulator sim(options);
        QVERIFY(sim.start());
        BusClient bus(sim.devicePath());
        const Exchange x = transact(bus, {250, 0x30, {}}, 6);
        EXCHANGE_OK(x);
        QCOMPARE(x.reply.address, std::uint8_t(7)); // alone: answers 250 under its own address
    }
}

void TestJsim::framingSurvivesNoise() {
    jsim::Simulator sim;
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    // A request with a wrong CRC gets no answer.
    Bytes broken = jsim::encodeFrame({1, 0x45, {}});
    broken.back() ^= 0x01;
    QVERIFY(bus.write(broken));
    QCOMPARE(hex(bus.read(broken.size(), 30000)), hex(broken));
    QCOMPARE(hex(bus.read(1, 300)), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(sim.statistics().discardedBytes >= broken.size(), 30000);

    // Noise in front of a request costs only the noise.
    Bytes noisy{0x01, 0x49, 0x07, 0xFF};
    const Bytes request = jsim::encodeFrame({1, 0x45, {}});
    noisy.insert(noisy.end(), request.begin(), request.end());
    QVERIFY(bus.write(noisy));
    const Bytes got = bus.read(noisy.size() + 8, 30000);
    QCOMPARE(got.size(), noisy.size() + 8);
    const Bytes reply(got.begin() + noisy.size(), got.end());
    QVERIFY(jsim::crcMatches(reply.data(), reply.size()));
    QCOMPARE(hex(reply).left(17), QByteArray("01 45 00 01 e2 40"));
    QCOMPARE(sim.statistics().replies, 1ul);
}

void TestJsim::silence() {
    jsim::Options options;
    options.transmitters = {transmitterAt(1, 111), transmitterAt(2, 222)};
    options.faults.silentFromRequest = 3;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    EXCHANGE_OK(transact(bus, {2, 0x45, {}}, 4));
    for (std::uint8_t address : {1, 2}) {
        const QString why = expectSilence(bus, {address, 0x45, {}});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    jsim::Faults faults;
    faults.silentAddress = 2;
    sim.setFaults(faults);
    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    const QString why = expectSilence(bus, {2, 0x45, {}});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(sim.statistics().unanswered, 3ul, 30000);

    // Only the silenced function goes unanswered, and nothing is written.
    faults = jsim::Faults();
    faults.silentFunctions = {0x1F};
    sim.setFaults(faults);
    const QString unanswered = expectSilence(bus, {1, 0x1F, coefficientWrite(68, 7.0f)});
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
    EXCHANGE_OK(transact(bus, {1, 0x1E, {68}}, 4));
    QCOMPARE(sim.transmitter(0).coefficient(68), 4.0f);
    QTRY_COMPARE_WITH_TIMEOUT(sim.statistics().unanswered, 4ul, 30000);
}

void TestJsim::corruptedCrcAndMissingEcho() {
    jsim::Options options;
    options.faults.badCrcEvery = 2;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    const Exchange bad = transact(bus, {1, 0x45, {}}, 4);
    QVERIFY(bad.why.startsWith("reply CRC wrong"));
    QCOMPARE(bad.received.size(), std::size_t(4 + 8));
    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    QCOMPARE(sim.statistics().corruptedReplies, 1ul);

    jsim::Faults faults;
    faults.noEcho = true;
    sim.setFaults(faults);
    const Exchange x = transact(bus, {1, 0x45, {}}, 4, false);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("00 01 e2 40"));
}

void TestJsim::forcedException() {
    jsim::Options options;
    options.faults.exceptions[0x1F] = 2;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    const Exchange x = transact(bus, {1, 0x1F, coefficientWrite(68, 7.0f)}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(x.reply.functionCode, std::uint8_t(0x9F));
    QCOMPARE(hex(x.reply.data), QByteArray("02"));
    QCOMPARE(sim.transmitter(0).coefficient(68), 4.0f); // not written
    EXCHANGE_OK(transact(bus, {1, 0x1E, {68}}, 4));     // other codes unaffected
}

// A held reply goes out only once its function code is let go: the request
// is answered then, not dropped.
void TestJsim::heldReply() {
    jsim::Options options;
    options.faults.heldFunctions = {0x45};
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    EXCHANGE_OK(transact(bus, {1, 0x30, {}}, 6)); // other codes unaffected
    const QString held = expectSilence(bus, {1, 0x45, {}});
    QVERIFY2(held.isEmpty(), qPrintable(held));
    sim.setFaults(jsim::Faults());
    const Bytes reply = bus.read(8, 30000);
    QCOMPARE(reply.size(), std::size_t(8));
    QVERIFY(jsim::crcMatches(reply.data(), reply.size()));
    QCOMPARE(hex(reply).left(17), QByteArray("01 45 00 01 e2 40"));
    QCOMPARE(sim.statistics().unanswered, 0ul);
}

// Faults of single coefficients: a silent one and a refused one keep their
// values, the others and the reads are answered; the write log has a line
// for each write and what became of it, and none for a read.
void TestJsim::coefficientFaultsAndWriteLog() {
    QTemporaryDir dir;
    jsim::Options options;
    options.faults.silentCoefficients = {72};
    options.faults.refusedCoefficients[73] = 3;
    options.writeLogPath = dir.filePath("writes.log").toStdString();
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    EXCHANGE_OK(transact(bus, {1, 0x1F, coefficientWrite(68, 7.0f)}, 1));
    const QString unanswered = expectSilence(bus, {1, 0x1F, coefficientWrite(72, 0.5f)});
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
    const Exchange refused = transact(bus, {1, 0x1F, coefficientWrite(73, 0.25f)}, 1);
    EXCHANGE_OK(refused);
    QCOMPARE(refused.reply.functionCode, std::uint8_t(0x9F));
    QCOMPARE(hex(refused.reply.data), QByteArray("03"));
    EXCHANGE_OK(transact(bus, {1, 0x1E, {72}}, 4));
    EXCHANGE_OK(transact(bus, {1, 0x21, {4, 0x32}}, 1));

    const jsim::TransmitterState state = sim.transmitter(0);
    QCOMPARE(state.coefficient(68), 7.0f);
    QCOMPARE(state.coefficient(72), 0.9f);
    QCOMPARE(state.coefficient(73), 0.8f);
    sim.stop();
    QFile log(dir.filePath("writes.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    // Each line starts with the simulator's time.
    for (QString& line : lines)
        line = line.mid(line.indexOf(" s  ") + 4);
    QCOMPARE(lines, (QStringList{"address 001  coefficient 068 = 7: taken",
                                 "address 001  coefficient 072 = 0.5: no answer (silenced)",
                                 "address 001  coefficient 073 = 0.25: refused (error 3)",
                                 "address 001  low-pass filter index 3: taken"}));
}

// With the answered try at 3, a request gets an answer only when it comes
// the third time in a row to its address; another request to that address
// in between starts the count anew, one to another address does not. A
// function code of its own keeps to its own try.
void TestJsim::answeredTry() {
    jsim::Options options;
    options.transmitters = {transmitterAt(1, 111), transmitterAt(2, 222)};
    options.faults.answeredTry = 3;
    options.faults.answeredTryOf[0x45] = 1;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    const Frame write{1, 0x1F, coefficientWrite(68, 7.0f)};
    const Frame read{1, 0x1E, {68}};
    const Frame writeElsewhere{2, 0x1F, coefficientWrite(68, 7.0f)};
    for (const Frame& request : {write, write, read, write, writeElsewhere, write}) {
        const QString why = expectSilence(bus, request);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QCOMPARE(sim.transmitter(0).coefficient(68), 4.0f);
    EXCHANGE_OK(transact(bus, write, 1));
    QCOMPARE(sim.transmitter(0).coefficient(68), 7.0f);
    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    QCOMPARE(sim.statistics().unanswered, 6ul);
}

// Each transmitter leaves its own first requests unanswered, as one still
// starting up: requests to another transmitter, or to nobody, do not count
// for it.
void TestJsim::silentFirstRequests() {
    jsim::Options options;
    options.transmitters = {transmitterAt(1, 111), transmitterAt(2, 222)};
    options.faults.silentFirstRequests = 2;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    for (const Frame& request :
         {Frame{1, 0x45, {}}, Frame{2, 0x45, {}}, Frame{7, 0x45, {}}, Frame{1, 0x30, {}}}) {
        const QString why = expectSilence(bus, request);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    Exchange x = transact(bus, {1, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readBigEndian(x.reply.data.data()), 111u);
    const QString second = expectSilence(bus, {2, 0x30, {}});
    QVERIFY2(second.isEmpty(), qPrintable(second));
    x = transact(bus, {2, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readBigEndian(x.reply.data.data()), 222u);
    QCOMPARE(sim.statistics().unanswered, 5ul);
}

// A spoiled reply to an address change fails its CRC, but the change is
// made; reads of the address are answered as usual.
void TestJsim::spoiledAddressChange() {
    jsim::Options options;
    options.faults.spoiledAddressChanges = true;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    Exchange x = transact(bus, {1, 0x42, {0}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("01"));
    x = transact(bus, {1, 0x42, {12}}, 1);
    QVERIFY2(x.why.startsWith("reply CRC wrong"), qPrintable(x.why));
    QCOMPARE(sim.transmitter(0).address, std::uint8_t(12));
    x = transact(bus, {12, 0x42, {0}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("0c"));
    QCOMPARE(sim.statistics().corruptedReplies, 1ul);
}

// An address change lost on the line is neither made nor answered; reads
// of the address are answered as usual.
void TestJsim::unheardAddressChange() {
    jsim::Options options;
    options.faults.unheardAddressChanges = true;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    const QString why = expectSilence(bus, {1, 0x42, {12}});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(sim.transmitter(0).address, std::uint8_t(1));
    QCOMPARE(sim.transmitter(0).writes, 0ul);
    const Exchange x = transact(bus, {1, 0x42, {0}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("01"));
    QCOMPARE(sim.statistics().unanswered, 1ul);
}

// A transmitter that takes a new mode (configuration parameter 2) restarts:
// it answers the write, then nothing for a while, and then answers again;
// it takes the coefficients it has for a new mode. A write of parameter 3
// restarts nothing and changes no coefficient; the other transmitter on the
// bus answers all along.
void TestJsim::restartAfterANewMode() {
    jsim::Options options;
    options.transmitters = {transmitterAt(1, 111), transmitterAt(2, 222)};
    options.transmitters[0].coefficientsInANewMode = {{91, 2.5f}};
    options.faults.restartSilenceMs = 2000;
    jsim::Simulator sim(options);
    QVERIFY(sim.start());
    BusClient bus(sim.devicePath());

    EXCHANGE_OK(transact(bus, {1, 0x65, {3, 0x00, 0x01, 0x00, 0x00, 0x00}}, 1));
    EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    QCOMPARE(sim.transmitter(0).coefficient(91), 1.0f);
    Exchange x = transact(bus, {1, 0x65, {2, 0x01, 0x00, 0x01, 0x02, 0x09}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("00"));
    QCOMPARE(int(sim.transmitter(0).mode()), 1);
    // Its CH0 span in the new mode.
    QCOMPARE(sim.transmitter(0).coefficient(91), 2.5f);
    QCOMPARE(sim.transmitter(1).coefficient(91), 1.0f);
    const QString restarting = expectSilence(bus, {1, 0x30, {}});
    QVERIFY2(restarting.isEmpty(), qPrintable(restarting));
    EXCHANGE_OK(transact(bus, {2, 0x45, {}}, 4));

    QVERIFY(QTest::qWaitFor([&] { return !expectSilence(bus, {1, 0x45, {}}).isEmpty(); }, 30000));
    bus.read(64, 300); // the rest of that reply
    x = transact(bus, {1, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readBigEndian(x.reply.data.data()), 111u);
}

// Only lower bounds: a slow machine may take longer, never shorter.
void TestJsim::latencyAndPacing() {
    {
        jsim::Options options;
        options.faults.latencyMs = 150;
        jsim::Simulator sim(options);
        QVERIFY(sim.start());
        BusClient bus(sim.devicePath());
        QElapsedTimer timer;
        timer.start();
        EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
        QVERIFY(timer.elapsed() >= 150);
    }
    {
        jsim::Options options;
        options.paceBaud = 9600;
        jsim::Simulator sim(options);
        QVERIFY(sim.start());
        BusClient bus(sim.devicePath());
        QElapsedTimer timer;
        timer.start();
        // 4 bytes of echo and 10 of reply: at least 13 byte times of 1.04 ms
        // lie between the first byte and the last.
        EXCHANGE_OK(transact(bus, {1, 0x30, {}}, 6));
        QVERIFY(timer.elapsed() >= 13);
    }
}

void TestJsim::portClosedAndOpenedAgain() {
    // The master must not see a hang-up once the user of the port has closed it.
    {
        jsim::PseudoTerminal pty;
        std::string error;
        QVERIFY2(pty.open(&error), error.c_str());
        BusClient user(pty.devicePath());
        QVERIFY(user.isOpen());
        user.close();
        pollfd master{pty.master(), POLLIN, 0};
        QCOMPARE(poll(&master, 1, 0), 0);
    }
    jsim::Simulator sim;
    QVERIFY(sim.start());
    {
        // A serial port user takes the port exclusively; a real port drops
        // that on close, and so must the simulated one.
        BusClient bus(sim.devicePath());
        QVERIFY(bus.isOpen());
        QCOMPARE(ioctl(bus.descriptor(), TIOCEXCL), 0);
        QCOMPARE(exclusiveMode(sim.devicePath()), 1);
        EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
    }
    QTRY_COMPARE_WITH_TIMEOUT(exclusiveMode(sim.devicePath()), 0, 30000);
    QVERIFY(sim.running());
    BusClient bus(sim.devicePath());
    EXCHANGE_OK(transact(bus, {1, 0x30, {}}, 6));
    QCOMPARE(sim.statistics().requests, 2ul);
}

void TestJsim::symbolicLink() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("ttyJSIM0");
    {
        jsim::Options options;
        options.linkPath = link.toStdString();
        jsim::Simulator sim(options);
        QVERIFY(sim.start());
        QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(sim.devicePath()));
        BusClient bus(link.toStdString());
        EXCHANGE_OK(transact(bus, {1, 0x45, {}}, 4));
        sim.stop();
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }
    {
        QFile file(link);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        jsim::Options options;
        options.linkPath = link.toStdString();
        jsim::Simulator sim(options);
        std::string error;
        QVERIFY(!sim.start(&error));
        QVERIFY(!error.empty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
}

void TestJsim::program() {
    QProcess help;
    help.start(JSIM_PROGRAM, {"--help"});
    QVERIFY(help.waitForFinished(60000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("--transmitter"));

    for (const QStringList& arguments :
         {QStringList{"--transmitter", "address=0"}, QStringList{"--refuse-coefficient", "72"},
          QStringList{"--silent-first", "0"}, QStringList{"--transmitter", "c110=1.5x"},
          QStringList{"--transmitter", "c300=1"}}) {
        QProcess wrong;
        wrong.start(JSIM_PROGRAM, arguments);
        QVERIFY(wrong.waitForFinished(60000));
        QCOMPARE(wrong.exitCode(), 2);
    }

    QTemporaryDir dir;
    const QString link = dir.filePath("ttyJ");
    const QString writeLog = dir.filePath("writes.log");
    QProcess sim;
    // Each transmitter leaves its first request unanswered; replies to an
    // address change are spoiled.
    const QStringList faults{"--silent-first", "1", "--spoil-address-change"};
    sim.start(JSIM_PROGRAM, QStringList{"-t", "address=3,serial=42,group=24,version=13.17", "-t",
                                        "address=4,serial=43,version=6.09,c110=123.456", "--link", link,
                                        "--exception", "0x21:32", "--silent-function", "0x1F",
                                        "--silent-coefficient", "70", "--refuse-coefficient", "71:2",
                                        "--write-log", writeLog, "--answered-try", "0x45:2"} +
                                faults);
    QVERIFY(sim.waitForStarted(60000));
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 60000);
    const QString path = QString::fromUtf8(sim.readLine()).trimmed();
    QVERIFY(path.startsWith("/dev/pts/"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    BusClient bus(link.toStdString());
    // Each transmitter's first request goes unanswered.
    const QString starting = expectSilence(bus, {3, 0x30, {}});
    QVERIFY2(starting.isEmpty(), qPrintable(starting));
    Exchange x = transact(bus, {3, 0x30, {}}, 6);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("05 18 0d 11 40 00"));
    // Answered at its second try only.
    const QString firstTry = expectSilence(bus, {4, 0x45, {}});
    QVERIFY2(firstTry.isEmpty(), qPrintable(firstTry));
    x = transact(bus, {4, 0x45, {}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readBigEndian(x.reply.data.data()), 43u);
    x = transact(bus, {4, 0x30, {}}, 6);
    EXCHANGE_OK(x);
    QCOMPARE(hex(Bytes(x.reply.data.begin() + 2, x.reply.data.begin() + 4)), QByteArray("06 09"));
    // The stored value given on the command line.
    x = transact(bus, {4, 0x1E, {110}}, 4);
    EXCHANGE_OK(x);
    QCOMPARE(jsim::readFloat(x.reply.data.data()), 123.456f);
    x = transact(bus, {3, 0x21, {4, 0x12}}, 1);
    EXCHANGE_OK(x);
    QCOMPARE(hex(x.reply.data), QByteArray("20"));
    const QString unanswered = expectSilence(bus, {3, 0x1F, coefficientWrite(68, 7.0f)});
    QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered));
    x = transact(bus, {3, 0x42, {9}}, 1);
    QVERIFY2(x.why.startsWith("reply CRC wrong"), qPrintable(x.why));
    EXCHANGE_OK(transact(bus, {9, 0x30, {}}, 6));
    bus.close();

    sim.terminate();
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QFile writes(writeLog);
    QVERIFY(writes.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(writes.readAll());
    QVERIFY2(logged.contains("address 003  low-pass filter index 1: refused (error 32)\n") &&
                 logged.contains("address 003  coefficient 068 = 7: no answer (silenced)\n"),
             qPrintable(logged));
}

PELVORA_TEST_MAIN_CORE(TestJsim)
#include "tst_jsim.moc"
