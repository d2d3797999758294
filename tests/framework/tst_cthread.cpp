/*
 * Drives a cThread through its ring of 50 transaction buffers and through its start, stop and wait
 * calls. A request goes in with addTransaction, which returns the buffer's index as ticket; the
 * thread runs the callback on that buffer, and getOutput with the same ticket collects the reply
 * and frees the buffer. A gate in the callback can hold the thread inside one exchange, so tests
 * can build up queued and busy buffers at will. State that changes on another thread is mostly
 * polled with generous time limits, and messages are checked through captured streams.
 */
#include "capture.h"
#include "cthread.h"
#include "testmain.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Executes requests for a test: echoes the request reversed as the reply, and
// holds every request that starts with 'B' until the test opens the gate.
struct Executor {
    // Guards gateOpen and seen, which the transaction thread and the test both touch; the two
    // counters are atomic, so tests can poll them without it.
    std::mutex m;
    std::condition_variable cv;
    bool gateOpen = false;
    std::atomic<int> executed{0};
    // Reads 1 once the transaction thread is really inside a held request. Tests wait for this
    // before queuing more, as a request that is merely queued does not block the ones behind it.
    std::atomic<int> blockedNow{0};
    std::vector<std::string> seen;

    // The gate stays open from here on, so later requests starting with 'B' pass straight through.
    void open() {
        std::lock_guard<std::mutex> g(m);
        gateOpen = true;
        cv.notify_all();
    }

    // Static so that it fits a plain function pointer; the object comes back through context, the
    // second argument given to startHandler. Reading input[0] unchecked relies on addTransaction
    // refusing empty requests.
    static unsigned char run(sTransaction* b, void* context) {
        auto* self = static_cast<Executor*>(context);
        {
            std::unique_lock<std::mutex> lk(self->m);
            self->seen.emplace_back(reinterpret_cast<const char*>(b->input), b->inputLength);
            if (b->input[0] == 'B') {
                ++self->blockedNow;
                // Waiting releases the mutex, which lets open() take it. After 20 s the request
                // goes on even with the gate shut, so a failed test cannot hang for good, but a
                // test that needs the thread held has to be done within that time.
                self->cv.wait_for(lk, std::chrono::seconds(20), [self] { return self->gateOpen; });
                --self->blockedNow;
            }
        }
        // For "abc", output[0] takes input[2], then input[1], then input[0], giving "cba".
        for (int i = 0; i < b->inputLength; ++i) b->output[i] = b->input[b->inputLength - 1 - i];
        b->outputLength = b->inputLength;
        // Counted before the callback returns, so a test that sees the new count cannot yet assume
        // that the buffer's status has changed.
        ++self->executed;
        return TRANSACTION_OK;
    }
};

// A running transaction thread that writes its diagnostics into captures.
struct RingFixture {
    // Members are destroyed in reverse order: the thread goes first, while the executor and the
    // capture files it uses still exist.
    StreamCapture out, err;
    Executor executor;
    cThread thread{"RING", out.file(), err.file()};

    RingFixture() {
        // Set before the start, so the callback is in place for the first transaction.
        thread.transactionCallback = &Executor::run;
        thread.startHandler(THREAD_TRANSACTION, &executor, "");
    }
    ~RingFixture() {
        // The gate must open before the stop; otherwise stopAndWait could be stuck behind a held
        // request for up to 20 s.
        executor.open();
        thread.stopAndWait();
    }
    // Returns the ticket, or -1 when refused. The terminating zero is not sent, and delay 0
    // selects the thread's idleDelayMs.
    int add(const char* text, unsigned short delay = 0) {
        return thread.addTransaction(text, static_cast<unsigned short>(std::strlen(text)), delay);
    }
    // Queue and collect quick requests until the write index reaches `index`.
    void advanceWriteIndexTo(int index) {
        // Each round uses one buffer and moves the index on by one: from 0, reaching 49 takes 49
        // requests, in buffers 0 to 48. A failing check in here leaves only this helper, not the
        // test that called it.
        while (thread.writeIndexNow() != index) {
            const int t = add("q");
            QVERIFY(t >= 0);
            unsigned char reply[TRANSACTION_DATA_SIZE];
            unsigned short length = 0;
            // Collecting at once empties the buffer again, so the ring never fills up on the way.
            QCOMPARE(int(thread.getOutput(static_cast<unsigned short>(t), reply, &length)), int(TRANSACTION_OK));
        }
    }
};

// Collect tickets in parallel, each giving up after its bound.
void giveUpInParallel(cThread& thread, const std::vector<int>& tickets) {
    // Every getOutput has to sit out its own waiting time, so running them side by side makes ten
    // give-ups last about as long as one.
    std::vector<std::thread> requesters;
    // The ticket is captured by value because the loop variable is gone by the time a requester
    // runs; the cThread may be captured by reference since all requesters are joined before
    // returning.
    for (int t : tickets)
        requesters.emplace_back([&thread, t] {
            unsigned char reply[TRANSACTION_DATA_SIZE];
            unsigned short length = 0;
            thread.getOutput(static_cast<unsigned short>(t), reply, &length);
        });
    for (auto& r : requesters) r.join();
}

} // namespace

// Qt Test runs each private slot as a test; a slot with the suffix _data supplies the rows for the
// test of the same name, which then runs once per row.
class TestCThread : public QObject {
    Q_OBJECT

private slots:
    void constructionAndDestructionLines();
    void queuing_data();
    void queuing();
    void exchangeReturnsReplyAndEmptiesBuffer();
    void debugLinePerTransaction();
    void writerWrapsFromLastBufferToFirst();
    void allBuffersBusyFromWriteIndexUp();
    void delayCountsPerThread();
    void unknownTicket();
    void givenUpWhileQueuedIsNeverExecuted();
    void givenUpWhileBusyIsNotReusedUntilFinished();
    void executingExchangeIsWaitedForPastTheBound();
    void getOutputStopsWaitingWhenThreadIsStopped();
    void startHandlerRefusals_data();
    void startHandlerRefusals();
    void stopOfNeverStartedThread();
    void lockTimeoutIsReported();
    void startStopRestartCycles_data();
    void startStopRestartCycles();
    void conditionWaitEndsWhenWokenOrStopped_data();
    void conditionWaitEndsWhenWokenOrStopped();
};

void TestCThread::constructionAndDestructionLines() {
    StreamCapture out;
    {
        cThread t("ALPHA", out.file(), nullptr);
        // The log shows eight hex digits, so only the low 32 bits of the object's address are
        // compared; on a 64-bit platform the upper half is dropped.
        const QString id = QString::asprintf("0x%08X", unsigned(reinterpret_cast<std::uintptr_t>(&t) & 0xFFFFFFFFu));
        QCOMPARE(out.text(), QString("cThread @ %1: Version 3.0 (using QThread)\ncThread @ %1: Thread tag is 'ALPHA'\n").arg(id));
        out.clear();
    }
    QVERIFY(out.text().endsWith(": ALPHA thread destroyed\n"));
    out.clear();
    { cThread t("", out.file(), nullptr); out.clear(); }
    // With an empty tag the line carries no name and starts with a capital instead.
    QVERIFY(out.text().endsWith(": Thread destroyed\n"));
}

void TestCThread::queuing_data() {
    QTest::addColumn<int>("threadType"); // 0: never started
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("nullData");
    // An accepted request gets ticket 0 because every row builds a fresh thread with an empty
    // ring.
    QTest::addColumn<int>("expectedTicket");
    QTest::addColumn<QString>("errLine");

    QTest::newRow("2048 bytes accepted") << 2 << 2048 << false << 0 << QString();
    // One byte past the largest accepted length, which pins the limit from both sides together
    // with the row above.
    QTest::newRow("2049 bytes refused") << 2 << 2049 << false << -1 << "thread -> Buffer overflow 2049/2048 bytes\n";
    QTest::newRow("not running") << 0 << 10 << false << -1 << "thread -> Thread not running\n";
    QTest::newRow("handler thread") << 1 << 10 << false << -1 << "thread -> Not a transaction thread\n";
    QTest::newRow("null data") << 2 << 10 << true << -1 << "thread -> NULL pointer or no input data to handle\n";
    QTest::newRow("no data") << 2 << 0 << false << -1 << "thread -> NULL pointer or no input data to handle\n";
}

void TestCThread::queuing() {
    QFETCH(int, threadType);
    QFETCH(int, length);
    QFETCH(bool, nullData);
    QFETCH(int, expectedTicket);
    QFETCH(QString, errLine);

    StreamCapture out, err;
    Executor executor;
    cThread thread("Q", out.file(), err.file());
    thread.transactionCallback = &Executor::run;
    // A handler body that returns at once would leave the thread stopped; keep
    // it alive with a body that loops while running.
    struct Loop : cThread {
        using cThread::cThread;
        // The thread calls the virtual threadHandler on this object, so it must have ended before
        // the derived part is destroyed; the base destructor would be too late.
        ~Loop() override { stopAndWait(); }
        void threadHandler(void*) override {
            while (running) sleepUnlessStopped(50);
        }
    };
    Loop handler("Q", out.file(), err.file());
    // In the row with type 0 neither thread is started, and the request goes to this idle one.
    cThread* target = &thread;
    if (threadType == THREAD_TRANSACTION) thread.startHandler(THREAD_TRANSACTION, &executor, "");
    if (threadType == THREAD_HANDLER) {
        handler.startHandler(THREAD_HANDLER, nullptr, "");
        target = &handler;
    }

    // At least one byte, so that the "no data" row passes a valid pointer with length 0 and
    // differs from the "null data" row.
    std::vector<char> data(size_t(qMax(length, 1)), 'x');
    // Drops whatever starting the threads wrote, so the accepted row can demand an empty error
    // stream.
    err.clear();
    const int ticket = target->addTransaction(nullData ? nullptr : data.data(), static_cast<unsigned short>(length), 0);
    QCOMPARE(ticket, expectedTicket);
    if (errLine.isEmpty()) {
        QCOMPARE(err.text(), QString());
        // Delay 0 takes the thread's idle delay.
        QCOMPARE(int(thread.buffer(ticket).delayMs), 1);
        QCOMPARE(int(thread.buffer(ticket).inputLength), length);
    } else {
        QVERIFY2(err.text().endsWith(" Q " + errLine), qPrintable(err.text()));
    }
}

void TestCThread::exchangeReturnsReplyAndEmptiesBuffer() {
    RingFixture f;
    // The request below is added with delay 0, so its buffer must take this 7 instead of the
    // default of 1.
    f.thread.idleDelayMs = 7;
    const int ticket = f.add("abc");
    QCOMPARE(ticket, 0);
    QCOMPARE(int(f.thread.buffer(ticket).delayMs), 7);
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 0;
    QCOMPARE(int(f.thread.getOutput(0, reply, &length)), int(TRANSACTION_OK));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(reply), length), QByteArray("cba"));
    // Collecting the reply resets the status but keeps the timing fields, which is why they can
    // still be checked below.
    QCOMPARE(int(f.thread.buffer(0).status), int(TRANSACTION_EMPTY));
    QVERIFY(f.thread.buffer(0).execMs >= 0);
    QVERIFY(f.thread.buffer(0).queueMs >= 1.0f); // at least the one 1 ms sleep before every exchange
}

void TestCThread::debugLinePerTransaction() {
    RingFixture f;
    f.out.clear();
    f.thread.setDebug(true);
    QVERIFY(f.out.text().endsWith(": RING thread -> Enabeling debug output\n"));
    // As the first request it gets buffer 0, seen as "Trsc 00" in the line, and its delay of 3
    // comes back as "/3ms".
    const int ticket = f.add("abc", 3);
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 0;
    f.thread.getOutput(static_cast<unsigned short>(ticket), reply, &length);
    QRegularExpression line(": RING thread DBG Trsc 00 -> Exec=\\d+\\.\\d{3}ms Queue=\\d+\\.\\d{3}ms/3ms Status=OK\n={87}\n");
    // Polled, so the line may also arrive after getOutput has returned.
    QTRY_VERIFY2_WITH_TIMEOUT(line.match(f.out.text()).hasMatch(), qPrintable(f.out.text()), 30000);
}

void TestCThread::writerWrapsFromLastBufferToFirst() {
    RingFixture f;
    f.advanceWriteIndexTo(49);
    // Buffer 49 is skipped in steady use: the writer starts over at buffer 0.
    QCOMPARE(f.add("w"), 0);
    QCOMPARE(int(f.thread.writeIndexNow()), 1);
}

void TestCThread::allBuffersBusyFromWriteIndexUp() {
    RingFixture f;
    QCOMPARE(f.add("B"), 0); // holds the transaction thread; the rest stay queued
    // Until the thread is held, the requests added next could be executed instead of staying
    // queued.
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.blockedNow.load(), 1, 30000);
    for (int expected = 1; expected <= 48; ++expected) QCOMPARE(f.add("x"), expected);
    QCOMPARE(f.add("x"), 49); // 0 to 48 occupied: the last buffer is taken
    // Taking buffer 49 wraps the index to 0.
    QCOMPARE(int(f.thread.writeIndexNow()), 0);
    giveUpInParallel(f.thread, {10});
    // The search starts at index 0, passes the occupied buffers 0 to 9 and stops at 10, the only
    // free one.
    QCOMPARE(f.add("x"), 10);
    QCOMPARE(int(f.thread.writeIndexNow()), 11);
    // Buffers 1 to 10 become free again, but the search starts at 11 and does not wrap.
    giveUpInParallel(f.thread, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    QCOMPARE(int(f.thread.buffer(1).status), int(TRANSACTION_EMPTY));
    f.err.clear();
    // Buffers 11 to 49 are all occupied, so the request is refused although ten lower ones are
    // free.
    QCOMPARE(f.add("x"), -1);
    QVERIFY(f.err.text().endsWith(": RING thread -> All buffers are busy\n"));
}

void TestCThread::delayCountsPerThread() {
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 0;

    // On one thread the delay is the quiet time after its previous transaction.
    RingFixture line;
    const int first = line.add("a", 10);
    QCOMPARE(int(line.thread.getOutput(static_cast<unsigned short>(first), reply, &length)),
             int(TRANSACTION_OK));
    const int second = line.add("b", 30);
    QCOMPARE(int(line.thread.getOutput(static_cast<unsigned short>(second), reply, &length)),
             int(TRANSACTION_OK));
    // Both exchanges sit in different buffers that nobody has reused, so their time stamps are
    // still valid after the replies were collected.
    const timeval end = line.thread.buffer(first).finishedAt;
    const timeval start = line.thread.buffer(second).startedAt;
    // The microsecond part may be negative: from 10.990 s to 11.025 s it is 1000 + (25000 -
    // 990000) / 1000 = 35 ms.
    const double gapMs = (start.tv_sec - end.tv_sec) * 1000.0 + (start.tv_usec - end.tv_usec) / 1000.0;
    QVERIFY2(gapMs >= 30.0, qPrintable(QString::number(gapMs)));

    // Another thread that is never quiet does not hold it up.
    RingFixture busy, quiet;
    std::atomic<bool> feeding{true};
    std::atomic<int> fed{0};
    std::thread feeder([&] {
        // The feeder needs its own reply buffer and length, since the test thread uses the outer
        // ones at the same time.
        unsigned char r[TRANSACTION_DATA_SIZE];
        unsigned short n = 0;
        while (feeding) {
            const int t = busy.add("f", 1);
            if (t >= 0 && busy.thread.getOutput(static_cast<unsigned short>(t), r, &n) == TRANSACTION_OK)
                ++fed;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(fed.load() > 10, 30000);
    const int waiting = quiet.add("w", 200);
    const unsigned char status = quiet.thread.getOutput(static_cast<unsigned short>(waiting), reply, &length);
    // Read before the feeder is told to stop, so it counts no exchange finished after that point.
    const int fedMeanwhile = fed.load();
    feeding = false;
    feeder.join();
    QCOMPARE(int(status), int(TRANSACTION_OK));
    QVERIFY(fedMeanwhile > 10);
}

void TestCThread::unknownTicket() {
    RingFixture f;
    unsigned char reply[4];
    unsigned short length = 0;
    // -1, the value of a refused addTransaction, turns into 65535 as unsigned short. That lies
    // outside the 50 buffers, so passing on a refused ticket yields 255 and never another
    // request's reply.
    QCOMPARE(int(f.thread.getOutput(static_cast<unsigned short>(-1), reply, &length)), 255);
    QVERIFY(f.err.text().endsWith(": RING thread -> Ticket 65535/50 not found\n"));
}

void TestCThread::givenUpWhileQueuedIsNeverExecuted() {
    RingFixture f;
    QCOMPARE(f.add("B"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.blockedNow.load(), 1, 30000);
    QCOMPARE(f.add("late"), 1);
    unsigned char reply[TRANSACTION_DATA_SIZE];
    // A value getOutput has to overwrite: the 0 expected below can then only come from the failed
    // call.
    unsigned short length = 99;
    // The give-up message goes to the process's stderr and not to the file handed to the thread.
    StdCapture stdErr(stderr);
    QCOMPARE(int(f.thread.getOutput(1, reply, &length)), int(TRANSACTION_ERROR));
    QCOMPARE(int(length), 0);
    QVERIFY(stdErr.text().contains("cThread @ getoutput for RING failed\n"));
    QCOMPARE(int(f.thread.buffer(1).status), int(TRANSACTION_EMPTY));
    f.executor.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.executed.load(), 1, 30000);
    // Let the loop pass over buffer 1, then make sure it was never executed.
    const int next = f.add("next");
    QCOMPARE(int(f.thread.getOutput(static_cast<unsigned short>(next), reply, &length)), int(TRANSACTION_OK));
    // The transaction thread appends to seen under this mutex, so reading it needs the same lock.
    std::lock_guard<std::mutex> g(f.executor.m);
    QCOMPARE(f.executor.seen, (std::vector<std::string>{"B", "next"}));
}

void TestCThread::givenUpWhileBusyIsNotReusedUntilFinished() {
    RingFixture f;
    // No extra waiting for a request in execution, so getOutput gives up while the callback still
    // holds buffer 0.
    f.thread.executingGraceMs = 0;
    QCOMPARE(f.add("B-old"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.blockedNow.load(), 1, 30000);
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 99;
    QCOMPARE(int(f.thread.getOutput(0, reply, &length)), int(TRANSACTION_ERROR));
    QCOMPARE(int(length), 0);
    for (int expected = 1; expected <= 48; ++expected) QCOMPARE(f.add("x"), expected);
    // Buffer 0 is still being executed: the writer must not hand it out again.
    QCOMPARE(f.add("new"), 49);
    f.executor.open();
    QCOMPARE(int(f.thread.getOutput(49, reply, &length)), int(TRANSACTION_OK));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(reply), length), QByteArray("wen"));
    // No requester is left to collect this reply, so the buffer must become empty by itself once
    // the callback ends, or the ring would lose it.
    QTRY_COMPARE_WITH_TIMEOUT(int(f.thread.buffer(0).status), int(TRANSACTION_EMPTY), 30000);
}

// Giving up on an exchange that is on the line would make its caller send the
// same request a second time: the requester waits for it, within a bound.
void TestCThread::executingExchangeIsWaitedForPastTheBound() {
    RingFixture f;
    // Past the requester's own bound it waits as long as the exchange is on
    // the line, however late a loaded machine lets the opener run.
    f.thread.executingGraceMs = 30000;
    QCOMPARE(f.add("B-slow"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.blockedNow.load(), 1, 30000);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        f.executor.open();
    });
    unsigned char reply[TRANSACTION_DATA_SIZE];
    unsigned short length = 0;
    const unsigned char status = f.thread.getOutput(0, reply, &length);
    // Joined before any check, because a failing QCOMPARE returns at once and destroying a
    // std::thread that is still joinable terminates the program.
    opener.join();
    QCOMPARE(int(status), int(TRANSACTION_OK));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(reply), length), QByteArray("wols-B"));
}

void TestCThread::getOutputStopsWaitingWhenThreadIsStopped() {
    RingFixture f;
    QCOMPARE(f.add("B"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.executor.blockedNow.load(), 1, 30000);
    // Outside the range of an unsigned char status, so it cannot be mistaken for a result.
    std::atomic<int> result{-1};
    std::thread requester([&] {
        unsigned char reply[TRANSACTION_DATA_SIZE];
        unsigned short length = 0;
        result = f.thread.getOutput(0, reply, &length);
    });
    QTest::qWait(20);
    // The gate stays shut, so the request cannot finish; clearing this flag alone has to end the
    // wait with an error.
    f.thread.enabled = false;
    requester.join();
    QCOMPARE(result.load(), int(TRANSACTION_ERROR));
}

void TestCThread::startHandlerRefusals_data() {
    QTest::addColumn<int>("threadType");
    QTest::addColumn<QString>("errLine");
    QTest::newRow("unknown type") << 3 << "Unknown thread type 3\n";
    // An empty errLine means that the error stream is not checked for this row.
    QTest::newRow("no type") << 0 << QString();
}

void TestCThread::startHandlerRefusals() {
    QFETCH(int, threadType);
    QFETCH(QString, errLine);
    StreamCapture out, err;
    cThread thread("T", out.file(), err.file());
    QElapsedTimer clock;
    clock.start();
    thread.startHandler(threadType, nullptr, "NEW");
    // Not the 5 s a start may wait for a thread that runs.
    QVERIFY(clock.elapsed() < 4500);
    QVERIFY(!thread.running);
    // The new tag is taken over even though the start itself is refused.
    QVERIFY(out.text().contains("Thread tag changed from 'T' to 'NEW'\n"));
    if (!errLine.isEmpty()) QVERIFY(err.text().endsWith(errLine));
    QVERIFY(!out.text().contains("Starting"));
}

void TestCThread::stopOfNeverStartedThread() {
    StreamCapture out;
    cThread thread("IDLE", out.file(), nullptr);
    // The exit line goes to the process's stdout, not to the file given to the constructor.
    StdCapture stdOut(stdout);
    StdCapture stdErr(stderr);
    thread.stopAndWait();
    QVERIFY(stdOut.text().endsWith(": IDLE thread ->exited\n"));
    QCOMPARE(stdErr.text(), QString());
}

void TestCThread::lockTimeoutIsReported() {
    StreamCapture err;
    cThread thread("L", nullptr, err.file());
    QVERIFY(thread.lock(10));
    // Starts as true so that only a refused lock can make the final check pass.
    std::atomic<bool> second{true};
    std::thread other([&] { second = thread.lock(20); });
    // Joined before the unlock; releasing the mutex earlier could let the other thread get it
    // within its 20 ms.
    other.join();
    thread.unlock();
    QVERIFY(!second);
    QVERIFY(err.text().endsWith(": L thread -> Unable to lock mutex after 20 ms\n"));
}

void TestCThread::startStopRestartCycles_data() {
    QTest::addColumn<int>("threadType");
    QTest::newRow("handler") << 1;
    QTest::newRow("transaction") << 2;
}

namespace {
// Counts how often its body is entered, then idles until stopped. Its destructor stops the thread
// while threadHandler can still be called on this object.
struct PollingHandler : cThread {
    using cThread::cThread;
    ~PollingHandler() override { stopAndWait(); }
    std::atomic<int> bodies{0};
    void threadHandler(void*) override {
        ++bodies;
        while (running) sleepUnlessStopped(1);
    }
};
} // namespace

void TestCThread::startStopRestartCycles() {
    QFETCH(int, threadType);
    StreamCapture out, err;
    PollingHandler thread("CYCLE", out.file(), err.file());
    StdCapture quietOut(stdout);
    StdCapture quietErr(stderr);
    for (int i = 0; i < 200; ++i) {
        thread.enabled = true; // owners re-enable a thread they restart, as a port does on open
        thread.startHandler(threadType, nullptr, "");
        // Checked without polling: startHandler must not return before the thread is up, just as
        // stopAndWait below must not return before it has finished.
        QVERIFY(thread.running);
        QVERIFY(!thread.stopped);
        QCOMPARE(thread.type.load(), threadType);
        if (threadType == THREAD_TRANSACTION) {
            // No transactionCallback is set on this thread, and the exchange is still expected to
            // end with TRANSACTION_OK.
            const int t = thread.addTransaction("x", 1, 0);
            unsigned char reply[8];
            unsigned short length = 0;
            QCOMPARE(int(thread.getOutput(static_cast<unsigned short>(t), reply, &length)), int(TRANSACTION_OK));
        }
        thread.stopAndWait();
        QVERIFY(thread.stopped);
        QVERIFY(thread.isFinished());
        QCOMPARE(thread.type.load(), int(THREAD_NONE));
    }
    // Exactly one body per start: a lost start would give fewer than 200, a doubled one more.
    if (threadType == THREAD_HANDLER) QCOMPARE(thread.bodies.load(), 200);
}

namespace {
// Waits for `ready` far longer than the test does: only a wake-up ends it in time.
struct ConditionWaiter : cThread {
    using cThread::cThread;
    ~ConditionWaiter() override { stopAndWait(); }
    std::atomic<bool> ready{false};
    std::atomic<int> looks{0};
    // -1 while still waiting, 1 when the condition was met, 0 when the wait ended without it.
    std::atomic<int> result{-1};
    void threadHandler(void*) override {
        // The limit of 120000 ms is six times the 20000 ms the test allows, so a wait that merely
        // runs out cannot pass.
        result = waitForCondition(
                     [this] {
                         ++looks;
                         return ready.load();
                     },
                     120000)
                     ? 1
                     : 0;
        while (running) sleepUnlessStopped(1000);
    }
};
} // namespace

void TestCThread::conditionWaitEndsWhenWokenOrStopped_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("result");
    QTest::newRow("condition met and woken") << false << 1;
    QTest::newRow("asked to stop") << true << 0;
}

void TestCThread::conditionWaitEndsWhenWokenOrStopped() {
    QFETCH(bool, stop);
    QFETCH(int, result);
    StreamCapture out, err;
    StdCapture quietErr(stderr);
    ConditionWaiter thread("WAITER", out.file(), err.file());
    thread.startHandler(THREAD_HANDLER, nullptr, "");
    // Once it has looked, it is asleep or about to be: the wake-up must reach it.
    QTRY_VERIFY_WITH_TIMEOUT(thread.looks.load() >= 1, 20000);
    if (stop) {
        thread.stopAndWait();
    } else {
        // Set before the wake-up, as the waiter looks at the condition again when woken; the other
        // way round it could still see false and go back to sleep.
        thread.ready = true;
        thread.wakeConditionWait();
    }
    QTRY_COMPARE_WITH_TIMEOUT(thread.result.load(), result, 20000);
}

PELVORA_TEST_MAIN_CORE(TestCThread)
#include "tst_cthread.moc"
