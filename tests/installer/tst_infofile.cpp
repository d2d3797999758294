// Package information files in both forms: fields, start lists, payload
// files, shortcuts, release notes and the edge cases of their blocks.

#include "demopackage.h"
#include "infofile.h"
#include "installererror.h"
#include "sandbox.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <memory>

// Checks the two parsers of TInfoFile: ParseLines, which reads a file by the position of its
// lines, and ParseIni, which reads sections and numbered keys. Most tests put the text straight
// into info.lines, call one parser and compare the fields it filled. fileNames and linkNames
// flatten the parsed lists into strings, so one comparison covers content and order. A slot ending
// in _data supplies the rows that Qt Test feeds to the slot of the same name, and the order of its
// columns must match the values streamed into each row. One sandbox serves the whole run: it is
// checked before the first test, and after the last one no system folder may be reported as
// present.
class TestInfoFile : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;

    // Gives each payload entry as "name=digest", in list order. Language, file type and local path
    // are left out here; iniFormFields checks them.
    static QStringList fileNames(const TInfoFile& info) {
        QStringList names;
        for (const TDownloadFile& file : info.files)
            names << file.file + "=" + file.md5;
        return names;
    }
    // Joins the five parts of a shortcut with bars, as in "Demo|demo|/m|i.ico|3". The four strings
    // go in with one arg call, so a percent sign in one of them is not taken as the place of
    // another; the index follows in a call of its own.
    static QStringList linkNames(const TInfoFile& info) {
        QStringList names;
        for (const TLink& link : info.links)
            names << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(link.name, link.target, link.startDir, link.iconPath)
                         .arg(link.iconIndex);
        return names;
    }

  private slots:
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void lineForm_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("error");
        // The four single lines that stand before the blocks: version, program, release notes and
        // the setup word. The notes hold a backslash and an n, not a line break; the parser turns
        // that pair into one, as lineFormFields shows.
        const QStringList head{"1.2", "demo.exe", "New\\nthings", "enableSetup"};
        // A payload entry takes two lines and a shortcut five, so the four lines between the file
        // markers give two files and the five between the menu markers give one shortcut. The line
        // after the last marker ends up in neither list.
        QTest::newRow("whole file")
            << head + QStringList{"--files--", "a",    "A1", "b",     "B1", "--selif--",     "--startmenu--",
                                  "Demo",      "demo", "/m", "i.ico", "3",  "--unemtrats--", "trailing"}
            << "1.2" << true << QStringList{"a=A1", "b=B1"} << QStringList{"Demo|demo|/m|i.ico|3"} << false;
        // The single lines are not taken from a file this short, so the version stays empty, yet
        // the block is read. Its marker in capitals shows that block markers match in any letter
        // case.
        QTest::newRow("three lines: no fields, blocks still read")
            << QStringList{"--FILES--", "a", "A1"} << "" << false << QStringList{"a=A1"} << QStringList{}
            << false;
        QTest::newRow("marker with a leading blank opens nothing")
            << head + QStringList{" --files--", "a", "A1", "x"} << "1.2" << true << QStringList{}
            << QStringList{} << false;
        // Pairs are taken until the lines run out: "a" and "A1" make an entry, "b" has no line
        // left for its digest and is dropped without an error.
        QTest::newRow("without end marker the last single line is dropped")
            << head + QStringList{"--files--", "a", "A1", "b"} << "1.2" << true << QStringList{"a=A1"}
            << QStringList{} << false;
        // Lines are taken in twos without a look at what the second one says. After a=A1 the next
        // pair is "b" and "--selif--", so the marker becomes a digest, and the "x" left over has
        // no partner.
        QTest::newRow("odd count takes the end marker as digest")
            << head + QStringList{"--files--", "a", "A1", "b", "--selif--", "x"} << "1.2" << true
            << QStringList{"a=A1", "b=--selif--"} << QStringList{} << false;
        // The end marker that comes first in the file counts, even though a second one stands
        // after the block. The block then ends before it starts and holds nothing.
        QTest::newRow("end marker before the block: no files")
            << head + QStringList{"--selif--", "--files--", "a", "A1", "--selif--", "x"} << "1.2" << true
            << QStringList{} << QStringList{} << false;
        // Unlike the block markers, the setup word must match in letter case.
        QTest::newRow("enableSetup with a capital E is no setup")
            << QStringList{"1.2", "demo", "", "EnableSetup"} << "1.2" << false << QStringList{}
            << QStringList{} << false;
        // The index "x" ends the parse with an error, but the shortcut read before it stays in the
        // list. A caller that catches the error still finds A there, and not B.
        QTest::newRow("icon index that is no number")
            << head + QStringList{"--startmenu--", "A", "a", "/m", "i", "0", "B", "b", "/m", "i", "x", "end"}
            << "1.2" << true << QStringList{} << QStringList{"A|a|/m|i|0"} << true;
        // Three of the five lines of a shortcut are an error, whereas a payload entry cut short is
        // only dropped.
        QTest::newRow("shortcut cut short by the end")
            << head + QStringList{"--startmenu--", "A", "a", "/m"} << "1.2" << true << QStringList{}
            << QStringList{} << true;
    }
    void lineForm() {
        QFETCH(QStringList, lines);
        QFETCH(QString, version);
        QFETCH(bool, setup);
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        QFETCH(bool, error);
        TInfoFile info("http://server/info.txt", "");
        info.lines = lines;
        // The flag is set for a Parse error alone. The comparisons below run after an error too,
        // so they also pin down what a parse that failed half-way leaves behind.
        bool raised = false;
        try {
            info.ParseLines();
        } catch (const InstallerError& parseError) {
            raised = parseError.kind() == InstallerError::Kind::Parse;
        }
        QCOMPARE(raised, error);
        QCOMPARE(info.serverVersion, version);
        QCOMPARE(info.setupVersion, setup);
        QCOMPARE(fileNames(info), files);
        QCOMPARE(linkNames(info), links);
        // The line form carries one text of notes, so each language asked for gets the same one.
        // The row whose version is empty has read no single lines and is left out.
        if (!version.isEmpty()) QCOMPARE(info.GetReleaseNotes("Deutsch"), info.GetReleaseNotes("English"));
    }

    // The line end that closes the notes adds no empty third line: "One\nTwo\n" gives two entries.
    // The text is stored as English, and a request for another language falls back to it.
    void lineFormFields() {
        TInfoFile info("", "");
        info.lines = QStringList{"2.0", "demo.exe", "One\\nTwo\\n", "x"};
        info.ParseLines();
        QCOMPARE(info.exeName, QStringLiteral("demo.exe"));
        QCOMPARE(info.GetReleaseNotes("svenska"), (QStringList{"One", "Two"}));
        QCOMPARE(info.releaseNotes.value(0).language, QStringLiteral("English"));
    }

    void iniForm_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("install");
        // file1 has no md51 and is passed over, while file2 after it is still read. An entry that
        // lacks its digest is thus no end of the list; a missing file key is one, as the start
        // list below shows.
        QTest::newRow("incomplete payload entry is skipped, the list goes on")
            << QStringList{"[files]", "file0=a", "md50=A", "file1=b", "file2=c", "md52=C"}
            << QStringList{"a=A", "c=C"} << QStringList{} << QStringList{};
        // The first shortcut has no iconPath0 and is skipped. The second gives its index as 0x2,
        // which is read as hexadecimal and expected as 2.
        QTest::newRow("shortcut without icon is skipped, the next is read")
            << QStringList{"[startmenu]", "dir0=/m",   "name0=A",         "target0=a",     "dir1=/m",
                           "name1=B",     "target1=b", "iconPath1=b.png", "iconIndex1=0x2"}
            << QStringList{} << QStringList{"B|b|/m|b.png|2"} << QStringList{};
        QTest::newRow("dash ends a start list") << QStringList{"[startAfterInstall]", "file0=-", "file1=x"}
                                                << QStringList{} << QStringList{} << QStringList{};
        // Section and key names match in any letter case. The numbers must follow each other:
        // file2 is missing, so the list ends after b.sh and file3 is not reached.
        QTest::newRow("start list in order")
            << QStringList{"[STARTAFTERINSTALL]", "File0=a.sh", "file1=b.sh", "file3=d.sh"} << QStringList{}
            << QStringList{} << QStringList{"a.sh", "b.sh"};
    }
    // No row has a [general] section, so each of them must end with the version "0.0", the value
    // that stands for none given.
    void iniForm() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        QFETCH(QStringList, install);
        TInfoFile info("", "");
        info.lines = lines;
        info.ParseIni();
        QCOMPARE(fileNames(info), files);
        QCOMPARE(linkNames(info), links);
        QCOMPARE(info.startAfterInstall, install);
        QCOMPARE(info.serverVersion, QStringLiteral("0.0"));
    }

    // The installer's own files are listed apart from the payload, in the
    // same way; a file without them lists none.
    void setupFilesAreListedApart() {
        TInfoFile info("", "");
        // Both sections count their entries from file0, so only the section tells a payload file
        // from one of the installer's own.
        info.lines = QStringList{"[files]",         "file0=demo", "md50=AAA",           "[setupdata]",
                                 "file0=uninstall", "md50=BBB",   "file1=Svenska.lang", "md51=CCC"};
        info.ParseIni();
        QCOMPARE(fileNames(info), QStringList{"demo=AAA"});
        QStringList setupFiles;
        for (const TDownloadFile& file : info.setupFiles)
            setupFiles << file.file + "=" + file.md5;
        QCOMPARE(setupFiles, (QStringList{"uninstall=BBB", "Svenska.lang=CCC"}));

        TInfoFile older("", "");
        older.lines = QStringList{"[files]", "file0=demo", "md50=AAA"};
        older.ParseIni();
        QCOMPARE(fileNames(older), QStringList{"demo=AAA"});
        QVERIFY(older.setupFiles.isEmpty());
    }

    void iniFormFields() {
        TInfoFile info("", "");
        // The file type 258 is 0x102, and the test expects 2: only the low byte is kept. The
        // language key shares the number of its entry, here language0 for file0.
        info.lines = QStringList{
            "[general]",      "serverVersion=1.2", "setupVersion=1", "exeName=demo",      "softwareType=1",
            "[files]",        "file0=sub/a.dat",   "md50=ABC",       "language0=Deutsch", "fileType0=258",
            "[releaseNotes]", "English=New\\n",    "Deutsch=Neu\\n", "[description]",     "English=Text\\n"};
        info.ParseIni();
        QCOMPARE(info.serverVersion, QStringLiteral("1.2"));
        QVERIFY(info.setupVersion);
        QCOMPARE(info.exeName, QStringLiteral("demo"));
        QCOMPARE(info.softwareType, 1);
        QCOMPARE(info.files.size(), 1);
        QCOMPARE(info.files.at(0).language, QStringLiteral("Deutsch"));
        QCOMPARE(int(info.files.at(0).fileType), 2);
        QCOMPARE(info.files.at(0).localPath, QString());
        // A language is found in any letter case. One that has no notes of its own, such as
        // Svenska here, gets the English ones.
        QCOMPARE(info.GetReleaseNotes("deutsch"), QStringList{"Neu"});
        QCOMPARE(info.GetReleaseNotes("Svenska"), QStringList{"New"});
        QCOMPARE(info.descriptions.value(0).lines, QStringList{"Text"});

        TInfoFile empty("", "");
        // Parsing no lines at all is allowed and raises nothing; the notes are then an empty list,
        // since there is no English text to fall back to either.
        empty.ParseIni();
        QCOMPARE(empty.GetReleaseNotes("English"), QStringList());
        // Walks the whole sandbox, hidden entries and sub-folders included, and compares only the
        // last part of each path, so a copy would be found wherever in the sandbox it lay.
        QDirIterator everything(sandbox.path("."), QDir::AllEntries | QDir::Hidden,
                                QDirIterator::Subdirectories);
        while (everything.hasNext())
            QVERIFY2(everything.next().section('/', -1) != "temp.info", "no temporary copy is written");
    }

    // A local software file is read as a plain file, as its other readers
    // read it: a link there, whoever made it, is not followed, and what
    // it points to lends no payload list.
    // A stop is asked at every entry of every list a parse reads, in either
    // form, and ends the parse there with a Stopped error.
    void stopIsAskedAtEveryEntry_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("iniForm");
        const int entries = 50;
        // lineMenu is copied from lineFiles while that list holds just the four single lines. Each
        // then gets its own start marker, so the two blocks do not mix.
        QStringList start{"[startAfterInstall]"}, menu{"[startmenu]"}, lineFiles{"1.2", "demo", "notes", "x"},
            lineMenu = lineFiles;
        lineFiles << "--files--";
        lineMenu << "--startmenu--";
        for (int n = 0; n < entries; ++n) {
            // One arg call fills both places of %1, so entry 7 reads "file7=p7".
            start << QStringLiteral("file%1=p%1").arg(n);
            menu << QStringLiteral("dir%1=/d").arg(n) << QStringLiteral("name%1=e%1").arg(n)
                 << QStringLiteral("target%1=t").arg(n) << QStringLiteral("iconPath%1=i").arg(n);
            lineFiles << QStringLiteral("f%1").arg(n) << "0123456789ABCDEF0123456789ABCDEF";
            lineMenu << QStringLiteral("e%1").arg(n) << "t"
                     << "/d"
                     << "i"
                     << "0";
        }
        QTest::newRow("[files]") << DemoPackage::filesNotThere("files", entries) << true;
        QTest::newRow("[setupdata]") << DemoPackage::filesNotThere("setupdata", entries) << true;
        QTest::newRow("[startAfterInstall]") << start << true;
        QTest::newRow("[startmenu]") << menu << true;
        QTest::newRow("line form, files") << (lineFiles << "--selif--") << false;
        QTest::newRow("line form, shortcuts") << (lineMenu << "--unemtrats--") << false;
    }
    void stopIsAskedAtEveryEntry() {
        QFETCH(QStringList, lines);
        QFETCH(bool, iniForm);
        TInfoFile info{QString(), QString()};
        info.lines = lines;
        const auto parse = [&](const TInfoFile::StopCheck& stopped) {
            iniForm ? info.ParseIni(stopped) : info.ParseLines(stopped);
        };
        int asked = 0;
        // The first pass counts. The counter goes up from 1 and is not below zero at any question,
        // so the parse runs to its end and asked holds the number of questions, at least one for
        // each of the 50 entries.
        parse([&asked] { return ++asked < 0; });
        QVERIFY2(asked >= 50, qPrintable(QString::number(asked)));
        int untilTheLast = asked;
        try {
            // The second pass counts down from that number and says stop at the last question:
            // with 50 questions the fiftieth brings the counter to 0. A parse that ignored the
            // answer to its last question would come back normally and reach QFAIL.
            parse([&untilTheLast] { return --untilTheLast == 0; });
            QFAIL("the parse did not stop");
        } catch (const InstallerError& error) {
            QCOMPARE(error.kind(), InstallerError::Kind::Stopped);
        }
    }

    void localFileIsReadOnlyAsAPlainFile() {
        const QString folder = sandbox.path("local");
        const QByteArray text = "[general]\nserverVersion=1.2\n[files]\nfile0=a\nmd50=A1\n";
        QVERIFY(writeFile(folder + "/plain/setup.local", text));
        QVERIFY(writeFile(folder + "/elsewhere/setup.local", text));
        QVERIFY(QDir().mkpath(folder + "/linked"));
        // The link points to a file with the same good text as the plain one, so an empty result
        // can only come from the link not being followed.
        QVERIFY(QFile::link(folder + "/elsewhere/setup.local", folder + "/linked/setup.local"));

        const std::unique_ptr<TInfoFile> plain = TInfoFile::FromIniFile(folder + "/plain/setup.local");
        QCOMPARE(plain->serverVersion, QString("1.2"));
        QCOMPARE(fileNames(*plain), QStringList{"a=A1"});
        // A file that is not read still yields an object, with no lines and the default version.
        // It is not a null pointer and raises no error.
        const std::unique_ptr<TInfoFile> linked = TInfoFile::FromIniFile(folder + "/linked/setup.local");
        QVERIFY(linked->lines.isEmpty());
        QCOMPARE(linked->serverVersion, QString("0.0"));
        QCOMPARE(fileNames(*linked), QStringList());
    }
};

PELVORA_TEST_MAIN_CORE(TestInfoFile)
#include "tst_infofile.moc"
