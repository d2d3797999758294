#pragma once
// cThread: the one worker-thread class of the system. A handler thread (type 1)
// runs one body that loops while `running` stays set; a transaction thread
// (type 2) executes requests that other threads queue into its ring of 50
// buffers and hands each result back to the requester by ticket.
//
// A class that overrides threadHandler or processTransaction stops the thread
// in its own destructor: by the time ~cThread runs, the override is gone.

#include <QThread>

#include "timedlock.h"

#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

enum : unsigned char {
    TRANSACTION_ERROR = 0,
    TRANSACTION_OK = 1,
    TRANSACTION_QUEUED = 2,
    TRANSACTION_EMPTY = 3,
    TRANSACTION_BUSY = 4,
    // Given up by its requester while being executed: still occupied until the
    // transaction thread has finished with it, then EMPTY. Never reported.
    TRANSACTION_ABANDONED = 5,
};

enum : int { THREAD_NONE = 0, THREAD_HANDLER = 1, THREAD_TRANSACTION = 2 };

constexpr int TRANSACTION_RING_SIZE = 50;
constexpr int TRANSACTION_DATA_SIZE = 2048;

struct sTransaction {
    unsigned short ticket = 0;
    // The hand-over between requester, producer and transaction thread.
    std::atomic<unsigned char> status{TRANSACTION_EMPTY};
    unsigned char input[TRANSACTION_DATA_SIZE];
    unsigned short inputLength = 0;
    unsigned char output[TRANSACTION_DATA_SIZE];
    unsigned short outputLength = 0;
    unsigned short delayMs = 0;
    timeval queuedAt{};
    timeval startedAt{};
    timeval finishedAt{};
    // Read for diagnostics by requesters while the thread may be timing the
    // next exchange in the same buffer.
    std::atomic<float> execMs{0};
    std::atomic<float> queueMs{0};
};

class cThread : public QThread {
public:
    using HandlerCallback = void (*)(void* context);
    using TransactionCallback = unsigned char (*)(sTransaction* buffer, void* context);

    cThread(const std::string& tag, FILE* out = nullptr, FILE* err = nullptr);
    ~cThread() override;

    void startHandler(int type, void* context, const std::string& tag);
    int addTransaction(const char* data, unsigned short length, unsigned short delayMs);
    unsigned char getOutput(unsigned short ticket, unsigned char* data, unsigned short* length);
    void stopAndWait();
    void setDebug(bool on);

    // Tags are renamed while the thread runs (a port gets its plain name after
    // opening), so they are read and written under a lock.
    std::string tag() const;
    void setTag(const std::string& tag);

    FILE* outStream() const { return diagOut(); }
    FILE* errStream() const { return diagErr(); }

    unsigned short writeIndexNow() const { return writeIndex.load(); }
    unsigned short readIndexNow() const { return readIndex.load(); }
    const sTransaction& buffer(int index) const { return buffers[index]; }

    std::atomic<bool> enabled{true};
    float version = 3.0f;
    std::uintptr_t id;
    std::atomic<int> type{THREAD_NONE};
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{true};
    std::atomic<bool> debug{false};
    std::atomic<FILE*> out{nullptr};
    std::atomic<FILE*> err{nullptr};
    std::atomic<unsigned short> idleDelayMs{1};
    // How long a requester keeps waiting past its bound for an exchange that
    // is already being executed, while the thread runs: giving up there would
    // make its caller send the same request again while the first is on the line.
    std::atomic<int> executingGraceMs{2000};
    void* context = nullptr;
    HandlerCallback threadCallback = nullptr;
    TransactionCallback transactionCallback = nullptr;

protected:
    void run() override;
    virtual void threadHandler(void* context);
    virtual unsigned char processTransaction(sTransaction* buffer, void* context);

public:
    virtual bool lock(int ms);
    virtual void unlock();
    // Takes the lock only when it is free at once, without a diagnostic line:
    // for readers that would rather keep what they have than wait.
    bool tryLock() { return mutex.tryLockFor(0); }
    // Has a waitForCondition of this thread look at its condition again: for
    // whoever changes what it waits for.
    void wakeConditionWait();
    virtual void setOutput(FILE* f);
    virtual void setErrOutput(FILE* f);

    // The waits of the thread's own body, a handler callback's included.
    // Sleeps up to `ms`, waking early when the thread is asked to stop.
    void sleepUnlessStopped(int ms);
    // Waits until `done` holds (true) or the thread is asked to stop (false),
    // looking again when woken and at least every `boundMs`. `done` is called
    // under the lock of this object's waits: it may only read.
    bool waitForCondition(const std::function<bool()>& done, int boundMs);

protected:
    FILE* diagOut() const { return out.load() ? out.load() : stdout; }
    FILE* diagErr() const { return err.load() ? err.load() : stderr; }
    unsigned int logId() const;

private:
    void runTransactionLoop();
    // Waits until `buffer` may start: delayMs after this thread's last
    // transaction ended, and after at least one 1 ms sleep.
    void waitForStart(const sTransaction& buffer);
    void executeBuffer(sTransaction& buffer);
    // A stop request: every wait of this object ends.
    void wakeWaiters();
    void wakeLoop();
    bool waitForResult(sTransaction& buffer);

    mutable std::mutex tagMutex;
    std::string tagName;

    sTransaction buffers[TRANSACTION_RING_SIZE];
    std::atomic<unsigned short> writeIndex{0};
    std::atomic<unsigned short> readIndex{0};
    // End of this thread's last transaction on a monotonic clock (0: none yet).
    std::atomic<long long> lastTransactionEndNs{0};
    cTimedLock mutex;

    // Each wait wakes only for what it waits for: the idle loop for a new
    // request, a requester for its own buffer, a sleep for a stop. A wake-up
    // costs far more than the little work most of them find to do.
    std::mutex signalMutex;
    std::condition_variable requestQueued;
    std::condition_variable resultReady[TRANSACTION_RING_SIZE];
    std::condition_variable stopRequested;
    std::condition_variable conditionChanged;
    std::atomic<unsigned> runCount{0};
};
