#pragma once
// One request/reply exchange with a J-series transmitter: the request frame,
// the timing class of its function code, and the judgement of what came back
// (echo dropped by count, then address, exception bit, function code, CRC and
// length, in that order). The port itself is reached through a callable with
// the signature of cSerial::transactionVec, so the rules here run without one.

#include "commandtable.h"
#include "j3block.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using ByteVector = std::vector<unsigned char>;

// status = exchange(request, received, expectedCount, gapMs, reserved, timeoutMs, ticket, verbose)
using BusExchange =
    std::function<unsigned char(const ByteVector&, ByteVector&, unsigned short, unsigned short,
                                unsigned short, unsigned short, unsigned short*, unsigned char)>;

constexpr int BUS_ATTEMPTS = 4;
constexpr unsigned char BUS_STATUS_OK = 1;
constexpr unsigned short BUS_RESERVED_ARGUMENT = 2;

struct sTimingClass {
    unsigned short gapMs;
    unsigned short timeoutMs;
};

// Initialisation, bus-address and coefficient writes get 200 ms for both;
// everything else a 1 ms gap and a 100 ms read time-out.
sTimingClass timingClassFor(std::uint8_t functionCode);

// Address, function code (bit 7 cleared), the request area from its last byte
// to its first, CRC high byte, CRC low byte.
ByteVector buildRequestFrame(std::uint8_t address, std::uint8_t functionCode, const std::uint8_t* request,
                             std::uint16_t requestLength);

// The echo of the frame plus a complete reply.
unsigned short expectedReceiveCount(std::size_t frameLength, std::uint16_t replyLength);

enum class eReplyVerdict {
    Valid,
    NoReply, // no more than the echo and a reply header arrived
    WrongAddress,
    Exception, // bit 7 of the function code set: reply byte 0 holds the error code
    WrongFunction,
    CrcMismatch,
    WrongLength,
};

struct sReplyJudgement {
    eReplyVerdict verdict = eReplyVerdict::NoReply;
    // The CRC is compared whenever a reply was stored, before the other
    // tests: a difference is reported even when an earlier test refuses it.
    bool crcCompared = false;
    std::uint16_t receivedCrc = 0;
    std::uint16_t computedCrc = 0;
    bool crcMismatch() const { return crcCompared && receivedCrc != computedCrc; }
};

// Judges what the port returned for a frame of `frameLength` bytes. Unless
// too little arrived, the reply data are stored into `reply` (capacity
// COMMAND_DATA_SIZE) last byte first, so multi-byte values land in host order,
// and `replyLength` is set, also when the reply is then refused.
// `expectedReplyLength` 0 accepts any length.
sReplyJudgement judgeReply(std::size_t frameLength, std::uint8_t address, std::uint8_t functionCode,
                           std::uint16_t expectedReplyLength, const ByteVector& received, std::uint8_t* reply,
                           std::uint16_t* replyLength);

struct sBusRequest {
    std::uint8_t address = 0;
    std::uint8_t functionCode = 0;
    const std::uint8_t* request = nullptr;
    std::uint16_t requestLength = 0;
    std::uint16_t expectedReplyLength = 0;
};

struct sBusResult {
    std::uint8_t* reply = nullptr; // COMMAND_DATA_SIZE bytes
    std::uint16_t* replyLength = nullptr;
    std::uint8_t* ok = nullptr;
    std::uint16_t* ticket = nullptr;
};

// The whole exchange, sent again (up to 4 attempts, 1 ms apart) only while
// the port reports a failed transaction and nothing arrived. A failed attempt
// before the last writes the "Trsc error" line to standard error; a CRC
// difference writes its line to `err` (standard error when null). Returns
// whether a valid reply arrived; *ok says the same.
bool runBusTransaction(const BusExchange& exchange, const sBusRequest& request, const sBusResult& result,
                       const std::string& tag, FILE* err);
