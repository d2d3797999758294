/*
 * Builds the J-series plug-in's window parts, ties their signals to slots and takes everything
 * down again. The constructor fills the forms, makes a spare device object and connects the
 * signals; init() then starts the command thread and queues the loading of the transmitters as its
 * first command. connectSignals() is the one switch for the plug-in's own signals and, through
 * `selected`, for those of the chosen view, so `selected` has to stay valid while it runs.
 * shutdown() lets a running Save end, then stores and stops the views one by one under the
 * plug-in's lock. The destructor frees them afterwards, once the command thread has ended.
 */
#include "cj3plugin.h"

#include "cdetaildisp.h"
#include "cj3.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "cminidisp.h"
#include "cplugindialog.h"
#include "diag.h"
#include "jformresources.h"
#include "jforms.h"
#include "jtr.h"
#include "layoutrequestgate.h"
#include "settingsretry.h"
#include "setuppage.h"
#include "units.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>

namespace {

// shutdown() tries the lock up to 50 times for 100 ms each, so it gives up after about 5 s.
constexpr int lockTimeoutMs = 100;
constexpr int shutdownLockAttempts = 50;
// A Save left to finish as the plug-in goes: a program whose display went
// has 20 s for its whole end, and what comes after the Save needs a few.
constexpr int scheduleFinishBoundMs = 14000;
// The pause between two looks at the schedules: within the 14000 ms bound that makes at most about
// 1400 looks.
constexpr int scheduleLookMs = 10;
constexpr unsigned char loadTransmittersCommand = 3;

// Each dialog is made with one of these ids, and dialogClosed() gets the id back to choose the
// handler. The two places must agree; 1 is not used here.
enum : unsigned char { ADD_DIALOG = 0, CHANGE_ID_DIALOG = 2, CHANGE_MODE_DIALOG = 3, FACTORY_DIALOG = 4 };

// The flag is static, so the resources are set up once per process, however many plug-in objects
// are made.
void loadFormResources() {
    static bool loaded = false;
    if (loaded) return;
    jforms::initResources();
    loaded = true;
}

} // namespace

cJ3plugin::cJ3plugin(cMainWindow* host, std::string tag)
    : cPlugin(host, tag), setupRefresh(std::make_unique<setuppage::sRefresh>()) {
    // The callback holds a bare `this`, so the retry object must not outlive the plug-in.
    settingsRetry = std::make_unique<cSettingsRetry>(*this, name, [this] { storeTransmitterList(); });
    loadFormResources();

    addAction = new QAction(this);
    removeAction = new QAction(this);
    loadAction = new QAction(this);
    saveAction = new QAction(this);
    chIDAction = new QAction(this);
    chModeAction = new QAction(this);
    factoryAction = new QAction(this);

    // The dialogs are made before their forms, as setupUi() below fills an existing dialog.
    addDialog = new cPluginDialog(host, this, ADD_DIALOG);
    chMBIDdialog = new cPluginDialog(host, this, CHANGE_ID_DIALOG);
    chModeDialog = new cPluginDialog(host, this, CHANGE_MODE_DIALOG);
    openFactoryDialog = new cPluginDialog(host, this, FACTORY_DIALOG);

    uiDisplay = new Ui_display();
    uiInfo = new Ui_info();
    uiSetup = new Ui_setup();
    uiAdd = new Ui_AddDialog();
    uiChMBID = new Ui_ChMBIDdialog();
    uiChMode = new Ui_chModeDialog();
    uiOpenFactory = new Ui_openFactoryDialog();

    uiDisplay->setupUi(pluginDisplay);
    // miniView exists only after setupUi() has run on the display page, so the gate cannot be
    // installed earlier.
    cLayoutRequestGate::install(uiDisplay->miniView);
    uiInfo->setupUi(pluginInfo);
    uiSetup->setupUi(pluginSetup);
    uiAdd->setupUi(addDialog);
    uiChMBID->setupUi(chMBIDdialog);
    uiChMode->setupUi(chModeDialog);
    uiOpenFactory->setupUi(openFactoryDialog);

    description = ::tr("Pelvora plugin for the J-series transmitters");
    cPlugin::version = 1.1f;
    treeItem->setText(0, name);
    // The temporary that toUtf8() returns lives until the end of the whole statement, so the
    // pointer from constData() is good for this call but must not be kept in a variable.
    diag::print(stdout, "%s plugin: Version %.01f\n", name.toUtf8().constData(), cPlugin::version);

    // connectSignals() looks at `selected`, so it must be null before the first call, which
    // clearSetupValues() makes below.
    selected = nullptr;
    setupFilled = dialogOpen = filterPending = 0;
    pressureResetPending = 0;
    dropPendingSetup();
    loading = false;

    // A device object without a view: the null port name gives it an empty one, and its thread is
    // not started here. The destructor deletes it.
    settingsCopy = new cJ3(this, host, 1, nullptr, "J 000000");
    const std::string copyTag = "J CPY";
    // Printed before setTag(), while tag() still gives the old text; afterwards both places in the
    // message would show the new one.
    diag::print(settingsCopy->output(), "cThread @ 0x%08X: Thread tag changed from '%s' to '%s'\n",
                settingsCopy->selfId(), settingsCopy->tag().c_str(), copyTag.c_str());
    settingsCopy->setTag(copyTag);

    fillUnitBoxes();
    setUpEditBoxes();
    clearSetupValues();
    connectSignals(true);
    std::fflush(stdout);
    uiSetup->cusomDefaults->setChecked(true);
}

cJ3plugin::~cJ3plugin() {
    // The command thread is the host's to stop; a test or a failed load may
    // not have, and its commands use what is taken down here.
    stopAndWait();
    diag::print(outStream(), "cj3plugin closing\n");
    // Comes before any delete: it reaches through `selected` into a view and through the forms to
    // their widgets, and no slot may run while those are going.
    connectSignals(false);
    // The views whose threads have ended are ours to free; one that would
    // not stop keeps its object.
    for (cJ3ui* view : transmitters)
        if (!view->isRunning()) delete view;
    transmitters.clear();
    // A QPointer turns null when its object has been deleted elsewhere, and deleting null does
    // nothing, so no view is freed twice.
    for (const QPointer<cJ3ui>& view : retiredViews)
        delete view.data();
    retiredViews.clear();

    delete uiDisplay;
    delete uiSetup;
    delete uiInfo;
    delete uiAdd;
    delete uiChMBID;
    delete uiChMode;
    delete uiOpenFactory;

    delete addDialog;
    delete chMBIDdialog;
    delete chModeDialog;
    delete openFactoryDialog;

    delete settingsCopy;
}

// Puts the name straight before the text with nothing between, which is why the callers' texts
// start with a space, as in " plugin: j3 stop".
void cJ3plugin::printLine(const char* text) {
    diag::print(outStream(), "%s%s\n", name.toUtf8().constData(), text);
}

// Clears the boxes before filling them, so a second call leaves no duplicates.
void cJ3plugin::fillUnitBoxes() {
    QComboBox* pressureBoxes[] = {uiSetup->P1unit, uiSetup->P2unit, uiSetup->PmaxUnit, uiSetup->DPunit,
                                  uiSetup->DropOutUnit};
    for (QComboBox* box : pressureBoxes)
        box->clear();
    // Every box takes the units in table order, so a box's index is also the index in
    // pressureUnits and means the same unit in all five boxes.
    for (const sUnit& unit : pressureUnits)
        for (QComboBox* box : pressureBoxes)
            box->addItem(unit.name);
    uiSetup->QmaxUnit->clear();
    for (const sUnit& unit : flowUnits)
        uiSetup->QmaxUnit->addItem(unit.name);
}

// Empties the setup page. The signals are off meanwhile, so that setting a box to 0 does not pass
// for an entry by the user. They are on when it returns, even if they were off before the call.
void cJ3plugin::clearSetupValues() {
    connectSignals(false);
    Ui_setup* ui = uiSetup;
    for (QDoubleSpinBox* box :
         {ui->Qmax, ui->DPmax, ui->dropOut, ui->mA4, ui->mA20, ui->AlarmON, ui->alarmOFF})
        box->setValue(0);
    // Dashes rather than 0, which could be taken for a real default.
    for (QLCDNumber* lcd : {ui->QmaxDef, ui->DPmaxDef, ui->mA4Def, ui->mA20Def, ui->Pmax, ui->DropOutDef,
                            ui->alarmOnDef, ui->alarmOffDef})
        lcd->display(QStringLiteral("--"));
    // The casts give all elements one type; without them the compiler cannot deduce the list from
    // a mix of widget classes.
    for (QWidget* widget : {static_cast<QWidget*>(ui->DropOutLabel), static_cast<QWidget*>(ui->DropOutUnit),
                            static_cast<QWidget*>(ui->Qmax), static_cast<QWidget*>(ui->QmaxDef),
                            static_cast<QWidget*>(ui->QrangeLabel), static_cast<QWidget*>(ui->QmaxUnit),
                            static_cast<QWidget*>(ui->DPrangeLabel), static_cast<QWidget*>(ui->DPmax),
                            static_cast<QWidget*>(ui->dropOut), static_cast<QWidget*>(ui->DPmaxDef),
                            static_cast<QWidget*>(ui->DPunit), static_cast<QWidget*>(ui->filterLabel),
                            static_cast<QWidget*>(ui->filter), static_cast<QWidget*>(ui->AlarmBox),
                            static_cast<QWidget*>(ui->mA4Def), static_cast<QWidget*>(ui->mA20Def),
                            static_cast<QWidget*>(ui->alarmOnDef), static_cast<QWidget*>(ui->alarmOffDef)})
        widget->hide();
    for (QWidget* widget : {static_cast<QWidget*>(ui->DropOutDef), static_cast<QWidget*>(ui->mA4),
                            static_cast<QWidget*>(ui->mA20)})
        widget->show();
    connectSignals(true);
}

// Connecting and disconnecting go through the same list of pairs, so what one call makes the other
// undoes. A new signal belongs in this list, or it would stay connected while the page is being
// filled.
void cJ3plugin::connectSignals(bool connect) {
    diag::print(outStream(), "%s plugin: %s signals\n", name.toUtf8().constData(),
                connect ? "Connecting" : "Disconnecting");
    // Unique: the constructor connects twice, and a pair made twice would
    // run its slot twice until the next disconnect.
    auto link = [this, connect](auto* sender, auto signal, auto slot) {
        // Qt recognises a repeated pair only for member-function slots. A lambda given as a slot
        // would be connected again on each call, and the disconnect could not find it.
        if (connect)
            QObject::connect(sender, signal, this, slot, Qt::UniqueConnection);
        else
            QObject::disconnect(sender, signal, this, slot);
    };
    // Picks the int overload by its type, as the bare name is ambiguous where Qt also has one that
    // takes a text.
    const auto spinValue = QOverload<int>::of(&QSpinBox::valueChanged);
    const auto comboIndex = QOverload<int>::of(&QComboBox::currentIndexChanged);

    link(loadAction, &QAction::triggered, &cJ3plugin::onLoadfromFile);
    // A signal of the plug-in itself that starts the same load as the menu action. The connection
    // type is Qt's automatic one, so an emit from another thread is queued to the thread this
    // object lives in.
    link(this, &cJ3plugin::LoadSignal, &cJ3plugin::onLoadfromFile);
    link(saveAction, &QAction::triggered, &cJ3plugin::onSave2File);
    link(removeAction, &QAction::triggered, &cJ3plugin::onRemoveTransmitter);
    link(chIDAction, &QAction::triggered, &cJ3plugin::onChIDtriggered);
    link(addAction, &QAction::triggered, &cJ3plugin::onAddTransmitter);
    link(chModeAction, &QAction::triggered, &cJ3plugin::onChModeTriggered);
    link(factoryAction, &QAction::triggered, &cJ3plugin::onOpenFactory);
    link(uiAdd->buttonBox, &QDialogButtonBox::accepted, &cJ3plugin::onAcceptAddTransmitter);
    link(uiAdd->buttonBox, &QDialogButtonBox::rejected, &cJ3plugin::onRejectedAddTransmitter);
    link(uiAdd->nonBusMode, &QCheckBox::toggled, &cJ3plugin::onNonBusModeToggled);
    link(uiAdd->scan, &QPushButton::clicked, &cJ3plugin::onScanClicked);
    link(uiAdd->id, spinValue, &cJ3plugin::onAddIDchanged);
    link(uiAdd->useV318A, &QCheckBox::toggled, &cJ3plugin::onUseV318A);
    link(uiAdd->serialPort, comboIndex, &cJ3plugin::onSerialPortChanged);
    link(uiChMBID->id, spinValue, &cJ3plugin::onChIDchanged);
    link(uiChMBID->buttonBox, &QDialogButtonBox::accepted, &cJ3plugin::onAcceptChID);
    link(uiChMBID->buttonBox, &QDialogButtonBox::rejected, &cJ3plugin::onRejectedChID);
    link(uiChMode->buttonBox, &QDialogButtonBox::accepted, &cJ3plugin::onAcceptChMode);
    link(uiChMode->buttonBox, &QDialogButtonBox::rejected, &cJ3plugin::onRejectedChMode);
    link(uiOpenFactory->buttonBox, &QDialogButtonBox::accepted, &cJ3plugin::onAcceptedFactorySetup);
    link(uiOpenFactory->buttonBox, &QDialogButtonBox::rejected, &cJ3plugin::onRejectedFactorySetup);
    link(uiChMode->mode, comboIndex, &cJ3plugin::onChModeChanged);
    link(this, &cJ3plugin::preScanSignal, &cJ3plugin::onPreScan);
    link(this, &cJ3plugin::postScanSignal, &cJ3plugin::onPostScan);
    link(uiSetup->chLogDir, &QToolButton::clicked, &cJ3plugin::onChLogDir);

    // Acts on the view that is selected at this moment. To change the selection, disconnect first,
    // change the pointer and then connect; otherwise the old view keeps its connections.
    if (selected) selected->connectCfgGuiSignals(connect);
}

void cJ3plugin::init() {
    printLine(" plugin: Initilizing plugin");
    lastPort = QStringLiteral("--");
    // The idle command thread looks at its ring every 100 ms.
    idleDelayMs = 100;
    transmitters.clear();
    // Set before startHandler(), like the delay and the empty list above, so that the command
    // thread starts with these values.
    loadRetries = 5;
    startHandler(THREAD_TRANSACTION, this, "");
    // The load does not run here: a command of one byte, value 3, is queued for the thread just
    // started.
    const char command = static_cast<char>(loadTransmittersCommand);
    addTransaction(&command, 1, 0);
}

void cJ3plugin::shutdown() {
    // A Quit waits for a Save before it closes the ports; a program that
    // ends without one (its display gone) does not, and its Save is
    // finished here, before the views stop.
    finishWriteSchedules();
    // The plug-in's thread is stopped by now, so the lock is normally free;
    // the views are stopped in any case, since the program is going.
    bool locked = false;
    // Stops at the first success; `locked` then decides below whether there is anything to unlock.
    for (int attempt = 0; !locked && attempt < shutdownLockAttempts; ++attempt)
        locked = lock(lockTimeoutMs);
    if (!locked) printLine(" plugin: Shutting down without the plugin lock");
    // The order matters: signals off first, so that no slot works on a view being taken down, then
    // the view's settings while its displays still exist. The log is closed only after
    // stopAndWait() has returned. The views are stopped in turn, so their waiting times add up.
    for (cJ3ui* view : transmitters) {
        printLine(" plugin: j3 rmui");
        view->connectSignals(false);
        view->writeGuiSettingsToPC();
        view->removeDisplays();
        printLine(" plugin: j3 stop");
        view->stopAndWait();
        closeDataLog(view);
        printLine(" plugin: j3 done");
    }
    if (locked) unlock();
    settleWriteSchedules(true);
    // Comes after the last settings writes of the views above, so that their outcome is known by
    // now.
    tellWhatIsNotStored();
    printLine(" plugin: Shutting plugin down");
}

// Waits, for a limited time, until no held schedule is in progress. It sleeps on the calling
// thread and handles no events meanwhile.
void cJ3plugin::finishWriteSchedules() {
    // A schedule counts only while its ring slot is in use, its view's thread runs and commands
    // can be executed. With the thread or port gone the slot would never be released, and waiting
    // for it would use up the whole bound for nothing.
    auto underWay = [this] {
        for (const sHeldSchedule& held : heldSchedules)
            if (held.view->commandRing.ringSlots[held.slot].inUse && held.view->isRunning() &&
                held.view->canExecuteCommands())
                return true;
        return false;
    };
    if (!underWay()) return;
    printLine(" plugin: Finishing the Save under way");
    const QDeadlineTimer deadline(scheduleFinishBoundMs);
    while (underWay() && !deadline.hasExpired())
        QThread::msleep(scheduleLookMs);
    // Looks once more, because the loop ends both when the schedules are done and when the time is
    // up.
    if (underWay()) printLine(" plugin: The Save under way did not end in time");
}

// Brings the shared window parts back to their state with no transmitter chosen. The signals are
// still off when it returns.
void cJ3plugin::resetGui() {
    connectSignals(false);

    if (auto* buttons = hostWidgets.buttonBox()) {
        buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Discard);
        // Fetched after setStandardButtons(), which deletes the old standard buttons and makes new
        // ones; pointers taken earlier would dangle.
        const QList<QAbstractButton*> list = buttons->buttons();
        if (!list.isEmpty()) list[0]->setPalette(pluginSetup->palette());
        for (int i = 0; i < list.size() && i < 2; ++i)
            list[i]->show();
    }
    uiDisplay->detailedView->hide();
    uiDisplay->miniView->show();
    pluginInfo->setEnabled(true);
    pluginDisplay->setEnabled(true);
    pluginSetup->setEnabled(true);
    if (auto* infoBox = hostWidgets.infoBox()) infoBox->hide();

    // Each view carries its own flag beside the plug-in's pointer, so both are cleared together. A
    // view may have no detail display.
    for (cJ3ui* view : transmitters) {
        view->selected = false;
        if (view->detailDisp) view->detailDisp->hide();
    }
    // Only now: connectSignals(false) above needed the old pointer to disconnect that view.
    selected = nullptr;
}

void cJ3plugin::connectExtraSignals(bool connect) {
    diag::print(stdout, "%s plugin: %s extra plugin signals\n", name.toUtf8().constData(),
                connect ? "Connecting" : "Disconnecting");
    // Down while the base rebuilds the tree: what moves the tree's selection
    // while it is up is the user's choice.
    QTreeWidget* tree = hostTree();
    // Without a tree there is nothing to connect, though the message above has been printed by
    // then.
    if (!tree) return;
    if (connect)
        QObject::connect(tree, &QTreeWidget::currentItemChanged, this, &cJ3plugin::onTreeCurrentItemChanged,
                         Qt::UniqueConnection);
    else
        QObject::disconnect(tree, &QTreeWidget::currentItemChanged, this,
                            &cJ3plugin::onTreeCurrentItemChanged);
}

// Puts the texts in the current language. The display page gets only its window title again, the
// other six forms all their texts.
void cJ3plugin::retranslate() {
    pluginDisplay->setWindowTitle(QCoreApplication::translate("display", "display"));
    uiInfo->retranslateUi(pluginInfo);
    uiSetup->retranslateUi(pluginSetup);
    uiAdd->retranslateUi(addDialog);
    uiChMBID->retranslateUi(chMBIDdialog);
    uiChMode->retranslateUi(chModeDialog);
    uiOpenFactory->retranslateUi(openFactoryDialog);
    // A stored text does not follow a change of language, so it is translated anew here as in the
    // constructor.
    description = ::tr("Pelvora plugin for the J-series transmitters");
}

// Closing a dialog by its window runs the same handler as its reject button, so both ways out
// leave the same state. An unknown id is ignored.
void cJ3plugin::dialogClosed(unsigned char dialogId) {
    switch (dialogId) {
    case ADD_DIALOG:
        onRejectedAddTransmitter();
        break;
    case CHANGE_ID_DIALOG:
        onRejectedChID();
        break;
    case CHANGE_MODE_DIALOG:
        onRejectedChMode();
        break;
    case FACTORY_DIALOG:
        onRejectedFactorySetup();
        break;
    default:
        break;
    }
}
