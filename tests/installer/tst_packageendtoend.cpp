// Pelvora's own package from end to end: scripts/package makes it from this
// build, the setup window installs it, the installed pelvora starts and loads
// its plug-in, a newer package updates it and the installed uninstaller
// removes it. Everything happens below the test's temporary folder.

#include "formsupport.h"
#include "inifile.h"
#include "msgdialog.h"
#include "sandbox.h"
#include "testmain.h"
#include "translator.h"
#include "uninstallerform.h"
#include "updateform.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace {

// Builds a package, installs it, runs the result, updates it and removes it, in one long test
// because each stage works on the files the previous one left. The packaging script and the
// installed program run as child processes, while the setup and uninstaller windows run inside the
// test. Their message dialogs go to an answerer that notes each text in asked and replies from
// answers. The limits are in milliseconds, starting with ten minutes for one packaging run.
constexpr int packageTimeoutMs = 600000;
constexpr int runTimeoutMs = 300000;
// Applies separately to starting the program, collecting its output and waiting for its end, so a
// run may take up to three times two minutes.
constexpr int programTimeoutMs = 120000;

} // namespace

class TestPackageEndToEnd : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    // Dialog texts in the order they came up; cleared before each run whose questions are to be
    // seen alone.
    QStringList asked;
    // Keyed by the exact dialog text. A text without an entry is answered with mrNo.
    QMap<QString, int> answers;

    QString out() const { return sandbox.path("out"); }
    // Must equal the path the setup window offers by itself, which runSetup() compares.
    QString installFolder() const { return sandbox.root() + "/programfiles/Hovrik/Pelvora"; }
    QString menuFolder() const { return sandbox.root() + "/programs-common/Hovrik/Pelvora"; }

    void makePackage(const QString& version) {
        QProcess script;
        // Puts error output in the same stream, so the failure message below shows why the script
        // stopped.
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("bash", {QString(PELVORA_SOURCE_DIR) + "/scripts/package", "--build", PELVORA_BUILD_DIR,
                              "--out", out(), "--version", version});
        QVERIFY(script.waitForStarted(60000));
        QVERIFY2(script.waitForFinished(packageTimeoutMs), "scripts/package did not finish");
        const QByteArray output = script.readAll();
        // The exit code means something only after a normal exit, so the status is tested first.
        QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0, output.constData());
        QVERIFY(QFileInfo(out() + "/pelvora-" + version + ".tar.gz").isFile());
        const QString folder = out() + "/pelvora-" + version;
        for (const char* file : {"setup", "setupdata/uninstall", "swdata/pelvora"})
            QVERIFY2(QFileInfo(folder + "/" + file).isExecutable(), file);
        for (const char* file : {"setupdata/setup.local", "setupdata/English.lang", "setupdata/Svenska.lang",
                                 "swdata/plugins/J.plg", "swdata/lang/lang_sv_SE.qm", "swdata/pelvora.png"})
            QVERIFY2(QFileInfo(folder + "/" + file).isFile(), file);
        QVERIFY(!QDir(folder + "/swdata/lang/J").entryList({"*.qm"}).isEmpty());
    }

    // The setup window on a package: Start, create the folder, do not start
    // the program at the end.
    void runSetup(const QString& version, const QString& caption) {
        asked.clear();
        // The setup window works on the unpacked folder, not on the .tar.gz beside it.
        Tupdate_form form(out() + "/pelvora-" + version);
        QVERIFY(form.packageFound());
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.findChild<QLineEdit*>("installPath_edit")->text(), installFolder());
        form.show();
        form.findChild<QPushButton*>("start_btn")->click();
        // The window hides itself when the work is done; the dialogs on the way are answered
        // without a user.
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), runTimeoutMs);
    }

    // The installed program, as a user starts it: it finds its plug-ins
    // beside itself and creates the J plug-in.
    void startInstalledProgram() {
        const QString home = sandbox.path("pelvora-home");
        const QString runtime = sandbox.path("pelvora-runtime");
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
        // The XDG rules want the runtime folder to be open to its owner alone.
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the program run without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // Keeps a value set in the tester's own environment from reaching the program.
        environment.remove("PELVORA_EXTRA_PORTS");
        QProcess pelvora;
        pelvora.setProcessEnvironment(environment);
        pelvora.setWorkingDirectory(home);
        pelvora.setProcessChannelMode(QProcess::MergedChannels);
        pelvora.start(installFolder() + "/pelvora", QStringList());
        QVERIFY(pelvora.waitForStarted(programTimeoutMs));

        const QByteArray folderLine =
            "MAIN: Found plugin directory '" + installFolder().toUtf8() + "/plugins'";
        const QByteArray instanceLine = "cMainWindow: Executing init() method for J plugin";
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        // Ends when both lines have been seen, the time is up or the program has stopped. The
        // search covers all output so far, because a line can arrive split over two reads.
        while (!(output.contains(folderLine) && output.contains(instanceLine)) &&
               clock.elapsed() < programTimeoutMs && pelvora.state() == QProcess::Running) {
            // Waits a second at most, so that the clock and the process state are looked at again.
            pelvora.waitForReadyRead(1000);
            output += pelvora.readAll();
        }
        // Collects what came in between the last read and the end of the loop, such as the final
        // words of a program that stopped.
        output += pelvora.readAll();
        const bool found = output.contains(folderLine) && output.contains(instanceLine);
        // The program would keep running, so it is killed once the verdict is stored in found.
        // Waiting for its end comes before the check, so a failure leaves no process behind.
        pelvora.kill();
        QVERIFY(pelvora.waitForFinished(programTimeoutMs));
        QVERIFY2(found, output.constData());
    }

  private slots:
    void initTestCase() {
        QVERIFY(sandbox.isValid());
        TmsgDialog::setAnswerer([this](const QString& text, TMsgKind, const QVector<TMsgButton>&) {
            asked << text;
            // The question about starting the software has no entry, gets mrNo, and so setup does
            // not launch the program.
            return answers.value(text, int(mrNo));
        });
        // The key repeats the program's wording letter for letter; a corrected spelling would miss
        // and the folder would be refused.
        answers["Directory does not exists! Do you want to create it?"] = mrYes;
        answers["Finished."] = mrOk;
        actAsUnderSudoWhenRoot();
    }

    void cleanupTestCase() {
        // The answerer holds this object's address, so it is removed while the object still
        // exists.
        TmsgDialog::setAnswerer({});
        QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList());
    }

    void installUpdateRemove() {
        makePackage("1.1");

        runSetup("1.1", "Installation -- Pelvora 1.1");
        QCOMPARE(asked, QStringList({"Directory does not exists! Do you want to create it?",
                                     "Finished! Do you want to start the Software?"}));
        QCOMPARE(TIniFile(installFolder() + "/launcher.ini").ReadString("localVersion", "version", ""),
                 QString("1.1"));
        // The contents of swdata land directly in the install folder, while the uninstaller and
        // its language files go into a folder of their own.
        for (const char* file : {"pelvora", "plugins/J.plg", "lang/lang_sv_SE.qm", "pelvora.png",
                                 "uninstall/uninstall", "uninstall/English.lang", "uninstall/Svenska.lang"})
            QVERIFY2(QFileInfo(installFolder() + "/" + file).isFile(), file);
        // Qt's Swedish texts as installed give the standard buttons too.
        QTranslator qtSwedish;
        QVERIFY(qtSwedish.load("qt_sv", installFolder() + "/lang"));
        QCOMPARE(qtSwedish.translate("QPlatformTheme", "&Yes"), QString("&Ja"));
        const QByteArray entry = readFile(menuFolder() + "/Pelvora.desktop");
        // The line break right after the closing quote shows that the command has no arguments.
        // The breaks in front of the keys below tie each match to the start of a line.
        QVERIFY2(entry.contains("Exec=\"" + installFolder().toUtf8() + "/pelvora\"\n"), entry.constData());
        QVERIFY(entry.contains("\nIcon=" + installFolder().toUtf8() + "/pelvora.png\n"));
        QVERIFY(entry.contains("\nName=Pelvora\n"));
        QVERIFY(entry.contains("\nCategories=Utility;\n"));
        // The menu shows no folder: the uninstaller's entry says whose it is
        // and shows the product's picture.
        const QByteArray uninstallEntry = readFile(menuFolder() + "/Uninstall.desktop");
        // The three escaped bytes are an en dash in UTF-8, as the file is compared byte by byte.
        QVERIFY2(uninstallEntry.contains("\nName=Pelvora \xe2\x80\x93 Uninstall\n"),
                 uninstallEntry.constData());
        QVERIFY(uninstallEntry.contains("\nIcon=" + installFolder().toUtf8() + "/pelvora.png\n"));
        QVERIFY(uninstallEntry.contains("\nCategories=Utility;\n"));
        const QString complaints =
            desktopEntryComplaints({menuFolder() + "/Pelvora.desktop", menuFolder() + "/Uninstall.desktop"});
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        const TIniFile removalEntry(sandbox.root() + "/uninstall-store/Pelvora.ini");
        // Stored values carry their type as a prefix, here "expand_sz:" and below "sz:".
        QCOMPARE(removalEntry.ReadString("entry", "UninstallString", ""),
                 "expand_sz:" + installFolder() + "/uninstall/uninstall");
        QCOMPARE(removalEntry.ReadString("entry", "DisplayVersion", ""), QString("sz:1.1"));

        startInstalledProgram();

        // Made from the same build, so the version is what sets this package apart from the first.
        makePackage("1.2");
        runSetup("1.2", "Update");
        QCOMPARE(TIniFile(installFolder() + "/launcher.ini").ReadString("localVersion", "version", ""),
                 QString("1.2"));
        // The update puts its program in a folder named after the version, and launcher.ini now
        // names 1.2.
        QVERIFY(QFileInfo(installFolder() + "/versions/1.2/pelvora").isFile());
        // The same reader object as before the update, so this relies on ReadString() seeing the
        // file's present content.
        QCOMPARE(removalEntry.ReadString("entry", "DisplayVersion", ""), QString("sz:1.2"));
        QVERIFY(QFileInfo(menuFolder() + "/Pelvora.desktop").isFile());

        asked.clear();
        Tuninstaller_form uninstaller(installFolder() + "/uninstall");
        QVERIFY(!uninstaller.closeOnShow());
        uninstaller.show();
        uninstaller.findChild<QPushButton*>("uninstall_btn")->click();
        // There is no waiting here: the removal has to be complete when click() returns.
        QCOMPARE(asked, QStringList{"Finished."});
        QVERIFY(!uninstaller.isVisible());
        // The uninstaller's own folder and its three files are what may remain; everything else,
        // versions/1.2 included, must be gone.
        QCOMPARE(folderTree(installFolder()), QStringList({"uninstall", "uninstall/English.lang",
                                                           "uninstall/Svenska.lang", "uninstall/uninstall"}));
        QVERIFY(!QFileInfo::exists(sandbox.root() + "/uninstall-store/Pelvora.ini"));
        QVERIFY(!QFileInfo::exists(menuFolder()));
    }
};

PELVORA_TEST_MAIN_GUI(TestPackageEndToEnd)
#include "tst_packageendtoend.moc"
