#include "cj3ui.h"

#include "cdetaildisp.h"
#include "cj3plugin.h"
#include "cminidisp.h"
#include "diag.h"
#include "transmittersettings.h"
#include "ui_display.h"
#include "ui_info.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {
// A new display goes in front of the layout's last item (the spacer that
// closes the list of compact displays), or first into an empty layout.
void insertBeforeLast(QBoxLayout* layout, QWidget* widget) {
    const int index = layout->count() - 1;
    layout->insertWidget(index > 0 ? index : 0, widget, 0, Qt::Alignment());
}

template <class W> void removeFromLayout(QLayout* layout, W*& widget) {
    W* doomed = widget;
    widget = nullptr;
    layout->removeWidget(doomed);
    delete doomed;
}

// One refresh at a time, of whichever view: a refresh that is entered again
// from inside a refresh (an event loop run by a display) is skipped.
bool refreshRunning = false;

// Views are made on the GUI thread only.
std::uint64_t viewsMade = 0;

// "--" in the values of the information form that only the transmitter
// tells: all but its address and port, which are the operator's.
void showNothingTold(Ui_info* ui) {
    for (QLabel* label :
         {ui->SN, ui->Class, ui->version, ui->Qmax, ui->DPmax, ui->Prange, ui->Trange, ui->mode})
        label->setText(QStringLiteral("--"));
}
} // namespace

cJ3ui::cJ3ui(cJ3plugin* plugin, cMainWindow* host, Ui_display* displayForm, Ui_info* infoForm,
             Ui_setup* setupForm, unsigned char address, const char* portName)
    : cJ3(plugin, host, address, portName, "J 000000"), plugin(plugin), displayForm(displayForm),
      infoForm(infoForm), setupForm(setupForm), viewNumber(++viewsMade) {
    if (displayForm) {
        miniDisp = new cMiniDisp(displayForm->miniViewWidget, this);
        insertBeforeLast(displayForm->miniViewVL, miniDisp);
        detailDisp = new cDetailDisp(displayForm->detailedView, this);
        insertBeforeLast(displayForm->detailedViewVL, detailDisp);
        // The displays are children of the plug-in's form: should the form
        // go first, the view must not reach them any more.
        QObject::connect(miniDisp, &QObject::destroyed, this, [this] { miniDisp = nullptr; });
        QObject::connect(detailDisp, &QObject::destroyed, this, [this] { detailDisp = nullptr; });
    }

    if (detailDisp) detailDisp->ui->showTotalizer->setChecked(false);
    showTotalizer = false;
    writeSettingsToPC();
    if (detailDisp) {
        detailDisp->ui->resetTotlaizer->setVisible(showTotalizer);
        detailDisp->ui->total->setVisible(showTotalizer);
    }
    if (miniDisp) miniDisp->showTotal = showTotalizer;

    timeFrameNames << QObject::tr("10 s") << QObject::tr("30 s") << QObject::tr("1 min")
                   << QObject::tr("2 min") << QObject::tr("5 min") << QObject::tr("10 min")
                   << QObject::tr("20 min") << QObject::tr("30 min") << QObject::tr("40 min")
                   << QObject::tr("50 min") << QObject::tr("1 h") << QObject::tr("2 h") << QObject::tr("5 h")
                   << QObject::tr("10 h") << QObject::tr("1 day");
    const QString seconds = QObject::tr("s");
    const QString minutes = QObject::tr("min");
    const QString hours = QObject::tr("h");
    timeFrameUnits << seconds << seconds;
    for (int i = 2; i < 10; ++i)
        timeFrameUnits << minutes;
    for (int i = 10; i < 14; ++i)
        timeFrameUnits << hours;
    timeFrameUnits << QObject::tr("day");
    // Ten samples a second: one per tick of the plug-in's refresh timer.
    const std::int32_t lengthSeconds[] = {10,   30,   60,   120,  300,   600,   1200, 1800,
                                          2400, 3000, 3600, 7200, 18000, 36000, 86400};
    for (std::int32_t length : lengthSeconds)
        timeFrameSamples << length * 10;
    const std::int32_t second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
    timeFrameUnitMs << second << second;
    for (int i = 2; i < 10; ++i)
        timeFrameUnitMs << minute;
    for (int i = 10; i < 14; ++i)
        timeFrameUnitMs << hour;
    timeFrameUnitMs << day;

    if (detailDisp) {
        for (QComboBox* box : {detailDisp->ui->CH0TimeFrame, detailDisp->ui->DPtimeFrame,
                               detailDisp->ui->TtimeFrame, detailDisp->ui->PtimeFrame}) {
            box->clear();
            box->insertItems(box->count(), timeFrameNames);
        }
    }
    // As made, before its thread runs: known even if the lock is busy at its first look.
    lastKnownIdentity = transmitterIdentity(*this);

    connectSignals(true);
}

cJ3ui::~cJ3ui() {
    connectSignals(false);
    writeGuiSettingsToPC();
    // Displays exist only on a form; one already gone may have taken the form
    // with it.
    removeDisplays();
    diag::print(output(), "cJ3ui '%s': Destroyed\n", tag().c_str());
    // The polling thread calls through this object's virtual functions: it
    // has to end before the transmitter part's teardown changes them.
    if (!stopped || isRunning()) stopAndWait();
}

void cJ3ui::removeDisplays() {
    // A display still here means its form is too: a form that went first took
    // its displays along, and their pointers with them.
    if (miniDisp) removeFromLayout(displayForm->miniViewVL, miniDisp);
    if (detailDisp) removeFromLayout(displayForm->detailedViewVL, detailDisp);
}

void cJ3ui::onUpdateGUI() {
    if (refreshRunning) return;
    refreshRunning = true;
    if (miniDisp) miniDisp->update();
    if (detailDisp) detailDisp->update();
    refreshRunning = false;
}

void cJ3ui::showNoInfo(Ui_info* form) {
    showNothingTold(form);
    form->MBid->setText(QStringLiteral("--"));
    form->port->setText(QStringLiteral("--"));
}

void cJ3ui::updateInfo() {
    if (!infoForm) return;
    // A factory setup puts the page's values into the view's block before
    // Save writes them: the panel shows the block its transmitter told.
    refreshSnapshot(*this, infoSnapshot, factorySetup);
    Ui_info* ui = infoForm;
    if (!infoSnapshot.valid) {
        showNoInfo(ui);
        return;
    }
    const std::uint8_t currentMode = infoSnapshot.data.mode();
    // A view made during the factory setup has been told no settings (the
    // setup reads none): no ranges then.
    const bool rangesUnknown = factorySetup && !infoSnapshot.told;
    const cInfoTexts::sTexts& texts = infoTexts.of(infoSnapshot, {qUnit, pUnit, tUnit}, rangesUnknown);
    // The form is shared by all views and refilled by the plug-in: every
    // label is given its text on every refresh.
    // Where it is looked for, shown also while it waits: its port, and the
    // address it is polled or looked for at (not an unconfirmed new one).
    ui->MBid->setText(texts.address);
    ui->port->setText(infoSnapshot.portName.isEmpty() ? QStringLiteral("--") : infoSnapshot.portName);
    // Only what its transmitter told this view: a view made anew after a
    // loss holds a blank block until it has read it through, also once it
    // has stopped waiting.
    if (initialising || !readThrough) {
        showNothingTold(ui);
        return;
    }
    ui->SN->setText(texts.serialNumber);
    ui->Class->setText(texts.deviceClass);
    ui->version->setText(texts.version);
    ui->Qmax->setText(texts.maxFlow);
    ui->DPmax->setText(texts.maxDp);
    ui->Prange->setText(texts.pressureRange);
    ui->Trange->setText(texts.temperatureRange);
    // Translated as it is shown: the language may have changed.
    ui->mode->setText(::modeName(currentMode));
    const bool showMaxFlow = currentMode != MODE_DP;
    ui->QmaxLabel->setVisible(showMaxFlow);
    ui->Qmax->setVisible(showMaxFlow);
}
