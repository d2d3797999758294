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
#include "toolbarbuttons.h"

#include <QAbstractButton>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QMutex>
#include <QString>
#include <QTranslator>
#include <QVector>

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
class cPlugin;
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
    // Messages that wait for the box at most; a flood past it goes to the log.
    static constexpr std::size_t maxWaitingMessages = 100;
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
    // From any thread. Every transmitter asks to hide the progress at the end
    // of each round of readings: a state the bar already has is not sent
    // again, so the GUI thread is not woken for it.
    void setStatusBarProgress(const QString& text, int value);

    // Shared serial ports, counted by users; called from the devices' own
    // threads and from the GUI thread at once.
    cSerial* openPort(const std::string& name);
    void closePort(cSerial* port);
    void closeAllPorts();
    // Waits (bounded) for a plug-in loader under way first.
    void clearPlugins();
    // Waits until clearing requests queued for the GUI thread have run.
    void drainClearRequests();

    // For plug-ins, compiled into the module that calls it; GUI thread only.
    // The name of the first device item of any plug-in on `port` with MODBUS
    // id `id`, or empty; `pluginName` gets its plug-in's name when found.
    inline QString findDevice(const QString& port, unsigned char id, QString* pluginName);

    // The "MAIN GUI" tick keeps at most one refresh pending: true when the
    // caller may emit updateGUISignal now.
    bool claimGuiTick();
    std::atomic<qint64> guiTickQueuedAt{0};

    // Work of a plug-in that must not be cut short (a transmitter's write
    // schedule) keeps the application locked from its start until it ends,
    // whatever unlocks it meanwhile. GUI thread only; each hold is released
    // once.
    void holdAppLock();
    void releaseAppLock();

    // Ends the program as after "Yes" to the quit question, without asking:
    // the system asked it to end. A question open now is closed unanswered.
    void quitWithoutQuestion();
    // How long a decided quit waits for a plug-in's work that holds the
    // application locked. A write schedule ends by itself, also when its
    // transmitter stops answering; the bound is for work that never lets go.
    // At 9600 baud a schedule whose every exchange needs its last try keeps
    // the host locked up to some 85 s on a bus of 16 (bench_setupaccept
    // --schedule): about twice that, so that none is cut short.
    static constexpr int heldWorkWaitMs = 180000;
    // Ends the program as a Quit does when it is ended by exit() from the
    // event loop, where nothing of the window is destroyed and no event is
    // handled any more: saves the window's settings, unloads the plug-ins
    // (which finish a Save under way and save their settings), closes the
    // ports and stops the threads. GUI thread only.
    void endAtExit();

    void generateMenus();
    void mkPluginMenu();
    void setPluginSetupIcon(bool logSetup);
    void closeWindow();

    void loadApplicationSettings();
    void saveApplicationSettings();
    void loadLanguage(unsigned index);

    // The "MAIN" thread lists and loads the plug-ins on the list's records
    // without its lock, between these two calls; nothing clears the list
    // meanwhile. False (and nothing to end) once the end has stopped loading.
    bool beginPluginLoading();
    void endPluginLoading() { pluginsLoading = false; }
    // The loader looks before each record: the end stops it there.
    bool pluginLoadingStopped() const { return loadingStopped; }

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

  private:
    // What a confirmed quit does before the event loop ends: beginEnd,
    // then the ports closed.
    void confirmQuit();
    // From here on boxes are logged instead of shown.
    void beginEnd();
    // The window's part of the end, once: the ports closed, the plug-ins
    // unloaded, the threads stopped and the settings saved.
    void finish();
    bool finished = false;

    // The user has confirmed the quit question. Boxes asked for afterwards
    // (work threads and plug-ins still report while they stop) are only
    // logged: a window shown now would cancel the pending end of the event
    // loop and keep the program running behind a box of a closed window.
    bool quitConfirmed = false;
    // The quit was asked for by the system, not by the user.
    bool quitRequested = false;
    // The quit is decided and waits until no plug-in holds the application
    // lock (a write schedule must not be cut short), or until the wait is over.
    bool quitAfterHeldWork = false;
    bool heldWorkWaitOver = false;

    // A port between the states of `ports`: being opened (not listed yet) or
    // being closed (no longer listed). Users of the same name wait for it
    // instead of opening the device a second time.
    struct sPortTransit {
        std::string name;
        cSerial* port = nullptr;
        bool closing = false;
        // closeAllPorts ran while the port was being opened.
        bool cancelled = false;
        // Shared with the waiters: 0 pending, 1 opened, -1 failed.
        std::shared_ptr<int> outcome;
    };

    // `menu` (made if there is none yet) without its entries, under `title`.
    QMenu* emptiedMenu(QMenu* menu, const QString& title);
    // The host's own entries of the selected plug-in's menu and tool bar,
    // then the plug-in's.
    void fillPluginEntries(cPlugin* plugin);
    // Clears the tool bar without freeing a button still handling its click.
    cToolBarButtons* toolBarButtons = nullptr;
    // Icons by resource path, decoded once: the refresh ticks ask for the
    // same few again and again.
    QIcon cachedIcon(const QString& path);
    QHash<QString, QIcon> iconsByPath;
    // The plug-in setup action's two pictures, made once: the refresh tick
    // chooses between them.
    const QIcon pluginSetupIcon{QStringLiteral(":/Menu/Pixmaps/PluginSetup.png")};
    const QIcon logSetupIcon{QStringLiteral(":/Menu/Pixmaps/logSetup.png")};
    // The status picture the window's icon label shows (0: none yet).
    qint64 shownStatusPixmapKey = 0;

    // The progress state last sent to the status bar. Sent while held, so
    // that the bar ends in the state last asked for: from a work thread the
    // sending only posts the signal. The GUI thread takes it only to forget
    // the state when it connects the signals, never while handling one.
    std::mutex progressMutex;
    bool progressSent = false;
    QString sentProgressText;
    int sentProgressValue = 0;

    cSerial* listedPort(const std::string& name) const;
    sPortTransit* portTransit(const std::string& name);
    void endPortTransit(const cSerial* port);
    cSerial* openNewPort(const std::string& name, std::unique_lock<std::mutex>& listLock);
    void deletePortObjects();

    // Guards `ports`, `portTransits`, `ownedPorts`, `releasedPorts` and the ports' `users`.
    // Held only while they change, never across an open or a close: opening
    // can wait for a message box on the GUI thread.
    std::mutex portListMutex;
    std::condition_variable portListChanged;
    std::vector<sPortTransit> portTransits;
    // The port objects someone may still reach. One closeAllPorts took off
    // the list is kept until the plug-ins are gone: a device may still give
    // it up after that.
    std::vector<std::unique_ptr<cSerial>> ownedPorts;
    // Closed for good and handed to nobody, waiting for their threads to end.
    std::vector<std::unique_ptr<cSerial>> releasedPorts;
    // Moves `port` to the released ones and hands back every released port
    // whose thread has ended, to be freed without the list's lock.
    std::vector<std::unique_ptr<cSerial>> releasePort(cSerial* port);

    // Holds of holdAppLock not released yet.
    int appLockHolds = 0;

    // A message of the shared box. Messages wait their turn: none replaces
    // one that was not answered yet, and one the same as a message shown or
    // waiting (title, text and icon) is not shown again.
    struct sMessage {
        int icon = 0; // a QMessageBox::Icon
        QString title;
        QString text;
        int buttons = 0;
        bool sameAs(const sMessage& other) const {
            return icon == other.icon && title == other.title && text == other.text;
        }
    };
    // Shows the first waiting message unless the box still shows one.
    void showNextMessage();
    void logMessage(const sMessage& message);
    // Queues a message, or logs it when too many wait already: a flood of
    // messages would otherwise take the operator hours of clicking.
    void letWait(const sMessage& message);
    sMessage shownMessage;
    std::deque<sMessage> waitingMessages;
    // Messages were logged in place of waiting since the queue last drained.
    bool waitingOverflowed = false;

    // Moves the window, the first time it is shown with a frame, so that
    // the frame lies on the screen.
    void keepFrameOnScreen();
    bool frameKeptOnScreen = false;
    // Lets what a plug-in shows widen and heighten the window, as far as the
    // screen has room beside and below where the window stands; beyond that
    // it scrolls.
    void fitDisplayArea();
    QSize displayWanted;

    // Waits, bounded, until the loader has left the list's records; false
    // while it is still on them.
    bool waitForPluginLoader();
    std::atomic<bool> pluginsLoading{false};
    // The end has begun: no plug-in is listed or loaded from then on.
    std::atomic<bool> loadingStopped{false};
    // The loader was waited for once to the bound: the end does not wait again.
    std::atomic<bool> loaderGivenUp{false};
};

QString cMainWindow::findDevice(const QString& port, unsigned char id, QString* pluginName) {
    auto* tree = findChild<QTreeWidget*>("pluginTree");
    if (!tree) return QString();
    const QString idText = QString::asprintf("%03u", static_cast<unsigned>(id));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* device = top->child(c);
            if (device->text(3) != port || device->text(2) != idText) continue;
            if (pluginName) *pluginName = top->text(0);
            return device->text(0);
        }
    }
    return QString();
}

// Arguments of queued signals: registered in the window's constructor.
Q_DECLARE_METATYPE(char*)
Q_DECLARE_METATYPE(bool*)
Q_DECLARE_METATYPE(QTreeWidgetItem*)
