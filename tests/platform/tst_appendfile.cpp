// Opening a file to append to, against what may lie at its path in a
// temporary folder: a file, nothing, a link, a FIFO, a folder.

#include "appendfile.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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
};

PELVORA_TEST_MAIN_CORE(TestAppendFile)
#include "tst_appendfile.moc"
