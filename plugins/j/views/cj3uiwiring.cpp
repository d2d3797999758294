// The view's wiring: its own displays to its slots, and the plug-in's setup
// page to the view's unit slots and the plug-in's setting slots. Which unit
// boxes go to which slot follows the transmitter's mode when connecting; a
// disconnect takes down every mode's variant, since the mode may have changed
// since the connect and a connection left behind would fire twice later.

#include "cdatadisp.h"
#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cminidisp.h"
#include "diag.h"
#include "ui_setup.h"
#include "viewsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Answers for the displays, where the three modes are wired alike. The setup page treats the gas
// modes differently from MODE_FLOW, so connectCfgGuiSignals() tests the modes itself instead of
// calling this.
bool isFlowMode(std::uint8_t mode) {
    return mode == MODE_FLOW || mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
}

// Unique, so that a connect that follows a connect does not deliver twice.
void link(bool connect, QObject* sender, const char* signal, QObject* receiver, const char* slot) {
    // Callers pass their boxes unchecked, so an absent sender or receiver is passed over here. The
    // slot is not tested: callers must not pass null, which Qt takes on a disconnect as "any
    // slot", cutting all links from that signal to the receiver.
    if (!sender || !receiver) return;
    if (connect)
        QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
    else
        QObject::disconnect(sender, signal, receiver, slot);
}

// Hands a missing frame on as a null box, which link() then skips; the owner of the frame must
// still be tested by the caller.
QComboBox* unitBox(const cDispFrame* frame) {
    return frame ? frame->unit : nullptr;
}
QComboBox* unitBox(const cDataDisp* box) {
    return box ? box->unit : nullptr;
}

// Qt emits this signal for changes made by code as well as by the user, so filling or setting a
// unit box while it is wired calls the slots too.
const char* const indexChanged = SIGNAL(currentIndexChanged(int));

} // namespace

// Connecting and disconnecting run over the same tables, so a row added to one of them is taken
// down again without further code. The setup page comes last and has its own method, since it is
// wired for a selected view.
void cJ3ui::connectSignals(bool connect) {
    diag::print(output(), "cJ3ui '%s': %s signals\n", tag().c_str(),
                connect ? "Connecting" : "Disconnecting");
    // 255 is a filler. On a disconnect the tests below are already decided by !connect, so the
    // transmitter is not asked for its mode.
    const std::uint8_t mode = connect ? transmitterIdentity(*this).mode : 255;
    const cDetailDisp* detail = detailDisp;

    QComboBox* compactUnit = miniDisp ? unitBox(miniDisp->valueFrame) : nullptr;
    // The compact box stands here and again in the MODE_DP line below, because it shows flow in
    // one mode and pressure in the other. When connecting, one of the two links is made at most;
    // when disconnecting, both are tried.
    QComboBox* flowUnitBoxes[] = {compactUnit, detail ? unitBox(detail->CH0disp) : nullptr,
                                  detail ? unitBox(detail->CH0box) : nullptr,
                                  detail ? unitBox(detail->minFlowBox) : nullptr};
    if (!connect || isFlowMode(mode))
        for (QComboBox* box : flowUnitBoxes)
            link(connect, box, indexChanged, this, SLOT(onCH0unitChange(int)));
    if (!connect || mode == MODE_DP) link(connect, compactUnit, indexChanged, this, SLOT(onPunitChange(int)));

    // Without a detail display its boxes and controls are skipped, while the refresh signal and
    // the setup page are still wired. If there is one, its ui must be set, as it is read without a
    // test.
    if (detail) {
        // These boxes hold the same kind of unit whatever the mode, so the mode is not consulted.
        // The DP, P1 and P2 boxes share one slot.
        const struct {
            QComboBox* box;
            const char* slot;
        } unitLinks[] = {
            {unitBox(detail->Tdisp), SLOT(onTunitChange(int))},
            {unitBox(detail->DPdisp), SLOT(onPunitChange(int))},
            {unitBox(detail->P1disp), SLOT(onPunitChange(int))},
            {unitBox(detail->P2disp), SLOT(onPunitChange(int))},
            {unitBox(detail->Tbox), SLOT(onTunitChange(int))},
            {unitBox(detail->DPbox), SLOT(onPunitChange(int))},
            {unitBox(detail->P1box), SLOT(onPunitChange(int))},
            {unitBox(detail->P2box), SLOT(onPunitChange(int))},
        };
        for (const auto& unitLink : unitLinks)
            link(connect, unitLink.box, indexChanged, this, unitLink.slot);

        const Ui_detailTabs* ui = detail->ui;
        // Senders are kept as QObject so that buttons, combo boxes and the tab widget fit in one
        // table. The signatures are strings matched at run time: a misspelt one compiles and fails
        // with no more than a Qt warning.
        const struct {
            QObject* sender;
            const char* signal;
            const char* slot;
        } formLinks[] = {
            {ui->showTotalizer, SIGNAL(toggled(bool)), SLOT(onShowTotalizer(bool))},
            {ui->resetTotlaizer, SIGNAL(clicked()), SLOT(onResetTotalizer())},
            {ui->CH0showAlarmON, SIGNAL(toggled(bool)), SLOT(onCH0showAlarmON(bool))},
            {ui->CH0showAlarmOFF, SIGNAL(toggled(bool)), SLOT(onCH0showAlarmOFF(bool))},
            {ui->CH0showMinMax, SIGNAL(toggled(bool)), SLOT(onCH0showMinMax(bool))},
            {ui->DPshowAlarmON, SIGNAL(toggled(bool)), SLOT(onDPshowAlarmON(bool))},
            {ui->DPshowAlarmOFF, SIGNAL(toggled(bool)), SLOT(onDPshowAlarmOFF(bool))},
            {ui->DPshowMinMax, SIGNAL(toggled(bool)), SLOT(onDPshowMinMax(bool))},
            {ui->TshowMinMax, SIGNAL(toggled(bool)), SLOT(onTshowMinMax(bool))},
            {ui->PshowMinMax, SIGNAL(toggled(bool)), SLOT(onPshowMinMax(bool))},
            {ui->PshowP1, SIGNAL(toggled(bool)), SLOT(onPshowP1(bool))},
            {ui->PshowP2, SIGNAL(toggled(bool)), SLOT(onPshowP2(bool))},
            {ui->CH0TimeFrame, indexChanged, SLOT(onTimeFrameIndexChanged(int))},
            {ui->DPtimeFrame, indexChanged, SLOT(onTimeFrameIndexChanged(int))},
            {ui->TtimeFrame, indexChanged, SLOT(onTimeFrameIndexChanged(int))},
            {ui->PtimeFrame, indexChanged, SLOT(onTimeFrameIndexChanged(int))},
            {ui->tabWidget, SIGNAL(currentChanged(int)), SLOT(onTabChanged(int))},
        };
        for (const auto& formLink : formLinks)
            link(connect, formLink.sender, formLink.signal, this, formLink.slot);
    }
    link(connect, this, SIGNAL(updateGUIsignal()), this, SLOT(onUpdateGUI()));

    // The flag counts on a disconnect too: the setup page's links are taken down here while the
    // view is still selected, so it must not be cleared before this call.
    if (selected) connectCfgGuiSignals(connect);
}

void cJ3ui::connectCfgGuiSignals(bool connect) {
    diag::print(output(), "cJ3ui '%s': %s cfg GUI signals\n", tag().c_str(),
                connect ? "Connecting" : "Disconnecting");
    const Ui_setup* ui = setupForm;
    if (!ui) return;
    const std::uint8_t mode = connect ? transmitterIdentity(*this).mode : 255;

    for (QComboBox* box : {ui->P1unit, ui->P2unit, ui->DPunit, ui->PmaxUnit, ui->DropOutUnit})
        link(connect, box, indexChanged, this, SLOT(onPunitChange(int)));

    // The slot of each box by mode; null: not wired in that mode.
    const struct {
        // In the gas modes the two alarm boxes stand beside a pressure and a temperature instead
        // of alarm levels, hence onPunitChange for alarmONunit and onTunitChange for alarmOFFunit.
        QComboBox* box;
        const char* flow;
        const char* gasFlow;
        const char* dp;
    } modeLinks[] = {
        {ui->QmaxUnit, SLOT(onCH0unitChange(int)), SLOT(onCH0unitChange(int)), nullptr},
        {ui->mA4unit, SLOT(onCH0unitChangeProc(int)), SLOT(onCH0unitChangeProc(int)),
         SLOT(onPunitChangeProc(int))},
        {ui->mA20unit, SLOT(onCH0unitChangeProc(int)), SLOT(onCH0unitChangeProc(int)),
         SLOT(onPunitChangeProc(int))},
        {ui->alarmONunit, SLOT(onCH0unitChangeProc(int)), SLOT(onPunitChange(int)),
         SLOT(onPunitChangeProc(int))},
        {ui->alarmOFFunit, SLOT(onCH0unitChangeProc(int)), SLOT(onTunitChange(int)),
         SLOT(onPunitChangeProc(int))},
    };
    for (const auto& modeLink : modeLinks) {
        if (connect) {
            // In MODE_DP, for example, mA4unit gets onPunitChangeProc and QmaxUnit gets null, so
            // it stays unwired. A mode outside the four leaves all five boxes unwired.
            const char* slot = mode == MODE_FLOW                                         ? modeLink.flow
                               : mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM ? modeLink.gasFlow
                               : mode == MODE_DP                                         ? modeLink.dp
                                                                                         : nullptr;
            if (slot) link(true, modeLink.box, indexChanged, this, slot);
        } else {
            // Flow and gas flow often name the same slot; the second disconnect then finds nothing
            // to remove and does no harm. The null entries have to be skipped, for the reason
            // given at link().
            for (const char* slot : {modeLink.flow, modeLink.gasFlow, modeLink.dp})
                if (slot) link(false, modeLink.box, indexChanged, this, slot);
        }
    }

    if (!plugin) return;
    // The plug-in's setting slots are private to it: they are reached by
    // their meta-object names. The filter index goes to both of its slots,
    // the filter's own first.
    const struct {
        // Here the receiver is the plug-in, not the view. Qt calls the slots of one signal in the
        // order they were connected, so the two filter rows must keep their order.
        QObject* sender;
        const char* signal;
        const char* slot;
    } settingLinks[] = {
        {ui->filter, indexChanged, SLOT(onFilterChanged(int))},
        {ui->Qmax, SIGNAL(valueChanged(double)), SLOT(onQmaxChanged(double))},
        {ui->DPmax, SIGNAL(valueChanged(double)), SLOT(onDPmaxChanged(double))},
        {ui->dropOut, SIGNAL(valueChanged(double)), SLOT(onDropOutChanged(double))},
        {ui->mA4, SIGNAL(valueChanged(double)), SLOT(on4mAchanged(double))},
        {ui->mA20, SIGNAL(valueChanged(double)), SLOT(on20mAchanged(double))},
        {ui->AlarmON, SIGNAL(valueChanged(double)), SLOT(onAlarmONchanged(double))},
        {ui->alarmOFF, SIGNAL(valueChanged(double)), SLOT(onAlarmOFFchanged(double))},
        {ui->P1P2toFactoryDefaults, SIGNAL(clicked()), SLOT(onResetP2FactoryDefaults())},
        {ui->zeroP1P2, SIGNAL(clicked()), SLOT(onZeroP1P2())},
        {ui->filter, indexChanged, SLOT(onLPfilterChanged(int))},
        {ui->factoryDefaults, SIGNAL(toggled(bool)), SLOT(onFactoryDefaultsToggled(bool))},
        {ui->cusomDefaults, SIGNAL(toggled(bool)), SLOT(onCustomDefaultsToggled(bool))},
        {ui->tag, SIGNAL(textChanged(QString)), SLOT(onTagChanged(QString))},
        {ui->NTP, SIGNAL(clicked(bool)), SLOT(onNTPclicked(bool))},
        {ui->STP, SIGNAL(clicked(bool)), SLOT(onSTPclicked(bool))},
        {ui->CTP, SIGNAL(clicked(bool)), SLOT(onCTPclicked(bool))},
    };
    for (const auto& settingLink : settingLinks)
        link(connect, settingLink.sender, settingLink.signal, plugin, settingLink.slot);
}
