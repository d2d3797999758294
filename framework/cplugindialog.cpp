#include "cplugindialog.h"

#include "cplugin.h"

#include <QCloseEvent>

cPluginDialog::cPluginDialog(QWidget* parent, cPlugin* owner, unsigned char dialogId)
    : QDialog(parent), owner(owner), dialogId(dialogId) {}

void cPluginDialog::closeEvent(QCloseEvent* event) {
    if (owner) owner->dialogClosed(dialogId);
    event->accept();
}
