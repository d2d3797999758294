/*
 * Checks how requests are framed, how replies are judged and when a transmission is repeated,
 * without a serial port. A transaction test fills a ScriptedPort, and run() passes its exchange to
 * runBusTransaction, so the script decides what the bus answers while the port object records what
 * it was asked to send. The outputs come back in an Outcome whose starting values show whether
 * they were written. Some expected frames are literal, others are built with the same crc16 as the
 * code under test, so the literal ones and the check value pin the CRC down.
 */
#include "busframe.h"
#include "capture.h"
#include "crc16.h"
#include "testmain.h"

#include <QtTest>

#include <cstring>
#include <deque>

namespace {

ByteVector bytes(std::initializer_list<int> values) {
    ByteVector v;
    for (int b : values)
        v.push_back(static_cast<unsigned char>(b));
    return v;
}

// A reply as a transmitter sends it: address, function code, data, CRC high first.
ByteVector replyFrame(int address, int functionCode, const ByteVector& data) {
    // The data goes in as it travels on the wire, the reverse of the order in which a transaction
    // hands it out.
    ByteVector r{static_cast<unsigned char>(address), static_cast<unsigned char>(functionCode)};
    for (unsigned char b : data)
        r.push_back(b);
    const std::uint16_t crc = crc16(r.data(), r.size());
    r.push_back(static_cast<unsigned char>(crc >> 8));
    r.push_back(static_cast<unsigned char>(crc & 0xFF));
    return r;
}

ByteVector concat(const ByteVector& a, const ByteVector& b) {
    ByteVector r = a;
    for (unsigned char x : b)
        r.push_back(x);
    return r;
}

// The port side of an exchange: answers each attempt from a script of
// (status, bytes) and records what it was asked to do.
struct ScriptedPort {
    struct Answer {
        unsigned char status;
        ByteVector bytes;
    };
    std::deque<Answer> script;
    int calls = 0;
    ByteVector lastFrame;
    unsigned short expected = 0, gap = 0, reserved = 0, timeout = 0;

    // The lambda keeps a pointer to this object, so the ScriptedPort must outlive the exchange it
    // returns.
    BusExchange exchange() {
        return [this](const ByteVector& tx, ByteVector& rx, unsigned short expectedCount,
                      unsigned short gapMs, unsigned short reservedArg, unsigned short timeoutMs,
                      unsigned short* ticket, unsigned char) -> unsigned char {
            ++calls;
            lastFrame = tx;
            expected = expectedCount;
            gap = gapMs;
            reserved = reservedArg;
            timeout = timeoutMs;
            // The attempt's number serves as its ticket, so after four attempts the caller should
            // hold 4.
            if (ticket) *ticket = static_cast<unsigned short>(calls);
            rx.clear();
            // An exhausted script reports success with no bytes. That is not a failed status, so a
            // test that looks just at the outgoing frame needs no script and causes no repeats.
            if (script.empty()) return 1;
            Answer a = script.front();
            script.pop_front();
            rx = a.bytes;
            return a.status;
        };
    }
};

// The starting values are easy to tell from real results: 0xBEEF is far longer than a reply, and
// 0xEE is neither 0 nor 1. An output left alone thus differs from one set to zero.
struct Outcome {
    bool result = false;
    std::uint8_t reply[COMMAND_DATA_SIZE];
    std::uint16_t replyLength = 0xBEEF;
    std::uint8_t ok = 0xEE;
    std::uint16_t ticket = 0;
    Outcome() { std::memset(reply, 0x5A, sizeof reply); }
};

// Runs one transaction against the script. The request is passed on by pointer, so the caller's
// vector has to stay alive until the call returns.
Outcome run(ScriptedPort& port, std::uint8_t address, std::uint8_t functionCode, const ByteVector& request,
            std::uint16_t expectedReplyLength, FILE* err = nullptr) {
    Outcome o;
    sBusRequest r;
    r.address = address;
    r.functionCode = functionCode;
    r.request = request.data();
    r.requestLength = static_cast<std::uint16_t>(request.size());
    r.expectedReplyLength = expectedReplyLength;
    o.result =
        runBusTransaction(port.exchange(), r, {o.reply, &o.replyLength, &o.ok, &o.ticket}, "J 001234", err);
    return o;
}

} // namespace

// Lets addColumn and QFETCH carry a ByteVector through Qt's meta-type system; the macro must stand
// outside the namespaces and before the first use.
Q_DECLARE_METATYPE(ByteVector)

class TestBusFrame : public QObject {
    Q_OBJECT
  private slots:
    void crcCheckValue() {
        // The customary check string for CRCs. The expected value is independent of the code under
        // test, whereas replyFrame() uses the same crc16 and would follow it into an error.
        const char* check = "123456789";
        QCOMPARE(crc16(reinterpret_cast<const std::uint8_t*>(check), 9), std::uint16_t(0x4B37));
    }

    void requestFrame_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("functionCode");
        QTest::addColumn<ByteVector>("request");
        QTest::addColumn<ByteVector>("frame");
        QTest::addColumn<int>("replyLength");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("timeout");
        // The expected count includes the echo: 5 bytes of frame, then address, function code, 5
        // data bytes and 2 CRC bytes make 14. For initialise it is 4 + 2 + 6 + 2, also 14.
        QTest::newRow("read CH0") << 1 << 0x49 << bytes({0x00}) << bytes({0x01, 0x49, 0x00, 0x90, 0x17}) << 5
                                  << 14 << 1 << 100;
        QTest::newRow("initialise") << 1 << 0x30 << ByteVector{} << bytes({0x01, 0x30, 0x34, 0x00}) << 6 << 14
                                    << 200 << 200;
        // Request data travels last byte first: 11 22 33 goes out as 33 22 11 behind the address
        // and function code. With a one-byte reply the count is 7 + 5 = 12.
        ByteVector reversed = bytes({0x07, 0x42, 0x33, 0x22, 0x11});
        const std::uint16_t crc = crc16(reversed.data(), reversed.size());
        reversed.push_back(static_cast<unsigned char>(crc >> 8));
        reversed.push_back(static_cast<unsigned char>(crc & 0xFF));
        QTest::newRow("request reversed")
            << 7 << 0x42 << bytes({0x11, 0x22, 0x33}) << reversed << 1 << 12 << 200 << 200;
    }
    void requestFrame() {
        QFETCH(int, address);
        QFETCH(int, functionCode);
        QFETCH(ByteVector, request);
        QFETCH(ByteVector, frame);
        QFETCH(int, replyLength);
        QFETCH(int, expectedCount);
        QFETCH(int, gap);
        QFETCH(int, timeout);

        ScriptedPort port;
        run(port, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(functionCode), request,
            static_cast<std::uint16_t>(replyLength));
        QCOMPARE(port.lastFrame, frame);
        QCOMPARE(int(port.expected), expectedCount);
        QCOMPARE(int(port.gap), gap);
        QCOMPARE(int(port.timeout), timeout);
        QCOMPARE(int(port.reserved), 2);
    }

    void timingClasses_data() {
        QTest::addColumn<int>("functionCode");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("timeout");
        for (const sCommand& c : commandTable) {
            // The slow codes are written out here instead of being asked of the code under test,
            // so a command that moves to the other class fails its row.
            const bool slow = c.functionCode == 0x30 || c.functionCode == 0x42 || c.functionCode == 0x1F;
            QTest::addRow("fc%02X", c.functionCode)
                << int(c.functionCode) << (slow ? 200 : 1) << (slow ? 200 : 100);
        }
    }
    void timingClasses() {
        QFETCH(int, functionCode);
        QFETCH(int, gap);
        QFETCH(int, timeout);
        const sTimingClass t = timingClassFor(static_cast<std::uint8_t>(functionCode));
        QCOMPARE(int(t.gapMs), gap);
        QCOMPARE(int(t.timeoutMs), timeout);
    }

    // Echo and reply as the port returns them, judged row by row.
    void replyAcceptance_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("portStatus");
        QTest::addColumn<ByteVector>("reply");
        QTest::addColumn<bool>("withEcho");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<ByteVector>("replyData");
        QTest::addColumn<bool>("crcLine");
        QTest::addColumn<int>("verdict");

        // A refused reply still hands over its data, so rows such as the wrong address expect
        // hostOrder although accepted is false.
        const ByteVector data = bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
        const ByteVector hostOrder = bytes({0xEE, 0xDD, 0xCC, 0xBB, 0xAA});
        QTest::newRow("valid, reversed into host order")
            << 5 << 1 << replyFrame(5, 0x49, data) << true << true << hostOrder << false
            << int(eReplyVerdict::Valid);
        QTest::newRow("non-bus address takes any reply address")
            << 250 << 1 << replyFrame(7, 0x49, data) << true << true << hostOrder << false
            << int(eReplyVerdict::Valid);
        QTest::newRow("other address refused") << 5 << 1 << replyFrame(7, 0x49, data) << true << false
                                               << hostOrder << false << int(eReplyVerdict::WrongAddress);
        // 0xC9 is 0x49 with the top bit set, which marks an exception; its single data byte is the
        // error code.
        QTest::newRow("exception leaves the code in byte 0")
            << 5 << 1 << replyFrame(5, 0xC9, bytes({0x02})) << true << false << bytes({0x02}) << false
            << int(eReplyVerdict::Exception);
        QTest::newRow("other function code") << 5 << 1 << replyFrame(5, 0x4A, data) << true << false
                                             << hostOrder << false << int(eReplyVerdict::WrongFunction);
        // The tests run in order: address, exception bit, function code, CRC, length.
        QTest::newRow("exception from another address")
            << 5 << 1 << replyFrame(7, 0xC9, bytes({0x02})) << true << false << bytes({0x02}) << false
            << int(eReplyVerdict::WrongAddress);
        // Flipping the last byte spoils the CRC. The verdict stays Exception, as that test comes
        // first, yet the CRC line is still expected: a mismatch is reported even where it does not
        // decide the verdict.
        ByteVector badException = replyFrame(5, 0xC9, bytes({0x02}));
        badException.back() ^= 0xFF;
        QTest::newRow("exception with a bad CRC") << 5 << 1 << badException << true << false << bytes({0x02})
                                                  << true << int(eReplyVerdict::Exception);
        // Two faults at once: three data bytes instead of five, and zeros for a CRC. CrcMismatch
        // shows that the CRC is tested before the length.
        QTest::newRow("short reply with a bad CRC")
            << 5 << 1 << ByteVector{5, 0x49, 1, 2, 3, 0, 0} << true << false << bytes({3, 2, 1}) << true
            << int(eReplyVerdict::CrcMismatch);
        ByteVector swapped = replyFrame(5, 0x49, data);
        std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
        QTest::newRow("swapped CRC") << 5 << 1 << swapped << true << false << hostOrder << true
                                     << int(eReplyVerdict::CrcMismatch);
        QTest::newRow("wrong length") << 5 << 1 << replyFrame(5, 0x49, bytes({1, 2, 3, 4})) << true << false
                                      << bytes({4, 3, 2, 1}) << false << int(eReplyVerdict::WrongLength);
        // Nine bytes arrive, and the first five are taken for the echo. The four left have no room
        // for data beside address, function code and CRC, so the reply length stays untouched.
        QTest::newRow("reply without echo is too short")
            << 5 << 1 << replyFrame(5, 0x49, data) << false << false << ByteVector{} << false
            << int(eReplyVerdict::NoReply);
        // The bytes decide, not the status: a complete reply is accepted although the port
        // reported failure.
        QTest::newRow("failed port status but a valid reply")
            << 5 << 0 << replyFrame(5, 0x49, data) << true << true << hostOrder << false
            << int(eReplyVerdict::Valid);
    }
    void replyAcceptance() {
        QFETCH(int, address);
        QFETCH(int, portStatus);
        QFETCH(ByteVector, reply);
        QFETCH(bool, withEcho);
        QFETCH(bool, accepted);
        QFETCH(ByteVector, replyData);
        QFETCH(bool, crcLine);
        QFETCH(int, verdict);

        const ByteVector request = bytes({0x00});
        const ByteVector frame =
            buildRequestFrame(static_cast<std::uint8_t>(address), 0x49, request.data(), 1);
        ScriptedPort port;
        port.script.push_back(
            {static_cast<unsigned char>(portStatus), withEcho ? concat(frame, reply) : reply});
        StreamCapture err;
        Outcome o;
        {
            StdCapture stdErr(stderr);
            o = run(port, static_cast<std::uint8_t>(address), 0x49, request, 5, err.file());
        }

        QCOMPARE(port.calls, 1);
        std::uint8_t area[COMMAND_DATA_SIZE];
        std::uint16_t length = 0;
        const ByteVector received = withEcho ? concat(frame, reply) : reply;
        // runBusTransaction gives back just true or false, so the same bytes are judged once more
        // on their own to see which test refused them.
        QCOMPARE(
            int(judgeReply(frame.size(), static_cast<std::uint8_t>(address), 0x49, 5, received, area, &length)
                    .verdict),
            verdict);
        QCOMPARE(o.result, accepted);
        QCOMPARE(int(o.ok), accepted ? 1 : 0);
        if (replyData.empty()) {
            QCOMPARE(int(o.replyLength), 0xBEEF); // too little arrived: left as it was
        } else {
            QCOMPARE(int(o.replyLength), int(replyData.size()));
            QCOMPARE(ByteVector(o.reply, o.reply + o.replyLength), replyData);
        }
        const std::uint16_t good = crc16(reply.data(), reply.size() - 2);
        const QString line =
            QString::asprintf("J 001234: CRC miss-match (received 0x%04X, should be 0x%04X)\n",
                              reply[reply.size() - 2] << 8 | reply[reply.size() - 1], good);
        QCOMPARE(err.text(), crcLine ? line : QString());
    }

    // Only a failed port status with nothing received is sent again: four
    // attempts in all, the first three each with their "Trsc error" line.
    void retries_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three failures, then a reply") << 3 << true;
        QTest::newRow("silent for good") << 4 << false;
    }
    void retries() {
        QFETCH(int, failures);
        QFETCH(bool, accepted);
        const ByteVector request = bytes({0x00});
        const ByteVector frame = buildRequestFrame(1, 0x49, request.data(), 1);
        ScriptedPort port;
        for (int i = 0; i < failures; ++i)
            port.script.push_back({0, {}});
        // With four failures this good answer is fifth in line and must remain unused; if it were
        // fetched, the result would turn true and the call count would be 5.
        port.script.push_back({1, concat(frame, replyFrame(1, 0x49, bytes({1, 2, 3, 4, 5})))});

        StdCapture stdErr(stderr);
        const Outcome o = run(port, 1, 0x49, request, 5);
        const QString text = stdErr.text();

        QCOMPARE(port.calls, std::min(failures + 1, 4));
        QCOMPARE(o.result, accepted);
        QCOMPARE(int(o.ticket), port.calls);
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(lines[i].startsWith(QString("J 001234: Trsc error %1 @ ").arg(i + 1)),
                     qPrintable(lines[i]));
            // 073 is 0x49 in decimal. The 9 leaves out the echo: address, function code, 5 data
            // bytes and 2 CRC bytes.
            QVERIFY2(lines[i].endsWith("[fc=073 0/9 bytes]"), qPrintable(lines[i]));
        }
    }

    // A failed status that brought bytes is not sent again; a bare exception
    // reply without the echo still hands its code to the caller.
    void failedWithBytesIsNotRetried() {
        // 0xB0 is 0x30 with the exception bit. The five bytes arrive without the four-byte echo
        // before them, and the code 32 must still reach byte 0 of the reply with length 1.
        ScriptedPort port;
        port.script.push_back({0, replyFrame(1, 0xB0, bytes({32}))});
        // A second attempt would take this answer; the call count of 1 shows that none was made.
        port.script.push_back({1, {}});
        StdCapture stdErr(stderr);
        const Outcome o = run(port, 1, 0x30, {}, 6);
        QCOMPARE(port.calls, 1);
        QVERIFY(!o.result);
        QCOMPARE(int(o.ok), 0);
        QCOMPARE(int(o.replyLength), 1);
        QCOMPARE(int(o.reply[0]), 32);
        QVERIFY(stdErr.text().contains("Trsc error 1 @ "));
    }

    // More data than a reply area holds is refused, never copied past it.
    void oversizedReplyRefused() {
        // Behind an echo of 5 bytes 195 are left, and 191 of them would be data. The zeros also
        // carry the wrong address, yet the verdict is WrongLength, so the size is tested before
        // the address.
        ByteVector received(200, 0);
        // Eight spare bytes follow the reply area; the first of them keeps 0x77 unless the copy
        // runs past the end.
        std::uint8_t reply[COMMAND_DATA_SIZE + 8];
        std::memset(reply, 0x77, sizeof reply);
        std::uint16_t length = 99;
        const sReplyJudgement j = judgeReply(5, 1, 0x49, 0, received, reply, &length);
        QCOMPARE(int(j.verdict), int(eReplyVerdict::WrongLength));
        QCOMPARE(int(length), 0);
        QCOMPARE(int(reply[COMMAND_DATA_SIZE]), 0x77);
    }
};

PELVORA_TEST_MAIN_CORE(TestBusFrame)
#include "tst_busframe.moc"
