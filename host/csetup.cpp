/*
 * Edits the application settings through a dialog that works on copies: showSetup takes them from
 * the caller's record, refresh shows them in the widgets, and onLangChanged changes the language
 * copy. accept writes the copies back and asks the window to save them, while reject just hides
 * the dialog. refresh and retranslate take the signal connections down while they alter the
 * language box, so those changes do not come back as a user's choice.
 */
#include "csetup.h"

#include "cmainwindow.h"
#include "diag.h"
#include "reentryguard.h"
#include "ui_csetup.h"
#include "userprompt.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLocale>

cSetup::cSetup(QWidget* parent)
    : QDialog(parent), ui(new Ui_cSetup), window(qobject_cast<cMainWindow*>(parent)) {
    ui->setupUi(this);
    connectSignals(true);
}

cSetup::~cSetup() {
    delete ui;
}

FILE* cSetup::logStream() const {
    return window ? window->logStream() : stdout;
}

void cSetup::connectSignals(bool connect) {
    diag::print(logStream(), connect ? "cSetup: Connecting signals\n" : "cSetup: Disconnecting signals\n");
    // By name, as the form connects OK and Cancel: removing then also takes
    // the form's copies, and each connection exists once.
    auto link = [connect](QObject* sender, const char* signal, QObject* receiver, const char* slot) {
        if (connect)
            QObject::connect(sender, signal, receiver, slot);
        else
            QObject::disconnect(sender, signal, receiver, slot);
    };
    link(ui->buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
    link(ui->buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
    link(ui->language, SIGNAL(currentIndexChanged(int)), this, SLOT(onLangChanged(int)));
    link(ui->debug, SIGNAL(clicked(bool)), this, SLOT(onDebugClicked(bool)));
    link(this, SIGNAL(debugCheckBoxSignal(bool)), this, SLOT(onDebugCheckBox(bool)));
}

// Keeps the pointer for accept, so the record must not be null and must outlive the dialog's use
// of it. With language 3 stored and 5 picked, workLanguage is 5 while the record stays 3 until OK;
// after Cancel the next call copies 3 again.
void cSetup::showSetup(sAppSettings* settings) {
    this->settings = settings;
    workSettingsVersion = settings->settingsVersion;
    workLanguage = settings->language;
    workSerialPort = settings->serialPort;
    refresh();
    show();
}

void cSetup::refresh() {
    const QString locale = QLocale::system().name();
    connectSignals(false);
    // An index the box does not have leaves it without a selection; with the connections down, the
    // resulting -1 does not replace workLanguage.
    ui->language->setCurrentIndex(workLanguage);
    QString flag = ":/Flags/Pixmaps/Flags/en.png";
    if (locale == "fr_FR")
        flag = ":/Flags/Pixmaps/Flags/fr.png";
    else if (locale == "sv_SE")
        flag = ":/Flags/Pixmaps/Flags/sv.png";
    ui->language->setItemIcon(0, QIcon(flag));
    connectSignals(true);

    const float version = window ? window->windowVersion : 0.0f;
    ui->version->setText(tr("version: ") + QString::asprintf("%0.1f", version));
    setWindowTitle(QString::asprintf("Pelvora %.01f - ", version) + tr("Setup"));
    // setChecked emits toggled but not clicked, so onDebugClicked does not run here although the
    // connections are up again.
    ui->debug->setChecked(window && window->genericPort.debug);
}

void cSetup::retranslate() {
    connectSignals(false);
    ui->retranslateUi(this);
    connectSignals(true);
}

void cSetup::setDebugCheckBox(bool visible) {
    emit debugCheckBoxSignal(visible);
}

// hide() sends no close event and no finished signal, and the dialog object stays for the next
// showSetup.
void cSetup::closeSetup() {
    diag::print(logStream(), "cSetup: Closing setup dialog\n");
    hide();
}

void cSetup::accept() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    if (settings) {
        // Compared before the write below, which would make both equal and lose the notice.
        if (workLanguage != settings->language) {
            userprompt::Request request;
            request.icon = userprompt::Information;
            request.title = tr("New language");
            request.text = tr("The new language will be effective the next time you restart the application");
            request.buttons = QMessageBox::Ok;
            request.parent = window;
            userprompt::ask(request);
        }
        settings->settingsVersion = workSettingsVersion;
        settings->language = workLanguage;
        settings->serialPort = workSerialPort;
        if (window) window->saveApplicationSettings();
    }
    closeSetup();
}

void cSetup::reject() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    closeSetup();
}

void cSetup::onLangChanged(int index) {
    workLanguage = index;
}

void cSetup::onDebugClicked(bool on) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !window) return;
    // Takes effect at once; Cancel does not undo it.
    window->genericPort.setDebug(on);
}

void cSetup::onDebugCheckBox(bool visible) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    ui->debug->setVisible(visible);
}

// Each slot has its own flag, so reject() can still get in while this one is held.
void cSetup::closeEvent(QCloseEvent* event) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    reject();
    event->accept();
}
