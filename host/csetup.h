#pragma once
// The application setup dialog: the user-interface language and, with
// "-debug", the switch of the serial debug output. It edits working copies of
// the window's settings record; only OK writes them back and stores them.

#include "sappsettings.h"

#include <QDialog>
#include <QString>

class QCloseEvent;
class Ui_cSetup;
class cMainWindow;

class cSetup : public QDialog {
    Q_OBJECT

  public:
    explicit cSetup(QWidget* parent);
    ~cSetup() override;

    void showSetup(sAppSettings* settings);
    void refresh();
    void retranslate();
    void setDebugCheckBox(bool visible);
    void connectSignals(bool connect);
    void closeSetup();

  signals:
    void debugCheckBoxSignal(bool visible);

  private slots:
    void accept() override;
    void reject() override;
    void onLangChanged(int index);
    void onDebugClicked(bool on);
    void onDebugCheckBox(bool visible);
    void closeEvent(QCloseEvent* event) override;

  private:
    FILE* logStream() const;

    Ui_cSetup* ui;
    cMainWindow* window;
    sAppSettings* settings = nullptr;
    int workSettingsVersion = 1;
    int workLanguage = 1;
    QString workSerialPort;
};
