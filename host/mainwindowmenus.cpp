// Menus, tool bar, the about boxes, quitting and the setup mode of the
// selected plug-in.

#include "cmainwindow.h"

#include "diag.h"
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
#include <QToolBar>

namespace {

void hideAll(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) widget->hide();
}

} // namespace

void cMainWindow::generateMenus() {
    connectSignals(false);
    diag::print(logStream(), "cMainWindow: Generating menus\n");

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

    fileMenu = ui->menuBar->addMenu(tr("File"));
    helpMenu = ui->menuBar->addMenu(tr("Help"));
    fileMenu->addAction(setupAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
    helpMenu->addAction(aboutAction);

    ui->menuBar->clear();
    ui->menuBar->addMenu(fileMenu);
    ui->mainToolBar->clear();

    pluginSetupAction = new QAction(QIcon(":/Menu/Pixmaps/PluginSetup.png"), tr("&Setup"), this);
    aboutPluginAction = new QAction(QIcon(":/Menu/Pixmaps/MenuAbout.png"), tr("&About plugin"), this);

    ui->menuBar->addMenu(helpMenu);
    connectSignals(true);
}

void cMainWindow::mkPluginMenu() {}

void cMainWindow::setPluginSetupIcon(bool logSetup) {
    pluginSetupAction->setIcon(
        QIcon(logSetup ? ":/Menu/Pixmaps/logSetup.png" : ":/Menu/Pixmaps/PluginSetup.png"));
}

void cMainWindow::onPluginSetup() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(stderr, "onPluginSetup\n");
    onAppLock(true);
    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();
}

void cMainWindow::onAccept() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(stderr, "cMainWindow: onAccept\n");
    onAppLock(false);
}

void cMainWindow::onReject() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    ui->buttonWidget->hide();
    hideAll(ui->displayLayout);
    ui->buttonWidget->hide();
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

void cMainWindow::onAboutPlugin() {}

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

    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = "Pelvora: " + tr("Quit");
    request.text = tr("Do you really want to quit?");
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.parent = this;
    if (userprompt::ask(request) == QMessageBox::Yes) {
        closeAllPorts();
        QApplication::closeAllWindows();
        event->accept();
    } else {
        setVisible(true);
        event->ignore();
    }
}
