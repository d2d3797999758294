#pragma once
// cJ3plugin: the one plug-in object of the J-series library. It holds the
// transmitter views, the plug-in's forms and dialogs, the menu
// actions, the settings copy that the setup page edits, and the flags its
// parts coordinate through. createInstance makes it, killInstance deletes it.

#include "cplugin.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class cJ3;
class cJ3ui;
class cMainWindow;
class cPluginDialog;
class Ui_AddDialog;
class Ui_ChMBIDdialog;
class Ui_chModeDialog;
class Ui_display;
class Ui_info;
class Ui_openFactoryDialog;
class Ui_setup;

// A transmitter to load: what commands 4 and 15 carry after their command
// byte, and what the GUI thread gets to make the view from.
struct sAddRecord {
    static constexpr int NAME_LIMIT = 253;
    unsigned char address = 0;
    // Length of the port name with its NUL; 0: no port name.
    unsigned char length = 0;
    char name[NAME_LIMIT + 1] = {};
    // A reload after a lost connection takes over only this transmitter (0: any).
    std::uint32_t expectedSerialNumber = 0;
};

class cJ3plugin : public cPlugin {
    Q_OBJECT

  public:
    cJ3plugin(cMainWindow* host, std::string tag);
    ~cJ3plugin() override;

    // Makes or removes every connection between the plug-in's own senders and
    // its slots, and the selected view's setup-page connections. Code that
    // changes these widgets brackets the change with false ... true, so that
    // the slots react only to the user.
    void connectSignals(bool connect);
    // Puts the factory values of the range-dependent coefficients and of the
    // low-pass filter into the selected transmitter's settings.
    void applyFactoryDefaults();
    // True when `id` is free on `port` among the devices of every plug-in in
    // the host's tree; otherwise the taker's names go to the two strings.
    bool idUsedBy(unsigned char id, QString* deviceName, QString* pluginName, const QString& port);
    // The setup page's blank state: values 0, number displays "--".
    void clearSetupValues();

    void init() override;
    void shutdown() override;
    void selectDevice(QTreeWidgetItem* current) override;
    void resetGui() override;
    void mkTreeItems() override;
    void saveSettings() override;
    void loadSettings() override;
    void mkMenu(QMenu* pluginMenu, QToolBar* toolBar) override;
    void displayUpdate() override;
    void infoUpdate() override;
    void addDevGui(void* record) override;
    void rmDevGui(void* flag) override;
    void generalTimerTimeout(unsigned char blink) override;
    void connectExtraSignals(bool connect) override;
    void retranslate() override;
    void internetTimerTimeout() override {}
    void dialogClosed(unsigned char dialogId) override;

    // Data logger and the plug-in page of the setup.
    void loggerTimerTimeout() override;
    void enterSetup() override;
    void addLogTableRow(cJ3ui* transmitter, int row);
    void clearLogTable(int row);
    // Closes the transmitter's data-log file, if open, with its log line.
    void closeDataLog(cJ3ui* transmitter);

    Ui_display* uiDisplay = nullptr;
    Ui_info* uiInfo = nullptr;
    Ui_setup* uiSetup = nullptr;
    Ui_AddDialog* uiAdd = nullptr;
    Ui_ChMBIDdialog* uiChMBID = nullptr;
    Ui_chModeDialog* uiChMode = nullptr;
    Ui_openFactoryDialog* uiOpenFactory = nullptr;
    cPluginDialog* addDialog = nullptr;
    cPluginDialog* chMBIDdialog = nullptr;
    cPluginDialog* chModeDialog = nullptr;
    cPluginDialog* openFactoryDialog = nullptr;
    QVector<cJ3ui*> transmitters;
    // Removed views waiting for their deferred deletion; the plug-in frees
    // those still there when it goes, since their teardown uses its forms.
    QVector<QPointer<cJ3ui>> retiredViews;
    cJ3ui* selected = nullptr;
    cJ3* settingsCopy = nullptr;
    QAction* saveAction = nullptr;
    QAction* loadAction = nullptr;
    QAction* addAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* chIDAction = nullptr;
    QAction* chModeAction = nullptr;
    QAction* factoryAction = nullptr;
    // "Auto load ID" and "Auto load serial ports": entry k of one pairs with entry k of the other.
    QStringList autoLoadIDs;
    QStringList autoLoadPorts;
    QString logDirPath;
    std::atomic<int> loadRetries{0};
    unsigned char setupFilled = 0;
    unsigned char dialogOpen = 0;
    // The command thread is loading transmitters; the GUI thread reads it.
    std::atomic<bool> loading{false};
    unsigned char pressureResetPending = 0;
    unsigned char factorySetup = 0;
    unsigned char filterPending = 0;
    // The port of the transmitter loaded last, offered again by the add dialog.
    QString lastPort;
    // The settings copy's data is to be taken over by the next loaded transmitter.
    std::atomic<unsigned char> settingsPending{0};
    // Test seam, GUI thread: every view made from now on gets it as its
    // shortest read time-out (see cJ3).
    unsigned short leastReplyTimeoutMs = 0;

  protected:
    unsigned char processTransaction(sTransaction* buffer, void* context) override;

  signals:
    void preScanSignal();
    void postScanSignal();
    void LoadSignal();

  private slots:
    void onLoadfromFile();
    void onSave2File();
    void onRemoveTransmitter();
    void onChIDtriggered();
    void onAddTransmitter();
    void onAcceptAddTransmitter();
    void onRejectedAddTransmitter();
    void onAddIDchanged(int id);
    void onNonBusModeToggled(bool checked);
    void onChIDchanged(int id);
    void onAcceptChID();
    void onRejectedChID();
    void onUseV318A(bool checked);
    void onScanClicked();
    void onSerialPortChanged(int index);
    void onPreScan();
    void onPostScan();
    void onQmaxChanged(double value);
    void onDPmaxChanged(double value);
    void onDropOutChanged(double value);
    void on4mAchanged(double value);
    void on20mAchanged(double value);
    void onAlarmONchanged(double value);
    void onAlarmOFFchanged(double value);
    void onResetP2FactoryDefaults();
    void onZeroP1P2();
    void onLPfilterChanged(int index);
    void onFactoryDefaultsToggled(bool checked);
    void onCustomDefaultsToggled(bool checked);
    void onChLogDir();
    void onLogSelected(bool checked);
    void onLogIntervalChanged(int index);
    void onAcceptChMode();
    void onRejectedChMode();
    void onChModeChanged(int index);
    void onChModeTriggered();
    void onTagChanged(QString tag);
    void onNTPclicked(bool checked);
    void onSTPclicked(bool checked);
    void onCTPclicked(bool checked);
    void onOpenFactory();
    void onAcceptedFactorySetup();
    void onRejectedFactorySetup();
    void onFilterChanged(int index);

    // GUI thread: runs the work that the command thread handed over.
    void runGuiJobs();
    // GUI thread: the restore pass over every view, asked for by the command
    // thread by name (the base's connections may be down at that moment).
    void restoreViews();

  private:
    void fillUnitBoxes();
    void printLine(const char* text);

    // Command thread: runs `work` on the GUI thread and waits until it has
    // run, or until this thread is asked to stop (then false, and the work
    // may still run later).
    bool runOnGuiThread(std::function<void()> work);
    struct sGuiJob {
        std::function<void()> work;
        bool started = false;
        bool cancelled = false;
        std::atomic<bool> done{false};
    };
    // Handed over under our own lock, so that the hand-over is seen by the
    // thread checker and a job given up before it started never runs.
    std::mutex guiJobsMutex;
    std::deque<std::shared_ptr<sGuiJob>> guiJobs;
    // Command thread: waits while `condition` holds; false when asked to stop.
    bool waitWhile(const std::function<bool()>& condition);
    void removeOfflineViews();
    void autoLoad();
    void loadTransmitter(const sTransaction& command, bool counted);
    void scanSerialPorts();
    void reportSettingsLoad();
    void queuePluginCommand(unsigned char command, unsigned short delayMs);
    // Has the GUI thread make the view of `record` and waits until its first
    // phase is over; null when no view was made or the thread was stopped.
    cJ3ui* loadView(const sAddRecord& record);

    QTreeWidget* hostTree() const;
    // Device items of every plug-in on `port`.
    int devicesOnPort(const QString& port) const;
    bool deviceInTree(const QString& port, const QString& idText) const;
    int childIndexOf(QTreeWidgetItem* item) const;
    // Makes `item` the host tree's current item. The host's selection handler
    // runs at once and takes this plug-in's lock: call it with no lock held.
    void selectInTree(QTreeWidgetItem* item);
    // Some other view of this plug-in uses the view's port.
    bool portShared(const cJ3ui* view);

    // The record and flag that the command thread hands to the GUI thread;
    // they outlive a command that stopped waiting for them.
    sAddRecord addRecord;
    bool removalAttempted = false;
    // The view that the last view request made (null: none).
    std::atomic<cJ3ui*> addedView{nullptr};
    // The application lock last asked of the host for the plug-in's dialogs.
    bool appLockSent = false;
};

// The factory values by pressure range: range, maximum flow, (unused), CH0
// span, (unused), SQRT threshold, low-pass filter index.
constexpr int FACTORY_DEFAULT_ROWS = 4;
constexpr int FACTORY_DEFAULT_COLUMNS = 7;
extern const float factoryDefaults[FACTORY_DEFAULT_ROWS][FACTORY_DEFAULT_COLUMNS];
