// Opening a file to append to, against what may lie at its path in a
// temporary folder: a file, nothing, a link, a FIFO, a folder; and appending
// whole texts on a small file system that fills up.

#include "appendfile.h"
#include "appendonly.h"
#include "smallfilesystem.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

class TestAppendFile : public QObject {
    Q_OBJECT

  private slots:
    void opensOnlyARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("error");
        QTest::newRow("existing file") << "file" << true << false << QString();
        QTest::newRow("nothing there") << "none" << true << true << QString();
        QTest::newRow("link to a file") << "link" << false << false << "it is a symbolic link";
        QTest::newRow("dangling link") << "dangling" << false << false << "it is a symbolic link";
        QTest::newRow("FIFO without a reader") << "fifo" << false << false << QString();
        QTest::newRow("FIFO with a reader") << "fifo reader" << false << false << "it is not a regular file";
        QTest::newRow("folder") << "folder" << false << false << QString();
    }
    void opensOnlyARegularFile() {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QFETCH(bool, created);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString path = dir.path() + "/J 123456.txt";
        const QString target = dir.path() + "/elsewhere";
        {
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("untouched\n");
        }
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("first\n");
        } else if (kind == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(dir.path() + "/missing", path));
        } else if (kind.startsWith("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        const int reader =
            kind == "fifo reader" ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;

        bool made = !created;
        std::string reason;
        std::FILE* file = platform::openAppendFile(QFile::encodeName(path).toStdString(), &made, &reason);
        QCOMPARE(file != nullptr, opens);
        if (file) {
            QCOMPARE(made, created);
            QCOMPARE(std::fputs("second\n", file) >= 0, true);
            QCOMPARE(std::fclose(file), 0);
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray(kind == "file" ? "first\nsecond\n" : "second\n"));
        } else {
            QVERIFY(!reason.empty());
            if (!error.isEmpty()) QCOMPARE(QString::fromStdString(reason), error);
        }
        if (reader >= 0) ::close(reader);
        QFile other(target);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("untouched\n"));
        QVERIFY(!QFileInfo::exists(dir.path() + "/missing"));
    }

    // The disk fills in the middle of a text in a file that may only grow
    // (append-only), so what the disk took of it cannot be cut off again:
    // no later text joins that torn part, with room or without, until it
    // can be cut.
    void tornPartIsNeverAppendedTo() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/small";
        QVERIFY(QDir().mkpath(folder));
        const SmallFileSystem disk(folder, "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        const QString path = folder + "/J 123456.txt";
        std::FILE* file = platform::openAppendFile(QFile::encodeName(path).toStdString(), nullptr, nullptr);
        QVERIFY(file);
        const auto closeFile = qScopeGuard([file] { std::fclose(file); });
        platform::TornTail torn;
        std::string error;
        QVERIFY(platform::appendWhole(file, "first\n", torn, &error));
        if (!setAppendOnly(path, true))
            QSKIP(qPrintable(QString("A file cannot be made append-only here: ") + std::strerror(errno)));
        const auto writable = qScopeGuard([path] { setAppendOnly(path, false); });
        QVERIFY(disk.fillLeaving(folder + "/filler", 0));

        // Longer than what the file's page has left.
        const std::string longLine = std::string(8192, 'x') + "\n";
        QVERIFY(!platform::appendWhole(file, longLine, torn, &error));
        QCOMPARE(QString::fromStdString(error),
                 QString("No space left on device, and a part stays: Operation "
                         "not permitted"));
        const qint64 tornSize = QFileInfo(path).size();
        QVERIFY2(tornSize > 6, qPrintable(QString::number(tornSize)));

        const QString refused = "a part of an earlier text stays at its end and cannot be cut off: Operation "
                                "not permitted";
        QVERIFY(!platform::appendWhole(file, "next\n", torn, &error));
        QCOMPARE(QString::fromStdString(error), refused);
        QVERIFY(QFile::remove(folder + "/filler"));
        QVERIFY(!platform::appendWhole(file, "next\n", torn, &error));
        QCOMPARE(QString::fromStdString(error), refused);
        QCOMPARE(QFileInfo(path).size(), tornSize);

        // Another file of the same folder is not held back by it.
        const QString otherPath = folder + "/J 654321.txt";
        std::FILE* other =
            platform::openAppendFile(QFile::encodeName(otherPath).toStdString(), nullptr, nullptr);
        QVERIFY(other);
        QVERIFY(platform::appendWhole(other, "other\n", torn, &error));
        std::fclose(other);

        // Once the part can be cut it goes, and the text follows the whole ones.
        QVERIFY(setAppendOnly(path, false));
        QVERIFY(platform::appendWhole(file, "next\n", torn, &error));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("first\nnext\n"));
    }
};

PELVORA_TEST_MAIN_CORE(TestAppendFile)
#include "tst_appendfile.moc"
