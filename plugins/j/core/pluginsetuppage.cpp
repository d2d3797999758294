// Entering the plug-in's setup, and the choice of the data-log folder.
#include "cj3plugin.h"

#include "cj3.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "diag.h"
#include "folderquestion.h"
#include "reentryguard.h"
#include "settingsfilewrite.h"
#include "transmittersettings.h"
#include "ui_setup.h"
#include "userprompt.h"
#include "viewsettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

namespace {

constexpr int lockTimeoutMs = 100;
constexpr unsigned char reReadSettingsCommand = 251;

void showCritical(cMainWindow* host, const QString& title, const QString& text) {
    userprompt::Request request;
    request.icon = userprompt::Critical;
    request.title = title;
    request.text = text;
    request.buttons = QMessageBox::Ok;
    request.parent = host;
    userprompt::ask(request);
}

} // namespace

void cJ3plugin::enterSetup() {
    diag::print(outStream(), "%s plugin: Entering setup\n", name.toUtf8().constData());

    if (!selected) {
        // The logger takes only an absolute folder, never one relative to
        // wherever the program was started.
        const QString folder = uiSetup->logDirPath->text();
        if (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
            showCritical(hostWindow, name + QStringLiteral(": ") + ::tr("Critical"),
                         ::tr("Log directory not valid!\nPlease, choose a valid log directory"));
            onChLogDir();
        }
        connectSignals(false);
        uiSetup->transmitter->hide();
        uiSetup->plugin->show();
        connectSignals(true);
        if (auto* buttons = hostWidgets.buttonBox()) buttons->setStandardButtons(QDialogButtonBox::Close);

        while (uiSetup->logTable->rowCount() > 0)
            clearLogTable(uiSetup->logTable->rowCount() - 1);
        // Row i belongs to transmitter i: once one cannot be added, the ones
        // after it wait for the next entry rather than take the wrong rows.
        for (int i = 0; i < transmitters.size(); ++i) {
            if (!lock(lockTimeoutMs)) break;
            addLogTableRow(transmitters[i], i);
            unlock();
        }
        return;
    }

    uiSetup->plugin->hide();
    uiSetup->transmitter->show();
    uiSetup->note->show();
    setupTarget = actionTargetOf(selected);
    setupDiscardedOnLoss = false;
    // Settings that wait for another transmitter, or for this one in
    // another mode, keep waiting.
    std::uint32_t serialNumber = 0;
    std::uint8_t mode = MODE_UNKNOWN;
    if (selected->lock(lockTimeoutMs)) {
        serialNumber = selected->settings.serialNumber;
        mode = selected->settings.data.mode();
        selected->unlock();
    }
    const bool pending = settingsPendingFor(serialNumber, mode);
    const bool factory = factorySetupFor(serialNumber);
    if (!pending && !factory) {
        queueCommand(selected, reReadSettingsCommand, nullptr, 0, false, 0);
        uiSetup->note->hide();
    } else if (factory) {
        selected->factorySetup = true;
    }
    uiSetup->cusomDefaults->setChecked(true);
    uiSetup->factoryDefaults->setChecked(false);
    onFactoryDefaultsToggled(false);
    if (!selected->factorySetup) {
        if (pending) settingsPending = 0;
    } else {
        settingsCopy->settings.address = 1;
    }
    if (auto* toolBar = hostWidgets.toolBar()) toolBar->setEnabled(true);
    if (hostWindow && hostWindow->pluginMenu) hostWindow->pluginMenu->setEnabled(true);
}

bool cJ3plugin::transmitterSetupOpen() const {
    const QTreeWidget* tree = hostTree();
    return tree && !tree->isEnabled() && !pluginSetup->isHidden() && uiSetup->plugin->isHidden();
}

namespace {

userprompt::Request lossWarning(cJ3ui* view) {
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = QString::fromStdString(view->tag()) + QStringLiteral(": ") + ::tr("Warning");
    return request;
}

// The address the transmitter had and the one it was to take, after a change
// of address that no reply confirmed; empty when there was none.
QStringList unconfirmedAddresses(cJ3ui* view) {
    const std::uint8_t newAddress = view->alternativeAddress;
    const sTransmitterIdentity identity =
        newAddress != 0 ? transmitterIdentity(*view) : sTransmitterIdentity();
    if (!identity.known) return {};
    return {QString::asprintf("%03u", unsigned(identity.address)),
            QString::asprintf("%03u", unsigned(newAddress))};
}

} // namespace

void cJ3plugin::discardSetupOfLostTransmitter(cJ3ui* view) {
    // As the Discard button: nothing is written, and the host leaves setup mode.
    hostWindow->onReject();
    setupDiscardedOnLoss = true;
    userprompt::Request request = lossWarning(view);
    request.text =
        ::tr("The transmitter does not answer any more: its setup was closed and nothing was written");
    // Its new address may have been taken all the same: it is not lost for that.
    const QStringList addresses = unconfirmedAddresses(view);
    if (!addresses.isEmpty())
        request.text =
            trFormat("The transmitter did not confirm its new address: its setup was closed without "
                     "writing its settings, and it is looked for at address %s and at address %s",
                     addresses);
    userprompt::tell(request);
}

void cJ3plugin::tellUnconfirmedAddress(cJ3ui* view) {
    const QStringList addresses = unconfirmedAddresses(view);
    if (addresses.isEmpty()) return;
    userprompt::Request request = lossWarning(view);
    request.text = trFormat(
        "The transmitter did not confirm its new address: it is looked for at address %s and at address %s",
        addresses);
    userprompt::tell(request);
}

void cJ3plugin::onChLogDir() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    folderquestion::Request question;
    question.parent = hostWindow;
    question.caption = ::tr("Pelvora: Select log directory");
    question.startFolder = QDir::homePath();
    const QString folder = folderquestion::ask(question);
    if (folder.isEmpty()) return;

    const QFileInfo info(folder);
    if (!info.isDir()) {
        showCritical(hostWindow, ::tr("Pelvora: Critical"), ::tr("Directory does not exist: ") + folder);
        return;
    }
    if (!info.isWritable()) {
        showCritical(hostWindow, ::tr("Pelvora: Critical"), ::tr("Directory is not writable: ") + folder);
        return;
    }

    const QString path = QDir::cleanPath(info.absoluteFilePath());
    // The files of the old folder are closed on the logger's next tick.
    QString file;
    QString error;
    if (!stopAllLogging(path, &file, &error)) {
        // The folder is used all the same; the end of the program stores
        // it again.
        userprompt::Request request;
        request.icon = userprompt::Warning;
        request.title = ::tr("Pelvora: Warning");
        request.text = trFormat("The log directory could not be stored in %s: %s. It is stored again "
                                "when the program ends.",
                                {file, error});
        userprompt::tell(request);
    }
    uiSetup->logDirPath->setText(path);
}
