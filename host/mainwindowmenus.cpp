// Menus, tool bar, the about boxes, quitting and the setup mode of the
// selected plug-in.

#include "cmainwindow.h"

#include "cplugin.h"
#include "diag.h"
#include "pluginlist.h"
#include "reentryguard.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

namespace {

void hideAll(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) widget->hide();
}

cPlugin* selectedInstance() {
    sPluginListItem* record = selectedPlugin.load();
    return record ? record->handler.instance : nullptr;
}

QByteArray columnZero(const QTreeWidgetItem* item) {
    return item ? item->text(0).toUtf8() : QByteArray();
}

// A warning with Yes and No over the window; true for Yes.
bool askYes(QWidget* window, const QString& title, const QString& text) {
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = title;
    request.text = text;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.parent = window;
    return userprompt::ask(request) == QMessageBox::Yes;
}

void selectUnderLock(cPlugin* plugin, QTreeWidgetItem* current) {
    if (!plugin->lock(100)) return;
    plugin->selectDevice(current);
    plugin->unlock();
}

} // namespace

void cMainWindow::generateMenus() {
    connectSignals(false);
    diag::print(logStream(), "cMainWindow: Generating menus\n");
    cPlugin* plugin = selectedInstance();

    // Freed once the new set is wired. Later, not at once: one of these
    // actions may be what is rebuilding the menus right now. The menus stay
    // and are filled again: an entry chosen in one may still be asking its
    // question, and the menu goes on with its own work once it returns.
    const QList<QObject*> previous = {setupAction, quitAction, aboutAction, pluginSetupAction,
                                      aboutPluginAction};

    setupAction = new QAction(QIcon(":/Menu/Pixmaps/MenuSetup.png"), "PV: " + tr("&Setup"), this);
    quitAction = new QAction(QIcon(":/Menu/Pixmaps/MenuExitApp.png"), tr("&Quit"), this);
    aboutAction = new QAction(QIcon(":/Menu/Pixmaps/MenuAbout.png"), tr("&About"), this);

    setupAction->setText("PV: " + tr("Setup"));
    setupAction->setStatusTip(tr("PV: Application setup"));
    setupAction->setToolTip(tr("PV: Application setup"));
    setupAction->setShortcut(QKeySequence(tr("Ctrl+Alt+Enter")));
    quitAction->setText(tr("Quit"));
    quitAction->setStatusTip(tr("Exit application"));
    quitAction->setToolTip(tr("Exit application"));
    quitAction->setShortcut(QKeySequence(tr("Ctrl+Q")));
    aboutAction->setText("PV: " + tr("About"));
    aboutAction->setStatusTip("PV: " + tr("About message"));
    aboutAction->setToolTip("PV: " + tr("About message"));

    fileMenu = emptiedMenu(fileMenu, tr("File"));
    helpMenu = emptiedMenu(helpMenu, tr("Help"));
    fileMenu->addAction(setupAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
    helpMenu->addAction(aboutAction);

    ui->menuBar->clear();
    ui->menuBar->addMenu(fileMenu);
    toolBarButtons->clear();

    pluginSetupAction = new QAction(pluginSetupIcon, tr("&Setup"), this);
    aboutPluginAction = new QAction(QIcon(":/Menu/Pixmaps/MenuAbout.png"), tr("&About plugin"), this);

    if (plugin) {
        pluginMenu = emptiedMenu(pluginMenu, plugin->name);
        ui->menuBar->addMenu(pluginMenu);
        // Read anew for each of the three texts.
        const auto setupName = [this, plugin] {
            const QString item = ui->itemStr->text();
            return (item.isEmpty() ? plugin->name : item) + ": " + tr("Setup");
        };
        pluginSetupAction->setText(setupName());
        pluginSetupAction->setStatusTip(setupName());
        pluginSetupAction->setToolTip(setupName());
        pluginSetupAction->setShortcut(QKeySequence(tr("Ctrl+Return")));
        const QString aboutText = plugin->name + ": " + tr("About plugin");
        aboutPluginAction->setText(aboutText);
        aboutPluginAction->setStatusTip(aboutText);
        aboutPluginAction->setToolTip(aboutText);
        helpMenu->addAction(aboutPluginAction);
        fillPluginEntries(plugin);
    }

    ui->menuBar->addMenu(helpMenu);
    toolBarButtons->follow();
    connectSignals(true);
    for (QObject* old : previous)
        if (old) old->deleteLater();
}

QMenu* cMainWindow::emptiedMenu(QMenu* menu, const QString& title) {
    if (!menu) menu = new QMenu(ui->menuBar);
    menu->clear();
    menu->setTitle(title);
    return menu;
}

void cMainWindow::fillPluginEntries(cPlugin* plugin) {
    pluginMenu->addAction(pluginSetupAction);
    ui->mainToolBar->addSeparator();
    ui->mainToolBar->addAction(pluginSetupAction);
    plugin->mkMenu(pluginMenu, ui->mainToolBar);
}

void cMainWindow::mkPluginMenu() {
    cPlugin* plugin = selectedInstance();
    if (!plugin) return;
    // The plug-in adds all of its entries again: what it added last time,
    // separators included, goes first.
    pluginMenu->clear();
    toolBarButtons->clear();
    fillPluginEntries(plugin);
    toolBarButtons->follow();
}

void cMainWindow::setPluginSetupIcon(bool logSetup) {
    // Asked for on every refresh tick: set only when the picture changes.
    const QIcon& icon = logSetup ? logSetupIcon : pluginSetupIcon;
    if (pluginSetupAction->icon().cacheKey() != icon.cacheKey()) pluginSetupAction->setIcon(icon);
}

QIcon cMainWindow::cachedIcon(const QString& path) {
    auto found = iconsByPath.constFind(path);
    if (found == iconsByPath.constEnd()) found = iconsByPath.insert(path, QIcon(path));
    return *found;
}

void cMainWindow::onPluginSetup() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(stderr, "onPluginSetup\n");
    onAppLock(true);
    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();

    cPlugin* plugin = selectedInstance();
    if (!plugin) return;
    diag::print(logStream(), "cMainWindow: Selected setup for %s\n", plugin->name.toUtf8().constData());
    selectUnderLock(plugin, currentItem);
    plugin->enterSetup();
    plugin->pluginSetup->show();
    ui->buttonWidget->show();
    std::fflush(logStream());
}

void cMainWindow::onAccept() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(stderr, "cMainWindow: onAccept\n");

    cPlugin* plugin = selectedInstance();
    if (plugin && !ui->buttonWidget->isHidden()) {
        if (askYes(this, "Pelvora: " + tr("Save settings"), tr("Do you really want save settings?\n"))) {
            ui->buttonWidget->hide();
            hideAll(ui->displayLayout);
            ui->buttonWidget->hide();

            const QByteArray name = plugin->name.toUtf8();
            const QByteArray item = columnZero(currentItem);
            FILE* log = logStream();
            diag::print(log, "cMainWindow: Accepted %s -> %s\n", name.constData(), item.constData());
            diag::print(log, "cMainWindow: Executing saveSettings() method for %s -> %s setup\n",
                        name.constData(), item.constData());
            plugin->saveSettings();
            diag::print(log, "cMainWindow: Executing acceptSetup() method for %s -> %s setup\n",
                        name.constData(), item.constData());
            plugin->pluginDisplay->show();
            plugin->acceptSetup();
            selectUnderLock(plugin, currentItem);
            std::fflush(log);
        }
    }
    onAppLock(false);
}

void cMainWindow::onReject() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    ui->buttonWidget->hide();
    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();

    if (cPlugin* plugin = selectedInstance()) {
        const QByteArray name = plugin->name.toUtf8();
        const QByteArray item = columnZero(currentItem);
        FILE* log = logStream();
        diag::print(log, "cMainWindow: Rejected %s -> %s\n", name.constData(), item.constData());
        diag::print(log, "cMainWindow: Executing rejectSetup() method for %s -> %s setup\n", name.constData(),
                    item.constData());
        plugin->rejectSetup();
        selectUnderLock(plugin, currentItem);
        plugin->pluginDisplay->show();
        std::fflush(log);
    }
    onAppLock(false);
}

void cMainWindow::onClicked(QAbstractButton* button) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    if (ui->buttonBox->standardButton(button) == QDialogButtonBox::Discard) onReject();
}

void cMainWindow::onSetButtonsVisible(bool visible) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    ui->buttonWidget->setVisible(visible);
}

void cMainWindow::onAboutPlugin() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    cPlugin* plugin = selectedInstance();
    if (!plugin) return;

    userprompt::Request request;
    request.icon = userprompt::Information;
    request.title = plugin->name + ": " + tr("About plugin");
    request.text =
        QString::asprintf("<b>Plugin:</b> %s<br><b>Version:</b> %0.1f<br><b>Description:</b> %s",
                          plugin->name.toUtf8().constData(), double(plugin->version),
                          plugin->description.toUtf8().constData()) +
        QString::asprintf("<p align=\"center\"><b>Pelvora %.01f - Varnholt</b></p>", windowVersion);
    request.buttons = QMessageBox::Ok;
    request.parent = this;
    userprompt::ask(request);
}

void cMainWindow::onAbout() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    aboutDialog->show();
}

void cMainWindow::onExit() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    close();
}

void cMainWindow::quitWithoutQuestion() {
    quitRequested = true;
    // Each open question ends its own event loop once this returns; the quit
    // question among them then finds the request.
    constexpr int questionsAtMost = 16;
    for (int i = 0; i < questionsAtMost; ++i) {
        auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!question || !question->isVisible()) break;
        question->reject();
    }
    close();
}

void cMainWindow::confirmQuit() {
    beginEnd();
    closeAllPorts();
}

void cMainWindow::beginEnd() {
    quitConfirmed = true;
    // A load under way stops before its next plug-in and none starts: the
    // end would wait for them only to unload them again.
    loadingStopped = true;
    // Messages still waiting their turn go to the log, as those that come later.
    for (const sMessage& message : waitingMessages)
        logMessage(message);
    waitingMessages.clear();
    // The ports' users fail as the ports close, and report it: logged too.
    userprompt::setEnding(true);
}

void cMainWindow::closeWindow() {
    close();
}

void cMainWindow::closeEvent(QCloseEvent* event) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!event) return;
    if (!guard.entered()) {
        // A close event is accepted by default: the window would close while
        // the quit question is still open.
        event->ignore();
        return;
    }

    // The system may ask the program to end while the question is open.
    const bool quit = quitAfterHeldWork || quitRequested ||
                      askYes(this, "Pelvora: " + tr("Quit"), tr("Do you really want to quit?")) ||
                      quitRequested;
    if (quit && appLockHolds > 0 && !heldWorkWaitOver) {
        // Closing the ports now would cut it short: the quit comes when it
        // ends (releaseAppLock). It ends by itself; the bound is for a
        // plug-in that never lets go.
        if (!quitAfterHeldWork) {
            quitAfterHeldWork = true;
            diag::print(logStream(), "cMainWindow: Quitting once a plugin's work ends\n");
            QTimer::singleShot(heldWorkWaitMs, this, [this] {
                heldWorkWaitOver = true;
                if (!quitConfirmed) close();
            });
        }
        event->ignore();
        return;
    }
    if (quit) {
        confirmQuit();
        QApplication::closeAllWindows();
        event->accept();
    } else {
        setVisible(true);
        event->ignore();
    }
}
