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

    // Every section, key and value of text as those of the same text read anew.
    static void readsAsTheText(const TIniText& text, const TIniText& anew) {
        QCOMPARE(text.Sections(), anew.Sections());
        for (const QString& section : anew.Sections()) {
            QCOMPARE(text.Keys(section), anew.Keys(section));
            for (const QString& key : anew.Keys(section))
                QCOMPARE(text.Value(section, key), anew.Value(section, key));
        }
    }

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

    // A text is read once into an index of its sections and keys, which
    // every change keeps: each read after a change answers as the text
    // itself reads, the first of two equal keys and the first of two equal
    // sections, names matched as letter case aside in any script, keys and
    // lines that a change moves, and a copy taken before keeps its own.
    void indexAnswersAsTheText_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("changes"); // "set|s|k|v", "delete|s|k", "deleteMatching|s|pattern"
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("reads"); // "s|k|value", "-" for none
        QTest::newRow("the first of two equal keys")
            << QByteArray("[s]\nkey=1\nKEY=2\n") << QStringList{"set|S|Key|3", "delete|s|kEy"}
            << QByteArray("[s]\nKEY=2\n") << QStringList{"s|key|2", "s|Key|2"};
        QTest::newRow("the first of two equal sections")
            << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n[A]\r\nz=3\r\n")
            << QStringList{"set|a|new|v", "set|B|y|5", "set|a|z|9", "delete|a|x"}
            << QByteArray("[a]\r\nnew=v\r\nz=9\r\n\r\n[b]\r\ny=5\r\n[A]\r\nz=3\r\n")
            << QStringList{"A|Z|9", "a|new|v", "a|x|-", "b|y|5"};
        // A final sigma and a capital one, and the Kelvin sign, match as
        // QString::compare matches them without regard to case.
        QTest::newRow("names in other scripts")
            << QByteArray("[Κόσμος]\nÅr=1\n\u212Aelvin=2\n") << QStringList{"set|ΚΌΣΜΟΣ|åR|3"}
            << QByteArray("[Κόσμος]\nåR=3\n\u212Aelvin=2\n") << QStringList{"κόσμοσ|ÅR|3", "κόσμοσ|KELVIN|2"};
        QTest::newRow("keys added and deleted before blank lines and comments")
            << QByteArray("; k=0\n[a]\nk0=0\n;k1=no key\n\n\n[b]\nm=1\n")
            << QStringList{"set|a|k1|1", "set|a|k2|2", "delete|a|k0",
                           "set|a|k0|x", "set|b|n|2",  "deleteMatching|a|^k[12]$",
                           "set|a|k3|3"}
            << QByteArray("; k=0\n[a]\n;k1=no key\nk0=x\nk3=3\n\n\n[b]\nm=1\nn=2\n")
            << QStringList{"a|k0|x", "a|k1|-", "a|k3|3", "b|m|1", "b|n|2"};
        QTest::newRow("a key whose line reads as something else")
            << QByteArray("[a]\nk=1\n[b]\nm=2\n") << QStringList{"set|a|[c]|x", "set|c|n|1", "set|b| o |3"}
            << QByteArray("[a]\nk=1\n[c]=x\nn=1\n[b]\nm=2\n o =3\n")
            << QStringList{"a|[c]|-", "c|n|1", "b|o|3", "b| o |-"};
    }
    void indexAnswersAsTheText() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, changes);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, reads);
        TIniText text = TIniText::FromBytes(before);
        const TIniText copy = text;
        for (const QString& change : changes) {
            const QStringList part = change.split('|');
            if (part.at(0) == "set")
                text.SetValue(part.at(1), part.at(2), part.at(3));
            else if (part.at(0) == "delete")
                QVERIFY(text.DeleteKey(part.at(1), part.at(2)));
            else
                text.DeleteKeys(part.at(1), [&part](const QString& key) {
                    return QRegularExpression(part.at(2)).match(key).hasMatch();
                });
        }
        QCOMPARE(text.ToBytes(), after);
        const TIniText anew = TIniText::FromBytes(after);
        for (const QString& read : reads) {
            const QStringList part = read.split('|');
            const std::optional<QString> expected =
                part.at(2) == "-" ? std::nullopt : std::optional<QString>(part.at(2));
            QCOMPARE(text.Value(part.at(0), part.at(1)), expected);
            QCOMPARE(anew.Value(part.at(0), part.at(1)), expected);
        }
        readsAsTheText(text, anew);
        QCOMPARE(copy.ToBytes(), before);
        readsAsTheText(copy, TIniText::FromBytes(before));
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
