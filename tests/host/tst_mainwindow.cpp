// The main window without plug-ins: its construction, the meta-object order
// that plug-ins rely on, menus, the application lock, the shared message box,
// the reset of the menus, the quit question and the stored settings.

#include "capture.h"
#include "cmainwindow.h"
#include "csetup.h"
#include "messagebox.h"
#include "pluginlist.h"
#include "testmain.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// What answer() sees and does passes through these file-level variables, because the answerer is a
// plain function without an object of its own. init() resets only the counter and nextAnswer; the
// last title and text keep their value from an earlier test, so they mean something only once
// questionsAsked shows that a question came.
int questionsAsked = 0;
QString lastTitle;
QString lastText;
QMessageBox::StandardButton nextAnswer = QMessageBox::No;
// Works once: a test sets it just before closing a window, and answer() clears it when the
// question arrives. It does not own the window.
cMainWindow* closeAgainOnQuestion = nullptr;
bool innerCloseAccepted = true;

// Stands in for the user whenever the program asks something. It records the request, optionally
// sends a second close event from inside the open question, and returns what the test put into
// nextAnswer, so no dialog blocks the run.
QMessageBox::StandardButton answer(const userprompt::Request& request) {
    ++questionsAsked;
    lastTitle = request.title;
    lastText = request.text;
    if (cMainWindow* window = closeAgainOnQuestion) {
        // Cleared before the event goes out: if the nested close asked a question too, answer()
        // would run again, and a pointer still set would make it recurse without end.
        closeAgainOnQuestion = nullptr;
        QCloseEvent inner;
        QCoreApplication::sendEvent(window, &inner);
        // sendEvent() delivers synchronously, so the window has already accepted or ignored the
        // event when its state is read here.
        innerCloseAccepted = inner.isAccepted();
    }
    return nextAnswer;
}

// Titles in the order the bar shows them, so a comparison checks the order of the menus as well as
// their presence.
QStringList menuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->text();
    return titles;
}

// Reads what a window saved, usually after that window was destroyed. QSettings objects for the
// same organisation and application share their data within a process, so a fresh object sees the
// latest write at once. A missing key gives an invalid QVariant, which reads as 0, false or an
// empty string.
QVariant stored(const QString& key) {
    QSettings settings("Varnholt", "Pelvora");
    return settings.value("cMainWindow/" + key);
}

// Prepares a setting as if an earlier run had left it. It has to come before makeWindow(), since
// the tests expect the new window to have the value already.
void store(const QString& key, const QVariant& value) {
    QSettings settings("Varnholt", "Pelvora");
    settings.setValue("cMainWindow/" + key, value);
}

// Runs the application's event loop as the program does, until it ends; 2
// when it still runs after a generous bound.
int runEventLoop() {
    QTimer safety;
    safety.setSingleShot(true);
    // The exit code 2 sets a run that hung apart from a normal end, which gives 0. The callers
    // compare with 0, so a program that keeps running fails its test instead of blocking the
    // others.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    safety.start(20000);
    return QApplication::exec();
}

// Looks through the top-level widgets of the whole application rather than at one window's
// messageBox, so that a box raised by other code, such as userprompt::tell(), is found too.
bool messageBoxShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
    return false;
}

// The ways to dismiss a box. Test tables hold them as int and cast back, so the type needs no
// registration with Qt's meta-type system.
enum Answer { OkButton, EscapeKey, CloseButton };

// Answers a message box as the operator would.
void answerBox(QMessageBox* box, Answer answer) {
    switch (answer) {
    case OkButton:
        // Needs a box that has an Ok button: button() returns null for one that is not there. The
        // callers pass 1024, the value of QMessageBox::Ok, when they send their messages.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        break;
    case EscapeKey:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case CloseButton:
        box->close();
        break;
    }
}

} // namespace

// Qt Test runs each private slot as a test, calls init() before every test and every data row, and
// takes the rows of a test from the slot with the same name plus "_data". The tests build their
// own windows, so what carries over between them is the stored settings, the answerer, the
// variables above and the global plug-in list.
class TestMainWindow : public QObject {
    Q_OBJECT

  public:
    // Members are initialised before the constructor's body runs, so configDir already exists here
    // although it is declared further down.
    TestMainWindow() {
        // Before the first QSettings: Qt keeps the folder it found first.
        qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    }

  private:
    // Holds the settings of the run in place of the user's own, and is deleted with the test
    // object.
    QTemporaryDir configDir;
    QTemporaryDir programDir;

    // Builds a window whose program path lies in the empty programDir. The streams take the
    // window's output and that of its serial port; the caller keeps them open for as long as the
    // window lives, because the destructor still writes to the log.
    std::unique_ptr<cMainWindow> makeWindow(FILE* out = nullptr, FILE* err = nullptr) {
        return std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", out, err);
    }

  private slots:
    void init() {
        // Each test starts as on a first start. A test that wants stored values writes them with
        // store() after this point and before it makes its window.
        QSettings("Varnholt", "Pelvora").clear();
        // Set anew each time because some tests remove the answerer to get the real dialogs; left
        // that way, the next quit question would wait for a user.
        userprompt::setAnswerer(&answer);
        questionsAsked = 0;
        nextAnswer = QMessageBox::No;
    }

    void constructedState() {
        // The capture has to stand before the window is made, since the lines checked at the end
        // are written during construction.
        StdCapture console(stdout);
        auto window = makeWindow();
        QCOMPARE(window->windowTitle(), QString("Pelvora 1.1 - Varnholt"));
        QCOMPARE(window->windowVersion, 1.1f);
        // isHidden() rather than !isVisible(): the window itself is not shown here, so isVisible()
        // would be false for its children in any case. isHidden() tells whether the widget itself
        // is set to be hidden.
        QVERIFY(window->statusWidget->isHidden());
        QVERIFY(window->findChild<QWidget*>("buttonWidget")->isHidden());
        QVERIFY(window->findChild<QGroupBox*>("pluginInfoBox")->isHidden());
        QVERIFY(window->centralWidget()->findChild<QLabel*>("icon")->isHidden());
        QCOMPARE(window->statusLabel->text(), QString("Ready"));
        QCOMPARE(window->findChild<QTreeWidget*>("pluginTree")->topLevelItemCount(), 0);
        QVERIFY(window->findChild<QLabel*>("itemStr")->text().isEmpty());
        // QCOMPARE needs the same type on both sides, hence the cast of the zero.
        QCOMPARE(window->factoryMode, static_cast<unsigned char>(0));
        QCOMPARE(window->genericPort.tag(), std::string("GENERIC SERIAL PORT"));
        // Null streams: the window's lines reach standard output.
        QVERIFY(console.text().contains("cMainWindow: Version 1.1\n"));
        QVERIFY(console.text().contains("cMainWindow: Ready\n"));
    }

    void windowsBackslashesBecomeSlashes() {
        // Built directly, because makeWindow() always passes a path inside programDir.
        cMainWindow window(nullptr, qApp, "C:\\tools\\app.exe", nullptr, nullptr);
        QCOMPARE(window.appPath, QString("C:/tools/app.exe"));
        QCOMPARE(window.programFolder(), QString("C:/tools"));
    }

    void destructionSaysByeAfterSavingSettings() {
        StreamCapture out;
        // Makes a window and destroys it at once, so the log holds both the start and the end of
        // its life.
        makeWindow(out.file()).reset();
        const QString log = out.text();
        QVERIFY(log.indexOf("cMainWindow: Saving application settings") < log.indexOf("cMainWindow: Bye!\n"));
        // Needed besides the comparison above: indexOf() gives -1 for a missing line, and -1 would
        // also count as earlier than the farewell line.
        QVERIFY(log.indexOf("cMainWindow: Saving application settings") >= 0);
        // init() emptied the settings, so a 1 found here was written by this window. Without a
        // write the missing key would read as 0.
        QCOMPARE(stored("Language").toInt(), 1);
    }

    // A plug-in list held elsewhere for a while does not make the destructor
    // leave the records to static destruction.
    void destructorWaitsForThePluginList() {
        StreamCapture out;
        auto window = makeWindow(out.file());
        // Puts something into the global list, so that finding it empty at the end shows that the
        // destructor really cleared it.
        pluginList.append("a.plg");
        std::atomic<bool> held{false};
        // The reference is taken before the thread starts: window.reset() sets the pointer to null
        // before it deletes the window, so the thread could not reach the mutex through it.
        QMutex& listMutex = window->pluginListMutex;
        std::thread holder([&] {
            listMutex.lock();
            held = true;
            // Until the window has found the list busy; bounded, so that a
            // window that never looks cannot hang the run.
            QDeadlineTimer deadline(60000);
            // The holder lets go once the log shows a failed attempt to lock. This makes the
            // destructor go through at least one timeout and then succeed, without relying on a
            // fixed sleep.
            while (!out.text().contains("Unable to unlock mutex") && !deadline.hasExpired())
                QThread::msleep(5);
            listMutex.unlock();
        });
        // Without this wait the destructor might lock the mutex before the other thread does, and
        // the busy case would not be tested.
        while (!held)
            QThread::msleep(1);
        StdCapture errors(stderr);
        window.reset();
        // Joined before the checks: QVERIFY returns from the function when it fails, and
        // destroying a thread that is still joinable ends the whole program.
        holder.join();
        QVERIFY(out.text().contains("cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n"));
        QVERIFY(!out.text().contains("without unloading"));
        QVERIFY(errors.text().contains("MainWin: closing all ports\n"));
        QVERIFY(pluginList.isEmpty());
        QVERIFY(out.text().contains("cMainWindow: Bye!\n"));
    }

    // Plug-ins emit the window's signals by their index, so the order is fixed.
    void metaObjectOrder() {
        // The position in this table is the index relative to methodOffset(). The signals take 0
        // to 19 and the slots follow from 20, where closeEvent stands. Both forms of
        // actionLockSignal occupy an index of their own, so dropping the shorter one would shift
        // every later entry. A method inserted between others moves the ones after it in the same
        // way.
        const char* const expected[] = {
            "translateSignal(int)",
            "statusBarMsgSignal(QString)",
            "statusBarProgressSignal(QString,int)",
            "appLockSignal(bool)",
            "loadPlgSignal(void*)",
            "selectPluginSignal(int)",
            "updatePluginTreeTopLevelItemSignal(void*)",
            "updateGUISignal()",
            "updatePluginItemSignal(QTreeWidgetItem*,QString,bool)",
            "setButtonsVisibleSignal(bool)",
            "popupSignal(int,QString,QString,int,int,int)",
            "actionLockSignal(char*,int,char*,int,bool*,bool*,uchar)",
            "actionLockSignal(char*,int,char*,int,bool*,bool*)",
            "updateTreeSignal(void*)",
            "showPlgSetupSignal()",
            "clearPluginsSignal()",
            "rejectPluginSetupSignal()",
            "acceptPluginSetupSignal()",
            "resetGUIsignal()",
            "showApplicationSetupSignal()",
            "closeEvent(QCloseEvent*)",
            "onAbout()",
            "onSetup()",
            "onPluginSetup()",
            "onExit()",
            "onTranslate(int)",
            "onSetStatusBarMsg(QString)",
            "onSetStatusBarProgress(QString,int)",
            "onPluginTreeItemSelectionChanged()",
            "onAppLock(bool)",
            "onLoadPlugin(void*)",
            "onSelectPlugin(int)",
            "onUpdatePluginTreeTopLevelItem(void*)",
            "onAccept()",
            "onReject()",
            "onClicked(QAbstractButton*)",
            "onUpdateGUI()",
            "onUpdatePluginItem(QTreeWidgetItem*,QString,bool)",
            "onSetButtonsVisible(bool)",
            "onPopup(int,QString,QString,int,int,int)",
            "onActionLock(char*,int,char*,int,bool*,bool*,uchar)",
            "onUpdateTree(void*)",
            "onClearPlugins()",
            "onAboutPlugin()",
            "onResetGUI()",
        };
        const QMetaObject& meta = cMainWindow::staticMetaObject;
        const int count = int(sizeof(expected) / sizeof(expected[0]));
        // methodOffset() skips the methods inherited from the base classes. The count is compared
        // first, and a mismatch ends the test before the loop asks for indices that do not exist.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), count);
        for (int i = 0; i < count; ++i) {
            const QMetaMethod method = meta.method(meta.methodOffset() + i);
            // normalizedSignature() brings the expected text into the form in which Qt stores
            // signatures, so spacing does not matter, while a changed parameter type does.
            QCOMPARE(method.methodSignature(), QMetaObject::normalizedSignature(expected[i]));
            QCOMPARE(method.methodType(), i < 20 ? QMetaMethod::Signal : QMetaMethod::Slot);
        }
    }

    void menusWithoutPlugin() {
        auto window = makeWindow();
        QMenuBar* bar = window->findChild<QMenuBar*>("menuBar");
        QCOMPARE(menuTitles(bar), QStringList({"File", "Help"}));
        // The entry about the plug-in is missing from the Help menu: without a selected plug-in
        // there is nothing for it to describe. The action itself exists all the same, as the check
        // of its text below shows.
        QCOMPARE(window->helpMenu->actions(), QList<QAction*>{window->aboutAction});
        const QList<QAction*> file = window->fileMenu->actions();
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0], window->setupAction);
        QVERIFY(file[1]->isSeparator());
        QCOMPARE(file[2], window->quitAction);
        // The tool bar starts empty, whereas resetGui() expects the setup action in it after a
        // reset.
        QVERIFY(window->findChild<QToolBar*>("mainToolBar")->actions().isEmpty());

        QCOMPARE(window->setupAction->text(), QString("PV: Setup"));
        QCOMPARE(window->setupAction->shortcut(), QKeySequence("Ctrl+Alt+Enter"));
        QCOMPARE(window->quitAction->text(), QString("Quit"));
        QCOMPARE(window->quitAction->statusTip(), QString("Exit application"));
        QCOMPARE(window->aboutAction->toolTip(), QString("PV: About message"));
        QCOMPARE(window->pluginSetupAction->text(), QString("&Setup"));
        QCOMPARE(window->aboutPluginAction->text(), QString("&About plugin"));
    }

    // The rebuilt menus stay connected exactly once.
    void menuActionsReachTheirSlotsOnce() {
        auto window = makeWindow();
        // Construction has already built the menus once. If building them again added a second
        // connection, one trigger of the quit action would ask two questions, which the count
        // below would reveal.
        window->generateMenus();
        window->setupAction->trigger();
        QVERIFY(window->setupDialog->isVisible());
        window->aboutAction->trigger();
        QVERIFY(window->aboutDialog->isVisible());
        window->quitAction->trigger();
        QCOMPARE(questionsAsked, 1);
        QCOMPARE(lastText, QString("Do you really want to quit?"));
    }

    void appLock_data() {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("setupMode");
        QTest::addColumn<bool>("treeEnabled");
        QTest::addColumn<bool>("actionsEnabled");
        // The columns follow two rules: the actions are enabled when the window is not locked, and
        // the tree is enabled when it is neither locked nor in setup mode. Unlocking in setup mode
        // is the row that tells the two apart.
        QTest::newRow("lock") << true << false << false << false;
        QTest::newRow("unlock") << false << false << true << true;
        QTest::newRow("unlock in setup mode") << false << true << false << true;
        QTest::newRow("lock in setup mode") << true << true << false << false;
    }

    void appLock() {
        QFETCH(bool, lock);
        QFETCH(bool, setupMode);
        QFETCH(bool, treeEnabled);
        QFETCH(bool, actionsEnabled);
        auto window = makeWindow();
        // Showing the setup buttons is what puts the window into setup mode; unlocking must then
        // leave the tree disabled.
        window->onSetButtonsVisible(setupMode);
        // Goes to the opposite state first, so that the second call has to change something.
        // Otherwise the unlock rows could pass merely because a new window starts unlocked.
        window->onAppLock(!lock);
        window->onAppLock(lock);
        QCOMPARE(window->findChild<QTreeWidget*>("pluginTree")->isEnabled(), treeEnabled);
        QCOMPARE(window->setupAction->isEnabled(), actionsEnabled);
        QCOMPARE(window->pluginSetupAction->isEnabled(), actionsEnabled);
        QCOMPARE(window->pluginMenu->isEnabled(), actionsEnabled);
        QCOMPARE(window->findChild<QToolBar*>("mainToolBar")->isEnabled(), actionsEnabled);
        // Never locked: quitting, the about box, the File and Help menus.
        QVERIFY(window->quitAction->isEnabled());
        QVERIFY(window->aboutAction->isEnabled());
        QVERIFY(window->fileMenu->isEnabled());
        QVERIFY(window->helpMenu->isEnabled());
    }

    void appLockHasNoCounter() {
        StreamCapture out;
        auto window = makeWindow(out.file());
        emit window->appLockSignal(true);
        emit window->appLockSignal(true);
        // Two locks followed by one unlock leave the window usable. With a counter, one lock would
        // still be open here and the tree would stay disabled.
        emit window->appLockSignal(false);
        QVERIFY(window->findChild<QTreeWidget*>("pluginTree")->isEnabled());
        QVERIFY(window->setupAction->isEnabled());
        QCOMPARE(out.text().count("cMainWindow: Locking application GUI\n"), 2);
        QCOMPARE(out.text().count("cMainWindow: Unlocking application GUI\n"), 1);
    }

    void popup_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons1");
        QTest::addColumn<int>("buttons2");
        QTest::addColumn<int>("buttons3");
        QTest::addColumn<int>("expectedIcon");
        QTest::addColumn<int>("expectedButtons");
        // The 1024 written as a number is QMessageBox::Ok, as a sender that knows only integers
        // would pass it.
        QTest::newRow("0 information, Ok") << 0 << 1024 << 0 << 0 << int(QMessageBox::Information) << 1024;
        QTest::newRow("1 information") << 1 << 1024 << 0 << 0 << int(QMessageBox::Information) << 1024;
        // The three button arguments are joined by a bitwise or: Yes and No arrive separately and
        // the box shows both.
        QTest::newRow("2 warning, Yes No")
            << 2 << int(QMessageBox::Yes) << int(QMessageBox::No) << 0 << int(QMessageBox::Warning)
            << int(QMessageBox::Yes | QMessageBox::No);
        QTest::newRow("3 critical, three sets")
            << 3 << int(QMessageBox::Ok) << int(QMessageBox::Cancel) << int(QMessageBox::Retry)
            << int(QMessageBox::Critical) << int(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry);
        QTest::newRow("4 question") << 4 << 1024 << 0 << 0 << int(QMessageBox::Question) << 1024;
        // An icon number outside 0 to 4 falls back to the information icon.
        QTest::newRow("7 information") << 7 << 1024 << 0 << 0 << int(QMessageBox::Information) << 1024;
        // With no button given at all, the box gets Ok, so that the user can dismiss it.
        QTest::newRow("no buttons, Ok") << 2 << 0 << 0 << 0 << int(QMessageBox::Warning) << 1024;
    }

    void popup() {
        QFETCH(int, icon);
        QFETCH(int, buttons1);
        QFETCH(int, buttons2);
        QFETCH(int, buttons3);
        QFETCH(int, expectedIcon);
        QFETCH(int, expectedButtons);
        auto window = makeWindow();
        // Emitted on the window's own thread, so the slot runs within the emit and the box can be
        // checked straight away, without running the event loop.
        emit window->popupSignal(icon, "Title", "Text", buttons1, buttons2, buttons3);
        QCOMPARE(int(window->messageBox->icon()), expectedIcon);
        QCOMPARE(int(window->messageBox->standardButtons()), expectedButtons);
        QCOMPARE(window->messageBox->windowTitle(), QString("Title"));
        QCOMPARE(window->messageBox->text(), QString("Text"));
        QVERIFY(window->messageBox->isVisible());
        // The message box does not go through the question answerer, and the emit returns while
        // the box is still open.
        QCOMPARE(questionsAsked, 0);
    }

    // The box is shared, and a message waits until the one before it is
    // answered, however the operator answers it.
    void messagesWaitTheirTurn_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Ok") << int(OkButton);
        QTest::newRow("Escape") << int(EscapeKey);
        QTest::newRow("close button") << int(CloseButton);
    }

    void messagesWaitTheirTurn() {
        QFETCH(int, answer);
        auto window = makeWindow();
        QMessageBox* box = window->messageBox;
        emit window->popupSignal(3, "J 123456: Save", "Saving was cut short", 1024, 0, 0);
        // Sent from another thread, as a transmitter would do it. The signal is then queued for
        // the GUI thread, and join() makes sure it is in the queue before the events are
        // processed.
        std::thread([&window] {
            emit window->popupSignal(2, "J 123456: Warning", "Another transmitter", 1024, 0, 0);
        }).join();
        QCoreApplication::processEvents();
        // The second message has been delivered by now, yet the box must still show the first one
        // with its own icon.
        QCOMPARE(box->text(), QString("Saving was cut short"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY(box->isVisible());

        answerBox(box, Answer(answer));
        // The next message may need the event loop to come up, so this polls while processing
        // events instead of checking once.
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 30000);
        QCOMPARE(box->text(), QString("Another transmitter"));
        QCOMPARE(box->windowTitle(), QString("J 123456: Warning"));
        QCOMPARE(box->icon(), QMessageBox::Warning);

        answerBox(box, Answer(answer));
        QCoreApplication::processEvents();
        QVERIFY(!box->isVisible());
        // Both messages went through one box; no second one was created for the one that waited.
        QCOMPARE(window->findChildren<QMessageBox*>().size(), 1);
    }

    // Messages answered one after another show the Ok button's icon that
    // the first one got: an icon made for each message would leave what it
    // drew in the pixmap cache, a few kB for every message answered.
    void answeredMessagesShareTheirButtonIcon() {
        const DialogButtonIcons shown;
        auto window = makeWindow();
        QMessageBox* box = window->messageBox;
        QList<qint64> icons;
        for (const char* text : {"Saving was cut short", "Another transmitter"}) {
            emit window->popupSignal(3, "J 123456: Save", text, 1024, 0, 0);
            // Checks the text as well as the visibility, so the icon is read while the intended
            // message is on the screen.
            QTRY_VERIFY_WITH_TIMEOUT(box->isVisible() && box->text() == text, 30000);
            icons << DialogButtonIcons::okIconOf(box);
            answerBox(box, OkButton);
        }
        // Two missing icons would both give 0 and compare as equal, so the first value must be
        // shown to be real.
        QVERIFY(icons.first() != 0);
        QCOMPARE(icons.last(), icons.first());
    }

    // A work thread's message sent while the window rebuilds its menus and
    // tree, its other connections down, is shown all the same.
    void messageSentWhileTheWindowRebuildsIsShown() {
        auto window = makeWindow();
        // A signal sent while nothing is connected is dropped at the emit and does not return on
        // reconnecting. The popup connection therefore has to outlive connectSignals(false),
        // unlike that of the progress display tested in statusBar().
        window->connectSignals(false);
        std::thread([&window] {
            emit window->popupSignal(3, "J 123456: Save", "Saving was cut short", 1024, 0, 0);
        }).join();
        window->connectSignals(true);
        QTRY_VERIFY_WITH_TIMEOUT(window->messageBox->isVisible(), 30000);
        QCOMPARE(window->messageBox->text(), QString("Saving was cut short"));
    }

    // A message repeated while it is shown or waits is shown once; after it
    // was answered it is a new message. An icon of its own makes another.
    void repeatedMessageIsShownOnce() {
        auto window = makeWindow();
        QMessageBox* box = window->messageBox;
        // Trace with the icon numbers: 3 is shown, the second 3 repeats it, 2 waits, the next 3
        // repeats the one shown and the last 2 repeats the one waiting. The 2 sent after "Other"
        // is still waiting as well, so three messages remain out of seven.
        for (int icon : {3, 3, 2, 3, 2})
            emit window->popupSignal(icon, "ERROR", "RX", 1024, 0, 0);
        emit window->popupSignal(1, "Other", "text", 1024, 0, 0);
        emit window->popupSignal(2, "ERROR", "RX", 1024, 0, 0);
        QStringList shown;
        while (box->isVisible()) {
            // The numeric values of the box's icons match the numbers sent with the signal, so "3
            // RX" is the critical one.
            shown << QString::number(int(box->icon())) + " " + box->text();
            answerBox(box, OkButton);
            // Brings up the next waiting message, if there is one; the loop ends when the box
            // stays hidden after an answer.
            QCoreApplication::processEvents();
        }
        QCOMPARE(shown, QStringList({"3 RX", "2 RX", "1 text"}));

        emit window->popupSignal(3, "ERROR", "RX", 1024, 0, 0);
        QVERIFY(box->isVisible());
        QCOMPARE(box->icon(), QMessageBox::Critical);
    }

    // A flood of messages: past a cap of those waiting, each goes to the log,
    // and one last message says so. Once the queue has drained, the next
    // flood is told the same way.
    void floodOfMessagesIsCapped() {
        StreamCapture out;
        auto window = makeWindow(out.file());
        QMessageBox* box = window->messageBox;
        const int cap = int(cMainWindow::maxWaitingMessages);
        // One message is shown, cap messages wait and 20 are too many. With a cap of 5, for
        // example, 26 would be sent: numbers 0 to 5 reach the box and 6 to 25 go to the log.
        const int flood = cap + 1 + 20;
        for (const QString round : {"first", "second"}) {
            QStringList sent;
            for (int i = 0; i < flood; ++i) {
                // Each text carries its round and number. Equal texts would be taken for repeats
                // and dropped before they could fill the queue.
                sent << QString("%1 flood, message %2").arg(round).arg(i);
                emit window->popupSignal(2, "Warning", sent.last(), 1024, 0, 0);
            }
            QStringList logged;
            // The log keeps the lines of both rounds, so they are filtered by the round's name.
            // mid(9) cuts off "Warning: ", which is nine characters long.
            for (const QString& line : out.text().split('\n'))
                if (line.startsWith("Warning: " + round)) logged << line.mid(9);
            QCOMPARE(logged, sent.mid(cap + 1));

            QStringList shown;
            while (box->isVisible()) {
                shown << box->text();
                answerBox(box, OkButton);
                QCoreApplication::processEvents();
            }
            // The closing note comes once, after the messages that waited, and does not take the
            // place of any of them.
            QCOMPARE(shown,
                     sent.mid(0, cap + 1)
                         << "More messages came while these waited; they were written to the log only.");
        }
    }

    void resetGui() {
        auto window = makeWindow();
        QTreeWidget* tree = window->findChild<QTreeWidget*>("pluginTree");
        // The tree owns the new item and deletes it when it is cleared. The window's currentItem
        // points at the same item, so a reset must drop both; a pointer kept would refer to freed
        // memory.
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList("J")));
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(window->currentItem);
        window->findChild<QGroupBox*>("pluginInfoBox")->show();
        // Puts the window into setup mode, so that the reset has visible buttons to take away.
        window->onSetButtonsVisible(true);

        StdCapture errors(stderr);
        emit window->resetGUIsignal();
        QVERIFY(errors.text().contains("onresetGUI start\n"));
        QVERIFY(errors.text().contains("onresetGUI end\n"));

        QCOMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(!window->currentItem);
        QVERIFY(window->findChild<QGroupBox*>("pluginInfoBox")->isHidden());
        QVERIFY(window->findChild<QWidget*>("buttonWidget")->isHidden());
        QCOMPARE(menuTitles(window->findChild<QMenuBar*>("menuBar")), QStringList({"File", "Help"}));
        QCOMPARE(window->helpMenu->actions(), QList<QAction*>{window->aboutAction});
        QCOMPARE(window->fileMenu->actions().size(), 3);
        QCOMPARE(window->findChild<QToolBar*>("mainToolBar")->actions(),
                 QList<QAction*>{window->setupAction});
    }

    void statusBar() {
        auto window = makeWindow();
        window->setStatusBarProgress("Reading", 40);
        QVERIFY(!window->statusWidget->isHidden());
        QCOMPARE(window->statusLabel->text(), QString("Reading"));
        QCOMPARE(window->statusProgress->value(), 40);
        // The value -1 hides the progress display. An empty text alone does not: with 0, as below,
        // it is shown again.
        window->setStatusBarProgress("", -1);
        QVERIFY(window->statusWidget->isHidden());
        window->setStatusBarProgress("", 0);
        QVERIFY(!window->statusWidget->isHidden());

        // Transmitters' threads ask to hide the progress after every round of
        // readings: only a change reaches the GUI thread, and the bar ends in
        // the state last asked for.
        int sent = 0;
        // A direct connection runs the lambda in the emitting thread, so each signal is counted
        // the moment it is sent. A queued one would count only when the GUI thread processes its
        // events. The counter needs no lock, as it is read after join().
        connect(window.get(), &cMainWindow::statusBarProgressSignal, window.get(),
                [&sent](QString, int) { ++sent; }, Qt::DirectConnection);
        std::thread rounds([&window] {
            // Four changes are expected: the last state was empty with 0, so the first -1 is sent
            // and the other 49 are not; then come 10, 20 and the final -1. The second call with 10
            // and the second -1 at the end repeat the state before them.
            for (int i = 0; i < 50; ++i)
                window->setStatusBarProgress("", -1);
            window->setStatusBarProgress("Reading", 10);
            window->setStatusBarProgress("Reading", 10);
            window->setStatusBarProgress("Reading", 20);
            window->setStatusBarProgress("", -1);
            window->setStatusBarProgress("", -1);
        });
        rounds.join();
        QCOMPARE(sent, 4);
        QTRY_VERIFY_WITH_TIMEOUT(window->statusWidget->isHidden(), 60000);
        // Hiding the display leaves the bar's value alone, so the last real progress remains.
        QCOMPARE(window->statusProgress->value(), 20);

        // One sent while the window is without connections is lost: once
        // connected again, the same state is sent anew.
        window->connectSignals(false);
        std::thread([&window] { window->setStatusBarProgress("Reading", 30); }).join();
        window->connectSignals(true);
        std::thread([&window] { window->setStatusBarProgress("Reading", 30); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(!window->statusWidget->isHidden(), 60000);
        QCOMPARE(window->statusProgress->value(), 30);

        QStatusBar* bar = window->findChild<QStatusBar*>("statusBar");
        window->setStatusBarMsg("first");
        window->setStatusBarMsg("second");
        QCOMPARE(bar->currentMessage(), QString("second"));
        // Nobody clears the message; it has to expire by itself within the bound.
        QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().isEmpty(), 60000);
    }

    void quitAnsweredNoKeepsRunning() {
        auto window = makeWindow();
        window->show();
        nextAnswer = QMessageBox::No;
        // close() returns whether the close event was accepted, so false means that the answer No
        // kept the window open.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(questionsAsked, 1);
        QCOMPARE(lastTitle, QString("Pelvora: Quit"));
        // The question's flag went with the first call: the next one asks again.
        nextAnswer = QMessageBox::Yes;
        QVERIFY(window->close());
        QCOMPARE(questionsAsked, 2);
        QVERIFY(!window->isVisible());
    }

    // A close event that arrives while the quit question is open is ignored:
    // accepted by default, it would close the window behind the question.
    void reenteredCloseEventIsIgnored() {
        auto window = makeWindow();
        window->show();
        closeAgainOnQuestion = window.get();
        // Starts as true, so that a false found afterwards can only come from the nested event
        // that answer() sent.
        innerCloseAccepted = true;
        nextAnswer = QMessageBox::No;
        QVERIFY(!window->close());
        QVERIFY(!innerCloseAccepted);
        // The nested close was refused without a second question on top of the first.
        QCOMPARE(questionsAsked, 1);
        QVERIFY(window->isVisible());
    }

    // The system asks the program to end while the user has the real quit
    // question open: the question goes, and the window closes as after "Yes".
    void endRequestedWhileTheQuitQuestionIsOpen() {
        auto window = makeWindow();
        window->show();
        // Without the answerer the program opens its real question, which runs an event loop of
        // its own inside close().
        userprompt::setAnswerer(nullptr);
        // A timer of 0 ms cannot fire before an event loop runs. Here the first one to run is that
        // of the question, so the request arrives while the question is open.
        QTimer::singleShot(0, window.get(), [&window] { window->quitWithoutQuestion(); });
        // Should the question stay, it is answered No after a while instead of hanging the run.
        QTimer rescue;
        QObject::connect(&rescue, &QTimer::timeout, [] {
            // Answering No makes close() return false, so a question that stayed open shows up as
            // a failed check below.
            if (auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                question->done(QMessageBox::No);
        });
        rescue.start(30000);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
    }

    // A work thread reports just before the user quits, and the report
    // reaches the GUI thread only after the window has closed: the box must
    // not come up, or it cancels the pending quit and the event loop runs on.
    void reportArrivingAfterQuitDoesNotKeepTheProgramRunning() {
        StreamCapture out;
        auto window = makeWindow(out.file());
        window->show();
        nextAnswer = QMessageBox::Yes;
        // The thread's work is done from within the event loop. While this function runs, the GUI
        // thread cannot take the queued message, so the message is sure to be handled after
        // close().
        QTimer::singleShot(0, window.get(), [&window] {
            std::thread worker([&window] {
                emit window->popupSignal(1, "Plugins", "No valid plugins where found", 1024, 0, 0);
            });
            worker.join();
            window->close();
        });
        QCOMPARE(runEventLoop(), 0);
        QCOMPARE(questionsAsked, 1);
        QVERIFY(!window->messageBox->isVisible());
        // The report is not lost: it appears in the window's log as the title, a colon and the
        // text.
        QVERIFY(out.text().contains("Plugins: No valid plugins where found\n"));
    }

    // The system asks the program to end just as a port fails (the simulator
    // and the program stopped together): the port's report is queued for the
    // GUI thread before the window closes and shown after it. A box that comes
    // up then cancels the pending quit, and the program runs on without a
    // window; the report goes to the log instead.
    void portErrorToldAsTheProgramEndsDoesNotKeepItRunning() {
        // The report comes through userprompt::tell(), which knows nothing of the window's
        // streams, so its text is looked for on stderr.
        StdCapture err(stderr);
        auto window = makeWindow();
        window->show();
        // With the answerer removed, the report takes the same path as in the program.
        userprompt::setAnswerer(nullptr);
        QTimer::singleShot(0, window.get(), [&window] {
            std::thread worker([] {
                userprompt::Request report;
                report.icon = userprompt::Critical;
                report.title = "ERROR";
                report.text = "RX\nError code 31: Input/output error";
                report.buttons = QMessageBox::Ok;
                userprompt::tell(report);
            });
            worker.join();
            // Ends the program without asking, as the system's request does. The worker has been
            // joined by then, so its report is already on its way to the GUI thread.
            window->quitWithoutQuestion();
        });
        QCOMPARE(runEventLoop(), 0);
        QVERIFY2(!messageBoxShown(), "a box came up after the quit");
        QVERIFY(err.text().contains("ERROR: RX\nError code 31: Input/output error\n"));
    }

    // Messages waiting their turn when the program ends go to the log: a box
    // shown then would keep the program running behind the closed window.
    void quitWithMessagesWaiting_data() {
        QTest::addColumn<bool>("bySystem");
        QTest::newRow("Yes to the quit question") << false;
        QTest::newRow("ended by the system") << true;
    }

    void quitWithMessagesWaiting() {
        QFETCH(bool, bySystem);
        StreamCapture out;
        auto window = makeWindow(out.file());
        window->show();
        nextAnswer = QMessageBox::Yes;
        QTimer::singleShot(0, window.get(), [&window, bySystem] {
            // Sent on the GUI thread, so this one occupies the box at once and the second has to
            // wait. Only the second, which was not shown, is looked for in the log.
            emit window->popupSignal(3, "First", "first text", 1024, 0, 0);
            emit window->popupSignal(2, "Second", "second text", 1024, 0, 0);
            if (bySystem)
                window->quitWithoutQuestion();
            else
                window->close();
        });
        QCOMPARE(runEventLoop(), 0);
        QVERIFY2(!messageBoxShown(), "a box came up after the quit");
        QVERIFY(out.text().contains("Second: second text\n"));
    }

    void settingsDefaultsOnFirstStart() {
        auto window = makeWindow();
        QCOMPARE(window->appSettings.settingsVersion, 1);
        QCOMPARE(window->appSettings.language, 1);
        QCOMPARE(window->appSettings.serialPort, QString("COM1"));
        // The same rectangle is expected later for a stored geometry that is empty.
        QCOMPARE(window->geometry(), QRect(20, 20, 500, 300));
        QVERIFY(!window->isMaximized());
        QCOMPARE(window->toolBarArea(window->findChild<QToolBar*>("mainToolBar")), Qt::TopToolBarArea);
        QVERIFY(!window->genericPort.debug);
    }

    void serialPortCleaning_data() {
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<QString>("readPort");
        // As a C++ literal this is \\.\COM3, the Windows device form. The backslashes and the stop
        // are removed and the port's name remains.
        QTest::newRow("device path form") << "\\\\.\\COM3"
                                          << "COM3";
        // Nothing is left once spaces and stops are gone, so the default port takes over.
        QTest::newRow("only spaces and stops") << " . . "
                                               << "COM1";
        // Forward slashes stay, so the paths of Unix device files pass unchanged.
        QTest::newRow("device file") << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0";
    }

    void serialPortCleaning() {
        QFETCH(QString, storedPort);
        QFETCH(QString, readPort);
        store("Serial port", storedPort);
        auto window = makeWindow();
        QCOMPARE(window->appSettings.serialPort, readPort);
        // The name is cleaned on saving as well as on loading: "COM 4." set in the running program
        // is stored as "COM4".
        window->appSettings.serialPort = "COM 4.";
        window.reset();
        QCOMPARE(stored("Serial port").toString(), QString("COM4"));
    }

    // A number beyond the whole numbers the version can hold, or none at
    // all, reads as the first version.
    void settingsVersionIsTruncated_data() {
        QTest::addColumn<QVariant>("storedVersion");
        QTest::addColumn<int>("version");
        QTest::newRow("2.7") << QVariant(2.7) << 2;
        // Truncation goes towards zero, so -3.9 becomes -3; rounding down would give -4.
        QTest::newRow("-3.9") << QVariant(-3.9) << -3;
        QTest::newRow("1e300") << QVariant("1e300") << 1;
        QTest::newRow("-1e300") << QVariant(-1e300) << 1;
        QTest::newRow("nan") << QVariant("nan") << 1;
        QTest::newRow("inf") << QVariant("inf") << 1;
        // 2147483648 is one more than the largest 32-bit int, so it is the smallest whole number
        // that no longer fits.
        QTest::newRow("2^31") << QVariant(2147483648.0) << 1;
    }
    void settingsVersionIsTruncated() {
        QFETCH(QVariant, storedVersion);
        QFETCH(int, version);
        store("Settings version", storedVersion);
        auto window = makeWindow();
        QCOMPARE(window->appSettings.settingsVersion, version);
        window.reset();
        // The truncated number is written back, so a stored 2.7 is a plain 2 after one run.
        QCOMPARE(stored("Settings version").toString(), QString::number(version));
    }

    void unreadableLanguageFollowsTheSystem() {
        store("Language", "x");
        // A value that is present but not a number gives 0, while a missing one gives the default
        // of 1, as settingsDefaultsOnFirstStart() shows.
        QCOMPARE(makeWindow()->appSettings.language, 0);
    }

    void toolBarArea_data() {
        QTest::addColumn<int>("storedArea");
        QTest::addColumn<int>("area");
        // The stored number is the value of Qt::ToolBarArea: left is 1, right 2, top 4 and bottom
        // 8. A number that is not exactly one of these areas, such as 3 or 16, puts the bar at the
        // top.
        QTest::newRow("8 bottom") << 8 << int(Qt::BottomToolBarArea);
        QTest::newRow("2 right") << 2 << int(Qt::RightToolBarArea);
        QTest::newRow("1 left") << 1 << int(Qt::LeftToolBarArea);
        QTest::newRow("3 top") << 3 << int(Qt::TopToolBarArea);
        QTest::newRow("16 top") << 16 << int(Qt::TopToolBarArea);
    }

    void toolBarArea() {
        QFETCH(int, storedArea);
        QFETCH(int, area);
        store("Toolbar area", storedArea);
        auto window = makeWindow();
        QToolBar* bar = window->findChild<QToolBar*>("mainToolBar");
        QCOMPARE(int(window->toolBarArea(bar)), area);
        const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        // The orientation follows from the area: a bar at the top or bottom lies flat, one at a
        // side stands upright.
        QCOMPARE(bar->orientation(), horizontal ? Qt::Horizontal : Qt::Vertical);
        window.reset();
        QCOMPARE(stored("Toolbar area").toInt(), area);
        // Stored as the number of Qt::Orientation, where horizontal is 1, although the test itself
        // stored only the area.
        QCOMPARE(stored("Toolbar orientation").toString(), QString(horizontal ? "1" : "0"));
    }

    // Quitting maximised keeps the normal geometry of an earlier run.
    void maximisedKeepsTheStoredGeometry() {
        const QRect normal(100, 120, 640, 480);
        {
            auto window = makeWindow();
            // The window is destroyed at the end of this block, which saves its geometry for the
            // next one.
            window->setGeometry(normal);
        }
        QCOMPARE(stored("Geometry").toRect(), normal);
        QVERIFY(!stored("Maximized").toBool());
        {
            auto window = makeWindow();
            QCOMPARE(window->geometry(), normal);
            window->showMaximized();
            // The change of size may arrive with later events. Without waiting for it, the window
            // might be destroyed while it still has its normal geometry, and the test would prove
            // nothing.
            QTRY_VERIFY_WITH_TIMEOUT(window->geometry() != normal, 30000);
        }
        // A maximised window must not store the rectangle it covers, or the user could not return
        // to the earlier size.
        QCOMPARE(stored("Geometry").toRect(), normal);
        QVERIFY(stored("Maximized").toBool());
        auto window = makeWindow();
        QVERIFY(window->isMaximized());
    }

    void storedGeometryComesBackOnTheScreen_data() {
        QTest::addColumn<QRect>("storedGeometry");
        QTest::addColumn<QRect>("geometry");
        const QRect first(20, 20, 500, 300);
        const QRect wholeScreen(0, 0, 800, 600);
        QTest::newRow("fits") << QRect(100, 120, 640, 480) << QRect(100, 120, 640, 480);
        // The size is kept and the window moves up: 350 + 480 is 830, beyond the height of 600, so
        // the top becomes 600 - 480 = 120.
        QTest::newRow("lower than it allows") << QRect(100, 350, 640, 480) << QRect(100, 120, 640, 480);
        // The same from the side: 700 + 500 is 1200, beyond the width of 800, so the left edge
        // becomes 800 - 500 = 300.
        QTest::newRow("partly off the screen") << QRect(700, 20, 500, 300) << QRect(300, 20, 500, 300);
        QTest::newRow("beyond the screen") << QRect(5000, 5000, 500, 300) << QRect(300, 300, 500, 300);
        // Larger than the screen in both directions, so the size is cut to 800 x 600, and the only
        // place left for it is the top left corner.
        QTest::newRow("1000 x 740") << QRect(12, 24, 1000, 740) << wholeScreen;
        QTest::newRow("30000 x 30000") << QRect(0, 0, 30000, 30000) << wholeScreen;
        // Coordinates near the limits of an int: adding or subtracting them carelessly overflows,
        // so this row guards the arithmetic as well as the result.
        QTest::newRow("extreme") << QRect(-2000000000, -2000000000, 2000000000, 2000000000) << wholeScreen;
        // An empty rectangle has no size to restore, so the window opens as on a first start.
        QTest::newRow("empty") << QRect() << first;
    }

    // As large as it was and where it was, as far as the screen allows: the
    // offscreen screen is 800 x 600 pixels.
    void storedGeometryComesBackOnTheScreen() {
        QFETCH(QRect, storedGeometry);
        QFETCH(QRect, geometry);
        store("Geometry", storedGeometry);
        QCOMPARE(makeWindow()->geometry(), geometry);
    }

    void fontRoundTrip() {
        {
            auto window = makeWindow();
            QFont font = window->font();
            font.setPointSize(17);
            window->setFont(font);
        }
        QCOMPARE(makeWindow()->font().pointSize(), 17);
    }

    // The debug switch is stored only while the port's output goes to a file.
    void serialDebugWithLogFile() {
        store("Enable RS-485 debug", true);
        StreamCapture out;
        auto window = makeWindow(out.file(), out.file());
        QVERIFY(window->genericPort.debug);
        // The text has to match the program's output letter for letter, including its spelling.
        QVERIFY(out.text().contains("thread -> Enabeling debug output\n"));
        // The switch is turned off in the running program while a log file is present, so the
        // destructor should replace the stored true with false.
        window->genericPort.setDebug(false);
        window.reset();
        QCOMPARE(stored("Enable RS-485 debug").toBool(), false);
    }

    void serialDebugWithoutLogFile() {
        store("Enable RS-485 debug", true);
        auto window = makeWindow();
        QVERIFY(!window->genericPort.debug);
        window.reset();
        // Without a file the port's debug output stays off, but that says nothing about the user's
        // choice. Saving the port's state here would erase the stored switch, so it has to stay
        // true.
        QCOMPARE(stored("Enable RS-485 debug").toBool(), true);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header; without it the class's meta-object code would be missing when linking.
PELVORA_TEST_MAIN_GUI(TestMainWindow)
#include "tst_mainwindow.moc"
