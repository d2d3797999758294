/*
 * Opens a pseudo-terminal pair, puts its slave side into raw mode and watches the device for
 * closes. open() makes the master, slave and watch in that order, and close() copes with a
 * half-finished set because an unopened descriptor is -1.
 */
#include "jsim/pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace jsim {

namespace {

// Reads errno, so it must run before close(), whose system calls may overwrite it.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PseudoTerminal::~PseudoTerminal() {
    close();
}

bool PseudoTerminal::open(std::string* error) {
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        if (error) *error = systemError("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        if (error) *error = systemError("pseudo-terminal set-up");
        close();
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        if (error) *error = systemError(name);
        close();
        return false;
    }
    // A serial line carries bytes, not text: no echo, no line editing, no
    // translation of CR/LF, 8 data bits. The settings stay with the device
    // while the slave descriptor is open.
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        if (error) *error = systemError("tcgetattr");
        close();
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        if (error) *error = systemError("tcsetattr");
        close();
        return false;
    }
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Both events are needed: a descriptor opened read-only reports its close as IN_CLOSE_NOWRITE.
    if (watch_ < 0 || inotify_add_watch(watch_, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        if (error) *error = systemError("inotify");
        close();
        return false;
    }
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        if (error) *error = systemError("fcntl");
        close();
        return false;
    }
    return true;
}

// Empties the event queue first, as closeWatch() would otherwise stay readable; the watch is
// non-blocking, so the loop ends once nothing is queued. Exclusive mode belongs to the terminal,
// not to one descriptor, so clearing it through `slave_` works for a mode set by another program.
void PseudoTerminal::forgetExclusiveMode() {
    char events[4096];
    while (read(watch_, events, sizeof events) > 0) {
    }
    ioctl(slave_, TIOCNXCL);
}

void PseudoTerminal::close() {
    if (watch_ >= 0) ::close(watch_);
    watch_ = -1;
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
    path_.clear();
}

} // namespace jsim
