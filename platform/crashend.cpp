/*
 * The constructor copies the note and then installs onCrash, which writes that copy and exits; the
 * destructor puts the stored actions back. Both are file-wide, so a second object would overwrite
 * them.
 */
#include "crashend.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

const int crashSignals[] = {SIGSEGV, SIGBUS};
constexpr int crashCount = sizeof crashSignals / sizeof crashSignals[0];

// Made before the handlers are set: the handler only writes it.
char note[512];
size_t noteLength = 0;
struct sigaction earlierActions[crashCount];

// Calls only write and _exit, which are async-signal-safe: the crash may have left heap or stdio
// unusable.
void onCrash(int) {
    const ssize_t written = ::write(STDERR_FILENO, note, noteLength);
    (void)written;
    ::_exit(1);
}

} // namespace

CrashEnd::CrashEnd(const std::string& text) {
    // Text past 512 bytes is cut off.
    noteLength = std::min(text.size(), sizeof note);
    std::memcpy(note, text.data(), noteLength);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < crashCount; ++i)
        ::sigaction(crashSignals[i], &action, &earlierActions[i]);
}

CrashEnd::~CrashEnd() {
    for (int i = 0; i < crashCount; ++i)
        ::sigaction(crashSignals[i], &earlierActions[i], nullptr);
}

} // namespace platform
