// The uninstall window on installations made by real runs of the install
// worker: what it shows, what it removes for each choice, and what it
// refuses because the software file is data.

#include "demopackage.h"
#include "desktopentry.h"
#include "formsupport.h"
#include "hfileio.h"
#include "hpath.h"
#include "inifile.h"
#include "installationlock.h"
#include "installjob.h"
#include "msgdialog.h"
#include "runleftovers.h"
#include "runlogs.h"
#include "sandbox.h"
#include "syncfault.h"
#include "testmain.h"
#include "translator.h"
#include "uninstallerform.h"
#include "updateform.h"
#include "wmdisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A run over thousands of menu entries takes minutes in a sanitized build
// on a busy machine.
constexpr int runTimeoutMs = 600000;
// Large enough that staging it takes a while, small enough for a shared disk.
constexpr qint64 largeFileSize = qint64(256) << 20;
const QString notFound = "Uninstall-Files not found.";

// The environment of a run under strace: the leak checker of an address
// sanitized build cannot work under a trace.
QProcessEnvironment tracedEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    return environment;
}
const QString rightsNeeded =
    "To install, uninstall or update this software you need administrator privileges.";
const QString entriesNotRemoved =
    "These start-menu entries could not be removed. They stay recorded, and the next uninstall removes them:";
const QString entriesNotOnDisk = "These start-menu entries were removed, but their removal may not have "
                                 "reached the disk. They stay recorded, and the next uninstall removes them "
                                 "if they are back:";
const QString filesNotRemoved =
    "These files could not be removed. They stay recorded, and the next uninstall removes them:";
const QString filesNotOnDisk = "These files were removed, but their removal may not have reached the disk. "
                               "They stay recorded, and the next uninstall removes them if they are back:";
const QString busy = "Another run works on this installation now (";
const QString notEmpty =
    "This Directory is not empty and holds no installation of this Software. Install into it anyway?";
// A name a run killed on its way leaves, as the next run's sweep knows it: a
// new file not yet in place, a file kept aside or a staging folder.
const QString leftoverName = "(^|/)\\.(installing|kept|setupdata)-[0-9a-z]+";
QString othersQuestion(int count) {
    return QString("%1 File(s) in this Directory were not installed with this Software. Delete them too?")
        .arg(count);
}

// Counts the paints of a widget while it lives.
class PaintCounter : public QObject {
  public:
    PaintCounter(QWidget* widget, int* paints) : paints(paints) { widget->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++*paints;
        return false;
    }

  private:
    int* paints;
};

// Makes a file immutable (not even root may remove it) for as long as the
// object lives, where the file system allows it.
class ImmutableFile {
  public:
    explicit ImmutableFile(const QString& path) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        flags |= FS_IMMUTABLE_FL;
        made = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (!made) why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ImmutableFile() { release(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool isImmutable() const { return made; }
    QString reason() const { return why; }
    void release() {
        int flags = 0;
        if (made && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            made = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0;
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

  private:
    int fd = -1;
    bool made = false;
    QString why;
};

} // namespace

class TestUninstallerForm : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    RunLogs runLogs;
    QStringList asked;
    QMap<QString, int> answers;
    // Called with each question before it is answered.
    std::function<void(const QString&)> onQuestion;
    int count = 0;

    QString installFolder() const { return sandbox.root() + "/programfiles/Hovrik/Demo"; }
    QString uninstallFolder() const { return installFolder() + "/uninstall"; }
    QString menuFolder() const { return sandbox.root() + "/programs-common/Hovrik/Demo"; }
    QString makerFolder() const { return sandbox.root() + "/programfiles/Hovrik"; }
    QString menuMakerFolder() const { return sandbox.root() + "/programs-common/Hovrik"; }
    QString marker() const { return sandbox.path("marker.txt"); }

    // Installs the demo package with the install worker, as setup does.
    void install(bool startMenu = true, const std::function<void(DemoPackage&)>& change = {},
                 bool allUsers = true) {
        TStartChoices choices;
        choices.startMenuEnabled = startMenu;
        choices.allUsers = allUsers;
        choices.startMenuField = "/Hovrik/Demo";
        QCOMPARE(run(choices, change), TSoftwareUpdate::Outcome::Success);
        QVERIFY(QFile::exists(uninstallFolder() + "/uninstall"));
        QVERIFY(QFile::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
    }

    // The demo package of that version, with language files in English and
    // Svenska, written into a folder of its own.
    DemoPackage writtenPackage(const QString& version, const std::function<void(DemoPackage&)>& change = {}) {
        DemoPackage demo(sandbox.path(QString("packages/%1").arg(++count)), version);
        if (change) change(demo);
        demo.write();
        QFile::remove(demo.folder + "/setupdata/English.lang");
        QFile::remove(demo.folder + "/setupdata/Svenska.lang");
        writeLanguageFile(demo.folder + "/setupdata/English.lang", {"languageName=English"});
        writeLanguageFile(demo.folder + "/setupdata/Svenska.lang",
                          {"languageName=Svenska", "uninstall=Avinstallera", "name=Namn", "cancel=Avbryt",
                           "removeSoftware=Tar bort programvaran", "finished=Klart"});
        demo.writeSetupFile();
        return demo;
    }

    // One run of the install worker on the demo package with these choices
    // (the install folder is the test's); atCommit runs on the worker's
    // thread as the run passes its commit point. The run's log goes to
    // lines too, where given.
    TSoftwareUpdate::Outcome run(TStartChoices choices, const std::function<void(DemoPackage&)>& change = {},
                                 const std::function<void()>& atCommit = {}, const QString& version = "1.2",
                                 QStringList* lines = nullptr) {
        const DemoPackage demo = writtenPackage(version, change);
        TInstallJob job(demo.folder, installFolder());
        const std::function<void(const QString&)> kept = runLogs.Collector();
        job.Worker().log = [&kept, lines](const QStringList& batch) {
            for (const QString& line : batch)
                kept(line);
            if (lines) *lines << batch;
        };
        job.Software().language = "Svenska";
        if (atCommit)
            connect(&job.Worker(), &TSoftwareUpdate::commitPointPassed, this, atCommit, Qt::DirectConnection);
        choices.installPath = installFolder();
        QDir().mkpath(installFolder());
        job.Start(choices);
        if (!QTest::qWaitFor([&job] { return job.Worker().RunEnded(); }, runTimeoutMs))
            qWarning("the run did not end in time");
        const TSoftwareUpdate::Outcome outcome = job.Settle();
        runLogs.Ended(outcome);
        return outcome;
    }

    // Why setup refuses to start an update of the installation now; empty
    // where it starts, and the run is stopped.
    QString refusalOfSetup() {
        TInstallJob job(writtenPackage("1.3").folder, installFolder());
        TStartChoices choices;
        choices.installPath = installFolder();
        choices.startMenuField = "/Hovrik/Demo";
        try {
            job.Start(choices);
        } catch (const InstallerError& error) {
            return error.message();
        }
        return QString();
    }

    // Uninstall with both boxes as given, every question answered Yes.
    void uninstall(bool startMenu, bool allFiles) {
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "startMenu_chkbx")->setChecked(startMenu);
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(allFiles);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
    }

    // Uninstall with the boxes as the window offers them; its log to lines.
    void uninstallAsOffered(QString* lines = nullptr) {
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
        if (lines) *lines = logLines(form).join('\n');
    }

    // Installs the demo package with a removal program that marks its start
    // and then waits until flag is there (two minutes at most).
    void installWithRemovalWaitingFor(const QString& flag) {
        QFile::remove(flag);
        const QByteArray removal = markerScript("remove") + "i=0\nwhile [ ! -e '" + QFile::encodeName(flag) +
                                   "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n";
        install(true, [&removal](DemoPackage& demo) {
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/remove.sh") file.content = removal;
        });
    }

    // The files below folder, relative to it, sorted.
    static QStringList filesIn(const QString& folder) {
        QStringList files;
        for (const QString& path : folderTree(folder))
            if (!QFileInfo(folder + "/" + path).isDir()) files << path;
        return files;
    }

    // The folders below folder that hold nothing, relative to it.
    static QStringList emptyFoldersIn(const QString& folder) {
        QStringList empty;
        for (const QString& path : folderTree(folder))
            if (QFileInfo(folder + "/" + path).isDir() &&
                QDir(folder + "/" + path)
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                empty << path;
        return empty;
    }

    void launcherValue(const QString& section, const QString& key, const QString& value) {
        TIniFile(installFolder() + "/launcher.ini").WriteString(section, key, value);
    }

    // What install runs leave below the root when their process is killed
    // on its way (relative paths), what another product left in the
    // removal store aside.
    QStringList leftovers() const {
        static const QRegularExpression leftover(leftoverName + "(-[^/]*)?$");
        QStringList found;
        for (const QString& path : folderTree(sandbox.root()))
            if (path.contains(leftover) && !path.endsWith("-Other.ini")) found << path;
        return found;
    }

    // Runs setup on the package in a process of its own that is killed as
    // it takes the step ("begun" or "placed") on the file.
    void killRunAt(const DemoPackage& package, const QString& step, const QString& file) {
        QVERIFY(QDir().mkpath(installFolder()));
        QProcess killedRun;
        killedRun.start(KILLED_RUN_PROGRAM, {package.folder, installFolder(), step, file});
        QVERIFY(killedRun.waitForFinished(runTimeoutMs));
        QVERIFY2(killedRun.exitStatus() == QProcess::CrashExit, killedRun.readAllStandardError().constData());
    }

    // The new file a run killed as it began file (relative) leaves beside it.
    // A "*" in its folder stands for any part of a name.
    static QRegularExpression unplacedFor(const QString& file) {
        const QString folder = QRegularExpression::escape(QFileInfo(file).path()).replace("\\*", "[^/]*");
        return QRegularExpression(folder + "/\\.installing-[0-9a-z]+-" +
                                  QRegularExpression::escape(QFileInfo(file).fileName()));
    }

    // A package change: menu entries stem0, stem1, ... in the demo's menu
    // folder instead of its own.
    static std::function<void(DemoPackage&)> manyEntries(const QString& stem, int count) {
        return [stem, count](DemoPackage& demo) {
            demo.links.clear();
            for (int n = 0; n < count; ++n)
                demo.links.append({"/Hovrik/Demo", stem + QString::number(n), "demo", "icon.png", 0});
        };
    }
    // Every step-th of count entries manyEntries("Old", count) made.
    QStringList oldEntries(int count, int step) const {
        QStringList entries;
        for (int n = 0; n < count; n += step)
            entries << menuFolder() + QString("/Old%1.desktop").arg(n);
        return entries;
    }

    // The entry files the record names.
    QSet<QString> recordedEntries() const {
        QSet<QString> recorded;
        for (const TLink& link : TStartMenu(installFolder() + "/launcher.ini").links)
            recorded.insert(HDesktopEntry::FileName(link));
        return recorded;
    }

    // How many syncs of the install folder and the folders below it a clean
    // uninstall takes before the software file goes, of an installation
    // prepared so; the root is cleared again after it.
    void countSyncsBeforeTheRecordGoes(int* count, const std::function<void()>& prepare = {}) {
        install();
        if (prepare) prepare();
        if (QTest::currentTestFailed()) return;
        const QString launcher = installFolder() + "/launcher.ini";
        const FolderSyncFault counting(installFolder(), 1 << 30);
        {
            const DiskStepLog steps([&](const TDiskStep&) {
                if (QFileInfo::exists(launcher)) *count = counting.seen();
            });
            uninstall(true, false);
        }
        QCOMPARE(asked, QStringList{"Finished."});
        asked.clear();
        init();
    }

    // Records the folder of the menu entry "Demo" as folder.
    void recordDemoEntryFolder(const QString& folder) {
        const TIniFile launcher(installFolder() + "/launcher.ini");
        for (int n = 0; launcher.ReadString("startmenu", QString("ItemStartDir%1").arg(n), "-") != "-"; ++n)
            if (launcher.ReadString("startmenu", QString("ItemName%1").arg(n), "") == "Demo")
                launcherValue("startmenu", QString("ItemStartDir%1").arg(n), folder);
    }

  private slots:
    void initTestCase() {
        QVERIFY(sandbox.isValid());
        qputenv("DEMO_MARKER", QFile::encodeName(marker()));
        TmsgDialog::setAnswerer([this](const QString& text, TMsgKind, const QVector<TMsgButton>&) {
            asked << text;
            if (onQuestion) onQuestion(text);
            return answers.value(text, int(mrOk));
        });
    }
    void cleanupTestCase() {
        TmsgDialog::setAnswerer({});
        QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList());
    }

    void init() {
        delete TTranslator::GetInstance();
        asked.clear();
        answers.clear();
        onQuestion = {};
        // Removed by handle, byte by byte: QDir leaves a name that is not
        // UTF-8, and a folder above it, behind.
        if (const std::optional<TPlace> root = TPlace::Of(sandbox.root(), QString()))
            if (root->folder.KindOf(root->name) != TFolderHandle::Kind::Nothing)
                QVERIFY(root->folder.RemoveTree(root->name));
        QVERIFY(QDir().mkpath(sandbox.root()));
        QFile::remove(marker());
    }
    void cleanup() { runLogs.ShowIfTheTestFailed(); }

    // Name, version, language (the installation's) and the check boxes.
    void window() {
        install();
        Tuninstaller_form form(uninstallFolder());
        QVERIFY(!form.closeOnShow());
        QVERIFY(asked.isEmpty());
        QCOMPARE(form.windowTitle(), QString("Uninstall"));
        QCOMPARE(form.size(), QSize(425, 264));
        QCOMPARE(child<QLabel>(form, "software_label")->text(), QString("Demo"));
        QCOMPARE(child<QLabel>(form, "version_label")->text(), QString("1.2"));
        auto* combo = child<QComboBox>(form, "language_combo");
        QVERIFY(!combo->isHidden());
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QString("Svenska"));
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Avinstallera"));
        QCOMPARE(child<QGroupBox>(form, "TntGroupBox2")->title(), QString("Avinstallera"));
        QCOMPARE(child<QLabel>(form, "TntLabel1")->text(), QString("Namn:"));
        QCOMPARE(child<QLabel>(form, "TntLabel3")->text(), QString("Language:"));
        QCOMPARE(form.windowTitle(), QString("Uninstall"));
        QVERIFY(child<QCheckBox>(form, "startMenu_chkbx")->isEnabled());
        QVERIFY(child<QCheckBox>(form, "startMenu_chkbx")->isChecked());
        QVERIFY(!child<QCheckBox>(form, "configFiles_chkbx")->isChecked());

        combo->setCurrentIndex(0);
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Uninstall"));
        QCOMPARE(child<QLabel>(form, "TntLabel1")->text(), QString("Name:"));

        QTest::mouseDClick(child<QLabel>(form, "TntLabel2"), Qt::LeftButton);
        QCOMPARE(logLines(form).last(), QString("Uninstaller Version: 1.3"));
    }

    // An English file cut to an odd size still leaves English to choose, and
    // an empty language file adds no blank entry.
    void damagedLanguageFilesKeepEnglish() {
        install();
        QByteArray english = readFile(uninstallFolder() + "/English.lang");
        english.chop(1);
        QVERIFY(writeFile(uninstallFolder() + "/English.lang", english));
        QVERIFY(writeFile(uninstallFolder() + "/Empty.lang", QByteArray()));
        launcherValue("localVersion", "language", "Klingon");
        Tuninstaller_form form(uninstallFolder());
        auto* combo = child<QComboBox>(form, "language_combo");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QString("English"));
        QCOMPARE(combo->itemText(1), QString("Svenska"));
        QCOMPARE(combo->currentText(), QString("English"));
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Uninstall"));
        combo->setCurrentIndex(1);
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Avinstallera"));
        combo->setCurrentIndex(0);
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Uninstall"));
    }

    void withoutMenuEntriesOrLanguages() {
        install(false);
        QFile::remove(uninstallFolder() + "/English.lang");
        QFile::remove(uninstallFolder() + "/Svenska.lang");
        Tuninstaller_form form(uninstallFolder());
        QVERIFY(!child<QCheckBox>(form, "startMenu_chkbx")->isEnabled());
        QVERIFY(!child<QCheckBox>(form, "startMenu_chkbx")->isChecked());
        QVERIFY(child<QComboBox>(form, "language_combo")->isHidden());
        QVERIFY(child<QLabel>(form, "TntLabel3")->isHidden());
        QCOMPARE(child<QPushButton>(form, "uninstall_btn")->text(), QString("Uninstall"));
    }

    void removal_data() {
        QTest::addColumn<bool>("startMenu");
        QTest::addColumn<bool>("allFiles");
        QTest::addColumn<int>("answer"); // to the question about files not installed
        QTest::newRow("files only") << false << false << int(mrNo);
        QTest::newRow("files and menu entries") << true << false << int(mrNo);
        QTest::newRow("files and everything else") << false << true << int(mrYes);
        QTest::newRow("everything") << true << true << int(mrYes);
        QTest::newRow("everything the installation installed") << true << true << int(mrNo);
    }

    // The log of each choice, and what is left: with "All Files" nothing, else
    // the uninstaller's own folder and what the installation did not install.
    // "All Files" asks once before it deletes what was not installed.
    void removal() {
        QFETCH(bool, startMenu);
        QFETCH(bool, allFiles);
        QFETCH(int, answer);
        install();
        QVERIFY(writeFile(installFolder() + "/settings.cfg", "made by the program"));
        answers[othersQuestion(1)] = answer;
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "startMenu_chkbx")->setChecked(startMenu);
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(allFiles);
        const QStringList installed = TSoftware(installFolder() + "/launcher.ini").files;
        QVERIFY(installed.contains("/sub/deep/b.dat"));

        DiskStepLog steps;
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, allFiles ? QStringList({othersQuestion(1), "Finished."}) : QStringList{"Finished."});
        // The removals reached the disk (the folder above the folders they
        // leave empty is synced) before the software file that named the
        // files went.
        QVERIFY2(steps.lines().contains("synced " + installFolder()), qPrintable(steps.lines().join('\n')));
        QVERIFY(!form.isVisible());
        if (answer != mrYes) allFiles = false;

        QStringList expected{"Remove Software..."};
        for (const QString& file : installed)
            expected << "Delete File: " + installFolder() + file;
        if (startMenu) expected << "Remove Startmenu...";
        if (allFiles) expected << "Remove Config-Files...";
        expected << "Finished...";
        QCOMPARE(logLines(form), expected);

        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(readFile(marker()), QByteArray("install\nremove\n"));
        if (allFiles) {
            QVERIFY(!QFileInfo::exists(installFolder()));
            QVERIFY2(!QFileInfo::exists(makerFolder()), "the maker's folder left empty goes too");
        } else {
            QVERIFY(QFileInfo::exists(makerFolder()));
            // Each folder the files leave empty goes, "sub" with "deep".
            QCOMPARE(folderTree(installFolder()),
                     QStringList({"settings.cfg", "uninstall", "uninstall/English.lang",
                                  "uninstall/Svenska.lang", "uninstall/uninstall"}));
        }
        QCOMPARE(QFileInfo::exists(menuFolder() + "/Demo.desktop"), !startMenu);
        QCOMPARE(QFileInfo::exists(menuFolder() + "/Uninstall.desktop"), !startMenu);
        QCOMPARE(QFileInfo::exists(menuMakerFolder()), !startMenu);

        // The next start finds nothing to remove.
        if (!allFiles) {
            asked.clear();
            Tuninstaller_form again(uninstallFolder());
            QVERIFY(again.closeOnShow());
            QCOMPARE(asked, QStringList{notFound});
        }
    }

    // A clean uninstall, followed with strace: every removal below the root
    // reaches the disk before the run says "Finished.", the last ones too
    // (the software file, the removal entry, the menu folders, the lock file
    // and, with "All Files", the install folder and its maker's). After each
    // removal the folder that held it is synced, or, where that folder went
    // too, the deepest one above it that stays.
    void removalsReachTheDiskBeforeFinished_data() {
        QTest::addColumn<bool>("allUsers"); // else the sudo user's menu
        QTest::addColumn<bool>("allFiles");
        QTest::newRow("all users' entries") << true << false;
        QTest::newRow("the sudo user's entries, All Files") << false << true;
    }
    void removalsReachTheDiskBeforeFinished() {
        QFETCH(bool, allUsers);
        QFETCH(bool, allFiles);
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed: the system calls cannot be seen");
        std::optional<ScopedSudo> sudo;
        if (!allUsers) {
            if (::geteuid() != 0) QSKIP("needs root");
            if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
            sudo.emplace();
            QVERIFY(sandbox.giveToTheUser(sandbox.root() + "/programs"));
        }
        install(true, {}, allUsers);
        if (QTest::currentTestFailed()) return;
        const QString trace = sandbox.path(QString("uninstall-%1.trace").arg(++count));
        QStringList arguments{"-f",
                              "-qq",
                              "-y",
                              "-s",
                              "4096",
                              "-o",
                              trace,
                              "-e",
                              "trace=unlink,unlinkat,rmdir,fsync,fdatasync,write",
                              "-e",
                              "signal=none",
                              DISPLAY_RUN_PROGRAM,
                              "uninstall",
                              uninstallFolder()};
        if (allFiles) arguments << "allfiles";
        QProcess run;
        run.setProcessEnvironment(tracedEnvironment());
        run.start(strace, arguments);
        QVERIFY(run.waitForFinished(runTimeoutMs));
        const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
        // strace's own complaint comes before anything the program writes.
        if (run.exitCode() != 0 && errors.startsWith("strace:"))
            QSKIP(qPrintable("strace cannot trace here: " + errors.trimmed()));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(errors));
        // "Finished." in the installation's language.
        QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), QString("asked: Klart.\n"));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(QFileInfo::exists(installFolder()), !allFiles);

        // The calls as they ended, each process's split ones joined.
        static const QRegularExpression callLine("^(\\d+)\\s+(?:<\\.\\.\\. (\\w+) resumed>|(\\w+)\\()(.*)$");
        QMap<QString, QString> begun; // by process: the call and arguments so far
        QStringList calls;
        QFile traced(trace);
        QVERIFY(traced.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(traced.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = callLine.match(line);
            if (!match.hasMatch()) continue;
            const QString process = match.captured(1);
            QString call = match.captured(2).isEmpty() ? match.captured(3) + "(" + match.captured(4)
                                                       : begun.take(process) + match.captured(4);
            if (call.endsWith(" <unfinished ...>")) {
                call.chop(QString(" <unfinished ...>").size());
                begun.insert(process, call);
                continue;
            }
            calls << call;
        }
        // Removals and syncs below the root that succeeded, in order.
        static const QRegularExpression handle("^\\w+<([^>]*)>$");
        const QString root = QFileInfo(sandbox.root()).canonicalFilePath();
        QMap<QString, int> removedAt; // the last time each path was removed
        QMap<QString, QList<int>> syncs;
        int finishedAt = -1;
        for (int at = 0; at < calls.size(); ++at) {
            const QString& call = calls.at(at);
            const QString name = call.section('(', 0, 0);
            if (name == "write") {
                if (call.contains("\"asked: Klart.\\n\"") && finishedAt < 0) finishedAt = at;
                continue;
            }
            if (!call.endsWith(") = 0")) continue;
            const QStringList parts = call.mid(name.size() + 1, call.size() - name.size() - 6).split(", ");
            const auto path = [&](int index) { return parts.value(index).section('"', 1, -2); };
            QString target;
            if (name == "fsync" || name == "fdatasync")
                target = handle.match(parts.value(0)).captured(1);
            else if (name == "unlinkat")
                target = path(1).startsWith('/') ? path(1)
                                                 : handle.match(parts.value(0)).captured(1) + "/" + path(1);
            else
                target = path(0);
            if (!HPath::IsInside(target, root)) continue;
            if (name == "fsync" || name == "fdatasync")
                syncs[target] << at;
            else
                removedAt[target] = at;
        }
        QVERIFY2(finishedAt >= 0, qPrintable(calls.join('\n')));
        QVERIFY(removedAt.contains(root + "/programfiles/Hovrik/Demo/launcher.ini"));
        QVERIFY(removedAt.contains(root + "/uninstall-store/Demo.ini"));
        QVERIFY(removedAt.contains(root + (allUsers ? "/programs-common/Hovrik" : "/programs/Hovrik")));
        QStringList notSynced;
        for (auto removal = removedAt.cbegin(); removal != removedAt.cend(); ++removal) {
            QVERIFY2(removal.value() < finishedAt, qPrintable(removal.key()));
            QString gone = removal.key();
            while (removedAt.contains(QFileInfo(gone).path()))
                gone = QFileInfo(gone).path();
            const QList<int> times = syncs.value(QFileInfo(gone).path());
            if (std::none_of(times.cbegin(), times.cend(),
                             [&](int at) { return at > removedAt.value(gone) && at < finishedAt; }))
                notSynced << removal.key();
        }
        QVERIFY2(notSynced.isEmpty(), qPrintable(notSynced.join('\n')));
    }

    // The removal does not wait for the window to paint each line it logs:
    // of an installation of 400 files more, the lines of their removal are
    // painted together, far fewer times than there are lines, and all of
    // them are shown at the end.
    void removalPaintsItsLogTogether() {
        constexpr int files = 400;
        install(true, [](DemoPackage& demo) {
            for (int n = 0; n < files; ++n)
                demo.files.append({QStringLiteral("many/f%1.dat").arg(n), "s", QString(), false});
        });
        if (QTest::currentTestFailed()) return;
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* log = child<QPlainTextEdit>(form, "log_memo")->viewport();
        int paints = 0;
        PaintCounter counter(log, &paints);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY2(paints * 4 < files, qPrintable(QStringLiteral("%1 paints").arg(paints)));
        QCOMPARE(logLines(form).filter("Delete File: " + installFolder() + "/many/").size(), files);
    }

    // Changing the menu folder or the menu between runs leaves no entry
    // behind: each run deletes the recorded ones where they were made, and
    // after the uninstall neither menu holds one and nothing records one.
    void noEntryOutlivesChangedMenuChoices() {
        const QString common = sandbox.root() + "/programs-common";
        const QString own = sandbox.root() + "/programs";
        const struct {
            const char* field;
            bool allUsers;
        } runs[] = {{"/Hovrik/Pelvora", true},
                    {"/Hovrik/Other", true},
                    {"/Hovrik/Pelvora", true},
                    {"/Hovrik/Pelvora", false}};
        for (const auto& step : runs) {
            TStartChoices choices;
            choices.startMenuField = step.field;
            choices.allUsers = step.allUsers;
            QCOMPARE(run(choices), TSoftwareUpdate::Outcome::Success);
            const QString folder = QString(step.field).mid(1);
            const QStringList menu{"Hovrik", folder, folder + "/Demo.desktop", folder + "/Uninstall.desktop"};
            QCOMPARE(folderTree(common), step.allUsers ? menu : QStringList());
            QCOMPARE(folderTree(own), step.allUsers ? QStringList() : menu);
        }
        uninstall(true, true);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(folderTree(common), QStringList());
        QCOMPARE(folderTree(own), QStringList());
        QVERIFY(!QFileInfo::exists(installFolder()));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
    }

    // The programs the package names for its removal get the standard
    // streams and none of the descriptors the uninstaller's caller left open.
    void removalProgramsGetOnlyTheStandardStreams() {
        const QString listing = sandbox.path("removal program");
        install(true, [&listing](DemoPackage& demo) {
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/remove.sh") file.content += descriptorListing(listing);
        });
        const QString canaryFile = sandbox.path("canary");
        const CanaryDescriptor canary(canaryFile);
        QVERIFY(canary.isOpen());
        uninstall(true, true);
        QCOMPARE(readFile(marker()), QByteArray("install\nremove\n"));
        const QByteArray seen = readFile(listing);
        QVERIFY2(seen.contains(" 0 -> ") && !seen.contains(QFile::encodeName(canaryFile)), seen.constData());
    }

    // A first installation that fails after its commit point is one the
    // uninstaller removes: the uninstaller, the software file naming every
    // file the run would install and the removal entry were put in place
    // before the files, and every file in the folder is recorded; where the
    // disk had room to take the files that could not be placed out of the
    // record, what is in the folder is what is recorded. The failure is a
    // staged copy that is gone, or a full disk (a file system of its own,
    // filled at the commit point, or once the software file is in place, so
    // that no file can be installed).
    void failureAfterTheCommitPointCanBeUninstalled_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("allFiles");
        for (const char* failure : {"staged copy gone", "disk full", "disk full after the records"}) {
            QTest::addRow("%s, Startmenu", failure) << failure << false;
            QTest::addRow("%s, Startmenu and All Files", failure) << failure << true;
        }
    }
    void failureAfterTheCommitPointCanBeUninstalled() {
        QFETCH(QString, failure);
        QFETCH(bool, allFiles);
        const QString programFiles = sandbox.root() + "/programfiles";
        std::unique_ptr<SmallFileSystem> disk;
        bool failing = false;
        std::function<void()> atCommit = [this, &failing] {
            failing = QFile::remove(stagedCopy(installFolder(), "sub/deep/b.dat"));
        };
        if (failure.startsWith("disk full")) {
            disk = std::make_unique<SmallFileSystem>(programFiles, "size=4m");
            if (!disk->isMounted())
                QSKIP(qPrintable("no file system of a few MB can be mounted here: " + disk->reason()));
            atCommit = [&disk, &failing, programFiles] {
                failing = disk->fillLeaving(programFiles + "/filler", 64 * 1024);
            };
        }
        // Filled as the first file after the uninstaller's, the software
        // file, is put in place.
        std::unique_ptr<DiskStepLog> steps;
        if (failure == "disk full after the records") {
            atCommit = {};
            steps = std::make_unique<DiskStepLog>(
                [this, &disk, &failing, programFiles, placed = false](const TDiskStep& step) mutable {
                    if (step.kind != TDiskStep::Kind::FilePlaced || failing) return;
                    if (step.path.startsWith(uninstallFolder() + "/"))
                        placed = true;
                    else if (placed)
                        failing = disk->fillLeaving(programFiles + "/filler", 0);
                });
        }
        TStartChoices choices;
        choices.startMenuField = "/Hovrik/Demo";
        const auto manyFiles = [](DemoPackage& demo) {
            for (int i = 0; i < 40; ++i)
                demo.files.append({QStringLiteral("many/f%1.dat").arg(i), "s", QString(), false});
        };
        QCOMPARE(run(choices, manyFiles, atCommit), TSoftwareUpdate::Outcome::Failed);
        steps.reset();
        QVERIFY(failing);

        const TIniFile launcher(installFolder() + "/launcher.ini");
        QCOMPARE(launcher.ReadString("localVersion", "version", "-"), QString("-1"));
        QCOMPARE(fileMode(uninstallFolder() + "/uninstall"), 0755);
        const TIniFile entry(sandbox.root() + "/uninstall-store/Demo.ini");
        QCOMPARE(entry.ReadString("entry", "DisplayVersion", "-"), QString("sz:-1"));
        QCOMPARE(entry.ReadString("entry", "UninstallString", "-"),
                 "expand_sz:" + uninstallFolder() + "/uninstall");
        QStringList recorded;
        for (const QString& file : TSoftware(installFolder() + "/launcher.ini").files)
            recorded << file.mid(1);
        QStringList inPlace;
        for (const QString& path : filesIn(installFolder()))
            if (!path.startsWith("uninstall/") && !path.startsWith("versions/") && path != "launcher.ini" &&
                path != TInstallationLock::FileName)
                inPlace << path;
        recorded.sort();
        if (failure.startsWith("disk full")) {
            for (const QString& path : inPlace)
                QVERIFY2(recorded.contains(path), qPrintable(path));
        } else {
            QCOMPARE(inPlace, recorded);
        }

        uninstall(true, allFiles);
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
        // As after any uninstall, a folder whose last file was not the
        // installation's may stay, empty.
        if (allFiles)
            QVERIFY(!QFileInfo::exists(installFolder()));
        else
            QCOMPARE(
                filesIn(installFolder()),
                QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
    }

    // A run killed as it records its installation (its process ends at a
    // step on the disk, as in a power cut) leaves hidden names: a new file
    // not yet in its place, the earlier uninstaller's files it kept aside,
    // the folder of its staged copies. The next setup run clears them, also
    // one that then fails, and puts the kept files back where the killed run
    // had not yet recorded its installation; where it had (version "-1"),
    // its own uninstaller stays with that record. The uninstaller clears
    // them as well. No record then names an uninstaller that is not there,
    // the installation is removed as any other, and what another product
    // left in the removal store stays.
    void leftoversOfAKilledRunAreCleared_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("file"); // below the root
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("putBack"); // the earlier uninstaller back after the next setup run
        const QString uninstaller = "programfiles/Hovrik/Demo/uninstall/uninstall";
        const QString record = "programfiles/Hovrik/Demo/launcher.ini";
        const QString entry = "uninstall-store/Demo.ini";
        for (const char* next : {"setup", "uninstall"}) {
            QTest::addRow("update killed while it writes its uninstaller, then %s", next)
                << true << "begun" << uninstaller << next << true;
            QTest::addRow("update killed while it writes its removal entry, then %s", next)
                << true << "begun" << entry << next << false;
            QTest::addRow("install killed while it writes its removal entry, then %s", next)
                << false << "begun" << entry << next << false;
        }
        QTest::newRow("update killed once its uninstaller is placed, then setup")
            << true << "placed" << uninstaller << "setup" << true;
        QTest::newRow("update killed while it writes its software file, then setup")
            << true << "begun" << record << "setup" << true;
    }
    void leftoversOfAKilledRunAreCleared() {
        QFETCH(bool, previous);
        QFETCH(QString, step);
        QFETCH(QString, file);
        QFETCH(QString, next);
        QFETCH(bool, putBack);
        if (previous) install();
        if (QTest::currentTestFailed()) return;
        const QByteArray earlierUninstaller = readFile(uninstallFolder() + "/uninstall");
        const QString others = sandbox.root() + "/uninstall-store/.installing-0others-Other.ini";
        QVERIFY(writeFile(others, "[entry]\n"));
        DemoPackage killed = writtenPackage("1.3");
        const QByteArray newUninstaller = "#!/bin/sh\n# 1.3\nexit 0\n";
        QVERIFY(writeFile(killed.folder + "/setupdata/uninstall", newUninstaller, true));
        killed.writeSetupFile();
        killRunAt(killed, step, sandbox.root() + "/" + file);
        if (QTest::currentTestFailed()) return;

        const QStringList left = leftovers();
        if (step == "begun") QVERIFY2(left.indexOf(unplacedFor(file)) >= 0, qPrintable(left.join('\n')));
        if (previous)
            QVERIFY2(left.indexOf(QRegularExpression(".*/uninstall/\\.kept-[0-9a-z]+-uninstall")) >= 0,
                     qPrintable(left.join('\n')));
        QVERIFY2(left.indexOf(QRegularExpression(".*/versions/\\.setupdata-[0-9a-z]+")) >= 0,
                 qPrintable(left.join('\n')));

        if (next == "setup") {
            QStringList lines;
            const auto wrongDigest = [](DemoPackage& demo) { demo.listedDigests["sub/a.dat"] = "0"; };
            TStartChoices choices;
            choices.startMenuField = "/Hovrik/Demo";
            QCOMPARE(run(choices, wrongDigest, {}, "1.4", &lines), TSoftwareUpdate::Outcome::Failed);
            QCOMPARE(leftovers(), QStringList());
            QCOMPARE(readFile(uninstallFolder() + "/uninstall"),
                     putBack ? earlierUninstaller : newUninstaller);
            QCOMPARE(lines.contains("Kept by a run that did not end, put back: " + uninstallFolder() +
                                    "/uninstall"),
                     putBack);
            QVERIFY2(lines.indexOf(QRegularExpression("Left by a run that did not end, removed: .*")) >= 0,
                     qPrintable(lines.join('\n')));
            QCOMPARE(TIniFile(installFolder() + "/launcher.ini").ReadString("localVersion", "version", "-"),
                     putBack ? QString("1.2") : QString("-1"));
        }
        // The records name an uninstaller that is there: the software file
        // one beside it, the removal entry (where the killed run had one) its
        // path.
        QVERIFY(QFileInfo(installFolder() + "/launcher.ini").isFile());
        QCOMPARE(fileMode(uninstallFolder() + "/uninstall"), 0755);
        const QString entry = sandbox.root() + "/uninstall-store/Demo.ini";
        QCOMPARE(QFileInfo::exists(entry), previous);
        if (previous)
            QCOMPARE(TIniFile(entry).ReadString("entry", "UninstallString", "-"),
                     "expand_sz:" + uninstallFolder() + "/uninstall");

        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!QFileInfo::exists(entry));
        QCOMPARE(readFile(others), QByteArray("[entry]\n"));
        QCOMPARE(filesIn(installFolder()),
                 QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // Files in place below the install folder that no record names and that
    // are no leftover the next run's sweep clears. Where there is a record,
    // the staged versions are the uninstaller's to remove whole.
    QStringList filesNeitherRecordedNorSwept() const {
        static const QRegularExpression swept(leftoverName);
        const QSet<QString> recorded = recordedFiles(installFolder());
        QStringList left;
        // A killed run's lock file goes at the end of the next run.
        for (const QString& path : filesIn(installFolder()))
            if (!recorded.contains(path) && !path.contains(swept) && path != TInstallationLock::FileName &&
                !(recorded.size() > 1 && path.startsWith("versions/")))
                left << path;
        return left;
    }

    // Waits until the program has written line on its standard output.
    static bool waitForLine(QProcess& program, const QByteArray& line) {
        QByteArray output;
        QDeadlineTimer deadline(runTimeoutMs);
        program.waitForStarted(runTimeoutMs);
        while (!output.contains(line) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            output += program.readAllStandardOutput();
        }
        return output.contains(line);
    }

    // The display setup's window shows on goes away (the X server ends)
    // while a run waits at a step on the disk: as it stages a first
    // installation, and once it has passed its commit point; or while the
    // run goes on staging a large file. Setup ends
    // without a crash, as Qt ends a program that lost its display, and what
    // it leaves is what a killed run leaves: every file in place recorded or
    // a leftover the sweep knows. The next setup run and the uninstaller
    // then clear everything.
    void setupLosesItsDisplay_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("file"); // below the install folder
        QTest::addColumn<bool>("going");   // the run goes on past the step
        QTest::newRow("first install, as it stages") << "begun"
                                                     << "versions/.setupdata-*/sub/a.dat" << false;
        QTest::newRow("first install, as it installs") << "placed"
                                                       << "sub/a.dat" << false;
        QTest::newRow("first install, going on staging a large file")
            << "begun"
            << "versions/.setupdata-*/large.dat" << true;
    }
    void setupLosesItsDisplay() {
        QFETCH(QString, step);
        QFETCH(QString, file);
        QFETCH(bool, going);
        WmDisplay display(QSize(1024, 768), sandbox.path(QString("display-%1").arg(++count)));
        QString whyNot;
        if (!display.start(&whyNot)) QSKIP(qPrintable(whyNot));
        const DemoPackage demo = writtenPackage("1.3", [going](DemoPackage& package) {
            if (!going) return;
            package.files.prepend({"large.dat", QByteArray(), QString(), false});
            package.unwritten << "large.dat";
            package.listedDigests["large.dat"] = DemoPackage::md5OfZeros(largeFileSize);
        });
        if (going) QVERIFY(writeSparseFile(demo.swdataPath("large.dat"), largeFileSize));
        QProcess setup;
        setup.setProcessEnvironment(display.environment());
        QStringList arguments{"setup", demo.folder, step, installFolder() + "/" + file};
        if (going) arguments << "going";
        setup.start(DISPLAY_RUN_PROGRAM, arguments);
        if (!waitForLine(setup, "at the step")) {
            setup.kill();
            setup.waitForFinished(runTimeoutMs);
            QFAIL(qPrintable(QString("exit %1: ").arg(setup.exitCode()) + setup.readAllStandardError() +
                             setup.readAllStandardOutput()));
        }
        display.endServer();
        QVERIFY(setup.waitForFinished(runTimeoutMs));
        const QByteArray said = setup.readAllStandardError();
        QVERIFY2(setup.exitStatus() == QProcess::NormalExit, said.constData());
        QCOMPARE(setup.exitCode(), 1);
        QCOMPARE(filesNeitherRecordedNorSwept(), QStringList());

        TStartChoices choices;
        choices.startMenuField = "/Hovrik/Demo";
        QCOMPARE(run(choices, {}, {}, "1.3"), TSoftwareUpdate::Outcome::Success);
        QCOMPARE(leftovers(), QStringList());
        uninstall(true, false);
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(filesIn(installFolder()),
                 QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // The same for the uninstaller, whose display goes while the package's
    // removal program runs: it ends without a crash, its record still names
    // every file in place, and the next uninstall removes them.
    void uninstallLosesItsDisplay() {
        const QString flag = sandbox.path("removal-may-end");
        installWithRemovalWaitingFor(flag);
        if (QTest::currentTestFailed()) return;
        WmDisplay display(QSize(1024, 768), sandbox.path(QString("display-%1").arg(++count)));
        QString whyNot;
        if (!display.start(&whyNot)) QSKIP(qPrintable(whyNot));
        QProcess uninstaller;
        uninstaller.setProcessEnvironment(display.environment());
        uninstaller.start(DISPLAY_RUN_PROGRAM, {"uninstall", uninstallFolder()});
        const bool removalRuns =
            QTest::qWaitFor([this] { return readFile(marker()).endsWith("remove\n"); }, runTimeoutMs);
        display.endServer();
        const bool ended = uninstaller.waitForFinished(runTimeoutMs);
        QVERIFY(writeFile(flag, ""));
        QVERIFY(removalRuns);
        QVERIFY(ended);
        QVERIFY2(uninstaller.exitStatus() == QProcess::NormalExit,
                 uninstaller.readAllStandardError().constData());
        QCOMPARE(uninstaller.exitCode(), 1);
        QCOMPARE(filesNeitherRecordedNorSwept(), QStringList());

        uninstall(true, false);
        QCOMPARE(filesIn(installFolder()),
                 QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // A run killed as it installs its payload (its process ends as a file
    // takes its place) leaves every file that is in place recorded, so that
    // the uninstaller removes them all: those of a first installation, and
    // those of an update with what is left of the earlier installation's.
    void filesOfAKilledRunAreRecorded_data() {
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("file"); // below the install folder
        QTest::newRow("install killed as its second file is placed") << false << "sub/a.dat";
        QTest::newRow("update killed as its last file is placed") << true << "sub/c.dat";
    }
    void filesOfAKilledRunAreRecorded() {
        QFETCH(bool, previous);
        QFETCH(QString, file);
        if (previous) install();
        if (QTest::currentTestFailed()) return;
        const DemoPackage killed = writtenPackage("1.3", [](DemoPackage& demo) {
            demo.files.append({"sub/c.dat", "gamma", QString(), false});
        });
        killRunAt(killed, "placed", installFolder() + "/" + file);
        if (QTest::currentTestFailed()) return;
        QVERIFY(QFile::exists(installFolder() + "/" + file));
        QStringList recorded;
        for (const QString& entry : TSoftware(installFolder() + "/launcher.ini").files)
            recorded << entry.mid(1);
        for (const QString& path : filesIn(installFolder()))
            if (!path.startsWith("uninstall/") && !path.startsWith("versions/") && path != "launcher.ini" &&
                path != TInstallationLock::FileName)
                QVERIFY2(recorded.contains(path), qPrintable(path + " is in place and not recorded"));

        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(filesIn(installFolder()),
                 QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
    }

    // A run killed as it makes its menu entries, stages its payload or
    // installs it leaves a new file not yet in its place there: in the all
    // users' menu folder beside the entries, in its staging folder beside
    // the staged copies, in a folder of the payload beside its files. The
    // staging folder has a name the sweep knows: a first installation
    // killed there leaves no record, and the next setup run clears it whole
    // all the same, also one that then succeeds and keeps its staged copies
    // as its version's. The uninstaller clears them too, and then takes the
    // menu folders away as well.
    void leftoversBesideEntriesAndStagedCopiesAreCleared_data() {
        QTest::addColumn<bool>("previous");   // killed as it updates an installation, else as it installs
        QTest::addColumn<QString>("file");    // below the root: the run is killed as it begins it
        QTest::addColumn<bool>("setupFirst"); // then setup and the uninstaller, else the uninstaller alone
        QTest::addColumn<bool>("recorded");   // the killed run had recorded its installation
        const QString entry = "programs-common/Hovrik/Demo/Demo.desktop";
        const QString staged = "programfiles/Hovrik/Demo/versions/.setupdata-*/sub/a.dat";
        const QString installed = "programfiles/Hovrik/Demo/sub/a.dat";
        const QString deeper = "programfiles/Hovrik/Demo/sub/deep/b.dat";
        QTest::newRow("killed as it makes a menu entry, then setup") << true << entry << true << true;
        QTest::newRow("killed as it makes a menu entry, then uninstall") << true << entry << false << true;
        QTest::newRow("update killed as it stages a payload file, then setup")
            << true << staged << true << true;
        QTest::newRow("first install killed as it stages a payload file, then setup")
            << false << staged << true << false;
        QTest::newRow("update killed as it installs a file in a folder, then setup")
            << true << installed << true << true;
        QTest::newRow("update killed as it installs a file in a folder, then uninstall")
            << true << deeper << false << true;
        QTest::newRow("first install killed as it installs a file in a folder, then setup")
            << false << deeper << true << true;
        QTest::newRow("first install killed as it installs a file in a folder, then uninstall")
            << false << installed << false << true;
    }
    void leftoversBesideEntriesAndStagedCopiesAreCleared() {
        QFETCH(bool, previous);
        QFETCH(QString, file);
        QFETCH(bool, setupFirst);
        QFETCH(bool, recorded);
        if (previous) install();
        if (QTest::currentTestFailed()) return;
        killRunAt(writtenPackage("1.3"), "begun", sandbox.root() + "/" + file);
        if (QTest::currentTestFailed()) return;
        const int left = leftovers().indexOf(unplacedFor(file));
        QVERIFY2(left >= 0, qPrintable(leftovers().join('\n')));
        // What the sweep names: the staging folder whole, else the file.
        const QString leftover = sandbox.root() + "/" + leftovers().at(left);
        const QRegularExpressionMatch staging =
            QRegularExpression("^.*/versions/\\.setupdata-[0-9a-z]+(?=/)").match(leftover);
        const QString cleared = staging.hasMatch() ? staging.captured() : leftover;
        QCOMPARE(QFileInfo::exists(installFolder() + "/launcher.ini"), recorded);
        QCOMPARE(filesNeitherRecordedNorSwept(), QStringList());

        if (setupFirst) {
            QStringList lines;
            TStartChoices choices;
            choices.startMenuField = "/Hovrik/Demo";
            QCOMPARE(run(choices, {}, {}, "1.3", &lines), TSoftwareUpdate::Outcome::Success);
            QCOMPARE(leftovers(), QStringList());
            QVERIFY2(lines.contains("Left by a run that did not end, removed: " + cleared),
                     qPrintable(lines.join('\n')));
            QCOMPARE(filesIn(menuFolder()), QStringList({"Demo.desktop", "Uninstall.desktop"}));
            QCOMPARE(QDir(installFolder() + "/versions")
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     previous ? QStringList({"1.2", "1.3"}) : QStringList{"1.3"});
        }
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
        QCOMPARE(filesIn(installFolder()),
                 QStringList({"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"}));
    }

    // An update that cannot remove some of the earlier menu entries (every
    // 100th of 3,000) keeps them recorded from before it makes its first new
    // entry: killed as it makes them, it leaves every entry in place named in
    // the record, and once they may go, a later run and the uninstaller
    // leave none.
    void entriesNotRemovedStayRecordedThroughAKilledUpdate_data() {
        QTest::addColumn<int>("made"); // new entries made before the kill, "Uninstall" the first
        QTest::newRow("killed after its first new entry") << 1;
        QTest::newRow("killed after its 1,500th new entry") << 1500;
        QTest::newRow("killed after its 2,999th new entry") << 2999;
    }
    void entriesNotRemovedStayRecordedThroughAKilledUpdate() {
        QFETCH(int, made);
        constexpr int entries = 3000;
        if (::geteuid() != 0) QSKIP("needs root");
        // Where it can be mounted, a menu folder whose syncs take no time.
        const SmallFileSystem quick(sandbox.root() + "/programs-common", "size=64m,mode=0755");
        const auto withEntries = [](const QString& stem) { return manyEntries(stem, entries); };
        install(true, withEntries("Old"));
        if (QTest::currentTestFailed()) return;
        const QStringList stuck = oldEntries(entries, 100);
        ImmutableFiles stay(stuck);
        if (!stay.isSet()) QSKIP(qPrintable(stay.reason()));

        const QString last = made == 1 ? "Uninstall" : QString("New%1").arg(made - 2);
        killRunAt(writtenPackage("1.3", withEntries("New")), "placed",
                  menuFolder() + "/" + last + ".desktop");
        if (QTest::currentTestFailed()) return;
        QSet<QString> recorded;
        for (const TLink& link : TStartMenu(installFolder() + "/launcher.ini").links)
            recorded.insert(HDesktopEntry::FileName(link));
        const QStringList inPlace = filesIn(menuFolder());
        QCOMPARE(inPlace.size(), stuck.size() + made);
        for (const QString& entry : inPlace)
            QVERIFY2(recorded.contains(menuFolder() + "/" + entry), qPrintable(entry + " is not recorded"));

        stay.release();
        TStartChoices choices;
        choices.startMenuField = "/Hovrik/Demo";
        QCOMPARE(run(choices, {}, {}, "1.4"), TSoftwareUpdate::Outcome::Success);
        QCOMPARE(filesIn(menuFolder()), QStringList({"Demo.desktop", "Uninstall.desktop"}));
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // A run that ended but could not remove the earlier uninstaller it had
    // kept aside leaves that beside its own. The next setup run takes it
    // away, also one that then fails: it never goes back over the
    // uninstaller the record was written with.
    void keptUninstallerOfARunThatEndedIsNotPutBack() {
        install();
        const QByteArray earlier = readFile(uninstallFolder() + "/uninstall");
        const QByteArray newer = "#!/bin/sh\n# 1.3\nexit 0\n";
        TStartChoices choices;
        choices.startMenuField = "/Hovrik/Demo";
        const auto newerUninstaller = [&newer](DemoPackage& demo) { demo.uninstaller = newer; };
        QCOMPARE(run(choices, newerUninstaller, {}, "1.3"), TSoftwareUpdate::Outcome::Success);
        const QString kept = uninstallFolder() + "/.kept-0ended-uninstall";
        QVERIFY(writeFile(kept, earlier, true));

        QStringList lines;
        const auto wrongDigest = [](DemoPackage& demo) { demo.listedDigests["sub/a.dat"] = "0"; };
        QCOMPARE(run(choices, wrongDigest, {}, "1.4", &lines), TSoftwareUpdate::Outcome::Failed);
        QCOMPARE(readFile(uninstallFolder() + "/uninstall"), newer);
        QVERIFY(!QFileInfo::exists(kept));
        QVERIFY2(lines.contains("Left by a run that did not end, removed: " + kept),
                 qPrintable(lines.join('\n')));
        QCOMPARE(TIniFile(installFolder() + "/launcher.ini").ReadString("localVersion", "version", "-"),
                 QString("1.3"));
    }

    // As root, the sweep leaves a folder another account may change as it
    // is, as it leaves the removal store: a name there that looks like a
    // killed run's may be that account's, and what stands at it could
    // change under root's hands. The run names the folder.
    void leftoversInFoldersOthersMayChangeStay_data() {
        QTest::addColumn<QString>("folder"); // below the root
        QTest::addColumn<QString>("name");   // the file a killed run would have left names there
        QTest::addColumn<bool>("givenAway"); // else writable by others
        const QString uninstall = "programfiles/Hovrik/Demo/uninstall";
        const QString versions = "programfiles/Hovrik/Demo/versions";
        const QString staging = versions + "/1.2/sub";
        const QString menu = "programs-common/Hovrik/Demo";
        QTest::newRow("uninstall/, writable by others") << uninstall << "uninstall" << false;
        QTest::newRow("uninstall/, another account's") << uninstall << "uninstall" << true;
        QTest::newRow("a staging folder, writable by others") << staging << "a.dat" << false;
        QTest::newRow("versions/, another account's") << versions << "1.2" << true;
        QTest::newRow("the all users' menu folder, writable by others") << menu << "Demo.desktop" << false;
    }
    void leftoversInFoldersOthersMayChangeStay() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, givenAway);
        if (::geteuid() != 0) QSKIP("needs root");
        install();
        const QString path = sandbox.root() + "/" + folder;
        if (givenAway)
            QVERIFY(sandbox.giveToTheUser(path));
        else
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0757), 0);
        QStringList planted{".installing-0theirs-" + name, ".kept-0theirs-" + name};
        if (folder.endsWith("/versions")) planted << TRunLeftovers::StagingStem + "0theirs/uninstall";
        for (const QString& file : planted)
            QVERIFY(writeFile(path + "/" + file, "theirs"));

        QStringList lines;
        TStartChoices choices;
        choices.startMenuField = "/Hovrik/Demo";
        const auto wrongDigest = [](DemoPackage& demo) { demo.listedDigests["sub/a.dat"] = "0"; };
        QCOMPARE(run(choices, wrongDigest, {}, "1.3", &lines), TSoftwareUpdate::Outcome::Failed);
        for (const QString& file : planted)
            QCOMPARE(readFile(path + "/" + file), QByteArray("theirs"));
        QVERIFY2(lines.contains("Not cleared, another account may change the folder: " + path),
                 qPrintable(lines.join('\n')));
    }

    // Without files of its own in the folder "All Files" asks nothing; a
    // maker's folder that still holds something of another product stays.
    void othersStay() {
        install();
        QVERIFY(writeFile(makerFolder() + "/Other/other.cfg", "other"));
        QVERIFY(writeFile(menuMakerFolder() + "/Other/Other.desktop", "[Desktop Entry]\n"));
        Tuninstaller_form form(uninstallFolder());
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(installFolder()));
        QVERIFY(!QFileInfo::exists(menuFolder()));
        QCOMPARE(folderTree(makerFolder()), QStringList({"Other", "Other/other.cfg"}));
        QCOMPARE(folderTree(menuMakerFolder()), QStringList({"Other", "Other/Other.desktop"}));
    }

    // Root removing the entries in the menu of the user it works for leaves
    // that to a process of the user: the entries and their emptied folders
    // go, and a folder of root's that the user swaps in for a folder of
    // their menu while the removal runs loses nothing.
    void userMenuEntriesGoAsTheUser_data() {
        QTest::addColumn<bool>("swapping");
        QTest::newRow("the user's folders as they are") << false;
        QTest::newRow("folder and link swapped while the removal runs") << true;
    }
    void userMenuEntriesGoAsTheUser() {
        QFETCH(bool, swapping);
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedSudo sudo;
        const QString programs = sandbox.root() + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        install(true, {}, false);
        QCOMPARE(ownerOf(programs + "/Hovrik/Demo/Demo.desktop"), (long long)unprivilegedUid);
        const QString roots = sandbox.root() + "/roots";
        const QStringList rootsFiles{"Demo/Demo.desktop", "Demo/Uninstall.desktop"};
        for (const QString& file : rootsFiles)
            QVERIFY(writeFile(roots + "/" + file, "root's"));

        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "startMenu_chkbx")->setChecked(true);
        {
            std::unique_ptr<LinkSwapper> swapper;
            if (swapping) {
                swapper = std::make_unique<LinkSwapper>(QStringList{programs + "/Hovrik"}, roots);
                QVERIFY(swapper->waitForASwap(60000));
            }
            child<QPushButton>(form, "uninstall_btn")->click();
            if (swapping) QVERIFY(swapper->swaps() > 0);
        }
        if (!swapping) {
            QCOMPARE(asked, QStringList{"Finished."});
            QVERIFY2(!logLines(form).join('\n').contains("Error"), qPrintable(logLines(form).join('\n')));
            QCOMPARE(folderTree(programs), QStringList());
        } else if (asked != QStringList{"Finished."}) {
            // Entries the swaps kept from going are named at the end, each
            // with why, and stay recorded: every one still in place.
            QCOMPARE(asked.size(), 1);
            const QString folder = programs + "/Hovrik/Demo";
            QSet<QString> named;
            for (const QString& line : asked.first().split('\n', Qt::SkipEmptyParts))
                if (line != entriesNotRemoved && line != entriesNotOnDisk)
                    named.insert(folder + "/" + line.section(": ", 0, 0));
            QVERIFY2(!named.isEmpty(), qPrintable(asked.first()));
            QCOMPARE(recordedEntries(), named);
            for (const QString& entry : filesIn(folder))
                QVERIFY2(named.contains(folder + "/" + entry), qPrintable(entry + " is not recorded"));
        }
        QCOMPARE(folderTree(roots), QStringList({"Demo", rootsFiles.at(0), rootsFiles.at(1)}));
        for (const QString& file : rootsFiles) {
            QCOMPARE(readFile(roots + "/" + file), QByteArray("root's"));
            QCOMPARE(ownerOf(roots + "/" + file), 0LL);
        }
        QCOMPARE(ownerOf(roots + "/Demo"), 0LL);
    }

    // Entries in a user's own menu go as that user when another user removes
    // the installation: that user alone may change their folder. Those not
    // even that user may remove are named at the end and stay recorded.
    void anotherUsersEntries_data() { addMenuFolderRows(); }
    void anotherUsersEntries() {
        QFETCH(bool, openToTheirUser);
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const QString programs = sandbox.root() + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        {
            const ScopedSudo first;
            install(true, {}, false);
        }
        const QString folder = programs + "/Hovrik/Demo";
        const QStringList theirs{folder + "/Uninstall.desktop", folder + "/Demo.desktop"};
        if (!openToTheirUser) QVERIFY(closeToItsOwner(folder));

        const ScopedSudo second(otherUnprivilegedUid);
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "startMenu_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
        if (openToTheirUser) {
            QCOMPARE(asked, QStringList{"Finished."});
            QCOMPARE(folderTree(programs), QStringList());
            return;
        }
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(entriesNotRemoved + "\nUninstall.desktop: "),
                 qPrintable(asked.first()));
        const QString lines = logLines(form).join('\n');
        for (const QString& entry : theirs) {
            QCOMPARE(ownerOf(entry), (long long)unprivilegedUid);
            QVERIFY2(lines.contains("Start-menu entry not removed, stays recorded: " + entry + ": "),
                     qPrintable(lines));
        }
        QCOMPARE(recordedEntries(), QSet<QString>(theirs.cbegin(), theirs.cend()));
    }

    // The entries of a sudo user whose account was deleted since, beside
    // those of a sudo user who is still there and those of all users. No
    // process of that account can remove them and none can race root in its
    // folders: root removes them, on the handles below the Programs folder
    // they lie in, where its home was kept; where it was removed with them,
    // they are gone already. The run, "All Files" ticked, ends "Finished."
    // with nothing of the installation left. A folder of theirs that another
    // account owns now keeps them: they are named and stay recorded.
    void entriesOfADeletedAccountGo_data() {
        QTest::addColumn<QString>("home"); // of the deleted account
        QTest::newRow("its home kept") << "kept";
        QTest::newRow("its home removed") << "removed";
        QTest::newRow("its folder another account's since") << "another's";
    }
    void entriesOfADeletedAccountGo() {
        QFETCH(QString, home);
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const QString programs = sandbox.root() + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        {
            const ScopedSudo first;
            install(true, {}, false);
        }
        if (QTest::currentTestFailed()) return;
        const unsigned deleted = accountlessUid();
        const QString theirs = programs + "/Deleted/Demo";
        const QString allUsers = menuFolder();
        TStartMenu record(installFolder() + "/launcher.ini");
        for (const TLink& link : QVector<TLink>(record.links)) {
            const QByteArray text = readFile(HDesktopEntry::FileName(link));
            QVERIFY(!text.isEmpty());
            TLink deletedAccounts = link;
            deletedAccounts.startDir = theirs;
            deletedAccounts.account = deleted;
            TLink allUsersEntry = link;
            allUsersEntry.startDir = allUsers;
            allUsersEntry.account = std::nullopt;
            record.links << deletedAccounts << allUsersEntry;
            QVERIFY(writeFile(HDesktopEntry::FileName(allUsersEntry), text));
            if (home != "removed") QVERIFY(writeFile(HDesktopEntry::FileName(deletedAccounts), text));
        }
        record.Save();
        if (home != "removed")
            QVERIFY(handTreeTo(programs + "/Deleted", home == "kept" ? deleted : unprivilegedUid));

        const ScopedSudo second(otherUnprivilegedUid);
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        QVERIFY(child<QCheckBox>(form, "startMenu_chkbx")->isChecked());
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
        const QString lines = logLines(form).join('\n');
        if (home != "another's") {
            QCOMPARE(asked, QStringList{"Finished."});
            QVERIFY2(!lines.contains("Error"), qPrintable(lines));
            QCOMPARE(folderTree(programs), QStringList());
            QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
            // The record and the uninstaller went with the install folder.
            QVERIFY(!QFileInfo::exists(installFolder()));
            QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
            return;
        }
        QCOMPARE(asked.size(), 1);
        const QString why = QString("no account %1 is known, and %2 belongs to %3")
                                .arg(deleted)
                                .arg(theirs, accountText(unprivilegedUid));
        QCOMPARE(asked.first(), entriesNotRemoved + "\nUninstall.desktop: " + why + "\nDemo.desktop: " + why);
        QSet<QString> named;
        for (const QString& entry : {theirs + "/Uninstall.desktop", theirs + "/Demo.desktop"}) {
            QVERIFY(QFileInfo::exists(entry));
            named.insert(entry);
        }
        QCOMPARE(recordedEntries(), named);
        QCOMPARE(folderTree(programs), QStringList({"Deleted", "Deleted/Demo", "Deleted/Demo/Demo.desktop",
                                                    "Deleted/Demo/Uninstall.desktop"}));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
    }

    // Recorded entries the uninstaller cannot remove as it removes the
    // others. One whose name is refused today but names a file in its
    // folder (".." made "...desktop" by an earlier version) goes by that
    // file's name. One whose name leads into another folder, or whose
    // folder lies in no menu folder, stays where it is while its file is
    // there: it is named at the end, stays recorded, and the run does not
    // say "Finished.". One whose file is gone keeps nothing recorded.
    void noEntryIsPassedOver_data() {
        QTest::addColumn<QString>("folder"); // "menu" for the installation's menu folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present"); // its file
        QTest::addColumn<QString>("why");  // it stays; empty: it goes
        QTest::newRow("a name refused today") << "menu"
                                              << ".." << true << "";
        QTest::newRow("a name that leads into a folder, its file gone") << "menu"
                                                                        << "sub/Demo" << false << "";
        QTest::newRow("a name that leads into a folder")
            << "menu"
            << "sub/Demo" << true
            << "its name \"sub/Demo\" names no file in {folder}: it is left where it is";
        QTest::newRow("a folder in no menu folder")
            << "elsewhere"
            << "Demo" << true
            << "{folder} lies below no menu folder of this system: the entry is left where it is";
        QTest::newRow("a folder in no menu folder, its file gone") << "elsewhere"
                                                                   << "Demo" << false << "";
        QTest::newRow("the Programs folder itself")
            << "programs"
            << "Demo" << true
            << "{folder} lies below no menu folder of this system: the entry is left where it is";
    }
    void noEntryIsPassedOver() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, present);
        QFETCH(QString, why);
        install();
        if (QTest::currentTestFailed()) return;
        const QString place = folder == "menu"       ? menuFolder()
                              : folder == "programs" ? sandbox.root() + "/programs-common"
                                                     : sandbox.root() + "/" + folder;
        const QString file = place + "/" + name + ".desktop";
        TStartMenu record(installFolder() + "/launcher.ini");
        TLink odd = record.links.first();
        odd.startDir = place;
        odd.name = name;
        record.links << odd;
        record.Save();
        if (present) QVERIFY(writeFile(file, "[Desktop Entry]\n"));

        QString lines;
        uninstallAsOffered(&lines);
        if (why.isEmpty()) {
            QCOMPARE(asked, QStringList{"Finished."});
            QVERIFY(!HFileIO::IsThere(file));
            QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
            QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
            return;
        }
        why.replace("{folder}", place);
        QCOMPARE(asked, QStringList{entriesNotRemoved + "\n" + QFileInfo(file).fileName() + ": " + why});
        QVERIFY2(lines.contains("Start-menu entry not removed, stays recorded: " + file + ": " + why),
                 qPrintable(lines));
        QCOMPARE(readFile(file), QByteArray("[Desktop Entry]\n"));
        QCOMPARE(recordedEntries(), QSet<QString>{file});
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QVERIFY(!QFileInfo::exists(menuFolder() + "/Demo.desktop"));
    }

    // Menu entries the uninstaller could not take away for good: an entry of
    // the all users' menu it cannot remove (immutable), a sudo user's entries
    // in a menu folder that user made read-only, or entries removed from the
    // all users' menu folder whose sync failed. The run does not say
    // "Finished.": its end names each entry with why, the record names
    // exactly those entries, and it, the uninstaller and the removal entry
    // stay. A second run, the cause gone, removes them and says "Finished.".
    void entriesThatMayStayStayRecorded_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("left"); // the entries named
        QTest::newRow("an immutable entry") << "immutable" << QStringList{"Demo.desktop"};
        QTest::newRow("the user's menu folder made read-only by them")
            << "read-only" << QStringList{"Uninstall.desktop", "Demo.desktop"};
        QTest::newRow("the sync of the menu folder fails")
            << "sync" << QStringList{"Uninstall.desktop", "Demo.desktop"};
    }
    void entriesThatMayStayStayRecorded() {
        QFETCH(QString, fault);
        QFETCH(QStringList, left);
        const bool usersMenu = fault == "read-only";
        const QString menu = sandbox.root() + (usersMenu ? "/programs" : "/programs-common");
        const QString folder = menu + "/Hovrik/Demo";
        std::optional<ScopedSudo> sudo;
        if (usersMenu) {
            if (::geteuid() != 0) QSKIP("needs root");
            if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
            sudo.emplace();
            QVERIFY(sandbox.giveToTheUser(menu));
        }
        install(true, {}, !usersMenu);
        if (QTest::currentTestFailed()) return;
        std::optional<ImmutableFiles> immutable;
        std::optional<FolderSyncFault> syncFault;
        if (fault == "immutable") {
            immutable.emplace(QStringList{folder + "/Demo.desktop"});
            if (!immutable->isSet()) QSKIP(qPrintable(immutable->reason()));
        } else if (usersMenu) {
            QVERIFY(closeToItsOwner(folder));
        } else {
            syncFault.emplace(menu, 1);
        }

        QString lines;
        uninstallAsOffered(&lines);
        if (syncFault) QCOMPARE(syncFault->struck(), folder);
        syncFault.reset();
        QCOMPARE(asked.size(), 1);
        const QString box = asked.first();
        QVERIFY2(box.startsWith((fault == "sync" ? entriesNotOnDisk : entriesNotRemoved) + '\n'),
                 qPrintable(box));
        QSet<QString> named;
        for (const QString& entry : left) {
            QString why = fault == "sync" ? "its removal may not be on the disk: cannot sync " + folder
                                          : "cannot remove " + folder + "/" + entry;
            if (usersMenu)
                why = "as " + QString::fromLocal8Bit(::getpwuid(unprivilegedUid)->pw_name) + ": " + why;
            QVERIFY2(box.contains('\n' + entry + ": " + why), qPrintable(box));
            const QString stays = fault == "sync" ? "Start-menu entry removed, stays recorded: "
                                                  : "Start-menu entry not removed, stays recorded: ";
            QVERIFY2(lines.contains(stays + folder + "/" + entry + ": " + why), qPrintable(lines));
            named.insert(folder + "/" + entry);
        }
        QVERIFY(!lines.contains("Finished"));
        QCOMPARE(recordedEntries(), named);
        for (const QString& entry : filesIn(folder))
            QVERIFY2(named.contains(folder + "/" + entry), qPrintable(entry + " is not recorded"));
        QCOMPARE(TSoftware(installFolder() + "/launcher.ini").files, QStringList());
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(fileMode(uninstallFolder() + "/uninstall"), 0755);

        if (immutable) immutable->release();
        if (usersMenu)
            QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner));
        asked.clear();
        uninstallAsOffered();
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(folderTree(menu), QStringList());
    }

    // An update without menu entries over many old ones, some of which it
    // cannot remove, keeps those recorded: the uninstaller offers their
    // removal and, once they may go, leaves none.
    void entriesAnUpdateWithoutEntriesLeavesStayRecorded() {
        constexpr int entries = 200;
        install(true, manyEntries("Old", entries));
        if (QTest::currentTestFailed()) return;
        const QStringList stuck = oldEntries(entries, 20);
        ImmutableFiles stay(stuck);
        if (!stay.isSet()) QSKIP(qPrintable(stay.reason()));

        TStartChoices choices;
        choices.startMenuEnabled = false;
        choices.startMenuField = "/Hovrik/Demo";
        QCOMPARE(run(choices, {}, {}, "1.3"), TSoftwareUpdate::Outcome::Success);
        QStringList inPlace;
        for (const QString& entry : filesIn(menuFolder()))
            inPlace << menuFolder() + "/" + entry;
        QCOMPARE(QSet<QString>(inPlace.cbegin(), inPlace.cend()),
                 QSet<QString>(stuck.cbegin(), stuck.cend()));
        QCOMPARE(recordedEntries(), QSet<QString>(stuck.cbegin(), stuck.cend()));

        stay.release();
        asked.clear();
        Tuninstaller_form form(uninstallFolder());
        const QCheckBox* entriesBox = child<QCheckBox>(form, "startMenu_chkbx");
        QVERIFY(entriesBox->isEnabled());
        QVERIFY(entriesBox->isChecked());
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // The menu folders above the entries' folder that their removal leaves
    // empty go too, whoever made them; one that holds another's entries stays.
    void emptiedMenuFoldersGo_data() {
        QTest::addColumn<bool>("allUsers"); // else the menu of the sudo user
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("others"); // an entry of another product, below the menu folder
        QTest::addColumn<QStringList>("stays");
        QTest::newRow("another maker's folder") << true << "/Acme/Demo" << QString() << QStringList();
        QTest::newRow("two folders above") << true << "/Acme/Tools/Demo" << QString() << QStringList();
        QTest::newRow("beside another product")
            << true << "/Acme/Tools/Demo"
            << "Acme/Other.desktop" << QStringList{"Acme", "Acme/Other.desktop"};
        QTest::newRow("two folders above in the user's menu")
            << false << "/Acme/Tools/Demo" << QString() << QStringList();
    }
    void emptiedMenuFoldersGo() {
        QFETCH(bool, allUsers);
        QFETCH(QString, field);
        QFETCH(QString, others);
        QFETCH(QStringList, stays);
        const QString menu = sandbox.root() + (allUsers ? "/programs-common" : "/programs");
        std::optional<ScopedSudo> sudo;
        if (!allUsers) {
            if (::geteuid() != 0) QSKIP("needs root");
            if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
            sudo.emplace();
            QVERIFY(sandbox.giveToTheUser(menu));
        }
        if (!others.isEmpty()) QVERIFY(writeFile(menu + "/" + others, "[Desktop Entry]\n"));
        TStartChoices choices;
        choices.startMenuField = field;
        choices.allUsers = allUsers;
        QCOMPARE(run(choices), TSoftwareUpdate::Outcome::Success);
        QVERIFY(QFileInfo::exists(menu + field + "/Demo.desktop"));
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(folderTree(menu), stays);
    }

    // The uninstall programs run in the uninstaller's folder while the window
    // keeps painting; Uninstall, Cancel and the close box wait meanwhile.
    void whileAProgramRuns() {
        const QString go = sandbox.path("go");
        install(true, [&go](DemoPackage& demo) {
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/remove.sh")
                    file.content = "#!/bin/sh\npwd >> " + quotedMarker() +
                                   "\n"
                                   "n=0; while [ ! -e '" +
                                   go.toUtf8() + "' ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n+1)); done\n";
        });
        Tuninstaller_form form(uninstallFolder());
        form.show();
        bool checked = false, uninstallEnabled = true, cancelEnabled = true, closed = true;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (checked || !QFileInfo::exists(marker()) || readFile(marker()).count('\n') < 2) return;
            checked = true;
            uninstallEnabled = child<QPushButton>(form, "uninstall_btn")->isEnabled();
            cancelEnabled = child<QPushButton>(form, "cancel_btn")->isEnabled();
            closed = form.close();
            QVERIFY(writeFile(go, "go"));
        });
        probe.start(20);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(checked);
        QVERIFY(!uninstallEnabled);
        QVERIFY(!cancelEnabled);
        QVERIFY(!closed);
        QCOMPARE(readFile(marker()),
                 "install\n" + QFileInfo(uninstallFolder()).canonicalFilePath().toUtf8() + "\n");
        QCOMPARE(asked, QStringList{"Klart."}); // in the installation's language
        QVERIFY(!form.isVisible());
    }

    // Without an installation it can read the uninstaller says so, changes
    // nothing and closes. A software file of 3 GB (sparse: it takes no room)
    // is not read at all: it is named with its size, and the memory stays
    // as it was.
    void notFoundCases_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no installation") << "none";
        QTest::newRow("installPath names another folder") << "moved";
        QTest::newRow("software file too large to read") << "large";
    }

    void notFoundCases() {
        QFETCH(QString, situation);
        const QString launcher = installFolder() + "/launcher.ini";
        const qint64 size = qint64(3) << 30;
        QString expected = notFound;
        if (situation == "none") {
            QVERIFY(QDir().mkpath(uninstallFolder()));
        } else if (situation == "moved") {
            install();
            QVERIFY(QDir().mkpath(sandbox.path("elsewhere")));
            launcherValue("localVersion", "installPath", sandbox.path("elsewhere"));
        } else {
            install();
            QVERIFY(writeSparseFile(launcher, size));
            expected =
                QStringLiteral("%1 is too large: it has %2 bytes, and no file of more than %3 bytes is read")
                    .arg(launcher)
                    .arg(size)
                    .arg(qint64(64) << 20);
        }
        const QStringList before = folderTree(sandbox.root());
        const long long peakBefore = peakMemoryKb();
        Tuninstaller_form form(uninstallFolder());
        QVERIFY(form.closeOnShow());
        QCOMPARE(asked, QStringList{expected});
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
        QCOMPARE(folderTree(sandbox.root()), before);
    }

    // Recorded files, programs and menu entries are data: what leads out of
    // the install folder or the Programs folders is left alone.
    void dataIsConfined() {
        install();
        const QString outsideFile = sandbox.root() + "/programfiles/victim.txt";
        QVERIFY(writeFile(outsideFile, "keep"));
        TIniFile launcher(installFolder() + "/launcher.ini");
        const QStringList keys = launcher.ReadSection("localVersion");
        int next = 0;
        while (keys.contains(QString("fileName%1").arg(next), Qt::CaseInsensitive))
            ++next;
        launcherValue("localVersion", QString("fileName%1").arg(next), "/../../victim.txt");

        const QString outsideProgram = sandbox.root() + "/programfiles/outside.sh";
        QVERIFY(writeFile(outsideProgram, "#!/bin/sh\necho outside >> " + quotedMarker() + "\n", true));
        QVERIFY(writeFile(installFolder() + "/notes.txt", "not executable"));
        QFile startList(installFolder() + "/launcher.ini");
        QVERIFY(startList.open(QIODevice::Append));
        startList.write("file1=../outside.sh\nfile2=" + outsideProgram.toUtf8() + "\nfile3=notes.txt\n");
        startList.close();

        const QString foreignMenu = sandbox.path("foreign-menu");
        QVERIFY(writeFile(foreignMenu + "/Demo.desktop", "[Desktop Entry]\n"));
        recordDemoEntryFolder(foreignMenu);

        Tuninstaller_form form(uninstallFolder());
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QPushButton>(form, "uninstall_btn")->click();
        // The entry outside every menu stays where it is, named and recorded.
        QCOMPARE(asked,
                 QStringList{entriesNotRemoved + "\nDemo.desktop: " + foreignMenu +
                             " lies below no menu folder of this system: the entry is left where it is"});
        QCOMPARE(recordedEntries(), QSet<QString>{foreignMenu + "/Demo.desktop"});
        QCOMPARE(readFile(outsideFile), QByteArray("keep"));
        QVERIFY(logLines(form).contains("Not inside the install folder, left alone: /../../victim.txt"));
        QCOMPARE(readFile(marker()), QByteArray("install\nremove\n"));
        QVERIFY(QFile::exists(foreignMenu + "/Demo.desktop"));
        QVERIFY(!QFile::exists(menuFolder() + "/Uninstall.desktop"));
    }

    // A recorded path is walked below its folder without following a link:
    // what a link leads to stays, whatever the link's text. The menu folder
    // "Demo/link/.." is outside when link leads out, though its text names
    // Demo; an installed file below a link whose text is not UTF-8 is too.
    void recordedPathsFollowNoLink_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("menu folder behind the parent of a link") << "menu";
        QTest::newRow("installed file below a link whose text is not UTF-8") << "file";
    }
    void recordedPathsFollowNoLink() {
        QFETCH(QString, what);
        install();
        const QString outside = sandbox.path("outside-" + what);
        QVERIFY(writeFile(outside + "/sub/a.dat", "keep"));
        QVERIFY(writeFile(outside + "/Demo.desktop", "[Desktop Entry]\n"));
        const QStringList before = treeState(outside);
        if (what == "menu") {
            QVERIFY(QFile::link(outside + "/sub", menuFolder() + "/link"));
            recordDemoEntryFolder(menuFolder() + "/link/..");
        } else {
            const QByteArray install = QFile::encodeName(installFolder());
            QVERIFY(QDir(installFolder() + "/sub").removeRecursively());
            QVERIFY(::symlink("\xff", (install + "/sub").constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(outside + "/sub").constData(),
                              (install + "/\xff").constData()) == 0);
        }
        Tuninstaller_form form(uninstallFolder());
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "startMenu_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(treeState(outside), before);
        if (what == "menu") {
            // What the link leads to stays, and the entry stays named and
            // recorded.
            const QString folder = menuFolder() + "/link/..";
            QCOMPARE(asked, QStringList{entriesNotRemoved + "\nDemo.desktop: " + folder +
                                        " lies below no menu folder of this system: the entry is left where "
                                        "it is"});
            QCOMPARE(recordedEntries(), QSet<QString>{folder + "/Demo.desktop"});
            QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
            return;
        }
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QVERIFY(logLines(form).contains("Not inside the install folder, left alone: /sub/a.dat"));
    }


    // A recorded file whose folder someone removed already is gone, not
    // named as lying outside the install folder.
    void fileWhoseFolderIsGone() {
        install();
        QVERIFY(QDir(installFolder() + "/sub").removeRecursively());
        Tuninstaller_form form(uninstallFolder());
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(logLines(form).contains("Delete File: " + installFolder() + "/sub/a.dat"));
        QCOMPARE(logLines(form).filter("Not inside the install folder"), QStringList());
    }

    // Files the uninstaller could not take away for good: an installed one
    // it cannot remove (immutable, or a folder with something in it stands
    // at its name), a file of the staged copy in versions/ it cannot remove
    // (immutable, or in a folder that cannot be emptied), or all those
    // whose removal did not reach the disk because the sync of their folder
    // failed (the first, the third or the last folder synced). The run does
    // not say "Finished.": it names each file with why, keeps the record
    // naming exactly the files that may still be there, and keeps itself
    // and the removal entry. A second run, the cause gone, removes the rest
    // and says "Finished.".
    void filesThatMayStayStayRecorded_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("syncFailing");    // the folder sync that fails, -1 the last
        QTest::addColumn<QString>("stuckEntry"); // the file that stays, for "immutable" and "folder"
        QTest::newRow("an immutable file") << "immutable" << 0 << "/sub/a.dat";
        QTest::newRow("a folder in a file's place") << "folder" << 0 << "/sub/a.dat";
        QTest::newRow("an immutable staged file") << "immutable" << 0 << "/versions/1.2/sub/a.dat";
        QTest::newRow("a staged file in an immutable folder")
            << "immutable folder" << 0 << "/versions/1.2/sub/a.dat";
        QTest::newRow("the first folder sync fails") << "sync" << 1 << QString();
        QTest::newRow("the third folder sync fails") << "sync" << 3 << QString();
        QTest::newRow("the last folder sync fails") << "sync" << -1 << QString();
    }
    void filesThatMayStayStayRecorded() {
        QFETCH(QString, fault);
        QFETCH(int, syncFailing);
        QFETCH(QString, stuckEntry);
        // Files of the user keep these folders, so that each is synced
        // after the removal.
        const QStringList usersFiles{"sub/deep/user.cfg", "sub/user.cfg", "bin/user.cfg", "user.cfg"};
        if (syncFailing < 0) {
            // As many as the uninstaller syncs in the folder before the
            // software file goes.
            countSyncsBeforeTheRecordGoes(&syncFailing, [&] {
                for (const QString& file : usersFiles)
                    QVERIFY(writeFile(installFolder() + "/" + file, "user's"));
            });
            QVERIFY2(syncFailing >= 3, qPrintable(QString::number(syncFailing)));
        }
        install();
        if (QTest::currentTestFailed()) return;
        const QString launcher = installFolder() + "/launcher.ini";
        const QStringList recorded = TSoftware(launcher).files;
        const QString stuck = installFolder() + stuckEntry;
        std::unique_ptr<ImmutableFile> immutable;
        std::unique_ptr<FolderSyncFault> syncFault;
        if (fault.startsWith("immutable")) {
            QVERIFY2(QFileInfo(stuck).isFile(), qPrintable(stuck));
            immutable =
                std::make_unique<ImmutableFile>(fault == "immutable" ? stuck : QFileInfo(stuck).path());
            if (!immutable->isImmutable())
                QSKIP(qPrintable("the file system keeps no file from root: " + immutable->reason()));
        } else if (fault == "folder") {
            QVERIFY(QFile::remove(stuck));
            QVERIFY(writeFile(stuck + "/inside", "in the way"));
        } else {
            for (const QString& file : usersFiles)
                QVERIFY(writeFile(installFolder() + "/" + file, "user's"));
            syncFault = std::make_unique<FolderSyncFault>(installFolder(), syncFailing);
        }

        QString lines;
        uninstallAsOffered(&lines);
        QStringList expected; // the entries that may still be there
        if (syncFault) {
            const QString struck = syncFault->struck();
            syncFault.reset();
            QVERIFY2(!struck.isEmpty(), qPrintable(lines));
            // Those whose removal the struck folder's sync took to the disk:
            // it is the first folder above them that is still there.
            for (const QString& entry : recorded) {
                QString folder = QFileInfo(installFolder() + entry).path();
                while (!QFileInfo::exists(folder))
                    folder = QFileInfo(folder).path();
                if (QFileInfo(folder).canonicalFilePath() == struck) expected << entry;
            }
            QVERIFY2(!expected.isEmpty(), qPrintable(struck));
            QVERIFY2(lines.contains("Error: cannot sync "), qPrintable(lines));
        } else {
            expected << stuckEntry;
            const QString why = fault == "folder" ? "it is a folder" : "Operation not permitted";
            QVERIFY2(lines.contains("Not removed, stays recorded: " + stuck + ": cannot remove " + stuck +
                                    ": " + why),
                     qPrintable(lines));
        }
        // Removed where only the sync failed: said as what happened.
        const bool removed = fault == "sync";
        for (const QString& entry : expected)
            QVERIFY2(
                lines.contains((removed ? "Removed, stays recorded: " : "Not removed, stays recorded: ") +
                               installFolder() + entry + ": "),
                qPrintable(entry + "\n" + lines));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith((removed ? filesNotOnDisk : filesNotRemoved) + "\n" +
                                          installFolder() + expected.first()),
                 qPrintable(asked.first()));
        QVERIFY(!lines.contains("Finished"));
        QCOMPARE(TSoftware(launcher).files, expected);
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(fileMode(uninstallFolder() + "/uninstall"), 0755);
        // Every recorded file that is still there is named.
        for (const QString& entry : recorded)
            if (QFileInfo::exists(installFolder() + entry))
                QVERIFY2(expected.contains(entry), qPrintable(entry));

        if (immutable) immutable->release();
        if (fault == "folder") QVERIFY(QDir(stuck).removeRecursively());
        asked.clear();
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(launcher));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QStringList left{"uninstall/English.lang", "uninstall/Svenska.lang", "uninstall/uninstall"};
        if (syncFault || syncFailing > 0) left << usersFiles;
        left.sort();
        QCOMPARE(filesIn(installFolder()), left);
        QVERIFY(!QFileInfo::exists(installFolder() + "/versions"));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // A failed sync of the last removals, which no record can name any more:
    // the removal of the software file, of the removal entry, of the lock
    // file or of an emptied menu folder. Everything goes all the same, the
    // log names the failed sync, and the run does not say "Finished." but
    // that the removal may not be on the disk.
    void failedLastSyncsAreNamed_data() {
        QTest::addColumn<QString>("below");   // the folders counted, below the root
        QTest::addColumn<int>("failing");     // the sync that fails, after those before the record goes
        QTest::addColumn<QString>("removed"); // below the root
        QTest::newRow("the install folder's, after the software file")
            << "programfiles/Hovrik/Demo" << 1 << "programfiles/Hovrik/Demo/launcher.ini";
        QTest::newRow("the install folder's, after the lock file")
            << "programfiles/Hovrik/Demo" << 2 << "programfiles/Hovrik/Demo/.lock";
        QTest::newRow("the removal store's") << "uninstall-store" << 1 << "uninstall-store/Demo.ini";
        QTest::newRow("the folder of an emptied menu folder")
            << "programs-common" << 2 << "programs-common/Hovrik/Demo";
    }
    void failedLastSyncsAreNamed() {
        QFETCH(QString, below);
        QFETCH(int, failing);
        QFETCH(QString, removed);
        int before = 0;
        if (below.startsWith("programfiles")) countSyncsBeforeTheRecordGoes(&before);
        install();
        if (QTest::currentTestFailed()) return;
        const QString folder = sandbox.root() + "/" + below;
        QString lines;
        QString struck;
        {
            const FolderSyncFault fault(folder, before + failing);
            uninstallAsOffered(&lines);
            struck = fault.struck();
        }
        const QString unsynced = QFileInfo(sandbox.root() + "/" + removed).path();
        QCOMPARE(struck, unsynced);
        const QString why = "cannot sync " + unsynced + ": " + QString::fromLocal8Bit(std::strerror(EIO));
        QCOMPARE(asked, QStringList{"The uninstall is not complete: the removal of " + sandbox.root() + "/" +
                                    removed + " may not be on the disk: " + why});
        QVERIFY2(
            lines.contains(QRegularExpression("(^|\\n)Error: [^\\n]*" + QRegularExpression::escape(why))),
            qPrintable(lines));
        QVERIFY(!lines.contains("Finished"));
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(folderTree(sandbox.root() + "/programs-common"), QStringList());
    }

    // The removal entry goes last, after the record: an uninstaller ended at
    // its question about the files it did not install leaves the whole
    // installation as the removal store offers it.
    void removalEntryGoesAfterTheRecord() {
        install();
        QVERIFY(writeFile(installFolder() + "/settings.cfg", "made by the program"));
        const QString entry = sandbox.root() + "/uninstall-store/Demo.ini";
        const QString launcher = installFolder() + "/launcher.ini";
        bool offeredAtTheQuestion = false;
        onQuestion = [&](const QString& text) {
            if (text == othersQuestion(1))
                offeredAtTheQuestion = QFileInfo::exists(entry) && QFileInfo::exists(launcher) &&
                                       QFileInfo::exists(uninstallFolder() + "/uninstall");
        };
        answers[othersQuestion(1)] = mrNo;
        uninstall(true, true);
        QCOMPARE(asked, QStringList({othersQuestion(1), "Finished."}));
        QVERIFY(offeredAtTheQuestion);
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!QFileInfo::exists(launcher));
    }

    // A record that cannot be removed once every file is gone is named, and
    // the run does not say "Finished.": the software file, where it stays,
    // keeps the removal entry that offers the uninstaller again. Each is
    // made immutable once the uninstaller has checked its rights, at its
    // question about the files it did not install.
    void recordsThatCannotGoAreNamed_data() {
        QTest::addColumn<QString>("record"); // below the root
        QTest::newRow("the software file") << "programfiles/Hovrik/Demo/launcher.ini";
        QTest::newRow("the removal entry") << "uninstall-store/Demo.ini";
    }
    void recordsThatCannotGoAreNamed() {
        QFETCH(QString, record);
        install();
        QVERIFY(writeFile(installFolder() + "/settings.cfg", "made by the program"));
        const QString stuck = sandbox.root() + "/" + record;
        std::unique_ptr<ImmutableFile> immutable;
        onQuestion = [&](const QString& text) {
            if (text == othersQuestion(1)) immutable = std::make_unique<ImmutableFile>(stuck);
        };
        answers[othersQuestion(1)] = mrNo;
        uninstall(true, true);
        QVERIFY(immutable);
        if (!immutable->isImmutable())
            QSKIP(qPrintable("the file system keeps no file from root: " + immutable->reason()));
        immutable->release();
        const QString why = "cannot remove " + stuck + ": Operation not permitted";
        QCOMPARE(asked, QStringList({othersQuestion(1), "The uninstall is not complete: " + why}));
        QVERIFY(QFileInfo::exists(stuck));
        // The entry goes only after the software file.
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QCOMPARE(QFileInfo::exists(installFolder() + "/launcher.ini"), record.endsWith("launcher.ini"));
    }

    // The install folder's "Launcher.ini" and "Launcher.exe" are the
    // user's unless the record names them: an uninstall without "All Files"
    // keeps them, and "All Files" counts them in its question.
    void capitalisedLauncherFiles_data() {
        QTest::addColumn<bool>("installed"); // by the package, else by the user
        QTest::addColumn<bool>("allFiles");
        QTest::addColumn<int>("answer");
        QTest::newRow("the user's, without All Files") << false << false << int(mrNo);
        QTest::newRow("the user's, All Files but not theirs") << false << true << int(mrNo);
        QTest::newRow("the user's, All Files with theirs") << false << true << int(mrYes);
        QTest::newRow("the package's") << true << false << int(mrNo);
    }
    void capitalisedLauncherFiles() {
        QFETCH(bool, installed);
        QFETCH(bool, allFiles);
        QFETCH(int, answer);
        const QStringList launchers{"Launcher.ini", "Launcher.exe"};
        install(false, [&](DemoPackage& demo) {
            if (installed)
                for (const QString& name : launchers)
                    demo.files.append({name, "the package's", QString(), false});
        });
        if (!installed)
            for (const QString& name : launchers)
                QVERIFY(writeFile(installFolder() + "/" + name, "the user's"));
        answers[othersQuestion(2)] = answer;
        uninstall(false, allFiles);
        QStringList expected{"Finished."};
        if (allFiles) expected.prepend(othersQuestion(2));
        QCOMPARE(asked, expected);
        const bool stay = !installed && answer != mrYes;
        for (const QString& name : launchers)
            QVERIFY2(QFileInfo::exists(installFolder() + "/" + name) == stay, qPrintable(name));
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
    }

    // The uninstaller's own file that cannot be removed with "All Files" is
    // named and stays recorded, with the removal entry: once the cause is
    // gone, the uninstaller run again removes it and the folder.
    void uninstallerThatStaysIsNamed() {
        install();
        const QString uninstaller = uninstallFolder() + "/uninstall";
        const QString entry = sandbox.root() + "/uninstall-store/Demo.ini";
        ImmutableFiles stuck({uninstaller});
        if (!stuck.isSet()) QSKIP(qPrintable("the file system keeps no file from root: " + stuck.reason()));
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(asked, QStringList{filesNotRemoved + "\n" + uninstaller});
        const QString lines = logLines(form).join('\n');
        QVERIFY2(lines.contains("Not removed, stays recorded: " + uninstaller + ": cannot remove " +
                                uninstaller + ": Operation not permitted"),
                 qPrintable(lines));
        QVERIFY(!lines.contains("Finished"));
        QCOMPARE(TSoftware(installFolder() + "/launcher.ini").files, QStringList{"/uninstall/uninstall"});
        QVERIFY(QFileInfo::exists(entry));
        QCOMPARE(filesIn(installFolder()), QStringList({"launcher.ini", "uninstall/uninstall"}));

        stuck.release();
        asked.clear();
        uninstall(true, true);
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(installFolder()));
        QVERIFY(!QFileInfo::exists(entry));
    }

    // Files deep in folders leave no folder of them behind: each folder a
    // run leaves empty goes, up to the install folder, in setup as in the
    // uninstaller, also above recorded files that are gone already. Setup
    // then takes the folder without a question.
    void emptiedFolderChainsGo_data() {
        QTest::addColumn<QString>("before"); // what happens between the installation and its removal
        QTest::newRow("installed") << "";
        QTest::newRow("an update drops the deep files") << "update";
        QTest::newRow("an update killed as its last file is placed") << "killed update";
        QTest::newRow("the deep files gone with their own folders") << "own folders gone";
    }
    void emptiedFolderChainsGo() {
        QFETCH(QString, before);
        const QVector<PackageFile> deep{{"z/y/x/w/f4.dat", "f4", QString(), false},
                                        {"z/y/v/f5.dat", "f5", QString(), false}};
        const auto dataOnly = [](const QVector<PackageFile>& files) {
            return [files](DemoPackage& demo) {
                demo.files = files;
                demo.startAfterInstall.clear();
                demo.startAfterUpdate.clear();
                demo.startAfterUninstall.clear();
                demo.links.clear();
            };
        };
        const QVector<PackageFile> data{{"data/d0/x00.dat", "x00", QString(), false},
                                        {"data/d1/x03.dat", "x03", QString(), false}};
        const QVector<PackageFile> update =
            data + QVector<PackageFile>{{"data/d2/x04.dat", "x04", QString(), false},
                                        {"data/d3/x05.dat", "x05", QString(), false}};
        install(false, dataOnly(data + deep));
        if (QTest::currentTestFailed()) return;
        QVERIFY(QFileInfo::exists(installFolder() + "/z/y/x/w/f4.dat"));
        if (before == "update") {
            TStartChoices choices;
            choices.startMenuEnabled = false;
            QCOMPARE(run(choices, dataOnly(update), {}, "1.3"), TSoftwareUpdate::Outcome::Success);
            QCOMPARE(emptyFoldersIn(installFolder()), QStringList());
        } else if (before == "killed update") {
            killRunAt(writtenPackage("1.3", dataOnly(update)), "placed",
                      installFolder() + "/data/d3/x05.dat");
            if (QTest::currentTestFailed()) return;
            QVERIFY(TSoftware(installFolder() + "/launcher.ini").files.contains("/z/y/x/w/f4.dat"));
        } else if (before == "own folders gone") {
            QVERIFY(QDir(installFolder() + "/z/y/x/w").removeRecursively());
            QVERIFY(QDir(installFolder() + "/z/y/v").removeRecursively());
        }
        uninstall(false, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QCOMPARE(folderTree(installFolder()), QStringList({"uninstall", "uninstall/English.lang",
                                                           "uninstall/Svenska.lang", "uninstall/uninstall"}));

        asked.clear();
        const DemoPackage again = writtenPackage("1.4", dataOnly(data));
        Tupdate_form setup(again.folder);
        setup.show();
        child<QPushButton>(setup, "start_btn")->click();
        QVERIFY(
            QTest::qWaitFor([&] { return !setup.isVisible() || asked.contains(notEmpty); }, runTimeoutMs));
        QVERIFY2(!asked.contains(notEmpty), qPrintable(asked.join('\n')));
        QVERIFY(setup.job());
        QCOMPARE(setup.job()->Worker().outcome(), TSoftwareUpdate::Outcome::Success);
        QVERIFY(QFileInfo::exists(installFolder() + "/data/d0/x00.dat"));
    }

    // Each folder the removal may leave empty is tried once, after its
    // files, not after each of them: seen in the uninstaller's system calls.
    // A folder that stays for a file of the user's is tried once too, and
    // none above it.
    void emptiedFoldersAreTriedOnce() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed: the system calls cannot be seen");
        install(false, [](DemoPackage& demo) {
            for (int n = 0; n < 40; ++n)
                demo.files.append({QString("lang/x%1.txt").arg(n), "text", QString(), false});
            demo.files.append({"sub/deep/deeper/c.dat", "gamma", QString(), false});
        });
        if (QTest::currentTestFailed()) return;
        QVERIFY(writeFile(installFolder() + "/sub/deep/mine.txt", "the user's"));
        const QString trace = sandbox.path("removals.trace");
        QProcess run;
        run.setProcessEnvironment(tracedEnvironment());
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(strace, {"-f", "-qq", "-y", "-o", trace, "-e", "trace=rmdir,unlinkat", DISPLAY_RUN_PROGRAM,
                           "uninstall", uninstallFolder()});
        QVERIFY(run.waitForFinished(runTimeoutMs));
        const QString output = QString::fromLocal8Bit(run.readAll());
        if (run.exitCode() != 0 && output.startsWith("strace:"))
            QSKIP(qPrintable("strace cannot trace here: " + output.trimmed()));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));

        // "unlinkat(5</folder>, "name", AT_REMOVEDIR", also where strace
        // cuts the call short as another thread's comes in between.
        static const QRegularExpression removal(
            "unlinkat\\((?:\\d+|AT_FDCWD)<([^>]*)>, \"([^\"]*)\", AT_REMOVEDIR|rmdir\\(\"([^\"]*)\"");
        QMap<QString, int> tries;
        for (const QByteArray& line : readFile(trace).split('\n')) {
            const QRegularExpressionMatch match = removal.match(QString::fromUtf8(line));
            if (!match.hasMatch()) continue;
            const QString name = match.captured(3).isEmpty() ? match.captured(2) : match.captured(3);
            const QString folder = name.startsWith('/') ? name : match.captured(1) + "/" + name;
            if (folder.startsWith(installFolder() + "/")) ++tries[folder.mid(installFolder().size() + 1)];
        }
        QStringList triedMoreThanOnce;
        for (auto it = tries.cbegin(); it != tries.cend(); ++it)
            if (it.value() > 1) triedMoreThanOnce << QString("%1 %2 times").arg(it.key()).arg(it.value());
        QVERIFY2(triedMoreThanOnce.isEmpty(), qPrintable(triedMoreThanOnce.join('\n')));
        for (const char* folder : {"lang", "sub/deep/deeper", "sub/deep", "bin"})
            QVERIFY2(tries.contains(folder), folder);
        QVERIFY2(!tries.contains("sub"), "a folder above one that stays is not tried");
        QCOMPARE(filesIn(installFolder()), QStringList({"sub/deep/mine.txt", "uninstall/English.lang",
                                                        "uninstall/Svenska.lang", "uninstall/uninstall"}));
        QCOMPARE(emptyFoldersIn(installFolder()), QStringList());
    }

    // An uninstaller started while setup updates the installation leaves it
    // alone, the update's staging included, and says which run is going;
    // the update ends as it would have.
    void uninstallDuringAnUpdateWaitsItsTurn() {
        install();
        if (QTest::currentTestFailed()) return;
        std::atomic<bool> atStep{false}, goOn{false};
        const QRegularExpression staging(QRegularExpression::escape(installFolder()) +
                                         "/versions/\\.setupdata-[0-9a-z]+/sub/a\\.dat");
        DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind != TDiskStep::Kind::FileBegun || !staging.match(step.path).hasMatch()) return;
            atStep = true;
            for (int waited = 0; !goOn && waited < runTimeoutMs; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        const DemoPackage update = writtenPackage("1.3");
        TInstallJob job(update.folder, installFolder());
        job.Worker().log = [kept = runLogs.Collector()](const QStringList& batch) {
            for (const QString& line : batch)
                kept(line);
        };
        job.Software().language = "Svenska";
        TStartChoices choices;
        choices.installPath = installFolder();
        choices.startMenuField = "/Hovrik/Demo";
        job.Start(choices);
        const bool reached = QTest::qWaitFor([&] { return atStep.load(); }, runTimeoutMs);
        const auto stagings = [this] {
            return QDir(installFolder() + "/versions").entryList({".setupdata-*"}, QDir::Dirs | QDir::Hidden);
        };
        const QStringList stagedAtTheStep = stagings();
        if (reached) {
            Tuninstaller_form form(uninstallFolder());
            form.show();
            child<QPushButton>(form, "uninstall_btn")->click();
        }
        const QStringList stagedNow = stagings();
        goOn = true;
        QVERIFY(reached);
        QVERIFY(QTest::qWaitFor([&job] { return job.Worker().RunEnded(); }, runTimeoutMs));
        const TSoftwareUpdate::Outcome outcome = job.Settle();
        runLogs.Ended(outcome);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(busy) &&
                     asked.first().contains(QString(", process %1). ").arg(::getpid())),
                 qPrintable(asked.first()));
        QVERIFY(!stagedAtTheStep.isEmpty());
        QCOMPARE(stagedNow, stagedAtTheStep);
        QCOMPARE(outcome, TSoftwareUpdate::Outcome::Success);
        QCOMPARE(TIniFile(installFolder() + "/launcher.ini").ReadString("localVersion", "version", "-"),
                 QString("1.3"));
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));

        // Its turn come, it removes the installation.
        asked.clear();
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
    }

    // Of two uninstallers at once the second says which one is going and
    // removes nothing; setup started meanwhile does the same.
    void oneRunAtATime() {
        const QString flag = sandbox.path("second-run-tried");
        installWithRemovalWaitingFor(flag);
        if (QTest::currentTestFailed()) return;
        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        first.setProcessEnvironment(environment);
        first.start(DISPLAY_RUN_PROGRAM, {"uninstall", uninstallFolder()});
        QVERIFY(first.waitForStarted(runTimeoutMs));
        const qint64 firstProcess = first.processId();
        const bool removalRuns =
            QTest::qWaitFor([this] { return readFile(marker()).endsWith("remove\n"); }, runTimeoutMs);
        const QStringList before = treeState(installFolder());
        if (removalRuns) {
            Tuninstaller_form second(uninstallFolder());
            second.show();
            child<QPushButton>(second, "uninstall_btn")->click();
        }
        const QString setupRefusal = removalRuns ? refusalOfSetup() : QString();
        const QStringList during = treeState(installFolder());
        QVERIFY(writeFile(flag, ""));
        QVERIFY(removalRuns);
        QVERIFY(first.waitForFinished(runTimeoutMs));
        QCOMPARE(first.exitCode(), 0);
        const QString holder = QString("displayrun, process %1").arg(firstProcess);
        QCOMPARE(asked, QStringList{TInstallationLock::BusyText(holder)});
        QCOMPARE(setupRefusal, TInstallationLock::BusyText(holder));
        QCOMPARE(during, before);
        QCOMPARE(readFile(marker()), QByteArray("install\nremove\n"));
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
    }

    // Something other than a lock file at the lock file's name keeps every
    // run out: the uninstaller and setup say what it is and that removing
    // it lets them run, and change nothing. Once it is gone they run.
    void lockFileInTheWayIsNamedWithItsRemedy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why"); // %1: the lock file
        const QString othersMayOpen = "Cannot lock %1: it is no plain file that this account alone may open";
        QTest::newRow("a folder") << "folder"
                                  << "Cannot open %1: " + QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("a link") << "link"
                                << "Cannot open %1: it is a symbolic link";
        QTest::newRow("another account's") << "other owner" << othersMayOpen;
        QTest::newRow("readable by others") << "0644" << othersMayOpen;
    }
    void lockFileInTheWayIsNamedWithItsRemedy() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        if (kind == "other owner" && ::geteuid() != 0)
            QSKIP("needs root to give the file to another account");
        install();
        if (QTest::currentTestFailed()) return;
        const QString lockFile = installFolder() + "/" + TInstallationLock::FileName;
        const QByteArray lockName = QFile::encodeName(lockFile);
        if (kind == "folder") QVERIFY(QDir().mkpath(lockFile));
        if (kind == "link") {
            const QString target = sandbox.path("own-lock");
            QVERIFY(writeFile(target, QByteArray()));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
            QVERIFY(QFile::link(target, lockFile));
        }
        if (kind == "other owner" || kind == "0644") {
            QVERIFY(writeFile(lockFile, QByteArray()));
            QVERIFY(::chmod(lockName.constData(), kind == "0644" ? 0644 : 0600) == 0);
        }
        if (kind == "other owner")
            QVERIFY(::chown(lockName.constData(), unprivilegedUid, unprivilegedUid) == 0);
        const QString expected =
            why.arg(lockFile) +
            ". No run of setup or the uninstaller can work on this installation while it "
            "is there: removing " +
            lockFile + " lets them run again.";
        const QStringList before = treeState(installFolder());
        {
            Tuninstaller_form form(uninstallFolder());
            form.show();
            child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
            child<QPushButton>(form, "uninstall_btn")->click();
            QVERIFY(form.isVisible());
        }
        QCOMPARE(asked, QStringList{expected});
        QCOMPARE(refusalOfSetup(), expected);
        QCOMPARE(treeState(installFolder()), before);
        QVERIFY(QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));

        QVERIFY(kind == "folder" ? QDir(lockFile).removeRecursively() : QFile::remove(lockFile));
        asked.clear();
        uninstall(true, false);
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
    }

    // Folders the removal works in turn into links to outside and back all
    // the while, as a user who could change them might make them: nothing
    // outside changes, nor its owner, and a file a swap hid from the removal
    // is not taken for gone.
    void nothingOutsideChangesWhileFoldersTurnIntoLinks() {
        const QString outside = sandbox.path("outside-swapped");
        for (const char* name : {"a.dat", "b.dat", "deep/b.dat", "Deutsch.txt", "install.sh", "remove.sh",
                                 "Demo.desktop", "Uninstall.desktop", "uninstall", "English.lang"})
            QVERIFY(writeFile(outside + "/" + name, "precious"));
        const QStringList before = treeState(outside);
        for (int others = 1; others < 40; ++others)
            answers[othersQuestion(others)] = mrYes;
        const QString folder = installFolder();
        for (int round = 0; round < 3; ++round) {
            install();
            if (QTest::currentTestFailed()) return;
            Tuninstaller_form form(uninstallFolder());
            child<QComboBox>(form, "language_combo")->setCurrentIndex(0);
            child<QCheckBox>(form, "startMenu_chkbx")->setChecked(true);
            child<QCheckBox>(form, "configFiles_chkbx")->setChecked(true);
            const LinkSwapper swapper({folder + "/sub", folder + "/sub/deep", folder + "/lang",
                                       folder + "/bin", folder + "/versions/1.2",
                                       folder + "/versions/1.2/sub", menuFolder()},
                                      outside);
            // The swapper's thread may start late on a busy machine.
            QVERIFY(swapper.waitForASwap(60000));
            child<QPushButton>(form, "uninstall_btn")->click();
            QVERIFY(swapper.swaps() > 0);
            // A file or menu entry a swap kept from its removal stays
            // recorded and named.
            QVERIFY2(asked.contains("Finished.") || asked.last().startsWith(filesNotRemoved) ||
                         asked.last().startsWith(entriesNotRemoved),
                     qPrintable(asked.join('\n')));
        }
        QCOMPARE(treeState(outside), before);
    }

    // Without the right to change the removal store nothing is removed.
    // A removal entry the uninstaller may not change is refused before
    // anything is removed, saying why: the rights it lacks, or what the
    // system says when the rights are not the reason.
    void rightsRefused_data() {
        QTest::addColumn<bool>("immutable"); // the entry, else the store is a file
        QTest::newRow("the store is no folder") << false;
        QTest::newRow("the entry is immutable") << true;
    }
    void rightsRefused() {
        QFETCH(bool, immutable);
        install();
        const QString store = sandbox.root() + "/uninstall-store";
        const QString entry = store + "/Demo.ini";
        std::optional<ImmutableFiles> stuck;
        if (immutable) {
            stuck.emplace(QStringList{entry});
            if (!stuck->isSet())
                QSKIP(qPrintable("the file system keeps no file from root: " + stuck->reason()));
        } else {
            QVERIFY(QDir(store).removeRecursively());
            QVERIFY(writeFile(store, "a file"));
        }
        const QStringList before = folderTree(sandbox.root());
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked, QStringList{immutable ? "Error: cannot change " + entry + ": Operation not permitted"
                                              : rightsNeeded});
        QVERIFY(form.isVisible());
        QCOMPARE(folderTree(sandbox.root()), before);
        QVERIFY(child<QPushButton>(form, "uninstall_btn")->isEnabled());
        QVERIFY(child<QPushButton>(form, "cancel_btn")->isEnabled());
    }

    // As root, an installation in a folder another account could change,
    // or below one, is refused before anything is removed or run: that
    // account could swap what root removes and runs there.
    void installFolderOthersCanChangeIsRefused_data() {
        QTest::addColumn<bool>("givenAway"); // else writable by others
        QTest::addColumn<QString>("why");
        QTest::newRow("inside a folder the user owns") << true << " belongs to ";
        QTest::newRow("writable by others") << false << " is writable by others";
    }
    void installFolderOthersCanChangeIsRefused() {
        QFETCH(bool, givenAway);
        QFETCH(QString, why);
        if (::geteuid() != 0) QSKIP("needs root");
        install();
        const QString changed = givenAway ? makerFolder() : installFolder();
        if (givenAway)
            QVERIFY(sandbox.giveToTheUser(changed));
        else
            QCOMPARE(::chmod(QFile::encodeName(changed).constData(), 0757), 0);
        const QStringList before = treeState(sandbox.root());
        const QByteArray markerBefore = readFile(marker());
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QCheckBox>(form, "configFiles_chkbx")->setChecked(true);
        child<QPushButton>(form, "uninstall_btn")->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith("Install-Path refused: " + changed + why),
                 qPrintable(asked.first()));
        QVERIFY(form.isVisible());
        QCOMPARE(treeState(sandbox.root()), before);
        QCOMPARE(readFile(marker()), markerBefore);
        QVERIFY(child<QPushButton>(form, "uninstall_btn")->isEnabled());
    }

    // A removal program the system cannot start is named with why, and the
    // removal goes on.
    void removalProgramThatCannotStartIsNamed() {
        install(true, [](DemoPackage& demo) {
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/remove.sh") file.content = "#!/no/such/shell\n";
        });
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QPushButton>(form, "uninstall_btn")->click();
        QVERIFY(!form.isVisible());
        QVERIFY2(logLines(form).contains("Not started: bin/remove.sh: No such file or directory"),
                 qPrintable(logLines(form).join('\n')));
        QVERIFY(!QFileInfo::exists(installFolder() + "/launcher.ini"));
    }

    // The uninstall programs run as root with root's own short environment:
    // nothing else root was given reaches them.
    void uninstallProgramsGetACleanEnvironment() {
        if (::geteuid() != 0) QSKIP("needs root");
        const QString dump = sandbox.path("environment");
        QFile::remove(dump);
        install(true, [&dump](DemoPackage& demo) {
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/remove.sh")
                    file.content = "#!/bin/sh\nenv > '" + dump.toUtf8() + "'\n";
        });
        const QByteArray given = QFile::encodeName(sandbox.path("given"));
        const ScopedVariable library("LD_LIBRARY_PATH", given);
        const ScopedVariable plugins("QT_PLUGIN_PATH", given);
        const ScopedVariable settings("XDG_CONFIG_HOME", given);
        uninstall(false, false);
        const QMap<QByteArray, QByteArray> seen = environmentIn(dump);
        QVERIFY(seen.contains("PATH"));
        QCOMPARE(beyondCleanEnvironment(seen), QStringList());
        QCOMPARE(seen.value("USER"), QByteArray("root"));
    }

    // A setup program's installation says how the software itself goes.
    void setupVersionNote() {
        install();
        launcherValue("software", "setupVersion", "1");
        Tuninstaller_form form(uninstallFolder());
        QCOMPARE(logLines(form).mid(0, 3),
                 QStringList({"You can herewith uninstall the downloaded Setup Program.", "",
                              "The Software itself can only be uninstalled in "
                              "\"Startmenu->Settings->Control Panel->Software\""}));
    }

    void cancelChangesNothing() {
        install();
        const QStringList before = folderTree(sandbox.root());
        Tuninstaller_form form(uninstallFolder());
        form.show();
        child<QPushButton>(form, "cancel_btn")->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(folderTree(sandbox.root()), before);
    }
    // An ordinary user who starts the uninstaller (its menu entry) may not
    // remove the installation: the uninstaller asks for the administrator's
    // rights through pkexec, starting itself again on the same display, and
    // opens no window of its own. Only the display and its authority go
    // along: nothing else the user set (the folder map, the platform, their
    // XDG folders, a library path) reaches the program that runs as root.
    // A stand-in pkexec records what it is asked to run.
    void ordinaryUserGetsRightsThroughPkexec_data() {
        QTest::addColumn<bool>("authorityInHome"); // XAUTHORITY unset, ~/.Xauthority there
        QTest::newRow("display and authority set") << false;
        QTest::newRow("authority in the home folder") << true;
    }
    void ordinaryUserGetsRightsThroughPkexec() {
        QFETCH(bool, authorityInHome);
        if (::geteuid() != 0) QSKIP("needs root, to start the uninstaller as another user");
        install();
        const QString shared = sandbox.shareWithOtherUsers();
        const QString program = uninstallFolder() + "/uninstall";
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::copy(UNINSTALL_PROGRAM, program));
        const QString said = shared + "/pkexec-arguments";
        QFile::remove(said);
        QVERIFY(writeFile(sandbox.path("bin/pkexec"),
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + said.toUtf8() + "'\n", true));
        const QString home = shared + "/home";
        QVERIFY(QDir().mkpath(home));
        // The user's own runtime folder, here: without one their Qt program makes one in /tmp.
        const QString runtime = shared + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), unprivilegedUid, unprivilegedUid), 0);
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
        QFile::remove(home + "/.Xauthority");
        if (authorityInHome) QVERIFY(writeFile(home + "/.Xauthority", "cookie"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", sandbox.path("bin") + ":" + environment.value("PATH"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("INSTALLER_ROOT", sandbox.root());
        environment.insert("DISPLAY", ":77");
        if (authorityInHome)
            environment.remove("XAUTHORITY");
        else
            environment.insert("XAUTHORITY", "/run/user/77/Xauthority");
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/data");
        environment.insert("XDG_CONFIG_HOME", home + "/config");
        environment.insert("LD_LIBRARY_PATH", home + "/lib");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        QProcess uninstaller;
        uninstaller.setProcessEnvironment(environment);
        uninstaller.setProcessChannelMode(QProcess::MergedChannels);
        uninstaller.start("setpriv",
                          {"--reuid=" + QString::number(unprivilegedUid),
                           "--regid=" + QString::number(unprivilegedUid), "--clear-groups", "--", program});
        QVERIFY(uninstaller.waitForStarted(60000));
        const bool ended = uninstaller.waitForFinished(120000);
        if (!ended) {
            uninstaller.kill();
            uninstaller.waitForFinished(60000);
        }
        QVERIFY2(ended, "the uninstaller opened its window as the ordinary user");
        QVERIFY2(uninstaller.exitCode() == 0, uninstaller.readAll().constData());
        const QString authority = authorityInHome ? home + "/.Xauthority" : "/run/user/77/Xauthority";
        QCOMPARE(QString::fromUtf8(readFile(said)).split('\n'),
                 QStringList({"/usr/bin/env", "DISPLAY=:77", "XAUTHORITY=" + authority, program, ""}));
        // The user's own copy removed nothing.
        QVERIFY(QFile::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        QVERIFY(QFile::exists(installFolder() + "/launcher.ini"));
        QVERIFY(QFile::exists(menuFolder() + "/Uninstall.desktop"));
    }
};

PELVORA_TEST_MAIN_GUI(TestUninstallerForm)
#include "tst_uninstallerform.moc"
