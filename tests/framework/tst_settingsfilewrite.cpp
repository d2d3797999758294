// Writing a settings file on a small file system of the test's own that is
// full, or not: the file stored before stays whole whenever the new one
// cannot be written whole.

#include "settingsfilewrite.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    // with the lock file, as the file a write replaces.
    void writeStoredFile() {
        QSettings stored(file(), QSettings::IniFormat);
        for (int serial = 1; serial <= 40; ++serial) {
            stored.beginGroup(QString("Transmitter %1").arg(serial, 6, 10, QChar('0')));
            stored.setValue("User tag", QString("Line %1 inlet").arg(serial));
            stored.setValue("Q unit", serial % 4);
            stored.setValue("Show totalizer", serial % 2 == 0);
            stored.endGroup();
        }
    }

  private slots:
    void init() { QVERIFY(temporary.isValid()); }

    // spare: bytes the disk keeps free when the write is asked for; -1 when
    // it is not filled at all.
    void keepsTheStoredFileUnlessWrittenWhole_data() {
        QTest::addColumn<qint64>("spare");
        QTest::newRow("plenty of room") << qint64(-1);
        QTest::newRow("room for the lock file only") << qint64(4096);
        QTest::newRow("no room at all") << qint64(0);
    }
    void keepsTheStoredFileUnlessWrittenWhole() {
        QFETCH(qint64, spare);
        const SmallFileSystem small(disk(), "size=64k");
        if (!small.isMounted()) QSKIP(qPrintable("No full disk here: " + small.reason()));
        writeStoredFile();
        const QByteArray before = contents(file());
        QVERIFY(before.size() > 1000);

        QSettings store(file(), QSettings::IniFormat);
        const auto change = [&store] {
            store.setValue("Transmitter 000041/User tag", "Return pump");
            store.remove("Transmitter 000002");
        };
        change();
        store.beginGroup("Transmitter 000003");
        if (spare >= 0) QVERIFY(small.fillLeaving(disk() + "/filler", spare));

        QString error;
        const bool written = writeSettingsFileWhole(store, &error);
        QCOMPARE(store.group(), QString("Transmitter 000003"));
        QCOMPARE(strayNames(disk()), QStringList());
        if (spare >= 0) {
            QVERIFY(!written);
            QVERIFY(!error.isEmpty());
            QCOMPARE(contents(file()), before);
            // With room again, the same store writes what it is given again.
            QVERIFY(QFile::remove(disk() + "/filler"));
            store.endGroup();
            change();
            QVERIFY2(writeSettingsFileWhole(store, &error), qPrintable(error));
            QCOMPARE(strayNames(disk()), QStringList());
        } else {
            QVERIFY2(written, qPrintable(error));
        }
        const QTemporaryDir copies;
        cSettingsOnDisk onDisk(file(), copies.path());
        QCOMPARE(onDisk.values({"Transmitter 000041/User tag", "Transmitter 000040/User tag",
                                "Transmitter 000002/User tag"}),
                 QString("Return pump Line 40 inlet "));
    }

    // A run killed while writing leaves the second name of the old file; the
    // next write must not keep that content alive for good.
    void removesWhatAKilledWriteLeft() {
        QProcess ended;
        ended.start("true", QStringList());
        QVERIFY(ended.waitForStarted(60000));
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished(60000));
        QDir().mkpath(disk());
        writeStoredFile();
        const QStringList leftovers = {".settings.conf.kept-" + QString::number(endedPid),
                                       ".settings.conf.read-" + QString::number(endedPid) + "-3",
                                       ".settings.conf.kept-" +
                                           QString::number(QCoreApplication::applicationPid())};
        for (const QString& name : leftovers)
            QVERIFY(QFile::copy(file(), disk() + "/" + name));

        QSettings store(file(), QSettings::IniFormat);
        store.setValue("Transmitter 000041/User tag", "Return pump");
        QString error;
        QVERIFY2(writeSettingsFileWhole(store, &error), qPrintable(error));
        QCOMPARE(strayNames(disk()), QStringList());
    }
};

PELVORA_TEST_MAIN_CORE(TestSettingsFileWrite)
#include "tst_settingsfilewrite.moc"
