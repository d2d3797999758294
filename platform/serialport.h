#pragma once
// One serial port of the PC, named by its device path ("/dev/ttyUSB0",
// "/dev/ttyS0", "/dev/ttyACM0", "/dev/pts/3"). Every call records its failure
// as the thread's last error (syserror.h) and returns false.
//
// A port is opened exclusively and never becomes the controlling terminal.
// Reads and writes are bounded by the port's time-outs; a read that times out
// succeeds with the bytes that arrived.

#include "syserror.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

enum : unsigned char { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };
enum : unsigned char { STOP_BITS_ONE = 0, STOP_BITS_TWO = 2 };

struct LineSettings {
    int baudRate = 9600;
    unsigned char dataBits = 8;
    unsigned char parity = PARITY_NONE;
    unsigned char stopBits = STOP_BITS_ONE;
    bool ctsOutFlow = false;
    bool dsrOutFlow = false;
    bool dtrOn = false;
    bool rtsOn = false;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
};

// All in milliseconds. A read ends when readTotalConstantMs +
// readTotalMultiplierMs x (bytes asked) have passed, or earlier when the gap
// after a received byte exceeds readIntervalMs (0: no such limit); a write has
// writeTotalConstantMs + writeTotalMultiplierMs x (bytes) to finish. Both are
// always bounded: totals of 0 take only what is possible at once.
struct Timeouts {
    unsigned readIntervalMs = 0;
    unsigned readTotalMultiplierMs = 0;
    unsigned readTotalConstantMs = 0;
    unsigned writeTotalMultiplierMs = 0;
    unsigned writeTotalConstantMs = 0;
};

class SerialPort {
  public:
    enum Access { ReadOnly, ReadWrite };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Only an existing terminal device is opened; anything else (a regular
    // file, a FIFO, another kind of device) fails as "no such port" without
    // being opened. A port that someone else holds fails as "access denied".
    bool open(const std::string& name, Access access);
    void close();
    bool isOpen() const { return fd >= 0; }

    // The kernel's terminal buffers are fixed and larger than what the port
    // asks for, so the sizes are only checked.
    bool setQueueSizes(unsigned inputBytes, unsigned outputBytes);

    bool getLineSettings(LineSettings& settings);
    bool setLineSettings(const LineSettings& settings);

    bool getTimeouts(Timeouts& timeouts);
    bool setTimeouts(const Timeouts& timeouts);

    // Discards what is waiting to be sent and what has arrived unread.
    bool purge();

    // Writes all bytes within the write time-out and waits until they are out.
    // Running out of time is no failure: `written` tells how far it got.
    bool write(const unsigned char* data, size_t length, size_t* written);

    // Reads up to `length` bytes within the read time-outs.
    bool read(unsigned char* data, size_t length, size_t* got);

    // Line errors are not kept on the port on this system; only checks that
    // the port is open.
    bool clearErrors();

  private:
    bool requireOpen();
    // Has the driver report the port readable only once `count` bytes are in
    // (at most 255), instead of at every byte.
    void wakeAfter(size_t count);
    // Follows a reply that was slept for and came in full: `late` is how long
    // after the line's pace its end was seen.
    void learnReplyLag(bool wokenForRest, std::chrono::steady_clock::duration late);

    int fd = -1;
    Timeouts current;
    // The driver's current wake-up count; 0 before the line is set up.
    unsigned char wakeCount = 0;
    // One character's time on the line as set (0 before it is set), and when
    // the last write began: an echo and a reply cannot come faster.
    std::chrono::nanoseconds characterTime{0};
    std::chrono::steady_clock::time_point writeStarted{};
    // The last reply seen arrive came no faster than the line carries: the
    // next is slept for without waking at its first byte. Only a line faster
    // than its setting (a pseudo-terminal) is watched byte by byte.
    bool lineAtPace = false;
    // How long after the line's pace the last replies' ends came: a
    // transmitter's turn-around, an adapter's buffering. A reply at pace is
    // slept for that much longer, so that its last bytes do not each wake the
    // reader.
    std::chrono::nanoseconds replyLag{0};
};

} // namespace platform
