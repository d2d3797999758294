// The transmitter views of the plug-in, on the GUI thread: a view made for a
// newly loaded transmitter, the views of offline transmitters taken away,
// the transmitters' items under the plug-in's item of the host's tree.

#include "cj3plugin.h"

#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "cminidisp.h"
#include "commandqueue.h"
#include "detailtabsform.h"
#include "jforms.h"
#include "settingsretry.h"
#include "transmittersettings.h"
#include "ui_setup.h"
#include "userprompt.h"
#include "viewsettings.h"

#include <QComboBox>
#include <QTreeWidget>

#include <algorithm>

extern std::atomic<bool> addDevGuiPending;
extern std::atomic<bool> rmDevGuiPending;

namespace {

constexpr int lockTimeoutMs = 100;

// Column 1 of a transmitter's item, by which the tree's selection is kept.
QString serialNumberText(std::uint32_t serialNumber) {
    return QString::asprintf("%06u", unsigned(serialNumber));
}

QComboBox* unitBox(cDispFrame* frame) {
    return frame ? frame->unit : nullptr;
}

} // namespace

QTreeWidget* cJ3plugin::hostTree() const {
    return hostWidgets.tree();
}

int cJ3plugin::childIndexOf(QTreeWidgetItem* item) const {
    return item ? treeItem->indexOfChild(item) : -1;
}

cJ3ui* cJ3plugin::viewOfItem(const QTreeWidgetItem* item) const {
    for (cJ3ui* view : transmitters)
        if (item && view->treeItem == item) return view;
    return nullptr;
}

bool cJ3plugin::isStoredAs(const sStoredTransmitter& candidate, const sStoredTransmitter& entry) {
    if (entry.serialNumber != 0) return candidate.serialNumber == entry.serialNumber;
    return candidate.serialNumber == 0 && candidate.port == entry.port && candidate.idText == entry.idText;
}

cJ3ui* cJ3plugin::viewOfStoredEntry(const sStoredTransmitter& entry) const {
    for (cJ3ui* view : transmitters)
        if (isStoredAs(storedEntryOf(view), entry)) return view;
    return nullptr;
}

int cJ3plugin::returningIndexOf(const sAddRecord& record) const {
    const QString idText = QString::asprintf("%03u", unsigned(record.address));
    const QString port = QString::fromUtf8(record.name);
    for (int i = 0; i < returningTransmitters.size(); ++i) {
        const sStoredTransmitter& returning = returningTransmitters[i];
        const bool bothKnown = returning.serialNumber != 0 && record.expectedSerialNumber != 0;
        if (bothKnown ? returning.serialNumber == record.expectedSerialNumber
                      : returning.idText == idText && returning.port == port)
            return i;
    }
    return -1;
}

cJ3plugin::sStoredTransmitter cJ3plugin::storedEntryOf(cJ3ui* view, bool* current) {
    const sTransmitterIdentity identity = view->knownIdentity(current);
    sStoredTransmitter entry{QString::asprintf("%03u", unsigned(identity.address)), view->portName,
                             unconfirmedAddressText(view), identity.serialNumber};
    entry.rank = view->storedRank;
    return entry;
}

int cJ3plugin::devicesOnPort(const QString& port) const {
    QTreeWidget* tree = hostTree();
    int count = 0;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c)->text(3) == port) ++count;
    }
    return count;
}

bool cJ3plugin::deviceInTree(const QString& port, const QString& idText) const {
    QTreeWidget* tree = hostTree();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c)->text(3) == port && top->child(c)->text(2) == idText) return true;
    }
    return false;
}

void cJ3plugin::selectInTree(QTreeWidgetItem* item) {
    QTreeWidget* tree = hostTree();
    if (tree && item && item->treeWidget() == tree) makeCurrent(tree, item);
}

void cJ3plugin::addDevGui(void* data) {
    if (!data) {
        for (cJ3ui* view : transmitters) {
            view->readGuiSettingsFromPC();
            view->connectSignals(false);
            const bool pressureMode = transmitterIdentity(*view).mode == MODE_DP;
            if (view->miniDisp) {
                if (QComboBox* box = unitBox(view->miniDisp->valueFrame)) {
                    box->clear();
                    box->addItems(pressureMode ? view->miniDisp->pressureUnitNames
                                               : view->miniDisp->flowUnitNames);
                }
            }
            cDetailDisp* detail = view->detailDisp;
            if (detail) detail->fillUnitBoxes();
            view->connectSignals(true);
            if (!detail) continue;

            if (!pressureMode) {
                QComboBox* flowBox = unitBox(detail->CH0disp);
                if (flowBox && view->qUnit >= flowBox->count()) view->qUnit = 0;
            }
            QComboBox* pressureBox = unitBox(detail->P1disp);
            if (pressureBox && view->pUnit >= pressureBox->count()) view->pUnit = 0;
            QComboBox* temperatureBox = unitBox(detail->Tdisp);
            if (temperatureBox && view->tUnit >= temperatureBox->count()) view->tUnit = 0;
            // The units the boxes offer, in one write of the file.
            view->writeSettingsToPC();

            if (detail->ui) detail->ui->showTotalizer->setChecked(view->showTotalizer);
            view->onCH0unitChange(pressureMode ? view->pUnit : view->qUnit);
            view->onPunitChange(view->pUnit);
            view->onTunitChange(view->tUnit);
            if (detail->ui) view->onTimeFrameIndexChanged(detail->ui->CH0TimeFrame->currentIndex());
        }
        addDevGuiPending = false;
        return;
    }

    const auto* record = static_cast<const sAddRecord*>(data);
    addedView = nullptr;
    // The quit has closed the ports: a new view would only open one again.
    if (userprompt::ending()) {
        addDevGuiPending = false;
        return;
    }
    // One the user removed on its way back is not brought back.
    const int returning = record->stored ? returningIndexOf(*record) : -1;
    if (returning >= 0 && returningTransmitters[returning].removed) {
        returningTransmitters.remove(returning);
        addDevGuiPending = false;
        return;
    }
    // Without the lock no view may be added: the load then finds none.
    if (!lock(lockTimeoutMs)) {
        addDevGuiPending = false;
        return;
    }
    auto* view = new cJ3ui(this, hostWindow, uiDisplay, uiInfo, uiSetup, record->address,
                           record->length > 0 ? record->name : nullptr);
    view->expectedSerialNumber = record->expectedSerialNumber;
    view->leastReplyTimeoutMs = leastReplyTimeoutMs;
    view->lookIntervalMs = lookIntervalMs;
    view->stored = record->stored;
    view->storedRank = returning >= 0      ? returningTransmitters[returning].rank
                       : record->rank >= 0 ? record->rank
                                           : nextStoredRank;
    nextStoredRank = std::max(nextStoredRank, view->storedRank + 1);
    view->alternativeAddress = record->alternativeAddress;
    view->storedEntryChanged = [this] { requestStoredListWrite(); };
    watchSettingsWrites(view);
    // Known from the start: its stored settings and tag show while its port is awaited.
    if (record->expectedSerialNumber != 0) view->settings.serialNumber = record->expectedSerialNumber;
    transmitters.append(view);
    // Back with a view of its own, it is stored through the view.
    if (returning >= 0) returningTransmitters.remove(returning);
    if (selected && hostWindow) selected = viewOfItem(hostWindow->currentItem);
    unlock();
    // In the tree at once, as a view taken away leaves it at once: the host
    // rebuilds no tree while it is locked (a setup is open), and a
    // transmitter loaded again meanwhile would be missing from it until then,
    // and from the transmitters a quit stores. Its name is the one its
    // thread reads first.
    view->setUserTag(view->storedUserTag(view->settings.serialNumber));
    addTreeItem(view);

    view->startHandler(THREAD_HANDLER, view, "");
    addedView = view;
    addDevGuiPending = false;
}

void cJ3plugin::watchSettingsWrites(cJ3ui* view) {
    view->settingsNotWritten = [this](std::uint32_t serialNumber, const QString& file, const QString& error) {
        const QString transmitter =
            name + QLatin1Char(' ') + cTransmitterSettingsStore::serialText(serialNumber);
        settingsRetry->failed(settingsLabel(serialNumber),
                              trFormat("the tag, units and display settings of %s", {transmitter}), file,
                              error);
    };
    view->settingsFileKeptAside = [this] { writeAllSettingsAgain(); };
    view->owedSettingsOverlay = [this](QSettings& store) {
        std::lock_guard<std::mutex> guard(owedOfGoneViewsMutex);
        for (auto value = owedOfGoneViews.cbegin(); value != owedOfGoneViews.cend(); ++value)
            store.setValue(value.key(), value.value());
    };
}

void cJ3plugin::writeAllSettingsAgain() {
    rewriteAllSettings = true;
    requestStoredListWrite();
}

void cJ3plugin::rmDevGui(void* flag) {
    // The event loop runs on after the quit until the quit comes through,
    // longer while it has work queued; the ports the quit closed fail every
    // transmitter meanwhile. They stay, so that the settings saved on the way
    // out still hold them.
    if (userprompt::ending()) {
        rmDevGuiPending = false;
        return;
    }
    bool* attempted = static_cast<bool*>(flag);
    for (int i = 0; i < transmitters.size();) {
        cJ3ui* view = transmitters[i];
        if (!view->isGone()) {
            ++i;
            continue;
        }
        view->stopAndWait();
        // Before the view may go: what its thread never wrote is told now.
        settleWriteSchedules();
        // A transmitter that restarts is loaded again as a new view.
        const bool comesBack = view->restartNeeded || view->connectionLost;
        const bool setupOpen = view == selected && transmitterSetupOpen();
        if (setupOpen) discardSetupOfLostTransmitter(view);
        QTreeWidget* tree = hostTree();
        const bool wasInTreeSelection = tree && tree->currentItem() == view->treeItem;
        // Its thread has asked for its reload; the user may have removed it since.
        sStoredTransmitter entry = storedEntryOf(view);
        entry.removed = view->removed;
        // One added that never told who it is was reported not found: it is
        // not stored while it is away.
        const bool stored = belongsStored(view, entry);
        emit hostWindow->statusBarMsgSignal(::tr("Removing: ") + QString::fromStdString(view->tag()));
        if (!lock(lockTimeoutMs)) {
            if (attempted) *attempted = true;
            ++i;
            continue;
        }
        const bool wasCurrent = selected == view;
        clearLogTable(logRowOf(view));
        view->connectSignals(false);
        view->writeGuiSettingsToPC();
        keepOwedSettings(view);
        view->removeDisplays();
        closeDataLog(view);
        transmitters.remove(i);
        if (wasCurrent) selected = nullptr;
        unlock();
        // Stored meanwhile at the address its reload looks at first.
        if (comesBack && stored) returningTransmitters.append(entry);
        if (comesBack && !setupOpen) tellUnconfirmedAddress(view);
        if (attempted) *attempted = true;
        // Only now: taking the item away moves the tree's selection, and the
        // host's selection handler takes the plug-in's lock. That move is no
        // choice of the user's.
        const int itemIndex = childIndexOf(view->treeItem);
        takingTreeItem = true;
        if (itemIndex >= 0) treeItem->takeChild(itemIndex);
        takingTreeItem = false;
        if (wasInTreeSelection && comesBack && !entry.removed && entry.serialNumber != 0)
            returningSerialNumber = entry.serialNumber;
        // Nothing refers to the view any more; a thread that would not stop
        // keeps its object.
        if (!view->isRunning()) {
            retiredViews.erase(std::remove_if(retiredViews.begin(), retiredViews.end(),
                                              [](const QPointer<cJ3ui>& gone) { return gone.isNull(); }),
                               retiredViews.end());
            retiredViews.append(view);
            view->deleteLater();
        }
    }
    storeTransmitterList();
    rmDevGuiPending = false;
}

void cJ3plugin::mkTreeItems() {
    // The current item goes with the others and comes back as it was: the
    // host knows it again by its serial number, which a transmitter found
    // meanwhile has told only now.
    QTreeWidget* tree = hostTree();
    const cJ3ui* currentView = tree ? viewOfItem(tree->currentItem()) : nullptr;
    treeItem->takeChildren();
    for (int rows = uiSetup->logTable->rowCount(); rows > 0; --rows)
        clearLogTable(0);
    for (cJ3ui* view : transmitters)
        addTreeItem(view);
    if (currentView && tree->currentItem() != currentView->treeItem) selectInTree(currentView->treeItem);
    // Queued: mkTree runs this with the base's connections down.
    QMetaObject::invokeMethod(
        this, [this] { addDevGui(nullptr); }, Qt::QueuedConnection);
    // Queued too: mkTree restores its own selection after this.
    if (returningSerialNumber != 0)
        QMetaObject::invokeMethod(
            this, [this] { returnSelection(); }, Qt::QueuedConnection);
}

void cJ3plugin::addTreeItem(cJ3ui* view) {
    QTreeWidgetItem* item = view->treeItem;
    item->setText(0, view->userTag());
    // A transmitter whose lock is busy shows what was read last.
    const sTransmitterIdentity identity = view->knownIdentity();
    item->setText(1, serialNumberText(identity.serialNumber));
    item->setText(2, QString::asprintf("%03u", unsigned(identity.address)));
    item->setText(3, view->portName);
    item->setIcon(0, offlineIcon);
    treeItem->addChild(item);
    addLogTableRow(view, uiSetup->logTable->rowCount());
}

void cJ3plugin::returnSelection() {
    if (returningSerialNumber == 0) return;
    // Only an item that shows the number: the next rebuild keeps the
    // selection by the number the item shows, and a transmitter whose number
    // was read after the last rebuild still shows none.
    const QString wanted = serialNumberText(returningSerialNumber);
    for (cJ3ui* view : transmitters) {
        if (view->treeItem->parent() != treeItem || view->treeItem->text(1) != wanted) continue;
        returningSerialNumber = 0;
        selectInTree(view->treeItem);
        return;
    }
}

void cJ3plugin::onTreeCurrentItemChanged() {
    if (!takingTreeItem) returningSerialNumber = 0;
}
