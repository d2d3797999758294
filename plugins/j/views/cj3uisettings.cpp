// The view settings between the detailed display's form and the store.

#include "cdetaildisp.h"
#include "cj3ui.h"
#include "diag.h"
#include "settingsfilewrite.h"
#include "transmittersettings.h"
#include "viewsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QSettings>
#include <QTabWidget>

namespace {

// Views whose restore is under way. The slots that a restore sets off save
// the view settings from the widgets, of which some are not restored yet (or,
// for hidden alarm options, not restored at all): those saves are held back
// so that the store keeps what it held. GUI thread only.
QSet<const cJ3ui*> restoringViews;

class cRestoreGuard {
  public:
    explicit cRestoreGuard(const cJ3ui* view) : view(view) { restoringViews.insert(view); }
    ~cRestoreGuard() { restoringViews.remove(view); }
    cRestoreGuard(const cRestoreGuard&) = delete;
    cRestoreGuard& operator=(const cRestoreGuard&) = delete;

  private:
    const cJ3ui* view;
};

} // namespace

sTransmitterIdentity cJ3ui::knownIdentity(bool* current) {
    const sTransmitterIdentity read = transmitterIdentity(*this);
    if (read.known) lastKnownIdentity = read;
    if (current) *current = read.known;
    return lastKnownIdentity;
}

void cJ3ui::writeGuiSettingsToPC() {
    // Without its displays (also while the view goes) there is nothing to
    // write, and the store is not even opened.
    if (!detailDisp) return;
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(pluginName()));
    // Unchanged, the file is left as it is.
    if (!putGuiSettingsToPC(file.store())) return;
    if (!writeSettingsFileOf(file, guiSettingsSerial)) return;
    diag::print(output(), "cJ3ui '%s': Writing transmitter GUI settings to PC\n", tag().c_str());
}

bool cJ3ui::putGuiSettingsToPC(QSettings& store, bool* held) {
    if (held) *held = !detailDisp;
    if (!detailDisp || restoringViews.contains(this)) return false;
    const sTransmitterIdentity identity = transmitterIdentity(*this);
    // Never read for this transmitter, the view has none of its own to store.
    if (held) *held = identity.known;
    if (!identity.known || identity.serialNumber != guiSettingsSerial) return false;

    const Ui_detailTabs* ui = detailDisp->ui;
    sViewSettings view;
    view.selectedTab = ui->tabWidget->currentIndex();
    view.timeWindow = ui->CH0TimeFrame->currentIndex();
    view.showQmax = ui->CH0showMinMax->isChecked();
    view.showDPmax = ui->DPshowMinMax->isChecked();
    view.showTmax = ui->TshowMinMax->isChecked();
    view.showPSmax = ui->PshowMinMax->isChecked();
    view.showCH0alarmOn = ui->CH0showAlarmON->isChecked();
    view.showCH0alarmOff = ui->CH0showAlarmOFF->isChecked();
    view.showDPalarmOn = ui->DPshowAlarmON->isChecked();
    view.showDPalarmOff = ui->DPshowAlarmOFF->isChecked();

    return cViewSettingsStore(&store).write(identity.serialNumber, view);
}

void cJ3ui::readGuiSettingsFromPC() {
    diag::print(output(), "%s: Reading transmitter GUI settings from PC\n", tag().c_str());
    if (!detailDisp) return;
    const sTransmitterIdentity identity = transmitterIdentity(*this);
    if (!identity.known) return;
    // Display choices that could not be stored stay as the operator made them.
    if (identity.serialNumber == guiSettingsSerial && owesSettings(identity.serialNumber)) return;

    // Everything is read before any widget changes, so nothing that a change
    // sets off can come between the store and the restore.
    sViewSettings stored;
    {
        cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                           cTransmitterSettingsStore::applicationName(pluginName()));
        if (owedSettingsOverlay) owedSettingsOverlay(file.store());
        stored = cViewSettingsStore(&file.store()).read(identity.serialNumber);
    }

    const cRestoreGuard guard(this);
    Ui_detailTabs* ui = detailDisp->ui;
    // An index the tab widget does not have leaves the current tab.
    if (stored.selectedTab >= 0 && stored.selectedTab < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(stored.selectedTab);
    // An edited store may hold any number; a box without a current entry
    // would later have the unit slots look up a time frame at -1.
    const bool knownFrame = stored.timeWindow >= 0 && stored.timeWindow < ui->CH0TimeFrame->count();
    ui->CH0TimeFrame->setCurrentIndex(knownFrame ? stored.timeWindow : 0);
    ui->CH0showMinMax->setChecked(stored.showQmax);
    ui->TshowMinMax->setChecked(stored.showTmax);
    ui->DPshowMinMax->setChecked(stored.showDPmax);
    ui->PshowMinMax->setChecked(stored.showPSmax);
    const bool alarmOptions =
        identity.mode == MODE_GAS_FLOW_ABS || identity.mode == MODE_GAS_FLOW_NORM || identity.type == 1;
    ui->CH0showAlarmON->setChecked(alarmOptions && stored.showCH0alarmOn);
    ui->CH0showAlarmOFF->setChecked(alarmOptions && stored.showCH0alarmOff);
    ui->DPshowAlarmON->setChecked(alarmOptions && stored.showDPalarmOn);
    ui->DPshowAlarmOFF->setChecked(alarmOptions && stored.showDPalarmOff);
    guiSettingsSerial = identity.serialNumber;
}
