// Adding a transmitter through the add dialog (port, bus address, non-bus
// mode, a scan for ports), and removing the one the user confirmed.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cplugindialog.h"
#include "diag.h"
#include "reentryguard.h"
#include "ui_adddialog.h"
#include "userprompt.h"
#include "viewsettings.h"

#include <QPushButton>

namespace {

constexpr unsigned char NON_BUS_ID = 250;
constexpr unsigned char LOAD_COMMAND = 4;
constexpr unsigned char SCAN_COMMAND = 5;
constexpr unsigned char SHUT_DOWN_COMMAND = 247;
constexpr unsigned char shutDownTimeoutSeconds = 5;

} // namespace

void cJ3plugin::onAddTransmitter() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    dialogOpen = 1;
    const char scan = static_cast<char>(SCAN_COMMAND);
    addTransaction(&scan, 1, 0);
    uiAdd->id->setValue(NON_BUS_ID);
    uiAdd->useV318A->hide();
    uiAdd->useV318A->setChecked(true);
    uiAdd->nonBusMode->setChecked(true);
    addDialog->show();
}

void cJ3plugin::onScanClicked() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    const char scan = static_cast<char>(SCAN_COMMAND);
    addTransaction(&scan, 1, 0);
}

void cJ3plugin::onPreScan() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    for (QWidget* widget : {static_cast<QWidget*>(uiAdd->serialPort), static_cast<QWidget*>(uiAdd->scan),
                            static_cast<QWidget*>(uiAdd->useV318A), static_cast<QWidget*>(uiAdd->nonBusMode),
                            static_cast<QWidget*>(uiAdd->buttonBox)})
        widget->setEnabled(false);
}

void cJ3plugin::onPostScan() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    QComboBox* box = uiAdd->serialPort;
    const int last = box->findText(lastPort, Qt::MatchExactly);
    if (last >= 0) box->setCurrentIndex(last);
    if (box->currentIndex() < 0) box->setCurrentIndex(0);
    diag::print(stderr, "onPostScan: %d \n", box->currentIndex());

    box->setEnabled(false);
    uiAdd->scan->setEnabled(false);
    uiAdd->useV318A->setEnabled(false);
    uiAdd->useV318A->setChecked(true);
    onUseV318A(true);
    uiAdd->buttonBox->setEnabled(true);

    const bool free = devicesOnPort(box->currentText()) == 0;
    if (free) uiAdd->nonBusMode->setChecked(true);
    uiAdd->nonBusMode->setEnabled(free);
    // The form's placeholder gives way to what holds for the address on this port.
    onAddIDchanged(uiAdd->id->value());
}

void cJ3plugin::onSerialPortChanged(int) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(outStream(), "%s plugin: Selected '%s'\n", name.toUtf8().constData(),
                uiAdd->serialPort->currentText().toUtf8().constData());
    uiAdd->nonBusMode->setEnabled(devicesOnPort(uiAdd->serialPort->currentText()) == 0);
    onAddIDchanged(uiAdd->id->value());
}

void cJ3plugin::onNonBusModeToggled(bool on) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    const sTransmitterIdentity current = selected ? transmitterIdentity(*selected) : sTransmitterIdentity();
    const int before = uiAdd->id->value();
    uiAdd->id->setValue(on ? NON_BUS_ID : current.known ? current.address : 1);
    uiAdd->id->setEnabled(!on);
    // An address that stays is checked all the same: with the mode, what it
    // may be used for has changed.
    if (uiAdd->id->value() == before) onAddIDchanged(before);
}

void cJ3plugin::onUseV318A(bool on) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(outStream(), "%s plugin: %s\n", name.toUtf8().constData(),
                on ? "Using V-318 A cable" : "Not using V-318 A cable");
    uiAdd->serialPort->setEnabled(on);
    uiAdd->scan->setEnabled(on);
}

void cJ3plugin::onAddIDchanged(int id) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    QString deviceName;
    QString pluginName;
    const bool free =
        idUsedBy(static_cast<unsigned char>(id), &deviceName, &pluginName, uiAdd->serialPort->currentText());
    diag::print(outStream(), "%s %03u\n", (name + " plugin: Check New ID").toUtf8().constData(),
                unsigned(id));
    // The non-bus address reaches whichever transmitter answers: it is no
    // bus address to look for a transmitter at.
    const bool nonBusAddressTyped = id == NON_BUS_ID && !uiAdd->nonBusMode->isChecked();
    QPushButton* ok = uiAdd->buttonBox->button(QDialogButtonBox::Ok);
    if (ok) ok->setEnabled(free && !nonBusAddressTyped);
    if (!free)
        uiAdd->used->setText(trFormat("ID used by: %s - %s", {pluginName, deviceName}));
    else
        uiAdd->used->setText(nonBusAddressTyped ? ::tr("ID used by: Autodetect") : QString());
}

void cJ3plugin::onAcceptAddTransmitter() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    const int id = uiAdd->id->value();
    diag::print(outStream(), "%s %d\n",
                (name + " plugin: Adding new J transmitter with ID").toUtf8().constData(), id);
    const QByteArray port = uiAdd->serialPort->currentText().toUtf8().left(sAddRecord::NAME_LIMIT);
    QByteArray command;
    command.append(static_cast<char>(LOAD_COMMAND));
    command.append(static_cast<char>(id & 0xFF));
    command.append(static_cast<char>(port.size() + 1));
    command.append(port);
    command.append('\0');
    dialogOpen = 0;
    loadRetries = 0;
    addTransaction(command.constData(), static_cast<unsigned short>(command.size()), 0);
    addDialog->hide();
}

void cJ3plugin::onRejectedAddTransmitter() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    dialogOpen = 0;
    addDialog->hide();
}

void cJ3plugin::onRemoveTransmitter() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    if (!selected) {
        popup(hostWindow, 3, "-- : " + ::tr("Remove transmitter"), ::tr("No transmitter is selected"));
        return;
    }
    // The answer acts on this transmitter, whichever view it has by then.
    const sActionTarget asked = actionTargetOf(selected);
    const sStoredTransmitter entry = storedEntryOf(selected);
    const QString tag = QString::fromStdString(selected->tag());
    userprompt::Request question;
    question.icon = userprompt::Question;
    question.title = tag + ": " + ::tr("Remove transmitter");
    // The box shows rich text; the tag is the user's own text.
    question.text =
        "<b>" + tag.toHtmlEscaped() + ":</b> " + ::tr("Do you really want to remove this transmitter?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.parent = hostWindow;
    if (userprompt::ask(question) == QMessageBox::Yes) removeTransmitter(asked, entry);
}

void cJ3plugin::removeTransmitter(const sActionTarget& asked, const sStoredTransmitter& entry) {
    // While the question was up it may have been lost: it may have a view
    // loaded again by now, or be on its way back without one.
    const bool listed = asked.view && transmitters.contains(asked.view.data());
    cJ3ui* view = listed && entry.serialNumber == 0 ? asked.view.data() : viewOfStoredEntry(entry);
    if (view) {
        // The flag holds also when its thread cannot take the command now.
        view->removed = true;
        storeTransmitterList();
        ::queueCommand(view, SHUT_DOWN_COMMAND, nullptr, 0, false, shutDownTimeoutSeconds);
        return;
    }
    bool marked = false;
    for (sStoredTransmitter& returning : returningTransmitters) {
        if (!isStoredAs(returning, entry)) continue;
        returning.removed = true;
        marked = true;
    }
    if (marked) storeTransmitterList();
    // Neither listed nor on its way back: gone already, or another
    // transmitter was taken for it.
    if (!marked) tellNothingDone(asked, "Remove transmitter", eTargetState::Lost);
}
