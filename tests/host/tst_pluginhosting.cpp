// Plug-ins in the window, with the test plug-ins of the build in a real
// plug-in folder next to a program path: loading, refusing, the pop-ups of
// the loader, the tree, the selection, the unload order and the clearing of
// the list, and the plug-in's own per-program-file state.

#include "capture.h"
#include "cmainwindow.h"
#include "cplugin.h"
#include "library.h"
#include "maincommands.h"
#include "messagebox.h"
#include "pluginlist.h"
#include "programentry.h"
#include "testmain.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class TestPluginHosting : public QObject {
    Q_OBJECT

  public:
    TestPluginHosting() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;

    QString pluginPath(const QString& name) const { return programDir->path() + "/plugins/" + name; }

    void addPlugin(const QString& built, const QString& as) {
        QDir(programDir->path()).mkpath("plugins");
        QVERIFY(QFile::copy(QString(PELVORA_TEST_PLUGIN_DIR) + "/" + built + ".plg", pluginPath(as)));
    }

    void makeWindow() {
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir->path() + "/pelvora", log->file(),
                                               log->file());
        window->mainThread.transactionCallback = mainTransactionHandler;
        window->mainThread.startHandler(THREAD_TRANSACTION, window.get(), "MAIN");
    }

    // Command 2 as the program queues it at start; returns when "MAIN" has
    // finished it.
    // Status messages come from the "MAIN" thread; a QSignalSpy would record
    // them there while this thread reads them. Collect them here instead.
    struct StatusMessages : QObject {
        QStringList texts;
        explicit StatusMessages(cMainWindow* window) {
            connect(window, &cMainWindow::statusBarMsgSignal, this,
                    [this](const QString& text) { texts << text; }, Qt::QueuedConnection);
        }
    };

    void loadPlugins() {
        StatusMessages messages(window.get());
        const char command = MAIN_LOAD_PLUGINS;
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.texts.isEmpty() && messages.texts.last() == "Done", 60000);
    }

    QTreeWidget* tree() const { return window->ui->pluginTree; }

    cPlugin* instance(int index) { return pluginList[index].handler.instance; }

    // Loads the folder and waits until every plug-in's item is in the tree.
    void loadAndWaitForTree(int items) {
        loadPlugins();
        QTRY_COMPARE_WITH_TIMEOUT(tree()->topLevelItemCount(), items, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(tree()->isEnabled(), 30000);
    }

    // Times the thread went to sleep and was woken.
    static long wakeUps(pid_t thread) {
        QFile status(QString("/proc/self/task/%1/status").arg(thread));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
        return -1;
    }

    static int indexAfter(const QString& text, const QString& line, int from) {
        const int at = text.indexOf(line, from);
        return at < 0 ? -1 : at + 1;
    }

  private slots:
    void init() {
        programDir = std::make_unique<QTemporaryDir>();
        log = std::make_unique<StreamCapture>();
    }

    void cleanup() {
        window.reset();
        QVERIFY(pluginList.isEmpty());
        QVERIFY(!selectedPlugin.load());
    }

    // The instance is made once, on the GUI thread, initialised in order and
    // its widgets and tree item placed into the window.
    void goodPluginIsPlaced() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);

        QCOMPARE(pluginList.size(), 1);
        cPlugin* plugin = instance(0);
        QVERIFY(plugin);
        QCOMPARE(plugin->thread(), qApp->thread());
        QCOMPARE(plugin->busy.load(), static_cast<unsigned char>(0));
        QCOMPARE(plugin->description, QString("Plug-in of the host's tests"));
        const QString text = log->text();
        QCOMPARE(text.count("cMainWindow: Executing init() method for J plugin\n"), 1);
        int at = 0;
        for (const char* line :
             {"MAIN: Found plugin 'J.plg' (1/1)\n", "cPluginHandler: Loaded plugin 'J.plg'",
              "cPluginHandler: Loaded symbol '_Z15pluginVersionOKP11cMainWindow'",
              "cPluginHandler: Loaded symbol '_Z14createInstanceP11cMainWindow'",
              "cPluginHandler: Loaded symbol '_Z12killInstanceP7cPlugin'",
              "cMainWindow: Executing init() method for J plugin\n",
              "cMainWindow: Executing trPlugin() method for J plugin\n",
              "cMainWindow: Executing loadSettings() method for J plugin\n",
              "cMainWindow: Executing mkTree() method for J plugin\n", "MAIN: Updating plugin tree\n"}) {
            at = indexAfter(text, line, at);
            QVERIFY2(at > 0, line);
        }

        QTreeWidgetItem* top = tree()->topLevelItem(0);
        QCOMPARE(top, plugin->treeItem);
        QCOMPARE(top->text(0), QString("J"));
        QCOMPARE(top->childCount(), 1);
        QCOMPARE(window->ui->displayLayout->indexOf(plugin->pluginDisplay), 0);
        QCOMPARE(window->ui->displayLayout->indexOf(plugin->pluginSetup), 1);
        QCOMPARE(window->ui->infoBoxLayout->indexOf(plugin->pluginInfo), 0);
        QVERIFY(plugin->pluginDisplay->isHidden());
        QVERIFY(!window->messageBox->isVisible());
    }

    // Records are listed in name order ignoring case, and each library gets
    // its own instance.
    void pluginsInNameOrder() {
        addPlugin("goodplugin", "b.plg");
        addPlugin("orderAplugin", "A.PLG");
        makeWindow();
        loadAndWaitForTree(2);
        QVERIFY(log->text().contains("MAIN: Found plugin 'A.PLG' (1/2)\n"));
        QVERIFY(log->text().contains("MAIN: Found plugin 'b.plg' (2/2)\n"));
        QCOMPARE(instance(0)->name, QString("OA"));
        QCOMPARE(instance(1)->name, QString("J"));
    }

    void missingSymbolStopsLoading() {
        addPlugin("nokillplugin", "n.plg");
        addPlugin("goodplugin", "z.plg");
        makeWindow();
        int announced = 0;
        QObject counter;
        connect(window.get(), &cMainWindow::loadPlgSignal, &counter, [&announced] { ++announced; },
                Qt::QueuedConnection);
        loadPlugins();
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), 30000);
        QCOMPARE(window->messageBox->windowTitle(), QString("Load Symbol "));
        QCOMPARE(window->messageBox->text(),
                 QString("<b>_Z12killInstanceP7cPlugin</b>: Symbol not found! The plugin can not be loaded"));
        QCOMPARE(window->messageBox->icon(), QMessageBox::Critical);
        QCOMPARE(announced, 0);
        QCOMPARE(pluginList.size(), 2);
        QVERIFY(!instance(0));
        QVERIFY(!log->text().contains("MAIN: Found plugin 'z.plg'"));
        QVERIFY(platform::libraryIsLoaded(pluginPath("n.plg").toStdString()));

        window->clearPlugins();
        QVERIFY(pluginList.isEmpty());
        QVERIFY(log->text().contains("cPluginHandler: Unloaded plugin 'n.plg'"));
        QVERIFY(!platform::libraryIsLoaded(pluginPath("n.plg").toStdString()));
    }

    // A file the loader cannot load: the pop-up, then "not loaded" when the
    // list is cleared.
    void libraryThatDoesNotLoad() {
        QDir(programDir->path()).mkpath("plugins");
        QFile broken(pluginPath("<broken>.plg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
        broken.close();
        makeWindow();
        loadPlugins();
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), 30000);
        QCOMPARE(window->messageBox->windowTitle(), QString("Load Plugin"));
        QCOMPARE(window->messageBox->text(), QString("<b>&lt;broken&gt;.plg</b>: Failed to load plugin!\n"));
        QVERIFY(log->text().contains("cPluginHandler: Failed to load plugin '<broken>.plg' @ (nil)\n"));
        window->clearPlugins();
        QVERIFY(log->text().contains("cPluginHandler: Plugin '<broken>.plg' not loaded\n"));
    }

    void refusedVersionIsNeverInstantiated() {
        addPlugin("refusingplugin", "r.plg");
        makeWindow();
        loadPlugins();
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), 30000);
        QCOMPARE(window->messageBox->windowTitle(), QString("Load Plugin"));
        QVERIFY(window->messageBox->text().startsWith(
            "<b>r.plg</b>: Plugin version not valid!\n<br>Please, Install"));
        QCoreApplication::processEvents();
        QCOMPARE(pluginList.size(), 1);
        QVERIFY(!instance(0));
        QVERIFY(!log->text().contains("Executing init()"));
        QCOMPARE(tree()->topLevelItemCount(), 0);
        window->clearPlugins();
        QVERIFY(log->text().contains("cPluginHandler: Unloaded plugin 'r.plg'"));
    }

    // Stop, save, shut down, kill, free: the last record first.
    void unloadOrder() {
        addPlugin("orderAplugin", "a.plg");
        addPlugin("orderBplugin", "b.plg");
        makeWindow();
        loadAndWaitForTree(2);
        log->clear();
        window->clearPlugins();
        QVERIFY(pluginList.isEmpty());
        const QString text = log->text();
        int at = 0;
        for (const char* tag : {"OB", "OA"}) {
            const QString file = tag == QString("OB") ? "b.plg" : "a.plg";
            for (const QString& line :
                 {QString("ORDER %1: thread stopped\n").arg(tag),
                  QString("ORDER %1: saveSettings\n").arg(tag), QString("ORDER %1: shutdown\n").arg(tag),
                  QString("ORDER %1: killInstance\n").arg(tag),
                  QString("cPluginHandler: Unloaded plugin '%1'").arg(file),
                  QString("ORDER %1: library freed\n").arg(tag)}) {
                at = indexAfter(text, line, at);
                QVERIFY2(at > 0, qPrintable(line));
            }
        }
        QVERIFY(!platform::libraryIsLoaded(pluginPath("a.plg").toStdString()));
    }

    // A box the plug-in's copy of the code told runs that copy's code and
    // filters the events of the other boxes' windows: it goes with the
    // library, standing or closed with its delete posted, and so does one
    // its thread asked for as it stopped. What nobody read is in the log;
    // the host's box then goes as the operator closes it.
    void pluginBoxesGoWithTheLibrary_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("unread");
        QTest::newRow("standing") << "tell" << false << "told on the GUI thread";
        QTest::newRow("closed, delete posted") << "tell" << true << QString();
        QTest::newRow("asked for by its thread as it stopped")
            << "tellAsThreadStops" << false << "told by the thread as it stopped";
    }
    void pluginBoxesGoWithTheLibrary() {
        QFETCH(QString, action);
        QFETCH(bool, closeFirst);
        QFETCH(QString, unread);
        const QString pluginTitle = "ERROR: /dev/ttyS7";
        addPlugin("tellingplugin", "T.plg");
        makeWindow();
        loadAndWaitForTree(1);

        userprompt::Request hostRequest;
        hostRequest.title = "Host";
        hostRequest.text = "The host's own box";
        userprompt::tell(hostRequest);
        QCOMPARE(standingBoxes("Host").size(), 1);
        auto* trigger = instance(0)->findChild<QAction*>(action);
        QVERIFY(trigger);
        trigger->trigger();
        if (action == "tell") {
            QCOMPARE(standingBoxes(pluginTitle).size(), 1);
            if (closeFirst) standingBoxes(pluginTitle).first()->close();
        }

        StdCapture err(stderr);
        window->clearPlugins();
        QVERIFY(!platform::libraryIsLoaded(pluginPath("T.plg").toStdString()));
        const auto boxesTitled = [](const QString& title) {
            int count = 0;
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown->windowTitle() == title) ++count;
            return count;
        };
        QCOMPARE(boxesTitled(pluginTitle), 0);

        closeStandingBoxes();
        QVERIFY(standingBoxes("Host").isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(boxesTitled("Host"), 0);
        QCOMPARE(boxesTitled(pluginTitle), 0);
        if (!unread.isEmpty()) QVERIFY(err.text().contains(pluginTitle + ": " + unread + "\n"));
    }

    void selectingItems() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        cPlugin* plugin = instance(0);
        QTreeWidgetItem* top = tree()->topLevelItem(0);

        log->clear();
        tree()->setCurrentItem(top->child(0));
        QVERIFY(log->text().contains("cMainWindow: Selected J / A (B) @ MODBUS id 007\n"));
        QCOMPARE(window->windowTitle(), QString("Pelvora 1.1 - J - A - Varnholt"));
        QCOMPARE(window->ui->itemStr->text(), QString("J - A"));
        QVERIFY(!window->ui->icon->isHidden());
        QCOMPARE(selectedPlugin.load(), &pluginList[0]);
        QCOMPARE(window->currentItem, top->child(0));
        QVERIFY(!plugin->pluginDisplay->isHidden());
        QVERIFY(!plugin->pluginInfo->isHidden());
        QVERIFY(plugin->pluginSetup->isHidden());

        log->clear();
        tree()->setCurrentItem(top);
        QVERIFY(log->text().contains("cMainWindow: Selected J\n"));
        QCOMPARE(window->windowTitle(), QString("Pelvora 1.1 - Varnholt"));
        QVERIFY(window->ui->itemStr->text().isEmpty());
        QVERIFY(window->ui->icon->isHidden());
    }

    // Every selection builds the menus anew; the set it replaces goes, so
    // that a long session does not gather actions and menus.
    void menusDoNotPileUp() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        QTreeWidgetItem* top = tree()->topLevelItem(0);
        const auto settled = [this](const char* what) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return what == QByteArray("actions") ? window->findChildren<QAction*>().size()
                                                 : window->findChildren<QMenu*>().size();
        };
        tree()->setCurrentItem(top->child(0));
        tree()->setCurrentItem(top);
        const int actions = settled("actions");
        const int menus = settled("menus");
        for (int click = 0; click < 50; ++click) {
            tree()->setCurrentItem(top->child(0));
            tree()->setCurrentItem(top);
        }
        QCOMPARE(settled("actions"), actions);
        QCOMPARE(settled("menus"), menus);
        QStringList bar;
        for (QAction* action : window->ui->menuBar->actions())
            bar << action->text();
        QCOMPARE(bar, QStringList({"File", "J", "Help"}));
        QCOMPARE(window->pluginMenu->actions().size(), 2);
    }

    // The same item handed over again (the announcement may arrive twice)
    // is kept, and the lock taken for it is released.
    void sameTopLevelItemAgain() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        QTreeWidgetItem* item = instance(0)->treeItem;
        StdCapture out(stdout);
        window->onUpdatePluginTreeTopLevelItem(item);
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(tree()->topLevelItem(0), item);
        QCOMPARE(item->childCount(), 1);
        QVERIFY(tree()->isEnabled());
        QVERIFY(out.text().contains("onUpdatePluginTreeTopLevelItem is here\n"));

        // An item of no listed plug-in never enters the tree, and the lock
        // taken for it is released all the same.
        QTreeWidgetItem stranger;
        stranger.setText(0, "J");
        window->onAppLock(true);
        window->onUpdatePluginTreeTopLevelItem(&stranger);
        QCOMPARE(tree()->topLevelItem(0), item);
        QVERIFY(tree()->isEnabled());
    }

    // Two libraries whose items carry the same text: the later item takes
    // the earlier one's place.
    void equalTextReplacesInPlace() {
        addPlugin("goodplugin", "J.plg");
        addPlugin("goodplugin", "K.plg");
        makeWindow();
        loadPlugins();
        QTRY_VERIFY_WITH_TIMEOUT(instance(0) && instance(1), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            tree()->topLevelItemCount() == 1 && tree()->topLevelItem(0) == instance(1)->treeItem, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(tree()->isEnabled(), 30000);
        // The earlier item is out of the tree but still its plug-in's.
        QCOMPARE(instance(0)->treeItem->treeWidget(), nullptr);
        QCOMPARE(instance(0)->treeItem->text(0), instance(1)->treeItem->text(0));
    }

    // A host-side transaction thread that is never idle does not hold up a
    // plug-in's transaction that asks for a gap after the last transaction:
    // the gap counts on the plug-in's own thread only.
    void pluginKeepsItsOwnTransactionGap() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        cPlugin* plugin = instance(0);
        QTRY_VERIFY_WITH_TIMEOUT(plugin->running.load(), 30000);

        cThread hostThread("HOST", log->file(), log->file());
        hostThread.startHandler(THREAD_TRANSACTION, nullptr, "HOST");
        std::atomic<bool> feeding{true};
        std::atomic<int> hostDone{0};
        std::thread feeder([&] {
            unsigned char reply[8];
            unsigned short length = 0;
            while (feeding) {
                const int ticket = hostThread.addTransaction("h", 1, 0);
                if (ticket >= 0 && hostThread.getOutput(static_cast<unsigned short>(ticket), reply,
                                                        &length) == TRANSACTION_OK)
                    ++hostDone;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(hostDone.load() > 10, 30000);

        const int ticket = plugin->addTransaction("p", 1, 400);
        QVERIFY(ticket >= 0);
        unsigned char reply[8];
        unsigned short length = 0;
        const unsigned char status = plugin->getOutput(static_cast<unsigned short>(ticket), reply, &length);
        feeding = false;
        feeder.join();
        hostThread.stopAndWait();
        QCOMPARE(status, static_cast<unsigned char>(TRANSACTION_OK));
    }

    // Clearing waits for a list that another thread holds, asking again on
    // each round, and ends with the list empty.
    void clearingRetriesWhileTheListIsHeld() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        std::atomic<bool> held{false};
        StdCapture errors(stderr);
        std::thread holder([&] {
            window->pluginListMutex.lock();
            held = true;
            // Until the window has found the list busy and gone round again;
            // bounded, so that a window that never looks cannot hang the run.
            QDeadlineTimer deadline(60000);
            while (!errors.text().contains("waiting in clear plugins, 1\n") && !deadline.hasExpired())
                QThread::msleep(5);
            window->pluginListMutex.unlock();
        });
        while (!held)
            QThread::msleep(1);
        window->clearPlugins();
        holder.join();
        QVERIFY(pluginList.isEmpty());
        QVERIFY(log->text().contains("cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n"));
        QVERIFY(errors.text().contains("waiting in clear plugins, 1\n"));
        QVERIFY(errors.text().contains("out of clear plugins\n"));
        QVERIFY(!errors.text().contains("gave up"));
    }

    // The end comes while "MAIN" lists or loads the plug-ins, held at one of
    // its status messages: the end waits for the loader, which lists and
    // loads nothing more, and then unloads all that was loaded. No record is
    // destroyed under the loader, and no library stays loaded.
    void endWhileLoading_data() {
        QTest::addColumn<QString>("heldAt");
        // By exit() as when the display goes, by a Quit and the program's
        // own end after its event loop, or by the window's destruction alone.
        QTest::addColumn<QString>("end");
        // The first library was loaded before the loader stopped.
        QTest::addColumn<bool>("firstLoaded");
        QTest::newRow("before listing, ended by exit()") << "Loading plugins"
                                                         << "exit" << false;
        QTest::newRow("loading the first, ended by exit()") << "Found plugin: a.plg"
                                                            << "exit" << true;
        QTest::newRow("between two, ended by exit()") << "Loaded plugin: a.plg"
                                                      << "exit" << true;
        QTest::newRow("between two, ended by a Quit") << "Loaded plugin: a.plg"
                                                      << "quit" << true;
        QTest::newRow("between two, window destroyed") << "Loaded plugin: a.plg"
                                                       << "destroyed" << true;
    }

    void endWhileLoading() {
        QFETCH(QString, heldAt);
        QFETCH(QString, end);
        QFETCH(bool, firstLoaded);
        addPlugin("orderAplugin", "a.plg");
        addPlugin("orderBplugin", "b.plg");
        makeWindow();
        StdCapture errors(stderr);
        std::atomic<bool> held{false};
        // Direct: runs on "MAIN", inside the loader. It lets go once the end
        // waits for the loader or has gone past it to stop "MAIN"; the bound
        // is for an end that does neither. The window itself, not `window`,
        // which the end may reset.
        cMainWindow* ending = window.get();
        QObject holder;
        connect(
            ending, &cMainWindow::statusBarMsgSignal, &holder,
            [&, ending](const QString& text) {
                if (text != heldAt) return;
                held = true;
                QDeadlineTimer deadline(60000);
                while (ending->mainThread.running && !log->text().contains("Waiting for the plugin loader") &&
                       !deadline.hasExpired())
                    QThread::msleep(2);
            },
            Qt::DirectConnection);
        const char command = MAIN_LOAD_PLUGINS;
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QDeadlineTimer deadline(60000);
        while (!held && !deadline.hasExpired())
            QThread::msleep(1);
        QVERIFY(held);

        if (end == "exit") {
            window->endAtExit();
        } else {
            if (end == "quit") {
                window->quitWithoutQuestion();
                window->clearPlugins();
            }
            window.reset();
        }
        // "MAIN" has stopped: the loader has done all it will.
        QVERIFY(pluginList.isEmpty());
        QVERIFY(!platform::libraryIsLoaded(pluginPath("a.plg").toStdString()));
        QVERIFY(!platform::libraryIsLoaded(pluginPath("b.plg").toStdString()));
        const QString text = log->text();
        QVERIFY2(text.contains("MAIN: Loading plugins stopped, the window ends\n"), qPrintable(text));
        QVERIFY2(!text.contains("MAIN: Found plugin 'b.plg'"), qPrintable(text));
        QCOMPARE(text.contains("cPluginHandler: Unloaded plugin 'a.plg'"), firstLoaded);
        QVERIFY2(!errors.text().contains("gave up"), qPrintable(errors.text()));
    }

    // Command 3 unloads through the GUI thread while "MAIN" waits.
    void unloadCommand() {
        addPlugin("orderAplugin", "a.plg");
        makeWindow();
        loadAndWaitForTree(1);
        StatusMessages messages(window.get());
        const char command = MAIN_UNLOAD_PLUGINS;
        QVERIFY(window->mainThread.addTransaction(&command, 1, 0) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.texts.isEmpty() && messages.texts.last() == "Done", 60000);
        QVERIFY(pluginList.isEmpty());
        QCOMPARE(messages.texts.first(), QString("Unloading plugins"));
        QVERIFY(log->text().contains("MAIN: Unloading plugins\n"));
        QVERIFY(log->text().contains("ORDER OA: library freed\n"));
        QTRY_VERIFY_WITH_TIMEOUT(tree()->isEnabled(), 30000);
        // The window still answers its signals, once each.
        log->clear();
        emit window->appLockSignal(true);
        QCOMPARE(log->text().count("cMainWindow: Locking application GUI\n"), 1);
        QVERIFY(!tree()->isEnabled());
    }

    // The tick keeps one refresh pending at most.
    void oneGuiTickPending() {
        makeWindow();
        QVERIFY(window->claimGuiTick());
        QVERIFY(!window->claimGuiTick());
        window->onUpdateGUI();
        QVERIFY(window->claimGuiTick());
    }

    // The refresh tick sleeps while nothing is selected (a hundred wake-ups a
    // second there before) and runs as soon as something is.
    void refreshTickSleepsUntilSomethingIsSelected() {
        addPlugin("goodplugin", "J.plg");
        makeWindow();
        loadAndWaitForTree(1);
        // Ticks still queued when the test ends go with the counter.
        QObject counter;
        int ticks = 0;
        connect(window.get(), &cMainWindow::updateGUISignal, &counter, [&ticks] { ++ticks; },
                Qt::QueuedConnection);
        static std::atomic<pid_t> tickThread;
        tickThread = 0;
        window->guiThread.threadCallback = [](void* context) {
            tickThread = static_cast<pid_t>(::syscall(SYS_gettid));
            mainGuiTick(context);
        };
        window->guiThread.startHandler(THREAD_HANDLER, window.get(), "MAIN GUI");
        QTRY_VERIFY_WITH_TIMEOUT(tickThread.load() != 0, 30000);

        // A rate, so it is counted over a span; a machine that stalls this
        // thread only makes the span longer.
        QElapsedTimer span;
        span.start();
        const long before = wakeUps(tickThread);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long during = wakeUps(tickThread) - before;
        const double seconds = std::max<qint64>(span.elapsed(), 1000) / 1000.0;
        QVERIFY2(during >= 0 && during < 10 * seconds,
                 qPrintable(QString("%1 wake-ups in %2 s").arg(during).arg(seconds)));
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 0);

        tree()->setCurrentItem(tree()->topLevelItem(0)->child(0));
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 30000);
        window->guiThread.stopAndWait();
    }

    void findDevice_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("plugin");
        QTest::newRow("found") << "COM1" << 7 << "A"
                               << "J";
        QTest::newRow("other port") << "COM2" << 7 << ""
                                    << "untouched";
        QTest::newRow("port differs in case") << "com1" << 7 << ""
                                              << "untouched";
        QTest::newRow("earlier plug-in wins") << "COM3" << 255 << "C"
                                              << "J";
        QTest::newRow("second plug-in") << "COM1" << 0 << "E"
                                        << "K";
        QTest::newRow("top-level items never match") << "COM9" << 0 << ""
                                                     << "untouched";
    }

    void findDevice() {
        QFETCH(QString, port);
        QFETCH(int, id);
        QFETCH(QString, device);
        QFETCH(QString, plugin);
        makeWindow();
        auto addDevice = [](QTreeWidgetItem* top, const char* name, const char* idText, const char* onPort) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, name);
            item->setText(1, "000001");
            item->setText(2, idText);
            item->setText(3, onPort);
        };
        auto* j = new QTreeWidgetItem(tree(), QStringList("J"));
        addDevice(j, "A", "007", "COM1");
        addDevice(j, "C", "255", "COM3");
        new QTreeWidgetItem(tree(), QStringList{"EMPTY", "", "000", "COM9"});
        auto* k = new QTreeWidgetItem(tree(), QStringList("K"));
        addDevice(k, "D", "255", "COM3");
        addDevice(k, "E", "000", "COM1");

        QString pluginName = "untouched";
        QCOMPARE(window->findDevice(port, static_cast<unsigned char>(id), &pluginName), device);
        QCOMPARE(pluginName, plugin);
        QCOMPARE(window->findDevice(port, static_cast<unsigned char>(id), nullptr), device);
    }
};

PELVORA_TEST_MAIN_GUI(TestPluginHosting)
#include "tst_pluginhosting.moc"
