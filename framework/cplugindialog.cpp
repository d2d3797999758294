#include "cplugindialog.h"

#include "cplugin.h"

#include <QCloseEvent>

cPluginDialog::cPluginDialog(QWidget* parent, cPlugin* owner, unsigned char dialogId)
    : QDialog(parent), owner(owner), dialogId(dialogId) {}

void cPluginDialog::closeEvent(QCloseEvent* event) {
    reject();
    event->accept();
}

void cPluginDialog::reject() {
    // The owner's way out undoes what opening the dialog did (its lock of
    // the window); a plain hide would leave that in place for good. A
    // dialog already put away has nothing left to undo.
    if (owner && isVisible()) owner->dialogClosed(dialogId);
    QDialog::reject();
}
