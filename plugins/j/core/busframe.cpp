#include "busframe.h"

#include "crc16.h"
#include "diag.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <chrono>
#include <thread>

sTimingClass timingClassFor(std::uint8_t functionCode) {
    switch (functionCode) {
    case 0x30:
    case 0x42:
    case 0x1F:
        return {200, 200};
    default:
        return {1, 100};
    }
}

ByteVector buildRequestFrame(std::uint8_t address, std::uint8_t functionCode, const std::uint8_t* request,
                             std::uint16_t requestLength) {
    ByteVector frame;
    frame.reserve(requestLength + 4u);
    frame.push_back(address);
    frame.push_back(functionCode & 0x7F);
    for (int i = requestLength - 1; i >= 0; --i)
        frame.push_back(request[i]);
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc & 0xFF));
    return frame;
}

unsigned short expectedReceiveCount(std::size_t frameLength, std::uint16_t replyLength) {
    return static_cast<unsigned short>(frameLength + replyLength + 4);
}

sReplyJudgement judgeReply(std::size_t frameLength, std::uint8_t address, std::uint8_t functionCode,
                           std::uint16_t expectedReplyLength, const ByteVector& received, std::uint8_t* reply,
                           std::uint16_t* replyLength) {
    sReplyJudgement judgement;
    if (received.size() <= frameLength + 4) return judgement;

    // The adapter gives the frame back first; it is dropped by count, unread.
    const unsigned char* answer = received.data() + frameLength;
    const std::size_t answerLength = received.size() - frameLength;
    const std::size_t dataLength = answerLength - 4;

    *replyLength = 0;
    if (dataLength > COMMAND_DATA_SIZE) {
        judgement.verdict = eReplyVerdict::WrongLength;
        return judgement;
    }
    for (std::size_t i = 0; i < dataLength; ++i)
        reply[i] = answer[2 + dataLength - 1 - i];
    *replyLength = static_cast<std::uint16_t>(dataLength);

    judgement.crcCompared = true;
    judgement.computedCrc = crc16(answer, answerLength - 2);
    judgement.receivedCrc =
        static_cast<std::uint16_t>((answer[answerLength - 2] << 8) | answer[answerLength - 1]);

    if (answer[0] != address && address != NON_BUS_ADDRESS)
        judgement.verdict = eReplyVerdict::WrongAddress;
    else if (answer[1] & 0x80)
        judgement.verdict = eReplyVerdict::Exception;
    else if (answer[1] != functionCode)
        judgement.verdict = eReplyVerdict::WrongFunction;
    else if (judgement.computedCrc != judgement.receivedCrc)
        judgement.verdict = eReplyVerdict::CrcMismatch;
    else if (expectedReplyLength != 0 && expectedReplyLength != dataLength)
        judgement.verdict = eReplyVerdict::WrongLength;
    else
        judgement.verdict = eReplyVerdict::Valid;
    return judgement;
}

namespace {

void printTransactionError(const std::string& tag, int attempt, std::uint8_t functionCode,
                           std::size_t received, unsigned expected) {
    const QByteArray date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toUtf8();
    const QByteArray time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toUtf8();
    diag::print(stderr, "%s: Trsc error %d @ %s %s [fc=%03d %d/%d bytes]\n", tag.c_str(), attempt,
                date.constData(), time.constData(), functionCode, static_cast<int>(received),
                static_cast<int>(expected));
}

} // namespace

bool runBusTransaction(const BusExchange& exchange, const sBusRequest& request, const sBusResult& result,
                       const std::string& tag, FILE* err) {
    *result.ok = 0;
    const ByteVector frame =
        buildRequestFrame(request.address, request.functionCode, request.request, request.requestLength);
    const sTimingClass timing = timingClassFor(request.functionCode);
    const unsigned short expectedCount = expectedReceiveCount(frame.size(), request.expectedReplyLength);

    ByteVector received;
    bool failedWithBytes = false;
    for (int attempt = 1;; ++attempt) {
        const unsigned char status = exchange(frame, received, expectedCount, timing.gapMs,
                                              BUS_RESERVED_ARGUMENT, timing.timeoutMs, result.ticket, 0);
        *result.ok = status == BUS_STATUS_OK ? 1 : 0;
        if (status == BUS_STATUS_OK || attempt >= BUS_ATTEMPTS) break;
        printTransactionError(tag, attempt, request.functionCode, received.size(),
                              request.expectedReplyLength + 4u);
        if (!received.empty()) {
            *result.replyLength = 0;
            failedWithBytes = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // A failed transaction that brought a bare exception reply (no echo, so
    // its second byte carries bit 7): the code is the byte after it.
    if (failedWithBytes && received.size() > frame.size() && received.size() <= frame.size() + 4 &&
        (received[1] & 0x80)) {
        result.reply[0] = received[2];
        *result.replyLength = 1;
    }

    const sReplyJudgement judgement =
        judgeReply(frame.size(), request.address, request.functionCode, request.expectedReplyLength, received,
                   result.reply, result.replyLength);
    if (judgement.crcMismatch())
        diag::print(diag::errOr(err), "%s: CRC miss-match (received 0x%04X, should be 0x%04X)\n", tag.c_str(),
                    judgement.receivedCrc, judgement.computedCrc);
    *result.ok = judgement.verdict == eReplyVerdict::Valid ? 1 : 0;
    return *result.ok == 1;
}
