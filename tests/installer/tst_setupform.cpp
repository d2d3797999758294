// The setup window on a package the test builds: what it proposes, the
// language choice, the start-menu choices, the checks of Start, whole runs
// with their outcomes, and closing it while a run goes on.

#include "accountslocks.h"
#include "demopackage.h"
#include "formsupport.h"
#include "httpserver.h"
#include "inifile.h"
#include "installationlock.h"
#include "msgdialog.h"
#include "runlogs.h"
#include "sandbox.h"
#include "syncfault.h"
#include "testmain.h"
#include "translator.h"
#include "updateform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runTimeoutMs = 120000;

// Stands in for the user at every message: records what was asked and
// answers by the message's English text.
struct Answers {
    QStringList asked;
    QVector<TMsgKind> kinds;
    QMap<QString, int> answers;

    void install() {
        TmsgDialog::setAnswerer([this](const QString& text, TMsgKind kind, const QVector<TMsgButton>&) {
            asked << text;
            kinds << kind;
            return answers.value(text, buttonless());
        });
    }
    static int buttonless() { return mrOk; }
};

const QString createFolder = "Directory does not exists! Do you want to create it?";
const QString startSoftware = "Finished! Do you want to start the Software?";
const QString openFolder = "Finished! Do you want to open the Install-Directoy?";
const QString aborted = "Download aborted!";
const QString downloadError = "Error while Downloading!";
const QString rightsNeeded =
    "To install, uninstall or update this software you need administrator privileges.";
const QString otherSoftware = "Another Software is using this Install-Path. Please choose another path.";
const QString ownFolder = "The Install-Path has can not be the same like the Directory of the Installer!";
const QString notAbsolute = "The Install-Path must be a full path, beginning with \"/\".";
const QString noMenuFolder = "Please choose a Startmenu-Directory, or do not create Startmenu-Entries.";
const QString notEmpty =
    "This Directory is not empty and holds no installation of this Software. Install into it anyway?";
const QString finished = "Finished.";
const QString entriesLeft = "These start-menu entries could not be made or removed:";
const QString foldersNotSynced =
    "These start-menu folders could not be synced to the disk: their entries may not survive a power cut.";

QStringList comboTexts(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Moves the focus away from the path field, as the user does after typing.
void leavePathField(QWidget& form) {
    QEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(child<QLineEdit>(form, "installPath_edit"), &focusOut);
}

// The folder itself and everything below it, links left out.
QStringList folderAndAllBelow(const QString& folder) {
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink()) paths << it.filePath();
    }
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(TMsgKind)

class TestSetupForm : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    RunLogs runLogs;
    Answers user;
    int count = 0;

    QString programFiles() const { return sandbox.root() + "/programfiles"; }
    QString demoFolder() const { return programFiles() + "/Hovrik/Demo"; }

    // The demo package with language files for Deutsch and Svenska; English
    // is a language of the descriptions only.
    DemoPackage package(const QString& version = "1.2") {
        DemoPackage demo(sandbox.path(QString("packages/%1-%2").arg(++count).arg(version)), version);
        return demo;
    }
    void writePackage(const DemoPackage& demo) {
        demo.write();
        QFile::remove(demo.folder + "/setupdata/English.lang");
        QVERIFY(writeLanguageFile(
            demo.folder + "/setupdata/Deutsch.lang",
            {"languageName=Deutsch", "start=Starten", "language=Sprache", "cancel=Abbrechen"}));
        QVERIFY(writeLanguageFile(demo.folder + "/setupdata/Svenska.lang",
                                  {"languageName=Svenska", "start=Starta", "language=Spr\u00e5k"}));
        demo.writeSetupFile();
    }

    // The package with the texts of the build in Svenska.
    void writePackageWithTheBuildsSvenska(const DemoPackage& demo) {
        writePackage(demo);
        const QString swedish = demo.folder + "/setupdata/Svenska.lang";
        QVERIFY(QFile::remove(swedish) && QFile::copy(QString(INSTALLER_LANG_DIR) + "Svenska.lang", swedish));
        demo.writeSetupFile();
    }

    // Shows the window, presses Start and waits for the end of the run: the
    // window closes then. False when it does not in time.
    bool runToTheEnd(Tupdate_form& form) {
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        const bool ended = QTest::qWaitFor([&form] { return !form.isVisible(); }, runTimeoutMs);
        runLogs.Keep(ended && form.job() ? form.job()->Worker().outcome() : TSoftwareUpdate::Outcome::None,
                     logLines(form));
        return ended;
    }

    // One whole run of the window, answered: create the folder, do not start
    // the program.
    void install(const DemoPackage& demo) {
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrNo;
        user.answers[openFolder] = mrNo;
        Tupdate_form form(demo.folder);
        QVERIFY(form.packageFound());
        QVERIFY(runToTheEnd(form));
    }

  private slots:
    void initTestCase() {
        QVERIFY(sandbox.isValid());
        qputenv("DEMO_MARKER", QFile::encodeName(sandbox.path("marker.txt")));
        actAsUnderSudoWhenRoot();
    }
    void cleanupTestCase() {
        TmsgDialog::setAnswerer({});
        QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList());
    }

    void init() {
        delete TTranslator::GetInstance();
        user = Answers();
        user.install();
        Tupdate_form::setFolderBrowser({});
        QDir(sandbox.root()).removeRecursively();
        QVERIFY(QDir().mkpath(sandbox.root()));
    }
    void cleanup() { runLogs.ShowIfTheTestFailed(); }

    void missingPackageEndsTheProgram() {
        Tupdate_form form(sandbox.path("no-package"));
        QVERIFY(!form.packageFound());
        QCOMPARE(user.asked, QStringList{"Setup-Information is not valid. Please download the File again."});
        QCOMPARE(user.kinds, QVector<TMsgKind>{TMsgKind::information});
    }

    // The name becomes a folder and a file name: one that is no plain name
    // makes the package invalid.
    void unsafeNameIsInvalid() {
        DemoPackage demo = package();
        demo.name = "../Demo";
        writePackage(demo);
        Tupdate_form form(demo.folder);
        QVERIFY(!form.packageFound());
        QCOMPARE(user.asked, QStringList{"Setup-Information is not valid. Please download the File again."});
    }

    void proposal() {
        DemoPackage demo = package();
        writePackage(demo);
        Tupdate_form form(demo.folder);
        QVERIFY(form.packageFound());
        QVERIFY(user.asked.isEmpty());
        QCOMPARE(form.windowTitle(), QString("Installation -- Demo 1.2"));
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(), demoFolder());
        QVERIFY(child<QLineEdit>(form, "installPath_edit")->isEnabled());
        QVERIFY(!form.job()->UpdateMode());
        QCOMPARE(child<QLineEdit>(form, "startMenu_edit")->text(), QString("/Hovrik/Demo"));
        QVERIFY(child<QRadioButton>(form, "allUser_rdio")->isChecked());
        QCOMPARE(form.size(), QSize(485, 337));
        QCOMPARE(child<QPushButton>(form, "start_btn")->geometry(), QRect(402, 304, 75, 25));
        for (const char* name :
             {"start_btn", "select_btn", "cancel_btn", "language_combo", "TntLabel2", "startMenu_chkbx",
              "startMenu_edit", "selectStartMenu_btn", "currentUser_rdio", "allUser_rdio"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
        QVERIFY(child<QCheckBox>(form, "startMenu_chkbx")->isChecked());

        // The log: description, then release notes, each block closed by an
        // empty line; with no language stored, in English.
        QCOMPARE(logLines(form), QStringList({"Software Demo", "The demo software.", "Second line.", "",
                                              "Release-Notes 1.2 :", "Version 1.2", ""}));
    }

    // English first (the programs' own, without a file here), then file
    // languages by file name, then description languages not yet listed; a
    // stored language in other letter case selects its entry.
    void languageChoice() {
        DemoPackage demo = package();
        demo.extraSetupLines << "[localVersion]"
                             << "language=deutsch";
        writePackage(demo);
        Tupdate_form form(demo.folder);
        auto* combo = child<QComboBox>(form, "language_combo");
        QCOMPARE(comboTexts(combo), QStringList({"English", "Deutsch", "Svenska"}));
        QCOMPARE(combo->currentText(), QString("Deutsch"));
        QCOMPARE(form.job()->Software().language, QString("Deutsch"));
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Starten"));
        QCOMPARE(child<QLabel>(form, "TntLabel2")->text(), QString("Sprache"));
        QCOMPARE(child<QPushButton>(form, "select_btn")->text(), QString("Select"));

        // A language with a file changes the captions, not the window's caption.
        combo->setCurrentIndex(2);
        QCOMPARE(form.job()->Software().language, QString("Svenska"));
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Starta"));
        QCOMPARE(form.windowTitle(), QString("Installation -- Demo 1.2"));

        // English always leads back to the programs' own texts.
        combo->setCurrentIndex(0);
        QCOMPARE(form.job()->Software().language, QString("English"));
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Start"));
        QCOMPARE(child<QLabel>(form, "TntLabel2")->text(), QString("Language"));
        QCOMPARE(logLines(form).mid(0, 3),
                 QStringList({"Software Demo", "The demo software.", "Second line."}));

        // Typed text is no language: the first description shows.
        combo->setEditText("Klingon");
        QCOMPARE(form.job()->Software().language, QString());
        QCOMPARE(logLines(form).mid(0, 2), QStringList({"Software Demo", "The demo software."}));
    }

    // A description language without a file changes the log only.
    void descriptionLanguageWithoutAFile() {
        DemoPackage demo = package();
        writePackage(demo);
        QVERIFY(QFile::remove(demo.folder + "/setupdata/Deutsch.lang"));
        demo.writeSetupFile();
        Tupdate_form form(demo.folder);
        auto* combo = child<QComboBox>(form, "language_combo");
        QCOMPARE(comboTexts(combo), QStringList({"English", "Svenska", "Deutsch"}));
        combo->setCurrentIndex(1);
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Starta"));
        combo->setCurrentIndex(2);
        QCOMPARE(form.job()->Software().language, QString("Deutsch"));
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Starta"));
        QCOMPARE(logLines(form).mid(0, 2), QStringList({"Software Demo", "Die Demo-Software."}));
    }

    // A user who unpacked the package links a file only root may read into
    // setupdata as a language file, or puts a pipe there: setup starts with
    // the other languages, shows none of the file's texts and names in its
    // log what it left out.
    void languageFileOtherThanPlainIsNotRead() {
        if (::geteuid() != 0) QSKIP("needs root: the file is root's alone");
        DemoPackage demo = package();
        writePackage(demo);
        const QString setupData = demo.folder + "/setupdata";
        const QString secret = sandbox.path("secret.lang");
        QVERIFY(writeLanguageFile(secret, {"languageName=Secret", "start=Geheim", "language=Geheim"}));
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        const QByteArray link = QFile::encodeName(setupData + "/Secret.lang");
        QCOMPARE(::symlink(QFile::encodeName(secret).constData(), link.constData()), 0);
        QCOMPARE(::lchown(link.constData(), unprivilegedUid, unprivilegedUid), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(setupData + "/Pipe.lang").constData(), 0666), 0);

        Tupdate_form form(demo.folder);
        QVERIFY(form.packageFound());
        QCOMPARE(comboTexts(child<QComboBox>(form, "language_combo")),
                 QStringList({"English", "Deutsch", "Svenska"}));
        QCOMPARE(child<QPushButton>(form, "start_btn")->text(), QString("Start"));
        QCOMPARE(child<QLabel>(form, "TntLabel2")->text(), QString("Language"));
        const QStringList log = logLines(form);
        QVERIFY2(log.contains(setupData + "/Secret.lang is a link: not read"), qPrintable(log.join('\n')));
        QVERIFY2(log.contains(setupData + "/Pipe.lang is no plain file: not read"),
                 qPrintable(log.join('\n')));
    }

    // The package file is read only as a plain file: a link in its place
    // makes the package invalid, whatever it points to.
    void linkedPackageFileIsInvalid() {
        DemoPackage demo = package();
        writePackage(demo);
        const QString setupFile = demo.folder + "/setupdata/setup.local";
        const QString elsewhere = sandbox.path("elsewhere-setup.local");
        QVERIFY(QFile::rename(setupFile, elsewhere));
        QVERIFY(QFile::link(elsewhere, setupFile));
        Tupdate_form form(demo.folder);
        QVERIFY(!form.packageFound());
        QCOMPARE(user.asked, QStringList{"Setup-Information is not valid. Please download the File again."});
    }

    // A language file of 3 GB (sparse: it takes no room) that the user put
    // into the package folder is not read: setup starts with the other
    // languages, names the file and its size in its log, and its memory
    // stays as it was.
    void languageFileTooLargeToReadIsNamed() {
        DemoPackage demo = package();
        writePackage(demo);
        const QString big = demo.folder + "/setupdata/English.lang";
        const qint64 size = qint64(3) << 30;
        QVERIFY(writeSparseFile(big, size));
        if (::geteuid() == 0) QVERIFY(handTreeTo(demo.folder, unprivilegedUid));
        const long long peakBefore = peakMemoryKb();
        Tupdate_form form(demo.folder);
        QVERIFY(form.packageFound());
        QVERIFY(user.asked.isEmpty());
        QCOMPARE(comboTexts(child<QComboBox>(form, "language_combo")),
                 QStringList({"English", "Deutsch", "Svenska"}));
        const QStringList log = logLines(form);
        QVERIFY2(log.contains(QStringLiteral("%1 is too large: it has %2 bytes, and no file of more than %3 "
                                             "bytes is read")
                                  .arg(big)
                                  .arg(size)
                                  .arg(qint64(64) << 20)),
                 qPrintable(log.join('\n')));
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
    }

    // A package file of 3 GB is no package: nothing of it is read, and the
    // message says why, in the language of the texts.
    void packageFileTooLargeToReadIsInvalid() {
        DemoPackage demo = package();
        writePackage(demo);
        const QString setupFile = demo.folder + "/setupdata/setup.local";
        const qint64 size = qint64(3) << 30;
        QVERIFY(writeSparseFile(setupFile, size));
        const long long peakBefore = peakMemoryKb();
        Tupdate_form form(demo.folder);
        QVERIFY(!form.packageFound());
        QCOMPARE(user.asked,
                 QStringList{QStringLiteral("Setup-Information is not valid. Please download the "
                                            "File again.\n%1 is too large: it has %2 bytes, and no "
                                            "file of more than %3 bytes is read")
                                 .arg(setupFile)
                                 .arg(size)
                                 .arg(qint64(64) << 20)});
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
    }

    // The package file is read once, whatever setup looks up in it: when the
    // window starts, for each install folder chosen, at Start and through
    // the run. As root the user's package folder is not written either.
    void packageFileIsReadOnce() {
        if (::geteuid() != 0) QSKIP("needs root: the package folder is another user's");
        DemoPackage demo = package();
        writePackage(demo);
        QVERIFY(handTreeTo(demo.folder, unprivilegedUid));
        const QString setupFile = demo.folder + "/setupdata/setup.local";
        const QStringList before = treeState(demo.folder);
        std::atomic<int> reads{0};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FileRead && step.path == setupFile) ++reads;
        });
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrNo;
        Tupdate_form form(demo.folder);
        QVERIFY(form.packageFound());
        auto* path = child<QLineEdit>(form, "installPath_edit");
        for (const QString& folder : {programFiles() + "/Other/Demo", demoFolder()}) {
            path->setText(folder);
            leavePathField(form);
        }
        QVERIFY(runToTheEnd(form));
        QCOMPARE(user.asked, QStringList({createFolder, startSoftware}));
        QCOMPARE(reads.load(), 1);
        QCOMPARE(treeState(demo.folder), before);
    }

    // A package without a name installs and later updates under one default
    // name: the folder it proposes is the one its software file claims.
    void packageWithoutANameUpdatesItsOwnInstallation() {
        DemoPackage demo = package();
        writePackage(demo);
        TIniFile(demo.folder + "/setupdata/setup.local").DeleteKey("software", "Name");
        install(demo);
        const QString folder = programFiles() + "/Hovrik/unknown";
        QCOMPARE(TIniFile(folder + "/launcher.ini").ReadString("software", "Name", "-"), QString("unknown"));
        QCOMPARE(TIniFile(folder + "/launcher.ini").ReadString("localVersion", "version", "-"),
                 QString("1.2"));

        user.asked.clear();
        Tupdate_form form(demo.folder);
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(), folder);
        QVERIFY(form.job()->UpdateMode());
        QCOMPARE(form.windowTitle(), QString("Update"));
        QVERIFY(runToTheEnd(form));
        for (const QString& refusal : {otherSoftware, downloadError, aborted})
            QVERIFY2(!user.asked.contains(refusal), qPrintable(user.asked.join('\n')));
        QVERIFY2(readFile(sandbox.path("marker.txt")).endsWith("install\nupdate\n"), "the update ran");
    }

    void startMenuChoices() {
        DemoPackage demo = package();
        writePackage(demo);
        Tupdate_form form(demo.folder);
        auto* box = child<QCheckBox>(form, "startMenu_chkbx");
        const QStringList controls{"startMenu_edit", "selectStartMenu_btn", "currentUser_rdio",
                                   "allUser_rdio"};
        box->setChecked(false);
        for (const QString& name : controls)
            QVERIFY2(!child<QWidget>(form, qPrintable(name))->isEnabled(), qPrintable(name));
        box->setChecked(true);
        for (const QString& name : controls)
            QVERIFY2(child<QWidget>(form, qPrintable(name))->isEnabled(), qPrintable(name));

        // A folder below either Programs folder shows below it and picks its
        // radio button; a folder outside both changes nothing.
        QString next;
        Tupdate_form::setFolderBrowser([&next](QWidget*, const QString&, const QString&) { return next; });
        next = sandbox.root() + "/programs/Tools/Demo";
        child<QPushButton>(form, "selectStartMenu_btn")->click();
        QCOMPARE(child<QLineEdit>(form, "startMenu_edit")->text(), QString("/Tools/Demo"));
        QVERIFY(child<QRadioButton>(form, "currentUser_rdio")->isChecked());
        next = sandbox.root() + "/programs-common/Hovrik/Other";
        child<QPushButton>(form, "selectStartMenu_btn")->click();
        QCOMPARE(child<QLineEdit>(form, "startMenu_edit")->text(), QString("/Hovrik/Other"));
        QVERIFY(child<QRadioButton>(form, "allUser_rdio")->isChecked());
        next = sandbox.path("elsewhere");
        child<QPushButton>(form, "selectStartMenu_btn")->click();
        QCOMPARE(child<QLineEdit>(form, "startMenu_edit")->text(), QString("/Hovrik/Other"));
    }

    void installFolderBrowser() {
        DemoPackage demo = package();
        writePackage(demo);
        Tupdate_form form(demo.folder);
        const QString tools = sandbox.path("tools");
        QVERIFY(QDir().mkpath(tools + "/Demo"));
        QVERIFY(
            writeFile(tools + "/Demo/launcher.ini", "[software]\nName=Demo\n[localVersion]\nversion=1.0\n"));
        QString caption;
        Tupdate_form::setFolderBrowser([&](QWidget*, const QString& text, const QString&) {
            caption = text;
            return tools;
        });
        child<QPushButton>(form, "select_btn")->click();
        QCOMPARE(caption, QString("Select the Install-Directory"));
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(), tools + "/Demo");
        QVERIFY(form.job()->UpdateMode());
        QCOMPARE(form.windowTitle(), QString("Update"));

        // A cancelled browser keeps the path and still rebuilds the job. The
        // new job may sit where the old one was: a mark left on the old one
        // tells them apart.
        Tupdate_form::setFolderBrowser([](QWidget*, const QString&, const QString&) { return QString(); });
        const QString name = form.job()->Software().name;
        form.job()->Software().name = name + " (old job)";
        child<QPushButton>(form, "select_btn")->click();
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(), tools + "/Demo");
        QCOMPARE(form.job()->Software().name, name);
    }

    // A setup program installs beside the software, without menu entries.
    void setupVersion() {
        DemoPackage demo = package();
        writePackage(demo);
        TIniFile(demo.folder + "/setupdata/setup.local").WriteString("general", "setupVersion", "1");
        QVERIFY(writeFile(demoFolder() + "_Installer/launcher.ini", "[software]\nName=Demo\n"));
        Tupdate_form form(demo.folder);
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(), demoFolder() + "_Installer");
        // The job follows the changed folder: there is an installation in it.
        QVERIFY(form.job()->UpdateMode());
        QCOMPARE(form.windowTitle(), QString("Update"));
        for (const char* name : {"startMenu_chkbx", "startMenu_edit", "selectStartMenu_btn"})
            QVERIFY2(child<QWidget>(form, name)->isHidden(), name);
        for (const char* name : {"currentUser_rdio", "allUser_rdio"}) {
            QVERIFY2(!child<QWidget>(form, name)->isHidden(), name);
            QVERIFY2(!child<QWidget>(form, name)->isEnabled(), name);
        }
        QVERIFY(!child<QCheckBox>(form, "startMenu_chkbx")->isChecked());
        Tupdate_form::setFolderBrowser(
            [this](QWidget*, const QString&, const QString&) { return sandbox.path("tools"); });
        child<QPushButton>(form, "select_btn")->click();
        QCOMPARE(child<QLineEdit>(form, "installPath_edit")->text(),
                 sandbox.path("tools") + "/Demo_Installer");
    }

    // An installation in the folder makes an update job with its choices.
    void updateMode() {
        DemoPackage demo = package("1.0");
        writePackage(demo);
        install(demo);
        QVERIFY(QFile::exists(demoFolder() + "/launcher.ini"));
        TIniFile(demoFolder() + "/launcher.ini").WriteString("localVersion", "language", "Svenska");

        DemoPackage next = package("1.2");
        writePackage(next);
        user.asked.clear();
        Tupdate_form form(next.folder);
        QCOMPARE(form.windowTitle(), QString("Update"));
        QVERIFY(form.job()->UpdateMode());
        QCOMPARE(form.job()->Software().version, QString("1.0"));
        QCOMPARE(child<QComboBox>(form, "language_combo")->currentText(), QString("Svenska"));
        // The run made the menu entries for all users: the field shows them so.
        QCOMPARE(child<QLineEdit>(form, "startMenu_edit")->text(), QString("/Hovrik/Demo"));
        QVERIFY(child<QRadioButton>(form, "allUser_rdio")->isChecked());
    }

    void wholeRun() {
        DemoPackage demo = package();
        writePackage(demo);
        install(demo);
        QCOMPARE(user.asked, QStringList({createFolder, startSoftware}));
        const TIniFile launcher(demoFolder() + "/launcher.ini");
        QCOMPARE(launcher.ReadString("localVersion", "version", ""), QString("1.2"));
        QCOMPARE(launcher.ReadString("localVersion", "installPath", ""), demoFolder());
        QVERIFY(QFile::exists(demoFolder() + "/sub/a.dat"));
        QVERIFY(QFile::exists(demoFolder() + "/uninstall/uninstall"));
        QVERIFY(QFile::exists(demoFolder() + "/uninstall/Deutsch.lang"));
        QVERIFY(QFile::exists(sandbox.root() + "/programs-common/Hovrik/Demo/Demo.desktop"));
        const TIniFile entry(sandbox.root() + "/uninstall-store/Demo.ini");
        QCOMPARE(entry.ReadString("entry", "UninstallString", ""),
                 QString("expand_sz:") + demoFolder() + "/uninstall/uninstall");
    }

    // An install folder or a start-menu folder the record would give back
    // otherwise is refused by name before the window asks to make anything.
    void foldersTheRecordCannotGiveBackAreRefused_data() {
        QTest::addColumn<QString>("blank"); // after the install folder
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("named");
        QTest::newRow("install folder") << " "
                                        << "/Hovrik/Demo"
                                        << "The install folder \"%1\"";
        QTest::newRow("start-menu folder") << ""
                                           << "/Hovrik/Demo "
                                           << "The start-menu folder \"%2\"";
    }
    void foldersTheRecordCannotGiveBackAreRefused() {
        QFETCH(QString, blank);
        QFETCH(QString, field);
        QFETCH(QString, named);
        DemoPackage demo = package("1.0");
        writePackage(demo);
        const QString path = demoFolder() + blank;
        Tupdate_form form(demo.folder);
        form.show();
        child<QLineEdit>(form, "installPath_edit")->setText(path);
        child<QLineEdit>(form, "startMenu_edit")->setText(field);
        child<QPushButton>(form, "start_btn")->click();
        QCOMPARE(user.asked,
                 QStringList{named.replace("%1", path).replace("%2", field) +
                             " has a name that begins or ends with a blank, which its record cannot keep"});
        QVERIFY(form.isVisible());
        QVERIFY(!QFileInfo::exists(programFiles()));
    }

    // A run whose menu folder could not be synced names it as an error and
    // does not say it has finished.
    void menuFolderNotSyncedIsNamed() {
        DemoPackage demo = package("1.0");
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrNo;
        const QString menu = sandbox.root() + "/programs-common/Hovrik/Demo";
        {
            const FolderSyncFault fault(menu, 1);
            Tupdate_form form(demo.folder);
            QVERIFY(runToTheEnd(form));
            QCOMPARE(fault.struck(), menu);
        }
        QCOMPARE(user.asked, QStringList({createFolder, foldersNotSynced + "\n" + menu}));
        QCOMPARE(user.kinds.last(), TMsgKind::error);
        QVERIFY(QFile::exists(menu + "/Uninstall.desktop"));
    }

    // An update whose disk fills as it records its new menu entries, once
    // the earlier ones are gone, names the entries it did not make before
    // it says that it failed.
    void entriesNotMadeForAFullDiskAreNamed() {
        const SmallFileSystem small(programFiles(), "size=4m");
        if (!small.isMounted())
            QSKIP(qPrintable("no file system of a few MB can be mounted here: " + small.reason()));
        DemoPackage demo = package("1.0");
        writePackage(demo);
        install(demo);
        if (QTest::currentTestFailed()) return;
        DemoPackage next = package("1.2");
        writePackage(next);
        user.asked.clear();
        // Full once the record naming the files in place is written.
        const QString record = demoFolder() + "/launcher.ini";
        std::atomic<int> records{0};
        std::atomic<bool> filled{false};
        const DiskStepLog steps([&](const TDiskStep& step) {
            if (step.kind == TDiskStep::Kind::FilePlaced && step.path == record && ++records == 2)
                filled = small.fillLeaving(programFiles() + "/filler", 0);
        });
        Tupdate_form form(next.folder);
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(user.asked.contains(downloadError), runTimeoutMs);
        QVERIFY(filled);
        QCOMPARE(user.asked, QStringList({entriesLeft + "\nUninstall.desktop, Demo.desktop", downloadError}));
    }

    // An update by another user that cannot make its entries in the menu
    // folder of the user who installed says so before it says it has
    // finished.
    void entriesNotMadeAreNamed() {
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const QString programs = sandbox.root() + "/programs";
        QVERIFY(sandbox.giveToTheUser(programs));
        DemoPackage demo = package("1.0");
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrNo;
        {
            Tupdate_form form(demo.folder);
            child<QRadioButton>(form, "currentUser_rdio")->setChecked(true);
            QVERIFY(runToTheEnd(form));
        }
        QCOMPARE(user.asked, QStringList({createFolder, startSoftware}));
        const QString folder = programs + "/Hovrik/Demo";
        QCOMPARE(ownerOf(folder + "/Demo.desktop"), (long long)unprivilegedUid);

        const ScopedSudo other(otherUnprivilegedUid);
        DemoPackage next = package("1.2");
        writePackage(next);
        user.asked.clear();
        user.kinds.clear();
        Tupdate_form form(next.folder);
        QVERIFY(child<QRadioButton>(form, "currentUser_rdio")->isChecked());
        QVERIFY(runToTheEnd(form));
        QCOMPARE(user.asked, QStringList({entriesLeft + "\nUninstall.desktop, Demo.desktop", startSoftware}));
        QCOMPARE(user.kinds.first(), TMsgKind::warning);
    }

    // After success the installed program is started on request: only a
    // program of the installation, without a shell, as the user who started
    // setup (as root: the one sudo names) with that user's home.
    void startAfterSuccess() {
        DemoPackage demo = package();
        const QString marker = sandbox.shareWithOtherUsers() + "/started.txt";
        demo.files[0].content = "#!/bin/sh\necho \"started $(id -u) $HOME\" >> '" + marker.toUtf8() + "'\n";
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrYes;
        Tupdate_form form(demo.folder);
        QVERIFY(runToTheEnd(form));
        QByteArray expected = "started " + QByteArray::number(::getuid()) + " " + qgetenv("HOME") + "\n";
        if (::geteuid() == 0) {
            const passwd* entry = ::getpwuid(unprivilegedUid);
            QVERIFY(entry);
            expected =
                "started " + QByteArray::number(unprivilegedUid) + " " + QByteArray(entry->pw_dir) + "\n";
        }
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), expected, 60000);
    }

    // The programs setup starts, the package's after an install or an
    // update and the installed program after either, get the standard
    // streams and none of the descriptors setup's caller left open.
    void startedProgramsGetOnlyTheStandardStreams() {
        const QString shared = sandbox.shareWithOtherUsers();
        const QString canaryFile = sandbox.path("canary");
        const CanaryDescriptor canary(canaryFile);
        QVERIFY(canary.isOpen());
        QStringList listings;
        for (const QString version : {"1.2", "1.3"}) {
            DemoPackage demo = package(version);
            const QString packageProgram = shared + "/package program " + version;
            const QString installedProgram = shared + "/installed program " + version;
            demo.files[0].content = "#!/bin/sh\n" + descriptorListing(installedProgram);
            for (PackageFile& file : demo.files)
                if (file.entry == "bin/install.sh" || file.entry == "bin/update.sh")
                    file.content += descriptorListing(packageProgram);
            writePackage(demo);
            user.answers[createFolder] = mrYes;
            user.answers[startSoftware] = mrYes;
            Tupdate_form form(demo.folder);
            QVERIFY(runToTheEnd(form));
            listings << packageProgram << installedProgram;
        }
        for (const QString& listing : listings) {
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(listing), qPrintable(listing), 60000);
            const QByteArray seen = readFile(listing);
            QVERIFY2(seen.contains(" 0 -> ") && !seen.contains(QFile::encodeName(canaryFile)),
                     qPrintable(listing + ":\n" + seen));
        }
    }

    // An ordinary account that holds an flock on the install folder and on
    // everything of the installation it can open keeps no update out.
    void locksOfAnotherAccountKeepNoUpdateOut() {
        if (::geteuid() != 0) QSKIP("needs root to hold the locks as another account");
        if (!::getpwuid(unprivilegedUid)) QSKIP("the system has no user 65534");
        sandbox.shareWithOtherUsers();
        DemoPackage demo = package();
        writePackage(demo);
        install(demo);
        const QStringList installation =
            folderAndAllBelow(demoFolder()) << sandbox.root() + "/uninstall-store/Demo.ini";
        const AnotherAccountsLocks locks(unprivilegedUid, installation);
        QVERIFY2(locks.held().contains(demoFolder()) && locks.held().contains(demoFolder() + "/launcher.ini"),
                 qPrintable(locks.held().join('\n')));

        DemoPackage next = package("1.3");
        writePackage(next);
        user.asked.clear();
        install(next);
        QCOMPARE(user.asked, QStringList{startSoftware});
        QCOMPARE(TIniFile(demoFolder() + "/launcher.ini").ReadString("localVersion", "version", ""),
                 QString("1.3"));
    }

    // Root that knows no user behind it starts nothing a user would run: it
    // only tells that the run is over.
    void nothingStartedForNoOne() {
        if (::geteuid() != 0) QSKIP("needs root");
        const ScopedVariable sudo("SUDO_UID", {}), group("SUDO_GID", {});
        DemoPackage demo = package();
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrYes;
        user.answers[openFolder] = mrYes;
        Tupdate_form form(demo.folder);
        QVERIFY(runToTheEnd(form));
        QCOMPARE(user.asked, QStringList({createFolder, finished}));
        QCOMPARE(user.kinds.last(), TMsgKind::information);
        QVERIFY(QFileInfo::exists(demoFolder() + "/launcher.ini"));
    }

    // Without a program to start the folder is offered, through xdg-open
    // when there is one, as the user.
    void openFolderAfterSuccess() {
        DemoPackage demo = package();
        demo.softwareType = 1;
        writePackage(demo);
        const QString bin = sandbox.path("bin");
        const QString marker = sandbox.shareWithOtherUsers() + "/opened.txt";
        QVERIFY(writeFile(bin + "/xdg-open", "#!/bin/sh\necho \"$(id -u) $1\" >> '" + marker.toUtf8() + "'\n",
                          true));
        user.answers[createFolder] = mrYes;
        user.answers[openFolder] = mrYes;
        {
            // Also when the run fails: the tests after this one find the real tools.
            const ScopedVariable fakeOpener("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
            Tupdate_form form(demo.folder);
            QVERIFY(runToTheEnd(form));
        }
        QCOMPARE(user.asked, QStringList({createFolder, openFolder}));
        const uid_t opener = ::geteuid() == 0 ? uid_t(unprivilegedUid) : ::getuid();
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker),
                                  QByteArray::number(opener) + " " + (demoFolder() + "/\n").toUtf8(), 60000);
    }

    void refusals_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("another product") << "other" << otherSoftware;
        QTest::newRow("another product after an update job was built") << "other later" << otherSoftware;
        QTest::newRow("the installer's own folder with a trailing slash") << "own folder" << ownFolder;
        QTest::newRow("a folder the user does not want") << "declined" << createFolder;
        QTest::newRow("removal store below a file") << "no rights" << rightsNeeded;
        // Root lacks no rights there: the system's reason is told.
        QTest::newRow("an immutable removal entry")
            << "immutable entry"
            << "Error: cannot change " + sandbox.root() +
                   "/uninstall-store/Demo.ini: Operation not permitted";
        QTest::newRow("a relative path") << "relative" << notAbsolute;
        QTest::newRow("an empty start-menu folder") << "menu empty" << noMenuFolder;
        QTest::newRow("a start-menu folder of one slash") << "menu slash" << noMenuFolder;
        QTest::newRow("a start-menu folder of blanks") << "menu blanks" << noMenuFolder;
        QTest::newRow("a folder holding other files, declined") << "other files" << notEmpty;
    }

    // A refused Start changes nothing on disk and leaves the window ready.
    void refusals() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        DemoPackage demo = package();
        writePackage(demo);
        const QByteArray otherLauncher = "[software]\nName=Other\n[localVersion]\nversion=3.0\n";
        if (situation == "other") QVERIFY(writeFile(demoFolder() + "/launcher.ini", otherLauncher));
        if (situation == "other later")
            QVERIFY(writeFile(demoFolder() + "/launcher.ini",
                              "[software]\nName=Demo\n[localVersion]\nversion=1.0\n"));
        if (situation == "no rights") QVERIFY(writeFile(sandbox.root() + "/uninstall-store", "a file"));
        const QString entry = sandbox.root() + "/uninstall-store/Demo.ini";
        const QByteArray entryBefore = "[entry]\nDisplayName=sz:Demo\n";
        std::optional<ImmutableFiles> stuck;
        if (situation == "immutable entry") {
            QVERIFY(writeFile(entry, entryBefore));
            stuck.emplace(QStringList{entry});
            if (!stuck->isSet())
                QSKIP(qPrintable("the file system keeps no file from root: " + stuck->reason()));
        }
        if (situation == "other files") QVERIFY(writeFile(demoFolder() + "/notes.txt", "mine"));
        user.answers[createFolder] = mrNo;
        // A relative path would lead below the working folder: that is the
        // sandbox's, and the user agrees to every folder there.
        const QString workingFolder = sandbox.path("working");
        const WorkingFolder working(workingFolder);
        if (situation == "relative") user.answers[createFolder] = mrYes;

        Tupdate_form form(demo.folder);
        if (situation == "other") {
            QVERIFY(!form.job()->UpdateMode());
            QCOMPARE(form.windowTitle(), QString("Installation -- Demo 1.2"));
        }
        if (situation == "other later") {
            QVERIFY(form.job()->UpdateMode());
            QVERIFY(writeFile(demoFolder() + "/launcher.ini", otherLauncher));
        }
        if (situation == "own folder") {
            child<QLineEdit>(form, "installPath_edit")->setText(demo.folder + "/");
            leavePathField(form);
        }
        if (situation == "relative") {
            child<QLineEdit>(form, "installPath_edit")->setText("Hovrik/Demo");
            leavePathField(form);
        }
        if (situation == "menu empty") child<QLineEdit>(form, "startMenu_edit")->setText("");
        if (situation == "menu slash") child<QLineEdit>(form, "startMenu_edit")->setText("/");
        if (situation == "menu blanks") child<QLineEdit>(form, "startMenu_edit")->setText("   ");
        const QByteArray launcherBefore = readFile(demoFolder() + "/launcher.ini");
        child<QPushButton>(form, "start_btn")->click();

        QCOMPARE(user.asked, QStringList{message});
        QCOMPARE(readFile(demoFolder() + "/launcher.ini"), launcherBefore);
        if (situation == "declined" || situation == "no rights" || situation == "immutable entry")
            QVERIFY(!QFileInfo::exists(demoFolder()));
        if (situation == "immutable entry")
            QCOMPARE(readFile(entry), entryBefore);
        else
            QVERIFY(!QFileInfo::exists(entry));
        if (situation == "own folder") QVERIFY(!QFileInfo::exists(demo.folder + "/launcher.ini"));
        if (situation == "relative" || situation.startsWith("menu"))
            QVERIFY(!QFileInfo::exists(demoFolder()));
        if (situation == "other files") QCOMPARE(folderTree(demoFolder()), QStringList{"notes.txt"});
        QCOMPARE(folderTree(workingFolder), QStringList());
        // No menu folder either, for all users or for the current user.
        for (const char* menu : {"/programs-common", "/programs"})
            QVERIFY2(!QFileInfo::exists(sandbox.root() + menu), menu);
        for (const char* name :
             {"start_btn", "language_combo", "TntLabel2", "installPath_edit", "select_btn"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
        QVERIFY(!child<QPushButton>(form, "cancel_btn")->text().isEmpty());
    }

    // As root, Start refuses an install folder another account could
    // change, or one below such a folder, saying which folder and why,
    // before it makes the folder or writes anything: the folder is not
    // even offered to be made. The window is ready again.
    void installFolderOthersCanChangeIsRefused_data() {
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<bool>("givenAway"); // else the maker's folder is group-writable
        QTest::addColumn<QString>("why");
        QTest::newRow("missing, in a folder the user owns") << false << true << " belongs to ";
        QTest::newRow("there, in a folder the user owns") << true << true << " belongs to ";
        QTest::newRow("there, in a group-writable folder") << true << false << " is writable by its group";
    }
    void installFolderOthersCanChangeIsRefused() {
        QFETCH(bool, folderThere);
        QFETCH(bool, givenAway);
        QFETCH(QString, why);
        if (::geteuid() != 0) QSKIP("needs root");
        DemoPackage demo = package();
        writePackage(demo);
        const QString changed = givenAway ? programFiles() : programFiles() + "/Hovrik";
        QVERIFY(QDir().mkpath(folderThere ? demoFolder() : changed));
        if (givenAway)
            QVERIFY(sandbox.giveToTheUser(changed));
        else
            QCOMPARE(::chmod(QFile::encodeName(changed).constData(), 0775), 0);
        user.answers[createFolder] = mrYes;
        Tupdate_form form(demo.folder);
        form.show();
        const QStringList before = treeState(sandbox.root()) + treeState(demo.folder);
        child<QPushButton>(form, "start_btn")->click();
        QCOMPARE(user.kinds, QVector<TMsgKind>{TMsgKind::error});
        QVERIFY2(user.asked.first().startsWith("Install-Path refused: " + changed + why),
                 qPrintable(user.asked.first()));
        QCOMPARE(treeState(sandbox.root()) + treeState(demo.folder), before);
        for (const char* name : {"start_btn", "language_combo", "installPath_edit", "select_btn"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
    }

    // As root, a folder the user makes in a sticky folder while the window
    // asks whether to make the install folder gets nothing of root's: root
    // makes each missing folder on the handle of the one above it, checked
    // right before, and refuses the user's folder, naming it. What the user
    // made stays as they made it, nothing else is made, and the window is
    // ready again.
    void folderMadeByTheUserWhileAskedGetsNothing_data() {
        QTest::addColumn<QString>("installFolder"); // below the sticky folder
        QTest::addColumn<QString>("made");          // by the user: "folder NAME" or "link NAME"
        QTest::addColumn<QString>("why");           // after "Install-Path refused: ", @ the sticky folder
        const QString user = " belongs to " + accountText(unprivilegedUid) + ", not to root.";
        QTest::newRow("a folder above the install folder") << "Hovrik/Demo"
                                                           << "folder Hovrik"
                                                           << "@/Hovrik" + user;
        QTest::newRow("the install folder itself") << "Demo"
                                                   << "folder Demo"
                                                   << "@/Demo" + user;
        QTest::newRow("a link above the install folder")
            << "Hovrik/Demo"
            << "link Hovrik"
            << "cannot open @/Hovrik/Demo: \"Hovrik\" is a link another user made.";
    }
    void folderMadeByTheUserWhileAskedGetsNothing() {
        QFETCH(QString, installFolder);
        QFETCH(QString, made);
        QFETCH(QString, why);
        if (::geteuid() != 0) QSKIP("needs root");
        DemoPackage demo = package();
        writePackage(demo);
        const QString sticky = sandbox.root() + "/tmp";
        QVERIFY(QDir().mkpath(sticky));
        QCOMPARE(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
        // A folder of root's elsewhere, where the user's link leads.
        const QString elsewhere = sandbox.root() + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        const QByteArray theirs = QFile::encodeName(sticky + "/" + made.section(' ', 1));
        QStringList afterTheUser;
        TmsgDialog::setAnswerer([&](const QString& text, TMsgKind kind, const QVector<TMsgButton>&) {
            user.asked << text;
            user.kinds << kind;
            if (text != createFolder) return int(mrOk);
            const bool done =
                made.startsWith("folder ")
                    ? ::mkdir(theirs.constData(), 0755) == 0 &&
                          ::chown(theirs.constData(), unprivilegedUid, unprivilegedUid) == 0
                    : ::symlink(QFile::encodeName(elsewhere).constData(), theirs.constData()) == 0 &&
                          ::lchown(theirs.constData(), unprivilegedUid, unprivilegedUid) == 0;
            if (!done) qWarning("the user's %s failed: %s", qPrintable(made), std::strerror(errno));
            afterTheUser = treeState(sandbox.root());
            return int(mrYes);
        });
        Tupdate_form form(demo.folder);
        child<QLineEdit>(form, "installPath_edit")->setText(sticky + "/" + installFolder);
        leavePathField(form);
        form.show();
        child<QPushButton>(form, "start_btn")->click();

        QCOMPARE(user.kinds, QVector<TMsgKind>({TMsgKind::confirmation, TMsgKind::error}));
        QCOMPARE(user.asked.value(1), "Install-Path refused: " + QString(why).replace("@", sticky));
        QVERIFY(!afterTheUser.isEmpty());
        QCOMPARE(treeState(sandbox.root()), afterTheUser);
        for (const char* name : {"start_btn", "language_combo", "installPath_edit", "select_btn"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
    }

    // An existing folder is used as it is when it is empty or holds only
    // what an uninstall keeps or a run killed as it staged left, and only
    // on the user's word when it holds files of something else. A software
    // file that is a link is none.
    void existingFolder_data() {
        QTest::addColumn<QStringList>("content");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("empty") << QStringList() << QStringList{startSoftware};
        QTest::newRow("holding other files")
            << QStringList({"notes.txt", ".hidden/x"}) << QStringList({notEmpty, startSoftware});
        QTest::newRow("what an uninstall keeps")
            << QStringList({"uninstall/uninstall", "uninstall/Deutsch.lang", "uninstall/Svenska.lang"})
            << QStringList{startSoftware};
        QTest::newRow("an uninstaller's folder holding other files")
            << QStringList({"uninstall/uninstall", "uninstall/notes.txt"})
            << QStringList({notEmpty, startSoftware});
        QTest::newRow("an uninstaller's folder beside other files")
            << QStringList({"uninstall/uninstall", "notes.txt"}) << QStringList({notEmpty, startSoftware});
        QTest::newRow("what a first install killed as it staged leaves")
            << QStringList(
                   {"versions/.setupdata-0killed/sub/a.dat", "versions/.setupdata-0killed2/uninstall"})
            << QStringList{startSoftware};
        QTest::newRow("the lock file of a killed run")
            << QStringList{TInstallationLock::FileName} << QStringList{startSoftware};
        QTest::newRow("a staged version without its installation")
            << QStringList({"versions/1.0/sub/a.dat"}) << QStringList({notEmpty, startSoftware});
        QTest::newRow("a software file that is a link to an installation")
            << QStringList({"launcher.ini -> elsewhere"}) << QStringList({notEmpty, startSoftware});
    }
    void existingFolder() {
        QFETCH(QStringList, content);
        QFETCH(QStringList, questions);
        DemoPackage demo = package();
        writePackage(demo);
        QVERIFY(QDir().mkpath(demoFolder()));
        const QString elsewhere = sandbox.path("elsewhere/launcher.ini");
        const QByteArray installation = "[software]\nName=Demo\n[localVersion]\nversion=1.0\n";
        for (const QString& file : content) {
            if (file.endsWith(" -> elsewhere")) {
                QVERIFY(writeFile(elsewhere, installation));
                QVERIFY(QFile::link(elsewhere, demoFolder() + "/" + file.section(' ', 0, 0)));
            } else if (file == TInstallationLock::FileName) {
                QVERIFY(writeFile(demoFolder() + "/" + file, QByteArray()));
                QVERIFY(::chmod(QFile::encodeName(demoFolder() + "/" + file).constData(), 0600) == 0);
            } else {
                QVERIFY(writeFile(demoFolder() + "/" + file, "mine"));
            }
        }
        user.answers[notEmpty] = mrYes;
        const QByteArray markerBefore = readFile(sandbox.path("marker.txt"));
        install(demo);
        QCOMPARE(user.asked, questions);
        QCOMPARE(TIniFile(demoFolder() + "/launcher.ini").ReadString("localVersion", "version", ""),
                 QString("1.2"));
        QVERIFY2(!QFileInfo(demoFolder() + "/launcher.ini").isSymLink(), "the link is replaced");
        QCOMPARE(readFile(sandbox.path("marker.txt")), markerBefore + "install\n");
        for (const QString& file : content) {
            // The run puts its own uninstaller and language files in place.
            if (file.endsWith(" -> elsewhere"))
                QCOMPARE(readFile(elsewhere), installation);
            else if (file.contains("/.setupdata-") || file == TInstallationLock::FileName)
                QVERIFY2(!QFileInfo::exists(demoFolder() + "/" + file), "the run clears it");
            else if (file != "uninstall/uninstall" && !file.endsWith(".lang"))
                QCOMPARE(readFile(demoFolder() + "/" + file), QByteArray("mine"));
        }
    }

    // The software file cannot be written: the error is shown and the
    // window is ready again.
    void softwareFileWriteError() {
        DemoPackage demo = package();
        writePackage(demo);
        QVERIFY(QDir().mkpath(demoFolder() + "/launcher.ini"));
        // A folder named so is no installation: the user takes the folder.
        user.answers[notEmpty] = mrYes;
        Tupdate_form form(demo.folder);
        child<QPushButton>(form, "start_btn")->click();
        QCOMPARE(user.asked.size(), 2);
        QCOMPARE(user.asked[0], notEmpty);
        QCOMPARE(user.kinds, QVector<TMsgKind>({TMsgKind::confirmation, TMsgKind::error}));
        QVERIFY(user.asked[1].contains("launcher.ini"));
        for (const char* name : {"start_btn", "language_combo", "installPath_edit", "select_btn",
                                 "startMenu_chkbx", "startMenu_edit", "selectStartMenu_btn"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
    }

    // A software file of 3 GB (sparse: it takes no room) in the install
    // folder is not read: Start names it with its size, writes nothing, and
    // the memory stays as it was.
    void softwareFileTooLargeToReadIsNamed() {
        DemoPackage demo = package();
        writePackage(demo);
        const QString launcher = demoFolder() + "/launcher.ini";
        const qint64 size = qint64(3) << 30;
        QVERIFY(writeSparseFile(launcher, size));
        const QStringList before = folderTree(sandbox.root());
        const long long peakBefore = peakMemoryKb();
        Tupdate_form form(demo.folder);
        child<QPushButton>(form, "start_btn")->click();
        QCOMPARE(user.asked,
                 QStringList{QStringLiteral("%1 is too large: it has %2 bytes, and no file of more "
                                            "than %3 bytes is read")
                                 .arg(launcher)
                                 .arg(size)
                                 .arg(qint64(64) << 20)});
        QCOMPARE(user.kinds, QVector<TMsgKind>{TMsgKind::error});
        QVERIFY(child<QPushButton>(form, "start_btn")->isEnabled());
        QCOMPARE(folderTree(sandbox.root()), before);
        QCOMPARE(QFileInfo(launcher).size(), size);
        QVERIFY2(peakMemoryKb() - peakBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peakMemoryKb() - peakBefore)));
    }

    // Cancel during a run of an update: "Aborted", then the message, and the
    // installation that was there stays as it was.
    void cancelDuringRun() {
        DemoPackage first = package("1.0");
        writePackage(first);
        install(first);
        const QByteArray launcherBefore = readFile(demoFolder() + "/launcher.ini");
        const QByteArray entryBefore = readFile(sandbox.root() + "/uninstall-store/Demo.ini");
        QVERIFY(!launcherBefore.isEmpty());

        DemoPackage next = package("1.2");
        writePackage(next);
        user = Answers();
        user.install();
        Tupdate_form form(next.folder);
        form.show();
        // The worker waits for this thread to take its first line: Cancel
        // comes before anything is committed.
        handOverInStep(form.job()->Worker());
        child<QPushButton>(form, "start_btn")->click();
        QVERIFY(!child<QPushButton>(form, "start_btn")->isEnabled());
        QVERIFY(child<QPushButton>(form, "cancel_btn")->isEnabled());
        child<QPushButton>(form, "cancel_btn")->click();
        QVERIFY(logLines(form).contains("Aborted"));
        QVERIFY(form.isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(user.asked, QStringList{aborted}, runTimeoutMs);
        QVERIFY(logLines(form).contains("Finished..."));
        QVERIFY(form.isVisible());
        QCOMPARE(readFile(demoFolder() + "/launcher.ini"), launcherBefore);
        QCOMPARE(readFile(sandbox.root() + "/uninstall-store/Demo.ini"), entryBefore);
        QCOMPARE(readFile(demoFolder() + "/sub/a.dat"), QByteArray("alpha 1.0"));
        QVERIFY2(!QFileInfo::exists(demoFolder() + "/versions/1.2"), "the stopped run's staging is gone");
        QVERIFY(QFileInfo::exists(demoFolder() + "/versions/1.0/sub/a.dat"));
        for (const char* name : {"start_btn", "language_combo", "installPath_edit", "select_btn",
                                 "startMenu_chkbx", "startMenu_edit", "currentUser_rdio", "allUser_rdio"})
            QVERIFY2(child<QWidget>(form, name)->isEnabled(), name);
        QVERIFY(!child<QPushButton>(form, "selectStartMenu_btn")->isEnabled());
    }

    // A run that fails installs nothing and says so: a digest that does
    // not match as information, a file the package lists but lacks as an
    // error.
    void failedRun_data() {
        QTest::addColumn<bool>("mismatch");
        QTest::addColumn<QString>("missing"); // in the package folder
        QTest::addColumn<TMsgKind>("kind");
        QTest::newRow("a digest that does not match") << true << "" << TMsgKind::information;
        QTest::newRow("a payload file missing") << false << "swdata/read me.txt" << TMsgKind::error;
        QTest::newRow("the uninstaller missing") << false << "setupdata/uninstall" << TMsgKind::error;
        QTest::newRow("a digest that does not match, a file missing")
            << true << "swdata/read me.txt" << TMsgKind::error;
    }
    void failedRun() {
        QFETCH(bool, mismatch);
        QFETCH(QString, missing);
        QFETCH(TMsgKind, kind);
        DemoPackage demo = package();
        if (mismatch) demo.listedDigests["sub/a.dat"] = DemoPackage::md5("something else");
        writePackage(demo);
        if (!missing.isEmpty()) QVERIFY(QFile::remove(demo.folder + "/" + missing));
        user.answers[createFolder] = mrYes;
        // The system's folder for programs is there, as /opt is.
        QVERIFY(QDir().mkpath(programFiles()));
        const QStringList before = folderTree(sandbox.root());
        Tupdate_form form(demo.folder);
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(user.asked, QStringList({createFolder, downloadError}), runTimeoutMs);
        QCOMPARE(user.kinds, QVector<TMsgKind>({TMsgKind::confirmation, kind}));
        QVERIFY(form.isVisible());
        QVERIFY(!QFileInfo::exists(demoFolder() + "/launcher.ini"));
        QVERIFY(!QFileInfo::exists(demoFolder() + "/sub/a.dat"));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Demo.ini"));
        // Staging and the folders Start made for the run go with it.
        QVERIFY(!QFileInfo::exists(programFiles() + "/Hovrik"));
        // No other folder stays either: no menu folder for all users, none
        // for the removal store.
        QCOMPARE(folderTree(sandbox.root()), before);
    }

    // An answer for the package information that never ends, in its body
    // or in its header, or one that lists no files, fails the run with an
    // error that names the address that sent it, in the language chosen.
    void unusableAnswerIsNamed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<QString>("expected"); // %1: the address
        const QString english = "Error while Downloading!\nThe answer from %1 is too large: no answer of "
                                "more than 1048576 bytes is read";
        QTest::newRow("English") << "English"
                                 << "/info.ini" << false << english;
        QTest::newRow("Svenska") << "Svenska"
                                 << "/info.ini" << false
                                 << "Fel vid h\u00e4mtningen!\nSvaret fr\u00e5n %1 \u00e4r f\u00f6r stort: "
                                    "inget svar p\u00e5 mer \u00e4n 1048576 byte l\u00e4ses";
        QTest::newRow("English, header")
            << "English"
            << "/header.ini" << false
            << "Error while Downloading!\nThe header of the answer from %1 is too "
               "large: no header of more than 65536 bytes or 1000 lines is read";
        QTest::newRow("Svenska, header")
            << "Svenska"
            << "/header.ini" << false
            << "Fel vid h\u00e4mtningen!\nHuvudet i svaret fr\u00e5n %1 \u00e4r f\u00f6r stort: inget huvud "
               "p\u00e5 mer \u00e4n 65536 byte eller 1000 rader l\u00e4ses";
        QTest::newRow("English, after a redirect") << "English"
                                                   << "/info.ini" << true << english;
        QTest::newRow("English, no files")
            << "English"
            << "/nofiles.ini" << false
            << "Error while Downloading!\nThe package information from %1 lists no files.";
        QTest::newRow("Svenska, no files")
            << "Svenska"
            << "/nofiles.ini" << false
            << "Fel vid h\u00e4mtningen!\nPaketinformationen fr\u00e5n %1 listar inga filer.";
    }
    void unusableAnswerIsNamed() {
        QFETCH(QString, language);
        QFETCH(QString, path);
        QFETCH(bool, redirected);
        QFETCH(QString, expected);
        LoopbackHttpServer server;
        server.answerEndlessly("/info.ini");
        server.answerHostile("/header.ini", LoopbackHttpServer::Hostile::EndlessHeaderLine);
        server.answer("/nofiles.ini", 200, "[general]\nserverVersion=1.2\n");
        server.redirect("/moved.ini", server.url(path));
        DemoPackage demo = package();
        demo.listFiles = false;
        demo.infoFileV2 = server.url(redirected ? "/moved.ini" : path);
        writePackageWithTheBuildsSvenska(demo);
        // No question before the run, whatever its language.
        QVERIFY(QDir().mkpath(demoFolder()));
        Tupdate_form form(demo.folder);
        auto* combo = child<QComboBox>(form, "language_combo");
        combo->setCurrentIndex(combo->findText(language));
        // A fetch that were not cut off would end here, not after the
        // default half minute of filling the memory.
        form.job()->Worker().http.timeoutMs = 5000;
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!user.asked.isEmpty(), runTimeoutMs);
        QCOMPARE(user.asked, QStringList{expected.arg(server.url(path))});
        QCOMPARE(user.kinds, QVector<TMsgKind>{TMsgKind::error});
        QVERIFY(form.isVisible());
        QCOMPARE(folderTree(demoFolder()), QStringList());
    }

    // A package refused for a shortcut's name says in the box which name and
    // why, in the language chosen; the log is not the only place that does.
    void refusedShortcutNameIsNamedInTheBox_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lineForm"); // fetched in line form, which keeps blanks and long names
        QTest::addColumn<QString>("expected");
        const QString noFileName =
            "Error while Downloading!\nThe package's shortcut \"%1\" has a name no menu "
            "entry's file can have: empty, \".\", \"..\", or with a \"/\", a \"\\\" or "
            "a control character.";
        const QString unrecordable = "Error while Downloading!\nThe package's shortcut \"%1\" has a name the "
                                     "installation's record cannot keep: one that begins or ends with a "
                                     "blank, or has more than 2047 characters.";
        QTest::newRow("a slash") << "English"
                                 << "a/b" << false << noFileName.arg("a/b");
        QTest::newRow("a tab, written out") << "English"
                                            << "x\ty" << false << noFileName.arg("x\\x09y");
        QTest::newRow("dot dot, Svenska")
            << "Svenska"
            << ".." << false
            << "Fel vid h\u00e4mtningen!\nPaketets genv\u00e4g \"..\" har ett namn som ingen menypost kan ha "
               "som filnamn: tomt, \".\", \"..\", eller med \"/\", \"\\\" eller ett styrtecken.";
        QTest::newRow("a blank at the end, a place marker kept")
            << "English"
            << "Demo %2 " << true << unrecordable.arg("Demo %2 ");
        QTest::newRow("too long, cut in the box")
            << "English" << QString(3000, 'x') << true << unrecordable.arg(QString(60, 'x') + "...");
    }
    void refusedShortcutNameIsNamedInTheBox() {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(bool, lineForm);
        QFETCH(QString, expected);
        LoopbackHttpServer server;
        DemoPackage demo = package();
        demo.links[0].name = name;
        if (lineForm) {
            server.answer("/info.txt", 200, demo.infoLineForm().join('\n').toUtf8());
            demo.listFiles = false;
            demo.infoFile = server.url("/info.txt");
        }
        writePackageWithTheBuildsSvenska(demo);
        QVERIFY(QDir().mkpath(demoFolder()));
        Tupdate_form form(demo.folder);
        auto* combo = child<QComboBox>(form, "language_combo");
        combo->setCurrentIndex(combo->findText(language));
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!user.asked.isEmpty(), runTimeoutMs);
        QCOMPARE(user.asked, QStringList{expected});
        QCOMPARE(user.kinds, QVector<TMsgKind>{TMsgKind::error});
        QVERIFY(form.isVisible());
        QCOMPARE(folderTree(demoFolder()), QStringList());
    }

    // Package information whose parse failed is never used, whatever of it
    // was read (here all ten files and the first shortcut of a line form
    // whose second shortcut's icon index is no number): Start again in the
    // same window asks the server again, and the run fails again.
    void packageInformationNotReadWholeIsNotUsed() {
        LoopbackHttpServer server;
        DemoPackage demo = package();
        demo.listFiles = false;
        demo.links << TLink{"/Hovrik/Demo", "Second", "demo", "icon.png", 0};
        QStringList info = demo.infoLineForm();
        QCOMPARE(info.at(info.size() - 2), QString("0"));
        info[info.size() - 2] = "x";
        server.answer("/info.txt", 200, info.join('\n').toUtf8());
        demo.infoFile = server.url("/info.txt");
        writePackage(demo);
        QVERIFY(QDir().mkpath(demoFolder()));
        user.answers[startSoftware] = mrNo;
        user.answers[openFolder] = mrNo;
        Tupdate_form form(demo.folder);
        form.show();
        for (int start = 1; start <= 2; ++start) {
            child<QPushButton>(form, "start_btn")->click();
            QTRY_COMPARE_WITH_TIMEOUT(user.asked.size(), start, runTimeoutMs);
            QCOMPARE(server.requests("/info.txt"), start);
        }
        QCOMPARE(user.asked, QStringList({downloadError, downloadError}));
        QCOMPARE(user.kinds, QVector<TMsgKind>({TMsgKind::error, TMsgKind::error}));
        QCOMPARE(logLines(form).filter("is not a valid icon index").size(), 2);
        QVERIFY(form.isVisible());
        QCOMPARE(folderTree(demoFolder()), QStringList());
    }

    // Cancel while the package information arrives a byte a second ends the
    // fetch and the run at once, and the window says the run was stopped.
    void cancelDuringTheFetch() {
        LoopbackHttpServer server;
        server.answerHostile("/info.ini", LoopbackHttpServer::Hostile::SlowStatusLine);
        DemoPackage demo = package();
        demo.listFiles = false;
        demo.infoFileV2 = server.url("/info.ini");
        writePackage(demo);
        QVERIFY(QDir().mkpath(demoFolder()));
        Tupdate_form form(demo.folder);
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests("/info.ini"), 1, runTimeoutMs);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        child<QPushButton>(form, "cancel_btn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.job()->Worker().RunEnded(), runTimeoutMs);
        // Unheard, Cancel would leave the fetch to its deadline.
        QVERIFY2(sinceCancel.elapsed() < THttpClient().timeoutMs / 2,
                 qPrintable(QStringLiteral("%1 ms").arg(sinceCancel.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!user.asked.isEmpty(), runTimeoutMs);
        QCOMPARE(user.asked, QStringList{aborted});
        const QStringList log = logLines(form);
        QVERIFY(log.contains("Aborted"));
        QVERIFY2(!log.join('\n').contains("Could not connect"), qPrintable(log.join('\n')));
        QCOMPARE(folderTree(demoFolder()), QStringList());
    }

    // Package information of about 1 MB that lists 18,000 files the package
    // does not hold, in its payload list from a server or in the list of the
    // uninstaller's files in setup.local: the run looks for every one, names
    // each and fails, having copied nothing (bench_installrun measures how
    // long that takes). Cancel 3 s into such a run (or once it has named
    // 1,000 of them) ends it before it has named them all, and the window
    // says it stopped.
    void packageListingManyFiles_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("[files] from a server") << "files" << false;
        QTest::newRow("[setupdata] in setup.local") << "setupdata" << false;
        QTest::newRow("[files] from a server, Cancel") << "files" << true;
        QTest::newRow("[setupdata] in setup.local, Cancel") << "setupdata" << true;
    }
    void packageListingManyFiles() {
        QFETCH(QString, section);
        QFETCH(bool, cancel);
        // Sanitized code runs many times slower, in every allocation most:
        // there the run's path is checked on a third of the entries.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        constexpr int share = 3;
#else
        constexpr int share = 1;
#endif
        const int entries = 18000 / share;
        LoopbackHttpServer server;
        DemoPackage demo = package();
        if (section == "files") {
            demo.listFiles = false;
            demo.infoFileV2 = server.url("/info.ini");
            const QByteArray info =
                (demo.infoIniLines() + DemoPackage::filesNotThere(section, entries)).join('\n').toUtf8();
            QVERIFY(info.size() <= (1 << 20));
            server.answer("/info.ini", 200, info);
        } else {
            demo.listSetupFiles = false;
            demo.extraSetupLines = DemoPackage::filesNotThere(section, entries);
        }
        writePackage(demo);
        QVERIFY(QDir().mkpath(demoFolder()));
        Tupdate_form form(demo.folder);
        form.show();
        child<QPushButton>(form, "start_btn")->click();
        const auto ended = [&form] { return form.job()->Worker().RunEnded(); };
        const auto lines = [&form] { return child<QPlainTextEdit>(form, "log_memo")->blockCount(); };
        if (cancel) {
            runEventsUntil([&] { return ended() || lines() > 1000; }, 3000);
            QVERIFY2(!ended(), "the run is over before Cancel");
            child<QPushButton>(form, "cancel_btn")->click();
            QVERIFY(runEventsUntil(ended, runTimeoutMs));
            QTRY_COMPARE_WITH_TIMEOUT(user.asked, QStringList{aborted}, runTimeoutMs);
            // Heard where the run was, not once it had looked for every file.
            const int named = logLines(form).filter(QRegularExpression("^Error: .*/d\\d+\\b")).size();
            QVERIFY2(named < entries, qPrintable(QStringLiteral("%1 of %2 named").arg(named).arg(entries)));
        } else {
            // However slow the machine, a run that goes on names another
            // file now and then: only one that stopped doing so fails here.
            for (int shown = lines(); !ended(); shown = lines())
                QVERIFY2(
                    runEventsUntil([&] { return ended() || lines() > shown; }, runTimeoutMs),
                    qPrintable(
                        QStringLiteral("no progress in %1 ms after %2 lines").arg(runTimeoutMs).arg(shown)));
            QTRY_COMPARE_WITH_TIMEOUT(user.asked, QStringList{downloadError}, runTimeoutMs);
            const QStringList named = logLines(form).filter(QRegularExpression("^Error: .*/d\\d+\\b"));
            QCOMPARE(named.size(), entries);
            QVERIFY2(named.last().contains(QStringLiteral("/d%1").arg(entries - 1)),
                     qPrintable(named.last()));
        }
        QCOMPARE(folderTree(demoFolder()), QStringList());
    }

    // Closing the window during a run is Cancel: the window waits for the
    // run's end, tells its outcome, then closes.
    void closeDuringRun() {
        DemoPackage demo = package();
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        Tupdate_form form(demo.folder);
        form.show();
        // The close comes before the worker has had its first line taken.
        handOverInStep(form.job()->Worker());
        child<QPushButton>(form, "start_btn")->click();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QVERIFY(logLines(form).contains("Aborted"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), runTimeoutMs);
        QCOMPARE(user.asked, QStringList({createFolder, aborted}));
        QVERIFY(logLines(form).contains("Finished..."));
        QVERIFY(!QFileInfo::exists(demoFolder() + "/launcher.ini"));
        // A stopped first installation leaves nothing behind: no staged
        // copies, no folder made for it.
        QVERIFY(!QFileInfo::exists(programFiles() + "/Hovrik"));
    }

    // From the commit point on the run goes to its end: Cancel is off, and
    // pressed all the same it adds no "Aborted".
    void cancelIsOffFromTheCommitPoint() {
        DemoPackage demo = package();
        writePackage(demo);
        user.answers[createFolder] = mrYes;
        user.answers[startSoftware] = mrNo;
        bool seen = false;
        bool cancelEnabled = true;
        Tupdate_form form(demo.folder);
        form.show();
        auto* cancel = child<QPushButton>(form, "cancel_btn");
        // The run's lines after its commit point come after the window heard
        // of it.
        connect(child<QPlainTextEdit>(form, "log_memo"), &QPlainTextEdit::textChanged, this, [&] {
            if (seen || !logLines(form).contains("Create Start-Menu...")) return;
            seen = true;
            cancelEnabled = cancel->isEnabled();
            cancel->click();
        });
        QVERIFY(runToTheEnd(form));
        QVERIFY(seen);
        QVERIFY(!cancelEnabled);
        QVERIFY(!logLines(form).contains("Aborted"));
        QCOMPARE(user.asked, QStringList({createFolder, startSoftware}));
        QCOMPARE(TIniFile(demoFolder() + "/launcher.ini").ReadString("localVersion", "version", ""),
                 QString("1.2"));
    }

    void versionLine() {
        DemoPackage demo = package();
        writePackage(demo);
        Tupdate_form form(demo.folder);
        QTest::mouseDClick(child<QLabel>(form, "TntLabel1"), Qt::LeftButton);
        QCOMPARE(logLines(form).last(), QString("Uninstaller Version: 1.2"));
    }

    // Cancel before a run ends the program.
    void cancelWhenReady() {
        DemoPackage demo = package();
        writePackage(demo);
        Tupdate_form form(demo.folder);
        form.show();
        child<QPushButton>(form, "cancel_btn")->click();
        QVERIFY(!form.isVisible());
    }
};

PELVORA_TEST_MAIN_GUI(TestSetupForm)
#include "tst_setupform.moc"
