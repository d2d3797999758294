// The "MAIN" thread's command 2 on real folders: the plug-in folder next to
// the program, the records it lists, the message when there is nothing to
// load, and the application lock around it all.

#include "capture.h"
#include "cmainwindow.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Sends one-byte transactions to mainTransactionHandler and checks what comes out in the log, the
// window's signals, its message box and the global pluginList. init() prepares an empty program
// folder and a log but no window, so a test first adds its files, then calls makeWindow(), and
// only then run(). As pluginList is not part of the window, cleanup() checks that it is empty once
// the window is gone, so no records reach the next test.
class TestMainCommands : public QObject {
    Q_OBJECT

  public:
    // configDir is already constructed here, and no window exists yet, so settings are looked up
    // in the temporary folder and not in the user's own.
    TestMainCommands() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    // Members are destroyed in reverse order, so the window goes before the log it writes to and
    // the folder it was given.
    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;

    void makeWindow() {
        // Both stream arguments are the same file, so one log holds the output of either.
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir->path() + "/pelvora", log->file(),
                                               log->file());
    }

    void addPluginFile(const QString& name) {
        // mkpath also succeeds when the folder exists, so a test can add several files.
        QDir(programDir->path()).mkpath("plugins");
        QFile file(programDir->path() + "/plugins/" + name);
        // Opening for writing creates an empty file: enough to be listed by name, but not a
        // loadable library.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void run(unsigned char command) {
        sTransaction buffer;
        buffer.input[0] = command;
        buffer.inputLength = 1;
        // The status is OK even in the tests where no plug-in can be loaded.
        QCOMPARE(mainTransactionHandler(&buffer, window.get()), static_cast<unsigned char>(TRANSACTION_OK));
    }

  private slots:
    void init() {
        programDir = std::make_unique<QTemporaryDir>();
        log = std::make_unique<StreamCapture>();
    }

    void cleanup() {
        window.reset();
        QVERIFY(pluginList.isEmpty());
    }

    void missingFolder() {
        makeWindow();
        // The spies are attached after construction, so they record only what the command emits.
        QSignalSpy locks(window.get(), &cMainWindow::appLockSignal);
        QSignalSpy messages(window.get(), &cMainWindow::statusBarMsgSignal);
        run(2);
        const QString folder = programDir->path() + "/plugins";
        QVERIFY(log->text().contains("MAIN: Loading plugins\n"));
        QVERIFY(log->text().contains("MAIN: Plugin directory '" + folder + "' does not exist\n"));
        QVERIFY(log->text().contains("MAIN: No valid plugins where found in 'plugins'\n"));
        QVERIFY(window->messageBox->isVisible());
        QCOMPARE(window->messageBox->text(), QString("No valid plugins where found in 'plugins'"));
        QCOMPARE(window->messageBox->windowTitle(), QString("Plugins"));
        QCOMPARE(window->messageBox->icon(), QMessageBox::Information);
        // One signal locks and one unlocks, in that order.
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks.first().first().toBool(), true);
        QCOMPARE(locks.last().first().toBool(), false);
        QCOMPARE(messages.first().first().toString(), QString("Loading plugins"));
        QCOMPARE(messages.last().first().toString(), QString("Done"));
        QVERIFY(pluginList.isEmpty());
    }

    void folderWithoutPlugins() {
        addPluginFile("c.txt");
        makeWindow();
        run(2);
        QVERIFY(log->text().contains("MAIN: Found plugin directory '" + programDir->path() + "/plugins'\n"));
        QVERIFY(pluginList.isEmpty());
        QCOMPARE(window->messageBox->text(), QString("No valid plugins where found in 'plugins'"));
    }

    // Every ".plg" in any letter case becomes a record, in name order; the
    // first library that does not load ends the loading, and the records
    // after it stay unloaded and unreported.
    void pluginFilesBecomeRecords() {
        addPluginFile("b.plg");
        addPluginFile("c.txt");
        addPluginFile("A.PLG");
        makeWindow();
        QSignalSpy messages(window.get(), &cMainWindow::statusBarMsgSignal);
        run(2);
        QCOMPARE(pluginList.size(), 2);
        QCOMPARE(pluginList[0].fileName, QString("A.PLG"));
        QCOMPARE(pluginList[1].fileName, QString("b.plg"));
        // Three files give two records, hence "1/2": the total is known before the first load.
        QVERIFY(log->text().contains("MAIN: Found plugin 'A.PLG' (1/2)\n"));
        QVERIFY(!log->text().contains("MAIN: Found plugin 'b.plg'"));
        QVERIFY(!log->text().contains("No valid plugins"));
        QCOMPARE(window->messageBox->windowTitle(), QString("Load Plugin"));
        QCOMPARE(messages.at(1).first().toString(), QString("Found plugin: A.PLG"));
        QCOMPARE(messages.at(2).first().toString(), QString("Failed to load plugin: A.PLG"));
        // "Done" still comes last after a failed load.
        QCOMPARE(messages.last().first().toString(), QString("Done"));
    }

    // A second command 2 starts from an empty list.
    void secondLoadClearsFirst() {
        addPluginFile("a.plg");
        makeWindow();
        run(2);
        run(2);
        // Without the clearing, the same file would be listed twice.
        QCOMPARE(pluginList.size(), 1);
    }

    void otherCommandsDoNothing() {
        makeWindow();
        QSignalSpy locks(window.get(), &cMainWindow::appLockSignal);
        // Drops what building the window logged, so the log shows only command 4.
        log->clear();
        run(4);
        QCOMPARE(locks.size(), 0);
        QVERIFY(log->text().isEmpty());
    }
};

PELVORA_TEST_MAIN_GUI(TestMainCommands)
#include "tst_maincommands.moc"
