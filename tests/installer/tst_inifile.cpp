// The installer's INI files: lines and order kept, names without regard to
// case, new keys at their section's end, atomic writes, several objects on
// one file, CR LF or LF as the file has them.

#include "inifile.h"
#include "installererror.h"
#include "sandbox.h"
#include "testmain.h"

#include <QtTest>

#include <sys/stat.h>

class TestIniFile : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;

    QString file(const QByteArray& content) {
        const QString path = sandbox.path(QStringLiteral("ini/%1.ini").arg(++count));
        writeFile(path, content);
        return path;
    }
    int count = 0;

  private slots:
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void writesKeepEverythingElse_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR LF") << QByteArray("\r\n");
    }
    void writesKeepEverythingElse() {
        QFETCH(QByteArray, lineEnd);
        const auto text = [&lineEnd](QByteArray content) { return content.replace("\n", lineEnd); };
        const QString path = file(text("; comment\n[Second]\nb=2\na = 1\n\n[first]\nkey=old\n"));
        TIniFile ini(path);
        ini.WriteString("FIRST", "KEY", "new");
        ini.WriteString("second", "c", "3");
        ini.WriteInteger("third", "n", 7);
        ini.DeleteKey("Second", "B");
        ini.DeleteKey("second", "missing");
        QCOMPARE(readFile(path), text("; comment\n[Second]\na = 1\nc=3\n\n[first]\nKEY=new\n[third]\nn=7\n"));
        QCOMPARE(ini.ReadString("second", "A", "-"), QStringLiteral("1"));
        QCOMPARE(ini.ReadSection("SECOND"), (QStringList{"a", "c"}));
    }

    // Each line keeps its own line end, also one the write changes; a new
    // line gets the end most lines have, LF where as many end in LF. A CR
    // that ends the file stays as data where the lines end in LF: it turns
    // no line into CR LF and is not lost.
    void lineEndsAsTheFileHasThem_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // once a is set to 5 and c=3 added
        QTest::newRow("LF") << QByteArray("[s]\na=1\nb=2\n") << QByteArray("[s]\na=5\nb=2\nc=3\n");
        QTest::newRow("CR LF") << QByteArray("[s]\r\na=1\r\nb=2\r\n")
                               << QByteArray("[s]\r\na=5\r\nb=2\r\nc=3\r\n");
        QTest::newRow("LF, the last line in CR LF")
            << QByteArray("[s]\na=1\nb=2\r\n") << QByteArray("[s]\na=5\nb=2\r\nc=3\n");
        QTest::newRow("LF, the changed line in CR LF")
            << QByteArray("[s]\na=1\r\nb=2\n") << QByteArray("[s]\na=5\r\nb=2\nc=3\n");
        QTest::newRow("LF, a CR ending the file")
            << QByteArray("[s]\na=1\nb=2\r") << QByteArray("[s]\na=5\nb=2\r\nc=3\n");
        QTest::newRow("LF, no line end at the end")
            << QByteArray("[s]\na=1\nb=2") << QByteArray("[s]\na=5\nb=2\nc=3\n");
        QTest::newRow("CR LF, the last line in LF")
            << QByteArray("[s]\r\na=1\r\nb=2\n") << QByteArray("[s]\r\na=5\r\nb=2\nc=3\r\n");
        QTest::newRow("CR LF, a CR ending the file")
            << QByteArray("[s]\r\na=1\r\nb=2\r") << QByteArray("[s]\r\na=5\r\nb=2\r\nc=3\r\n");
        QTest::newRow("as many LF as CR LF")
            << QByteArray("[s]\r\na=1\nb=2\r\nx=0\n") << QByteArray("[s]\r\na=5\nb=2\r\nx=0\nc=3\n");
    }
    void lineEndsAsTheFileHasThem() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = file(before);
        const TIniFile ini(path);
        QCOMPARE(ini.ReadString("s", "b", "-"), QStringLiteral("2"));
        ini.WriteString("s", "a", "5");
        ini.WriteString("s", "c", "3");
        QCOMPARE(readFile(path), after);
        QCOMPARE(ini.ReadString("s", "b", "-"), QStringLiteral("2"));
    }

    void objectsOnOneFileSeeEachOther() {
        const QString path = sandbox.path("ini/shared.ini");
        TIniFile first(path);
        TIniFile second(path);
        QCOMPARE(first.ReadString("s", "k", "none"), QStringLiteral("none"));
        second.WriteString("s", "k", "from second");
        QCOMPARE(first.ReadString("s", "k", "none"), QStringLiteral("from second"));
        first.WriteString("s", "j", "from first");
        QCOMPARE(second.ReadSection("s"), (QStringList{"k", "j"}));
    }

    void values_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("flag");
        QTest::newRow("decimal") << "12" << 12 << true;
        QTest::newRow("negative") << "-3" << -3 << true;
        QTest::newRow("hexadecimal") << "0x1F" << 31 << true;
        QTest::newRow("upper-case hexadecimal") << "0X10" << 16 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("no number") << "abc" << 99 << true;
        QTest::newRow("empty") << "" << 99 << true;
    }
    void values() {
        QFETCH(QString, value);
        QFETCH(int, integer);
        QFETCH(bool, flag);
        const TIniFile ini(file("[s]\nk=" + value.toUtf8() + "\n"));
        QCOMPARE(ini.ReadInteger("s", "k", 99), integer);
        QCOMPARE(ini.ReadBool("s", "k", true), flag);
    }

    void longValuesAreCut() {
        const TIniFile ini(file("[s]\nk=" + QByteArray(3000, 'x') + "\n"));
        QCOMPARE(ini.ReadString("s", "k", QString()).size(), TIniText::MaxValueLength);
    }

    void utf8AndByteOrderMark() {
        const QString path = file("\xEF\xBB\xBF[s]\nname=Sm\xC3\xB6rg\xC3\xA5s\n");
        TIniFile ini(path);
        QCOMPARE(ini.ReadString("s", "name", QString()), QStringLiteral("Smörgås"));
        ini.WriteString("s", "other", "Å");
        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF[s]\nname=Sm\xC3\xB6rg\xC3\xA5s\nother=\xC3\x85\n"));
    }

    void refusedWriteIsReported() {
        QVERIFY(writeFile(sandbox.path("ini/not-a-folder"), "x"));
        const QString path = sandbox.path("ini/not-a-folder/file.ini");
        try {
            TIniFile(path).WriteString("s", "k", "v");
            QFAIL("no error raised");
        } catch (const InstallerError& error) {
            QCOMPARE(error.kind(), InstallerError::Kind::IniWrite);
            QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + path);
        }
    }

    // A pipe where the file should be has nothing to give and never ends a
    // read: it counts as no file, and is not replaced by a write.
    void pipeInPlaceOfTheFile() {
        const QString path = sandbox.path("ini/pipe.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        const TIniFile ini(path);
        QCOMPARE(ini.ReadString("s", "k", "none"), QStringLiteral("none"));
        try {
            ini.WriteString("s", "k", "v");
            QFAIL("no error raised");
        } catch (const InstallerError& error) {
            QCOMPARE(error.kind(), InstallerError::Kind::IniWrite);
        }
        struct stat status;
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
    }

    void inMemoryText() {
        TIniText text = TIniText::FromLines({"[general]", "serverVersion = 1.2 ", "[files]", "file0=a"});
        QCOMPARE(text.ReadString("General", "SERVERVERSION", "0"), QStringLiteral("1.2"));
        QCOMPARE(text.Keys("files"), QStringList{"file0"});
        text.SetValue("files", "md50", "X");
        QCOMPARE(text.ToBytes(), QByteArray("[general]\nserverVersion = 1.2 \n[files]\nfile0=a\nmd50=X\n"));
    }
};

PELVORA_TEST_MAIN_CORE(TestIniFile)
#include "tst_inifile.moc"
