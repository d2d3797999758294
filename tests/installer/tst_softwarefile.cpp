// The software file of an installation and its start menu: defaults, the
// installed-file list, descriptions, saving to a new file, shortcut entries
// and the desktop entry files they become.

#include "desktopentry.h"
#include "inifile.h"
#include "sandbox.h"
#include "smutil.h"
#include "software.h"
#include "testmain.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

// Feeds small ini files to TSoftware, TStartMenu and HDesktopEntry and compares what they read,
// store and leave on disk with fixed expectations. Qt Test calls a slot once, or once per row
// where a slot of the same name ending in _data fills a table, whose columns QFETCH picks by name.
// The input lies in one sandbox shared by the whole run, mostly under running numbers. Where
// storage matters, a second object or a plain TIniFile opens the same path, so that the check does
// not rest on memory. TLink is declared a meta type because two of the tables have it as a column.
Q_DECLARE_METATYPE(TLink)

class TestSoftwareFile : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    // Shared by file() and folder() and raised before use, so two calls never get the same path,
    // not even for two rows of one test.
    int count = 0;

    // Writes the content as a new setup.local in a numbered folder of its own and returns the
    // path, ready for a TSoftware, TStartMenu or TIniFile.
    QString file(const QByteArray& content) {
        const QString path = sandbox.path(QStringLiteral("files/%1/setup.local").arg(++count));
        writeFile(path, content);
        return path;
    }
    // Makes an empty folder and returns its path without a closing slash; callers append names
    // that begin with one. The number in front keeps folders of the same name apart, as for rows
    // of one test.
    QString folder(const QString& name) {
        const QString path = sandbox.path(QStringLiteral("folders/%1-%2").arg(++count).arg(name));
        QDir().mkpath(path);
        return path;
    }

  private slots:
    // Qt Test runs this before the other tests and skips them when it fails, so none of them works
    // on a sandbox that could not be set up.
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    // Runs after the last test: whatever the tests did, the list of system folders found present
    // must be empty.
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void defaults_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("named package without paths") << QByteArray("[software]\nName=Demo\n") << "Demo";
        // Empty content is the mark for no file at all: defaults() then passes a path instead of
        // writing an empty file.
        QTest::newRow("missing file") << QByteArray() << "unknown";
    }
    void defaults() {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        // file() numbers its folders, so "none" can never be one of them and the path stays
        // without a file.
        const QString path = content.isEmpty() ? sandbox.path("files/none/setup.local") : file(content);
        const TSoftware software(path);
        QCOMPARE(software.name, name);
        // The name decides both default folders: "Demo" gives a folder Demo under programfiles and
        // one under programs, and a missing file gives "unknown" in both places.
        QCOMPARE(software.installPath, sandbox.root() + "/programfiles/Hovrik/" + name);
        QCOMPARE(software.startMenu.root, sandbox.root() + "/programs/Hovrik/" + name);
        QCOMPARE(software.startMenu.programsFolder, sandbox.root() + "/programs");
        QCOMPARE(software.version, QStringLiteral("0"));
        QCOMPARE(software.serverVersion, QStringLiteral("0"));
        QCOMPARE(software.exeName, QStringLiteral("-"));
        QCOMPARE(software.infoFile, TSoftware::NoPath);
        QCOMPARE(software.files, QStringList());
        QVERIFY(software.proxy.basicAuthentication);
    }

    void installedFiles_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QStringList>("files");
        // Numbers 0 and 1 are read, 2 is missing, and so /d under number 3 is never reached.
        QTest::newRow("gap ends the list")
            << QByteArray("fileName0=/a\nfileName1=/b\nfileName3=/d\n") << QStringList{"/a", "/b"};
        // The value "finished" in place of a path ends the list as a gap does: /c is left out
        // although its number follows on.
        QTest::newRow("finished ends the list")
            << QByteArray("fileName0=/a\nfileName1=finished\nfileName2=/c\n") << QStringList{"/a"};
        QTest::newRow("none") << QByteArray("version=1\n") << QStringList{};
    }
    void installedFiles() {
        QFETCH(QByteArray, keys);
        QFETCH(QStringList, files);
        // The section header is put in front here, so the rows hold nothing but keys.
        QCOMPARE(TSoftware(file("[localVersion]\n" + keys)).files, files);
    }

    void descriptionLines_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("lines");
        // The doubled backslash is C++ notation: the file holds a backslash and the letter n,
        // which stands for a line end. The closing one ends "three" and does not open a fourth,
        // empty line.
        QTest::newRow("three lines, the second empty")
            << QByteArray("one\\n\\nthree\\n") << QStringList{"one", "", "three"};
        // The file holds C:\new. Its backslash and n are taken for a line end as well, which
        // leaves "C:" and "ew". The text after the last line end counts as a line although nothing
        // closes it.
        QTest::newRow("no escape for a backslash") << QByteArray("C:\\new") << QStringList{"C:", "ew"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void descriptionLines() {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, lines);
        const QString path = file("[description]\nEnglish=" + value + "\n");
        TSoftware software(path);
        QCOMPARE(software.GetDescription("English"), lines);
        // Saves to the file it was read from, so that the raw value and a second TSoftware can be
        // checked against the same path.
        software.Save();
        const QString stored = TIniFile(path).ReadString("description", "English", "-");
        QCOMPARE(TSoftware(path).GetDescription("English"), lines);
        // The stored spelling is pinned for this row alone; for the others it is enough that the
        // lines survive saving. The QByteArray makes this a comparison of text, not of pointers.
        // The words must match the row's name, or the check is silently left out.
        if (QTest::currentDataTag() == QByteArray("three lines, the second empty"))
            QCOMPARE(stored, QStringLiteral("one\\n\\nthree\\n"));
    }

    void longDescriptionIsCut() {
        // 2100 characters go in and 2047 come out. value(0) gives an empty string for an empty
        // list, so a lost description fails the comparison instead of ending the program.
        const TSoftware software(file("[description]\nEnglish=" + QByteArray(2100, 'd') + "\n"));
        QCOMPARE(software.GetDescription("English").value(0).size(), 2047);
    }

    void descriptionByLanguage_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("lines");
        // Each value ends in an escaped line end, followed by the real line break that ends the
        // key.
        const QByteArray two("[description]\nEnglish=Hello\\n\nGerman=Hallo\\n\n");
        // "german" finds the key German, so capitals do not matter in a language's name.
        QTest::newRow("other capitals") << two << "german" << QStringList{"Hallo"};
        // A language without a key gets the English text, not an empty list. The list is empty
        // when there is no description to fall back on, as in the next row.
        QTest::newRow("absent language") << two << "Svenska" << QStringList{"Hello"};
        QTest::newRow("no descriptions") << QByteArray("[software]\n") << "English" << QStringList{};
    }
    void descriptionByLanguage() {
        QFETCH(QByteArray, section);
        QFETCH(QString, language);
        QFETCH(QStringList, lines);
        QCOMPARE(TSoftware(file(section)).GetDescription(language), lines);
    }

    void savingToANewFile() {
        const QString package =
            file("[software]\nName=Demo\nserverVersion=1.2\nexename=demo\n"
                 "[localVersion]\nfileName0=/a\n"
                 "[description]\nEnglish=Text\\n\n"
                 "[proxy]\nenabled=1\nserver=proxy.local\nport=3128\nusername=u\npassword=secret\n");
        TSoftware software(package);
        // Shows that the password was read from the package. Without this, its absence from the
        // new file would prove nothing about saving.
        QCOMPARE(software.proxy.password, QStringLiteral("secret"));
        const QString launcher = folder("install") + "/launcher.ini";
        software.SetIniFile(launcher);
        // SetIniFile writes to the new path but leaves fileName pointing at the package.
        QCOMPARE(software.fileName, package);
        const QByteArray text = readFile(launcher);
        QStringList sections;
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith('[')) sections << QString::fromUtf8(line);
        // The order of the sections counts too. The extra parentheses keep the preprocessor from
        // taking the commas inside the braces for further arguments of the macro; the same goes
        // for the lists below.
        QCOMPARE(sections,
                 (QStringList{"[startmenu]", "[software]", "[localVersion]", "[description]", "[proxy]"}));
        const TIniFile ini(launcher);
        QCOMPARE(ini.ReadString("software", "Name", "-"), QStringLiteral("Demo"));
        // "-" is the fallback given to ReadString, so getting it back means that the key is not
        // there. The server version and the installed-file list were set in the package and must
        // not be carried over.
        QCOMPARE(ini.ReadString("software", "serverVersion", "-"), QStringLiteral("-"));
        QCOMPARE(ini.ReadString("localVersion", "fileName0", "-"), QStringLiteral("-"));
        QCOMPARE(ini.ReadString("proxy", "server", "-"), QStringLiteral("proxy.local"));
        // Searches the whole text for the key's name, so the key may not appear in any section,
        // not even with an empty value.
        QVERIFY2(!text.contains("password"), "the proxy password stays in the package");
    }

    // Recorded names begin with a slash and are appended to installPath. Removing one takes the
    // file, its entry in the list and in the ini file, and the folder if that is now empty.
    void removingInstalledFiles() {
        const QString install = folder("remove");
        for (const char* name : {"/sub/a.dat", "/sub/b.dat", "/other/c.dat"})
            QVERIFY(writeFile(install + QLatin1String(name), "x"));
        const QString launcher = install + "/launcher.ini";
        QVERIFY(writeFile(launcher,
                          "[localVersion]\ninstallPath=" + install.toUtf8() +
                              "\nfileName0=/sub/a.dat\nfileName1=/sub/b.dat\nfileName2=/other/c.dat\n"));
        TSoftware software(launcher);
        QVERIFY(software.RemoveFile("/other/c.dat"));
        // c.dat was the one file in /other, so the folder goes with it.
        QVERIFY(!QFileInfo::exists(install + "/other"));
        QCOMPARE(software.files, (QStringList{"/sub/a.dat", "/sub/b.dat"}));
        // No Save() has been called: RemoveFile itself must have brought the ini file up to date.
        const TIniFile ini(launcher);
        QCOMPARE(ini.ReadString("localVersion", "fileName2", "-"), QStringLiteral("-"));
        QCOMPARE(ini.ReadString("localVersion", "fileName1", "-"), QStringLiteral("/sub/b.dat"));
        QVERIFY(software.RemoveFile("/sub/b.dat"));
        QVERIFY2(QFileInfo::exists(install + "/sub/a.dat"), "a folder that still holds files stays");
    }

    // Names that differ in case only are two files: the one named goes,
    // its twin stays installed and recorded, and no spelling of a recorded
    // name but its own removes anything.
    void removingOneOfCaseTwins_data() {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("the first recorded") << "/a.dat"
                                            << "/A.dat";
        QTest::newRow("the second recorded") << "/A.dat"
                                             << "/a.dat";
    }
    void removingOneOfCaseTwins() {
        QFETCH(QString, removed);
        QFETCH(QString, kept);
        const QString install = folder("twins");
        // Each file holds its own name, so reading the survivor shows that it is the right one.
        // This needs a file system that tells capitals apart; elsewhere /A.dat would overwrite
        // /a.dat.
        for (const char* name : {"/a.dat", "/A.dat", "/b.dat"})
            QVERIFY(writeFile(install + QLatin1String(name), name));
        const QString launcher = install + "/launcher.ini";
        QVERIFY(writeFile(launcher, "[localVersion]\ninstallPath=" + install.toUtf8() +
                                        "\nfileName0=/a.dat\nfileName1=/A.dat\nfileName2=/b.dat\n"));
        TSoftware software(launcher);
        QVERIFY(software.RemoveFile(removed));
        QVERIFY(!QFileInfo::exists(install + removed));
        QCOMPARE(readFile(install + kept), kept.toUtf8());
        // /b.dat is recorded and /B.dat is not, so the call must fail and leave /b.dat with its
        // content.
        QVERIFY(!software.RemoveFile("/B.dat"));
        QCOMPARE(readFile(install + "/b.dat"), QByteArray("/b.dat"));
        QCOMPARE(TSoftware(launcher).files, (QStringList{kept, "/b.dat"}));
    }

    // The record read again names every file still installed, in order,
    // whichever entry went: its reader stops at a missing number.
    void removingKeepsTheRestOfTheRecord_data() {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("rest");
        QTest::newRow("the first") << "/a.dat" << QStringList{"/b.dat", "/c.dat"};
        QTest::newRow("one in the middle") << "/b.dat" << QStringList{"/a.dat", "/c.dat"};
        QTest::newRow("the last") << "/c.dat" << QStringList{"/a.dat", "/b.dat"};
    }
    // After /a.dat goes, /b.dat and /c.dat have to move to numbers 0 and 1. Left at 1 and 2 they
    // would be lost on the next read, which finds no number 0. The list in memory and the one read
    // afresh must agree.
    void removingKeepsTheRestOfTheRecord() {
        QFETCH(QString, removed);
        QFETCH(QStringList, rest);
        const QString install = folder("rest");
        for (const char* name : {"/a.dat", "/b.dat", "/c.dat"})
            QVERIFY(writeFile(install + QLatin1String(name), "x"));
        const QString launcher = install + "/launcher.ini";
        QVERIFY(writeFile(launcher, "[localVersion]\ninstallPath=" + install.toUtf8() +
                                        "\nfileName0=/a.dat\nfileName1=/b.dat\nfileName2=/c.dat\n"));
        TSoftware software(launcher);
        QVERIFY(software.RemoveFile(removed));
        QVERIFY(!QFileInfo::exists(install + removed));
        QCOMPARE(software.files, rest);
        QCOMPARE(TSoftware(launcher).files, rest);
    }

    void removingRefusesPathsOutside() {
        const QString install = folder("outside");
        // The install folder lies directly in "folders", so /../precious.txt leads exactly to this
        // file. It exists, so a refusal cannot come from a missing file.
        QVERIFY(writeFile(sandbox.path("folders/precious.txt"), "keep"));
        const QString launcher = install + "/launcher.ini";
        QVERIFY(writeFile(launcher, "[localVersion]\ninstallPath=" + install.toUtf8() +
                                        "\nfileName0=/../precious.txt\n"));
        TSoftware software(launcher);
        // This name is recorded and still refused, because it leaves the install folder; the next
        // one stays inside but is not recorded. Being in the list is needed but not enough.
        QVERIFY(!software.RemoveFile("/../precious.txt"));
        QVERIFY(!software.RemoveFile("/not-recorded.txt"));
        QCOMPARE(readFile(sandbox.path("folders/precious.txt")), QByteArray("keep"));
        QCOMPARE(software.files, QStringList{"/../precious.txt"});
    }

    void startMenuEntries_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("names");
        // Entry 1 is missing, so C under number 2 is not read.
        QTest::newRow("gap after the first")
            << QByteArray("ItemStartDir0=/m\nItemName0=A\nItemStartDir2=/m\nItemName2=C\n")
            << QStringList{"A"};
        // A start folder is enough to make an entry; its missing name reads as "-".
        QTest::newRow("missing name") << QByteArray("ItemStartDir0=/m\nItemTarget0=/t\n") << QStringList{"-"};
        // A dash as the start folder ends the list at once: neither A nor the entry after it is
        // taken.
        QTest::newRow("dash ends the list")
            << QByteArray("ItemStartDir0=-\nItemName0=A\nItemStartDir1=/m\n") << QStringList{};
    }
    void startMenuEntries() {
        QFETCH(QByteArray, section);
        QFETCH(QStringList, names);
        const TStartMenu menu(file("[startmenu]\nenable=1\nroot=/m\n" + section));
        QStringList found;
        for (const TLink& link : menu.links)
            found << link.name;
        QCOMPARE(found, names);
    }

    // Exactly the links held are stored, also without entries: those an
    // earlier run could not remove stay recorded then.
    void savingReplacesEveryEntry_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("held");
        QTest::addColumn<QStringList>("keys");
        // The exact keys in the order they are stored: two for the menu itself, then five for each
        // link held.
        const QStringList two{"enable",      "root",          "ItemStartDir0",  "ItemName0",
                              "ItemTarget0", "ItemIconPath0", "ItemIconIndex0", "ItemStartDir1",
                              "ItemName1",   "ItemTarget1",   "ItemIconPath1",  "ItemIconIndex1"};
        QTest::newRow("enabled") << true << 2 << two;
        QTest::newRow("disabled, two left in place") << false << 2 << two;
        QTest::newRow("disabled, none left") << false << 0 << QStringList{"enable", "root"};
    }
    void savingReplacesEveryEntry() {
        QFETCH(bool, enabled);
        QFETCH(int, held);
        QFETCH(QStringList, keys);
        QByteArray section = "[startmenu]\nenable=1\nroot=/m\n";
        // Number 5 is left out, so the reader stops after five links and never sees number 6.
        // Saving has to clear that entry too, although the menu does not know of it.
        for (int n : {0, 1, 2, 3, 4, 6})
            for (const char* field : {"StartDir", "Name", "Target", "IconPath", "IconIndex"})
                section += QByteArray("Item") + field + QByteArray::number(n) + "=x\n";
        const QString path = file(section);
        TStartMenu menu(path);
        QCOMPARE(menu.links.size(), 5);
        // Drops links from the end, so the entries kept are still numbers 0 and 1.
        menu.links.resize(held);
        menu.enabled = enabled;
        menu.Save();
        QCOMPARE(TIniFile(path).ReadSection("startmenu"), keys);
    }

    void addedLinkIsStoredAtOnce() {
        const QString path = file("[startmenu]\nenable=1\nroot=/m\n");
        TStartMenu menu(path);
        menu.AddLink("/m", "Demo", "/t/demo", "/t/icon.png", 2);
        // Reads the file with a second object and without a Save() before it, so AddLink must have
        // stored the link. The index 2 differs from zero to show that the number comes through as
        // well.
        const TStartMenu other(path);
        QCOMPARE(other.links.size(), 1);
        QCOMPARE(other.links.at(0).target, QStringLiteral("/t/demo"));
        QCOMPARE(other.links.at(0).iconIndex, 2);
    }

    void shortcutsFollowTheRoot() {
        const QString install = folder("app");
        QVERIFY(writeFile(install + "/demo", "#!/bin/sh\n", true));
        const QString path = file("[startmenu]\nenable=1\nroot=/old\n");
        TStartMenu menu(path);
        // Both links start in /old, which is also the menu's root, so SetRoot has to move them
        // along with it. The second target is never written.
        menu.AddLink("/old", "Demo", install + "/demo", install + "/icon.png", 0);
        menu.AddLink("/old", "Missing", install + "/missing", install + "/icon.png", 0);
        const QString programs = folder("menu");
        const QString root = programs + "/Hovrik/Demo";
        // Menu folders are made below the Programs folder only.
        menu.programsFolder = programs;
        menu.SetRoot(root);
        QCOMPARE(menu.root, root);
        menu.CreateLinks();
        QVERIFY(QFileInfo(root + "/Demo.desktop").isFile());
        QVERIFY2(!QFileInfo::exists(root + "/Missing.desktop"), "no shortcut to a missing target");
        TStartMenu missingOnly(sandbox.path("files/missing-only.ini"));
        // The fields are start folder, name, target, icon path and icon index. The links are set
        // directly, past AddLink, and the one target is missing.
        missingOnly.links = {{root + "/Empty", "Missing", install + "/missing", "", 0}};
        missingOnly.programsFolder = programs;
        missingOnly.CreateLinks();
        QVERIFY2(QFileInfo(root + "/Empty").isDir(), "the folder is made all the same");
        QVERIFY(TSmUtil::IsDirEmpty(root + "/Empty"));
        // Removes the Empty folder although no shortcut was ever made in it. Its parent stays,
        // since Demo.desktop is still there.
        missingOnly.DeleteLinks();
        QVERIFY(!QFileInfo::exists(root + "/Empty"));
        // The word struct is needed, because the function stat has the same name.
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(root + "/Demo.desktop").constData(), &status), 0);
        // The mask drops the file type bits and keeps the permissions with the three special bits.
        // What remains must be exactly 0644: writable for the owner, readable for everyone,
        // executable for no one.
        QCOMPARE(int(status.st_mode & 07777), 0644);
        QVERIFY(writeFile(root + "/other.desktop", "another program's"));
        menu.DeleteLinks();
        QVERIFY(!QFileInfo::exists(root + "/Demo.desktop"));
        QVERIFY2(QFileInfo::exists(root + "/other.desktop"), "a folder with other files stays");
        QFile::remove(root + "/other.desktop");
        // With the other file gone, a second round of making and deleting leaves the root empty,
        // and DeleteLinks must then remove the folder itself.
        menu.CreateLinks();
        menu.DeleteLinks();
        QVERIFY2(!QFileInfo::exists(root), "an emptied folder goes");
    }

    // The start-menu folder itself may not be a link out of the Programs
    // folder: the entries are written inside it.
    void folderBelowFollowsTheFolderItself_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("below");
        QTest::newRow("plain folder") << "/Hovrik/Demo"
                                      << "/Hovrik/Demo";
        // An empty field means the Programs folder itself. That is why a refusal is marked "-" in
        // these rows and not by an empty string.
        QTest::newRow("empty field") << ""
                                     << "";
        // The entries are written on handles that follow no link below the
        // Programs folder.
        QTest::newRow("link that stays inside") << "/Inside"
                                                << "-";
        QTest::newRow("link out") << "/Out"
                                  << "-";
        // The target does not exist, and QFileInfo::exists follows links, so it would report this
        // one as absent. The link has to be noticed as a link.
        QTest::newRow("link to a missing folder out") << "/Gone"
                                                      << "-";
        // The last part is an ordinary name; the link sits one step above it, so looking at the
        // final folder alone would not do.
        QTest::newRow("below a link out") << "/Out/Demo"
                                          << "-";
    }
    void folderBelowFollowsTheFolderItself() {
        QFETCH(QString, field);
        QFETCH(QString, below);
        const QString base = folder("below");
        const QString programs = base + "/programs";
        QVERIFY(QDir().mkpath(programs + "/Hovrik"));
        QVERIFY(QDir().mkpath(base + "/outside"));
        // QFile::link takes the target first and the new link second. "outside" is a neighbour of
        // "programs" in the same base folder, so it is real but not below it.
        QVERIFY(QFile::link(programs + "/Hovrik", programs + "/Inside"));
        QVERIFY(QFile::link(base + "/outside", programs + "/Out"));
        QVERIFY(QFile::link(base + "/outside/gone", programs + "/Gone"));
        // A refusal is the empty string; otherwise the result is the Programs folder with the
        // field appended.
        QCOMPARE(TStartMenu::FolderBelow(programs, field), below == "-" ? QString() : programs + below);
    }

    // Every entry has a category and a picture or no icon at all; a name
    // without the product's gets it in front, as the menu shows no folder.
    void desktopEntryText_data() {
        QTest::addColumn<TLink>("link");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("name");
        // Holds the whole Icon line with its line break, so that a row without an icon leaves no
        // blank line in the expected text.
        QTest::addColumn<QString>("icon");
        // The target gathers the characters that are special in an Exec value: quotes, a dollar
        // sign, backticks, a percent sign and a backslash, besides spaces. The start folder /menu
        // does not show up in the text.
        const TLink escaped{"/menu", "Say \"hi\"", "/opt/My App/say \"hi\" $HOME `x` 100%\\run",
                            "/opt/My App/icon.png", 0};
        QTest::newRow("no product") << escaped << QString() << "Say \"hi\""
                                    << "Icon=/opt/My App/icon.png\n";
        QTest::newRow("another product's name") << escaped << "Demo"
                                                << "Demo \u2013 Say \"hi\""
                                                << "Icon=/opt/My App/icon.png\n";
        TLink uninstall = escaped;
        uninstall.name = "Uninstall";
        // The ending in capitals must still count as a picture.
        uninstall.iconPath = "/opt/My App/Icon.SVG";
        QTest::newRow("the uninstaller") << uninstall << "My App"
                                         << "My App \u2013 Uninstall"
                                         << "Icon=/opt/My App/Icon.SVG\n";
        TLink named = escaped;
        named.name = "Demo Manual";
        named.iconPath = "/opt/My App/say";
        // "demo" is found in "Demo Manual" whatever the capitals, so nothing is put in front. The
        // icon path names no picture, so the Icon line is left out.
        QTest::newRow("product in the name, a program as icon") << named << "demo"
                                                                << "Demo Manual"
                                                                << "";
    }
    void desktopEntryText() {
        QFETCH(TLink, link);
        QFETCH(QString, product);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        // Exec is escaped twice, as the desktop entry format asks: once for the quoted argument,
        // once for the string value. A quote, dollar sign or backtick so gets two backslashes in
        // front, and one backslash becomes four. The percent sign is doubled because a single one
        // starts a field code. arg() with both values fills them in one pass, so a percent sign in
        // a name is not taken for a placeholder.
        QCOMPARE(
            QString::fromUtf8(HDesktopEntry::Text(link, product)),
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=%1\n"
                           "Exec=\"/opt/My App/say \\\\\"hi\\\\\" \\\\$HOME \\\\`x\\\\` 100%%\\\\\\\\run\"\n"
                           "Path=/opt/My App\n"
                           "%2"
                           "Categories=Utility;\n")
                .arg(name, icon));
    }

    void refusedShortcuts_data() {
        QTest::addColumn<TLink>("link");
        const QString target = sandbox.path("folders/target");
        QTest::newRow("empty name") << TLink{"", "", target, "", 0};
        // A shortcut's name becomes a file name, so a slash would lead out of the start folder.
        QTest::newRow("slash in the name") << TLink{"", "../Demo", target, "", 0};
        // A line break would start a new line in the entry file, here a second Exec. The same
        // holds for the icon.
        QTest::newRow("line break in the name") << TLink{"", "Demo\nExec=evil", target, "", 0};
        QTest::newRow("line break in the icon") << TLink{"", "Demo", target, "i\nExec=evil", 0};
        QTest::newRow("line break in the target") << TLink{"", "Demo", target + "\nx", "", 0};
    }
    void refusedShortcuts() {
        QFETCH(TLink, link);
        // The path is the one the rows were built with. With a real file there, the rows that use
        // it unchanged cannot be refused for a missing target.
        QVERIFY(writeFile(sandbox.path("folders/target"), "#!/bin/sh\n", true));
        // The rows leave the start folder empty; each run fills in a fresh one, so the listing
        // below shows what this call alone left behind.
        link.startDir = folder("refused");
        TStartMenu menu(sandbox.path("files/refused.ini"));
        QVERIFY(!menu.CreateShortcut(link));
        // Refusing must also leave nothing behind, not even a partly written entry.
        QCOMPARE(QDir(link.startDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code moc makes for it has to be
// included here, after the class.
PELVORA_TEST_MAIN_CORE(TestSoftwareFile)
#include "tst_softwarefile.moc"
