#include "terminationsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

const int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int handledCount = sizeof handledSignals / sizeof handledSignals[0];

// Read by the handler: only lock-free atomics are safe there.
std::atomic<int> writeEnd{-1};
struct sigaction earlierActions[handledCount];
struct sigaction earlierBrokenPipeAction;

void onTerminationSignal(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = writeEnd.load();
    if (fd >= 0) {
        // A full pipe already holds a request to end: losing this one is fine.
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

// Caught rather than ignored: an ignored signal would stay ignored in the
// programs this one starts.
void onBrokenPipe(int) {}

} // namespace

TerminationSignals::TerminationSignals() {
    int ends[2];
    if (writeEnd.load() >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handledSignals[i], &action, &earlierActions[i]);
    action.sa_handler = onBrokenPipe;
    ::sigaction(SIGPIPE, &action, &earlierBrokenPipeAction);
    readEnd = ends[0];
}

TerminationSignals::~TerminationSignals() {
    if (readEnd < 0) return;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handledSignals[i], &earlierActions[i], nullptr);
    ::sigaction(SIGPIPE, &earlierBrokenPipeAction, nullptr);
    ::close(writeEnd.exchange(-1));
    ::close(readEnd);
}

int TerminationSignals::take() {
    int last = 0;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t got = ::read(readEnd, bytes, sizeof bytes);
        if (got > 0) {
            last = bytes[got - 1];
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return last;
    }
}

} // namespace platform
