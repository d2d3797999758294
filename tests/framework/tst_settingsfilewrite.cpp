// Writing a settings file on small file systems of the test's own (full or
// not, FAT without hard links), behind a symbolic link and from several
// threads: the file holds, at every moment, either what it held before or
// the new values, whole. A file that does not read as settings is never
// replaced by a part of itself, and the writers take turns in the order
// they ask.

#include "filewatch.h"
#include "settingsfilewrite.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"
#include "timedlock.h"
#include "userprompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Far more than any step here takes, unless it is at fault.
constexpr int boundMs = 60000;

QList<userprompt::Request> prompts;
QMessageBox::StandardButton recordPrompt(const userprompt::Request& request) {
    prompts << request;
    return QMessageBox::Ok;
}

// The names in `folder` other than the settings file and the disk's filler.
QStringList strayNames(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll("settings.conf");
    names.removeAll("filler");
    return names;
}
} // namespace

class TestSettingsFileWrite : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir temporary;

    QString disk() const { return temporary.path() + "/disk"; }
    QString file() const { return disk() + "/settings.conf"; }

    // A file of the stored transmitters, of more than one block together
    // with Qt's lock file, as the file a write replaces.
    void writeStoredFile(const QString& path) {
        QSettings stored(path, QSettings::IniFormat);
        for (int serial = 1; serial <= 40; ++serial) {
            stored.beginGroup(QString("Transmitter %1").arg(serial, 6, 10, QChar('0')));
            stored.setValue("User tag", QString("Line %1 inlet").arg(serial));
            stored.setValue("Q unit", serial % 4);
            stored.setValue("Show totalizer", serial % 2 == 0);
            stored.endGroup();
        }
    }

    static void change(QSettings& store) {
        store.setValue("Transmitter 000041/User tag", "Return pump");
        store.remove("Transmitter 000002");
    }

    static QString changedValues(const QString& path) {
        const QTemporaryDir copies;
        cSettingsOnDisk onDisk(path, copies.path());
        return onDisk.values(
            {"Transmitter 000041/User tag", "Transmitter 000040/User tag", "Transmitter 000002/User tag"});
    }

    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

  private slots:
    void init() {
        QVERIFY(temporary.isValid());
        QVERIFY(QDir(disk()).removeRecursively());
        prompts.clear();
        userprompt::setAnswerer(&recordPrompt);
    }
    void cleanup() { userprompt::setAnswerer(nullptr); }

    // A file that stays unreadable as settings is kept aside, a copy of its
    // bytes beside it, and the operator told once where; the write then puts
    // the writer's change into what the writer read whole, if it did.
    void unreadableFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readWholeFirst");
        QTest::newRow("NUL bytes, read whole before") << QByteArray(3000, '\0') << true;
        QTest::newRow("NUL bytes, never read whole") << QByteArray(3000, '\0') << false;
        QTest::newRow("NUL bytes within the text")
            << QByteArray("[SETTINGS]\nAuto load ID=008\n") + QByteArray(40, '\0') << false;
        QTest::newRow("format error") << QByteArray("[SETTINGS\nAuto load ID=008\n") << false;
    }
    void unreadableFileIsKeptAside() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readWholeFirst);
        QDir().mkpath(disk());
        writeStoredFile(file());
        if (!readWholeFirst) writeBytes(file(), bytes);
        cSettingsFile settings(file());
        if (readWholeFirst) writeBytes(file(), bytes);
        settings.store().setValue("Transmitter 000041/User tag", "Return pump");
        QString error;
        QVERIFY2(settings.write(&error), qPrintable(error));

        const QStringList kept = strayNames(disk());
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept[0].startsWith("settings.conf.unreadable-"), qPrintable(kept[0]));
        QCOMPARE(settings.keptAside(), disk() + "/" + kept[0]);
        QCOMPARE(fileContents(settings.keptAside()), bytes);
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts[0].text.contains(file()) && prompts[0].text.contains(settings.keptAside()),
                 qPrintable(prompts[0].text));
        QCOMPARE(changedValues(file()), readWholeFirst ? QString("Return pump Line 40 inlet Line 2 inlet")
                                                       : QString("Return pump  "));

        // The same bytes again: kept and told once.
        writeBytes(file(), bytes);
        cSettingsFile again(file());
        again.store().setValue("Transmitter 000042/User tag", "Feed pump");
        QVERIFY2(again.write(&error), qPrintable(error));
        QCOMPARE(strayNames(disk()), kept);
        QCOMPARE(prompts.size(), 1);
    }

    // A file that reads as NUL bytes for a moment (FAT through FUSE, just
    // after a rename) is read again: a change is written into what it
    // holds then, and nothing is kept aside.
    void momentaryNulBytesAreReadAgain() {
        QDir().mkpath(disk());
        writeStoredFile(file());
        const QByteArray whole = fileContents(file());
        writeBytes(disk() + "/whole", whole);
        writeBytes(file(), QByteArray(whole.size(), '\0'));

        const int watch = inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(file()).constData(), IN_ACCESS) >= 0);
        bool written = false;
        QString error;
        std::thread writer([&] {
            cSettingsFile settings(file());
            settings.store().setValue("Transmitter 000041/User tag", "Return pump");
            written = settings.write(&error);
        });
        // Whole again as soon as the writer has read the NUL bytes.
        char event[sizeof(inotify_event) + 256];
        const bool read = ::read(watch, event, sizeof event) > 0;
        const bool renamed = ::rename(QFile::encodeName(disk() + "/whole").constData(),
                                      QFile::encodeName(file()).constData()) == 0;
        writer.join();
        QVERIFY(read && renamed);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(strayNames(disk()), QStringList());
        QCOMPARE(prompts.size(), 0);
        QCOMPARE(changedValues(file()), QString("Return pump Line 40 inlet Line 2 inlet"));
    }

    // An object kept across other work holds no turn: another writes in the
    // meantime at once, and the kept object's write keeps what it wrote.
    void keptObjectHoldsNoTurn() {
        QDir().mkpath(disk());
        writeStoredFile(file());
        cSettingsFile kept(file());
        kept.store().setValue("Transmitter 000041/User tag", "Return pump");
        QString error;
        const auto started = std::chrono::steady_clock::now();
        {
            cSettingsFile other(file());
            other.store().setValue("Transmitter 000042/User tag", "Feed pump");
            other.store().remove("Transmitter 000040");
            QVERIFY2(other.write(&error), qPrintable(error));
        }
        // Far below the writers' bound of 20 s for a turn.
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(10));
        QVERIFY2(kept.write(&error), qPrintable(error));
        const QTemporaryDir copies;
        cSettingsOnDisk onDisk(file(), copies.path());
        QCOMPARE(onDisk.values({"Transmitter 000041/User tag", "Transmitter 000042/User tag",
                                "Transmitter 000040/User tag", "Transmitter 000039/User tag"}),
                 QString("Return pump Feed pump  Line 39 inlet"));
    }

    // The turn goes to the threads in the order they asked for it: one that
    // lets it go and asks again comes after those already waiting.
    void turnsAreTakenInTheOrderAsked() {
        cTimedLock turn;
        QVERIFY(turn.tryLockFor(0));
        std::mutex orderMutex;
        QStringList order;
        const auto take = [&](const QString& who) {
            if (!turn.tryLockFor(boundMs)) return;
            {
                const std::lock_guard<std::mutex> lock(orderMutex);
                order << who;
            }
            turn.unlock();
        };
        std::thread first(take, "first");
        QVERIFY(QTest::qWaitFor([&] { return turn.waiting() == 1; }, boundMs));
        std::thread second(take, "second");
        QVERIFY(QTest::qWaitFor([&] { return turn.waiting() == 2; }, boundMs));
        turn.unlock();
        take("holder again");
        first.join();
        second.join();
        QCOMPARE(order, QStringList({"first", "second", "holder again"}));
        // One that gave up waiting is not handed the turn.
        QVERIFY(turn.tryLockFor(0));
        QVERIFY(!turn.tryLockFor(0));
        QCOMPARE(turn.waiting(), 0);
        turn.unlock();
        QVERIFY(turn.tryLockFor(0));
        turn.unlock();
    }

    // spare: bytes the disk keeps free when the write is asked for; -1 when
    // it is not filled at all. linked: the settings name is a symbolic link
    // outside the disk, to the file on it.
    void keepsTheStoredFileUnlessWrittenWhole_data() {
        QTest::addColumn<qint64>("spare");
        QTest::addColumn<bool>("linked");
        QTest::newRow("plenty of room") << qint64(-1) << false;
        QTest::newRow("room for a lock file only") << qint64(4096) << false;
        QTest::newRow("no room at all") << qint64(0) << false;
        QTest::newRow("linked, plenty of room") << qint64(-1) << true;
        QTest::newRow("linked, room for a lock file only") << qint64(4096) << true;
        QTest::newRow("linked, no room at all") << qint64(0) << true;
    }
    void keepsTheStoredFileUnlessWrittenWhole() {
        QFETCH(qint64, spare);
        QFETCH(bool, linked);
        const SmallFileSystem small(disk(), "size=64k");
        if (!small.isMounted()) QSKIP(qPrintable("No full disk here: " + small.reason()));
        writeStoredFile(file());
        const QByteArray before = fileContents(file());
        QVERIFY(before.size() > 1000);
        const QString link = temporary.path() + "/dotfiles-settings.conf";
        QFile::remove(link);
        if (linked) QVERIFY(QFile::link(file(), link));
        const QString name = linked ? link : file();

        bool written = false;
        QString error;
        QSet<QByteArray> seen;
        {
            cSettingsFile settings(name);
            QCOMPARE(settings.fileName(), name);
            change(settings.store());
            settings.store().beginGroup("Transmitter 000003");
            if (spare >= 0) QVERIFY(small.fillLeaving(disk() + "/filler", spare));
            FileWatch watch(file());
            written = settings.write(&error);
            seen = watch.finish();
            QCOMPARE(settings.store().group(), QString("Transmitter 000003"));
        }
        QCOMPARE(strayNames(disk()), QStringList());
        QCOMPARE(QFileInfo(name).isSymLink(), linked);
        seen.remove(before);
        seen.remove(fileContents(file()));
        QCOMPARE(seen.size(), 0);
        if (spare >= 0) {
            QVERIFY(!written);
            QVERIFY(error.endsWith("the file keeps what it held before"));
            QCOMPARE(fileContents(file()), before);
            // With room again, a new object writes the change.
            QVERIFY(QFile::remove(disk() + "/filler"));
            cSettingsFile settings(name);
            change(settings.store());
            QVERIFY2(settings.write(&error), qPrintable(error));
            QCOMPARE(strayNames(disk()), QStringList());
        } else {
            QVERIFY2(written, qPrintable(error));
        }
        QCOMPARE(QFileInfo(name).isSymLink(), linked);
        QCOMPARE(changedValues(file()), QString("Return pump Line 40 inlet "));
    }

    // A folder where no hard link can be made: written in place of the old
    // file, once, and nothing written after; full, the old file stays.
    void writesOnFat() {
        const FatFileSystem fat(temporary.path() + "/fat.img", disk(), 1024);
        if (!fat.isMounted()) QSKIP(qPrintable("No FAT file system here: " + fat.reason()));
        writeStoredFile(file());
        QString error;
        {
            cSettingsFile settings(file());
            change(settings.store());
            QVERIFY2(settings.write(&error), qPrintable(error));
        }
        const QByteArray written = fileContents(file());
        QCOMPARE(changedValues(file()), QString("Return pump Line 40 inlet "));
        QCOMPARE(strayNames(disk()), QStringList());
        {
            // What the settings object does by itself on its thread's
            // events and at its end writes nothing.
            cSettingsFile settings(file());
            settings.store().setValue("Transmitter 000041/User tag", "Feed pump");
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCOMPARE(fileContents(file()), written);
        QCOMPARE(strayNames(disk()), QStringList());

        QVERIFY(fat.fill(disk() + "/filler"));
        cSettingsFile settings(file());
        for (int serial = 42; serial <= 80; ++serial)
            settings.store().setValue(QString("Transmitter %1/User tag").arg(serial, 6, 10, QChar('0')),
                                      QString("Line %1 outlet").arg(serial));
        QVERIFY(!settings.write(&error));
        QVERIFY(error.endsWith("the file keeps what it held before"));
        QCOMPARE(fileContents(file()), written);
        QCOMPARE(strayNames(disk()), QStringList());
    }

    // Threads that write their own keys of one file, each through objects of
    // its own: none fails, and none puts an older file over a newer one.
    void threadsWriteTheirOwnKeys() {
        QDir().mkpath(disk());
        writeStoredFile(file());
        constexpr int threadCount = 4;
        constexpr int writesEach = 300;
        std::atomic<int> failures{0};
        QString firstError;
        std::mutex errorMutex;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < threadCount; ++thread)
            threads.emplace_back([&, thread] {
                for (int write = 1; write <= writesEach; ++write) {
                    cSettingsFile settings(file());
                    settings.store().setValue(QString("Thread %1/Write").arg(thread), write);
                    settings.store().setValue(QString("Thread %1/Tag").arg(thread),
                                              QString("Tag %1").arg(write));
                    QString error;
                    if (settings.write(&error)) continue;
                    ++failures;
                    const std::lock_guard<std::mutex> lock(errorMutex);
                    if (firstError.isEmpty()) firstError = error;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY2(failures == 0, qPrintable(QString("%1 failed: %2").arg(int(failures)).arg(firstError)));
        const QTemporaryDir copies;
        cSettingsOnDisk onDisk(file(), copies.path());
        QCOMPARE(onDisk.values({"Thread 0/Write", "Thread 1/Tag", "Thread 2/Write", "Thread 3/Tag",
                                "Transmitter 000040/User tag"}),
                 QString("300 Tag 300 300 Tag 300 Line 40 inlet"));
        QCOMPARE(strayNames(disk()), QStringList());
    }

    // Values Qt stores in a form of their own read back as written.
    void writesEveryKindOfValue() {
        QDir().mkpath(disk());
        cSettingsFile settings(file());
        settings.store().setValue("Empty list", QStringList());
        settings.store().setValue("List", QStringList{"a", "b"});
        settings.store().setValue("Geometry", QRect(20, 20, 500, 300));
        settings.store().setValue("Text", QString("Pump, \"inlet\" = 2 ä"));
        QString error;
        QVERIFY2(settings.write(&error), qPrintable(error));
        const QSettings read(file(), QSettings::IniFormat);
        QCOMPARE(read.value("List").toStringList(), QStringList({"a", "b"}));
        QCOMPARE(read.value("Geometry").toRect(), QRect(20, 20, 500, 300));
        QCOMPARE(read.value("Text").toString(), QString("Pump, \"inlet\" = 2 ä"));
        QVERIFY(read.value("Empty list").toStringList().isEmpty());
    }

    // A killed write leaves its side names; the next write clears them,
    // unless a live copy of this program may still be at work with them.
    void removesWhatAKilledWriteLeft() {
        QProcess ended;
        ended.start("true", QStringList());
        QVERIFY(ended.waitForStarted(60000));
        const QString endedPid = QString::number(ended.processId());
        QVERIFY(ended.waitForFinished(60000));
        // An id taken over by another program since.
        QProcess other;
        other.start("sleep", {"600"});
        QVERIFY(other.waitForStarted(60000));
        const QString otherPid = QString::number(other.processId());
        const QString ownPid = QString::number(QCoreApplication::applicationPid());
        // A live process whose program cannot be read (a kernel thread's has
        // none; another account's cannot be read by a user) may be a copy of
        // this program at work.
        QString unreadablePid;
        if (QFileInfo::exists("/proc/2/status") && QFile::symLinkTarget("/proc/2/exe").isEmpty())
            unreadablePid = "2";
        QDir().mkpath(disk());
        writeStoredFile(file());
        const QStringList leftovers = {
            ".settings.conf.kept-" + endedPid, ".settings.conf.read-" + endedPid + "-3",
            ".settings.conf.kept-" + otherPid, ".settings.conf.write-" + otherPid + "-7.lock",
            ".settings.conf.kept-" + ownPid,   ".settings.conf.write-" + ownPid + "-1"};
        for (const QString& name : leftovers)
            QVERIFY(QFile::copy(file(), disk() + "/" + name));

        cSettingsFile settings(file());
        settings.store().setValue("Transmitter 000041/User tag", "Return pump");
        QString error;
        const QString unknown = ".settings.conf.write-" + unreadablePid + "-5";
        if (!unreadablePid.isEmpty()) QVERIFY(QFile::copy(file(), disk() + "/" + unknown));
        const bool written = settings.write(&error);
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(strayNames(disk()), unreadablePid.isEmpty() ? QStringList() : QStringList{unknown});
        if (unreadablePid.isEmpty()) QSKIP("No live process here whose program cannot be read");
    }
};

PELVORA_TEST_MAIN_GUI(TestSettingsFileWrite)
#include "tst_settingsfilewrite.moc"
