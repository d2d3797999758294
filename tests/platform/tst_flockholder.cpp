// The holder of an flock as the system's list names it: lists written as
// the kernel writes them, and a lock held by a real process with another
// waiting for it.

#include "flockholder.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Milliseconds. A wait ends as soon as its condition holds, so the full minute is spent only in a
// failing run.
constexpr int childBoundMs = 60000;

// A process that locks `path` (waiting for it where `wait`), says so on a
// pipe and holds it until it is killed.
class LockingChild {
  public:
    // If the pipe or the fork fails, `pid` stays -1 and no byte ever comes, so the failure shows
    // up as holdsWithin() returning false.
    LockingChild(const QByteArray& path, bool wait) {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            // System calls only: the test program has threads.
            const int fd = ::open(path.constData(), O_RDONLY);
            // The child opens the path itself because an flock belongs to the open file
            // description: a descriptor inherited through the fork would share the parent's and
            // not conflict with it. _exit() skips the exit handlers and destructors copied from
            // the test program.
            if (fd < 0 || ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) ::_exit(1);
            const char byte = 1;
            if (::write(told[1], &byte, 1) != 1) ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(told[1]);
        // With the parent's write end closed, a child that exits early leaves the pipe at its end:
        // poll() wakes, read() returns 0, and holdsWithin() is false without waiting out its time.
        reader = told[0];
    }
    ~LockingChild() {
        if (reader >= 0) ::close(reader);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A copy would kill the same process and close the same descriptor a second time.
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    // Whether it holds the lock by then.
    bool holdsWithin(int ms) {
        // The byte is sent once and consumed here, so a child can be seen to hold its lock only
        // once; a later call returns false.
        pollfd told{reader, POLLIN, 0};
        char byte = 0;
        return ::poll(&told, 1, ms) == 1 && ::read(reader, &byte, 1) == 1 && byte == 1;
    }
    // Needs a running child: with a `pid` of -1, kill() would signal every process it may. The
    // lock is released when the child dies.
    void end() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Keeps the destructor from signalling a number the system may since have given to another
        // process.
        pid = -1;
    }

    pid_t pid = -1;

  private:
    int reader = -1;
};

// Reads the list afresh at each call, so it can be polled. The spaces around the number keep 123
// from matching 1234.
bool listedAsWaiting(pid_t pid) {
    QFile list("/proc/locks");
    if (!list.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (line.contains("-> FLOCK") && line.contains(" " + QByteArray::number(pid) + " ")) return true;
    return false;
}

} // namespace

class TestFlockHolder : public QObject {
    Q_OBJECT

  private slots:
    // The file is 08:01, inode 5678.
    void holderInAList_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("bound");
        QTest::addColumn<qlonglong>("holder");
        const QByteArray holder = "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF\n";
        const QByteArray waiter = "1: -> FLOCK  ADVISORY  WRITE 999 08:01:5678 0 EOF\n";
        // Each line misses the file or the lock type by one thing: a POSIX lock, an inode that
        // merely begins with 5678, minor number 02, and an OFD lock, whose process is given as -1.
        const QByteArray others = "2: POSIX  ADVISORY  WRITE 77 08:01:5678 0 EOF\n"
                                  "3: FLOCK  ADVISORY  WRITE 55 08:01:56789 0 EOF\n"
                                  "4: FLOCK  ADVISORY  WRITE 66 08:02:5678 0 EOF\n"
                                  "5: OFDLCK ADVISORY  READ  -1 08:01:5678 0 EOF\n";
        const int roomy = 1 << 20;
        QTest::newRow("holder") << holder << roomy << 1234LL;
        QTest::newRow("holder and its waiter") << holder + waiter << roomy << 1234LL;
        QTest::newRow("holder after other locks") << others + holder << roomy << 1234LL;
        QTest::newRow("holder on a last line without its break")
            << others + holder.chopped(1) << roomy << 1234LL;
        QTest::newRow("a waiter alone") << waiter << roomy << 0LL;
        QTest::newRow("other locks only") << others << roomy << 0LL;
        QTest::newRow("empty list") << QByteArray() << roomy << 0LL;
        QTest::newRow("holder number unreadable")
            << QByteArray("1: FLOCK  ADVISORY  WRITE 12x4 08:01:5678 0 EOF\n") << roomy << 0LL;
        // The line is 48 bytes long and so is the bound: a list that just fits counts as whole.
        QTest::newRow("holder at the bound") << holder << int(holder.size()) << 1234LL;
        // Its line is read, but the list is not whole.
        QTest::newRow("holder before the bound, list beyond it")
            << holder + others << int(holder.size()) + 1 << 0LL;
    }

    void holderInAList() {
        QFETCH(QByteArray, list);
        QFETCH(int, bound);
        QFETCH(qlonglong, holder);
        QTemporaryDir folder;
        QFile file(folder.filePath("locks"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(list) == list.size());
        // Closing flushes the buffered text, which the reader opens by path.
        file.close();
        QCOMPARE(flockHolderIn(QFile::encodeName(file.fileName()).constData(), std::size_t(bound),
                               makedev(0x08, 0x01), 5678),
                 holder);
    }

    void deviceNumbersAsTheSystemWritesThem() {
        QTemporaryDir folder;
        QFile file(folder.filePath("locks"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Device numbers are hexadecimal, the inode decimal: 103:2a is major 259, minor 42, and
        // the inode is 2^64 - 1, too large for a signed 64-bit number.
        file.write("1: FLOCK  ADVISORY  WRITE 4321 103:2a:18446744073709551615 0 EOF\n");
        file.close();
        QCOMPARE(flockHolderIn(QFile::encodeName(file.fileName()).constData(), 1 << 20, makedev(0x103, 0x2a),
                               ino_t(18446744073709551615ULL)),
                 4321LL);
        QCOMPARE(flockHolderIn(QFile::encodeName(folder.filePath("missing")).constData(), 1 << 20,
                               makedev(0x103, 0x2a), ino_t(18446744073709551615ULL)),
                 0LL);
    }

    // A real lock: its holder is named, not the process waiting for it,
    // which is named once it holds the lock in turn.
    void holderOfARealLock() {
        QTemporaryDir folder;
        QFile file(folder.filePath("lock"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray path = QFile::encodeName(file.fileName());
        QCOMPARE(flockHolder(file.handle()), 0LL);

        // Must hold the lock before the waiter starts, or the waiter could get it first.
        LockingChild holder(path, false);
        QVERIFY(holder.holdsWithin(childBoundMs));
        LockingChild waiter(path, true);
        // Ensures the list has both the holder's line and the waiter's when the holder is asked
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(listedAsWaiting(waiter.pid), childBoundMs);
        QCOMPARE(flockHolder(file.handle()), qlonglong(holder.pid));
        QVERIFY(!waiter.holdsWithin(0));
        // Kept because end() resets the number.
        const pid_t first = holder.pid;
        holder.end();
        QVERIFY(waiter.holdsWithin(childBoundMs));
        QCOMPARE(flockHolder(file.handle()), qlonglong(waiter.pid));
        QVERIFY(waiter.pid != first);
    }
};

PELVORA_TEST_MAIN_CORE(TestFlockHolder)
#include "tst_flockholder.moc"
