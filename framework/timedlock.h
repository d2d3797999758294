#pragma once
// A lock with a time-out built on a plain mutex and a condition: the thread
// sanitizer sees it (Qt's own locks live in the uninstrumented Qt library,
// and it does not know the clock-based lock of std::timed_mutex, which it
// then reports as unlocked when it is released).

#include <condition_variable>
#include <mutex>

class cTimedLock {
  public:
    bool tryLockFor(int ms);
    void unlock();

  private:
    std::mutex m;
    std::condition_variable released;
    bool held = false;
};
