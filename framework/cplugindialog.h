#pragma once
// cPluginDialog: a plug-in's dialog that tells its owner when the user
// closes its window (not when it is accepted or rejected).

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
};
