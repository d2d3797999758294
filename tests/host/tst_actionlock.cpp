// The action-lock record of host command 6: its size and clamping for every
// length a plug-in may pass, the caller's flag addresses at full width, the
// records command 6 refuses, and the command on a running "MAIN" thread.

#include "actionlock.h"
#include "capture.h"
#include "cmainwindow.h"
#include "maincommands.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <memory>

namespace {

// Exactly `length` bytes on the heap, so that reading one more is caught.
std::unique_ptr<char[]> filled(int length, char fill) {
    // A zero or negative length still gets one byte, so the pointer is never null and new[] is
    // never given a negative size.
    std::unique_ptr<char[]> bytes(new char[length > 0 ? length : 1]);
    // The letters repeat after 26, so with fill 'a' byte 25 is 'z' and byte 26 is 'a' again. Text
    // copied from a wrong offset differs unless it is off by a multiple of 26.
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(fill + i % 26);
    return bytes;
}

// Repeats the pattern of filled(), so that a stored text can be compared with the first `length`
// characters of its source.
std::string expected(int length, char fill) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(fill + i % 26);
    return text;
}

// QVERIFY returns without a value and cannot be used in a function that returns the lock, so a
// record that does not parse ends the whole test program through qFatal.
sActionLock parsed(const std::vector<char>& record) {
    sActionLock lock;
    const bool ok =
        parseActionLockRecord(reinterpret_cast<const unsigned char*>(record.data()), record.size(), lock);
    if (!ok) qFatal("record not parsed");
    return lock;
}

} // namespace

class TestActionLock : public QObject {
    Q_OBJECT

  public:
    // Members are constructed before this body runs, so configDir already has its path here.
    // Settings written by a window then land in the temporary folder, not in the user's own
    // configuration.
    TestActionLock() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;

  private slots:
    void recordLengths_data() {
        QTest::addColumn<int>("tagLength");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("storedTag");
        QTest::addColumn<int>("storedText");
        QTest::newRow("empty") << 0 << 0 << 0 << 0;
        QTest::newRow("negative") << -5 << -1 << 0 << 0;
        QTest::newRow("usual") << 6 << 14 << 6 << 14;
        QTest::newRow("tag of 120") << 120 << 10 << 99 << 10;
        QTest::newRow("at the limits") << 99 << 254 << 99 << 254;
        QTest::newRow("300 and 300") << 300 << 300 << 99 << 254;
        // Cut to one byte, 256 and 257 would become 0 and 1. Expecting 99 and 254 shows that the
        // limits are applied to the full int.
        QTest::newRow("lengths past 8 bits") << 256 << 257 << 99 << 254;
    }

    void recordLengths() {
        QFETCH(int, tagLength);
        QFETCH(int, textLength);
        QFETCH(int, storedTag);
        QFETCH(int, storedText);
        auto tag = filled(tagLength, 'a');
        auto text = filled(textLength, 'A');
        bool busy = true;
        bool status = false;

        const std::vector<char> record =
            buildActionLockRecord(tag.get(), tagLength, text.get(), textLength, &busy, &status, 7);
        // Four leading bytes, the kept tag and text, then two addresses. With 8-byte pointers the
        // "usual" row gives 4 + 6 + 14 + 16 = 40, and "300 and 300" gives 4 + 99 + 254 + 16 = 373.
        QCOMPARE(record.size(), size_t(4 + storedTag + storedText + 2 * sizeof(void*)));
        QCOMPARE(record[0], char(6));
        QCOMPARE(static_cast<unsigned char>(record[1]), static_cast<unsigned char>(storedTag));
        // Where char is signed, a stored 254 reads as -2, hence the unsigned comparison.
        QCOMPARE(static_cast<unsigned char>(record[2]), static_cast<unsigned char>(storedText));

        const sActionLock lock = parsed(record);
        QCOMPARE(lock.tag, expected(storedTag, 'a'));
        QCOMPARE(lock.text, expected(storedText, 'A'));
        QCOMPARE(int(lock.timeoutSeconds), 7);
        QCOMPARE(lock.busy, &busy);
        QCOMPARE(lock.status, &status);
    }

    void minimalRecordSize() {
        QCOMPARE(ACTION_LOCK_MIN_LENGTH, size_t(4 + 2 * 8));
        // A null pointer counts as empty even with a length of 5, which leaves just the leading
        // bytes and the addresses.
        QCOMPARE(buildActionLockRecord(nullptr, 5, nullptr, 5, nullptr, nullptr, 5).size(),
                 ACTION_LOCK_MIN_LENGTH);
    }

    void addressesKeepAllTheirBits_data() {
        QTest::addColumn<quintptr>("busy");
        QTest::addColumn<quintptr>("status");
        QTest::newRow("null") << quintptr(0) << quintptr(0);
        QTest::newRow("above 4 GiB") << quintptr(0x00007FFF12345678ull) << quintptr(0x0000555500000001ull);
        // The bytes of the first value all differ, so a lost or swapped one shows. These addresses
        // point at nothing and may only be carried, not followed.
        QTest::newRow("all bytes") << quintptr(0x8070605040302010ull) << quintptr(0xFFFFFFFFFFFFFFFFull);
    }

    void addressesKeepAllTheirBits() {
        QFETCH(quintptr, busy);
        QFETCH(quintptr, status);
        const sActionLock lock = parsed(buildActionLockRecord(
            "J1", 2, "Zero", 4, reinterpret_cast<bool*>(busy), reinterpret_cast<bool*>(status), 5));
        QCOMPARE(reinterpret_cast<quintptr>(lock.busy), busy);
        QCOMPARE(reinterpret_cast<quintptr>(lock.status), status);
    }

    // A record made by hand with a tag longer than the command reads: the
    // addresses still sit after the full tag.
    void longTagInARecordIsCut() {
        bool busy = false;
        bool status = false;
        // The builder cuts a tag at 99, so the record is built with an empty tag, then the length
        // byte is changed and 120 characters are put in after the four leading bytes.
        std::vector<char> record = buildActionLockRecord(nullptr, 0, "go", 2, &busy, &status, 5);
        const std::string tag(120, 'T');
        record[1] = char(120);
        record.insert(record.begin() + 4, tag.begin(), tag.end());
        const sActionLock lock = parsed(record);
        QCOMPARE(lock.tag, std::string(99, 'T'));
        // The text starts at 4 + 120 = 124. A parser that moved on by the 99 characters it keeps
        // would read 'T's here.
        QCOMPARE(lock.text, std::string("go"));
        QCOMPARE(lock.busy, &busy);
        QCOMPARE(lock.status, &status);
    }

    void refusedRecords_data() {
        QTest::addColumn<QByteArray>("record");
        bool flag = false;
        const std::vector<char> good = buildActionLockRecord("tag", 3, "text", 4, &flag, &flag, 5);
        const QByteArray whole(good.data(), int(good.size()));
        // One byte short, with the right command byte and both lengths zero, so that only the size
        // can be the reason for refusal.
        QTest::newRow("too short for two addresses")
            << QByteArray(int(ACTION_LOCK_MIN_LENGTH) - 1, '\0').replace(0, 1, "\x06");
        QTest::newRow("other command") << QByteArray(whole).replace(0, 1, "\x05");
        QTest::newRow("cut off") << whole.left(whole.size() - 1);
        // A text length of 255 asks for 4 + 3 + 255 + 16 = 278 bytes, while the record has 27.
        QTest::newRow("lengths past the end") << QByteArray(whole).replace(2, 1, "\xFF");
    }

    void refusedRecords() {
        QFETCH(QByteArray, record);
        sActionLock lock;
        QVERIFY(!parseActionLockRecord(reinterpret_cast<const unsigned char*>(record.constData()),
                                       size_t(record.size()), lock));
    }

    // From the window's slot to the "MAIN" thread: the application is locked
    // and unlocked around the command, and a record without a status flag
    // reports the failed action. The flags are gone before the command runs
    // and are never read.
    void commandOnTheMainThread_data() {
        QTest::addColumn<bool>("withStatus");
        QTest::newRow("status flag") << true;
        QTest::newRow("no status flag") << false;
    }

    void commandOnTheMainThread() {
        QFETCH(bool, withStatus);
        StreamCapture log;
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", log.file(), log.file());
        // Set before the thread starts, so that it finds its handler from the beginning.
        window.mainThread.transactionCallback = mainTransactionHandler;
        window.mainThread.startHandler(THREAD_TRANSACTION, &window, "MAIN");
        // The "MAIN" thread emits these; collect them on this thread (a
        // QSignalSpy would record them on the emitting thread).
        QList<bool> locks;
        QStringList messages;
        // Declared after the two lists, so it is destroyed first and its connections end while the
        // lists still exist.
        QObject receiver;
        connect(&window, &cMainWindow::appLockSignal, &receiver, [&locks](bool on) { locks << on; },
                Qt::QueuedConnection);
        connect(&window, &cMainWindow::statusBarMsgSignal, &receiver,
                [&messages](const QString& text) { messages << text; }, Qt::QueuedConnection);

        const std::string tag(120, 'J');
        auto busy = std::make_unique<bool>(true);
        auto status = std::make_unique<bool>(false);
        // The address is put into text while the flag still exists, for the comparison with the
        // log below.
        const QString busyText = QString::asprintf("@ %p and", static_cast<void*>(busy.get()));
        window.onActionLock(const_cast<char*>(tag.data()), int(tag.size()), const_cast<char*>("Set zero"), 8,
                            busy.get(), withStatus ? status.get() : nullptr, 5);
        // The flags are on the heap, so a memory checker can report a use of them after this
        // point.
        busy.reset();
        status.reset();

        // The queued signals arrive only while this thread runs its event loop, which the waiting
        // macro does.
        QTRY_COMPARE_WITH_TIMEOUT(locks.size(), 2, 30000);
        QCOMPARE(locks.at(0), true);
        QCOMPARE(locks.at(1), false);
        QVERIFY(log.text().contains("MAIN: Locking application condition " + busyText));
        if (withStatus) {
            QCOMPARE(messages.size(), 0);
        } else {
            // Waited for separately, since two lock changes do not prove that the message has
            // arrived too. Its tag is the 120 'J's cut to 99.
            QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
            QCOMPARE(messages.first(), QString(99, 'J') + " Action failed: Set zero");
        }
        // The thread was given the window's address, so it is stopped before the window is
        // destroyed.
        window.mainThread.stopAndWait();
    }
};

PELVORA_TEST_MAIN_GUI(TestActionLock)
#include "tst_actionlock.moc"
