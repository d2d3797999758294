#pragma once
// A lock with a time-out built on a plain mutex and a condition: the thread
// sanitizer sees it (Qt's own locks live in the uninstrumented Qt library,
// and it does not know the clock-based lock of std::timed_mutex, which it
// then reports as unlocked when it is released).
//
// It is handed over in the order it was asked for: a thread that lets it go
// and asks again waits behind those already waiting, so that none of them is
// kept out for longer than the holders before it take.

#include <condition_variable>
#include <mutex>

class cTimedLock {
  public:
    bool tryLockFor(int ms);
    void unlock();
    // Threads waiting for the lock now.
    int waiting();

  private:
    // A waiting thread's place in the line, on its own stack: nothing is
    // allocated, as a lock in static storage may outlive the heap's owner.
    struct Waiter {
        Waiter* next = nullptr;
        bool granted = false;
    };

    std::mutex m;
    std::condition_variable handedOver;
    bool held = false;
    Waiter* first = nullptr;
    Waiter* last = nullptr;
};
