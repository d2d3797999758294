/*
 * Sends bus transactions through the real serial port class to a pseudo-terminal, so that writing,
 * echo and reading take part. The Bus struct holds both ends: a test sets how the far end behaves
 * where that matters, opens the port, calls run() once and then compares the outputs with the
 * requests that the far end saw. Time-outs are raised to suit a loaded machine, while framing,
 * judging and repeating are left to runBusTransaction.
 */
#include "busframe.h"
#include "capture.h"
#include "crc16.h"
#include "cserial.h"
#include "ptybus.h"
#include "testmain.h"

#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

Bytes replyFrame(int address, int functionCode, const QByteArray& data) {
    Bytes r{static_cast<unsigned char>(address), static_cast<unsigned char>(functionCode)};
    for (char b : data)
        r.push_back(static_cast<unsigned char>(b));
    const std::uint16_t crc = crc16(r.data(), r.size());
    r.push_back(static_cast<unsigned char>(crc >> 8));
    r.push_back(static_cast<unsigned char>(crc & 0xFF));
    return r;
}

QByteArray array(const std::uint8_t* data, int length) {
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

// A transmitter's exchange through a real port on a pseudo-terminal bus whose
// far end echoes the frame, as the RS-485 adapter does, and then answers.
struct Bus {
    // The order of these members matters: the port is built with the files of both streams, so
    // they come first, and on destruction it goes before them and the terminal.
    StreamCapture out, err;
    PtyBus bus;
    cSerial port{"BUS", out.file(), err.file()};
    std::uint8_t reply[COMMAND_DATA_SIZE];
    std::uint16_t replyLength = 0;
    std::uint8_t ok = 0;
    std::uint16_t ticket = 0;
    static constexpr unsigned short leastTimeoutMs = 1500;

    bool open() {
        // The requester waits for an exchange under way as long as it takes.
        port.executingGraceMs = 30000;
        return bus.isOpen() && port.open(bus.portName());
    }

    bool run(std::uint8_t address, std::uint8_t functionCode, const QByteArray& request,
             std::uint16_t expectedReplyLength) {
        // Clears the reply area but not replyLength, which starts at 0 with each new Bus.
        std::memset(reply, 0, sizeof reply);
        // The bus allows a reply 100 or 200 ms; a loaded machine may let
        // the far end answer later, which is no fault of the reply.
        BusExchange exchange = [this](const ByteVector& tx, ByteVector& rx, unsigned short expected,
                                      unsigned short gap, unsigned short reserved, unsigned short timeout,
                                      unsigned short* t, unsigned char quiet) {
            // A floor, not a fixed value: 100 and 200 both become 1500, and a longer time-out
            // would pass unchanged. Gap and expected count go through as asked.
            return port.transactionVec(tx, rx, expected, gap, reserved,
                                       std::max<unsigned short>(timeout, leastTimeoutMs), t, quiet);
        };
        sBusRequest r;
        r.address = address;
        r.functionCode = functionCode;
        r.request = reinterpret_cast<const std::uint8_t*>(request.constData());
        r.requestLength = static_cast<std::uint16_t>(request.size());
        r.expectedReplyLength = expectedReplyLength;
        return runBusTransaction(exchange, r, {reply, &replyLength, &ok, &ticket}, "J 000042", err.file());
    }
};

} // namespace

class TestBusOnPty : public QObject {
    Q_OBJECT
  private slots:
    void replyAcceptance_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("answer"); // address, function code, data; CRC added
        QTest::addColumn<bool>("swapCrc");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("replyData");

        // The lengths are given because the strings contain zero bytes, at which a plain C string
        // would end. Reversed as a whole, the status byte comes first and the float follows with
        // its low byte first.
        const QByteArray ch0("\x49\x41\x20\x00\x00\x00", 6); // 10.0f, then the status byte
        const QByteArray hostOrder("\x00\x00\x00\x20\x41", 5);
        QTest::newRow("valid") << 42 << QByteArray("\x2A", 1) + ch0 << false << true << true << hostOrder;
        QTest::newRow("non-bus address")
            << 250 << QByteArray("\x07", 1) + ch0 << false << true << true << hostOrder;
        QTest::newRow("other address")
            << 42 << QByteArray("\x07", 1) + ch0 << false << true << false << hostOrder;
        // 0xC9 is 0x49 with the exception bit; the code 0x20 arrives as the single data byte.
        QTest::newRow("exception") << 42 << QByteArray("\x2A\xC9\x20", 3) << false << true << false
                                   << QByteArray("\x20", 1);
        QTest::newRow("swapped CRC") << 42 << QByteArray("\x2A", 1) + ch0 << true << true << false
                                     << hostOrder;
        QTest::newRow("wrong length") << 42 << QByteArray("\x2A\x49\x01\x02\x03\x04", 6) << false << true
                                      << false << QByteArray("\x04\x03\x02\x01", 4);
        // An empty replyData here means that the length and data are not compared.
        QTest::newRow("no echo") << 42 << QByteArray("\x2A", 1) + ch0 << false << false << false
                                 << QByteArray();
    }
    void replyAcceptance() {
        QFETCH(int, address);
        QFETCH(QByteArray, answer);
        QFETCH(bool, swapCrc);
        QFETCH(bool, echo);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, replyData);

        Bus b;
        // Splits the row's answer into address, function code and data, since replyFrame() adds
        // the CRC over all three.
        Bytes reply = replyFrame(static_cast<unsigned char>(answer[0]), static_cast<unsigned char>(answer[1]),
                                 answer.mid(2));
        if (swapCrc) std::swap(reply[reply.size() - 1], reply[reply.size() - 2]);
        b.bus.setEcho(echo);
        // Five bytes make a whole request here: address, function code, one data byte and two CRC
        // bytes.
        b.bus.setRequestLength(5);
        b.bus.setDefault({PtyBus::Behaviour::Answer, reply, 0});
        QVERIFY(b.open());

        StdCapture stdErr(stderr);
        QCOMPARE(b.run(static_cast<std::uint8_t>(address), 0x49, QByteArray(1, '\0'), 5), accepted);
        QCOMPARE(int(b.ok), accepted ? 1 : 0);
        if (!replyData.isEmpty()) QCOMPARE(array(b.reply, b.replyLength), replyData);

        // One request on the wire shows that a refused reply is not asked for again.
        const std::vector<Bytes> seen = b.bus.requests();
        QCOMPARE(seen.size(), size_t(1));
        const Bytes frame = buildRequestFrame(static_cast<std::uint8_t>(address), 0x49,
                                              reinterpret_cast<const std::uint8_t*>("\0"), 1);
        QCOMPARE(seen[0], frame);
        QCOMPARE(b.err.text().contains("J 000042: CRC miss-match (received 0x"), swapCrc);
        QVERIFY(!stdErr.text().contains("Trsc error"));
    }

    // A port whose thread has stopped fails every transaction without a byte:
    // four attempts, the first three reported.
    void closedPortTriedFourTimes() {
        Bus b;
        QVERIFY(b.open());
        // Opened first and then closed, so that the transaction meets a port that has stopped, not
        // one that was not started.
        QVERIFY(b.port.close());
        StdCapture stdErr(stderr);
        QVERIFY(!b.run(42, 0x30, QByteArray(), 6));
        const QStringList lines = stdErr.text().split('\n', Qt::SkipEmptyParts).filter("Trsc error");
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].startsWith("J 000042: Trsc error 3 @ "));
        // 048 is 0x30 in decimal, and 10 is address, function code, 6 data bytes and 2 CRC bytes
        // without the echo.
        QVERIFY(lines[2].endsWith("[fc=048 0/10 bytes]"));
        QCOMPARE(b.bus.requests().size(), size_t(0));
    }
};

PELVORA_TEST_MAIN_CORE(TestBusOnPty)
#include "tst_busonpty.moc"
