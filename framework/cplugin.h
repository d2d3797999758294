#pragma once
// cPlugin: the base of every plug-in object. A plug-in library derives one
// class from it; its createInstance entry point makes the one object for the
// host window and only its killInstance entry point deletes it.
//
// The host and every plug-in library are built from this one declaration and
// each links its own compiled copy of it: the host reads the fields below and
// calls the virtual operations of an object made by the library. Keep the
// order of fields, virtual operations, signals and slots as it is. Each side
// has its own meta-object, so never qobject_cast a plug-in across the two.

#include "cthread.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QTranslator>

#include <atomic>
#include <string>

class QMenu;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class cMainWindow;

class cPlugin : public cThread {
    Q_OBJECT

  public:
    // host must not be null; tag is the plug-in's name as 8-bit text.
    cPlugin(cMainWindow* host, std::string tag);
    ~cPlugin() override;

    QString name;
    QString description;
    float version = 0;
    cMainWindow* hostWindow = nullptr;
    QWidget* pluginDisplay = nullptr;
    QWidget* pluginSetup = nullptr;
    QWidget* pluginInfo = nullptr;
    QTranslator baseTranslator;
    QTranslator pluginTranslator;
    QTreeWidgetItem* treeItem = nullptr;
    QIcon defaultIcon;
    QIcon offlineIcon;
    QPixmap statusPixmap;
    // Set by the host on the GUI thread while it initialises the plug-in; the
    // plug-in's command thread waits while it is set.
    std::atomic<unsigned char> busy{0};
    QTimer* generalTimer = nullptr;
    QTimer* loggerTimer = nullptr;
    QTimer* internetTimer = nullptr;

    // Makes (true) or removes (false) the base's connections, then the derived
    // plug-in's through connectExtraSignals.
    void connectSignals(bool connect);
    // Rebuilds the plug-in's part of the host's tree and keeps the selection.
    void mkTree();
    // Makes `item` the tree's current and selected item, also a disabled one
    // (an offline device), which the tree's plain setCurrentItem passes over.
    static void makeCurrent(QTreeWidget* tree, QTreeWidgetItem* item);
    // Loads and installs the plug-in's language file for the host's language.
    void trPlugin(QString fileName, unsigned languageIndex);

    // The language folder of a plug-in library and the base name of its
    // language file; exposed for the host's and the tests' checks.
    static QString languageFolder(const QString& appPath, const QString& fileName);
    static QString languageBaseName(unsigned languageIndex, QString* logName = nullptr);

    // The 24 operations through which the host and the base reach the derived
    // plug-in. Each does nothing here.
    virtual void init() {}
    virtual void shutdown() {}
    virtual void selectDevice(QTreeWidgetItem* current) { (void)current; }
    virtual void resetGui() {}
    virtual void mkTreeItems() {}
    virtual void saveSettings() {}
    virtual void loadSettings() {}
    virtual void mkMenu(QMenu* pluginMenu, QToolBar* toolBar) {
        (void)pluginMenu;
        (void)toolBar;
    }
    virtual void connectExtraSignals(bool connect) { (void)connect; }
    virtual void acceptSetup() {}
    virtual void rejectSetup() {}
    virtual void displayUpdate() {}
    virtual void infoUpdate() {}
    virtual void setupUpdate() {}
    virtual void mkSetupGui() {}
    virtual void addDevGui(void* device) { (void)device; }
    virtual void rmDevGui(void* device) { (void)device; }
    virtual void enterSetup() {}
    virtual void retranslate() {}
    virtual void appLock(bool lock) { (void)lock; }
    virtual void generalTimerTimeout(unsigned char blink) { (void)blink; }
    virtual void loggerTimerTimeout() {}
    virtual void internetTimerTimeout() {}
    virtual void dialogClosed(unsigned char dialogId) { (void)dialogId; }

  signals:
    void displayUpdateSignal();
    void setupUpdateSignal();
    void infoUpdateSignal();
    void mkSetupGuiSignal();
    void addDevGuiSignal(void* device);
    void rmDevGuiSignal(void* device);

  private slots:
    void onDisplayUpdate();
    void onSetupUpdate();
    void onInfoUpdate();
    void onMkSetupGuiSignal();
    void onAddDevGUI(void* device);
    void onRmDevGUI(void* device);
    void onGeneralTimerTimeout();
    void onLoggerTimerTimeout();
    void onInternetTimerTimeout();

  private:
    void connectBase(bool connect);
    FILE* log() const { return diagOut(); }
};
