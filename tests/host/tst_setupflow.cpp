// The setup mode of the selected plug-in: entering it, Save answered Yes or
// No, Discard, the slots without a plug-in or outside setup mode, the About
// box of the plug-in, its menus and the application lock passed on to it.
// The plug-in is a real cPlugin that writes down what the window asks of it.

#include "capture.h"
#include "cmainwindow.h"
#include "cplugin.h"
#include "pluginlist.h"
#include "testmain.h"
#include "userprompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Titles of the questions in the order asked; askedText keeps the text of the last one only.
QStringList asked;
QString askedText;
// Set by a test before it triggers the question. init() puts it back to No, so a Yes does not
// carry over into the next test.
QMessageBox::StandardButton nextAnswer = QMessageBox::No;
// Saved again while the question is still open.
cMainWindow* saveAgain = nullptr;
// Rebuilds the menus while the question is open, as a selection that moves
// meanwhile does: an event of the box's own loop, which the loop here stands
// for, so that what the rebuild frees later is freed before the answer.
cMainWindow* rebuildWhileAsking = nullptr;

// Records the question first, then runs whichever hook a test has armed while the caller still
// waits, and only then gives the answer.
QMessageBox::StandardButton answer(const userprompt::Request& request) {
    asked << request.title;
    askedText = request.text;
    if (cMainWindow* window = saveAgain) {
        // Disarmed before the signal goes out, so a second question raised by it would be answered
        // plainly instead of emitting again without end.
        saveAgain = nullptr;
        emit window->acceptPluginSetupSignal();
    }
    // Unlike saveAgain this stays armed after use, so each further question rebuilds the menus too
    // until the test or init() resets it.
    if (cMainWindow* window = rebuildWhileAsking) {
        QEventLoop boxLoop;
        QTimer::singleShot(0, window, [window, &boxLoop] {
            window->generateMenus();
            // Queued instead of called directly: a deferred deletion posted by generateMenus()
            // stands before it in the event queue and is handled while boxLoop still runs. The
            // reference to boxLoop stays valid because exec() does not return before this quit.
            QMetaObject::invokeMethod(&boxLoop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        boxLoop.exec();
    }
    return nextAnswer;
}

// Each override writes one entry and does not call the base class. Comparing the whole list
// therefore catches a missing, repeated or misplaced call alike.
class cRecordingPlugin : public cPlugin {
  public:
    explicit cRecordingPlugin(cMainWindow* host) : cPlugin(host, "J") { version = 1.1f; }

    QStringList calls;
    // The menu and tool bar of the latest mkMenu() call, kept to compare with the window's own;
    // neither is owned here.
    QToolBar* menuToolBar = nullptr;
    QMenu* menu = nullptr;
    // An entry whose action asks a question, as "Remove" does.
    QAction* askingAction = nullptr;

    void enterSetup() override { calls << "enterSetup"; }
    void saveSettings() override { calls << "saveSettings"; }
    void acceptSetup() override { calls << "acceptSetup"; }
    void rejectSetup() override { calls << "rejectSetup"; }
    void selectDevice(QTreeWidgetItem* current) override {
        // A null item is written as "-", so a call without a device still shows in the list.
        calls << "selectDevice " + (current ? current->text(0) : QString("-"));
    }
    void appLock(bool lock) override { calls << (lock ? "appLock on" : "appLock off"); }
    void mkMenu(QMenu* pluginMenu, QToolBar* toolBar) override {
        calls << "mkMenu";
        menu = pluginMenu;
        menuToolBar = toolBar;
        if (askingAction && toolBar) toolBar->addAction(askingAction);
    }
};

} // namespace

class TestSetupFlow : public QObject {
    Q_OBJECT

  public:
    // Keeps the settings that the window reads and writes inside the temporary folder.
    TestSetupFlow() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    // Made anew by init() while no window exists, so no window is left writing to a stream that
    // has gone.
    std::unique_ptr<StreamCapture> log;
    std::unique_ptr<cMainWindow> window;
    // Null in tests that never call selectPlugin(); cleanup() tells the two cases apart by it.
    cRecordingPlugin* plugin = nullptr;
    QTreeWidgetItem* device = nullptr;

    template <typename T> T* child(const char* name) { return window->findChild<T*>(name); }
    QWidget* buttonArea() { return child<QWidget>("buttonWidget"); }
    QTreeWidget* tree() { return child<QTreeWidget>("pluginTree"); }
    QPushButton* button(QDialogButtonBox::StandardButton which) {
        // The setup dialog has a button box of its own.
        return window->centralWidget()->findChild<QDialogButtonBox*>("buttonBox")->button(which);
    }

    // The plug-in as the window holds a loaded and selected one, with the
    // device A chosen in the tree.
    void selectPlugin() {
        // Owned by the test: cleanup() takes it out of the list record and deletes it.
        plugin = new cRecordingPlugin(window.get());
        // Fills the list record by hand, so no library is loaded. selectedPlugin keeps the address
        // of this record and must be reset before the list is cleared.
        sPluginListItem& record = pluginList.append("J.plg");
        record.handler.instance = plugin;
        child<QLayout>("displayLayout")->addWidget(plugin->pluginDisplay);
        child<QLayout>("displayLayout")->addWidget(plugin->pluginSetup);
        child<QLayout>("infoBoxLayout")->addWidget(plugin->pluginInfo);
        plugin->treeItem->setText(0, "J");
        device = new QTreeWidgetItem(plugin->treeItem);
        device->setText(0, "A");
        // Set directly, without a click in the tree. This is the item that later shows up as
        // "selectDevice A".
        window->currentItem = device;
        selectedPlugin = &record;
        plugin->pluginDisplay->show();
    }

    // Brings the window into setup mode and then drops what entering has recorded, so the tests
    // compare only the calls and questions that follow. Needs selectPlugin() first, as the button
    // area stays hidden without a plug-in.
    void enterSetup() {
        window->onPluginSetup();
        QVERIFY(!buttonArea()->isHidden());
        plugin->calls.clear();
        asked.clear();
    }

    // True only when both actions are disabled; one enabled action is enough to make it false.
    bool guiLocked() { return !window->setupAction->isEnabled() && !window->pluginSetupAction->isEnabled(); }

  private slots:
    // Runs before each test and before each data row, so the rows Yes and No of saveAnswered()
    // start with a window of their own.
    void init() {
        userprompt::setAnswerer(&answer);
        asked.clear();
        nextAnswer = QMessageBox::No;
        saveAgain = nullptr;
        rebuildWhileAsking = nullptr;
        log = std::make_unique<StreamCapture>();
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log->file(),
                                               log->file());
        window->show();
    }

    // Takes the selection apart from the outside in: first the global and the window's current
    // item, which lies below the plug-in's tree item, then the pointer in the record, then the
    // plug-in itself. The window goes last, since the plug-in was made with it as host and has its
    // widgets in the window's layouts. This also runs after a failed test, so it must cope with a
    // window still in setup mode.
    void cleanup() {
        selectedPlugin = nullptr;
        if (plugin) {
            window->currentItem = nullptr;
            pluginList[0].handler.instance = nullptr;
            delete plugin;
            plugin = nullptr;
        }
        pluginList.clear();
        window.reset();
    }

    void enteringSetup() {
        selectPlugin();
        // The window reports in two places: the log stream given to its constructor and standard
        // error, which needs a capture of its own.
        StdCapture errors(stderr);
        window->onPluginSetup();
        // The lock comes first, and the plug-in is told its device before it enters setup.
        QCOMPARE(plugin->calls, QStringList({"appLock on", "selectDevice A", "enterSetup"}));
        QVERIFY(guiLocked());
        QVERIFY(!tree()->isEnabled());
        // isHidden() looks at the widget's own state, whereas isVisible() would also depend on its
        // parents being shown.
        QVERIFY(plugin->pluginDisplay->isHidden());
        QVERIFY(!plugin->pluginSetup->isHidden());
        QVERIFY(!buttonArea()->isHidden());
        QVERIFY(log->text().contains("cMainWindow: Selected setup for J\n"));
        QVERIFY(errors.text().contains("onPluginSetup\n"));
    }

    // One row for each answer; saveAnswered() runs once per row.
    void saveAnswered_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void saveAnswered() {
        QFETCH(bool, yes);
        selectPlugin();
        enterSetup();
        nextAnswer = yes ? QMessageBox::Yes : QMessageBox::No;
        StdCapture errors(stderr);

        // click() returns only after answer() has been called and its result acted on, so
        // everything can be checked right below.
        button(QDialogButtonBox::Save)->click();

        QCOMPARE(asked, QStringList({"Pelvora: Save settings"}));
        QCOMPARE(askedText, QString("Do you really want save settings?\n"));
        QVERIFY(errors.text().contains("cMainWindow: onAccept\n"));
        QVERIFY(!guiLocked());
        if (yes) {
            // Settings are saved before the setup is accepted, and the lock is lifted last, when
            // the device is selected again.
            QCOMPARE(plugin->calls,
                     QStringList({"saveSettings", "acceptSetup", "selectDevice A", "appLock off"}));
            QVERIFY(buttonArea()->isHidden());
            QVERIFY(plugin->pluginSetup->isHidden());
            QVERIFY(!plugin->pluginDisplay->isHidden());
            QVERIFY(tree()->isEnabled());
            QVERIFY(log->text().contains("cMainWindow: Accepted J -> A\n"));
            QVERIFY(log->text().contains("cMainWindow: Executing saveSettings() method for J -> A setup\n"));
            QVERIFY(log->text().contains("cMainWindow: Executing acceptSetup() method for J -> A setup\n"));
        } else {
            // Still in setup mode: only the unlock, and the tree stays off.
            QCOMPARE(plugin->calls, QStringList({"appLock off"}));
            QVERIFY(!buttonArea()->isHidden());
            QVERIFY(!plugin->pluginSetup->isHidden());
            QVERIFY(!tree()->isEnabled());
        }
    }

    void saveWhileAskingIsIgnored() {
        selectPlugin();
        enterSetup();
        nextAnswer = QMessageBox::Yes;
        saveAgain = window.get();
        // The first onAccept() asks, and answer() then emits the accept signal while that question
        // is open. One title in the list means that the second save was dropped without asking;
        // the Yes then completes the first one, so both plug-in calls appear once.
        window->onAccept();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(plugin->calls.count("saveSettings"), 1);
        QCOMPARE(plugin->calls.count("acceptSetup"), 1);
    }

    void discardRejectsOnce() {
        selectPlugin();
        enterSetup();
        button(QDialogButtonBox::Discard)->click();
        // Discard asks nothing. A slot connected twice would show here as a second "rejectSetup".
        QCOMPARE(plugin->calls, QStringList({"rejectSetup", "selectDevice A", "appLock off"}));
        QVERIFY(asked.isEmpty());
        QVERIFY(buttonArea()->isHidden());
        QVERIFY(plugin->pluginSetup->isHidden());
        QVERIFY(!plugin->pluginDisplay->isHidden());
        QVERIFY(!guiLocked());
        QVERIFY(tree()->isEnabled());
        QVERIFY(log->text().contains("cMainWindow: Rejected J -> A\n"));
        QVERIFY(log->text().contains("cMainWindow: Executing rejectSetup() method for J -> A setup\n"));
    }

    void acceptOutsideSetupOnlyUnlocks() {
        selectPlugin();
        // Locks without entering setup mode, so the plug-in's display stays shown and there is
        // nothing to save. Its "appLock on" is cleared away before the call under test.
        window->onAppLock(true);
        plugin->calls.clear();
        window->onAccept();
        QVERIFY(asked.isEmpty());
        QCOMPARE(plugin->calls, QStringList({"appLock off"}));
        QVERIFY(!guiLocked());
        QVERIFY(!plugin->pluginDisplay->isHidden());
    }

    // With selectedPlugin null each slot must get by without an instance to call. Entering setup
    // still locks the window but shows no buttons, and onReject() lifts that lock again.
    void withoutPlugin() {
        window->onPluginSetup();
        QVERIFY(guiLocked());
        QVERIFY(buttonArea()->isHidden());
        window->onReject();
        QVERIFY(!guiLocked());
        QVERIFY(buttonArea()->isHidden());
        window->onAccept();
        window->onAboutPlugin();
        QVERIFY(asked.isEmpty());
    }

    void aboutPlugin() {
        selectPlugin();
        plugin->description = "Flow transmitters";
        window->onAboutPlugin();
        QCOMPARE(asked, QStringList({"J: About plugin"}));
        // Only the beginning is compared, so the box may add more text after the description. The
        // 1.1 is the float set in the plug-in's constructor.
        QVERIFY(askedText.startsWith(
            "<b>Plugin:</b> J<br><b>Version:</b> 1.1<br><b>Description:</b> Flow transmitters"));
    }

    void menusOfTheSelectedPlugin() {
        selectPlugin();
        // The label supplies the name of the setup action: "J - A" becomes "J - A: Setup", and the
        // emptied label further down gives "J: Setup".
        child<QLabel>("itemStr")->setText("J - A");
        window->generateMenus();

        QStringList titles;
        for (QAction* action : child<QMenuBar>("menuBar")->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"File", "J", "Help"}));
        QCOMPARE(window->pluginSetupAction->text(), QString("J - A: Setup"));
        QCOMPARE(window->pluginSetupAction->shortcut(), QKeySequence("Ctrl+Return"));
        QCOMPARE(window->helpMenu->actions().last()->text(), QString("J: About plugin"));
        const QList<QAction*> tools = child<QToolBar>("mainToolBar")->actions();
        // A separator and the setup action. The plug-in adds nothing of its own here, because
        // askingAction is null.
        QCOMPARE(tools.size(), 2);
        QVERIFY(tools[0]->isSeparator());
        QCOMPARE(tools[1], window->pluginSetupAction);
        QCOMPARE(plugin->menu, window->pluginMenu);
        QCOMPARE(plugin->menuToolBar, child<QToolBar>("mainToolBar"));

        // Without a device name the action is named after the plug-in.
        child<QLabel>("itemStr")->clear();
        plugin->calls.clear();
        window->generateMenus();
        QCOMPARE(window->pluginSetupAction->text(), QString("J: Setup"));

        // Asks the plug-in for its menu once more, so the two entries below are one from
        // generateMenus() and one from this call.
        window->mkPluginMenu();
        QCOMPARE(plugin->calls, QStringList({"mkMenu", "mkMenu"}));
    }

    // A tool bar button whose action asks a question, answered after the
    // menus were made anew: the button outlives its own click, then goes.
    void toolBarButtonOutlivesItsClick() {
        selectPlugin();
        // Lives in this function only, which is why the last lines build the tool bar again
        // without it.
        QAction asking("Ask");
        plugin->askingAction = &asking;
        // The question reaches answer(), which rebuilds the menus while the action's slot is still
        // running.
        connect(&asking, &QAction::triggered, [this] {
            userprompt::Request request;
            request.title = "Remove?";
            request.buttons = QMessageBox::Yes | QMessageBox::No;
            request.parent = window.get();
            userprompt::ask(request);
        });
        // Puts the asking button into the bar. The hook is armed only later, so this first build
        // is a plain one.
        window->generateMenus();
        QToolBar* bar = child<QToolBar>("mainToolBar");
        // Turns null when the button is deleted, which lets the test see both that it survives the
        // click and that it goes afterwards.
        QPointer<QWidget> button = bar->widgetForAction(&asking);
        QVERIFY(button);
        QSignalSpy clicked(qobject_cast<QAbstractButton*>(button.data()), &QAbstractButton::clicked);

        rebuildWhileAsking = window.get();
        // Runs the whole chain before it returns: release, action, question, rebuild in the inner
        // loop, answer. A tool button triggers its action before it emits clicked(), so the spy
        // counts 1 only if the button is still alive after the rebuild.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked, QStringList({"Remove?"}));
        // A button freed during its click never says it was clicked.
        QCOMPARE(clicked.count(), 1);
        // The rebuilt bar must not go on using the old button for the same action.
        QVERIFY(bar->widgetForAction(&asking) != button);

        // Processes events until the old button has been deleted; without a running event loop a
        // deferred deletion would not take place.
        QTRY_VERIFY_WITH_TIMEOUT(!button, 30000);
        rebuildWhileAsking = nullptr;
        plugin->askingAction = nullptr;
        window->generateMenus();
    }
};

PELVORA_TEST_MAIN_GUI(TestSetupFlow)
#include "tst_setupflow.moc"
