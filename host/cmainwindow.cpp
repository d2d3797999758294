#include "cmainwindow.h"

#include "aboutform.h"
#include "csetup.h"
#include "diag.h"
#include "fittingbox.h"
#include "pluginlist.h"
#include "reentryguard.h"
#include "ui_cmainwindow.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QWindow>

namespace {

constexpr int listLockMs = 100;
// The window's end does not give up on the plug-in list after one try:
// records left behind would never save their plug-in's settings.
constexpr int destructorListLockTries = 20;

} // namespace

cMainWindow::cMainWindow(QWidget* parent, QApplication* app, QString programPath, FILE* out, FILE* err)
    : QMainWindow(parent), ui(new Ui_cMainWindow), genericPort("GENERIC SERIAL PORT", stdout, stderr),
      mainThread("GENERIC", stdout, stderr), guiThread("GENERIC", stdout, stderr) {
    // The pictures live in the host's static library; nothing else would pull them in.
    Q_INIT_RESOURCE(host);
    // Work threads and plug-ins send these through queued signals.
    qRegisterMetaType<char*>("char*");
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");

    this->app = app;
    appPath = programPath.replace('\\', '/');

    messageBox = new cFittingBox(this);
    // Queued: the next message changes the buttons, and the one pressed is
    // still handling its click.
    connect(
        messageBox, &QDialog::finished, this, [this] { showNextMessage(); }, Qt::QueuedConnection);
    // Kept while the window takes its other connections down to rebuild its
    // menus and tree: a message a work thread sends meanwhile would be lost.
    connect(this, &cMainWindow::popupSignal, this, &cMainWindow::onPopup);
    setupDialog = new cSetup(this);

    ui->setupUi(this);
    toolBarButtons = new cToolBarButtons(ui->mainToolBar);
    ui->buttonWidget->hide();

    windowVersion = 1.1f;
    debugMode = 0;

    FILE* outStream = out ? out : stdout;
    FILE* errStream = err ? err : stderr;
    for (cThread* thread : {static_cast<cThread*>(&guiThread), static_cast<cThread*>(&mainThread),
                            static_cast<cThread*>(&genericPort)}) {
        thread->setOutput(outStream);
        thread->setErrOutput(errStream);
    }

    diag::print(logStream(), "cMainWindow: Version %.01f\n", windowVersion);

    loadApplicationSettings();
    loadLanguage(static_cast<unsigned>(appSettings.language));

    setWindowTitle(QString::asprintf("Pelvora %.01f - Varnholt", windowVersion));

    statusWidget = new QWidget;
    statusLabel = new QLabel("Ready");
    statusProgress = new QProgressBar;
    statusProgress->setValue(0);
    auto* statusLayout = new QHBoxLayout(statusWidget);
    statusLayout->setSpacing(6);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(statusLabel);
    statusLayout->addWidget(statusProgress);
    statusWidget->hide();
    ui->statusBar->addPermanentWidget(statusWidget);

    ui->pluginInfoBox->hide();

    aboutDialog = new QDialog;
    factoryMode = 0;
    cAboutForm aboutForm;
    aboutForm.setupUi(this, aboutDialog);

    setupAction = new QAction(QIcon(":/Menu/Pixmaps/MenuSetup.png"), "PV: " + tr("&Setup"), this);
    quitAction = new QAction(QIcon(":/Menu/Pixmaps/MenuExitApp.png"), tr("&Quit"), this);
    aboutAction = new QAction(QIcon(":/Menu/Pixmaps/MenuAbout.png"), tr("&About"), this);
    pluginSetupAction = new QAction(pluginSetupIcon, tr("&Setup"), this);
    aboutPluginAction = new QAction(QIcon(":/Menu/Pixmaps/MenuAbout.png"), tr("&About plugin"), this);

    // Filled for the plug-in selected and shown in the menu bar only then.
    pluginMenu = new QMenu(ui->menuBar);

    connectSignals(true);
    generateMenus();

    ui->icon->hide();
    app->installEventFilter(this);

    diag::print(logStream(), "cMainWindow: Ready\n");
}

cMainWindow::~cMainWindow() {
    finish();
    if (app) app->removeEventFilter(this);
    delete aboutDialog;
    delete ui;
    ui = nullptr;
    // A window made after this one shows its reports again.
    userprompt::setEnding(false);
    diag::print(logStream(), "cMainWindow: Bye!\n");
}

void cMainWindow::endAtExit() {
    // The ports stay open until the plug-ins are gone: a Save under way is
    // finished by its plug-in as it goes, as a Quit waits for it. From here
    // on no box is shown: the display is gone.
    if (!quitConfirmed) beginEnd();
    // Before what follows: that waits for plug-ins and threads, and a thread
    // that does not stop makes the end reach its bound.
    saveApplicationSettings();
    clearPlugins();
    finish();
    diag::print(logStream(), "cMainWindow: Bye!\n");
}

void cMainWindow::finish() {
    if (finished) return;
    finished = true;
    // A loader that does not stop keeps its records, and the ports their
    // plug-ins may use: nothing is freed under it.
    loadingStopped = true;
    const bool loaderOut = waitForPluginLoader();
    bool listLocked = false;
    for (int attempt = 0; loaderOut && attempt < destructorListLockTries && !listLocked; ++attempt) {
        listLocked = pluginListMutex.tryLock(listLockMs);
        if (!listLocked)
            diag::print(logStream(), "cMainWindow: WARNING -> Unable to unlock mutex after 100 ms\n");
    }
    if (listLocked) {
        closeAllPorts();
        // The "MAIN GUI" tick reads the selection without the lock.
        selectedPlugin = nullptr;
        pluginList.clear();
        pluginListMutex.unlock();
    } else if (loaderOut) {
        diag::print(logStream(), "cMainWindow: WARNING -> Releasing %d plugin records without unloading\n",
                    pluginList.size());
        selectedPlugin = nullptr;
        pluginList.clear();
    } else {
        diag::print(logStream(), "cMainWindow: WARNING -> Leaving %d plugin records to the loader\n",
                    pluginList.size());
        selectedPlugin = nullptr;
    }
    // Only now: the plug-ins' devices give up their ports while they are unloaded.
    if (loaderOut) deletePortObjects();

    connectSignals(false);
    guiThread.stopAndWait();
    mainThread.stopAndWait();

    saveApplicationSettings();
}

QString cMainWindow::programFolder() const {
    QStringList parts = appPath.split('/', Qt::KeepEmptyParts);
    parts.removeLast();
    return parts.join('/');
}

void cMainWindow::connectSignals(bool connect) {
    diag::print(logStream(),
                connect ? "cMainWindow: Connecting signals\n" : "cMainWindow: Disconnecting signals\n");
    auto link = [this, connect](auto* sender, auto signal, auto slot) {
        if (!sender) return;
        if (connect)
            QObject::connect(sender, signal, this, slot);
        else
            QObject::disconnect(sender, signal, this, slot);
    };
    link(setupAction, &QAction::triggered, &cMainWindow::onSetup);
    link(this, &cMainWindow::showApplicationSetupSignal, &cMainWindow::onSetup);
    link(pluginSetupAction, &QAction::triggered, &cMainWindow::onPluginSetup);
    link(this, &cMainWindow::showPlgSetupSignal, &cMainWindow::onPluginSetup);
    link(aboutAction, &QAction::triggered, &cMainWindow::onAbout);
    link(aboutPluginAction, &QAction::triggered, &cMainWindow::onAboutPlugin);
    link(quitAction, &QAction::triggered, &cMainWindow::onExit);
    link(this, &cMainWindow::translateSignal, &cMainWindow::onTranslate);
    link(this, &cMainWindow::statusBarMsgSignal, &cMainWindow::onSetStatusBarMsg);
    link(this, &cMainWindow::statusBarProgressSignal, &cMainWindow::onSetStatusBarProgress);
    link(ui->pluginTree, &QTreeWidget::itemSelectionChanged, &cMainWindow::onPluginTreeItemSelectionChanged);
    link(this, &cMainWindow::appLockSignal, &cMainWindow::onAppLock);
    link(this, &cMainWindow::loadPlgSignal, &cMainWindow::onLoadPlugin);
    link(this, &cMainWindow::selectPluginSignal, &cMainWindow::onSelectPlugin);
    link(this, &cMainWindow::updatePluginTreeTopLevelItemSignal,
         &cMainWindow::onUpdatePluginTreeTopLevelItem);
    link(ui->buttonBox, &QDialogButtonBox::accepted, &cMainWindow::onAccept);
    link(ui->buttonBox, &QDialogButtonBox::rejected, &cMainWindow::onReject);
    link(ui->buttonBox, &QDialogButtonBox::clicked, &cMainWindow::onClicked);
    link(this, &cMainWindow::acceptPluginSetupSignal, &cMainWindow::onAccept);
    link(this, &cMainWindow::rejectPluginSetupSignal, &cMainWindow::onReject);
    link(this, &cMainWindow::updateGUISignal, &cMainWindow::onUpdateGUI);
    link(this, &cMainWindow::updatePluginItemSignal, &cMainWindow::onUpdatePluginItem);
    link(this, &cMainWindow::setButtonsVisibleSignal, &cMainWindow::onSetButtonsVisible);
    link(this, &cMainWindow::actionLockSignal, &cMainWindow::onActionLock);
    link(this, &cMainWindow::updateTreeSignal, &cMainWindow::onUpdateTree);
    link(this, &cMainWindow::clearPluginsSignal, &cMainWindow::onClearPlugins);
    link(this, &cMainWindow::resetGUIsignal, &cMainWindow::onResetGUI);
    if (connect) {
        // A progress sent while the window was without connections was lost:
        // the next request is sent even if it asks for the same state.
        std::lock_guard<std::mutex> guard(progressMutex);
        progressSent = false;
    }
}

bool cMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window manager has framed the window by the time it is first exposed.
    if (event->type() == QEvent::Expose && watched == windowHandle()) keepFrameOnScreen();
    if (event->type() == QEvent::LayoutRequest && watched == ui->display) fitDisplayArea();
    return QMainWindow::eventFilter(watched, event);
}

void cMainWindow::onSetStatusBarMsg(QString text) {
    ui->statusBar->showMessage(text, 2000);
}

void cMainWindow::setStatusBarProgress(const QString& text, int value) {
    std::lock_guard<std::mutex> guard(progressMutex);
    if (progressSent && value == sentProgressValue && text == sentProgressText) return;
    progressSent = true;
    sentProgressText = text;
    sentProgressValue = value;
    emit statusBarProgressSignal(text, value);
}

void cMainWindow::onSetStatusBarProgress(QString text, int value) {
    statusLabel->setText(text);
    statusProgress->setValue(value);
    statusWidget->setVisible(value >= 0);
}

void cMainWindow::onSetup() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    setupDialog->showSetup(&appSettings);
}
