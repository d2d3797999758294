// Whole install and update runs on a package the test builds: what lands
// where, what is recorded and registered, and that a run that fails or is
// stopped before its commit point leaves the previous installation as it was.

#include "demopackage.h"
#include "desktopentry.h"
#include "httpserver.h"
#include "inifile.h"
#include "installererror.h"
#include "installjob.h"
#include "runlogs.h"
#include "sandbox.h"
#include "smutil.h"
#include "startmenu.h"
#include "syncfault.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Outcome = TSoftwareUpdate::Outcome;
using LineHook = std::function<void(TSoftwareUpdate&, const QString&)>;
using JobHook = std::function<void(TInstallJob&)>;

struct RunResult {
    QStringList log;
    Outcome outcome = Outcome::None;
};

// Every file below folder (relative path, mode and content), staging left out.
QStringList snapshot(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (!relative.startsWith("versions/"))
            files << QStringLiteral("%1 %2 %3")
                         .arg(relative)
                         .arg(fileMode(path), 0, 8)
                         .arg(QString(readFile(path).toHex()));
    }
    files.sort();
    return files;
}

// The names in a folder, hidden ones too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList keysLike(const QString& file, const QString& section, const QString& prefix) {
    QStringList keys;
    for (const QString& key : TIniFile(file).ReadSection(section))
        if (key.startsWith(prefix, Qt::CaseInsensitive)) keys << key;
    return keys;
}

// Every file and folder below folder, relative to it, sorted.
QStringList tree(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The lines a run logged after "Aborted".
QStringList linesAfterTheStop(const QStringList& log) {
    const int stop = log.indexOf("Aborted");
    return stop < 0 ? QStringList{"no Aborted"} : log.mid(stop + 1);
}

// The run's line for a file of size bytes that it does not read whole.
QString tooLargeRefusal(const QString& path, qint64 size) {
    return QStringLiteral(
               "Error: %1 is too large: it has %2 bytes, and no file of more than %3 bytes is read")
        .arg(path)
        .arg(size)
        .arg(qint64(64) << 20);
}

QStringList sections(const QString& file) {
    QStringList found;
    for (const QByteArray& line : readFile(file).split('\n'))
        if (line.startsWith('[')) found << QString::fromUtf8(line.trimmed());
    return found;
}
} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestInstallRun : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    RunLogs runLogs;
    int count = 0;
    QString root;
    QString installFolder;

    QString installPath() const { return installFolder; }
    QString launcher() const { return installPath() + "/launcher.ini"; }
    QString menuFolder() const { return root + "/programs/Hovrik/Demo"; }
    QString entryFile() const { return TSmUtil::UninstallEntryFile("Demo"); }
    QString marker() const { return QString::fromUtf8(readFile(root + "/marker")); }

    // Every file and folder of the test's root, each with its mode, owner
    // and content, but for the packages and what the test itself writes
    // there (the marker, a filler): what a run leaves changed.
    QStringList rootState() const {
        QStringList state;
        for (const QString& line : treeState(root)) {
            const QString path = line.section(' ', 0, 0);
            const QString name = QFileInfo(path).fileName();
            if (!path.startsWith("package-") && name != "marker" && name != "filler") state << line;
        }
        return state;
    }

    DemoPackage package(const QString& version) const {
        return DemoPackage(root + "/package-" + version + QString::number(count), version);
    }

    // One job from start to its settled end, in the language Deutsch, with
    // shortcuts for the current user below /Hovrik/Demo.
    void runJob(const DemoPackage& demo, RunResult* result, const LineHook& onLine = {},
                const JobHook& before = {}, bool shortcuts = true, bool allUsers = false,
                const QString& menuField = "/Hovrik/Demo") {
        TInstallJob job(demo.folder, installPath());
        const std::function<void(const QString&)> kept = runLogs.Collector();
        job.Worker().log = [&](const QStringList& lines) {
            for (const QString& line : lines) {
                result->log << line;
                kept(line);
                if (onLine) onLine(job.Worker(), line);
            }
        };
        // A hook acts on its line before the run goes on.
        if (onLine) handOverInStep(job.Worker());
        job.Software().language = "Deutsch";
        job.Worker().http.timeoutMs = 1500;
        if (before) before(job);
        // The window asks before it makes the folder.
        QVERIFY(QDir().mkpath(installPath()));
        TStartChoices choices;
        choices.installPath = installPath();
        choices.allUsers = allUsers;
        choices.startMenuEnabled = shortcuts;
        choices.startMenuField = menuField;
        job.Start(choices);
        QTRY_VERIFY_WITH_TIMEOUT(job.Worker().RunEnded(), 120000);
        result->outcome = job.Settle();
        runLogs.Ended(result->outcome);
        QCOMPARE(result->log.value(result->log.size() - 1), QStringLiteral("Finished..."));
    }

    // Every folder the runs write below root from now on.
    void useRoot(const QString& folder) {
        root = folder;
        QVERIFY(QDir().mkpath(root));
        installFolder = root + "/programfiles/Hovrik/Demo";
        qputenv("INSTALLER_ROOT", QFile::encodeName(root));
        qputenv("DEMO_MARKER", QFile::encodeName(root + "/marker"));
    }

    // The files below the install folder that no record of its own names:
    // the software file's list names the payload, its [setupdata] the
    // uninstaller's files. The staged versions, which the uninstaller
    // removes whole, are left out.
    QStringList filesNotRecorded() const {
        const QSet<QString> recorded = recordedFiles(installPath());
        QStringList notRecorded;
        for (const QString& path : tree(installPath()))
            if (!path.startsWith("versions/") && !QFileInfo(installPath() + "/" + path).isDir() &&
                !recorded.contains(path))
                notRecorded << path;
        return notRecorded;
    }

    void installFirst() {
        DemoPackage demo = package("1.2");
        demo.write();
        RunResult first;
        runJob(demo, &first);
        QCOMPARE(first.outcome, Outcome::Success);
    }

    // An installation with old/gone.dat, which the next package no longer
    // lists, beside a file of the user's in the same folder.
    void installWithAFileTheUpdateDrops(const QString& dropped = "old/gone.dat") {
        DemoPackage first = package("1.2");
        first.files.append({dropped, "gone", QString(), false});
        first.write();
        RunResult install;
        runJob(first, &install);
        QCOMPARE(install.outcome, Outcome::Success);
        QVERIFY(writeFile(installPath() + "/old/user.cfg", "the user's"));
    }

    // Start turns the choices down at once: it throws (the message goes to
    // refusal), the folder stays as it was and the job counts as ended.
    void startIsRefused(const DemoPackage& demo, const TStartChoices& choices, QString* refusal = nullptr) {
        TInstallJob job(demo.folder, installPath());
        try {
            job.Start(choices);
            QFAIL("Start was not refused");
        } catch (const InstallerError& error) {
            if (refusal) *refusal = error.message();
        }
        QVERIFY2(!QFile::exists(launcher()), "a refused start leaves the folder as it was");
        QVERIFY(job.Worker().RunEnded());
    }

    // Choices of the current user's menu, below /Hovrik/Demo.
    TStartChoices currentUsersMenu() const {
        TStartChoices choices;
        choices.installPath = installPath();
        choices.allUsers = false;
        choices.startMenuField = "/Hovrik/Demo";
        return choices;
    }

  private slots:
    void initTestCase() {
        QVERIFY(sandbox.isValid());
        qRegisterMetaType<Outcome>();
    }
    void init() {
        // A root of its own per test: no test sees another's installation.
        useRoot(sandbox.path(QStringLiteral("run%1").arg(++count)));
    }
    void cleanup() { runLogs.ShowIfTheTestFailed(); }
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void install() {
        DemoPackage demo = package("1.2");
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY2(!run.log.join('\n').contains("Error"), qPrintable(run.log.join('\n')));
        QVERIFY(run.log.contains("copy File: /read me.txt"));
        QCOMPARE(run.log.count("OK"), demo.files.size());
        QVERIFY(run.log.contains("Create Start-Menu..."));

        const QString install = installPath();
        QCOMPARE(readFile(install + "/read me.txt"), QByteArray("read me"));
        QCOMPARE(readFile(install + "/sub/deep/b.dat"), QByteArray("beta"));
        QCOMPARE(readFile(install + "/lang/Deutsch.txt"), QByteArray("Hallo"));
        QVERIFY2(!QFile::exists(install + "/lang/English.txt"), "another language's file is not installed");
        QCOMPARE(readFile(install + "/versions/1.2/lang/English.txt"), QByteArray("Hello"));
        QCOMPARE(fileMode(install + "/demo"), 0755);
        QCOMPARE(fileMode(install + "/sub/a.dat"), 0644);
        QCOMPARE(fileMode(install + "/sub/deep"), 0755);
        QCOMPARE(fileMode(install + "/uninstall/uninstall"), 0755);
        QVERIFY(QFile::exists(install + "/uninstall/English.lang"));
        QVERIFY(QFile::exists(install + "/uninstall/Svenska.lang"));
        QCOMPARE(marker(), QStringLiteral("install\n"));

        const TIniFile ini(launcher());
        QCOMPARE(sections(launcher()),
                 (QStringList{"[startmenu]", "[software]", "[localVersion]", "[description]", "[proxy]",
                              "[startAfterUninstall]", "[setupdata]"}));
        QStringList recorded;
        for (int n = 0; n < 20; ++n)
            recorded << ini.ReadString("localVersion", QStringLiteral("fileName%1").arg(n), QString());
        recorded.removeAll(QString());
        QCOMPARE(recorded,
                 (QStringList{"/demo", "/sub/a.dat", "/sub/deep/b.dat", "/read me.txt", "/lang/Deutsch.txt",
                              "/bin/install.sh", "/bin/update.sh", "/bin/remove.sh", "/icon.png"}));
        QCOMPARE(ini.ReadString("localVersion", "version", "-"), QStringLiteral("1.2"));
        QCOMPARE(ini.ReadString("localVersion", "installPath", "-"), install);
        QCOMPARE(ini.ReadString("localVersion", "language", "-"), QStringLiteral("Deutsch"));
        QCOMPARE(ini.ReadString("software", "exename", "-"), QStringLiteral("demo"));
        QCOMPARE(ini.ReadString("startmenu", "root", "-"), menuFolder());
        QCOMPARE(ini.ReadString("startmenu", "ItemName0", "-"), QStringLiteral("Uninstall"));
        QCOMPARE(ini.ReadString("startmenu", "ItemName1", "-"), QStringLiteral("Demo"));
        QCOMPARE(ini.ReadString("startAfterUninstall", "file0", "-"), QStringLiteral("bin/remove.sh"));

        QCOMPARE(QDir(menuFolder()).entryList(QDir::Files),
                 (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        const QString shortcut = QString::fromUtf8(readFile(menuFolder() + "/Demo.desktop"));
        QVERIFY2(shortcut.contains("\nExec=\"" + install + "/demo\"\n"), qPrintable(shortcut));
        QVERIFY2(shortcut.contains("\nIcon=" + install + "/icon.png\n"), qPrintable(shortcut));
        QVERIFY2(shortcut.contains("\nName=Demo\n"), qPrintable(shortcut));
        QVERIFY2(shortcut.contains("\nCategories=Utility;\n"), qPrintable(shortcut));
        // The uninstaller's entry shows the product's picture and its name.
        const QString uninstaller = QString::fromUtf8(readFile(menuFolder() + "/Uninstall.desktop"));
        QVERIFY2(uninstaller.contains("\nName=Demo \u2013 Uninstall\n"), qPrintable(uninstaller));
        QVERIFY2(uninstaller.contains("\nExec=\"" + install + "/uninstall/uninstall\"\n"),
                 qPrintable(uninstaller));
        QVERIFY2(uninstaller.contains("\nIcon=" + install + "/icon.png\n"), qPrintable(uninstaller));
        QVERIFY2(uninstaller.contains("\nCategories=Utility;\n"), qPrintable(uninstaller));
        const QString complaints =
            desktopEntryComplaints({menuFolder() + "/Demo.desktop", menuFolder() + "/Uninstall.desktop"});
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));

        const TIniFile entry(entryFile());
        QCOMPARE(entryFile(), root + "/uninstall-store/Demo.ini");
        QCOMPARE(entry.ReadString("entry", "DisplayName", "-"), QStringLiteral("sz:Demo"));
        QCOMPARE(entry.ReadString("entry", "UninstallString", "-"),
                 "expand_sz:" + install + "/uninstall/uninstall");
        QCOMPARE(entry.ReadString("entry", "DisplayIcon", "-"), "sz:" + install + "/demo");
        QCOMPARE(entry.ReadString("entry", "DisplayVersion", "-"), QStringLiteral("sz:1.2"));
        QCOMPARE(entry.ReadString("entry", "InstallLocation", "-"), "sz:" + install);
        QCOMPARE(entry.ReadString("entry", "NoModify", "-"), QStringLiteral("dword:1"));
        QCOMPARE(entry.ReadString("entry", "NoRepair", "-"), QStringLiteral("dword:1"));
    }

    void update() {
        installFirst();
        if (QTest::currentTestFailed()) return;
        DemoPackage demo = package("1.3");
        demo.removeFile("sub/deep/b.dat");
        demo.files.append({"sub/c.dat", "gamma", QString(), false});
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, [](TInstallJob& job) { QVERIFY(job.UpdateMode()); });
        QCOMPARE(run.outcome, Outcome::Success);

        const QString install = installPath();
        QCOMPARE(marker(), QStringLiteral("install\nupdate\n"));
        QVERIFY2(!QFileInfo::exists(install + "/sub/deep"), "a dropped file goes with its emptied folder");
        QCOMPARE(readFile(install + "/sub/c.dat"), QByteArray("gamma"));
        QCOMPARE(readFile(install + "/sub/a.dat"), QByteArray("alpha 1.3"));
        QCOMPARE(keysLike(launcher(), "localVersion", "fileName").size(), 9);
        QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "fileName8", "-"),
                 QStringLiteral("/sub/c.dat"));
        QCOMPARE(keysLike(launcher(), "startmenu", "ItemName").size(), 2);
        QCOMPARE(keysLike(launcher(), "startAfterUninstall", "file"), QStringList{"file0"});
        QCOMPARE(sections(launcher()).count("[startAfterUninstall]"), 1);
        QCOMPARE(QDir(menuFolder()).entryList(QDir::Files),
                 (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        QCOMPARE(TIniFile(entryFile()).ReadString("entry", "DisplayVersion", "-"), QStringLiteral("sz:1.3"));
        QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "version", "-"), QStringLiteral("1.3"));
    }

    // Root running for a user through sudo: the entries in that user's menu,
    // and the folders made for them, are made by a process of that user, so
    // they are theirs without a chown; nothing else is. A user who never had
    // menu entries has no menu folder yet: their process makes it too.
    void menuEntriesBelongToTheirUser_data() {
        QTest::addColumn<bool>("allUsers");
        QTest::addColumn<bool>("menuFolderThere");
        QTest::newRow("current user") << false << true;
        QTest::newRow("current user without a menu folder yet") << false << false;
        QTest::newRow("all users") << true << true;
    }
    void menuEntriesBelongToTheirUser() {
        QFETCH(bool, allUsers);
        QFETCH(bool, menuFolderThere);
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        const QString programs = root + (allUsers ? "/programs-common" : "/programs");
        // The run's root stands for the home that holds the missing folder;
        // the install folder then lies outside it, in a folder of root's:
        // root installs nothing in a folder of the user's.
        if (!allUsers) QVERIFY(sandbox.giveToTheUser(menuFolderThere ? programs : root));
        if (!allUsers && !menuFolderThere)
            installFolder = sandbox.path(QStringLiteral("opt%1/Hovrik/Demo").arg(count));
        DemoPackage demo = package("1.2");
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, {}, true, allUsers);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY2(!run.log.join('\n').contains("Error"), qPrintable(run.log.join('\n')));
        const long long owner = allUsers ? 0 : (long long)unprivilegedUid;
        for (const QString& path :
             {programs, programs + "/Hovrik", programs + "/Hovrik/Demo",
              programs + "/Hovrik/Demo/Demo.desktop", programs + "/Hovrik/Demo/Uninstall.desktop"}) {
            QVERIFY2(ownerOf(path) == owner, qPrintable(path));
            if (!allUsers) QVERIFY2(groupOf(path) == handedOnGroup, qPrintable(path + " was given away"));
        }
        QCOMPARE(fileMode(programs + "/Hovrik/Demo/Demo.desktop"), 0644);
        for (const QString& path : {installPath(), launcher(), installPath() + "/demo",
                                    installPath() + "/uninstall/uninstall", entryFile()})
            QVERIFY2(ownerOf(path) == 0, qPrintable(path));
    }

    // A user whose menu folder lies elsewhere through links of their own (a
    // "~/.local" kept on another disk) gets their entries there: their
    // process follows their links, makes the entries as theirs and, in an
    // update, removes and makes them again. A link another account made on
    // that way is refused at Start, naming the link and who made it, and
    // nothing is installed.
    void userMenuFolderThroughLinks_data() {
        QTest::addColumn<uint>("programsLinkOwner"); // the Programs folder is a link
        QTest::addColumn<int>("localLinkOwner");     // -1: that link leads to the other disk itself
        QTest::addColumn<QString>("refusedLink");    // below the run's root; empty: none refused
        QTest::newRow("their Programs folder is a link of theirs") << unprivilegedUid << -1 << QString();
        QTest::newRow("their Programs folder in a ~/.local of theirs on another disk")
            << unprivilegedUid << int(unprivilegedUid) << QString();
        QTest::newRow("their Programs folder is another account's link")
            << otherUnprivilegedUid << -1 << QString("programs");
        QTest::newRow("another account's ~/.local on the way")
            << unprivilegedUid << int(otherUnprivilegedUid) << QString("home/.local");
    }
    void userMenuFolderThroughLinks() {
        QFETCH(uint, programsLinkOwner);
        QFETCH(int, localLinkOwner);
        QFETCH(QString, refusedLink);
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const ScopedSudo sudo;
        const QString home = root + "/home";
        const QString disk = root + "/disk";
        const QString programs = root + "/programs";
        QString menu = disk + "/applications";
        QString programsLinkText = menu;
        QStringList theirs{disk, menu};
        if (localLinkOwner >= 0) {
            menu = disk + "/.local/share/applications";
            programsLinkText = home + "/.local/share/applications";
            theirs = QStringList{home, disk, disk + "/.local", disk + "/.local/share", menu};
        }
        for (const QString& folder : theirs)
            QVERIFY(sandbox.giveToTheUser(folder));
        if (localLinkOwner >= 0) {
            QVERIFY(QFile::link(disk + "/.local", home + "/.local"));
            QCOMPARE(::lchown(QFile::encodeName(home + "/.local").constData(), uid_t(localLinkOwner),
                              gid_t(localLinkOwner)),
                     0);
        }
        QVERIFY(QFile::link(programsLinkText, programs));
        QCOMPARE(::lchown(QFile::encodeName(programs).constData(), programsLinkOwner, programsLinkOwner), 0);
        DemoPackage demo = package("1.2");
        demo.write();

        if (!refusedLink.isEmpty()) {
            QVERIFY(QDir().mkpath(installPath()));
            // Start records the chosen folder in a package of root's own.
            const auto outsideThePackage = [this] {
                return treeState(root).filter(QRegularExpression("^(?!package-)"));
            };
            const QStringList before = outsideThePackage();
            QString refusal;
            startIsRefused(demo, currentUsersMenu(), &refusal);
            if (QTest::currentTestFailed()) return;
            const uint owner = refusedLink == "programs" ? programsLinkOwner : uint(localLinkOwner);
            QCOMPARE(refusal,
                     QString("The start-menu folder \"/Hovrik/Demo\" is refused: %1/%2 is a link that "
                             "%3 made, which is not followed")
                         .arg(root, refusedLink, accountText(owner)));
            QCOMPARE(outsideThePackage(), before);
            return;
        }

        const QString entries = menu + "/Hovrik/Demo";
        for (const char* version : {"1.2", "1.3"}) {
            DemoPackage next = package(version);
            next.write();
            RunResult run;
            runJob(next, &run);
            QCOMPARE(run.outcome, Outcome::Success);
            const QString log = run.log.join('\n');
            QVERIFY2(!log.contains("Error") && !log.contains("left alone"), qPrintable(log));
            QCOMPARE(QDir(entries).entryList(QDir::Files),
                     (QStringList{"Demo.desktop", "Uninstall.desktop"}));
            for (const QString& path :
                 {menu + "/Hovrik", entries, entries + "/Demo.desktop", entries + "/Uninstall.desktop"})
                QVERIFY2(ownerOf(path) == unprivilegedUid && groupOf(path) == handedOnGroup,
                         qPrintable(path));
        }
        QCOMPARE(TIniFile(launcher()).ReadString("startmenu", "root", "-"), programs + "/Hovrik/Demo");
    }

    // Below their Programs folder the user's process follows no link, not
    // even one of theirs: Start refuses the menu folder, naming the link and
    // who made it, and nothing is made through it.
    void userLinkBelowTheirMenuFolderIsRefused() {
        if (::geteuid() != 0) QSKIP("needs root");
        if (!::getpwuid(unprivilegedUid)) QSKIP("the system has no user 65534");
        const ScopedSudo sudo;
        const QString programs = root + "/programs";
        const QString elsewhere = root + "/elsewhere";
        for (const QString& folder : {programs, elsewhere})
            QVERIFY(sandbox.giveToTheUser(folder));
        QVERIFY(QFile::link(elsewhere, programs + "/Hovrik"));
        QCOMPARE(
            ::lchown(QFile::encodeName(programs + "/Hovrik").constData(), unprivilegedUid, unprivilegedUid),
            0);
        DemoPackage demo = package("1.2");
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        QString refusal;
        startIsRefused(demo, currentUsersMenu(), &refusal);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(refusal,
                 QString("The start-menu folder \"/Hovrik/Demo\" is refused: %1/Hovrik is a link that "
                         "%2 made, and no link below %1 is followed")
                     .arg(programs, accountText(unprivilegedUid)));
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Root running setup from a package folder a user unpacked (sudo
    // ./setup) writes nothing there: the package's "setup.local" keeps its
    // owner, mode and text, and the installation's "launcher.ini" records
    // the install folder. A package folder of root's alone keeps the record,
    // in a file only root may change.
    void packageFolderOfTheUserStaysAsItWas_data() {
        QTest::addColumn<bool>("usersPackage");
        QTest::newRow("package folder the user unpacked") << true;
        QTest::newRow("package folder of root's alone") << false;
    }
    void packageFolderOfTheUserStaysAsItWas() {
        QFETCH(bool, usersPackage);
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        DemoPackage demo = package("1.2");
        demo.write();
        const QString setupFile = demo.folder + "/setupdata/setup.local";
        QVERIFY(QFile::setPermissions(setupFile, QFileDevice::Permissions(0x7777)));
        if (usersPackage) QVERIFY(handTreeTo(demo.folder, unprivilegedUid));
        const QStringList before = treeState(demo.folder);
        RunResult run;
        runJob(demo, &run, {}, {}, true, true);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "installPath", "-"), installPath());
        if (usersPackage) {
            QCOMPARE(treeState(demo.folder), before);
            return;
        }
        QCOMPARE(TIniFile(setupFile).ReadString("localVersion", "installPath", "-"), installPath());
        QCOMPARE(ownerOf(setupFile), 0LL);
        QCOMPARE(fileMode(setupFile), 0755);
    }

    // As root, an install folder another account could change, or one in
    // a folder it could change, is refused at Start before anything is read
    // or written: that account could swap what root checks, installs and
    // runs there. A sticky folder serves above the install folder only.
    void installFolderOthersCanChangeIsRefused_data() {
        QTest::addColumn<QString>("changed"); // below the run's root
        QTest::addColumn<int>("mode");        // -1: given to the user
        QTest::addColumn<QString>("why");
        QTest::newRow("inside a folder the user owns")
            << "programfiles" << -1
            << QString(" belongs to %1, not to root").arg(accountText(unprivilegedUid));
        QTest::newRow("below a group-writable folder")
            << "programfiles/Hovrik" << 0775 << " is writable by its group (gid 0)";
        QTest::newRow("an install folder others may write")
            << "programfiles/Hovrik/Demo" << 0757 << " is writable by others";
        QTest::newRow("a sticky install folder")
            << "programfiles/Hovrik/Demo" << 01777 << " is writable by its group (gid 0) and others";
    }
    void installFolderOthersCanChangeIsRefused() {
        QFETCH(QString, changed);
        QFETCH(int, mode);
        QFETCH(QString, why);
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        DemoPackage demo = package("1.2");
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        const QString folder = root + "/" + changed;
        if (mode < 0)
            QVERIFY(sandbox.giveToTheUser(folder));
        else
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        const QStringList before = treeState(root);
        QString refusal;
        startIsRefused(demo, currentUsersMenu(), &refusal);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(refusal.startsWith("Install-Path refused: " + folder + why), qPrintable(refusal));
        QCOMPARE(treeState(root), before);
    }

    // A link of root's whose text leads back to the folder it lies in (".",
    // "./") and that ends the install path makes that folder the install
    // folder: it is checked as such, and a sticky one is refused.
    void linkBackToItsFolderEndingTheInstallPath_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow(".") << QByteArray(".");
        QTest::newRow("./") << QByteArray("./");
    }
    void linkBackToItsFolderEndingTheInstallPath() {
        QFETCH(QByteArray, text);
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        DemoPackage demo = package("1.2");
        demo.write();
        const QString sticky = root + "/programfiles/Hovrik";
        QVERIFY(QDir().mkpath(sticky));
        QCOMPARE(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
        const QString path = sticky + "/here";
        QCOMPARE(::symlink(text.constData(), QFile::encodeName(path).constData()), 0);
        const QStringList before = treeState(root);
        TInstallJob job(demo.folder, path);
        TStartChoices choices;
        choices.installPath = path;
        choices.allUsers = false;
        choices.startMenuField = "/Hovrik/Demo";
        QString refusal;
        try {
            job.Start(choices);
        } catch (const InstallerError& error) {
            refusal = error.message();
        }
        QCOMPARE(refusal,
                 "Install-Path refused: " + sticky + " is writable by its group (gid 0) and others.");
        QVERIFY(job.Worker().RunEnded());
        QCOMPARE(treeState(root), before);
    }

    // A user who puts a link to a folder of root's in place of a folder of
    // their menu, once right after Start checked it or again and again while
    // setup updates the entries there, gets root to change nothing in that
    // folder: the entries are removed and made by a process of the user,
    // which may not.
    void userMenuFolderSwappedForALink_data() {
        QTest::addColumn<bool>("swapping");
        QTest::newRow("link planted before the update") << false;
        QTest::newRow("folder and link swapped while the update runs") << true;
    }
    void userMenuFolderSwappedForALink() {
        QFETCH(bool, swapping);
        if (::geteuid() != 0) QSKIP("needs root");
        const passwd* account = ::getpwuid(unprivilegedUid);
        if (!account) QSKIP("the system has no user 65534");
        const ScopedSudo sudo;
        const QString programs = root + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        installFirst();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(ownerOf(menuFolder() + "/Demo.desktop"), (long long)unprivilegedUid);

        const QString roots = root + "/roots";
        for (const char* file : {"Demo/Demo.desktop", "Demo/Uninstall.desktop"})
            QVERIFY(writeFile(roots + "/" + file, "root's"));
        const QStringList before = snapshot(roots);
        const QString maker = programs + "/Hovrik";
        DemoPackage demo = package("1.3");
        demo.write();
        // From the run's first line on: Start has checked the menu folder then.
        std::unique_ptr<LinkSwapper> swapper;
        const LineHook change = [&](TSoftwareUpdate&, const QString&) {
            if (swapper || QFileInfo(maker).isSymLink()) return;
            if (swapping) {
                swapper = std::make_unique<LinkSwapper>(QStringList{maker}, roots);
                swapper->waitForASwap(60000);
            } else {
                QFile::rename(maker, maker + ".kept");
                QFile::link(roots, maker);
            }
        };
        RunResult run;
        runJob(demo, &run, change);
        if (swapping) {
            QVERIFY2(swapper && swapper->swaps() > 0, "the link never stood in the folder's place");
            swapper.reset();
        }
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(snapshot(roots), before);
        QCOMPARE(entries(roots), QStringList{"Demo"});
        QCOMPARE(entries(roots + "/Demo"), (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        for (const QString& path : {roots, roots + "/Demo", roots + "/Demo/Demo.desktop"})
            QVERIFY2(ownerOf(path) == 0 && groupOf(path) == 0, qPrintable(path));
        if (!swapping) {
            // The entry now leads out of every Programs folder: it is left
            // where it is, and the log says so.
            const QString entry = maker + "/Demo/Demo.desktop";
            QVERIFY2(run.log.contains("Not in a Programs folder, left alone: " + entry),
                     qPrintable(run.log.join('\n')));
        }
    }

    // Entries in a user's own menu record that user. Another user's update
    // removes them as their user, the one who may change that folder, or
    // names them at the end when not even that user may; the entries it
    // cannot make in a menu folder of another's are named too.
    void anotherUsersEntries_data() { addMenuFolderRows(); }
    void anotherUsersEntries() {
        QFETCH(bool, openToTheirUser);
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const QString programs = root + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        {
            const ScopedSudo first;
            installFirst();
        }
        if (QTest::currentTestFailed()) return;
        const QStringList theirs{menuFolder() + "/Uninstall.desktop", menuFolder() + "/Demo.desktop"};
        const TIniFile ini(launcher());
        for (const char* key : {"ItemUid0", "ItemUid1"})
            QCOMPARE(ini.ReadString("startmenu", key, "-"), QString::number(unprivilegedUid));
        if (!openToTheirUser) QVERIFY(closeToItsOwner(menuFolder()));

        const ScopedSudo second(otherUnprivilegedUid);
        DemoPackage demo = package("1.3");
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QStringList named;
        if (openToTheirUser) {
            QCOMPARE(tree(programs), QStringList());
        } else {
            for (const QString& entry : theirs) {
                named << "Start-menu entry not removed: " + entry;
                QCOMPARE(ownerOf(entry), (long long)unprivilegedUid);
            }
        }
        // The folder the update makes its entries in is the other user's.
        for (const QString& entry : theirs)
            named << "Start-menu entry not made: " + entry;
        QCOMPARE(run.log.mid(run.log.size() - 1 - named.size(), named.size()), named);
        for (const char* key : {"ItemUid0", "ItemUid1"})
            QCOMPARE(ini.ReadString("startmenu", key, "-"), QString::number(otherUnprivilegedUid));
        // The first user's entries that stayed stay recorded as theirs, for
        // whoever removes the installation later.
        const QStringList keptUids{"ItemUid2", "ItemUid3"};
        for (const QString& key : keptUids)
            QCOMPARE(ini.ReadString("startmenu", key, "-"),
                     openToTheirUser ? QString("-") : QString::number(unprivilegedUid));
        if (!openToTheirUser) {
            QStringList keptFiles;
            for (const char* key : {"ItemName2", "ItemName3"})
                keptFiles << ini.ReadString("startmenu", key, "-");
            keptFiles.sort();
            QCOMPARE(keptFiles, (QStringList{"Demo", "Uninstall"}));
        }
    }

    // An installation recorded before entries named their account keeps
    // working: its user's update removes and makes the entries as before.
    void recordWithoutAccounts() {
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        QVERIFY(sandbox.giveToTheUser(root + "/programs"));
        installFirst();
        if (QTest::currentTestFailed()) return;
        const TIniFile ini(launcher());
        for (const QString& key : keysLike(launcher(), "startmenu", "ItemUid"))
            ini.DeleteKey("startmenu", key);
        DemoPackage demo = package("1.3");
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY2(!run.log.join('\n').contains("Error"), qPrintable(run.log.join('\n')));
        QVERIFY2(!run.log.join('\n').contains("Start-menu entry"), qPrintable(run.log.join('\n')));
        QCOMPARE(QDir(menuFolder()).entryList(QDir::Files),
                 (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        QCOMPARE(ownerOf(menuFolder() + "/Demo.desktop"), (long long)unprivilegedUid);
        QCOMPARE(keysLike(launcher(), "startmenu", "ItemUid").size(), 2);
    }

    void updateWithoutShortcuts() {
        installFirst();
        if (QTest::currentTestFailed()) return;
        DemoPackage demo = package("1.3");
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, {}, false);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY(!run.log.contains("Create Start-Menu..."));
        QVERIFY2(!QFileInfo::exists(menuFolder()), "the old shortcuts and their folder are gone");
        QCOMPARE(keysLike(launcher(), "startmenu", "Item"), QStringList());
    }

    // However many files a package holds in one folder, a run opens that
    // folder of the package and the install folder as often: it does not
    // walk to them again for each file it checks, stages, installs, records
    // or removes. Two installations, of 4 and of 200 more files, each
    // installed, then updated.
    void foldersAreReachedOnceForAllTheirFiles() {
        QList<QList<int>> counts;
        const auto run = [&](const QString& version, int files) {
            DemoPackage demo = package(version);
            for (int n = 0; n < files; ++n)
                demo.files.append({QStringLiteral("f%1.dat").arg(n), "file", QString(), false});
            demo.write();
            QVERIFY(QDir().mkpath(installPath()));
            FolderOpens opens({demo.folder + "/swdata", installPath()});
            RunResult result;
            runJob(demo, &result);
            QCOMPARE(result.outcome, Outcome::Success);
            counts << opens.counts();
        };
        for (int files : {4, 200}) {
            installFolder = root + QStringLiteral("/programfiles/Hovrik/Demo%1").arg(files);
            run("1.2", files);
            run("1.3", files);
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY2(!counts.first().contains(-1), "the folders cannot be watched here");
        QCOMPARE(counts.at(2), counts.at(0));
        QCOMPARE(counts.at(3), counts.at(1));
    }

    void failedRunsKeepThePreviousInstallation_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("version");
        for (bool previous : {true, false}) {
            const char* mode = previous ? "update" : "install";
            QTest::addRow("%s, lower-case digest", mode) << previous << "digest" << Outcome::Failed << "1.3";
            QTest::addRow("%s, missing source", mode) << previous << "source" << Outcome::Failed << "1.3";
            QTest::addRow("%s, cancel before the commit point", mode)
                << previous << "cancel" << Outcome::Aborted << "1.3";
            QTest::addRow("%s, truncated uninstaller", mode)
                << previous << "uninstaller" << Outcome::Failed << "1.3";
            QTest::addRow("%s, changed language file", mode)
                << previous << "language" << Outcome::Failed << "1.3";
            QTest::addRow("%s, uninstaller and language files without digests", mode)
                << previous << "unlisted" << Outcome::Failed << "1.3";
            // Read as the payload is: a link in the package is not followed.
            QTest::addRow("%s, language file that is a link", mode)
                << previous << "linked language" << Outcome::Failed << "1.3";
            // One the package does not list is named as what it is, too.
            QTest::addRow("%s, unlisted language file that is a pipe", mode)
                << previous << "language pipe" << Outcome::Failed << "1.3";
        }
        QTest::newRow("update, version part that is no number")
            << true << "version" << Outcome::Failed << "1.3";
        // The earlier run's staged copies of the version are not this run's.
        QTest::newRow("same version again, lower-case digest")
            << true << "digest" << Outcome::Failed << "1.2";
        QTest::newRow("same version again, cancel before the commit point")
            << true << "cancel" << Outcome::Aborted << "1.2";
        QTest::newRow("same version again, a new file with a wrong digest")
            << true << "new file" << Outcome::Failed << "1.2";
    }
    void failedRunsKeepThePreviousInstallation() {
        QFETCH(bool, previous);
        QFETCH(QString, fault);
        QFETCH(Outcome, outcome);
        QFETCH(QString, version);
        if (previous) {
            installFirst();
            if (QTest::currentTestFailed()) return;
        }
        LoopbackHttpServer server;
        DemoPackage demo = package(version);
        if (fault == "digest")
            demo.listedDigests["sub/a.dat"] = DemoPackage::md5("alpha " + version.toUtf8()).toLower();
        if (fault == "source") demo.unwritten << "sub/a.dat";
        if (fault == "new file") {
            demo.files.append({"sub/new/n.dat", "new", QString(), false});
            demo.listedDigests["sub/new/n.dat"] = DemoPackage::md5("old");
        }
        if (fault == "version") {
            TIniFile(launcher()).WriteString("localVersion", "version", "1.a");
            server.answer("/info.ini", 200, demo.infoIniLines().join('\n').toUtf8());
            demo.listFiles = false;
            demo.infoFileV2 = server.url("/info.ini");
        }
        if (fault == "unlisted") demo.listSetupFiles = false;
        demo.write();
        if (fault == "uninstaller")
            QVERIFY(writeFile(demo.folder + "/setupdata/uninstall", "#!/bin/sh\n", true));
        if (fault == "language")
            QVERIFY(writeFile(demo.folder + "/setupdata/Svenska.lang", "languageName=Sv"));
        if (fault == "linked language") {
            const QString language = demo.folder + "/setupdata/Svenska.lang";
            const QString elsewhere = root + "/elsewhere/Svenska.lang";
            QVERIFY(writeFile(elsewhere, "languageName=Svenska"));
            QVERIFY(QFile::remove(language) && QFile::link(elsewhere, language));
            // The digest listed is that of the file the link leads to.
            demo.writeSetupFile();
        }
        QVERIFY(QDir().mkpath(installPath()));
        const QStringList rootBefore = rootState();
        if (fault == "language pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(demo.folder + "/setupdata/Pipe.lang").constData(), 0644), 0);
        const QStringList before = snapshot(installPath());
        const QStringList stagedBefore = snapshot(installPath() + "/versions/1.2");
        const QByteArray launcherBefore = readFile(launcher());
        const QByteArray entryBefore = readFile(entryFile());
        const QStringList shortcutsBefore = QDir(menuFolder()).entryList(QDir::Files);
        const LineHook cancel = [&fault](TSoftwareUpdate& worker, const QString& line) {
            if (fault == "cancel" && line == "copy File: /sub/a.dat") worker.SetRunning(false);
        };
        RunResult run;
        runJob(demo, &run, cancel);
        QCOMPARE(run.outcome, outcome);
        const QString log = run.log.join('\n');
        if (fault == "digest")
            QVERIFY2(log.contains("Hash-Values is not correct. Try again!"), qPrintable(log));
        if (fault == "linked language")
            QVERIFY2(log.contains(demo.folder + "/setupdata/Svenska.lang is a link: not read"),
                     qPrintable(log));
        if (fault == "language pipe")
            QVERIFY2(
                run.log.contains("Error: " + demo.folder + "/setupdata/Pipe.lang is no plain file: not read"),
                qPrintable(log));
        if (fault == "cancel") {
            QVERIFY(run.log.contains("Aborted"));
            QVERIFY2(!log.contains("copy File: /sub/deep/b.dat"), "no file after the stop is staged");
        } else {
            QVERIFY2(log.contains("Error") || log.contains("Try again!"), qPrintable(log));
        }
        QCOMPARE(snapshot(installPath()), before);
        QCOMPARE(readFile(launcher()), launcherBefore);
        QCOMPARE(readFile(entryFile()), entryBefore);
        QCOMPARE(QDir(menuFolder()).entryList(QDir::Files), shortcutsBefore);
        QCOMPARE(marker(), previous ? QStringLiteral("install\n") : QString());
        QCOMPARE(QFile::exists(launcher()), previous);
        // The run's own staging goes; the earlier installation's stays.
        if (version != "1.2")
            QVERIFY2(!QFileInfo::exists(installPath() + "/versions/" + version),
                     "the staging of the run is gone");
        QCOMPARE(QFileInfo::exists(installPath() + "/versions/1.2/sub/a.dat"), previous);
        QCOMPARE(snapshot(installPath() + "/versions/1.2"), stagedBefore);
        QCOMPARE(entries(installPath() + "/versions"), previous ? QStringList{"1.2"} : QStringList());
        QCOMPARE(QFileInfo::exists(installPath() + "/versions"), previous);
        // No folder of the run stays, nor one it looked up: no menu folder,
        // no removal store.
        QCOMPARE(rootState(), rootBefore);
    }

    // A run makes the Programs folder its entries go into, and only that
    // one, only when it makes them: runs with entries for the current user
    // (an install, then an update that removes the entries it recorded)
    // make no folder for all users, one without entries none, and a start
    // that is refused none at all.
    void menuFolderOnlyWhereEntriesGo_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("shortcuts");
        QTest::addColumn<bool>("allUsers");
        QTest::addColumn<QString>("made");
        QTest::newRow("entries for the current user") << false << true << true << false << "programs";
        QTest::newRow("entries for all users") << false << false << true << true << "programs-common";
        QTest::newRow("no entries") << false << false << false << true << "";
        QTest::newRow("start refused") << true << false << true << true << "";
    }
    void menuFolderOnlyWhereEntriesGo() {
        QFETCH(bool, refused);
        QFETCH(bool, update);
        QFETCH(bool, shortcuts);
        QFETCH(bool, allUsers);
        QFETCH(QString, made);
        DemoPackage demo = package("1.2");
        demo.write();
        if (update) {
            RunResult first;
            runJob(demo, &first, {}, {}, shortcuts, allUsers);
            QCOMPARE(first.outcome, Outcome::Success);
            demo = package("1.3");
            demo.write();
        }
        if (refused) {
            QVERIFY(QDir().mkpath(installPath()));
            TStartChoices choices;
            choices.installPath = installPath();
            choices.allUsers = allUsers;
            choices.startMenuEnabled = shortcuts;
            choices.startMenuField = "/../../elsewhere";
            startIsRefused(demo, choices);
        } else {
            RunResult run;
            runJob(demo, &run, {}, {}, shortcuts, allUsers);
            QCOMPARE(run.outcome, Outcome::Success);
        }
        QStringList menus;
        for (const char* folder : {"programs", "programs-common"})
            if (QFileInfo::exists(root + "/" + folder)) menus << folder;
        QCOMPARE(menus, made.isEmpty() ? QStringList() : QStringList{made});
        if (!made.isEmpty())
            QCOMPARE(QDir(root + "/" + made + "/Hovrik/Demo").entryList(QDir::Files),
                     (QStringList{"Demo.desktop", "Uninstall.desktop"}));
    }

    void escapingPathsEndTheRunBeforeAnyCopy_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("value");
        QTest::newRow("payload entry") << "file"
                                       << "../evil.txt";
        QTest::newRow("payload entry out of a sub-folder") << "file"
                                                           << "sub/../../evil.txt";
        QTest::newRow("absolute payload entry") << "file"
                                                << "/evil.txt";
        QTest::newRow("package version") << "version"
                                         << "../../evil";
        QTest::newRow("start list") << "program"
                                    << "../../../../bin/sh";
        QTest::newRow("shortcut target") << "target"
                                         << "../evil";
        QTest::newRow("shortcut icon") << "icon"
                                       << "/etc/hostname";
        QTest::newRow("shortcut folder") << "dir"
                                         << "/../../evil";
        QTest::newRow("recorded file") << "recorded"
                                       << "/../../precious.txt";
    }
    void escapingPathsEndTheRunBeforeAnyCopy() {
        QFETCH(QString, what);
        QFETCH(QString, value);
        LoopbackHttpServer server;
        DemoPackage demo = package("1.2");
        if (what == "file") demo.files.append({value, "evil", QString(), false});
        if (what == "version") demo.serverVersion = value;
        if (what == "program") demo.startAfterInstall << value;
        if (what == "target" || what == "icon" || what == "dir") {
            TLink& link = demo.links[0];
            (what == "target" ? link.target : what == "icon" ? link.iconPath : link.startDir) = value;
        }
        if (what == "dir") {
            // A menu folder chosen in the window takes the place of every
            // shortcut's own; without one, those of a fetched package
            // information stay.
            server.answer("/info.ini", 200, demo.infoIniLines().join('\n').toUtf8());
            demo.listFiles = false;
            demo.infoFileV2 = server.url("/info.ini");
        }
        demo.unwritten << value;
        demo.write();
        QVERIFY(writeFile(root + "/programfiles/precious.txt", "keep"));
        if (what == "recorded")
            QVERIFY(writeFile(launcher(), "[software]\nName=Demo\n[localVersion]\nversion=1.0\nfileName0=" +
                                              value.toUtf8() + "\n"));
        const QByteArray launcherBefore = readFile(launcher());
        RunResult run;
        if (what == "dir")
            runJob(demo, &run, {}, {}, false, false, QString());
        else
            runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        const QString log = run.log.join('\n');
        QVERIFY2(!log.contains("copy File:"), qPrintable(log));
        QVERIFY2(log.contains("Error: "), qPrintable(log));
        QCOMPARE(readFile(root + "/programfiles/precious.txt"), QByteArray("keep"));
        QCOMPARE(readFile(launcher()), launcherBefore);
        QVERIFY(!QFileInfo::exists(root + "/evil.txt"));
        QVERIFY(!QFileInfo::exists(root + "/programfiles/evil.txt"));
        QVERIFY(!QFileInfo::exists(root + "/programfiles/Hovrik/evil"));
        QVERIFY(!QFileInfo::exists(root + "/evil"));
    }

    // A shortcut whose name no menu entry's file can have (the uninstaller
    // would not remove it) is refused by name before anything is made, with
    // menu entries or without: the package is faulty either way.
    void shortcutNamesNoEntryCanHaveAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shortcuts");
        QTest::newRow("a tab") << "x\ty" << true;
        QTest::newRow("a slash") << "a/b" << true;
        QTest::newRow("a backslash") << "a\\b" << true;
        QTest::newRow("dot") << "." << true;
        QTest::newRow("dot dot") << ".." << true;
        QTest::newRow("a slash, without menu entries") << "a/b" << false;
        QTest::newRow("dot dot, without menu entries") << ".." << false;
    }
    void shortcutNamesNoEntryCanHaveAreRefused() {
        QFETCH(QString, name);
        QFETCH(bool, shortcuts);
        DemoPackage demo = package("1.2");
        demo.links[0].name = name;
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        const QStringList before = rootState();
        RunResult run;
        runJob(demo, &run, {}, {}, shortcuts);
        QCOMPARE(run.outcome, Outcome::Failed);
        const QString refusal =
            QString("Error: the shortcut \"%1\" has no name a menu entry's file can have").arg(name);
        QVERIFY2(run.log.contains(refusal), qPrintable(run.log.join('\n')));
        QVERIFY2(!run.log.join('\n').contains("copy File:"), qPrintable(run.log.join('\n')));
        QCOMPARE(rootState(), before);
    }

    // The menu folder chosen in the window holds every entry the run makes,
    // also those of package information fetched from a server: it takes the
    // place of the folder the package's entries share, and an entry the
    // package puts in a folder below that one keeps it below the chosen one.
    void chosenMenuFolderHoldsEveryEntry_data() {
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("separator"); // between the names of the package's folders
        QTest::newRow("local package") << false << "/";
        QTest::newRow("package information from a server") << true << "/";
        QTest::newRow("package information from a server, folders written with backslashes") << true << "\\";
    }
    void chosenMenuFolderHoldsEveryEntry() {
        QFETCH(bool, fetched);
        QFETCH(QString, separator);
        LoopbackHttpServer server;
        DemoPackage demo = package("1.2");
        demo.links[0].startDir = QStringList{"", "Hovrik", "Package"}.join(separator);
        demo.links << TLink{QStringList{"", "Hovrik", "Package", "Tools"}.join(separator), "Settings", "demo",
                            "icon.png", 0}
                   << TLink{QStringList{"", "Hovrik", "Package", "Tools", "More"}.join(separator) + separator,
                            "Readme", "demo", "icon.png", 0};
        if (fetched) {
            server.answer("/info.ini", 200, demo.infoIniLines().join('\n').toUtf8());
            demo.listFiles = false;
            demo.infoFileV2 = server.url("/info.ini");
        }
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, {}, true, false, "/Hovrik/Chosen/");
        QCOMPARE(run.outcome, Outcome::Success);
        const QString chosen = root + "/programs/Hovrik/Chosen";
        QCOMPARE(entries(root + "/programs/Hovrik"), QStringList{"Chosen"});
        QCOMPARE(entries(chosen), (QStringList{"Demo.desktop", "Tools", "Uninstall.desktop"}));
        QCOMPARE(entries(chosen + "/Tools"), (QStringList{"More", "Settings.desktop"}));
        QCOMPARE(entries(chosen + "/Tools/More"), QStringList{"Readme.desktop"});
        // Recorded where they are, for the uninstaller to find them.
        QSet<QString> recorded;
        for (const TLink& link : TStartMenu(launcher()).links)
            recorded.insert(HDesktopEntry::FileName(link));
        QCOMPARE(recorded,
                 (QSet<QString>{chosen + "/Demo.desktop", chosen + "/Uninstall.desktop",
                                chosen + "/Tools/Settings.desktop", chosen + "/Tools/More/Readme.desktop"}));
    }

    // A folder on the way that leads out of the install folder ends the run
    // before anything is copied, also one that does not exist yet.
    void linkedFoldersOutsideEndTheRunBeforeAnyCopy_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("pointsTo");
        QTest::newRow("payload folder") << "sub"
                                        << "outside";
        QTest::newRow("payload folder, link to a missing folder") << "sub"
                                                                  << "outside/missing";
        QTest::newRow("staging folder") << "versions"
                                        << "outside";
        QTest::newRow("uninstaller's folder") << "uninstall"
                                              << "outside";
        QTest::newRow("uninstaller's folder, link to a missing folder") << "uninstall"
                                                                        << "outside/missing";
        // sub holds the one-byte text "\xff", not UTF-8, and the install
        // folder's "\xff" leads outside.
        QTest::newRow("payload folder, link whose text is not UTF-8") << "sub"
                                                                      << "bytes";
    }
    void linkedFoldersOutsideEndTheRunBeforeAnyCopy() {
        QFETCH(QString, folder);
        QFETCH(QString, pointsTo);
        DemoPackage demo = package("1.2");
        demo.write();
        QVERIFY(QDir().mkpath(root + "/outside"));
        QVERIFY(QDir().mkpath(installPath()));
        if (pointsTo.startsWith("outside")) {
            QVERIFY(QFile::link(root + "/" + pointsTo, installPath() + "/" + folder));
        } else {
            const QByteArray install = QFile::encodeName(installPath());
            const QByteArray text("\xff");
            QVERIFY(::symlink(text.constData(), (install + "/" + folder.toUtf8()).constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(root + "/outside").constData(),
                              (install + "/" + text).constData()) == 0);
        }
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        const QString log = run.log.join('\n');
        QVERIFY2(!log.contains("copy File:"), qPrintable(log));
        QVERIFY2(log.contains("Error: "), qPrintable(log));
        QCOMPARE(entries(root + "/outside"), QStringList());
        QVERIFY(!QFile::exists(launcher()));
        QVERIFY(!QFile::exists(entryFile()));
    }

    // Whatever is at a path the run writes is replaced: a link planted there
    // is neither written through nor given the file's mode.
    void plantedLinksAreReplaced_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("payload file") << "install:sub/a.dat" << false;
        QTest::newRow("program of the payload") << "install:demo" << false;
        QTest::newRow("uninstaller") << "install:uninstall/uninstall" << false;
        QTest::newRow("language file") << "install:uninstall/Svenska.lang" << false;
        QTest::newRow("staged copy") << "install:versions/1.2/sub/a.dat" << false;
        QTest::newRow("software file") << "install:launcher.ini" << false;
        QTest::newRow("menu entry") << "menu:Demo.desktop" << false;
        QTest::newRow("removal entry") << "root:uninstall-store/Demo.ini" << false;
        QTest::newRow("payload file, link to nothing") << "install:sub/a.dat" << true;
        QTest::newRow("software file, link to nothing") << "install:launcher.ini" << true;
        QTest::newRow("removal entry, link to nothing") << "root:uninstall-store/Demo.ini" << true;
    }
    void plantedLinksAreReplaced() {
        QFETCH(QString, path);
        QFETCH(bool, dangling);
        DemoPackage demo = package("1.2");
        demo.write();
        const QString where = path.section(':', 0, 0);
        const QString folder = where == "install" ? installPath() : where == "menu" ? menuFolder() : root;
        const QString planted = folder + "/" + path.section(':', 1);
        const QString victim = root + "/outside/victim";
        QVERIFY(writeFile(victim, "precious"));
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
        QVERIFY(QFile::link(dangling ? root + "/outside/nothing" : victim, planted));
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(readFile(victim), QByteArray("precious"));
        QCOMPARE(fileMode(victim), 0600);
        QVERIFY2(!QFileInfo(planted).isSymLink(), qPrintable(planted));
        QVERIFY(QFileInfo(planted).isFile());
        QVERIFY2(!readFile(planted).contains("precious"), "the target's bytes are not copied in");
        QCOMPARE(entries(root + "/outside"), QStringList{"victim"});
    }

    // Folders the runs write in and remove from turn into links to outside
    // and back all the while, from the first copy on, as a user who could
    // change them might make them: whatever the runs' outcomes, nothing
    // outside changes, nor its owner.
    void nothingOutsideChangesWhileFoldersTurnIntoLinks() {
        DemoPackage first = package("1.2");
        first.write();
        RunResult installed;
        runJob(first, &installed, {}, {}, true, true);
        QCOMPARE(installed.outcome, Outcome::Success);
        const QString outside = root + "/outside";
        for (const char* name : {"a.dat", "b.dat", "deep/b.dat", "Deutsch.txt", "English.txt", "Demo.desktop",
                                 "Uninstall.desktop", "uninstall", "Svenska.lang", "English.lang"})
            QVERIFY(writeFile(outside + "/" + name, "precious"));
        const QStringList before = treeState(outside);
        const QString install = installPath();
        int swaps = 0;
        for (const QString version : {"1.3", "1.4", "1.5"}) {
            DemoPackage demo = package(version);
            demo.write();
            const QStringList folders{install + "/sub",
                                      install + "/sub/deep",
                                      install + "/uninstall",
                                      install + "/lang",
                                      install + "/versions/" + version,
                                      install + "/versions/" + version + "/sub",
                                      root + "/programs-common/Hovrik/Demo"};
            std::unique_ptr<LinkSwapper> swapper;
            // The run goes on once a folder has been a link: a busy machine
            // may start the swapper's thread late.
            const LineHook swapFromTheFirstCopy = [&](TSoftwareUpdate&, const QString& line) {
                if (swapper || !line.startsWith("copy File:")) return;
                swapper = std::make_unique<LinkSwapper>(folders, outside);
                swapper->waitForASwap(60000);
            };
            RunResult run;
            runJob(demo, &run, swapFromTheFirstCopy, {}, true, true);
            QVERIFY(swapper);
            swaps += swapper->swaps();
        }
        QVERIFY(swaps > 0);
        QCOMPARE(treeState(outside), before);
    }

    // A link at the software file is no installation: it is not read as the
    // previous one, and a failed run does not bring its target's bytes back.
    void linkAtTheSoftwareFileIsNoInstallation() {
        DemoPackage demo = package("1.2");
        demo.listedDigests["sub/a.dat"] = DemoPackage::md5("wrong");
        demo.write();
        const QString victim = root + "/outside/victim";
        QVERIFY(writeFile(victim, "[software]\nName=Demo\nsecret=precious\n"));
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QDir().mkpath(installPath()));
        QVERIFY(QFile::link(victim, launcher()));
        RunResult run;
        runJob(demo, &run, {}, [](TInstallJob& job) { QVERIFY(!job.UpdateMode()); });
        QCOMPARE(run.outcome, Outcome::Failed);
        QCOMPARE(readFile(victim), QByteArray("[software]\nName=Demo\nsecret=precious\n"));
        QCOMPARE(fileMode(victim), 0600);
        QVERIFY2(!readFile(launcher()).contains("precious"), readFile(launcher()).constData());
    }

    void startMenuFieldOutsideTheProgramsFolderIsRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("folderIsALink");
        QTest::newRow("parent folders") << "/../../evil" << false;
        QTest::newRow("the folder itself is a link out") << "/Hovrik/Demo" << true;
        QTest::newRow("the folder itself is a link to a missing folder out") << "/Hovrik/Gone" << true;
    }
    void startMenuFieldOutsideTheProgramsFolderIsRefused() {
        QFETCH(QString, field);
        QFETCH(bool, folderIsALink);
        DemoPackage demo = package("1.2");
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        QVERIFY(QDir().mkpath(root + "/outside"));
        if (folderIsALink) {
            QVERIFY(QDir().mkpath(root + "/programs/Hovrik"));
            QVERIFY(QFile::link(root + (field.endsWith("Gone") ? "/outside/gone" : "/outside"),
                                root + "/programs" + field));
        }
        TStartChoices choices;
        choices.installPath = installPath();
        choices.allUsers = false;
        choices.startMenuField = field;
        startIsRefused(demo, choices);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(entries(root + "/outside"), QStringList());
    }

    void choicesThatCannotWorkAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::newRow("empty start-menu field") << ""
                                                << "";
        QTest::newRow("start-menu field of slashes") << ""
                                                     << "/\\/";
        QTest::newRow("start-menu field of blanks") << ""
                                                    << "   ";
        QTest::newRow("relative install folder") << "programfiles/Hovrik/Demo"
                                                 << "/Hovrik/Demo";
    }
    void choicesThatCannotWorkAreRefused() {
        QFETCH(QString, path);
        QFETCH(QString, field);
        DemoPackage demo = package("1.2");
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        // The relative path names the install folder from here.
        const WorkingFolder working(root);
        TStartChoices choices;
        choices.installPath = path.isEmpty() ? installPath() : path;
        choices.startMenuField = field;
        startIsRefused(demo, choices);
    }

    // An install folder or a start-menu folder that its record would give
    // back otherwise (the reader trims blanks at the ends of a value) is
    // refused by name before anything is made.
    void foldersTheRecordCannotGiveBackAreRefused_data() {
        QTest::addColumn<QString>("path"); // below the root
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("refusal");
        const QString blank = "has a name that begins or ends with a blank, which its record cannot keep";
        QTest::newRow("install folder ending in a blank") << "programfiles/Hovrik/Demo "
                                                          << "/Hovrik/Demo"
                                                          << "The install folder \"%1\" " + blank;
        QTest::newRow("install folder below a name beginning with a blank")
            << "programfiles/ Hovrik/Demo"
            << "/Hovrik/Demo"
            << "The install folder \"%1\" " + blank;
        QTest::newRow("start-menu folder ending in a blank") << "programfiles/Hovrik/Demo"
                                                             << "/Hovrik/Demo "
                                                             << "The start-menu folder \"%2\" " + blank;
        QTest::newRow("start-menu folder below a name ending in a blank")
            << "programfiles/Hovrik/Demo"
            << "/Hovrik\t/Demo"
            << "The start-menu folder \"%2\" " + blank;
    }
    void foldersTheRecordCannotGiveBackAreRefused() {
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(QString, refusal);
        DemoPackage demo = package("1.2");
        demo.write();
        const QString folder = root + "/" + path;
        QVERIFY(QDir().mkpath(folder));
        TStartChoices choices;
        choices.installPath = folder;
        choices.allUsers = false;
        choices.startMenuField = field;
        const QStringList before = rootState();
        TInstallJob job(demo.folder, folder);
        try {
            job.Start(choices);
            QFAIL("Start was not refused");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), refusal.replace("%1", folder).replace("%2", field));
        }
        QVERIFY(job.Worker().RunEnded());
        QCOMPARE(rootState(), before);
    }

    // A shortcut named with a blank at an end, as package information in
    // line form can name it, is refused by name before anything is copied,
    // with menu entries or without: its record would give back another name.
    void shortcutNamesTheRecordCannotGiveBackAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shortcuts");
        QTest::newRow("ending in a blank") << "Demo " << true;
        QTest::newRow("beginning with a blank") << " Demo" << true;
        QTest::newRow("ending in a blank, without menu entries") << "Demo " << false;
    }
    void shortcutNamesTheRecordCannotGiveBackAreRefused() {
        QFETCH(QString, name);
        QFETCH(bool, shortcuts);
        LoopbackHttpServer server;
        DemoPackage demo = package("1.2");
        demo.links.first().name = name;
        server.answer("/info.txt", 200, demo.infoLineForm().join('\n').toUtf8());
        demo.listFiles = false;
        demo.infoFile = server.url("/info.txt");
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, {}, shortcuts);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(
            run.log.contains("Error: the shortcut \"" + name +
                             "\" has a name that begins or ends with a blank, which its record cannot keep"),
            qPrintable(run.log.join('\n')));
        QCOMPARE(run.log.filter("copy File:"), QStringList());
        QVERIFY(!QFile::exists(launcher()));
        QVERIFY(!QFileInfo::exists(root + "/programs"));
    }

    // Without menu entries an empty field chooses no folder: the recorded
    // one stays, and no entry is looked for in the Programs folder itself.
    void emptyStartMenuFieldWithoutEntries() {
        installFirst();
        if (QTest::currentTestFailed()) return;
        const QString programs = root + "/programs";
        QVERIFY(writeFile(programs + "/Uninstall.desktop", "[Desktop Entry]\nName=Other\n"));
        DemoPackage demo = package("1.3");
        demo.write();
        RunResult run;
        runJob(demo, &run, {}, {}, false, false, "");
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(readFile(programs + "/Uninstall.desktop"), QByteArray("[Desktop Entry]\nName=Other\n"));
        QVERIFY2(!QFileInfo::exists(menuFolder()), "the recorded entries are deleted where they are");
        QCOMPARE(TIniFile(launcher()).ReadString("startmenu", "root", "-"), menuFolder());
    }

    void payloadFromTheServer_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("logged");
        QTest::newRow("INI form") << "ini" << Outcome::Success << "";
        QTest::newRow("line form") << "lines" << Outcome::Success << "";
        QTest::newRow("no address") << "none" << Outcome::Failed << "Error: the package lists no files";
        QTest::newRow("status 404") << "404" << Outcome::Failed << "File on Server not Found :";
        QTest::newRow("status 401") << "401" << Outcome::Failed << "Access denied :";
        QTest::newRow("refused port") << "refused" << Outcome::Failed << "Could not connect to Server:";
        QTest::newRow("silent server") << "silent" << Outcome::Failed << "Could not connect to Server:";
        QTest::newRow("file address") << "file" << Outcome::Failed << "Error:AddressError -> ";
        QTest::newRow("no files on the server")
            << "nofiles" << Outcome::Failed << "Error: the package information lists no files";
        // Its files follow the NUL, which is named.
        QTest::newRow("a NUL byte") << "nul" << Outcome::Failed
                                    << "Error:ParseError -> the package information from";
        // What came is the whole package information; the answer is not.
        QTest::newRow("fewer bytes than declared")
            << "declared" << Outcome::Failed << "Error:InstallerError -> the answer from";
        QTest::newRow("chunks without the last")
            << "chunked" << Outcome::Failed << "Error:InstallerError -> the answer from";
        QTest::newRow("malformed chunk size")
            << "badchunk" << Outcome::Failed << "Error:InstallerError -> the answer from";
    }
    void payloadFromTheServer() {
        QFETCH(QString, source);
        QFETCH(Outcome, outcome);
        QFETCH(QString, logged);
        LoopbackHttpServer server;
        DemoPackage demo = package("1.2");
        server.answer("/info.ini", 200, demo.infoIniLines().join("\r\n").toUtf8());
        server.answer("/info.txt", 200, demo.infoLineForm().join('\n').toUtf8());
        server.answer("/nofiles.ini", 200, "[general]\nserverVersion=1.2\n");
        server.answer("/nul.ini", 200, QByteArray("; \0\n", 4) + demo.infoIniLines().join("\r\n").toUtf8());
        server.keepSilent("/silent.ini");
        server.answerCutShort("/declared.ini", demo.infoIniLines().join("\r\n").toUtf8(), 300000);
        server.answerCutShort("/chunked.ini", demo.infoIniLines().join("\r\n").toUtf8(), 0);
        server.answerRaw("/401.ini", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
        server.answerRaw("/badchunk.ini",
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n[general]\r\n0\r\n\r\n");
        demo.listFiles = false;
        if (source == "ini") demo.infoFileV2 = server.url("/info.ini");
        if (QStringList({"declared", "chunked", "401", "badchunk", "nul"}).contains(source))
            demo.infoFileV2 = server.url("/" + source + ".ini");
        if (source == "lines") demo.infoFile = server.url("/info.txt");
        if (source == "404") demo.infoFileV2 = server.url("/missing.ini");
        if (source == "refused")
            demo.infoFileV2 =
                QStringLiteral("http://127.0.0.1:%1/info.ini").arg(LoopbackHttpServer::refusedPort());
        if (source == "silent") demo.infoFileV2 = server.url("/silent.ini");
        if (source == "file") demo.infoFileV2 = "file://" + demo.folder + "/setupdata/setup.local";
        if (source == "nofiles") demo.infoFileV2 = server.url("/nofiles.ini");
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, outcome);
        if (outcome == Outcome::Success) {
            QCOMPARE(readFile(installPath() + "/sub/a.dat"), QByteArray("alpha 1.2"));
            QVERIFY(QFile::exists(menuFolder() + "/Demo.desktop"));
            QVERIFY(QFile::exists(launcher()));
            QCOMPARE(server.requests(source == "ini" ? "/info.txt" : "/info.ini"), 0);
        } else {
            QCOMPARE(run.log.value(0).left(logged.size()), logged);
            QVERIFY(!QFileInfo::exists(installPath() + "/sub"));
            QVERIFY(!QFile::exists(launcher()));
            QVERIFY(!QFile::exists(entryFile()));
        }
    }

    // An answer that never ends is read only up to its bound: the fetch
    // stops there and the run fails before anything is copied, naming the
    // address, with the memory as it was. A compressed one is taken as it
    // arrives, not unpacked.
    void endlessAnswerIsCutOff_data() {
        QTest::addColumn<bool>("deflated");
        QTest::newRow("plain") << false;
        QTest::newRow("compressed") << true;
    }
    void endlessAnswerIsCutOff() {
        QFETCH(bool, deflated);
        LoopbackHttpServer server;
        server.answerEndlessly("/info.ini", deflated);
        server.answer("/short.ini", 200, "[general]\nserverVersion=1.2\n");
        DemoPackage demo = package("1.2");
        demo.listFiles = false;
        // A short answer first: what a program's first fetch sets up (its
        // threads, the network stack) is not counted as the answer's.
        demo.infoFileV2 = server.url("/short.ini");
        demo.write();
        RunResult first;
        runJob(demo, &first);
        QCOMPARE(first.outcome, Outcome::Failed);
        demo.infoFileV2 = server.url("/info.ini");
        demo.writeSetupFile();
        const long long peakBefore = peakMemoryKb();
        RunResult run;
        runJob(demo, &run);
        QVERIFY2(peakMemoryKb() - peakBefore < 32 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
        QCOMPARE(run.outcome, Outcome::Failed);
        QCOMPARE(run.log.value(0),
                 QStringLiteral("Error:TooLargeError -> The answer from %1 is too large: no "
                                "answer of more than 1048576 bytes is read")
                     .arg(server.url("/info.ini")));
        QCOMPARE(server.requests("/info.ini"), 1);
        QCOMPARE(entries(installPath()), QStringList());
        QVERIFY(!QFile::exists(entryFile()));
    }

    void onlyTheRunsOwnProgramsRun() {
        DemoPackage demo = package("1.2");
        // A package's own fileName keys name nothing that is installed here.
        demo.extraSetupLines << "[localVersion]"
                             << "fileName0=/tools/other.sh";
        // One of its own that the system cannot start is named with why.
        demo.files.append({"bin/orphan.sh", "#!/no/such/shell\n", QString(), true});
        demo.startAfterInstall << "tools/other.sh"
                               << "sub/a.dat"
                               << "missing.sh"
                               << "bin/orphan.sh";
        demo.write();
        QVERIFY(writeFile(installPath() + "/tools/other.sh", markerScript("other"), true));
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(marker(), QStringLiteral("install\n"));
        QVERIFY2(QFile::exists(installPath() + "/tools/other.sh"), "install mode removes nothing");
        QVERIFY(run.log.contains("Not started: tools/other.sh is no program file of this package"));
        QVERIFY(run.log.contains("Not started: sub/a.dat is no program file of this package"));
        QVERIFY2(run.log.contains("Not started: bin/orphan.sh: No such file or directory"),
                 qPrintable(run.log.join('\n')));
        QVERIFY(!run.log.join('\n').contains("missing.sh"));
    }

    // The package's programs run as root with root's own short environment,
    // as a program started for the user gets the user's: nothing else root
    // was given (library and plug-in paths, settings folders, sudo's
    // variables, the folder map) reaches them.
    void packageProgramsGetACleanEnvironment() {
        if (::geteuid() != 0) QSKIP("needs root");
        const passwd* rootAccount = ::getpwuid(0);
        QVERIFY(rootAccount);
        const QByteArray home = rootAccount->pw_dir;
        const QString dump = root + "/environment";
        DemoPackage demo = package("1.2");
        for (PackageFile& file : demo.files)
            if (file.entry == "bin/install.sh") file.content = "#!/bin/sh\nenv > '" + dump.toUtf8() + "'\n";
        demo.write();
        const QByteArray given = QFile::encodeName(root + "/given");
        const ScopedVariable library("LD_LIBRARY_PATH", given);
        const ScopedVariable plugins("QT_PLUGIN_PATH", given);
        const ScopedVariable settings("XDG_CONFIG_HOME", given);
        const ScopedVariable display("DISPLAY", ":5");
        const ScopedSudo sudo;
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        const QMap<QByteArray, QByteArray> seen = environmentIn(dump);
        QCOMPARE(beyondCleanEnvironment(seen), QStringList());
        QCOMPARE(seen.value("HOME"), home);
        QCOMPARE(seen.value("USER"), QByteArray("root"));
        QCOMPARE(seen.value("PATH"), QByteArray("/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"));
        QCOMPARE(seen.value("DISPLAY"), QByteArray(":5"));
    }

    void proxyPasswordComesFromThePackage() {
        LoopbackHttpServer proxy;
        proxy.requireProxyCredentials("operator:s3cret");
        DemoPackage demo = package("1.2");
        proxy.answer("/info.ini", 200, demo.infoIniLines().join('\n').toUtf8());
        demo.listFiles = false;
        demo.infoFileV2 = "http://packages.invalid/info.ini";
        demo.extraSetupLines << "[proxy]"
                             << "enabled=1"
                             << "server=127.0.0.1"
                             << QStringLiteral("port=%1").arg(QUrl(proxy.url("/")).port())
                             << "username=operator"
                             << "password=s3cret";
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY(proxy.headers().last().contains("Proxy-Authorization: Basic " +
                                                QByteArray("operator:s3cret").toBase64()));
        QVERIFY(!run.log.join('\n').contains("s3cret"));
        QVERIFY(!readFile(launcher()).contains("s3cret"));
        QCOMPARE(TIniFile(launcher()).ReadString("proxy", "username", "-"), QStringLiteral("operator"));
    }

    // A proxy text that is no host fails the run, quoted without what
    // stands before an "@": a password written into it is in no log.
    void refusedProxyTextLeavesItsPasswordOut_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("user and password") << "operator:s3cret@proxy.lan"
                                           << "@proxy.lan";
        QTest::newRow("in an IPv6 address's zone id") << "[::1%25u:s3cret@h]"
                                                      << "@h]";
    }
    void refusedProxyTextLeavesItsPasswordOut() {
        QFETCH(QString, server);
        QFETCH(QString, quoted);
        DemoPackage demo = package("1.2");
        demo.listFiles = false;
        demo.infoFileV2 = "http://packages.invalid/info.ini";
        demo.extraSetupLines << "[proxy]"
                             << "enabled=1"
                             << "server=" + server << "port=3128";
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        QCOMPARE(run.log.value(0),
                 QStringLiteral("Error:AddressError -> the proxy \"%1\" port 3128 is no host and port")
                     .arg(quoted));
        QVERIFY2(!run.log.join('\n').contains("s3cret"), qPrintable(run.log.join('\n')));
    }

    void failureAfterTheCommitPointKeepsTheRecord_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("install") << false << "sub";
        QTest::newRow("update") << true << "extra";
    }
    // What is in place stays recorded, the version says "-1", and the
    // removal entry, made before anything is installed, says the same. The
    // staged copy of the failed run goes.
    void failureAfterTheCommitPointKeepsTheRecord() {
        QFETCH(bool, previous);
        QFETCH(QString, obstacle);
        if (previous) {
            installFirst();
            if (QTest::currentTestFailed()) return;
        }
        DemoPackage demo = package(previous ? "1.3" : "1.2");
        demo.files.append({"extra/x.dat", "x", QString(), false});
        demo.write();
        // A file where a folder of the payload must go: that copy fails.
        QVERIFY(writeFile(installPath() + "/" + obstacle, "in the way"));
        // The run's staged copy goes; an earlier installation's stays.
        const QStringList stagedBefore = tree(installPath() + "/versions");
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY(run.log.join('\n').contains("Error: "));
        const TIniFile ini(launcher());
        QCOMPARE(ini.ReadString("localVersion", "version", "-"), QStringLiteral("-1"));
        QCOMPARE(ini.ReadString("localVersion", "fileName0", "-"), QStringLiteral("/demo"));
        QVERIFY2(!keysLike(launcher(), "localVersion", "fileName").isEmpty(),
                 "the installed files stay recorded");
        for (const QString& key : keysLike(launcher(), "localVersion", "fileName"))
            QVERIFY2(!ini.ReadString("localVersion", key, "").startsWith("/" + obstacle + "/"),
                     "what failed is not recorded");
        const TIniFile entry(entryFile());
        QCOMPARE(entry.ReadString("entry", "DisplayVersion", "-"), QStringLiteral("sz:-1"));
        QCOMPARE(entry.ReadString("entry", "UninstallString", "-"),
                 "expand_sz:" + installPath() + "/uninstall/uninstall");
        QCOMPARE(tree(installPath() + "/versions"), stagedBefore);
    }

    // The steps that make the folder one the uninstaller removes reach the
    // disk in their order, as a power cut between two of them would find
    // them: the uninstaller, then the software file saying "-1" that it
    // reads, then the removal entry that offers it, and only then the new
    // files. Every file put in place and every folder made is synced with
    // the folder that holds it before the next step begins.
    void commitStepsReachTheDiskInOrder() {
        DemoPackage demo = package("1.2");
        demo.write();
        DiskStepLog steps;
        const JobHook markCommit = [&steps](TInstallJob& job) {
            QObject::connect(
                &job.Worker(), &TSoftwareUpdate::commitPointPassed, &job.Worker(),
                [&steps] { steps.mark("commit point"); }, Qt::DirectConnection);
        };
        RunResult run;
        runJob(demo, &run, {}, markCommit);
        QCOMPARE(run.outcome, Outcome::Success);
        const QStringList lines = steps.lines();
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (!line.startsWith("placed ") && !line.startsWith("made ")) continue;
            QCOMPARE(lines.value(i + 1), "synced " + QFileInfo(line.mid(line.indexOf(' ') + 1)).path());
        }
        const int commit = lines.indexOf("commit point");
        QVERIFY(commit >= 0);
        const QList<int> order{
            commit,
            lines.indexOf("made " + installPath() + "/uninstall", commit),
            lines.indexOf("placed " + installPath() + "/uninstall/uninstall", commit),
            lines.indexOf("placed " + launcher(), commit),
            lines.indexOf("placed " + entryFile(), commit),
            lines.indexOf("placed " + installPath() + "/demo", commit),
        };
        QVERIFY2(!order.contains(-1), qPrintable(lines.join('\n')));
        QVERIFY2(std::is_sorted(order.cbegin(), order.cend()), qPrintable(lines.join('\n')));
    }

    // Start writes no software file: nothing is placed at it before the
    // run's commit point, and while the payload is staged the folder's
    // software file is as it was (none on a first installation). The run
    // then records the installation in one write of it, before its entry.
    void softwareFileIsWrittenWhenItsRecordIsDue_data() {
        QTest::addColumn<bool>("previous");
        QTest::newRow("install") << false;
        QTest::newRow("update") << true;
    }
    void softwareFileIsWrittenWhenItsRecordIsDue() {
        QFETCH(bool, previous);
        if (previous) {
            installFirst();
            if (QTest::currentTestFailed()) return;
        }
        const std::optional<QByteArray> before =
            QFile::exists(launcher()) ? std::optional<QByteArray>(readFile(launcher())) : std::nullopt;
        DemoPackage demo = package(previous ? "1.3" : "1.2");
        demo.write();
        DiskStepLog steps;
        const JobHook markCommit = [&steps](TInstallJob& job) {
            QObject::connect(
                &job.Worker(), &TSoftwareUpdate::commitPointPassed, &job.Worker(),
                [&steps] { steps.mark("commit point"); }, Qt::DirectConnection);
        };
        int staged = 0;
        int asBefore = 0;
        const LineHook whileStaging = [&](TSoftwareUpdate&, const QString& line) {
            if (!line.startsWith("copy File: ")) return;
            ++staged;
            const bool there = QFile::exists(launcher());
            if (there == previous && (!there || readFile(launcher()) == *before)) ++asBefore;
        };
        RunResult run;
        runJob(demo, &run, whileStaging, markCommit);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(staged, demo.files.size());
        QCOMPARE(asBefore, staged);
        const QStringList lines = steps.lines();
        const int commit = lines.indexOf("commit point");
        QVERIFY(commit >= 0);
        QVERIFY2(!lines.mid(0, commit).contains("placed " + launcher()), qPrintable(lines.join('\n')));
        const int entry = lines.indexOf("placed " + entryFile(), commit);
        QVERIFY(entry >= 0);
        QCOMPARE(lines.mid(commit, entry - commit).count("placed " + launcher()), 1);
        QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "version", "-"), demo.version);
    }

    // The removal entry is placed whole, in one replacement of its file: as
    // the run records the installation, with every value and the version
    // "-1", and once more with the new version at the end.
    void removalEntryIsPlacedWhole() {
        DemoPackage demo = package("1.2");
        demo.write();
        QStringList placedEntries;
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FilePlaced && step.path == entryFile())
                placedEntries << QString::fromUtf8(readFile(entryFile()));
        });
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(placedEntries.size(), 2);
        const QString install = installPath();
        const QString whole =
            "[entry]\nDisplayName=sz:Demo\nUninstallString=expand_sz:" + install +
            "/uninstall/uninstall\nDisplayIcon=sz:" + install +
            "/demo\nDisplayVersion=sz:%1\nInstallLocation=sz:" + install +
            "\nNoModify=dword:1\nNoRepair=dword:1\nURLInfoAbout=sz:" + TSoftwareUpdate::MakerWebAddress +
            "\nHelpLink=sz:" + TSoftwareUpdate::MakerWebAddress + "\n";
        QCOMPARE(placedEntries.value(0), whole.arg("-1"));
        QCOMPARE(placedEntries.value(1), whole.arg("1.2"));
    }

    // A run that cannot put its uninstaller and its records in place (a
    // full disk, a full removal store) takes away what it placed of them,
    // puts back what it replaced and removes the folders it made: a first
    // installation leaves nothing of itself, no uninstaller, no software
    // file, no removal entry, no removal store it made (an uninstall/ folder
    // an earlier removal left keeps its files as they were), and an update
    // leaves the earlier installation as it was, its uninstaller, software
    // file and removal entry included.
    void recordsThatCannotBePlacedLeaveNothing_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("leftover");     // an uninstall/ folder an earlier removal left
        QTest::addColumn<QString>("disk");      // the small file system, below the root ("" the root itself)
        QTest::addColumn<QString>("fillAfter"); // filled as this file is placed
        const QString uninstaller = "uninstall/uninstall";
        const QString language = "uninstall/Svenska.lang";
        const QString record = "launcher.ini";
        QTest::newRow("install, full after the uninstaller")
            << false << false << "programfiles" << uninstaller;
        QTest::newRow("install, full after its language files")
            << false << false << "programfiles" << language;
        QTest::newRow("install, removal store full") << false << false << "uninstall-store" << record;
        QTest::newRow("install, full before the removal store is made") << false << false << "" << record;
        QTest::newRow("install over an earlier uninstall folder, full after the uninstaller")
            << false << true << "programfiles" << uninstaller;
        QTest::newRow("install over an earlier uninstall folder, removal store full")
            << false << true << "uninstall-store" << record;
        QTest::newRow("update, full after the uninstaller") << true << false << "programfiles" << uninstaller;
        QTest::newRow("update, removal store full") << true << false << "uninstall-store" << record;
    }
    void recordsThatCannotBePlacedLeaveNothing() {
        QFETCH(bool, previous);
        QFETCH(bool, leftover);
        QFETCH(QString, disk);
        QFETCH(QString, fillAfter);
        const QString folder = disk.isEmpty() ? root : root + "/" + disk;
        const SmallFileSystem small(folder, "size=4m");
        if (!small.isMounted())
            QSKIP(qPrintable("no file system of a few MB can be mounted here: " + small.reason()));
        if (previous) {
            installFirst();
            if (QTest::currentTestFailed()) return;
        }
        if (leftover) {
            QVERIFY(writeFile(installPath() + "/uninstall/uninstall", "#!/bin/sh\n# an earlier one\n", true));
            QVERIFY(writeFile(installPath() + "/uninstall/Svenska.lang", "an earlier language file"));
        }
        DemoPackage demo = package(previous ? "1.3" : "1.2");
        demo.write();
        QVERIFY(QDir().mkpath(installPath()));
        const QStringList before = rootState();
        std::atomic<bool> filled{false};
        const QString trigger = installPath() + "/" + fillAfter;
        std::unique_ptr<DiskStepLog> steps = std::make_unique<DiskStepLog>([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FilePlaced && step.path == trigger && !filled)
                filled = small.fillLeaving(folder + "/filler", 0);
        });
        RunResult run;
        runJob(demo, &run);
        steps.reset();
        QVERIFY(filled);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.log.join('\n').contains("Error: "), qPrintable(run.log.join('\n')));
        QCOMPARE(rootState(), before);
        QCOMPARE(marker(), previous ? QStringLiteral("install\n") : QString());
    }

    // A payload file that grows, or is swapped for a large sparse one, after
    // the room was counted is refused by its name, and no more than its size
    // then is read or written: the disk does not fill.
    void payloadFileChangedAfterItWasMeasuredIsRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("grown while it is copied") << "grow";
        QTest::newRow("swapped for a large sparse file before its copy") << "swap";
    }
    void payloadFileChangedAfterItWasMeasuredIsRefused() {
        QFETCH(QString, change);
        const qint64 measured = qint64(1) << 20;
        std::unique_ptr<SmallFileSystem> disk;
        if (change == "swap") {
            disk = std::make_unique<SmallFileSystem>(root + "/programfiles", "size=16m");
            if (!disk->isMounted())
                QSKIP(qPrintable("no file system of a few MB can be mounted here: " + disk->reason()));
        }
        DemoPackage demo = package("1.2");
        demo.files.append({"big.dat", QByteArray(), QString(), false});
        demo.listedDigests["big.dat"] = DemoPackage::md5OfZeros(measured);
        demo.unwritten << "big.dat";
        demo.write();
        const QString source = demo.swdataPath("big.dat");
        const qint64 grown = change == "grow" ? qint64(64) << 20 : qint64(1) << 30;
        QFile big(source);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(measured));
        big.close();
        std::atomic<bool> copying{false};
        std::atomic<int> chunks{0};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind != TDiskStep::Kind::ChunkRead || !copying) return;
            // As the first chunk is read the file grows behind it.
            if (++chunks == 1 && change == "grow") QFile::resize(source, grown);
        });
        const LineHook watch = [&](TSoftwareUpdate&, const QString& line) {
            copying = line == "copy File: /big.dat";
            if (!copying || change != "swap") return;
            const QString swapped = source + ".new";
            QFile large(swapped);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(grown));
            large.close();
            const QByteArray from = QFile::encodeName(swapped), to = QFile::encodeName(source);
            QVERIFY(std::rename(from.constData(), to.constData()) == 0);
        };
        RunResult run;
        runJob(demo, &run, watch);
        QCOMPARE(run.outcome, Outcome::Failed);
        const QString log = run.log.join('\n');
        const QString refusal =
            QStringLiteral("%1 has changed since it was measured: it had %2 bytes, now %3")
                .arg(source)
                .arg(measured)
                .arg(grown);
        QVERIFY2(log.contains(QRegularExpression("(^|\n)Error: cannot copy [^\n]*" +
                                                 QRegularExpression::escape(refusal) + "($|\n)")),
                 qPrintable(log));
        QVERIFY2(!log.contains("No space left"), qPrintable(log));
        // Within the size measured, and nothing of a swapped file.
        QVERIFY2(chunks <= (change == "grow" ? measured >> 16 : 0), qPrintable(QString::number(chunks)));
        QVERIFY(!QFileInfo::exists(installPath() + "/versions/1.2/big.dat"));
        QCOMPARE(entries(installPath()), QStringList());
    }

    // A package file the run reads whole, the uninstaller or a language
    // file, of 3 GB (sparse: it takes no room) is refused by the run, before
    // it copies anything, by its name and size, before a byte of it is held: the memory stays as it
    // was, and nothing is installed.
    void packageFileTooLargeToReadIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("uninstaller") << "uninstall";
        QTest::newRow("language file") << "Svenska.lang";
    }
    void packageFileTooLargeToReadIsRefused() {
        QFETCH(QString, file);
        DemoPackage demo = package("1.2");
        demo.write();
        const QString path = demo.folder + "/setupdata/" + file;
        const qint64 size = qint64(3) << 30;
        QVERIFY(writeSparseFile(path, size, file == "uninstall"));
        // A package a user unpacked, as root meets it.
        if (::geteuid() == 0) QVERIFY(handTreeTo(demo.folder, unprivilegedUid));
        const long long peakBefore = peakMemoryKb();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.log.contains(tooLargeRefusal(path, size)), qPrintable(run.log.join('\n')));
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
        QCOMPARE(entries(installPath()), QStringList());
        QVERIFY(!QFileInfo::exists(entryFile()));
    }

    // The language files the package lists for the uninstaller are each
    // within the bound, but together far above it (six of 40 MB here): the
    // run checks and places them a chunk at a time, through staged copies
    // of root's that it removes again, and holds far less than one of them.
    void manyLargeLanguageFilesAreNotHeldAtOnce() {
        const int count = 6;
        const qint64 size = qint64(40) << 20;
        DemoPackage demo = package("1.2");
        demo.write();
        QStringList large;
        for (int i = 0; i < count; ++i) {
            large << QStringLiteral("Large%1.lang").arg(i);
            QVERIFY(writeSparseFile(demo.folder + "/setupdata/" + large.last(), size));
        }
        demo.writeSetupFile();
        if (::geteuid() == 0) QVERIFY(handTreeTo(demo.folder, unprivilegedUid));
        const MemoryPeak peak;
        QVERIFY2(peak.isReset(), "the system does not set its memory peak back");
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY2(peak.growthKb() < size / 1024 / 2,
                 qPrintable(QStringLiteral("%1 kB more at the peak").arg(peak.growthKb())));
        for (const QString& name : large)
            QCOMPARE(QFileInfo(installPath() + "/uninstall/" + name).size(), size);
        QCOMPARE(readFile(installPath() + "/uninstall/uninstall"), QByteArray("#!/bin/sh\nexit 0\n"));
        QCOMPARE(entries(installPath() + "/versions"), QStringList{"1.2"});
    }

    // A file read whole that grows past the bound while it is read (here the
    // earlier installation's launcher.ini, at Start) is refused too, named
    // with the size it has then, not with the bytes read.
    void fileGrownWhileReadIsNamedWithItsSize() {
        installFirst();
        const QString path = launcher();
        const qint64 size = qint64(3) << 30;
        DemoPackage demo = package("1.3");
        demo.write();
        TInstallJob job(demo.folder, installPath());
        std::atomic<bool> grown{false};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FileRead && step.path == path && !grown)
                grown = QFile::resize(path, size);
        });
        QString refusal;
        try {
            job.Start(currentUsersMenu());
            QFAIL("Start was not refused");
        } catch (const InstallerError& error) {
            refusal = error.message();
        }
        QVERIFY(grown);
        QCOMPARE("Error: " + refusal, tooLargeRefusal(path, size));
        QVERIFY(job.Worker().RunEnded());
    }

    // A staged copy changed after its check, before its copy into place,
    // does not get into the install folder: the bytes copied into place are
    // checked again. The run fails after its commit point, the other files
    // in place and recorded.
    void stagedCopyChangedAfterItsCheckIsNotInstalled() {
        DemoPackage demo = package("1.2");
        demo.write();
        QString staged;
        QString copying;
        const LineHook change = [&](TSoftwareUpdate&, const QString& line) {
            if (line.startsWith("copy File: ")) copying = line;
            if (copying == "copy File: /sub/a.dat" && line == "OK") {
                staged = stagedCopy(installPath(), "sub/a.dat");
                QVERIFY(writeFile(staged, "changed"));
            }
        };
        RunResult run;
        runJob(demo, &run, change);
        // The failed run takes away what it staged, the changed copy too.
        QVERIFY(!staged.isEmpty());
        QVERIFY(!QFileInfo::exists(staged));
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY(!QFileInfo::exists(installPath() + "/sub/a.dat"));
        const QString refused = "Error: cannot copy " + staged + " to " + installPath() +
                                "/sub/a.dat: " + installPath() +
                                "/sub/a.dat not replaced: the bytes copied have the digest " +
                                DemoPackage::md5("changed") + ", not " + DemoPackage::md5("alpha 1.2");
        QVERIFY2(run.log.contains(refused), qPrintable(run.log.join('\n')));
        const QStringList recorded = TSoftware(launcher()).files;
        QVERIFY(!recorded.contains("/sub/a.dat"));
        QVERIFY(recorded.contains("/sub/deep/b.dat"));
        QCOMPARE(readFile(installPath() + "/sub/deep/b.dat"), QByteArray("beta"));
    }

    // A stop is honoured between the chunks of a copy and of its check: the
    // window's Cancel comes as the first chunk of the large payload file, or
    // of a large language file as it is staged, is read (the run waits for it
    // there), and no chunk is read after it. After "Aborted" the run logs
    // only its end, and what it staged goes.
    void stopBetweenChunks_data() {
        QTest::addColumn<QString>("during");
        QTest::newRow("the copy of a large file") << "copy File: /big.dat";
        QTest::newRow("the check of a large file") << "Validate Download...";
        QTest::newRow("the staged copy of a large language file") << "language";
    }
    void stopBetweenChunks() {
        QFETCH(QString, during);
        const qint64 size = qint64(8) << 20;
        DemoPackage demo = package("1.2");
        demo.files.append({"big.dat", QByteArray(), QString(), false});
        demo.listedDigests["big.dat"] = DemoPackage::md5OfZeros(size);
        demo.unwritten << "big.dat";
        demo.write();
        QFile big(demo.swdataPath("big.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(size));
        big.close();
        QVERIFY(writeSparseFile(demo.folder + "/setupdata/Large.lang", size));
        demo.writeSetupFile();
        // The lines are added while the run waits for them: reading is set
        // before the run goes on to read the large file for the step.
        std::atomic<TSoftwareUpdate*> worker{nullptr};
        std::atomic<bool> reading{false};
        std::atomic<bool> stopped{false};
        std::atomic<int> chunksAfterTheStop{0};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (during == "language" && step.kind == TDiskStep::Kind::FileBegun &&
                step.path.endsWith("/Large.lang"))
                reading = true;
            if (step.kind != TDiskStep::Kind::ChunkRead || !reading) return;
            if (stopped) {
                ++chunksAfterTheStop;
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&worker] { worker.load()->SetRunning(false); },
                Qt::BlockingQueuedConnection);
            stopped = true;
        });
        bool bigFile = false;
        const LineHook watch = [&](TSoftwareUpdate&, const QString& line) {
            bigFile = bigFile || line == "copy File: /big.dat";
            if (bigFile && line == during) reading = true;
            if (line == "Finished...") reading = false;
        };
        RunResult run;
        runJob(demo, &run, watch, [&worker](TInstallJob& job) { worker = &job.Worker(); });
        QCOMPARE(run.outcome, Outcome::Aborted);
        QVERIFY(stopped);
        QCOMPARE(chunksAfterTheStop.load(), 0);
        QCOMPARE(linesAfterTheStop(run.log), QStringList{"Finished..."});
        QCOMPARE(entries(installPath()), QStringList());
    }

    // A run whose files do not fit on the install folder's file system is
    // refused before the first copy and leaves everything as it was; one
    // that fits once the earlier installation's files are gone goes ahead.
    void runsThatDoNotFitAreRefused_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<int>("previousKiB"); // a large file of the earlier version; -1: none
        QTest::addColumn<int>("newKiB");      // a large file of the new version
        QTest::addColumn<int>("smallFiles");  // more files of the new version
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("first installation, the staged copy fits, the installed one does not")
            << QByteArray("size=1m") << -1 << 600 << 0 << Outcome::Failed;
        QTest::newRow("update, the new files do not fit")
            << QByteArray("size=1m") << 0 << 600 << 0 << Outcome::Failed;
        QTest::newRow("first installation, too few files left")
            << QByteArray("size=8m,nr_inodes=80") << -1 << 0 << 40 << Outcome::Failed;
        QTest::newRow("update that fits once the earlier files go")
            << QByteArray("size=2560k") << 600 << 600 << 0 << Outcome::Success;
    }
    void runsThatDoNotFitAreRefused() {
        QFETCH(QByteArray, options);
        QFETCH(int, previousKiB);
        QFETCH(int, newKiB);
        QFETCH(int, smallFiles);
        QFETCH(Outcome, outcome);
        const SmallFileSystem programFiles(root + "/programfiles", options);
        if (!programFiles.isMounted())
            QSKIP(qPrintable("no file system of a few MB can be mounted here: " + programFiles.reason()));
        const auto build = [this](const QString& version, int largeKiB, int small) {
            DemoPackage demo = package(version);
            if (largeKiB > 0)
                demo.files.append({"large.dat", QByteArray(largeKiB * 1024, 'v'), QString(), false});
            for (int i = 0; i < small; ++i)
                demo.files.append({QStringLiteral("many/f%1.dat").arg(i), "s", QString(), false});
            demo.write();
            return demo;
        };
        if (previousKiB >= 0) {
            RunResult first;
            runJob(build("1.2", previousKiB, 0), &first);
            QCOMPARE(first.outcome, Outcome::Success);
        }
        const QStringList before = tree(installPath());
        const QByteArray launcherBefore = readFile(launcher());
        const QByteArray entryBefore = readFile(entryFile());
        const QStringList menuBefore = tree(root + "/programs");
        const QString markerBefore = marker();
        RunResult run;
        runJob(build("1.3", newKiB, smallFiles), &run);
        const QString log = run.log.join('\n');
        QCOMPARE(run.outcome, outcome);
        if (outcome == Outcome::Success) {
            QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "version", "-"), QStringLiteral("1.3"));
            QCOMPARE(readFile(installPath() + "/large.dat"), QByteArray(newKiB * 1024, 'v'));
            return;
        }
        QVERIFY2(log.contains("Error: the file system of " + installPath()), qPrintable(log));
        QVERIFY2(!log.contains("copy File:"), qPrintable(log));
        QCOMPARE(tree(installPath()), before);
        QCOMPARE(readFile(launcher()), launcherBefore);
        QCOMPARE(readFile(entryFile()), entryBefore);
        QCOMPARE(tree(root + "/programs"), menuBefore);
        QCOMPARE(marker(), markerBefore);
    }

    // An update deletes the recorded entries in the menu and the folder
    // they were made in, whatever it chooses now, and records its own.
    void recordedEntriesGoFromWhereTheyWereMade_data() {
        QTest::addColumn<bool>("allUsersBefore");
        QTest::addColumn<bool>("allUsers");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("commonMenu");
        QTest::addColumn<QStringList>("userMenu");
        const auto menu = [](const QString& folder) {
            return QStringList{"Hovrik", "Hovrik/" + folder, "Hovrik/" + folder + "/Demo.desktop",
                               "Hovrik/" + folder + "/Uninstall.desktop"};
        };
        const QStringList demo = menu("Demo");
        QTest::newRow("another folder")
            << false << false << "/Hovrik/Other" << QStringList() << menu("Other");
        QTest::newRow("all users' menu, then the current user's")
            << true << false << "/Hovrik/Demo" << QStringList() << demo;
        QTest::newRow("the current user's menu, then all users'")
            << false << true << "/Hovrik/Demo" << demo << QStringList();
    }
    void recordedEntriesGoFromWhereTheyWereMade() {
        QFETCH(bool, allUsersBefore);
        QFETCH(bool, allUsers);
        QFETCH(QString, field);
        QFETCH(QStringList, commonMenu);
        QFETCH(QStringList, userMenu);
        DemoPackage first = package("1.2");
        first.write();
        RunResult install;
        runJob(first, &install, {}, {}, true, allUsersBefore);
        QCOMPARE(install.outcome, Outcome::Success);
        DemoPackage next = package("1.3");
        next.write();
        RunResult update;
        runJob(next, &update, {}, {}, true, allUsers, field);
        QCOMPARE(update.outcome, Outcome::Success);
        QCOMPARE(tree(root + "/programs-common"), commonMenu);
        QCOMPARE(tree(root + "/programs"), userMenu);
        const QString folder = root + (allUsers ? "/programs-common" : "/programs") + field;
        const TIniFile ini(launcher());
        QCOMPARE(ini.ReadString("startmenu", "root", "-"), folder);
        QCOMPARE(keysLike(launcher(), "startmenu", "ItemStartDir").size(), 2);
        for (const QString& key : keysLike(launcher(), "startmenu", "ItemStartDir"))
            QCOMPARE(ini.ReadString("startmenu", key, "-"), folder);
    }

    // An update over a record of many menu entries in one folder removes
    // them all and syncs that folder once, before the record that no longer
    // names them is written: after a power cut no entry is there that no
    // record names. In the all users' menu, and in the menu of the user
    // root works for, where a process of theirs removes them.
    void recordedEntriesGoWithOneSyncOfTheirFolder_data() {
        QTest::addColumn<bool>("allUsers");
        QTest::newRow("all users' menu") << true;
        QTest::newRow("the user's menu, under sudo") << false;
    }
    void recordedEntriesGoWithOneSyncOfTheirFolder() {
        QFETCH(bool, allUsers);
        std::optional<ScopedSudo> sudo;
        if (!allUsers) {
            if (::geteuid() != 0) QSKIP("needs root");
            if (!::getpwuid(unprivilegedUid)) QSKIP("the system has no user 65534");
            sudo.emplace();
            QVERIFY(sandbox.giveToTheUser(root + "/programs"));
        }
        DemoPackage first = package("1.2");
        first.write();
        RunResult install;
        runJob(first, &install, {}, {}, true, allUsers);
        QCOMPARE(install.outcome, Outcome::Success);
        const QString folder = root + (allUsers ? "/programs-common" : "/programs") + "/Hovrik/Demo";
        TIniText record = TIniFile(launcher()).Load();
        for (int n = 2; n < 42; ++n) {
            const QString name = QStringLiteral("Entry %1").arg(n);
            record.SetValue("startmenu", QStringLiteral("ItemStartDir%1").arg(n), folder);
            record.SetValue("startmenu", QStringLiteral("ItemName%1").arg(n), name);
            record.SetValue("startmenu", QStringLiteral("ItemTarget%1").arg(n), installPath() + "/demo");
            record.SetValue("startmenu", QStringLiteral("ItemIconPath%1").arg(n), QString());
            record.SetValue("startmenu", QStringLiteral("ItemIconIndex%1").arg(n), "0");
            if (!allUsers)
                record.SetValue("startmenu", QStringLiteral("ItemUid%1").arg(n),
                                QString::number(unprivilegedUid));
            const QByteArray file = QFile::encodeName(folder + "/" + name + ".desktop");
            QVERIFY(writeFile(file, "[Desktop Entry]\nName=" + name.toUtf8() + "\n"));
            if (!allUsers) QCOMPARE(::chown(file.constData(), unprivilegedUid, handedOnGroup), 0);
        }
        TIniFile(launcher()).Store(record);
        DemoPackage next = package("1.3");
        next.write();
        DiskStepLog steps;
        RunResult update;
        runJob(next, &update, {}, {}, true, allUsers);
        QCOMPARE(update.outcome, Outcome::Success);
        const QStringList lines = steps.lines();
        const int made = lines.indexOf("placed " + folder + "/Uninstall.desktop");
        QVERIFY2(made >= 0, qPrintable(lines.join('\n')));
        const int recorded = lines.lastIndexOf("placed " + launcher(), made);
        QVERIFY2(recorded >= 0, qPrintable(lines.join('\n')));
        QCOMPARE(lines.mid(0, recorded).count("synced " + folder), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        QCOMPARE(keysLike(launcher(), "startmenu", "ItemName").size(), 2);
    }

    // A recorded entry in neither Programs folder is no entry of this
    // system's menus: an update leaves it alone, says so and keeps it
    // recorded.
    void entriesOutsideTheProgramsFoldersStay() {
        installFirst();
        if (QTest::currentTestFailed()) return;
        const QString elsewhere = root + "/elsewhere";
        QVERIFY(writeFile(elsewhere + "/Demo.desktop", "[Desktop Entry]\nName=Mine\n"));
        const TIniFile ini(launcher());
        for (const QString& key : keysLike(launcher(), "startmenu", "ItemName"))
            if (ini.ReadString("startmenu", key, "") == "Demo")
                ini.WriteString("startmenu", QString(key).replace("Name", "StartDir"), elsewhere);
        DemoPackage demo = package("1.3");
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY2(run.log.contains("Not in a Programs folder, left alone: " + elsewhere + "/Demo.desktop"),
                 qPrintable(run.log.join('\n')));
        QCOMPARE(readFile(elsewhere + "/Demo.desktop"), QByteArray("[Desktop Entry]\nName=Mine\n"));
        QCOMPARE(QDir(menuFolder()).entryList(QDir::Files),
                 (QStringList{"Demo.desktop", "Uninstall.desktop"}));
        // Still in place, it stays recorded: the uninstaller names it.
        QStringList recorded;
        for (const TLink& link : TStartMenu(launcher()).links)
            recorded << HDesktopEntry::FileName(link);
        recorded.sort();
        QCOMPARE(recorded, QStringList({elsewhere + "/Demo.desktop", menuFolder() + "/Demo.desktop",
                                        menuFolder() + "/Uninstall.desktop"}));
    }

    // A package's own menu records name no entry of an installation: a
    // first installation deletes none.
    void packageRecordsNoMenuEntry() {
        DemoPackage demo = package("1.2");
        demo.write();
        const QString other = root + "/programs-common/Other";
        QVERIFY(writeFile(other + "/Other.desktop", "[Desktop Entry]\nName=Other\n"));
        const TIniFile setup(demo.folder + "/setupdata/setup.local");
        setup.WriteString("startmenu", "root", other);
        setup.WriteString("startmenu", "ItemStartDir0", other);
        setup.WriteString("startmenu", "ItemName0", "Other");
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(readFile(other + "/Other.desktop"), QByteArray("[Desktop Entry]\nName=Other\n"));
        QCOMPARE(keysLike(launcher(), "startmenu", "ItemName").size(), 2);
    }

    // A stop while the run names the files a package lists but does not
    // hold, the uninstaller's as it checks them or the payload as it stages
    // it, ends the run at the next entry, as stopped also after the errors
    // it logged: nothing but its end follows "Aborted".
    void stopWhileMissingFilesAreNamed_data() {
        QTest::addColumn<QString>("section");
        QTest::newRow("the uninstaller's files") << "setupdata";
        QTest::newRow("the payload") << "files";
    }
    void stopWhileMissingFilesAreNamed() {
        QFETCH(QString, section);
        DemoPackage demo = package("1.2");
        (section == "files" ? demo.listFiles : demo.listSetupFiles) = false;
        demo.extraSetupLines = DemoPackage::filesNotThere(section, 3);
        demo.write();
        const LineHook stopAtTheFirstError = [](TSoftwareUpdate& worker, const QString& line) {
            if (line.startsWith("Error: ") && worker.running) worker.SetRunning(false);
        };
        RunResult run;
        runJob(demo, &run, stopAtTheFirstError);
        QCOMPARE(run.outcome, Outcome::Aborted);
        QCOMPARE(linesAfterTheStop(run.log), QStringList{"Finished..."});
        QCOMPARE(entries(installPath()), QStringList());
    }

    // A run does not wait for the thread that shows its lines: it ends while
    // that thread takes none of them, and they all come then, in order.
    void runDoesNotWaitForItsLines() {
        constexpr int missing = 2000;
        DemoPackage demo = package("1.2");
        demo.listFiles = false;
        demo.extraSetupLines = DemoPackage::filesNotThere("files", missing);
        demo.write();
        QStringList log;
        TInstallJob job(demo.folder, installPath());
        job.Worker().log = [&log](const QStringList& lines) { log << lines; };
        QVERIFY(QDir().mkpath(installPath()));
        TStartChoices choices = currentUsersMenu();
        job.Start(choices);
        // No event of this thread is run meanwhile.
        const QDeadlineTimer bound(120000);
        while (!job.Worker().RunEnded() && !bound.hasExpired())
            QThread::msleep(5);
        QVERIFY2(job.Worker().RunEnded(), "the run waits for its lines to be taken");
        QCOMPARE(log, QStringList());
        QCOMPARE(job.Settle(), Outcome::Failed);
        QStringList expected;
        for (int n = 0; n < missing; ++n)
            expected
                << QStringLiteral("copy File: /d%1").arg(n)
                << QStringLiteral("Error: cannot read %1/swdata/d%2: no such file").arg(demo.folder).arg(n);
        QCOMPARE(log.filter(QRegularExpression("/d\\d+(:|$)")), expected);
        QCOMPARE(log.last(), QStringLiteral("Finished..."));
    }

    // A path the package lists again, in the same or in another spelling,
    // is staged, installed and recorded once, with one line that says so;
    // listed with another digest it is refused by name before anything is
    // copied. The run's language is Deutsch.
    void pathListedAgain_data() {
        QTest::addColumn<QStringList>("listed"); // listed after the demo's own files
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<QString>("line");
        QTest::newRow("the same entry three times")
            << QStringList{"held.dat", "held.dat", "held.dat"} << QStringList{"", "", ""}
            << QStringList{"held", "held", "held"} << "Listed 3 times, taken once: /held.dat";
        QTest::newRow("in another spelling")
            << QStringList{"sub/held%20file.dat", "sub\\held file.dat"} << QStringList{"", ""}
            << QStringList{"held", "held"} << "Listed 2 times, taken once: /sub/held file.dat";
        QTest::newRow("for another language first")
            << QStringList{"held.dat", "held.dat"} << QStringList{"English", "Deutsch"}
            << QStringList{"held", "held"} << "Listed 2 times, taken once: /held.dat";
        QTest::newRow("with another digest")
            << QStringList{"held.dat", "held.dat"} << QStringList{"", ""} << QStringList{"held", "other"}
            << "Error: the package lists /held.dat with two digests, " + DemoPackage::md5("held") + " and " +
                   DemoPackage::md5("other");
    }
    void pathListedAgain() {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, languages);
        QFETCH(QStringList, contents);
        QFETCH(QString, line);
        DemoPackage demo = package("1.2");
        for (int i = 0; i < listed.size(); ++i)
            demo.files.append({listed.at(i), contents.at(i).toUtf8(), languages.at(i), false});
        // The file the first entry names holds its content; another spelling
        // names the same file.
        for (int i = 1; i < listed.size(); ++i)
            if (listed.at(i) != listed.first()) demo.unwritten << listed.at(i);
        demo.write();
        QVERIFY(writeFile(demo.swdataPath(listed.first()), contents.first().toUtf8()));
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.log.count(line), 1);
        const QString local = line.section(": ", 1).section(" with ", 0, 0);
        if (line.startsWith("Error: ")) {
            QCOMPARE(run.outcome, Outcome::Failed);
            QCOMPARE(run.log.filter("copy File:"), QStringList());
            QCOMPARE(entries(installPath()), QStringList());
            return;
        }
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(run.log.count("copy File: " + local), 1);
        QCOMPARE(readFile(installPath() + local), contents.first().toUtf8());
        QCOMPARE(TSoftware(launcher()).files.count(local), 1);
    }

    // A name the record could not give back as it was installed (its reader
    // trims blanks around a value and keeps no more than 2,047 characters of
    // it) is refused by name before anything is copied. One it gives back,
    // as long as it keeps included, is installed and recorded exactly, beside
    // its twin "extra".
    void pathsTheRecordGivesBackExactly_data() {
        QTest::addColumn<QString>("entry"); // as listed, beside "extra"
        QTest::addColumn<QString>("why");   // the refusal's reason; empty where it is installed
        const QString blank = "has a name that begins or ends with a blank, which its record cannot keep";
        // Folders of 200 characters, then a name: entries of `length` characters.
        const auto longEntry = [](int length) {
            QString entry;
            while (length - entry.size() > 201)
                entry += QString(200, 'd') + "/";
            return entry + QString(length - entry.size(), 'f');
        };
        QTest::newRow("a name ending in a blank") << "extra%20" << blank;
        QTest::newRow("a name beginning with a blank") << "%20extra" << blank;
        QTest::newRow("a folder ending in a blank") << "extra%20/x.dat" << blank;
        QTest::newRow("a blank inside a name") << "ex%20tra" << QString();
        QTest::newRow("longer than the record keeps")
            << longEntry(2047) << "is longer than its record keeps (2047 characters)";
        QTest::newRow("as long as the record keeps") << longEntry(2046) << QString();
    }
    void pathsTheRecordGivesBackExactly() {
        QFETCH(QString, entry);
        QFETCH(QString, why);
        DemoPackage demo = package("1.2");
        demo.files.append({"extra", "twin", QString(), false});
        demo.files.append({entry, "listed", QString(), false});
        demo.write();
        const QString local = TSoftwareUpdate::LocalPath(entry);
        RunResult run;
        runJob(demo, &run);
        if (!why.isEmpty()) {
            QCOMPARE(run.outcome, Outcome::Failed);
            QVERIFY2(run.log.contains("Error: the payload file \"" + local + "\" " + why),
                     qPrintable(run.log.join('\n')));
            QCOMPARE(run.log.filter("copy File:"), QStringList());
            QCOMPARE(entries(installPath()), QStringList());
            return;
        }
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(readFile(installPath() + local), QByteArray("listed"));
        QCOMPARE(readFile(installPath() + "/extra"), QByteArray("twin"));
        const QStringList recorded = TSoftware(launcher()).files;
        QCOMPARE(recorded.count(local), 1);
        QCOMPARE(recorded.count("/extra"), 1);
        QCOMPARE(filesNotRecorded(), QStringList());
    }

    // A payload file at the place of the installation's own files (its
    // record, its uninstaller, its staged versions) is refused by name
    // before anything is copied.
    void installersOwnNamesAreRefused_data() {
        QTest::addColumn<QString>("entry");
        for (const char* entry : {"launcher.ini", ".lock", "uninstall/uninstall", "uninstall/English.lang",
                                  "uninstall", "versions/1.2/demo", "versions"})
            QTest::newRow(entry) << entry;
    }
    void installersOwnNamesAreRefused() {
        QFETCH(QString, entry);
        DemoPackage demo = package("1.2");
        demo.files.append({entry, "the payload's", QString(), false});
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.log.contains("Error: the payload file \"/" + entry +
                                  "\" would take the place of the installation's own files"),
                 qPrintable(run.log.join('\n')));
        QCOMPARE(run.log.filter("copy File:"), QStringList());
        QCOMPARE(entries(installPath()), QStringList());
    }

    // An update syncs each folder it removed earlier files from before the
    // record that no longer names them is written: after a power cut no
    // file is back that no record names. "old" keeps a file of the user's,
    // and no new file goes there whose placing would sync it anyway.
    void earlierFilesGoWithASyncOfTheirFolder() {
        installWithAFileTheUpdateDrops();
        if (QTest::currentTestFailed()) return;
        DemoPackage next = package("1.3");
        next.write();
        DiskStepLog steps;
        RunResult update;
        runJob(next, &update);
        QCOMPARE(update.outcome, Outcome::Success);
        const QStringList lines = steps.lines();
        // The record naming both installations, then the one of the files in place.
        const int both = lines.indexOf("placed " + launcher());
        const int inPlace = lines.indexOf("placed " + launcher(), both + 1);
        const int synced = lines.indexOf("synced " + installPath() + "/old", both);
        QVERIFY2(both >= 0 && synced > both && synced < inPlace, qPrintable(lines.join('\n')));
        QVERIFY(!QFileInfo::exists(installPath() + "/old/gone.dat"));
        QVERIFY(!TSoftware(launcher()).files.contains("/old/gone.dat"));
    }

    // Where the sync of a folder an update removed earlier files from
    // fails, the files removed there may be back after a power cut: they
    // stay recorded, and the run fails saying which folder. That is the
    // first folder above a file that is still there, also where the folders
    // between went with the file.
    void earlierFilesStayRecordedWhereTheirFolderSyncFails_data() {
        QTest::addColumn<QString>("dropped");
        QTest::newRow("in the folder") << "old/gone.dat";
        QTest::newRow("two emptied folders below it") << "old/a/b/gone.dat";
    }
    void earlierFilesStayRecordedWhereTheirFolderSyncFails() {
        QFETCH(QString, dropped);
        installWithAFileTheUpdateDrops(dropped);
        if (QTest::currentTestFailed()) return;
        DemoPackage next = package("1.3");
        next.write();
        RunResult update;
        {
            const FolderSyncFault fault(installPath() + "/old", 1);
            runJob(next, &update);
            QCOMPARE(fault.struck(), installPath() + "/old");
        }
        QCOMPARE(update.outcome, Outcome::Failed);
        QVERIFY2(update.log.contains("Error: cannot sync " + installPath() +
                                     "/old: the files removed there stay recorded"),
                 qPrintable(update.log.join('\n')));
        QVERIFY(!QFileInfo::exists(installPath() + "/" + dropped));
        QVERIFY(TSoftware(launcher()).files.contains("/" + dropped));
    }

    // The sync of a menu folder fails once: as an update removes its
    // earlier entries there, as the Programs folder is made, or as an entry
    // is placed. The run names the folder (the window then does not say it
    // has finished), an entry in place is not said to be missing, and
    // entries removed there stay recorded.
    void menuFolderSyncFailuresAreNamed_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("armedAt"); // the folder whose making arms the fault; empty: at once
        QTest::addColumn<QString>("below");   // below the root: the fault's folder
        QTest::addColumn<QString>("entryMade");
        QTest::newRow("update, where its earlier entries went from")
            << true << QString() << "programs/Hovrik/Demo" << QString();
        QTest::newRow("first install, as the Programs folder is made") << false << "programs"
                                                                       << "" << QString();
        QTest::newRow("first install, as its first entry is placed")
            << false << QString() << "programs/Hovrik/Demo"
            << "programs/Hovrik/Demo/Uninstall.desktop";
    }
    void menuFolderSyncFailuresAreNamed() {
        QFETCH(bool, previous);
        QFETCH(QString, armedAt);
        QFETCH(QString, below);
        QFETCH(QString, entryMade);
        if (previous) installFirst();
        if (QTest::currentTestFailed()) return;
        DemoPackage demo = package("1.3");
        demo.links.first().name = "Demo 1.3";
        demo.write();
        const QString folder = below.isEmpty() ? root : root + "/" + below;
        std::optional<FolderSyncFault> fault;
        if (armedAt.isEmpty()) fault.emplace(folder, 1);
        std::unique_ptr<DiskStepLog> steps = std::make_unique<DiskStepLog>([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FolderMade && !armedAt.isEmpty() &&
                step.path == root + "/" + armedAt)
                fault.emplace(folder, 1);
        });
        RunResult run;
        runJob(demo, &run);
        steps.reset();
        QVERIFY(fault);
        const QString struck = fault->struck();
        fault.reset();
        QCOMPARE(struck, folder);
        QCOMPARE(run.outcome, Outcome::Success);
        const QString named =
            "Start-menu folder not synced: " + (armedAt.isEmpty() ? folder : root + "/" + armedAt);
        QVERIFY2(run.log.contains(named), qPrintable(run.log.join('\n')));
        QCOMPARE(run.log.filter("Start-menu entry not made"), QStringList());
        if (!entryMade.isEmpty())
            QVERIFY2(run.log.contains("Start-menu entry made, but its folder could not be synced: " + root +
                                      "/" + entryMade),
                     qPrintable(run.log.join('\n')));
        QStringList recorded;
        for (const TLink& link : TStartMenu(launcher()).links)
            recorded << link.name;
        recorded.sort();
        QCOMPARE(recorded, previous ? QStringList({"Demo", "Demo 1.3", "Uninstall"})
                                    : QStringList({"Demo 1.3", "Uninstall"}));
    }

    // A full disk as an update writes the record of its new menu entries,
    // once the earlier ones are gone, is said: the run fails and names each
    // entry it did not make.
    void fullDiskAtTheRecordOfTheMenuEntriesIsSaid() {
        const SmallFileSystem small(root + "/programfiles", "size=4m");
        if (!small.isMounted())
            QSKIP(qPrintable("no file system of a few MB can be mounted here: " + small.reason()));
        installFirst();
        if (QTest::currentTestFailed()) return;
        DemoPackage demo = package("1.3");
        demo.write();
        // Full once the record naming the files in place is written.
        std::atomic<int> records{0};
        std::atomic<bool> filled{false};
        std::unique_ptr<DiskStepLog> steps = std::make_unique<DiskStepLog>([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FilePlaced && step.path == launcher() && ++records == 2)
                filled = small.fillLeaving(root + "/programfiles/filler", 0);
        });
        RunResult run;
        runJob(demo, &run);
        steps.reset();
        QVERIFY(filled);
        QCOMPARE(run.outcome, Outcome::Failed);
        QCOMPARE(entries(menuFolder()), QStringList());
        for (const QString& entry : {menuFolder() + "/Uninstall.desktop", menuFolder() + "/Demo.desktop"})
            QVERIFY2(run.log.contains("Start-menu entry not made: " + entry), qPrintable(run.log.join('\n')));
    }

    // The sync of a folder at or below the install folder fails once, at
    // any point of a first installation or an update, and the file system
    // goes on: the run does not succeed, every file in place there is
    // recorded for the uninstaller, and the next run installs as it would
    // have on a sound disk.
    void folderSyncFailingAnywhere_data() {
        QTest::addColumn<bool>("previous");
        QTest::newRow("install") << false;
        QTest::newRow("update") << true;
    }
    void folderSyncFailingAnywhere() {
        QFETCH(bool, previous);
        const QString base = root;
        // Where it can be mounted, a file system whose syncs take no time:
        // the runs are many.
        const SmallFileSystem quick(base, "size=64m");
        const auto prepare = [this, previous](const QString& folder) {
            useRoot(folder);
            if (previous) installFirst();
        };
        prepare(base + "/sound");
        if (QTest::currentTestFailed()) return;
        int syncs = 0;
        {
            const FolderSyncFault counting(installPath(), 0);
            RunResult sound;
            DemoPackage demo = package("1.3");
            demo.write();
            runJob(demo, &sound);
            QCOMPARE(sound.outcome, Outcome::Success);
            syncs = counting.seen();
        }
        QVERIFY2(syncs > 10, qPrintable(QString::number(syncs)));
        const QStringList soundTree = tree(installPath());
        for (int point = 1; point <= syncs; ++point) {
            prepare(base + QStringLiteral("/point%1").arg(point));
            if (QTest::currentTestFailed()) return;
            DemoPackage demo = package("1.3");
            demo.write();
            RunResult run;
            QString struck;
            {
                const FolderSyncFault fault(installPath(), point);
                runJob(demo, &run);
                struck = fault.struck();
            }
            const QString where = QStringLiteral("sync %1 of %2, of %3").arg(point).arg(syncs).arg(struck);
            QVERIFY2(!struck.isEmpty(), qPrintable(where));
            QVERIFY2(run.outcome == Outcome::Failed, qPrintable(where + "\n" + run.log.join('\n')));
            QVERIFY2(filesNotRecorded().isEmpty(), qPrintable(where + ": " + filesNotRecorded().join(' ')));
            RunResult again;
            runJob(demo, &again);
            QVERIFY2(again.outcome == Outcome::Success, qPrintable(where + "\n" + again.log.join('\n')));
            QVERIFY2(tree(installPath()) == soundTree,
                     qPrintable(where + "\n" + tree(installPath()).join('\n')));
        }
    }

    // From its commit point on a run goes to its end: a stop is refused and
    // logs nothing.
    void cancelAfterTheCommitPointIsRefused() {
        DemoPackage demo = package("1.2");
        demo.write();
        bool runningAfterStop = false;
        const LineHook cancel = [&runningAfterStop](TSoftwareUpdate& worker, const QString& line) {
            if (line != "Create Start-Menu...") return;
            worker.SetRunning(false);
            runningAfterStop = worker.running;
        };
        RunResult run;
        runJob(demo, &run, cancel);
        QCOMPARE(run.outcome, Outcome::Success);
        QVERIFY(!run.log.contains("Aborted"));
        QVERIFY(runningAfterStop);
        QCOMPARE(TIniFile(launcher()).ReadString("localVersion", "version", "-"), QStringLiteral("1.2"));
        QCOMPARE(TIniFile(entryFile()).ReadString("entry", "DisplayVersion", "-"), QStringLiteral("sz:1.2"));
    }

    void kindsOfPackage_data() {
        QTest::addColumn<int>("softwareType");
        QTest::addColumn<QString>("exeName");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("record");
        QTest::newRow("one-time package") << 1 << "demo" << false << false;
        QTest::newRow("Launcher.exe") << 0 << "Launcher.exe" << false << true;
        QTest::newRow("launcher.exe in other letters") << 0 << "launcher.exe" << true << true;
    }
    void kindsOfPackage() {
        QFETCH(int, softwareType);
        QFETCH(QString, exeName);
        QFETCH(bool, entry);
        QFETCH(bool, record);
        DemoPackage demo = package("1.2");
        demo.softwareType = softwareType;
        demo.exeName = exeName;
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        QCOMPARE(QFile::exists(entryFile()), entry);
        QCOMPARE(QFile::exists(launcher()), record);
        QCOMPARE(QFileInfo::exists(installPath() + "/versions"), record);
        QVERIFY(QFile::exists(installPath() + "/sub/a.dat"));
    }

    // A stop shows every line the run queued before it, the lines of its
    // progress too: each error follows the "copy File" line of the file it
    // names. Nothing of the run's progress comes after "Aborted". The stop
    // comes while the run waits, halfway through the files, and the lines
    // queued so far have not been taken yet.
    void linesQueuedBeforeAStopAreShown() {
        constexpr int files = 400;
        DemoPackage demo = package("1.2");
        demo.listFiles = false;
        // Files the package holds and files it lacks, in turns.
        demo.extraSetupLines << "[files]";
        QMap<QString, QByteArray> held;
        for (int n = 0; n < files; ++n) {
            const QString entry = QStringLiteral("%1%2").arg(n % 2 ? "missing" : "held").arg(n);
            const QByteArray content = "file " + QByteArray::number(n);
            if (n % 2 == 0) held.insert(entry, content);
            demo.extraSetupLines << QStringLiteral("file%1=%2").arg(n).arg(entry)
                                 << QStringLiteral("md5%1=%2").arg(n).arg(DemoPackage::md5(content));
        }
        demo.write();
        for (auto file = held.cbegin(); file != held.cend(); ++file)
            QVERIFY(writeFile(demo.swdataPath(file.key()), file.value()));
        std::atomic<bool> halfway{false};
        std::atomic<bool> stopped{false};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind != TDiskStep::Kind::FilePlaced || !step.path.endsWith("/held200")) return;
            halfway = true;
            const QDeadlineTimer bound(60000);
            while (!stopped && !bound.hasExpired())
                QThread::msleep(1);
        });
        QStringList log;
        TInstallJob job(demo.folder, installPath());
        job.Worker().log = [&log](const QStringList& lines) { log << lines; };
        QVERIFY(QDir().mkpath(installPath()));
        job.Start(currentUsersMenu());
        // No event of this thread is run meanwhile: the lines wait.
        const QDeadlineTimer bound(60000);
        while (!halfway && !bound.hasExpired())
            QThread::msleep(1);
        const bool reached = halfway;
        QVERIFY(job.Worker().SetRunning(false));
        stopped = true;
        QVERIFY(reached);
        QTRY_VERIFY_WITH_TIMEOUT(job.Worker().RunEnded(), 120000);
        QCOMPARE(job.Settle(), Outcome::Aborted);
        const int stop = log.indexOf("Aborted");
        QVERIFY(stop > 0);
        int errors = 0;
        for (int i = 0; i < stop; ++i) {
            if (!log.at(i).startsWith("Error: ")) continue;
            ++errors;
            const QString file = log.at(i).section("/swdata/", 1).section(':', 0, 0);
            QCOMPARE(log.value(i - 1), "copy File: /" + file);
        }
        QCOMPARE(errors, 100);
        QCOMPARE(log.count("OK"), 100);
        QCOMPARE(linesAfterTheStop(log), QStringList{"Finished..."});
    }

    // Once a run has decided how it ends, a stop is refused: the log and
    // the outcome tell one end, once. The stop comes as the run logs its
    // end, after a run that failed and after one that was stopped already.
    void aStopAfterTheRunHasDecidedItsEndIsRefused_data() {
        QTest::addColumn<bool>("stoppedBefore");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("a run that failed") << false << Outcome::Failed;
        QTest::newRow("a run that was stopped") << true << Outcome::Aborted;
    }
    void aStopAfterTheRunHasDecidedItsEndIsRefused() {
        QFETCH(bool, stoppedBefore);
        QFETCH(Outcome, outcome);
        DemoPackage demo = package("1.2");
        demo.unwritten << "sub/a.dat";
        demo.write();
        bool refused = false;
        const LineHook stop = [&](TSoftwareUpdate& worker, const QString& line) {
            if (stoppedBefore && line == "copy File: /demo") worker.SetRunning(false);
            if (line == "Finished...") refused = !worker.SetRunning(false);
        };
        RunResult run;
        runJob(demo, &run, stop);
        QVERIFY(refused);
        QCOMPARE(run.outcome, outcome);
        QCOMPARE(run.log.count("Aborted"), stoppedBefore ? 1 : 0);
    }

    // A package path that is no plain relative path is refused by name,
    // saying what is wrong with it, before anything is copied.
    void pathsThatAreNoPlainRelativePathsAreNamed_data() {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("why");
        QTest::newRow("\"./\" in front") << "./icon.png"
                                         << "it holds the name \".\"";
        QTest::newRow("absolute") << "/icon.png"
                                  << "it begins with \"/\"";
        QTest::newRow("\"..\" on the way") << "lang/../icon.png"
                                           << "it holds the name \"..\"";
    }
    void pathsThatAreNoPlainRelativePathsAreNamed() {
        QFETCH(QString, icon);
        QFETCH(QString, why);
        DemoPackage demo = package("1.2");
        demo.links[0].iconPath = icon;
        demo.write();
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Failed);
        const QString refusal =
            QStringLiteral("Error: the shortcut icon \"%1\" is no plain relative path: %2").arg(icon, why);
        QVERIFY2(run.log.contains(refusal), qPrintable(run.log.join('\n')));
        QVERIFY(!run.log.join('\n').contains("copy File:"));
    }

    // Root working for a user through sudo makes the entries of that user's
    // menu by processes of theirs that take up to a thousand entries each,
    // with the account looked up once for the run: a package of many
    // shortcuts costs a few processes, not two an entry. Each process syncs
    // the entries' folder as it places them (the folder is there from an
    // earlier installation); the uninstaller removes every entry.
    void aUsersMenuEntriesAreMadeInBatches() {
        if (::geteuid() != 0) QSKIP("needs root");
        constexpr int shortcuts = 1500;
        const ScopedSudo sudo;
        const QString programs = root + "/programs";
        for (const QString& folder : {programs, programs + "/Hovrik", menuFolder()})
            QVERIFY(sandbox.giveToTheUser(folder));
        DemoPackage demo = package("1.2");
        for (int n = 1; n < shortcuts; ++n) {
            TLink link = demo.links.first();
            link.name = QStringLiteral("Entry %1").arg(n);
            demo.links.append(link);
        }
        demo.write();
        OpenWatch watch({menuFolder(), "/etc/passwd", "/etc/group"});
        if (!watch.isWatching()) QSKIP(qPrintable(watch.reason()));
        RunResult run;
        runJob(demo, &run);
        QCOMPARE(run.outcome, Outcome::Success);
        const qint64 self = ::getpid();
        const QList<qint64> syncs = watch.openers(menuFolder());
        QSet<qint64> processes(syncs.cbegin(), syncs.cend());
        processes.remove(self);
        QCOMPARE(processes.size(), (shortcuts + 1 + 999) / 1000);
        // Once, or not at all where an earlier test of this program looked
        // the same account up.
        for (const QString database : {"/etc/passwd", "/etc/group"})
            QVERIFY2(watch.openers(database).count(self) <= 1,
                     qPrintable(QStringLiteral("%1 read %2 times")
                                    .arg(database)
                                    .arg(watch.openers(database).count(self))));
        QCOMPARE(QDir(menuFolder()).entryList({"*.desktop"}, QDir::Files).size(), shortcuts + 1);
    }

    void closingDuringARunWaitsAndSettles() {
        DemoPackage demo = package("1.2");
        demo.write();
        QStringList log;
        {
            TInstallJob job(demo.folder, installPath());
            job.Worker().log = [&log](const QStringList& lines) { log << lines; };
            TStartChoices choices;
            choices.installPath = installPath();
            choices.startMenuField = "/Hovrik/Demo";
            QVERIFY(QDir().mkpath(installPath()));
            job.Start(choices);
            // Written only once the run records the installation.
            QVERIFY(!QFile::exists(launcher()) || job.Worker().committed());
        }
        QVERIFY2(log.isEmpty() || log.last() == "Finished...", qPrintable(log.join('\n')));
        QVERIFY2(!QFile::exists(launcher()) || log.contains("Create Start-Menu..."),
                 "a run stopped before its commit point leaves no software file behind");
    }
};

PELVORA_TEST_MAIN_CORE(TestInstallRun)
#include "tst_installrun.moc"
