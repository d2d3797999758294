#pragma once
// cJ3plugin: the one plug-in object of the J-series library. It holds the
// transmitter views, the plug-in's forms and dialogs, the menu
// actions, the settings copy that the setup page edits, and the flags its
// parts coordinate through. createInstance makes it, killInstance deletes it.

#include "appendfile.h"
#include "cplugin.h"
#include "hostwidgets.h"
#include "j3block.h"

#include <QFont>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

class QAction;
class QComboBox;
class QSettings;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class cJ3;
class cJ3ui;
class cMainWindow;
class cPluginDialog;
class cSettingsRetry;
struct sUnit;
class Ui_AddDialog;
class Ui_ChMBIDdialog;
class Ui_chModeDialog;
class Ui_display;
class Ui_info;
class Ui_openFactoryDialog;
class Ui_setup;
class QComboBox;
class QDialogButtonBox;
struct sTransmitterData;
struct sTransmitterSettings;
namespace setuppage {
struct sRefresh;
struct sShownUnits;
} // namespace setuppage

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
    // Where it may sit instead, after a change of address whose reply was lost (0: nowhere).
    std::uint8_t alternativeAddress = 0;
    // A load at start-up or after a loss: the transmitter is stored, and
    // neither a missing port nor its silence drops it.
    bool stored = false;
    // Its place in the stored list's order (-1: after all, a new one).
    // Known to the start-up load only: no command carries it.
    int rank = -1;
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
    // The selected transmitter's type supports `mode`; false without one.
    bool isModeSupported(std::uint8_t mode) const;
    // Switches `transmitter` to `mode` (another value: its current mode
    // again) and ends with dialogOpen cleared. Blocks until the writes have
    // run. Returns whether the transmitter took the new mode.
    bool changeMode(cJ3ui* transmitter, std::uint8_t mode);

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
    void addLogTableRow(cJ3ui* transmitter, int row);
    void clearLogTable(int row);
    // A refused write of the view's settings is tried again until stored;
    // a write that replaced an unreadable file is followed by all settings.
    void watchSettingsWrites(cJ3ui* view);
    // Switches logging off for every transmitter, and unticks their rows;
    // `folder` is stored as the log folder in the same write of the file.
    // False, with the reason in `error`, when `file` could not be written.
    bool stopAllLogging(const QString& folder, QString* file, QString* error);
    // Each row's boxes show its transmitter's logging choice and interval.
    void showLogChoices();
    // Closes the transmitter's data-log file, if open, with its log line.
    void closeDataLog(cJ3ui* transmitter);
    // Opens the transmitter's data-log file in `folder`, with its header when
    // it is new; tells the user once when it cannot be opened.
    bool openDataLog(cJ3ui* transmitter, const QString& folder);
    // Appends whole lines to the transmitter's open data log, or nothing;
    // tells the user once while it is refused.
    bool appendToDataLog(cJ3ui* transmitter, const QByteArray& text);
    void tellDataLogFault(cJ3ui* transmitter, const QString& text);

    // The setup: its plug-in page or the page of the selected transmitter.
    void enterSetup() override;
    void mkSetupGui() override;
    // The setup of a transmitter is open: its page shows in the host's setup mode.
    bool transmitterSetupOpen() const;
    // The open setup of `view`, whose transmitter gave up, ends as a Discard
    // does, and the user is told why.
    void discardSetupOfLostTransmitter(cJ3ui* view);
    void setupUpdate() override;
    // setupUpdate at a given second of the clock, which makes Save blink.
    void setupUpdateAt(int second);
    void acceptSetup() override;
    void rejectSetup() override;
    // The setup page's blank state: values 0, number displays "--".
    void clearSetupValues();
    // Moves the 4 mA point (else the 20 mA point) of settingsCopy's analog
    // output (coefficients 68 and 69) to `point`, given in the unit that
    // mA4unit shows; the other point stays as the copy has it. False when
    // no finite output could be made; `device` is only tested for null.
    bool moveOutputPoint(cJ3* device, bool at4mA, float point);

    // The setup page's working copy, and what waits in it. Each belongs to
    // one transmitter, named by its serial number (0: none), and counts only
    // while that transmitter is selected: any other gets a page of its own
    // settings, and what waits keeps waiting for its owner.
    cJ3* settingsCopy = nullptr;
    // The transmitter settingsCopy was last filled from.
    std::uint32_t copyOwner = 0;
    // settingsCopy's data is to be taken over by the transmitter (a settings
    // file), and the setup is a factory setup: both for pendingOwner. The
    // command thread reads them too.
    std::atomic<unsigned char> settingsPending{0};
    std::atomic<unsigned char> factorySetup{0};
    std::atomic<std::uint32_t> pendingOwner{0};
    // Settings of a file wait for their owner in the file's mode: a
    // transmitter reloaded before its power cycle still reads its old mode.
    static constexpr std::uint8_t ANY_MODE = 0;
    std::atomic<std::uint8_t> pendingMode{ANY_MODE};
    // Marks the copy's data (`settings`, put there by the caller: the copy
    // then belongs to that transmitter) and/or a factory setup as waiting
    // for the transmitter with `serialNumber` (the settings, unless
    // ANY_MODE, for it in `mode`); what waited for another is dropped.
    void holdPendingSetup(std::uint32_t serialNumber, bool settings, bool factory,
                          std::uint8_t mode = ANY_MODE);
    void dropPendingSetup();
    // The flags as they count for the transmitter with `serialNumber`, in
    // `mode`.
    bool settingsPendingFor(std::uint32_t serialNumber, std::uint8_t mode) const;
    bool factorySetupFor(std::uint32_t serialNumber) const;

    // Plug-in commands of the setup page's pressure-sensor buttons: the
    // command byte, then the serial number (4 bytes, host order) of the
    // transmitter the user confirmed.
    enum ePressureCommand : unsigned char {
        PRESSURE_RESET_OFFSETS = 8,
        PRESSURE_ZERO_AT_MEAN = 9,
        PRESSURE_ZERO = 10,
        PRESSURE_AT_MEAN = 11,
    };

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
    QAction* saveAction = nullptr;
    QAction* loadAction = nullptr;
    QAction* addAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* chIDAction = nullptr;
    QAction* chModeAction = nullptr;
    QAction* factoryAction = nullptr;
    // "Auto load ID" and "Auto load serial ports": entry k of one pairs with entry k of the other.
    // Both are left as they are until the start-up load has gone through
    // them: entries it did not come to, or whose view it could not make, are
    // still listed.
    QStringList autoLoadIDs;
    QStringList autoLoadPorts;
    // "Auto load unconfirmed ID", paired the same way: for a transmitter
    // whose change of address no reply confirmed, the new address and its
    // serial number ("009/123456"); empty for the others. Stores written
    // before it have none.
    QStringList autoLoadUnconfirmed;
    // Set once the store has been read: a plug-in that ends before that has
    // nothing of its own to write over it.
    bool settingsRead = false;
    QString logDirPath;
    // Data-log files that lie torn (a record the disk took only part of,
    // which could not be cut off again), by path: kept by the file, as the
    // view that tore it is not the only one that writes to it (a transmitter
    // back after a loss is a new view, a tag given back names the old file).
    QHash<QString, platform::TornTail> logTornTails;
    std::atomic<int> loadRetries{0};
    unsigned char setupFilled = 0;
    unsigned char dialogOpen = 0;
    // The command thread is loading transmitters; the GUI thread reads it.
    std::atomic<bool> loading{false};
    // A pressure-sensor action runs on the command thread, which clears it.
    std::atomic<unsigned char> pressureResetPending{0};
    unsigned char filterPending = 0;
    // The port of the transmitter loaded last, offered again by the add dialog.
    QString lastPort;
    // Test seam, GUI thread: every view made from now on gets it as its
    // shortest read time-out (see cJ3).
    unsigned short leastReplyTimeoutMs = 0;
    // Test seam, GUI thread: every view made from now on looks this often
    // for a stored transmitter that does not answer (see cJ3).
    int lookIntervalMs = 0;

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
    // The transmitter an operator's action was started for, by its serial
    // number, and the view that showed it then. A dialog, a question or a
    // file chooser waits for the operator, and meanwhile the transmitter may
    // be lost and loaded again (a new view, which knows nothing of the
    // action), fall silent, or the selection may move: the action then acts
    // on no transmitter, and the operator is told why.
    struct sActionTarget {
        // An action was started for a transmitter (whose view may be gone).
        bool started = false;
        // 0: never identified.
        std::uint32_t serialNumber = 0;
        QPointer<cJ3ui> view;
        // Its name when the action started, for the messages once it is gone.
        QString tag;
    };
    enum class eTargetState { Ready, Lost, Silent, NotSelected };
    // An action starts now for `view`, known by the serial number it read
    // last; one never identified is named by the view alone.
    static sActionTarget actionTargetOf(cJ3ui* view);
    eTargetState targetState(const sActionTarget& target, bool mustBeSelected);
    // The target's view when the action may act on it now; otherwise the
    // operator is told why, in a message titled with `action`, and null.
    // `mustBeSelected`: the action goes on in the selected transmitter's pages.
    cJ3ui* targetView(const sActionTarget& target, const char* action, bool mustBeSelected = false);
    // Tells the operator why the action acts on none, in a message titled
    // with the target's name and `action`.
    void tellNothingDone(const sActionTarget& target, const char* action, eTargetState state);
    // An entry of the plug-in's menu or tool bar names the transmitter
    // selected when the menus were made: started from one that names another,
    // an action acts on none, and says so. True when it may start.
    bool entryNamesSelected(const char* action);
    sActionTarget menuTarget;
    sActionTarget changeIdTarget;
    sActionTarget changeModeTarget;
    sActionTarget factoryTarget;
    sActionTarget fileTarget;
    sActionTarget pressureTarget;
    // The transmitter whose setup the host shows, from its entry to its
    // Save or Discard.
    sActionTarget setupTarget;
    // The setup was discarded as its transmitter was lost (and the user
    // told): a Save the host was still asking about saves nothing. Until the
    // next setup is entered.
    bool setupDiscardedOnLoss = false;
    // The transmitter a setup's Save or Discard acts on, answering or not:
    // the one it was entered for, while it is the selected one. Otherwise
    // none, and the operator is told why; none without a transmitter setup.
    cJ3ui* setupView(const sActionTarget& setup, const char* action);
    // A change of address that no reply confirmed, told when its transmitter
    // is lost outside its setup: it is looked for at both addresses.
    void tellUnconfirmedAddress(cJ3ui* view);
    // Whether `view`'s transmitter may be moved to `newAddress`: at once
    // while the stored list can be written; otherwise only when the operator,
    // told that the new address could not be kept, agrees (No by default, as
    // is a question closed unanswered). `withNo` says what No leaves done;
    // `asked` is set when the operator was asked.
    bool moveAgreed(cJ3ui* view, std::uint8_t newAddress, const QString& withNo = QString(),
                    bool* asked = nullptr);
    // The address a Save of `view`'s setup may move it to, as moveAgreed
    // allows (0: none); `asked` is set when the operator was asked.
    std::uint8_t agreedSetupMove(cJ3ui* view, bool* asked);

    void fillUnitBoxes();
    void printLine(const char* text);

    // Settings files: the steps after the file chooser; false for a failure.
    void saveSettingsFile(cJ3ui* target, const QString& path);
    bool loadSettingsFile(const QPointer<cJ3ui>& target, const QString& path);
    bool takeOverFile(const QPointer<cJ3ui>& target, const sTransmitterSettings& current,
                      const sTransmitterData& block);
    // Puts a file's block into the settings copy for `owner`, under the
    // plug-in's and the copy's locks, where it waits for `owner` in the
    // file's mode.
    bool putIntoCopy(const sTransmitterSettings& owner, const sTransmitterData& block);
    void settingsFileMessage(cJ3* target, int icon, const char* title, const QString& text);
    // Tells that `target` took none of a file, for the values the page
    // would not take, a line each.
    void refuseFile(cJ3* target, const QStringList& refused);
    // The file chooser for a save or a load of the target's settings.
    QString askForFile(cJ3* target, bool save);
    // Ends a file operation; a cancelled chooser unlocks the host at once.
    void endFileChoice(bool cancelled);

    // The change-mode and factory-setup dialogs.
    void fillModeBox(QComboBox* box, std::uint8_t type);
    // The view's mode and type, read under its lock.
    bool modeAndType(cJ3ui* view, std::uint8_t* mode, std::uint8_t* type);
    // Starts filling a mode dialog for the selected transmitter, with the
    // plug-in's connections down: its header, and its mode and type; the
    // dialog's `target` is that transmitter. Without a selected transmitter
    // the user is told, and nothing opens.
    bool openModeDialog(QLabel* itemStr, QLabel* currMode, std::uint8_t* mode, std::uint8_t* type,
                        sActionTarget* target);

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
    // One pass of the start-up load over the entries still listed: true
    // when the view of some could not be made (they stay listed).
    bool loadStoredTransmitters();
    void loadTransmitter(const sTransaction& command, bool counted);
    // GUI thread, under the plug-in's lock: a loaded transmitter takes over
    // the settings (or the factory setup) that wait for it.
    enum class eTakeOver { NotWaitedFor, TakenOver, Failed };
    eTakeOver takeOverLoaded(cJ3ui* view);
    void scanSerialPorts();
    void reportSettingsLoad();
    void queuePluginCommand(unsigned char command, unsigned short delayMs);
    // Has the GUI thread make the view of `record` and waits until its first
    // phase is over; null when no view was made or the thread was stopped.
    cJ3ui* loadView(const sAddRecord& record);

    // The setup page (setuppagebuild, setupedits, setupaccept).
    struct sPageUnits {
        std::uint8_t p; // pressure unit
        std::uint8_t t; // temperature unit
        std::uint8_t u; // unit of the main value, an index into flowUnits
        std::uint8_t q; // flow unit
    };
    sPageUnits pageUnits() const;
    setuppage::sShownUnits shownUnits() const;
    // A transmitter's serial number, 0 when its lock cannot be had.
    static std::uint32_t serialNumberOf(cJ3* transmitter);
    // The selected transmitter's settings, taken under its lock; the copy's
    // when the lock cannot be had.
    sTransmitterSettings selectedSettings();
    sTransmitterData& copyData();
    QDialogButtonBox* setupButtons();
    void setUpEditBoxes();
    // On success `record` (the transmitter's own settings on the way in) is
    // what the transmitter now holds.
    bool takeOverPendingSettings(cJ3ui* view, sTransmitterSettings& record);
    void parkPendingSettings(std::uint32_t pageOwner, std::uint8_t pageMode);
    void fillTransmitterPage(cJ3ui* view, const sTransmitterData& data);
    void fillGasModePage(cJ3ui* view, const sTransmitterData& data);
    void fillPressureModePage(cJ3ui* view, const sTransmitterData& data);
    void fillFlowModePage(cJ3ui* view, const sTransmitterData& data);
    // The maximum flow and the output points (with `alarmLevels` also the
    // alarm levels) of the flow modes.
    void fillFlowRange(cJ3ui* view, const sTransmitterData& data, bool alarmLevels);
    void setAlarmBoxTexts(const char* title, const char* onLabel, const char* offLabel);
    // The entry the "%"-first unit boxes name: "%" while the view shows
    // percent, else the main value's unit.
    static int levelUnitEntry(const cJ3ui* view, const sTransmitterData& data);
    // The unit names after "%" in the output points' unit boxes.
    void addOutputUnits(const sUnit* units, int count, const sTransmitterData& data);
    // The output points (with `alarmLevels` also the alarm levels of the
    // modes 1 and 5) of `data`, each in the unit that its unit box names.
    void showLevels(const sTransmitterData& data, bool alarmLevels);
    void showReferenceTemperature(double celsius, bool editable);
    // The gas modes' reference pressure and temperature of `data`.
    void showReferenceConditions(const sTransmitterData& data);
    void changeAlarmLevel(double value, bool on);
    // Takes an edit of the range into the copy when every `changed`
    // coefficient is finite, and logs 71 and 110; true when taken and valid.
    bool takeRangeEdit(const sTransmitterData& next, bool valid, std::initializer_list<int> changed);
    void setCopyMaxFlow(double flow);
    // Back in the editable view: the copy takes back the values the factory
    // view put its own in place of.
    void takeBackFromFactoryView();
    void logCopyCoefficient(int number);
    void showRangeMessage();
    // A warning about a value the user entered.
    void showEntryWarning(const QString& text);
    void settingsNotSaved(const cJ3ui* view);
    void storeUserTag(cJ3ui* view, std::uint32_t serialNumber);
    // The write schedules that Save queued (the view and its ring slot): the
    // host stays locked until each has ended. GUI thread.
    struct sHeldSchedule {
        cJ3ui* view;
        int slot;
    };
    QVector<sHeldSchedule> heldSchedules;
    void holdWhileWriting(cJ3ui* view, int slot);
    // Drops the schedules that have ended, reports those that a thread which
    // has ended never took, and lets the host go once none is left; with
    // `going` (the plug-in goes) in any case.
    void settleWriteSchedules(bool going = false);
    // Waits, bounded, until no write schedule is under way on a port that
    // still works: one the plug-in's end would cut leaves the transmitter
    // with part of the new settings.
    void finishWriteSchedules();
    void startPressureAction(unsigned char command, const QString& question);
    // Command thread: the transmitter a pressure command names, if it has
    // pressure sensors, and its low-pass filter index to restore.
    cJ3ui* pressureSensorTransmitter(const sTransaction& command, std::uint8_t* filterIndex);
    void resetPressureSensors(const sTransaction& command);
    std::unique_ptr<setuppage::sRefresh> setupRefresh;
    // Settings waiting for pendingOwner, kept here while the page of another
    // transmitter uses the copy.
    std::unique_ptr<sTransmitterData> parkedSettings;
    // The copy as it was when the factory view put its maximum flow and
    // filter into it; none while the editable view shows, or once the copy
    // has been replaced.
    std::unique_ptr<sTransmitterData> beforeFactoryView;
    // The settings waiting for the transmitter with `serialNumber`, taken out
    // of the copy or the park; false when none (any more). The first leaves
    // them where they wait.
    bool pendingSettingsOf(std::uint32_t serialNumber, sTransmitterData* data);
    bool takePendingSettings(std::uint32_t serialNumber, sTransmitterData* data);
    // Puts `waiting`, settings that waited for `view`'s transmitter, into
    // it; `taken` (when given) gets what it then holds. A file's are taken
    // over anew from the block the transmitter holds now and checked again
    // against it: after the restart of a mode change it is no longer the one
    // the load checked them against. One the page would not take is refused
    // as the load refuses it, and then nothing waits any more
    // (NotWaitedFor); Failed: the transmitter's lock was busy.
    eTakeOver takeOverWaitingSettings(cJ3ui* view, const sTransmitterData& waiting,
                                      sTransmitterData* taken = nullptr);

    QTreeWidget* hostTree() const;
    // The host's widgets this plug-in fills, and the status pictures by
    // resource path, each looked up once.
    mutable cHostWidgets hostWidgets{hostWindow};
    const QPixmap& statusPicture(const char* path);
    QHash<const char*, QPixmap> statusPictures;
    // Device items of every plug-in on `port`.
    int devicesOnPort(const QString& port) const;
    bool deviceInTree(const QString& port, const QString& idText) const;
    // A stored address as the tree shows it ("007"); empty when it is no bus address.
    static QString autoLoadIdText(const QString& stored);
    // A transmitter in the stored list: its address as the tree shows it,
    // its port, and what "Auto load unconfirmed ID" holds for it; its serial
    // number (0: not known), and whether the user removed it meanwhile.
    struct sStoredTransmitter {
        QString idText;
        QString port;
        QString unconfirmed;
        std::uint32_t serialNumber = 0;
        bool removed = false;
        // Its place in the operator's order: the order they were added in.
        int rank = 0;
    };
    // The rank the next transmitter added gets.
    int nextStoredRank = 0;
    // The ranks of autoLoadIDs' entries (missing: their position).
    QVector<int> autoLoadRanks;
    // The entry of "Auto load unconfirmed ID" for `view` (empty: none).
    static QString unconfirmedAddressText(cJ3ui* view);
    // Reads such an entry; false when it holds none.
    static bool readUnconfirmedAddress(const QString& text, std::uint8_t* address,
                                       std::uint32_t* serialNumber);
    // GUI thread: the transmitters whose views were taken away to be loaded
    // again (after a loss or a restart), until their load comes: they stay
    // in what is stored meanwhile. One the user removed meanwhile is stored
    // no more, and its load makes no view.
    QVector<sStoredTransmitter> returningTransmitters;
    // The one a load of `record` brings back (-1: none).
    int returningIndexOf(const sAddRecord& record) const;
    int childIndexOf(QTreeWidgetItem* item) const;
    // The view of a transmitter by its item; null when none.
    cJ3ui* viewOfItem(const QTreeWidgetItem* item) const;
    // What the stored list holds of `view`'s transmitter; `current` (when
    // given) tells whether the view read it now rather than as last known.
    static sStoredTransmitter storedEntryOf(cJ3ui* view, bool* current = nullptr);
    // Whether `view`, whose entry is `entry`, belongs in the stored list:
    // one loaded as stored, or one added that has told its serial number.
    static bool belongsStored(const cJ3ui* view, const sStoredTransmitter& entry);
    // The stored list: each transmitter as its view knows it, those on their
    // way back, and what the start-up load has not loaded yet. `current`
    // (when given) is cleared when a view counted as last known.
    QVector<sStoredTransmitter> storedList(bool* current = nullptr);
    // Puts `list` into the stored list's keys of `store`'s current group.
    static void writeStoredList(QSettings& store, const QVector<sStoredTransmitter>& list);
    // GUI thread: writes the stored list, and nothing else, when it differs
    // from what the settings file holds, or when an earlier write of the file
    // failed (what it set goes along); QSettings replaces the file whole in
    // one step, and the file's folder is flushed after it. One made while a
    // view's lock was busy is made again shortly, and one that could not be
    // written is tried again until it is. `evenUnchanged` writes it in any
    // case. False when a write failed; `reason` then says why.
    bool storeTransmitterList(bool evenUnchanged = false, QString* reason = nullptr);
    // Any thread: storeTransmitterList on the GUI thread, once however often
    // asked until it runs.
    void requestStoredListWrite();
    std::atomic<bool> storedListWriteQueued{false};
    // Writes the settings file again until the disk takes it; made in the
    // constructor, it goes with the plug-in.
    std::unique_ptr<cSettingsRetry> settingsRetry;
    // What the stored list's log lines and messages call it, and the change
    // from the file to `list` that it would store, as the operator reads it.
    static QString storedListLabel();
    QString storedListChange(const QVector<sStoredTransmitter>& list) const;
    // The same for the settings (PC and view) of the transmitter with
    // `serialNumber`.
    QString settingsLabel(std::uint32_t serialNumber) const;
    // Any thread: the settings file was kept aside and replaced by a write
    // that held only its own part; everything the plug-in holds (log folder,
    // stored list, every view's settings) is written again.
    void writeAllSettingsAgain();
    std::atomic<bool> rewriteAllSettings{false};
    // Puts every view's settings into `store`; the labels of those it holds
    // whole, and in `owed` the views whose settings are owed with the
    // number of refused writes that this puts right.
    QStringList putAllViewSettings(QSettings& store, QVector<QPair<cJ3ui*, unsigned>>* owed);
    // After a write of what putAllViewSettings put: those views owe nothing
    // more, unless a write was refused since.
    static void settleOwedSettings(const QVector<QPair<cJ3ui*, unsigned>>& owed);
    // A view that goes while its settings are owed leaves them here, by
    // key, for the retry to write and for a view of the same transmitter to
    // read; its label goes with them. Under the mutex: polling threads read.
    void keepOwedSettings(cJ3ui* view);
    std::mutex owedOfGoneViewsMutex;
    QMap<QString, QVariant> owedOfGoneViews;
    QStringList owedLabelsOfGoneViews;
    // Says what the plug-in goes without having stored, if anything.
    void tellWhatIsNotStored();
    // The stored list as the settings file holds it, an entry a line, sorted:
    // the order of the entries is no change.
    QStringList storedListOnDisk;
    static QStringList storedListLines(const QVector<sStoredTransmitter>& list);
    // Whether `candidate` is the transmitter stored as `entry`: the one with
    // its serial number; for one that told none, the one at its port and
    // address that has told none either.
    static bool isStoredAs(const sStoredTransmitter& candidate, const sStoredTransmitter& entry);
    // The view of the transmitter stored as `entry`; null when none.
    cJ3ui* viewOfStoredEntry(const sStoredTransmitter& entry) const;
    // Removes the transmitter the user confirmed the removal of: the one of
    // `asked`, stored as `entry`, under the view it was asked about (one
    // that told no serial number) or whichever view it has by now, or on its
    // way back without one. Found nowhere, it removes nothing and says so.
    void removeTransmitter(const sActionTarget& asked, const sStoredTransmitter& entry);
    // The data-log table's row of `view` (-1: none), and the view of a box
    // in a row (null: none listed).
    int logRowOf(const cJ3ui* view) const;
    cJ3ui* logRowView(const QObject* box) const;
    // Puts the view's item, with its texts, under the plug-in's item and its
    // row into the data-log table, both last.
    void addTreeItem(cJ3ui* view);
    // Makes `item` the host tree's current item, also when it is disabled (its
    // transmitter offline). The host's selection handler runs at once and
    // takes this plug-in's lock: call it with no lock held.
    void selectInTree(QTreeWidgetItem* item);
    // The selected transmitter's view went to be loaded again (a restart):
    // the tree's selection returns to the transmitter with this serial number
    // (0: none) once its item shows it, unless the user has chosen an item
    // since the removal.
    std::uint32_t returningSerialNumber = 0;
    void returnSelection();
    // The tree's current item changed: while the tree is rebuilt this is not
    // connected, and a removal marks its own move.
    void onTreeCurrentItemChanged();
    bool takingTreeItem = false;

    // The record and flag that the command thread hands to the GUI thread;
    // they outlive a command that stopped waiting for them.
    sAddRecord addRecord;
    bool removalAttempted = false;
    // The view that the last view request made (null: none).
    std::atomic<cJ3ui*> addedView{nullptr};
    // The application lock last asked of the host for the plug-in's dialogs.
    bool appLockSent = false;
    // The fonts of the transmitters' tree items, normal and bold, as item data
    // (none yet while `normal` is not valid).
    struct sItemFonts {
        QFont treeFont;
        QVariant normal;
        QVariant bold;
    };
    const sItemFonts& itemFonts(const QFont& treeFont);
    sItemFonts treeItemFonts;
};

// The factory values by pressure range: range, maximum flow, (unused), CH0
// span, (unused), SQRT threshold, low-pass filter index.
constexpr int FACTORY_DEFAULT_ROWS = 4;
constexpr int FACTORY_DEFAULT_COLUMNS = 7;
extern const float factoryDefaults[FACTORY_DEFAULT_ROWS][FACTORY_DEFAULT_COLUMNS];
enum eFactoryDefaultColumn : int {
    FACTORY_RANGE = 0,
    FACTORY_MAX_FLOW = 1,
    FACTORY_CH0_SPAN = 3,
    FACTORY_SQRT_THRESHOLD = 5,
    FACTORY_FILTER_INDEX = 6,
};
// The row of the transmitter's pressure range (coefficient 81); row 0 when
// no row has that range, also for a range that is no 32-bit whole number (not
// a number, infinite or too large, from the bus or a file).
const float* factoryDefaultRow(const sTransmitterData& data);
