// Writing a settings file on small file systems of the test's own (full or
// not, FAT without hard links), behind a symbolic link and from several
// threads: the file holds, at every moment, either what it held before or
// the new values, whole.

#include "filewatch.h"
#include "settingsfilewrite.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {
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

  private slots:
    void init() { QVERIFY(temporary.isValid()); }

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
        const bool written = settings.write(&error);
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(strayNames(disk()), QStringList());
    }
};

PELVORA_TEST_MAIN_CORE(TestSettingsFileWrite)
#include "tst_settingsfilewrite.moc"
