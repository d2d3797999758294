#include "threadtimers.h"

#include <sys/prctl.h>

namespace platform {

void useExactTimers() {
    // 0 would restore the default; 1 ns is the least the system takes.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace platform
