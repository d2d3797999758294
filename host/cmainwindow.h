#pragma once
// The host window: the plug-in tree and the panels plug-ins fill, menus, status
// bar, the shared message box, the settings and translators, the shared
// serial ports and the two embedded threads "MAIN" and "MAIN GUI".
//
// Plug-in libraries are built from this same declaration: they read fields of
// the window and emit its signals by index, so the order of the fields and of
// the signals and slots is part of the interface between the two.

#include "cserial.h"
#include "cthread.h"
#include "sappsettings.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMutex>
#include <QString>
#include <QTranslator>
#include <QVector>

#include <cstdio>

class QAction;
class QApplication;
class QCloseEvent;
class QDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QProgressBar;
class QTreeWidgetItem;
class Ui_cMainWindow;
class cSetup;

class cMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    cMainWindow(QWidget* parent, QApplication* app, QString programPath, FILE* out, FILE* err);
    ~cMainWindow() override;

    float windowVersion;
    Ui_cMainWindow* ui;
    QApplication* app;
    QString appPath;
    sAppSettings appSettings;
    cSetup* setupDialog;
    QMessageBox* messageBox;
    QMenu* fileMenu = nullptr;
    QMenu* pluginMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* setupAction = nullptr;
    QAction* pluginSetupAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutPluginAction = nullptr;
    QTranslator qtTranslator;
    QTranslator appTranslator;
    QWidget* statusWidget = nullptr;
    QLabel* statusLabel = nullptr;
    QProgressBar* statusProgress = nullptr;
    cSerial genericPort;
    QVector<cSerial*> ports;
    QTreeWidgetItem* currentItem = nullptr;
    QMutex pluginListMutex;
    QDialog* aboutDialog = nullptr;
    cThread mainThread;
    cThread guiThread;
    unsigned char factoryMode = 0;
    unsigned char debugMode = 0;

    void connectSignals(bool connect);
    void setStatusBarMsg(const QString& text) { emit statusBarMsgSignal(text); }
    void setStatusBarProgress(const QString& text, int value) { emit statusBarProgressSignal(text, value); }

    void closeAllPorts();
    void clearPlugins();

    void generateMenus();
    void mkPluginMenu();
    void setPluginSetupIcon(bool logSetup);
    void closeWindow();

    void loadApplicationSettings();
    void saveApplicationSettings();
    void loadLanguage(unsigned index);

    // The folder that holds the program file: appPath without its last part.
    QString programFolder() const;
    // The window's own diagnostics: the "MAIN GUI" thread's streams.
    FILE* logStream() const { return guiThread.outStream(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    void translateSignal(int index);
    void statusBarMsgSignal(QString text);
    void statusBarProgressSignal(QString text, int value);
    void appLockSignal(bool lock);
    void loadPlgSignal(void* handler);
    void selectPluginSignal(int index);
    void updatePluginTreeTopLevelItemSignal(void* item);
    void updateGUISignal();
    void updatePluginItemSignal(QTreeWidgetItem* item, QString iconPath, bool enabled);
    void setButtonsVisibleSignal(bool visible);
    void popupSignal(int icon, QString title, QString text, int buttons1, int buttons2, int buttons3);
    void actionLockSignal(char* tag, int tagLength, char* text, int textLength, bool* busy, bool* status,
                          unsigned char timeoutSeconds = 5);
    void updateTreeSignal(void* plugin);
    void showPlgSetupSignal();
    void clearPluginsSignal();
    void rejectPluginSetupSignal();
    void acceptPluginSetupSignal();
    void resetGUIsignal();
    void showApplicationSetupSignal();

  public slots:
    void closeEvent(QCloseEvent* event) override;
    void onAbout();
    void onSetup();
    void onPluginSetup();
    void onExit();
    void onTranslate(int index);
    void onSetStatusBarMsg(QString text);
    void onSetStatusBarProgress(QString text, int value);
    void onPluginTreeItemSelectionChanged();
    void onAppLock(bool lock);
    void onLoadPlugin(void* handler);
    void onSelectPlugin(int index);
    void onUpdatePluginTreeTopLevelItem(void* item);
    void onAccept();
    void onReject();
    void onClicked(QAbstractButton* button);
    void onUpdateGUI();
    void onUpdatePluginItem(QTreeWidgetItem* item, QString iconPath, bool enabled);
    void onSetButtonsVisible(bool visible);
    void onPopup(int icon, QString title, QString text, int buttons1, int buttons2, int buttons3);
    void onActionLock(char* tag, int tagLength, char* text, int textLength, bool* busy, bool* status,
                      unsigned char timeoutSeconds);
    void onUpdateTree(void* plugin);
    void onClearPlugins();
    void onAboutPlugin();
    void onResetGUI();
};
