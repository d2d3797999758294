// What the user sees of the transmitters' state: their items in the host's
// tree, the selected transmitter's detailed view, the enabled state of the
// plug-in's widgets and actions, the status line and pixmap, and the
// information panel.

#include "cj3plugin.h"

#include "cdetaildisp.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "jforms.h"
#include "wallclock.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>

namespace {

constexpr int normalWeight = 50;
constexpr int boldWeight = 75;

// Made once: every tick hands one to the host for every item. Not literals:
// the host keeps the paths it is given, and a literal's text would go with
// the plug-in's library when it is unloaded.
const QString offlineIconPath = QString::fromLatin1(":/Other/Pixmaps/offline.png");
const QString onlineIconPath = QString::fromLatin1(":/Other/Pixmaps/online.png");
const QString alarmIconPath = QString::fromLatin1(":/Other/Pixmaps/alarm.png");
const QString logIconPath = QString::fromLatin1(":/Other/Pixmaps/log.png");
const QString cloudIconPath = QString::fromLatin1(":/Other/Pixmaps/cloud.png");

const char* const offlinePixmapPath = ":/Other/Pixmaps/offline22.png";
const char* const onlinePixmapPath = ":/Other/Pixmaps/online22.png";
const char* const alarmPixmapPath = ":/Other/Pixmaps/alarm22.png";
const char* const logPixmapPath = ":/Other/Pixmaps/log22.png";
const char* const cloudPixmapPath = ":/Other/Pixmaps/cloud22.png";

const QColor alarmRed(225, 58, 62, 255);

bool isBusy(const cJ3ui* view) {
    return view->initialising || view->readingCoefficients || view->writingCoefficients;
}

// No transmitter of this plug-in logs to the internet.
bool internetLog(const cJ3ui*) {
    return false;
}

const QString& treeIcon(const cJ3ui* view, bool blink) {
    if (view->alarm) return blink ? alarmIconPath : view->online ? onlineIconPath : offlineIconPath;
    if (!view->online) return offlineIconPath;
    if (!view->logToFile) return internetLog(view) ? cloudIconPath : onlineIconPath;
    return internetLog(view) && !blink ? cloudIconPath : logIconPath;
}

} // namespace

void cJ3plugin::generalTimerTimeout(unsigned char blink) {
    // A write schedule that has ended lets the host go.
    settleWriteSchedules();
    QTreeWidget* tree = hostTree();
    const QPalette palette = tree ? tree->palette() : QPalette();
    const bool treeEnabled = tree && tree->isEnabled();

    // Made once a tick, not once an item: every item is given them ten times
    // a second and compares them with what it holds.
    const QVariant redText = alarmRed;
    const QVariant onlineText = palette.color(QPalette::Active, QPalette::Text);
    const QVariant offlineText = palette.color(QPalette::Inactive, QPalette::Text);
    const sItemFonts& fonts = itemFonts(tree ? tree->font() : QFont());

    bool anyAlarm = false;
    for (cJ3ui* view : transmitters) {
        const bool online = view->online;
        const bool alarm = view->alarm;
        // One that waits can be chosen, so that the user can remove it.
        emit hostWindow->updatePluginItemSignal(view->treeItem, treeIcon(view, blink),
                                                online || view->isWaiting());
        const bool red = alarm && blink && treeEnabled;
        view->treeItem->setData(0, Qt::ForegroundRole, red ? redText : online ? onlineText : offlineText);
        view->treeItem->setData(0, Qt::FontRole, alarm && blink ? fonts.bold : fonts.normal);
        if (alarm) anyAlarm = blink != 0;
    }

    treeItem->setData(0, Qt::FontRole, anyAlarm ? fonts.bold : fonts.normal);
    const QColor topColour = treeEnabled ? (anyAlarm ? alarmRed : QColor(0, 0, 0, 255))
                                         : palette.color(QPalette::Inactive, QPalette::Text);
    treeItem->setData(0, Qt::ForegroundRole, topColour);

    for (cJ3ui* view : transmitters)
        emit view->updateGUIsignal();
}

const cJ3plugin::sItemFonts& cJ3plugin::itemFonts(const QFont& treeFont) {
    // Kept while the tree's font stays: an item then compares the font it is
    // given with the one it holds by reference, not field by field.
    if (!treeItemFonts.normal.isValid() || !(treeItemFonts.treeFont == treeFont)) {
        QFont font = treeFont;
        font.setWeight(normalWeight);
        treeItemFonts.normal = font;
        font.setWeight(boldWeight);
        treeItemFonts.bold = font;
        treeItemFonts.treeFont = treeFont;
    }
    return treeItemFonts;
}

void cJ3plugin::selectDevice(QTreeWidgetItem* current) {
    // The setup page was wired to the view selected so far.
    if (selected) selected->connectCfgGuiSignals(false);
    selected = nullptr;
    for (cJ3ui* view : transmitters) {
        view->selected = false;
        if (view->detailDisp) view->detailDisp->hide();
    }
    cJ3ui* chosen = nullptr;
    for (cJ3ui* view : transmitters)
        if (!chosen && view->treeItem == current) chosen = view;
    if (!chosen) return;

    selected = chosen;
    statusPixmap = statusPicture(chosen->online ? onlinePixmapPath : offlinePixmapPath);
    chosen->selected = true;
    if (auto* infoBox = hostWidgets.infoBox()) infoBox->show();
    if (chosen->detailDisp) chosen->detailDisp->show();
    uiDisplay->miniView->hide();
    uiDisplay->detailedView->show();
    mkSetupGui();
}

void cJ3plugin::displayUpdate() {
    const int second = wallClockSecond();
    const bool even = second % 2 == 0;
    cJ3ui* view = selected;

    const bool widgetsEnabled = !view || (view->online && !view->initialising);
    pluginDisplay->setEnabled(widgetsEnabled);
    pluginSetup->setEnabled(widgetsEnabled);
    pluginInfo->setEnabled(widgetsEnabled);
    if (auto* buttons = hostWidgets.buttonBox())
        buttons->setEnabled(!view || !isBusy(view));

    const bool lockWanted = dialogOpen != 0;
    if (lockWanted != appLockSent) {
        appLockSent = lockWanted;
        emit hostWindow->appLockSignal(lockWanted);
    }
    if (hostWindow->pluginSetupAction) hostWindow->setPluginSetupIcon(!view);

    QTreeWidget* tree = hostTree();
    const bool treeEnabled = tree && tree->isEnabled();
    const bool online = view && view->online;
    const bool busyNow = view && isBusy(view);
    const bool actionsFree = online && treeEnabled && !busyNow;
    addAction->setEnabled(!loading && (!view || (online && treeEnabled)));
    // One that waits for its port or for an answer may be given up by the user.
    removeAction->setEnabled(!view || actionsFree || (view->isWaiting() && treeEnabled));
    chIDAction->setEnabled(!view || (online && !busyNow));
    for (QAction* action : {chModeAction, factoryAction, loadAction, saveAction})
        action->setEnabled(!view || actionsFree);
    if (hostWindow->pluginSetupAction) hostWindow->pluginSetupAction->setEnabled(addAction->isEnabled());
    for (QAction* action : {removeAction, chIDAction, chModeAction, loadAction, saveAction})
        action->setVisible(view != nullptr);
    factoryAction->setVisible(view && hostWindow->factoryMode);

    if (!view || view->initialising) return;

    QLabel* itemStr = hostWidgets.itemStr();
    const bool alarm = view->alarm;
    if (itemStr) {
        if (alarm && even) {
            // Read under the lock without waiting on the tick: when it is
            // busy the text of the last tick stays.
            if (view->tryLock()) {
                const bool high = view->alarmOnLevel() > view->alarmOffLevel();
                const bool pressureMode = view->settings.data.mode() == MODE_DP;
                view->unlock();
                itemStr->setText(pressureMode ? ::tr(high ? "HIGH DP ALARM" : "LOW DP ALARM")
                                              : ::tr(high ? "HIGH FLOW ALARM" : "LOW FLOW ALARM"));
            }
        } else {
            itemStr->setText(name + " - " + view->treeItem->text(1));
        }
    }
    const char* pixmap;
    if (alarm)
        pixmap = even ? alarmPixmapPath : view->online ? onlinePixmapPath : offlinePixmapPath;
    else if (!view->online)
        pixmap = offlinePixmapPath;
    else if (view->logToFile)
        pixmap = logPixmapPath;
    else if (internetLog(view))
        pixmap = cloudPixmapPath;
    else
        pixmap = onlinePixmapPath;
    statusPixmap = statusPicture(pixmap);
}

const QPixmap& cJ3plugin::statusPicture(const char* path) {
    auto found = statusPictures.constFind(path);
    if (found == statusPictures.constEnd())
        found = statusPictures.insert(path, QPixmap(QString::fromLatin1(path)));
    return *found;
}

void cJ3plugin::infoUpdate() {
    if (selected)
        selected->updateInfo();
    else
        cJ3ui::showNoInfo(uiInfo);
}
