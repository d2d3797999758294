// The plug-in base in a real window: its frame (widgets, timers, logs), the
// blink of the general tick, the button area it asks for, the rebuild of its
// tree part with the selection kept, and its language file.

#include "capture.h"
#include "cmainwindow.h"
#include "cplugin.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A plug-in small enough for the tests to steer: they set `devices` and `offline`, let cPlugin
// call the overrides, then read `blinks`, `greeting` or the tree to see what the base did.
class cTreePlugin : public cPlugin {
  public:
    // itemAt() and pathOf() find the plug-in by this text, so paths such as "P/B" start with the
    // tag.
    cTreePlugin(cMainWindow* host, const char* tag) : cPlugin(host, tag) { treeItem->setText(0, name); }
    ~cTreePlugin() override {
        // Has to happen in this destructor: once cPlugin's own runs, the overrides are no longer
        // reached and `blinks` is already destroyed.
        stopAndWait();
    }

    // Read afresh at each rebuild: a test changes the list and then calls mkTree() to have it take
    // effect.
    QStringList devices;
    // The devices' items are disabled, as those of offline devices are.
    bool offline = false;
    // One entry per general tick, in order, so its size counts the ticks and unequal neighbours
    // are a change of the blink.
    std::vector<unsigned char> blinks;
    // Empty until retranslate() has run, which tells "never translated" from "left in English".
    QString greeting;

    void mkTreeItems() override {
        // The old items are deleted, so a pointer to a selected device does not survive a rebuild;
        // only its text or serial number can find it again.
        qDeleteAll(treeItem->takeChildren());
        // "name|serial number": the columns of the device's item.
        for (const QString& device : devices) {
            // "B|000002" gives the columns "B" and "000002"; a plain "B" leaves the second column
            // empty, which is a device without a serial number.
            auto* item = new QTreeWidgetItem(treeItem, device.split('|'));
            if (offline) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    void generalTimerTimeout(unsigned char blink) override { blinks.push_back(blink); }
    // Context and source text are the key into the language file; translate() gives back "Hello"
    // when no installed translator has an entry for them.
    void retranslate() override { greeting = QCoreApplication::translate("cTreePlugin", "Hello"); }
};

// The reverse of itemAt(): "P/B" for a device, "Q" for a top-level item, and an empty string when
// there is no item.
QString pathOf(QTreeWidgetItem* item) {
    if (!item) return QString();
    return item->parent() ? item->parent()->text(0) + "/" + item->text(0) : item->text(0);
}

} // namespace

// Each test gets its own window, log and program directory from init(); only the settings
// directory is shared by the whole run. The tests run in the order they are declared, which the
// blink test relies on.
class TestPlugin : public QObject {
    Q_OBJECT

  public:
    // Set before init() builds the first window, so that settings Qt keeps under XDG_CONFIG_HOME
    // land in the temporary directory and not among the user's own.
    TestPlugin() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<StreamCapture> log;
    // Declared last, so destroyed first: it was given the file of `log` and a path inside
    // `programDir`.
    std::unique_ptr<cMainWindow> window;

    QTreeWidget* tree() const { return window->findChild<QTreeWidget*>("pluginTree"); }

    // Takes one or two parts, "Q" or "Q/A", compares the first column only and returns the first
    // match, or null when nothing matches.
    QTreeWidgetItem* itemAt(const QString& path) const {
        const QStringList parts = path.split('/');
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree()->topLevelItem(i);
            if (top->text(0) != parts[0]) continue;
            if (parts.size() == 1) return top;
            for (int c = 0; c < top->childCount(); ++c)
                if (top->child(c)->text(0) == parts[1]) return top->child(c);
        }
        return nullptr;
    }

  private slots:
    void init() {
        // The program path need not exist as a file; the language files are looked for in the
        // "lang" folder beside it. Both output streams go to one capture, so a test need not know
        // which of them a line was written to.
        programDir = std::make_unique<QTemporaryDir>();
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir->path() + "/pelvora", log->file(),
                                               log->file());
    }

    // The window must go before the next init() replaces the capture whose file it holds. Plug-ins
    // are locals of the tests, so they are gone by now.
    void cleanup() { window.reset(); }

    // Runs first: no tick of this program file has happened yet. The first
    // tick turns the blink on; after that it changes at most once a second.
    void blinkStartsOnAndFollowsTheSeconds() {
        cTreePlugin plugin(window.get(), "J");
        QElapsedTimer clock;
        clock.start();
        // A span of 2.2 s crosses at least two full seconds and at most three, enough for a flip
        // to be due. The long time-out is only for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(plugin.blinks.size() >= 2 && clock.elapsed() > 2200, 60000);
        QCOMPARE(plugin.blinks.front(), static_cast<unsigned char>(1));
        int flips = 0;
        for (size_t i = 1; i < plugin.blinks.size(); ++i)
            if (plugin.blinks[i] != plugin.blinks[i - 1]) ++flips;
        QVERIFY(flips >= 1);
        // At 2200 ms the bound is 2 + 1 = 3 flips; the extra one allows for a start just before a
        // full second.
        QVERIFY(flips <= clock.elapsed() / 1000 + 1);
    }

    void frameOfANewPlugin() {
        auto plugin = std::make_unique<cTreePlugin>(window.get(), "J");
        const QString text = log->text();
        for (const char* line : {"cPlugin: Connecting J plugin signals\n",
                                 "J plugin: Starting the general purpuse timer (timeout = 100 ms)\n",
                                 "J plugin: Starting the data logger timer (timeout = 100 ms)\n",
                                 "J plugin: Starting the internet logger timer (timeout = 100 ms)\n"})
            QVERIFY2(text.contains(line), line);
        QCOMPARE(plugin->name, QString("J"));
        QCOMPARE(plugin->description, QString("--"));
        QCOMPARE(plugin->hostWindow, window.get());
        QCOMPARE(plugin->busy.load(), static_cast<unsigned char>(0));
        for (QTimer* timer : {plugin->generalTimer, plugin->loggerTimer, plugin->internetTimer}) {
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 100);
            QVERIFY(!timer->isSingleShot());
            // As children of the plug-in the timers are deleted with it.
            QCOMPARE(timer->parent(), plugin.get());
        }
        QCOMPARE(plugin->pluginDisplay->objectName(), QString("pluginDisplay"));
        QCOMPARE(plugin->pluginSetup->objectName(), QString("pluginSetup"));
        QCOMPARE(plugin->pluginInfo->objectName(), QString("pluginInfo"));
        // isHidden() tells the widget's own state; isVisible() could be false merely because a
        // parent is not shown.
        QVERIFY(plugin->pluginDisplay->isHidden() && plugin->pluginSetup->isHidden() &&
                plugin->pluginInfo->isHidden());
        QCOMPARE(plugin->treeItem->type(), 0);
        QVERIFY(!plugin->defaultIcon.isNull());
        QVERIFY(!plugin->offlineIcon.isNull());
        QVERIFY(!plugin->statusPixmap.isNull());

        // The widgets go with the plug-in, also out of the layouts they were put in.
        QWidget holder;
        // The layout makes `holder` the parent of both widgets, so they vanish below only if the
        // plug-in deletes them itself and does not leave that to a parent.
        auto* layout = new QVBoxLayout(&holder);
        layout->addWidget(plugin->pluginDisplay);
        layout->addWidget(plugin->pluginSetup);
        // Becomes null when the widget is destroyed, so its end can be checked without touching a
        // dangling pointer.
        QPointer<QWidget> display = plugin->pluginDisplay;
        log->clear();
        plugin.reset();
        QVERIFY(display.isNull());
        // Covers the setup widget too: a deleted widget leaves its layout, and two had been put
        // in.
        QCOMPARE(layout->count(), 0);
        const QString gone = log->text();
        const int stops = gone.indexOf("J plugin: Stopping the internet data logger timer\n");
        QVERIFY(gone.indexOf("J plugin: Stopping the general purpuse timer\n") < stops);
        QCOMPARE(gone.count("cPlugin: Disconnecting J plugin signals\n"), 1);
        QVERIFY(gone.indexOf("cPlugin: Disconnecting J plugin signals\n") > stops);
        QVERIFY(gone.contains("J plugin: Destroyed\n"));
    }

    // The general tick asks for the button area when the current item is
    // the plug-in's: by its parent's text or its own, as a substring.
    void buttonAreaFollowsTheSetupWidget_data() {
        QTest::addColumn<QString>("parentText");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<bool>("setupShown");
        QTest::addColumn<int>("emitted");
        // An empty item text stands for no current item, an empty parent text for an item without
        // a parent.
        QTest::newRow("no current item") << ""
                                         << "" << false << 0;
        QTest::newRow("device of the plug-in") << "J"
                                               << "A" << false << 1;
        QTest::newRow("setup shown") << "J"
                                     << "A" << true << 1;
        QTest::newRow("own item") << ""
                                  << "J" << false << 1;
        QTest::newRow("text containing the name") << ""
                                                  << "xJx" << false << 1;
        // Either text is enough: "K" does not contain "J", but "J1" does.
        QTest::newRow("other parent, own text") << "K"
                                                << "J1" << false << 1;
        QTest::newRow("another plug-in's device") << "K"
                                                  << "A" << false << 0;
    }

    // Runs a single tick by hand with a chosen current item, and checks how often the window was
    // asked for the button area and with which value.
    void buttonAreaFollowsTheSetupWidget() {
        QFETCH(QString, parentText);
        QFETCH(QString, itemText);
        QFETCH(bool, setupShown);
        QFETCH(int, emitted);
        cTreePlugin plugin(window.get(), "J");
        // Leaves the tick invoked below as the only one.
        plugin.generalTimer->stop();
        QTreeWidgetItem parent(QStringList{parentText});
        auto* item = new QTreeWidgetItem(QStringList{itemText});
        if (!parentText.isEmpty()) parent.addChild(item);
        // The item needs exactly one owner: `parent` deletes it when it was added there, otherwise
        // this pointer does.
        std::unique_ptr<QTreeWidgetItem> loose(parentText.isEmpty() ? item : nullptr);
        window->currentItem = itemText.isEmpty() ? nullptr : item;
        if (setupShown) plugin.pluginSetup->show();

        QSignalSpy spy(window.get(), &cMainWindow::setButtonsVisibleSignal);
        const size_t ticks = plugin.blinks.size();
        // Called by name, and directly since both are on one thread, so the spy can be read at
        // once. The result is false if no such slot exists.
        QVERIFY(QMetaObject::invokeMethod(&plugin, "onGeneralTimerTimeout"));
        QCOMPARE(plugin.blinks.size(), ticks + 1);
        QCOMPARE(spy.size(), emitted);
        if (emitted) QCOMPARE(spy.first().first().toBool(), setupShown);
        // The items die at the end of this function while the window lives on until cleanup().
        window->currentItem = nullptr;
    }

    // The plug-in's part of the tree is rebuilt and the selection found
    // again: a device by its serial number where it has one, else by its
    // text. The tree holds Q (another plug-in, with device A)
    // before P (this plug-in).
    void mkTreeKeepsTheSelection_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("devices");
        // Empty means that the current item after the rebuild is not checked; an empty `logLine`
        // means that no restored selection may be logged.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("offline");
        const QStringList named{"A", "B", "C"};
        const QStringList numbered{"A|000001", "B|000002", "C|000003"};
        QTest::newRow("top-level item") << "Q" << QStringList{"A"} << "Q"
                                        << "P plugin: Restored selection to top level item 'Q'\n"
                                        << named << false;
        QTest::newRow("rebuilt device") << "P/B" << QStringList{"A", "B"} << "P/B"
                                        << "P plugin: Restored selection to child item 'P/B'\n"
                                        << named << false;
        // Without serial numbers only the text "A" is left to go by: Q/A matches first, then P/A,
        // and the last match is kept.
        QTest::newRow("same text later in the tree wins")
            << "Q/A" << QStringList{"A"} << "P/A"
            << "P plugin: Restored selection to child item 'P/A'\n"
            << named << false;
        QTest::newRow("removed device") << "P/C" << QStringList{"A"} << ""
                                        << "" << named << false;
        // The new "C" has the number 000004, not 000003, so the equal name must not bring the
        // selection back.
        QTest::newRow("removed numbered device") << "P/C" << QStringList{"A|000001", "C|000004"} << ""
                                                 << "" << numbered << false;
        QTest::newRow("device renamed, found by its serial number")
            << "P/B" << QStringList{"A|000001", "pump|000002"} << "P/pump"
            << "P plugin: Restored selection to child item 'P/pump'\n"
            << numbered << false;
        // Name and number now point to different devices: "B" has become 000009, while 000002 is
        // called "C". The number decides.
        QTest::newRow("the name of another serial number")
            << "P/B" << QStringList{"B|000009", "C|000002"} << "P/C"
            << "P plugin: Restored selection to child item 'P/C'\n"
            << numbered << false;
        // The default is the first top-level item, here Q. The empty device list also covers a
        // plug-in item that must stay collapsed.
        QTest::newRow("nothing selected")
            << "" << QStringList{} << "Q"
            << "P plugin: No item selected, restoring selection to default 'Q'\n"
            << named << false;
        // The tree counts a disabled item as selected by nobody, and its
        // plain call to make one current does nothing.
        QTest::newRow("offline device") << "P/B" << QStringList{"A|000001", "B|000002"} << "P/B"
                                        << "P plugin: Restored selection to child item 'P/B'\n"
                                        << numbered << true;
    }

    // Builds the tree from `before`, selects an item, swaps in `devices` and rebuilds; the log,
    // the signals and the current item of that second mkTree() are what is checked.
    void mkTreeKeepsTheSelection() {
        QFETCH(QString, selected);
        QFETCH(QStringList, devices);
        QFETCH(QString, current);
        QFETCH(QString, logLine);
        QFETCH(QStringList, before);
        QFETCH(bool, offline);
        auto* other = new QTreeWidgetItem(tree(), QStringList("Q"));
        new QTreeWidgetItem(other, QStringList("A"));
        cTreePlugin plugin(window.get(), "P");
        // Added after Q, an order that the rows for equal texts and for no selection depend on.
        tree()->addTopLevelItem(plugin.treeItem);
        plugin.devices = before;
        plugin.mkTree();
        // The first mkTree() may have chosen a current item itself; each row starts from none.
        tree()->clearSelection();
        tree()->setCurrentItem(nullptr);
        if (!selected.isEmpty()) tree()->setCurrentItem(itemAt(selected));
        // Gone offline while selected.
        plugin.offline = offline;
        // `offline` acts only on items made from now on, so those already in the tree are disabled
        // here.
        for (int i = 0; offline && i < plugin.treeItem->childCount(); ++i)
            plugin.treeItem->child(i)->setFlags(plugin.treeItem->child(i)->flags() & ~Qt::ItemIsEnabled);

        plugin.devices = devices;
        // Created after the first build, so it counts only the lock and unlock of the rebuild.
        QSignalSpy locks(window.get(), &cMainWindow::appLockSignal);
        log->clear();
        plugin.mkTree();

        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks.first().first().toBool(), true);
        QCOMPARE(locks.last().first().toBool(), false);
        // The log names the item without its parent: "P/B" gives "B", and no selection gives an
        // empty name.
        QVERIFY(log->text().contains("P plugin: Current selection is '" + selected.section('/', -1) + "'\n"));
        if (logLine.isEmpty())
            QVERIFY(!log->text().contains("Restored selection"));
        else
            QVERIFY2(log->text().contains(logLine), qPrintable(log->text()));
        if (!current.isEmpty()) QCOMPARE(pathOf(tree()->currentItem()), current);
        QCOMPARE(plugin.treeItem->isExpanded(), !devices.isEmpty());
        QCOMPARE(plugin.treeItem->childCount(), devices.size());
    }

    void languageFiles_data() {
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("index");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("logName");
        // Worked out at run time, so the rows that fall back to the system language hold on a
        // machine with any locale.
        const QString system = "lang_" + QLocale::system().name();
        QTest::newRow("Swedish") << "C:/Prog/pelvora.exe"
                                 << "J.plg" << 2u << "C:/Prog/lang/J"
                                 << "lang_sv_SE"
                                 << "Swedish";
        QTest::newRow("English") << "/opt/p/pelvora"
                                 << "J.plg" << 1u << "/opt/p/lang/J"
                                 << "lang_en"
                                 << "English";
        // The folder is named after the file up to its first dot: "a.b.plg" gives "a".
        QTest::newRow("debug") << "/opt/p/pelvora"
                               << "a.b.plg" << 8u << "/opt/p/lang/a"
                               << "lang_DEBUG"
                               << "DEBUG";
        QTest::newRow("system") << "/opt/p/pelvora"
                                << "J.plg" << 0u << "/opt/p/lang/J" << system << "System";
        QTest::newRow("above the table") << "/p/pelvora"
                                         << "noext" << 9u << "/p/lang/noext" << system << "System";
        // As an unsigned number -1 is the largest value there is, so it falls above the table like
        // 9 and gives the system language.
        QTest::newRow("negative") << "/p/pelvora"
                                  << "J.plg" << uint(-1) << "/p/lang/J" << system << "System";
    }

    void languageFiles() {
        QFETCH(QString, appPath);
        QFETCH(QString, file);
        QFETCH(uint, index);
        QFETCH(QString, folder);
        QFETCH(QString, baseName);
        QFETCH(QString, logName);
        QCOMPARE(cPlugin::languageFolder(appPath, file), folder);
        QString name;
        QCOMPARE(cPlugin::languageBaseName(index, &name), baseName);
        QCOMPARE(name, logName);
    }

    void languageFileIsLoadedAndInstalled() {
        QDir(programDir->path()).mkpath("lang/P");
        // The name must be the one languageBaseName() gives for index 2, which is passed to
        // trPlugin() below.
        QVERIFY(QFile::copy(QString(TEST_QM_FILE), programDir->path() + "/lang/P/lang_sv_SE.qm"));
        cTreePlugin plugin(window.get(), "P");
        log->clear();
        plugin.trPlugin("P.plg", 2);
        // Only retranslate() sets this, so the translator was already installed when it ran.
        QCOMPARE(plugin.greeting, QString("Hej"));
        QVERIFY(
            log->text().contains("P plugin: Using language directory '" + programDir->path() + "/lang/P'\n"));
        QVERIFY(log->text().contains("P plugin: Selected language 'Swedish'\n"));
        QVERIFY(log->text().contains("P plugin: Loaded language file lang_sv_SE.qm\n"));
    }

    // Index 3 asks for a French file that was not put there. "Hello" shows both that retranslate()
    // ran all the same and that the Swedish text of the test before no longer applies.
    void missingLanguageFileKeepsEnglish() {
        cTreePlugin plugin(window.get(), "P");
        log->clear();
        plugin.trPlugin("P.plg", 3);
        QCOMPARE(plugin.greeting, QString("Hello"));
        QVERIFY(log->text().contains("P plugin: WARNING! Language file lang_fr_FR.qm was not found in " +
                                     programDir->path() + "/lang/P\nP plugin: English will be used\n"));
    }
};

PELVORA_TEST_MAIN_GUI(TestPlugin)
#include "tst_cplugin.moc"
