// The application lock, the shared message box and the reset of the menus.

#include "cmainwindow.h"

#include "actionlock.h"
#include "cplugin.h"
#include "diag.h"
#include "pluginlist.h"
#include "reentryguard.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include <algorithm>

// A request to unlock counts only when no hold is left: with appLockHolds at 1, onAppLock(false)
// computes lock as true, so the widgets stay disabled and the selected plug-in is told to stay
// locked.
void cMainWindow::onAppLock(bool asked) {
    const bool lock = asked || appLockHolds > 0;
    diag::print(logStream(), asked  ? "cMainWindow: Locking application GUI\n"
                             : lock ? "cMainWindow: Application GUI stays locked until a plugin's work ends\n"
                                    : "cMainWindow: Unlocking application GUI\n");
    // Setup mode keeps the tree disabled until the button area goes away.
    ui->pluginTree->setEnabled(!lock && ui->buttonWidget->isHidden());
    setupAction->setEnabled(!lock);
    pluginSetupAction->setEnabled(!lock);
    pluginMenu->setEnabled(!lock);
    ui->mainToolBar->setEnabled(!lock);
    // Read once into a local, so the null check and the use see the same record even if the
    // selection changes in between.
    sPluginListItem* selected = selectedPlugin.load();
    if (cPlugin* plugin = selected ? selected->handler.instance : nullptr) plugin->appLock(lock);
}

void cMainWindow::holdAppLock() {
    ++appLockHolds;
    onAppLock(true);
}

// Holds nest: from 2, the first call leaves 1 and returns, the second reaches 0 and goes on. A
// call without a hold is ignored. The count drops before onAppLock(false), which would otherwise
// keep the lock.
void cMainWindow::releaseAppLock() {
    if (appLockHolds == 0 || --appLockHolds > 0) return;
    // Setup mode, entered meanwhile, unlocks when it ends.
    if (ui->buttonWidget->isHidden()) onAppLock(false);
    // Not from within the plug-in that lets go: the quit closes its ports.
    if (quitAfterHeldWork && !quitConfirmed)
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
}

void cMainWindow::onActionLock(char* tag, int tagLength, char* text, int textLength, bool* busy, bool* status,
                               unsigned char timeoutSeconds) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    // The work is queued for the "MAIN" thread, where mainTransactionHandler picks the job by the
    // first byte. The length travels as an unsigned short, so the record has to fit in 65535
    // bytes.
    const std::vector<char> record =
        buildActionLockRecord(tag, tagLength, text, textLength, busy, status, timeoutSeconds);
    mainThread.addTransaction(record.data(), static_cast<unsigned short>(record.size()), 0);
}

namespace {

QMessageBox::Icon popupIcon(int icon) {
    switch (icon) {
    case 2:
        return QMessageBox::Warning;
    case 3:
        return QMessageBox::Critical;
    case 4:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

} // namespace

void cMainWindow::onPopup(int icon, QString title, QString text, int buttons1, int buttons2, int buttons3) {
    const int buttons = userprompt::answerable(QMessageBox::StandardButtons(buttons1 | buttons2 | buttons3));
    const sMessage message{popupIcon(icon), title, text, buttons};
    if (quitConfirmed) {
        logMessage(message);
        return;
    }
    // shownMessage keeps its content after the box closes; without the visibility test a message
    // that returns later would count as a duplicate and be dropped.
    const bool shown = messageBox->isVisible() && shownMessage.sameAs(message);
    const bool waiting = std::any_of(waitingMessages.begin(), waitingMessages.end(),
                                     [&message](const sMessage& m) { return m.sameAs(message); });
    if (!shown && !waiting) letWait(message);
    showNextMessage();
}

// With a limit of 3, a fourth waiting message goes to the log and the notice takes the fourth
// place. From then on further messages are logged even when places free up, so the notice stays
// last until showNextMessage empties the queue.
void cMainWindow::letWait(const sMessage& message) {
    if (!waitingOverflowed && waitingMessages.size() < maxWaitingMessages) {
        waitingMessages.push_back(message);
        return;
    }
    logMessage(message);
    if (waitingOverflowed) return;
    waitingOverflowed = true;
    // Told in a box of its own, last in the queue: the operator who answers
    // the others learns where the rest went, which a line in the log would
    // not tell him.
    waitingMessages.push_back(
        {QMessageBox::Information, "Pelvora: " + tr("Messages"),
         tr("More messages came while these waited; they were written to the log only."), QMessageBox::Ok});
}

void cMainWindow::showNextMessage() {
    if (messageBox->isVisible() || waitingMessages.empty()) return;
    shownMessage = waitingMessages.front();
    waitingMessages.pop_front();
    if (waitingMessages.empty()) waitingOverflowed = false;
    messageBox->setWindowTitle(shownMessage.title);
    messageBox->setText(shownMessage.text);
    messageBox->setStandardButtons(QMessageBox::StandardButtons(shownMessage.buttons));
    userprompt::shareButtonIcons(messageBox);
    messageBox->setIcon(QMessageBox::Icon(shownMessage.icon));
    // show() returns at once, unlike exec(), so the caller is not held until the answer.
    messageBox->show();
}

void cMainWindow::logMessage(const sMessage& message) {
    diag::print(logStream(), "%s: %s\n", message.title.toUtf8().constData(),
                message.text.toUtf8().constData());
}

void cMainWindow::onResetGUI() {
    diag::print(stderr, "onresetGUI start\n");
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    diag::print(logStream(), "cMainWindow: Resetting GUI\n");
    if (pluginList.isEmpty()) {
        // Cleared first: the selection change it causes must not leave a
        // pointer to a deleted item behind.
        ui->pluginTree->clear();
        selectedPlugin = nullptr;
        currentItem = nullptr;
    }
    ui->pluginInfoBox->hide();
    // onAppLock enables the tree only while this widget is hidden.
    ui->buttonWidget->hide();

    // clear() deletes the separator, which the menu owns, but not the actions, to which
    // generateMenus gave the window as parent; so they can be added again.
    fileMenu->clear();
    fileMenu->addAction(setupAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
    helpMenu->clear();
    helpMenu->addAction(aboutAction);

    // The plug-in menu is not put back here; generateMenus adds it again when a plug-in is
    // selected.
    ui->menuBar->clear();
    ui->menuBar->addMenu(fileMenu);
    ui->menuBar->addMenu(helpMenu);

    toolBarButtons->clear();
    ui->mainToolBar->addAction(setupAction);
    toolBarButtons->follow();
    diag::print(stderr, "onresetGUI end\n");
}
