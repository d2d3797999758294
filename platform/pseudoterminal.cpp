/*
 * Opens a pseudo-terminal pair in raw mode and moves bytes through its master with waits bounded
 * by poll. open() has to succeed first: while master is -1, read() and write() fail at once, and
 * closeMaster() puts that value back.
 */
#include "pseudoterminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    if (heldSlave >= 0) ::close(heldSlave);
}

bool PseudoTerminal::open() {
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return false;
    char name[128];
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
        ::close(m);
        return false;
    }
    // Non-blocking mode makes a full line answer EAGAIN, so that write() waits in poll with a
    // limit instead of inside ::write.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    // A cooked line would hold bytes back until a newline and echo them.
    makeRaw(m);
    heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (heldSlave < 0) {
        ::close(m);
        return false;
    }
    makeRaw(heldSlave);
    path = name;
    master = m;
    return true;
}

int PseudoTerminal::read(unsigned char* data, size_t max, int timeoutMs) {
    const int m = master.load();
    if (m < 0) return -1;
    pollfd p{m, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    const ssize_t n = ::read(m, data, max);
    if (n > 0) return int(n);
    // Readiness without bytes or an interrupted call counts as nothing received; end of file and
    // other errors give -1.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1;
}

bool PseudoTerminal::write(const unsigned char* data, size_t length) {
    const int m = master.load();
    if (m < 0) return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{m, POLLOUT, 0};
        // Each wait for room lasts at most 1000 ms. On false, part of the data may already have
        // been sent.
        if (poll(&p, 1, 1000) <= 0) return false;
    }
    return true;
}

bool PseudoTerminal::holdSlaveOutput(bool on) {
    // The slave descriptors share one terminal, so the port's writes stop too.
    return heldSlave >= 0 && tcflow(heldSlave, on ? TCOOFF : TCOON) == 0;
}

void PseudoTerminal::closeMaster() {
    // The exchange hands the descriptor to one caller only, so a repeated call, such as the
    // destructor's, closes nothing twice.
    const int m = master.exchange(-1);
    if (m >= 0) ::close(m);
}

} // namespace platform
