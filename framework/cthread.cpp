#include "cthread.h"

#include "diag.h"
#include "wakeafterunlock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

timeval wallClock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

float msBetween(const timeval& from, const timeval& to) {
    return float((to.tv_sec - from.tv_sec) * 1000.0 + (to.tv_usec - from.tv_usec) / 1000.0);
}

const char* const statusNames[] = {"ERROR", "OK", "QUEUED", "EMPTY", "BUSY"};

constexpr int startWaitMs = 5000;
constexpr int stopRoundMs = 100;
constexpr int stopRounds = 600;
constexpr int resultWaitMs = 499;
// Every look of an idle loop costs a wake-up, and requests and stops wake it.
constexpr int idleWakeBoundMs = 1000;
// Everything that ends a requester's wait also wakes it; the step only bounds
// how late a cleared `enabled` would be seen should anything ever not.
constexpr int resultPollMs = 100;
constexpr long long nsPerMs = 1000000;
// The one sleep every transaction waits before it starts.
constexpr long long startSleepNs = nsPerMs;

bool isOccupied(unsigned char status) {
    return status == TRANSACTION_QUEUED || status == TRANSACTION_BUSY || status == TRANSACTION_ABANDONED;
}

} // namespace

cThread::cThread(const std::string& tag, FILE* out, FILE* err)
    : id(reinterpret_cast<std::uintptr_t>(this)), out(out), err(err), tagName(tag) {
    diag::print(diagOut(), "cThread @ 0x%08X: Version %.01f (using QThread)\n", logId(), version);
    diag::print(diagOut(), "cThread @ 0x%08X: Thread tag is '%s'\n", logId(), tagName.c_str());
}

cThread::~cThread() {
    stopAndWait();
    const std::string name = tag();
    if (!name.empty())
        diag::print(diagOut(), "cThread @ 0x%08X: %s thread destroyed\n", logId(), name.c_str());
    else
        diag::print(diagOut(), "cThread @ 0x%08X: Thread destroyed\n", logId());
}

unsigned int cThread::logId() const { return diag::logId(reinterpret_cast<const void*>(id)); }

std::string cThread::tag() const {
    std::lock_guard<std::mutex> guard(tagMutex);
    return tagName;
}

void cThread::setTag(const std::string& tag) {
    std::lock_guard<std::mutex> guard(tagMutex);
    tagName = tag;
}

void cThread::startHandler(int type, void* context, const std::string& tag) {
    if (running && !stopped) return;
    this->context = context;

    const std::string oldTag = this->tag();
    const std::string newTag = tag.empty() ? oldTag : tag;
    if (newTag != oldTag) {
        diag::print(diagOut(), "cThread @ 0x%08X: Thread tag changed from '%s' to '%s'\n", logId(),
                    oldTag.c_str(), newTag.c_str());
        setTag(newTag);
    }

    this->type = type;
    if (type > THREAD_TRANSACTION) {
        diag::print(diagErr(), "cThread @ 0x%08X: Unknown thread type %d\n", logId(), type);
        return;
    }
    diag::print(diagOut(), "cThread @ 0x%08X: %s thread -> Using QMutex\n", logId(), newTag.c_str());

    // A run that was asked to stop may still be winding down; Qt will not
    // start a QThread that has not finished.
    if (isRunning()) wait(startWaitMs);

    // A thread of no known type would only return at once: not starting it
    // leaves nothing behind that the destructor would have to wait for.
    if (type < THREAD_HANDLER) return;

    const unsigned runsBefore = runCount.load();
    bool started = false;
    if (lock(100)) {
        start(QThread::InheritPriority);
        started = true;
        unlock();
    } else {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Unable to start thread handler safely\n",
                    logId(), newTag.c_str());
    }
    std::fflush(diagOut());
    std::fflush(diagErr());

    if (!started) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(startWaitMs);
    while (runCount.load() == runsBefore) {
        if (Clock::now() >= deadline) {
            diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Thread did not start within %d ms\n",
                        logId(), newTag.c_str(), startWaitMs);
            return;
        }
        QThread::msleep(1);
    }
}

void cThread::run() {
    const int runType = type;
    if (runType == THREAD_TRANSACTION) {
        runTransactionLoop();
        return;
    }
    if (runType != THREAD_HANDLER) return;

    running = true;
    stopped = false;
    ++runCount;
    const std::string name = tag();
    diag::print(diagOut(), "cThread @ 0x%08X: Starting %s thread handler\n", logId(), name.c_str());
    threadHandler(context);
    diag::print(diagOut(), "cThread @ 0x%08X: %s thread handler stopped\n", logId(), tag().c_str());
    type = THREAD_NONE;
    running = false;
    stopped = true;
}

void cThread::threadHandler(void* context) {
    if (threadCallback) threadCallback(context);
}

unsigned char cThread::processTransaction(sTransaction* buffer, void* context) {
    if (transactionCallback) return transactionCallback(buffer, context);
    return TRANSACTION_OK;
}

void cThread::runTransactionLoop() {
    running = true;
    stopped = false;
    ++runCount;
    diag::print(diagOut(), "cThread @ 0x%08X: Starting %s transaction thread handler\n", logId(),
                tag().c_str());

    while (running) {
        if (readIndex == writeIndex) {
            std::unique_lock<std::mutex> lk(signalMutex);
            // New requests and stop requests wake the loop, so an idle thread
            // need not poll at its idle delay; the bound covers a `running`
            // cleared without a wake-up.
            const int idleMs = std::max<int>(idleDelayMs.load(), idleWakeBoundMs);
            requestQueued.wait_for(lk, std::chrono::milliseconds(idleMs),
                                   [this] { return readIndex != writeIndex || !running; });
            continue;
        }
        sTransaction& buffer = buffers[readIndex];
        readIndex = readIndex == TRANSACTION_RING_SIZE - 1 ? 0 : readIndex + 1;
        // A requester that gave up on a queued buffer takes it back with the
        // same exchange, so exactly one side wins it.
        unsigned char expected = TRANSACTION_QUEUED;
        if (!buffer.status.compare_exchange_strong(expected, TRANSACTION_BUSY)) continue;
        executeBuffer(buffer);
    }

    diag::print(diagOut(), "cThread @ 0x%08X: %s transaction thread handler stopped\n", logId(),
                tag().c_str());
    type = THREAD_NONE;
    running = false;
    stopped = true;
}

void cThread::waitForStart(const sTransaction& buffer) {
    // As a loop of "take the time, sleep 1 ms" until the time taken lies
    // delayMs past this thread's last end would start, but with one sleep:
    // the quiet time belongs to the line, so a busy port never holds up
    // another one. A stop request cuts the wait short.
    const long long delayNs = buffer.delayMs * nsPerMs;
    const long long last = lastTransactionEndNs.load();
    const long long taken = monotonicNs();
    const long long lastLook = last != 0 && taken - last < delayNs ? last + delayNs : taken;
    const auto wakeAt = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(lastLook + startSleepNs)));
    std::unique_lock<std::mutex> lk(signalMutex);
    stopRequested.wait_until(lk, wakeAt, [this] { return !running; });
}

void cThread::executeBuffer(sTransaction& buffer) {
    waitForStart(buffer);

    buffer.startedAt = wallClock();
    const unsigned char result = processTransaction(&buffer, context);
    buffer.finishedAt = wallClock();
    buffer.execMs = msBetween(buffer.startedAt, buffer.finishedAt);
    buffer.queueMs = msBetween(buffer.queuedAt, buffer.startedAt);

    unsigned char expected = TRANSACTION_BUSY;
    const bool collectable = buffer.status.compare_exchange_strong(expected, result);
    if (!collectable) buffer.status = TRANSACTION_EMPTY; // its requester gave up on it
    lastTransactionEndNs = monotonicNs();

    if (collectable && debug && (result == TRANSACTION_ERROR || result == TRANSACTION_OK)) {
        FILE* f = diagOut();
        std::fprintf(f, "cThread @ 0x%08X: %s thread %s Trsc %02d -> Exec=%.03fms Queue=%.03fms/%dms Status=%s\n",
                     logId(), tag().c_str(), "DBG", buffer.ticket, buffer.execMs.load(), buffer.queueMs.load(),
                     buffer.delayMs, statusNames[result]);
        std::fprintf(f, "%s\n", std::string(87, '=').c_str());
        std::fflush(f);
    }
    wakeAfterUnlock(signalMutex, resultReady[&buffer - buffers]);
}

void cThread::wakeWaiters() {
    std::lock_guard<std::mutex> guard(signalMutex);
    requestQueued.notify_all();
    stopRequested.notify_all();
    conditionChanged.notify_all();
    for (std::condition_variable& ready : resultReady)
        ready.notify_all();
}

void cThread::wakeLoop() {
    wakeAfterUnlock(signalMutex, requestQueued);
}

void cThread::sleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lk(signalMutex);
    stopRequested.wait_for(lk, std::chrono::milliseconds(ms), [this] { return !running; });
}

void cThread::wakeConditionWait() {
    wakeAfterUnlock(signalMutex, conditionChanged);
}

bool cThread::waitForCondition(const std::function<bool()>& done, int boundMs) {
    std::unique_lock<std::mutex> lk(signalMutex);
    while (!done()) {
        if (!running) return false;
        conditionChanged.wait_for(lk, std::chrono::milliseconds(boundMs), [&] { return done() || !running; });
    }
    return true;
}

int cThread::addTransaction(const char* data, unsigned short length, unsigned short delayMs) {
    const std::string name = tag();
    if (!running) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Thread not running\n", logId(), name.c_str());
        return -1;
    }
    if (type != THREAD_TRANSACTION) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Not a transaction thread\n", logId(),
                    name.c_str());
        return -1;
    }
    if (!data || length == 0) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> NULL pointer or no input data to handle\n",
                    logId(), name.c_str());
        return -1;
    }
    if (length > TRANSACTION_DATA_SIZE) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Buffer overflow %d/%d bytes\n", logId(),
                    name.c_str(), length, TRANSACTION_DATA_SIZE);
        return -1;
    }
    if (!lock(100)) return -1;

    // The search runs up to the last buffer and does not wrap.
    int index = writeIndex <= TRANSACTION_RING_SIZE - 2 ? writeIndex.load() : 0;
    while (index < TRANSACTION_RING_SIZE && isOccupied(buffers[index].status)) ++index;
    if (index == TRANSACTION_RING_SIZE) {
        unlock();
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> All buffers are busy\n", logId(), name.c_str());
        return -1;
    }

    sTransaction& buffer = buffers[index];
    buffer.ticket = static_cast<unsigned short>(index);
    std::memcpy(buffer.input, data, length);
    buffer.inputLength = length;
    std::memset(buffer.output, 0xFF, sizeof buffer.output);
    buffer.outputLength = 0;
    buffer.delayMs = delayMs ? delayMs : idleDelayMs.load();
    buffer.execMs = 0;
    buffer.queueMs = 0;
    buffer.queuedAt = wallClock();
    buffer.status.store(TRANSACTION_QUEUED, std::memory_order_release);
    writeIndex = index == TRANSACTION_RING_SIZE - 1 ? 0 : index + 1;
    unlock();
    wakeLoop();
    return index;
}

bool cThread::waitForResult(sTransaction& buffer) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(resultWaitMs);
    const auto executingDeadline = deadline + std::chrono::milliseconds(executingGraceMs.load());
    auto settled = [&] {
        const unsigned char s = buffer.status.load();
        return (s != TRANSACTION_QUEUED && s != TRANSACTION_BUSY) || !enabled;
    };
    std::condition_variable& ready = resultReady[&buffer - buffers];
    std::unique_lock<std::mutex> lk(signalMutex);
    while (!settled()) {
        const auto now = Clock::now();
        const bool executing = buffer.status.load() == TRANSACTION_BUSY && running;
        const auto end = executing ? executingDeadline : deadline;
        if (now >= end) return false;
        // Its own exchange finishing and a stop wake the requester at once.
        ready.wait_until(lk, std::min(end, now + std::chrono::milliseconds(resultPollMs)), settled);
    }
    const unsigned char s = buffer.status.load();
    return s != TRANSACTION_QUEUED && s != TRANSACTION_BUSY;
}

unsigned char cThread::getOutput(unsigned short ticket, unsigned char* data, unsigned short* length) {
    const std::string name = tag();
    if (!running) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Thread not running\n", logId(), name.c_str());
        return 255;
    }
    if (type != THREAD_TRANSACTION) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Not a transaction thread\n", logId(),
                    name.c_str());
        return 255;
    }
    if (ticket >= TRANSACTION_RING_SIZE) {
        diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Ticket %d/%d not found\n", logId(), name.c_str(),
                    ticket, TRANSACTION_RING_SIZE);
        return 255;
    }

    sTransaction& buffer = buffers[ticket];
    if (!waitForResult(buffer)) {
        diag::print(stderr, "cThread @ getoutput for %s failed\n", name.c_str());
        // Never executed: take it back. Being executed: leave it occupied
        // until the transaction thread is done, so no later request can be
        // handed this exchange's reply.
        unsigned char expected = TRANSACTION_QUEUED;
        bool givenUp = buffer.status.compare_exchange_strong(expected, TRANSACTION_EMPTY);
        if (!givenUp) {
            expected = TRANSACTION_BUSY;
            givenUp = buffer.status.compare_exchange_strong(expected, TRANSACTION_ABANDONED);
        }
        if (givenUp) {
            if (length) *length = 0;
            return TRANSACTION_ERROR;
        }
        // It finished just now: collect it as usual.
    }

    if (buffer.outputLength > TRANSACTION_DATA_SIZE) {
        diag::print(diagErr(),
                    "\ncThread @ 0x%08X: %s thread -> getOutput() buffer overflow (recv: %d and max is %d bytes)\n",
                    logId(), name.c_str(), buffer.outputLength, TRANSACTION_DATA_SIZE);
    } else {
        if (data) std::memcpy(data, buffer.output, buffer.outputLength);
        if (length) *length = buffer.outputLength;
    }
    const unsigned char result = buffer.status.load(std::memory_order_acquire);
    buffer.status.store(TRANSACTION_EMPTY, std::memory_order_release);
    return result;
}

void cThread::stopAndWait() {
    const std::string name = tag();
    if (QThread::currentThread() == this) {
        // The body cannot wait for itself: ask it to end and let it return.
        running = false;
        enabled = false;
        wakeWaiters();
        return;
    }
    // A body that has cleared `running` may still be on its way out: it is
    // waited for as well, so the object is never freed under its last steps.
    if (!stopped && (running || isRunning())) {
        int rounds = 0;
        while (!stopped) {
            running = false;
            enabled = false;
            wakeWaiters();
            diag::print(stderr, "cThread @ 0x%08X: %s thread -> is trying exit and waiting on confirm\n", logId(),
                        name.c_str());
            // Ended without confirming (a body that returned early): done.
            if (wait(stopRoundMs) && !stopped) break;
            if (++rounds >= stopRounds && !stopped) {
                diag::print(stderr, "cThread @ 0x%08X: %s thread -> did not stop within %d ms\n", logId(),
                            name.c_str(), stopRounds * stopRoundMs);
                break;
            }
        }
    }
    diag::print(stdout, "cThread @ 0x%08X: %s thread ->exited\n", logId(), name.c_str());
    std::fflush(stderr);
    // Qt aborts when a QThread object dies while its thread still runs.
    if (isRunning() && stopped) wait(startWaitMs);
}

bool cThread::lock(int ms) {
    if (mutex.tryLockFor(ms)) return true;
    diag::print(diagErr(), "cThread @ 0x%08X: %s thread -> Unable to lock mutex after %d ms\n", logId(),
                tag().c_str(), ms);
    return false;
}

void cThread::unlock() { mutex.unlock(); }

void cThread::setOutput(FILE* f) { out = f; }

void cThread::setErrOutput(FILE* f) { err = f; }

void cThread::setDebug(bool on) {
    if (on)
        diag::print(diagOut(), "cThread @ 0x%08X: %s thread -> Enabeling debug output\n", logId(), tag().c_str());
    debug = on;
}
