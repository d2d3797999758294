#include "timedlock.h"

#include <chrono>

bool cTimedLock::tryLockFor(int ms) {
    std::unique_lock<std::mutex> lk(m);
    if (!released.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return !held; })) return false;
    held = true;
    return true;
}

void cTimedLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(m);
        held = false;
    }
    released.notify_one();
}
