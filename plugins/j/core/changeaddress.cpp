// Giving the selected transmitter a new bus address: the dialog checks each
// dialled address against the devices on the same port, and the change is
// queued to the polling thread of the transmitter the dialog was opened for.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cplugindialog.h"
#include "diag.h"
#include "reentryguard.h"
#include "ui_chmbiddialog.h"
#include "userprompt.h"
#include "viewsettings.h"

#include <QPushButton>

namespace {
constexpr unsigned char addressChangeTimeoutSeconds = 5;
} // namespace

void cJ3plugin::onChIDtriggered() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !entryNamesSelected("Change MODBUS ID")) return;
    if (!selected) {
        popup(hostWindow, 3, "NULL: " + ::tr("Change MODBUS ID"), ::tr("No transmitter is selected"));
        return;
    }
    const sTransmitterIdentity identity = transmitterIdentity(*selected);
    if (!identity.known) return;
    changeIdTarget = actionTargetOf(selected);
    dialogOpen = 1;
    const unsigned address = identity.address;
    uiChMBID->currID->setText(QString::asprintf("%03u", address));
    uiChMBID->id->setValue(static_cast<int>(address));
    onChIDchanged(uiChMBID->id->value());
    uiChMBID->itemStr->setText(
        QString::asprintf("%s - %06u", name.toUtf8().constData(), unsigned(identity.serialNumber)));
    chMBIDdialog->show();
}

void cJ3plugin::onChIDchanged(int id) {
    static bool running = false;
    cReentryGuard guard(running);
    // A transmitter lost meanwhile is named when OK is pressed.
    const cJ3ui* target = changeIdTarget.view;
    if (!guard.entered() || !target) return;
    QString deviceName;
    QString pluginName;
    const bool free = idUsedBy(static_cast<unsigned char>(id), &deviceName, &pluginName, target->portName);
    diag::print(outStream(), "%s %03u\n", (name + " plugin: Check New ID").toUtf8().constData(),
                unsigned(id));
    connectSignals(false);
    if (QPushButton* ok = uiChMBID->buttonBox->button(QDialogButtonBox::Ok)) ok->setEnabled(free);
    uiChMBID->status->setText(free ? QString() : trFormat("ID used by: %s - %s", {pluginName, deviceName}));
    connectSignals(true);
}

void cJ3plugin::onAcceptChID() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    const int id = uiChMBID->id->value();
    const unsigned char address = static_cast<unsigned char>(id);
    // Gone before a question about the change comes up over the window.
    chMBIDdialog->hide();
    cJ3ui* target = targetView(changeIdTarget, "Change MODBUS ID");
    // The transmitter may have been lost while the question stood.
    if (target && moveAgreed(target, address))
        target = targetView(changeIdTarget, "Change MODBUS ID");
    else
        target = nullptr;
    if (target) {
        diag::print(outStream(), "%s %d\n",
                    (name + " plugin: Changing current transmitter's MODBUS ID to").toUtf8().constData(), id);
        ::queueCommand(target, CMD_MODBUS_ADDRESS, &address, 1, false, addressChangeTimeoutSeconds);
        settingsCopy->settings.address = address;
    }
    dialogOpen = 0;
}

bool cJ3plugin::moveAgreed(cJ3ui* view, std::uint8_t newAddress, const QString& withNo, bool* asked) {
    // Written now: a disk with room again needs no question, and one that
    // filled up since the last write is found so before the transmitter moves.
    QString reason;
    if (storeTransmitterList(true, &reason)) return true;
    if (asked) *asked = true;
    const QString wanted = QString::asprintf("%03u", unsigned(newAddress));
    const QString current = QString::asprintf("%03u", unsigned(view->knownIdentity().address));
    userprompt::Request question;
    question.icon = userprompt::Warning;
    question.title = QString::fromStdString(view->tag()) + QStringLiteral(": ") + ::tr("Change MODBUS ID");
    question.text = trFormat("The settings file cannot be written now (%s), so the new address %s cannot be "
                             "stored: should the program end before it is (a crash, a power cut), the next "
                             "start looks for the transmitter at address %s and does not find it. Change the "
                             "address to %s all the same?",
                             {reason, wanted, current, wanted});
    if (!withNo.isEmpty()) question.text += QLatin1Char(' ') + withNo;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    question.parent = hostWindow;
    return userprompt::ask(question) == QMessageBox::Yes;
}

void cJ3plugin::onRejectedChID() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    dialogOpen = 0;
    chMBIDdialog->hide();
}
