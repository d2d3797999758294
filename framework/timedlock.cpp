#include "timedlock.h"

#include <chrono>

bool cTimedLock::tryLockFor(int ms) {
    std::unique_lock<std::mutex> lk(m);
    if (!held && !first) {
        held = true;
        return true;
    }
    Waiter self;
    (last ? last->next : first) = &self;
    last = &self;
    handedOver.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 0), [&self] { return self.granted; });
    if (self.granted) return true;
    // Out of the line, so that the lock is never handed to a thread that left.
    Waiter* before = nullptr;
    for (Waiter* w = first; w != &self; w = w->next)
        before = w;
    (before ? before->next : first) = self.next;
    if (last == &self) last = before;
    return false;
}

void cTimedLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(m);
        Waiter* next = first;
        if (!next) {
            held = false;
            return;
        }
        // Handed over while held: a thread asking now cannot come between.
        first = next->next;
        if (!first) last = nullptr;
        next->granted = true;
    }
    handedOver.notify_all();
}

int cTimedLock::waiting() {
    std::lock_guard<std::mutex> guard(m);
    int count = 0;
    for (const Waiter* w = first; w; w = w->next)
        ++count;
    return count;
}
