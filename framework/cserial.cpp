/*
 * Runs request/reply exchanges on a serial port, with the device access of each exchange made on
 * the port's own thread. A caller's transaction packs the request behind a small header, queues it
 * through cThread and blocks for the result; the port thread unpacks it in processTransaction,
 * writes, then reads. Opening sets up the device before it starts the thread, and closing stops
 * the thread before it releases the device, so the exchange steps use the port without a lock. A
 * failed write makes the port thread close the device itself, which is why the name and the open
 * state are guarded by portMutex.
 */
#include "cserial.h"

#include "diag.h"
#include "threadtimers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned queueBytes = 2048;
// The timeouts that open installs on the device. Each read puts its own read timeouts in their
// place and restores them afterwards.
constexpr unsigned openIntervalMs = 10;
constexpr unsigned openConstantMs = 10;
constexpr unsigned perByteMs = 1;

// Measured on the steady clock, so a change of the system time cannot distort an elapsed time.
float msSince(Clock::time_point start) {
    return std::chrono::duration<float, std::milli>(Clock::now() - start).count();
}

const char* const plusLine = "\n\t\t +++++++++++++++++++++++++++++++++++++ \n";

} // namespace

cSerial::cSerial(const std::string& tag, FILE* out, FILE* err)
    : cThread(tag, out ? out : stdout, err ? err : stderr), comError(this) {
    diag::print(diagOut(), "cSerial @ 0x%08X: Version %.01f\n", logId(), version);
}

// Closing here, not only in the base destructor, stops the thread while the port and the
// overridden processTransaction it uses still exist.
cSerial::~cSerial() {
    close();
}

// Returns a copy made under the lock, because the port thread may swap the name away at any moment
// after a failed write.
std::string cSerial::portNameNow() const {
    std::lock_guard<std::mutex> guard(portMutex);
    return portName;
}

bool cSerial::open(const std::string& name) {
    if (name.empty()) return false;
    std::lock_guard<std::mutex> openClose(openCloseMutex);
    // A second open would otherwise leave the first device held and its thread running.
    bool wasOpen;
    {
        std::lock_guard<std::mutex> guard(portMutex);
        wasOpen = port.isOpen();
    }
    if (running || wasOpen) closeHeld();

    // The previous stop or failed write cleared this flag. Left false, waitForResult would stop
    // waiting at once and requests would be given up before they ran.
    enabled = true;
    {
        std::lock_guard<std::mutex> guard(portMutex);
        portName = name;
    }
    mode = MASTER;
    baudRate = 9600;
    dataBits = 8;
    stopBits = platform::STOP_BITS_ONE;
    frameBits = 10;
    parity = platform::PARITY_NONE;
    // One byte on the line takes 10 bits, a start bit, 8 data bits and a stop bit: 10 * 1000 /
    // 9600 is about 1.042 ms.
    frameTimeMs = frameBits * 1000.0f / baudRate;

    {
        // The outcome of this read-only attempt is ignored; the read/write open below alone
        // decides whether open goes on.
        platform::SerialPort probe;
        if (probe.open(name, platform::SerialPort::ReadOnly)) probe.close();
    }

    bool opened;
    {
        std::lock_guard<std::mutex> guard(portMutex);
        opened = port.open(name, platform::SerialPort::ReadWrite);
    }
    if (!opened) {
        comError.report(logId(), ("Open " + name).c_str());
        std::lock_guard<std::mutex> guard(portMutex);
        portName.clear();
        return false;
    }

    timeouts = platform::Timeouts{openIntervalMs, perByteMs, openConstantMs, perByteMs, openConstantMs};
    // A failure here is reported but does not end the open, unlike a failure to configure the
    // line.
    if (!port.setTimeouts(timeouts)) comError.report(logId(), "Setting TX/RX timeouts");

    if (!configureLine()) {
        char what[COM_ERROR_TEXT_SIZE];
        // Parity and stop bits are written out as 'N' and 1 here and in the message after success,
        // so both texts must follow any change to the settings above.
        std::snprintf(what, sizeof what, " An error occurred while opening %s (%d,%d,%c,%d)", name.c_str(),
                      baudRate, int(dataBits), 'N', 1);
        comError.report(logId(), what);
        // Returning false with the device still held would keep it locked.
        std::lock_guard<std::mutex> guard(portMutex);
        port.close();
        portName.clear();
        return false;
    }

    FILE* f = diagOut();
    diag::print(f, "cSerial @ 0x%08X: Opened %s (%d,%d,%c,%d)\n", logId(), name.c_str(), baudRate,
                int(dataBits), 'N', 1);
    diag::print(f, "cSerial @ 0x%08X: Frame size is %d bits on %s\n", logId(), int(frameBits), name.c_str());
    diag::print(f, "cSerial @ 0x%08X: Shortest frame handeling time is %.03f ms on %s\n", logId(),
                frameTimeMs, name.c_str());
    diag::print(f, "cSerial @ 0x%08X: Flushing TX and RX buffers on %s\n", logId(), name.c_str());

    if (!port.purge()) comError.report(logId(), "Flush TX/RX buffers");

    // Comes last because the thread uses the port and the line parameters without a lock.
    // startHandler waits a bounded time for the loop to begin, and its outcome is not checked
    // here; transaction tests `running` for each request.
    startHandler(THREAD_TRANSACTION, this, name + " MASTER");
    std::fflush(diagOut());
    std::fflush(diagErr());
    return true;
}

void cSerial::run() {
    // This thread keeps the line's pace: the gap before a frame and the wait
    // for its reply are bus time lost when they end late.
    platform::useExactTimers();
    cThread::run();
}

// Called by open before the thread starts. The current settings are read first and then changed,
// so any field not assigned here keeps the device's value. The first step that fails ends the
// setup, and open then releases the port.
bool cSerial::configureLine() {
    if (!port.setQueueSizes(queueBytes, queueBytes)) return false;
    if (!port.getLineSettings(lineSettings)) return false;
    lineSettings.baudRate = baudRate;
    lineSettings.dataBits = dataBits;
    lineSettings.parity = parity;
    lineSettings.stopBits = stopBits;
    lineSettings.ctsOutFlow = false;
    lineSettings.dsrOutFlow = false;
    lineSettings.dtrOn = false;
    lineSettings.rtsOn = false;
    // Software flow control has to stay off for binary data: the bytes 0x11 and 0x13 would
    // otherwise be taken as XON and XOFF instead of payload.
    lineSettings.xonXoffOut = false;
    lineSettings.xonXoffIn = false;
    return port.setLineSettings(lineSettings);
}

bool cSerial::close() {
    std::lock_guard<std::mutex> openClose(openCloseMutex);
    return closeHeld();
}

// The caller holds openCloseMutex. The thread is stopped before portMutex is taken, since its last
// exchange may itself need that mutex to close the port or read its name. If that exchange has
// already closed the port, or it was never open, there is nothing left to do and the result is
// false.
bool cSerial::closeHeld() {
    stopAndWait();
    std::string closedName;
    {
        std::lock_guard<std::mutex> guard(portMutex);
        if (portName.empty() || !port.isOpen()) return false;
        port.close();
        closedName.swap(portName);
    }
    diag::print(diagOut(), "cSerial @ 0x%08X: Closed '%s'\n", logId(), closedName.c_str());
    return true;
}

// Runs on the port thread, inside an exchange. It must not take openCloseMutex: a close under way
// holds that mutex while it waits for this very thread to end. The emptied name tells a later
// close that the work is done.
void cSerial::closeAfterFailedWrite() {
    // The loop ends after this exchange, and requesters stop waiting.
    running = false;
    // Requests still queued will not run any more. Their requesters look at this flag at least
    // every 100 ms and give up instead of sitting out the full result wait.
    enabled = false;
    std::string closedName;
    {
        std::lock_guard<std::mutex> guard(portMutex);
        port.close();
        closedName.swap(portName);
    }
    diag::print(diagOut(), "cSerial @ 0x%08X: Closed '%s'\n", logId(), closedName.c_str());
}

// Failures go to the error stream even with debug off; with debug on, everything goes to the
// normal output. The second time printed is the ideal line time: for 8 bytes asked to be sent at
// 9600 baud, 8 * 1.042 or about 8.33 ms. For a reply it is based on the bytes that arrived, not on
// those expected.
void cSerial::traceBytes(const char* direction, const char* verb, bool ok, const unsigned char* data,
                         int count, int asked, float elapsedMs) {
    FILE* f = debug ? diagOut() : diagErr();
    std::fprintf(f, "%s %s %s: %s %d/%d bytes in %.03f/%.03f ms:\nDATA: ", direction, portNameNow().c_str(),
                 ok ? "DEBUG" : "ERROR", verb, count, asked, elapsedMs,
                 (std::strcmp(direction, "TX") == 0 ? asked : count) * frameTimeMs);
    diag::printHexBytes(f, data, count);
    std::fputs(plusLine, f);
    std::fflush(f);
}

bool cSerial::write(const unsigned char* data, unsigned short length, float* ms, bool quiet) {
    // Bytes left over from an earlier exchange would otherwise be read as the start of this one's
    // reply.
    if (!port.purge()) comError.report(logId(), "Flush TX/RX buffers");

    const auto start = Clock::now();
    size_t written = 0;
    const bool called = port.write(data, length, &written);
    // Taken before any error is reported, so the time spent reporting is not counted as sending
    // time.
    const float elapsed = msSince(start);
    if (!called) comError.report(logId(), "TX");
    port.clearErrors();
    if (ms) *ms = elapsed;

    // Bytes that did not go out in time fail the exchange, whatever the
    // debug switch says: the reply to a partial frame is meaningless.
    const bool ok = called && written == length;
    if (!quiet && (!ok || debug)) traceBytes("TX", "Sent", ok, data, int(written), length, elapsed);
    return ok;
}

bool cSerial::writeVec(const std::vector<unsigned char>& data, float* ms, bool quiet) {
    // Without the cap the cast would wrap: 65537 bytes would become a length of 1.
    const size_t length = std::min<size_t>(data.size(), 0xFFFF);
    return write(data.data(), static_cast<unsigned short>(length), ms, quiet);
}

// Reads up to `expected` bytes under this exchange's own timeouts. A short or empty reply is not a
// failure in the return value: the caller judges it by `got`. False means that the old timeouts
// could not be restored or that timeoutMs was 0, even if bytes arrived.
bool cSerial::read(unsigned char* data, unsigned short* got, unsigned short expected,
                   unsigned short timeoutMs, float* ms, bool quiet) {
    unsigned short count = 0;
    if (got) *got = 0;
    const auto start = Clock::now();

    platform::Timeouts saved;
    bool timeoutsSet = port.getTimeouts(saved);
    if (timeoutsSet) {
        platform::Timeouts forRead = saved;
        forRead.readIntervalMs = timeoutMs;
        forRead.readTotalMultiplierMs = perByteMs;
        forRead.readTotalConstantMs = timeoutMs;
        timeoutsSet = port.setTimeouts(forRead);
    }
    if (!timeoutsSet) {
        comError.report(logId(), "Setting TX/RX timeouts");
    } else {
        // The cap matches the reply buffers used in this class, so `data` needs room for the
        // smaller of `expected` and TRANSACTION_DATA_SIZE.
        const size_t wanted = std::min<size_t>(expected, TRANSACTION_DATA_SIZE);
        size_t n = 0;
        if (!port.read(data, wanted, &n)) comError.report(logId(), "RX");
        count = static_cast<unsigned short>(n);
        if (got) *got = count;
    }

    const bool restored = port.setTimeouts(saved);
    if (!restored) comError.report(logId(), "Setting TX/RX timeouts");
    const float elapsed = msSince(start);
    if (ms) *ms = elapsed;

    if (!quiet && (!restored || debug)) traceBytes("RX", "Recv", restored, data, count, expected, elapsed);
    return timeoutMs != 0 && restored;
}

// The vector is replaced by whatever arrived, also when the result is false.
bool cSerial::readVec(std::vector<unsigned char>& data, unsigned short expected, unsigned short timeoutMs,
                      float* ms, bool quiet) {
    unsigned char area[TRANSACTION_DATA_SIZE];
    unsigned short got = 0;
    const bool ok = read(area, &got, expected, timeoutMs, ms, quiet);
    data.assign(area, area + got);
    return ok;
}

// Called by the transaction loop on the port thread, after the gap before the exchange has been
// waited out. The gap bytes in[2] and in[3] are therefore not read here.
unsigned char cSerial::processTransaction(sTransaction* buffer, void*) {
    // The length check also protects the subtraction below: 6 bytes minus a header of 7 would wrap
    // to 65535 as an unsigned short.
    if (!port.isOpen() || buffer->inputLength < SERIAL_REQUEST_HEADER) return TRANSACTION_ERROR;
    const unsigned char* in = buffer->input;
    // High byte first, as transaction packs it: the bytes 1 and 44 give 1 * 256 + 44 = 300.
    const unsigned short expected = static_cast<unsigned short>(in[0] << 8 | in[1]);
    const unsigned short timeoutMs = static_cast<unsigned short>(in[4] << 8 | in[5]);
    const bool quiet = in[6] == 1;

    const unsigned short txLength = static_cast<unsigned short>(buffer->inputLength - SERIAL_REQUEST_HEADER);
    // Remembered so that the check after the read can tell whether this exchange itself reported
    // an error.
    const unsigned errorsBefore = comError.errorCount();
    if (!write(in + SERIAL_REQUEST_HEADER, txLength, nullptr, quiet)) {
        closeAfterFailedWrite();
        return TRANSACTION_ERROR;
    }
    unsigned short got = 0;
    const bool readOk = read(buffer->output, &got, expected, timeoutMs, nullptr, quiet);
    // Set before the result is judged, so the requester receives the bytes that did arrive even
    // with an error status.
    buffer->outputLength = got;
    // Whether a transmitter answered is the bus's matter: the port worked
    // once its adapter gave back anything, its echo at least. A line that
    // gives nothing back may be one that is on its way out.
    if (comError.errorCount() == errorsBefore && got > 0) comError.endOutage();
    if (!readOk) return TRANSACTION_ERROR;

    const unsigned short lastCode = comError.code;
    if (debug || (lastCode != platform::ERROR_NONE && lastCode != platform::ERROR_OPERATION_ABORTED))
        diag::print(debug ? diagOut() : diagErr(), "cSerial @ 0x%08X: Timeout is set to %d ms\n", logId(),
                    int(timeoutMs));
    return TRANSACTION_OK;
}

// Runs on the caller's thread and blocks until the exchange is finished or given up. `rx` may be
// null; otherwise it needs room for the smaller of `expected` and TRANSACTION_DATA_SIZE, since the
// reply is copied without knowing its size. A gap of 0 makes addTransaction use the thread's idle
// delay instead.
unsigned char cSerial::transaction(const unsigned char* tx, unsigned short txLength, unsigned char* rx,
                                   unsigned short* rxLength, unsigned short expected, unsigned short gapMs,
                                   unsigned short /*reserved*/, unsigned short timeoutMs,
                                   unsigned short* ticket, unsigned char quiet) {
    if (rxLength) *rxLength = 0;
    if (!running) {
        diag::print(diagErr(), "cSerial @ 0x%08X: Transaction thread not running on %s\n", logId(),
                    portNameNow().c_str());
        return TRANSACTION_ERROR;
    }
    // Only the first limit: addTransaction counts the header as well and refuses a record longer
    // than TRANSACTION_DATA_SIZE, which comes back as 255 rather than 0.
    if (txLength > SERIAL_MAX_TX_LENGTH) {
        FILE* f = debug ? diagOut() : diagErr();
        std::fprintf(f, "cSerial @ 0x%08X: WARNING! %s Transaction buffer overflow (%d+2/%d bytes)\n",
                     logId(), portNameNow().c_str(), int(txLength), TRANSACTION_DATA_SIZE);
        std::fprintf(f, "INPUT @ %p DATA (%d bytes): ", static_cast<const void*>(tx), int(txLength));
        if (tx) diag::printHexBytes(f, tx, txLength);
        std::fputs(plusLine, f);
        std::fflush(f);
        return TRANSACTION_ERROR;
    }
    // A null pointer is accepted with length 0, as an empty vector may give one; the record then
    // holds just the header.
    if (!tx && txLength > 0) return TRANSACTION_ERROR;

    const size_t recordLength = size_t(txLength) + SERIAL_REQUEST_HEADER;
    // A failed allocation becomes an error status instead of an exception. The record may go when
    // this call returns, because addTransaction copies it into its ring buffer.
    std::unique_ptr<unsigned char[]> record(new (std::nothrow) unsigned char[recordLength]);
    if (!record) return TRANSACTION_ERROR;
    // This layout must stay in step with processTransaction: expected length, gap and timeout with
    // the high byte first, then the quiet flag, of which only the value 1 silences the trace.
    record[0] = static_cast<unsigned char>(expected >> 8);
    record[1] = static_cast<unsigned char>(expected & 0xFF);
    record[2] = static_cast<unsigned char>(gapMs >> 8);
    record[3] = static_cast<unsigned char>(gapMs & 0xFF);
    record[4] = static_cast<unsigned char>(timeoutMs >> 8);
    record[5] = static_cast<unsigned char>(timeoutMs & 0xFF);
    record[6] = quiet;
    if (txLength > 0) std::memcpy(record.get() + SERIAL_REQUEST_HEADER, tx, txLength);

    // A refused request (-1) reaches getOutput as ticket 65535, which it refuses in turn.
    const int queued = addTransaction(reinterpret_cast<const char*>(record.get()),
                                      static_cast<unsigned short>(recordLength), gapMs);
    const unsigned short queuedTicket = static_cast<unsigned short>(queued);
    if (ticket) *ticket = queuedTicket;
    return getOutput(queuedTicket, rx, rxLength);
}

unsigned char cSerial::transactionVec(const std::vector<unsigned char>& tx, std::vector<unsigned char>& rx,
                                      unsigned short expected, unsigned short gapMs, unsigned short reserved,
                                      unsigned short timeoutMs, unsigned short* ticket, unsigned char quiet) {
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 0;
    // Capped so that an oversized vector still meets the length check in transaction; a bare cast
    // would turn 65540 bytes into a request of 4.
    const size_t txLength = std::min<size_t>(tx.size(), 0xFFFF);
    const unsigned char status = transaction(tx.data(), static_cast<unsigned short>(txLength), reply, &length,
                                             expected, gapMs, reserved, timeoutMs, ticket, quiet);
    // transaction zeroes the length before anything else, so a refused request leaves `rx` empty
    // rather than holding an old reply.
    rx.assign(reply, reply + length);
    return status;
}
