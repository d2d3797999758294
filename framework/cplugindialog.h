#pragma once
// cPluginDialog: a plug-in's dialog that tells its owner when the user ends
// it without its OK: Escape or the window's close button, as Cancel does.

#include <QDialog>

class QCloseEvent;
class cPlugin;

class cPluginDialog : public QDialog {
    Q_OBJECT

  public:
    cPluginDialog(QWidget* parent, cPlugin* owner, unsigned char dialogId);

    cPlugin* owner = nullptr;
    unsigned char dialogId = 0;

  public slots:
    void closeEvent(QCloseEvent* event) override;
    // Escape lands here, past the owner's Cancel button.
    void reject() override;
};
