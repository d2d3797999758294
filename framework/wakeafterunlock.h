#pragma once
// Wakes the waiters of a condition once the state they wait for has been
// stored (as an atomic, outside the mutex).

#include <condition_variable>
#include <mutex>

// A waiter between its look at the state and its sleep holds the mutex, so
// taking it once makes sure the wake-up finds it asleep. Woken with the mutex
// still held, it would only wake to sleep again on the mutex.
inline void wakeAfterUnlock(std::mutex& mutex, std::condition_variable& condition) {
    { std::lock_guard<std::mutex> guard(mutex); }
    condition.notify_all();
}
