#include "runexit.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {
std::atomic<bool> going{false};

// The status exit was given is not handed on: Qt's for a lost display.
void endAtOnceWhileGoing() {
    if (going.load()) ::_exit(1);
}
} // namespace

void TRunExit::Starting() {
    going = true;
    std::atexit(endAtOnceWhileGoing);
}

void TRunExit::Ended() {
    going = false;
}
