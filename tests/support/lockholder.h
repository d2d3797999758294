#pragma once
// Holds a thread's lock (cThread::lock / unlock) on another thread for as
// long as the holder lives, so that the code under test finds it busy.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

template <class Lockable> class cLockHolder {
  public:
    explicit cLockHolder(Lockable& target) {
        worker = std::thread([this, &target] {
            const bool locked = target.lock(1000);
            std::unique_lock<std::mutex> guard(mutex);
            held = locked;
            tried = true;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(30), [this] { return released; });
            if (locked) target.unlock();
        });
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(30), [this] { return tried; });
    }
    ~cLockHolder() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            released = true;
        }
        changed.notify_all();
        worker.join();
    }
    cLockHolder(const cLockHolder&) = delete;
    cLockHolder& operator=(const cLockHolder&) = delete;

    bool held = false;

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool tried = false;
    bool released = false;
    std::thread worker;
};
