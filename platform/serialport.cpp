#include "serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned ptySlaveFirstMajor = 136;
constexpr unsigned ptySlaveLastMajor = 143;
constexpr unsigned consoleMajor = 5;        // /dev/tty, /dev/console, /dev/ptmx
constexpr unsigned virtualConsoleMajor = 4; // minors below 64 are screens, from 64 on ttyS
constexpr unsigned firstSerialMinorOnMajor4 = 64;
constexpr unsigned maxQueueBytes = 65536;

bool fail(unsigned code, int sysErrno) {
    setLastError(code, sysErrno);
    return false;
}

bool failErrno(int sysErrno) {
    return fail(codeForErrno(sysErrno), sysErrno);
}

// Decided before opening: opening some devices has effects of its own, and
// a name from stored settings must never make bus frames land in a file.
bool isSerialTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const unsigned maj = major(st.st_rdev);
    const unsigned min = minor(st.st_rdev);
    if (maj >= ptySlaveFirstMajor && maj <= ptySlaveLastMajor) return true; // not listed in sysfs
    if (maj == consoleMajor) return false;
    if (maj == virtualConsoleMajor && min < firstSerialMinorOnMajor4) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", maj, min);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return std::strcmp(slash ? slash + 1 : target, "tty") == 0;
}

speed_t speedFor(int baudRate) {
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

int baudFor(speed_t speed) {
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400})
        if (speedFor(baud) == speed) return baud;
    return 0;
}

tcflag_t sizeFlagFor(unsigned char dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return 0;
    }
}

unsigned char dataBitsFor(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// Milliseconds to `deadline`, rounded up so that poll never returns early.
int msUntil(Clock::time_point deadline) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (us <= 0) return 0;
    return int((us + 999) / 1000);
}

// Modem lines cannot be switched on a pseudo-terminal; that is no failure.
void setModemLine(int fd, int line, bool on) {
    int bits = line;
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

} // namespace

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open(const std::string& name, Access access) {
    close();
    struct stat named {};
    if (name.empty()) return fail(ERROR_NO_SUCH_PORT, ENOENT);
    if (::stat(name.c_str(), &named) != 0) {
        const int e = errno;
        return fail(e == ENOENT || e == ENOTDIR ? ERROR_NO_SUCH_PORT : codeForErrno(e), e);
    }
    if (!isSerialTerminal(named)) return fail(ERROR_NO_SUCH_PORT, ENODEV);

    // Without O_NOCTTY the port could become our controlling terminal, and
    // without O_NONBLOCK a line without carrier can hold open() for ever.
    const int mode = access == ReadOnly ? O_RDONLY : O_RDWR;
    const int f = ::open(name.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        const int e = errno;
        // A node whose hardware is missing is no port either.
        const bool missing = e == ENOENT || e == ENXIO || e == ENODEV || e == EIO;
        return fail(missing ? ERROR_NO_SUCH_PORT : codeForErrno(e), e);
    }
    struct stat opened {};
    if (fstat(f, &opened) != 0 || opened.st_rdev != named.st_rdev || !S_ISCHR(opened.st_mode) || !isatty(f)) {
        ::close(f);
        return fail(ERROR_NO_SUCH_PORT, ENODEV);
    }
    // TIOCEXCL keeps other programs out but not root; the lock covers us too.
    if (flock(f, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(f);
        return fail(ERROR_ACCESS_DENIED, e == EWOULDBLOCK ? EBUSY : e);
    }
    ioctl(f, TIOCEXCL);

    // A port without carrier detect must not hang up or block.
    termios t{};
    if (tcgetattr(f, &t) == 0) {
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(f, TCSANOW, &t);
    }
    fd = f;
    current = Timeouts{};
    wakeCount = 0;
    lineAtPace = false;
    replyLag = std::chrono::nanoseconds::zero();
    setLastError(ERROR_NONE, 0);
    return true;
}

void SerialPort::close() {
    if (fd < 0) return;
    // Unsent bytes would make close() wait for them.
    tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    fd = -1;
}

bool SerialPort::requireOpen() {
    if (fd >= 0) return true;
    return fail(ERROR_INVALID_HANDLE, EBADF);
}

bool SerialPort::setQueueSizes(unsigned inputBytes, unsigned outputBytes) {
    if (!requireOpen()) return false;
    if (inputBytes == 0 || outputBytes == 0 || inputBytes > maxQueueBytes || outputBytes > maxQueueBytes)
        return fail(ERROR_INVALID_SETTING, EINVAL);
    return true;
}

bool SerialPort::getLineSettings(LineSettings& settings) {
    if (!requireOpen()) return false;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return failErrno(errno);
    settings.baudRate = baudFor(cfgetospeed(&t));
    settings.dataBits = dataBitsFor(t.c_cflag);
    settings.parity = !(t.c_cflag & PARENB) ? PARITY_NONE : (t.c_cflag & PARODD) ? PARITY_ODD : PARITY_EVEN;
    settings.stopBits = (t.c_cflag & CSTOPB) ? STOP_BITS_TWO : STOP_BITS_ONE;
    settings.ctsOutFlow = (t.c_cflag & CRTSCTS) != 0;
    settings.dsrOutFlow = false;
    settings.xonXoffOut = (t.c_iflag & IXON) != 0;
    settings.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) lines = 0;
    settings.dtrOn = (lines & TIOCM_DTR) != 0;
    settings.rtsOn = (lines & TIOCM_RTS) != 0;
    return true;
}

bool SerialPort::setLineSettings(const LineSettings& settings) {
    if (!requireOpen()) return false;
    const speed_t speed = speedFor(settings.baudRate);
    const tcflag_t size = sizeFlagFor(settings.dataBits);
    const bool parityKnown = settings.parity <= PARITY_EVEN;
    const bool stopKnown = settings.stopBits == STOP_BITS_ONE || settings.stopBits == STOP_BITS_TWO;
    // DSR output flow control has no counterpart in the terminal driver.
    if (speed == B0 || size == 0 || !parityKnown || !stopKnown || settings.dsrOutFlow)
        return fail(ERROR_INVALID_SETTING, EINVAL);

    termios t{};
    if (tcgetattr(fd, &t) != 0) return failErrno(errno);
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= size | CLOCAL | CREAD;
    if (settings.parity != PARITY_NONE) t.c_cflag |= PARENB;
    if (settings.parity == PARITY_ODD) t.c_cflag |= PARODD;
    if (settings.stopBits == STOP_BITS_TWO) t.c_cflag |= CSTOPB;
    if (settings.ctsOutFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.xonXoffOut) t.c_iflag |= IXON;
    if (settings.xonXoffIn) t.c_iflag |= IXOFF;
    // Reads are timed with poll; the driver's own timer counts in 100 ms steps.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return fail(ERROR_INVALID_SETTING, EINVAL);
    if (tcsetattr(fd, TCSANOW, &t) != 0) return failErrno(errno);
    wakeCount = 0;
    // Start bit, data bits, parity bit and stop bits.
    const int bits = 1 + settings.dataBits + (settings.parity != PARITY_NONE ? 1 : 0) +
                     (settings.stopBits == STOP_BITS_TWO ? 2 : 1);
    characterTime = std::chrono::nanoseconds(bits * 1000000000LL / settings.baudRate);
    lineAtPace = false;
    replyLag = std::chrono::nanoseconds::zero();
    setModemLine(fd, TIOCM_DTR, settings.dtrOn);
    if (!settings.ctsOutFlow) setModemLine(fd, TIOCM_RTS, settings.rtsOn);
    return true;
}

bool SerialPort::getTimeouts(Timeouts& timeouts) {
    if (!requireOpen()) return false;
    timeouts = current;
    return true;
}

bool SerialPort::setTimeouts(const Timeouts& timeouts) {
    if (!requireOpen()) return false;
    current = timeouts;
    return true;
}

bool SerialPort::purge() {
    if (!requireOpen()) return false;
    if (tcflush(fd, TCIOFLUSH) != 0) return failErrno(errno);
    return true;
}

bool SerialPort::write(const unsigned char* data, size_t length, size_t* written) {
    size_t done = 0;
    if (written) *written = 0;
    if (!requireOpen()) return false;
    writeStarted = Clock::now();
    const auto deadline = writeStarted + std::chrono::milliseconds(current.writeTotalConstantMs +
                                                                   current.writeTotalMultiplierMs * length);
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            if (written) *written = done;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return failErrno(errno);
        const int waitMs = msUntil(deadline);
        if (waitMs == 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return failErrno(errno);
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT))
            return fail(ERROR_DEVICE_GONE, EIO);
    }
    // The reply window starts once the frame has left; a frame that did not
    // fit in time has nothing to wait for.
    if (done == length) {
        while (tcdrain(fd) != 0) {
            if (errno != EINTR) return failErrno(errno);
        }
    }
    return true;
}

bool SerialPort::read(unsigned char* data, size_t length, size_t* got) {
    size_t done = 0;
    if (got) *got = 0;
    if (!requireOpen()) return false;
    if (length == 0) return true;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(current.readTotalConstantMs +
                                                            current.readTotalMultiplierMs * length);
    auto lastByte = start;
    bool lineWaited = false;
    // Set when the rest was slept for: when the line would have carried it,
    // and whether it had to be woken for after all.
    std::optional<Clock::time_point> restDue;
    bool wokenForRest = false;
    while (done < length) {
        const ssize_t n = ::read(fd, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            if (got) *got = done;
            lastByte = Clock::now();
            continue;
        }
        // With VMIN and VTIME at 0 an empty line reads as 0 bytes; a line
        // that has hung up is told apart by poll below.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return failErrno(errno);
        int waitMs = msUntil(deadline);
        if (current.readIntervalMs > 0 && done > 0)
            waitMs = std::min(waitMs, msUntil(lastByte + std::chrono::milliseconds(current.readIntervalMs)));
        if (waitMs == 0) break;
        // At the line's pace every byte would wake a waiting reader. The
        // rest is given the time the line needs to carry it since the write
        // began, within the time-outs: from the first byte on, or at once on
        // a line already found at its pace. A line faster than its setting
        // (a pseudo-terminal) is not waited for.
        if (!lineWaited && (done > 0 || lineAtPace)) {
            lineWaited = true;
            const auto now = Clock::now();
            if (done > 0)
                lineAtPace = characterTime.count() > 0 &&
                             done <= static_cast<size_t>((now - writeStarted) / characterTime) + 1;
            // When the frame's last character has been carried in full.
            const auto lastDue = writeStarted + characterTime * static_cast<long long>(length);
            if (lineAtPace && lastDue + replyLag > now) {
                restDue = lastDue;
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(lastDue + replyLag - now, std::chrono::milliseconds(waitMs)));
                continue;
            }
        }
        if (restDue) wokenForRest = true;
        // The first byte starts the interval limit; after it, the rest is
        // awaited in one go, and a gap is measured from the last look.
        wakeAfter(done == 0 ? 1 : length - done);
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return failErrno(errno);
        // A hung-up line keeps polling readable while reads bring nothing.
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            const ssize_t last = ::read(fd, data + done, length - done);
            if (last <= 0) return fail(ERROR_DEVICE_GONE, last < 0 && errno != EAGAIN ? errno : EIO);
            done += size_t(last);
            if (got) *got = done;
            lastByte = Clock::now();
        }
    }
    if (restDue && done == length) learnReplyLag(wokenForRest, lastByte - *restDue);
    return true;
}

void SerialPort::learnReplyLag(bool wokenForRest, Clock::duration late) {
    using std::chrono::nanoseconds;
    if (wokenForRest) {
        // Later than thought. The end was seen at a wake-up, which comes
        // after it: half the way there is waited for next time, and at most
        // a character more a reply, so that one stalled reply does not hold
        // up the ones after it. Every wait too long costs the bus its time.
        const nanoseconds beyond = std::chrono::duration_cast<nanoseconds>(late) - replyLag;
        if (beyond > nanoseconds::zero()) replyLag += std::min(beyond / 2, characterTime);
    } else {
        // In full at the look, perhaps for a while: look a little sooner next
        // time, so that the wait follows replies that come sooner.
        replyLag -= replyLag / 8;
    }
}

void SerialPort::wakeAfter(size_t count) {
    // Reads stay non-blocking and take whatever has arrived; only poll waits
    // for the count. A wake-up per byte costs more than the byte's handling.
    const unsigned char wanted = static_cast<unsigned char>(std::min<size_t>(count, 255));
    if (wanted == wakeCount) return;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    t.c_cc[VMIN] = wanted;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) == 0) wakeCount = wanted;
}

bool SerialPort::clearErrors() {
    return requireOpen();
}

} // namespace platform
