// The library J.plg as the host meets it: its three entry points, and the
// plug-in loaded from a program's plug-in folder into a real window, shown
// in the tree and the menu bar, and taken down in order.

#include "capture.h"
#include "cmainwindow.h"
#include "cplugin.h"
#include "library.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "testmain.h"
#include "ui_cmainwindow.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
using VersionOk = bool (*)(cMainWindow*);
using Create = cPlugin* (*)(cMainWindow*);
using Kill = void (*)(cPlugin*);

// Formats with the same "%p" notation as the messages it is compared with, so the cases need not
// know how the platform writes an address or a null pointer.
QString pointerText(const void* pointer) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", pointer);
    return QString::fromLatin1(text);
}
} // namespace

// The library is loaded once for all cases and its functions are looked up by symbol name on each
// use. Cases that need a window build one with makeWindow(), and cleanup() destroys it while the
// library is still loaded, since plug-in code may run during that.
class TestJEntryPoints : public QObject {
    Q_OBJECT

  public:
    TestJEntryPoints() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    // Declared before the window, which writes to its file, so that the window is destroyed first.
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;
    void* library = nullptr;

    // Replaces the log before the window, which works because cleanup() has already removed the
    // previous window; otherwise that one would be left with the file of a destroyed log. The
    // program path decides where the plug-in folder is: plugins, next to it.
    void makeWindow() {
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log->file(),
                                               log->file());
    }
    // The names are mangled C++ names, which encode the parameter types but not the return type.
    // Nothing checks F against the function found, so the two must be kept in step by hand.
    template <class F> F entry(const char* name) {
        return reinterpret_cast<F>(platform::resolveSymbol(library, name));
    }

  private slots:
    // If a check fails here, QtTest skips the cases but still calls cleanupTestCase(), which is
    // why that one tests the pointer before freeing.
    void initTestCase() {
        library = platform::loadLibrary(J_PLUGIN_FILE);
        QVERIFY2(library, platform::libraryError().c_str());
        QVERIFY(entry<VersionOk>("_Z15pluginVersionOKP11cMainWindow"));
        QVERIFY(entry<Create>("_Z14createInstanceP11cMainWindow"));
        QVERIFY(entry<Kill>("_Z12killInstanceP7cPlugin"));
    }
    void cleanupTestCase() {
        if (library) platform::freeLibrary(library);
    }
    void cleanup() { window.reset(); }

    void versionIsExactlyTheFloat_data() {
        QTest::addColumn<float>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1.1f") << 1.1f << true;
        QTest::newRow("1.0f") << 1.0f << false;
        QTest::newRow("1.2f") << 1.2f << false;
        // The nearest floats on either side of 1.1f must be refused too, which rules out a
        // comparison with a tolerance. NaN equals nothing and is refused as well.
        QTest::newRow("below 1.1f") << std::nextafter(1.1f, 0.0f) << false;
        QTest::newRow("above 1.1f") << std::nextafter(1.1f, 2.0f) << false;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << false;
    }
    void versionIsExactlyTheFloat() {
        QFETCH(float, version);
        QFETCH(bool, accepted);
        makeWindow();
        window->windowVersion = version;
        StdCapture out(stdout);
        QCOMPARE(entry<VersionOk>("_Z15pluginVersionOKP11cMainWindow")(window.get()), accepted);
        // The check is silent: a refused version prints nothing to stdout either.
        QCOMPARE(out.text(), QString());
    }

    void createThenKillPrintTheSameAddress() {
        makeWindow();
        StdCapture out(stdout);
        cPlugin* plugin = entry<Create>("_Z14createInstanceP11cMainWindow")(window.get());
        QVERIFY(plugin);
        QCOMPARE(plugin->name, QString("J"));
        QCOMPARE(plugin->version, 1.1f);
        // Creating an instance does not start it; in hostLoadsAndUnloadsThePlugin() it is running
        // once the host has loaded it.
        QVERIFY(!plugin->isRunning());
        entry<Kill>("_Z12killInstanceP7cPlugin")(plugin);
        const QString address = pointerText(plugin);
        const QString text = out.text();
        const int created =
            text.indexOf("PLUGIN WRAPPER: Creating a new J plugin instance @ " + address + "\n");
        // indexOf gives -1 for a missing text, so with created at 0 or more, deleted > created
        // proves both that the line is there and that it comes later.
        const int deleted = text.indexOf("PLUGIN WRAPPER: Deleted J plugin instance @ " + address + "\n");
        QVERIFY(created >= 0);
        QVERIFY(deleted > created);
        // This line goes to the window's log, while the wrapper's two lines go to stdout.
        QVERIFY(log->text().contains("J plugin: Destroyed\n"));
    }

    // The host finds the plug-in by these names alone; nothing else of the
    // library is there for it, or for any other library, to bind to.
    void onlyTheEntryPointsAreExported() {
        QProcess nm;
        // Lists the dynamic symbols that the library itself defines. The symbol name is the last
        // field of each line, and sorting makes the comparison independent of the order nm uses.
        nm.start(PELVORA_NM, {"-D", "--defined-only", J_PLUGIN_FILE});
        QVERIFY(nm.waitForFinished(60000));
        QCOMPARE(nm.exitCode(), 0);
        QStringList exported;
        for (const QString& line :
             QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            exported << line.section(' ', -1);
        exported.sort();
        QCOMPARE(exported, QStringList({"_Z12killInstanceP7cPlugin", "_Z14createInstanceP11cMainWindow",
                                        "_Z15pluginVersionOKP11cMainWindow"}));
    }

    // Comparing the whole output shows that a null pointer gives this one line and nothing more on
    // stdout.
    void killingNullOnlyPrints() {
        StdCapture out(stdout);
        entry<Kill>("_Z12killInstanceP7cPlugin")(nullptr);
        QCOMPARE(out.text(), "PLUGIN WRAPPER: Deleted J plugin instance @ " + pointerText(nullptr) + "\n");
    }

    // As the program does it: the folder, the tree item "J", the menu "J"
    // of the selected plug-in, and the unload in order.
    void hostLoadsAndUnloadsThePlugin() {
        QDir(programDir.path()).mkpath("plugins");
        // QFile::copy does not overwrite, so a file already there would make the next line fail.
        QFile::remove(programDir.path() + "/plugins/J.plg");
        QVERIFY(QFile::copy(J_PLUGIN_FILE, programDir.path() + "/plugins/J.plg"));
        StdCapture out(stdout);
        makeWindow();
        // The callback is set before the handler starts, so the handler has it when the first
        // transaction arrives.
        window->mainThread.transactionCallback = mainTransactionHandler;
        window->mainThread.startHandler(THREAD_TRANSACTION, window.get(), "MAIN");
        QSignalSpy messages(window.get(), &cMainWindow::statusBarMsgSignal);
        const char command = MAIN_LOAD_PLUGINS;
        // The command is a single byte, hence the length of 1. A negative result would mean that
        // the transaction was not accepted.
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QTreeWidget* tree = window->ui->pluginTree;
        // The QTRY checks keep the event loop running while they wait, so work queued for the
        // window's thread can proceed. A plain comparison here would run before loading is done.
        QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(tree->isEnabled(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(out.text().contains("PLUGIN WRAPPER: Creating a new J plugin instance @ "),
                                 30000);

        QCOMPARE(pluginList.size(), 1);
        cPlugin* plugin = pluginList[0].handler.instance;
        QVERIFY(plugin);
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("J"));
        QCOMPARE(tree->topLevelItem(0), plugin->treeItem);
        QVERIFY(plugin->isRunning());
        QVERIFY(log->text().contains("J plugin: Initilizing plugin\n"));

        tree->setCurrentItem(tree->topLevelItem(0));
        // The macro evaluates its expression again on each try, so the lambda looks through the
        // current menu bar every time.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QAction* action : window->ui->menuBar->actions())
                    if (action->text() == "J") return true;
                return false;
            }(),
            30000);

        // The plug-in rebuilds its entries in place: no separator is left over.
        const auto entries = [](const QList<QAction*>& actions) {
            QStringList texts;
            for (const QAction* action : actions)
                texts << (action->isSeparator() ? QString("|") : action->text());
            return texts;
        };
        const QStringList menu = entries(window->pluginMenu->actions());
        const QStringList toolBar = entries(window->ui->mainToolBar->actions());
        QCOMPARE(menu, QStringList({"J: Setup", "J: Add a new transmitter", "|"}));
        QCOMPARE(toolBar, QStringList({"|", "J: Setup", "J: Add a new transmitter", "|"}));
        // Repeated rebuilds must give exactly the first lists, so entries may neither pile up nor
        // change their order.
        for (int rebuild = 0; rebuild < 3; ++rebuild)
            window->mkPluginMenu();
        QCOMPARE(entries(window->pluginMenu->actions()), menu);
        QCOMPARE(entries(window->ui->mainToolBar->actions()), toolBar);

        // Taken while the instance exists, for the message its deletion prints. The handler thread
        // is stopped before the plug-ins are cleared, so no transaction can run while they are
        // taken down.
        const QString address = pointerText(plugin);
        window->mainThread.stopAndWait();
        window->clearPlugins();
        QVERIFY(pluginList.isEmpty());
        const QString text = log->text();
        // The three positions must rise: shutdown, then closing, then destroyed. The check that
        // down was found keeps a missing first line from passing as -1.
        const int down = text.indexOf("J plugin: Shutting plugin down\n");
        const int closing = text.indexOf("cj3plugin closing\n");
        const int destroyed = text.indexOf("J plugin: Destroyed\n");
        QVERIFY(down >= 0);
        QVERIFY(closing > down);
        QVERIFY(destroyed > closing);
        QVERIFY(out.text().contains("PLUGIN WRAPPER: Deleted J plugin instance @ " + address + "\n"));
    }
};

PELVORA_TEST_MAIN_GUI(TestJEntryPoints)
#include "tst_jentrypoints.moc"
