// The view's slots for the user's choices: time frame, tab, plot options,
// totaliser and units.
#include "cj3ui.h"

#include "cdatadisp.h"
#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3plugin.h"
#include "cminidisp.h"
#include "cplot.h"
#include "diag.h"
#include "jtr.h"
#include "setuppage.h"
#include "ui_setup.h"
#include "units.h"
#include "valuedisplayhelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>

#include <qwt_text.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// Each slot has one flag for all views: a call of a slot that is already
// running (from a signal that its own changes raise) is dropped.
class cSlotGuard {
  public:
    explicit cSlotGuard(bool& busy) : busy(busy), entered(!busy) { busy = true; }
    ~cSlotGuard() {
        if (entered) busy = false;
    }
    cSlotGuard(const cSlotGuard&) = delete;
    cSlotGuard& operator=(const cSlotGuard&) = delete;
    explicit operator bool() const { return entered; }

  private:
    bool& busy;
    const bool entered;
};


void setTitle(cPlot* plot, QwtPlot::Axis axis, const QString& text) {
    QwtText title(text, QwtText::AutoText);
    title.setFont(plot->axisTitleFont);
    plot->setAxisTitle(axis, title);
}

// Hands `read` the transmitter's block and serial number. The polling thread
// replaces the block under the transmitter's lock; while the lock is busy
// the detailed display's last copy stands in. False when there is neither.
template <class Read> bool readBlock(cJ3ui& view, Read read) {
    if (view.lock(100)) {
        read(view.settings.data, view.settings.serialNumber);
        view.unlock();
        return true;
    }
    if (!view.detailDisp || !view.detailDisp->snapshot.valid) return false;
    read(view.detailDisp->snapshot.data, view.detailDisp->snapshot.serialNumber);
    return true;
}

// What the slots read of the transmitter's block.
struct sBlockFacts {
    std::uint8_t mode = MODE_UNKNOWN;
    float maxPressure = 0.0f; // bar (coefficient 81)
};

sBlockFacts blockFacts(cJ3ui& view) {
    sBlockFacts facts;
    readBlock(view, [&facts](const sTransmitterData& data, std::uint32_t) {
        facts.mode = data.mode();
        facts.maxPressure = coefficientValue(data, 81);
    });
    return facts;
}

// The CH0 quantity is a pressure in the DP mode, a flow rate otherwise.
int ch0UnitIndex(const cJ3ui& view, std::uint8_t mode) {
    return mode == MODE_DP ? view.pUnit : view.qUnit;
}

// A shown value, taken from one unit of a family to another.
double converted(double shown, const sUnit& from, const sUnit& to) {
    return ((shown - from.offset) / from.factor) * to.factor + to.offset;
}

// A shown value in its family's base unit, rounded as the block keeps it.
float inBase(double shown, const sUnit& unit) {
    return static_cast<float>((shown - unit.offset) / unit.factor);
}

// The setup page's output points (with `alarmLevels` also its alarm levels)
// in what their unit boxes now name, from the block the page was built
// from: the plug-in's working copy while it is this transmitter's, else the
// transmitter's own. Never from the boxes' rounded text: 66.7 % of 150 l/min is not
// the 100 l/min the transmitter holds.
void showPageLevels(cJ3ui& view, Ui_setup* s, bool alarmLevels) {
    sTransmitterData data{};
    std::uint32_t serialNumber = 0;
    const bool read = readBlock(view, [&](const sTransmitterData& block, std::uint32_t serial) {
        data = block;
        serialNumber = serial;
    });
    if (!read) return;
    const cJ3plugin* plugin = view.plugin;
    if (plugin && plugin->settingsCopy && serialNumber != 0 && plugin->copyOwner == serialNumber)
        data = plugin->settingsCopy->settings.data;
    setuppage::showLevels(s, data, setuppage::shownUnitsOf(view), alarmLevels);
}

// Milliseconds of one time-axis unit of the frame that `box` shows. A box
// without a current entry, or a table not yet filled, counts as seconds.
double frameUnitMs(const cJ3ui& view, const QComboBox* box) {
    const int index = box ? box->currentIndex() : -1;
    if (index >= 0 && index < view.timeFrameUnitMs.size()) return view.timeFrameUnitMs[index];
    return view.timeFrameUnitMs.isEmpty() ? 1000.0 : view.timeFrameUnitMs[0];
}

void rescale(cPlot* plot, double unitMs, const sUnit& unit) {
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->setGraphScale(i, unitMs, unit.factor, unit.offset);
}

void selectIfPresent(QComboBox* box, int index) {
    if (index < box->count()) box->setCurrentIndex(index);
}

void setUnitOfDisplay(cDispFrame* display, int index) {
    if (display && display->unit) display->unit->setCurrentIndex(index);
}

void showCurves(cJ3ui& view, bool& busy, cPlot* cDetailDisp::*plot, std::initializer_list<int> graphs,
                bool on, bool stored) {
    cSlotGuard guard(busy);
    if (!guard) return;
    if (view.detailDisp) {
        for (int graph : graphs)
            (view.detailDisp->*plot)->setGraphVisible(graph, on);
    }
    if (stored) view.writeGuiSettingsToPC();
}

using valuedisplay::setSpinBox;
using valuedisplay::showLcdValue;
using valuedisplay::shownValue;

} // namespace

void cJ3ui::onTimeFrameIndexChanged(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    connectSignals(false);

    Ui_detailTabs* ui = detailDisp ? detailDisp->ui : nullptr;
    const QByteArray shown = ui ? ui->CH0TimeFrame->currentText().toUtf8() : QByteArray();
    diag::print(output(), "cJ3ui '%s': Selected time frame '%s'\n", tag().c_str(), shown.constData());

    const int frames = std::min({timeFrameSamples.size(), timeFrameUnitMs.size(), timeFrameUnits.size()});
    if (ui && index >= 0 && index < frames) {
        const int size = timeFrameSamples[index];
        const double unitMs = timeFrameUnitMs[index];
        const QString word = timeFrameUnits[index];
        cPlot* const plots[] = {detailDisp->CH0plot, detailDisp->DPplot, detailDisp->Tplot,
                                detailDisp->Pplot};
        for (cPlot* plot : plots)
            plot->setWindowSize(size);
        // Every rebuild of the tree and every settings read applies the frame
        // again: only a change of frame starts the curves anew.
        if (index != appliedTimeFrame) {
            for (cPlot* plot : plots)
                plot->clearGraphs();
            appliedTimeFrame = index;
        }
        // In the DP mode the CH0 tab is disabled and its plot keeps its maps.
        if (blockFacts(*this).mode != MODE_DP) rescale(detailDisp->CH0plot, unitMs, flowUnit(qUnit));
        rescale(detailDisp->DPplot, unitMs, pressureUnit(pUnit));
        rescale(detailDisp->Tplot, unitMs, temperatureUnit(tUnit));
        rescale(detailDisp->Pplot, unitMs, pressureUnit(pUnit));
        for (QComboBox* box : {ui->CH0TimeFrame, ui->DPtimeFrame, ui->TtimeFrame, ui->PtimeFrame})
            box->setCurrentIndex(index);
        for (cPlot* plot : plots)
            setTitle(plot, QwtPlot::xBottom, ::tr("Time") + " (" + word + ")");
    }

    connectSignals(true);
    writeGuiSettingsToPC();
}

void cJ3ui::onTabChanged(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    const QByteArray caption = detailDisp ? detailDisp->ui->tabWidget->tabText(index).toUtf8() : QByteArray();
    diag::print(output(), "cJ3ui '%s': Selected tab '%s'\n", tag().c_str(), caption.constData());
    writeGuiSettingsToPC();
}

void cJ3ui::onCH0showMinMax(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::CH0plot, {0, 1}, checked, true);
}

void cJ3ui::onDPshowMinMax(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::DPplot, {0, 1}, checked, true);
}

void cJ3ui::onTshowMinMax(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::Tplot, {0, 1}, checked, true);
}

void cJ3ui::onPshowMinMax(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::Pplot, {0, 1}, checked, true);
}

void cJ3ui::onCH0showAlarmON(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::CH0plot, {2}, checked, true);
}

void cJ3ui::onCH0showAlarmOFF(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::CH0plot, {3}, checked, true);
}

void cJ3ui::onDPshowAlarmON(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::DPplot, {2}, checked, true);
}

void cJ3ui::onDPshowAlarmOFF(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::DPplot, {3}, checked, true);
}

// The P1 and P2 choices last as long as the view: they are not stored.
void cJ3ui::onPshowP1(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::Pplot, {2}, checked, false);
}

void cJ3ui::onPshowP2(bool checked) {
    static bool busy = false;
    showCurves(*this, busy, &cDetailDisp::Pplot, {3}, checked, false);
}

void cJ3ui::onShowTotalizer(bool checked) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    showTotalizer = checked;
    writeSettingsToPC();
    if (detailDisp) {
        detailDisp->ui->resetTotlaizer->setVisible(showTotalizer);
        detailDisp->ui->total->setVisible(showTotalizer);
    }
    if (miniDisp) miniDisp->showTotal = showTotalizer;
}

// The polling thread adds to the total with a read-modify-write: it carries
// out the reset itself, so that the reset never loses against an addition.
void cJ3ui::onResetTotalizer() {
    requestTotalizerReset();
}

void cJ3ui::onPunitChange(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    const sUnit& from = pressureUnit(pUnit);
    connectSignals(false);

    const sBlockFacts facts = blockFacts(*this);
    Ui_setup* s = ownSetupForm();
    const float range = s ? inBase(shownValue(s->DPmax), from) : 0.0f;
    // From the transmitter, not from the LCD: a number too long for the LCD
    // shows "0" there.
    const float maxPressure = facts.maxPressure;

    if (index >= 0 && index < PRESSURE_UNIT_COUNT) pUnit = static_cast<std::uint8_t>(index);
    writeSettingsToPC();
    diag::print(output(), "cJ3ui '%s': Selected P unit index '%d'\n", tag().c_str(), index);

    const int n = pUnit;
    const sUnit& to = pressureUnit(n);
    const double top = static_cast<double>(maxPressure) * to.factor + to.offset;
    if (s) {
        setSpinBox(s->DPmax, static_cast<double>(range) * to.factor + to.offset, 0, top);
        if (!s->factoryDefaults->isChecked()) showLcdValue(s->Pmax, top);
        setSpinBox(s->dropOut, converted(shownValue(s->dropOut), from, to), 0, top);
    }

    if (facts.mode == MODE_GAS_FLOW_ABS || facts.mode == MODE_GAS_FLOW_NORM) {
        if (s) {
            s->alarmONunit->setCurrentIndex(n);
            setSpinBox(s->AlarmON, converted(shownValue(s->AlarmON), from, to), 0, setuppage::boxMaximum);
        }
    } else if (facts.mode == MODE_DP) {
        if (miniDisp) setUnitOfDisplay(miniDisp->valueFrame, n);
        // The factory view shows them in percent, on "%", until it is left.
        if (s && !procMode && !s->factoryDefaults->isChecked()) {
            for (QComboBox* box : {s->mA4unit, s->mA20unit, s->alarmONunit, s->alarmOFFunit})
                selectIfPresent(box, n + 1);
            showPageLevels(*this, s, true);
            prevProcMode = false;
        }
    }

    if (detailDisp) {
        for (cDispFrame* display : {detailDisp->P1disp, detailDisp->P2disp, detailDisp->DPdisp})
            setUnitOfDisplay(display, n);
        for (cDataDisp* box : {detailDisp->P1box, detailDisp->P2box, detailDisp->DPbox})
            selectIfPresent(box->unit, n);
    }
    if (s) {
        s->P1unit->setCurrentIndex(n);
        s->P2unit->setCurrentIndex(n);
        if (!s->factoryDefaults->isChecked()) {
            for (QComboBox* box : {s->PmaxUnit, s->DPunit, s->DropOutUnit})
                box->setCurrentIndex(n);
        }
    }
    if (detailDisp) {
        Ui_detailTabs* ui = detailDisp->ui;
        rescale(detailDisp->DPplot, frameUnitMs(*this, ui->DPtimeFrame), to);
        rescale(detailDisp->Pplot, frameUnitMs(*this, ui->PtimeFrame), to);
        setTitle(detailDisp->DPplot, QwtPlot::yLeft, ui->tabWidget->tabText(2) + " (" + to.name + ")");
        setTitle(detailDisp->Pplot, QwtPlot::yLeft, ui->tabWidget->tabText(4) + " (" + to.name + ")");
    }

    writeGuiSettingsToPC();
    std::fflush(output());
    connectSignals(true);
}

void cJ3ui::onTunitChange(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    connectSignals(false);
    const sUnit& from = temperatureUnit(tUnit);

    if (index >= 0 && index < TEMPERATURE_UNIT_COUNT) tUnit = static_cast<std::uint8_t>(index);
    writeSettingsToPC();
    diag::print(output(), "cJ3ui '%s': Selected T unit index '%d'\n", tag().c_str(), index);

    const int n = tUnit;
    const sUnit& to = temperatureUnit(n);
    const std::uint8_t mode = blockFacts(*this).mode;
    Ui_setup* s = ownSetupForm();
    if (s && (mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM)) {
        // The reference temperature keeps its limits in degrees Celsius.
        s->alarmOFFunit->setCurrentIndex(n);
        setuppage::showBox(s->alarmOFF, setuppage::referenceTemperatureBox(
                                            setuppage::fromShown(shownValue(s->alarmOFF), from),
                                            setuppage::shownUnitsOf(*this)));
    }
    if (detailDisp) {
        setUnitOfDisplay(detailDisp->Tdisp, n);
        selectIfPresent(detailDisp->Tbox->unit, n);
        Ui_detailTabs* ui = detailDisp->ui;
        rescale(detailDisp->Tplot, frameUnitMs(*this, ui->TtimeFrame), to);
        setTitle(detailDisp->Tplot, QwtPlot::yLeft, ui->tabWidget->tabText(3) + " (" + to.name + ")");
    }

    writeGuiSettingsToPC();
    std::fflush(output());
    connectSignals(true);
}

void cJ3ui::onCH0unitChange(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    connectSignals(false);
    diag::print(output(), "cJ3ui '%s': Selected CH0 unit index '%d'\n", tag().c_str(), index);

    const std::uint8_t mode = blockFacts(*this).mode;
    const sUnit& from = flowUnit(ch0UnitIndex(*this, mode));
    // In the DP mode the CH0 unit is the pressure unit, which only the
    // pressure slot changes.
    if (mode != MODE_DP && index >= 0 && index < FLOW_UNIT_COUNT) qUnit = static_cast<std::uint8_t>(index);
    writeSettingsToPC();

    const int k = ch0UnitIndex(*this, mode);
    const sUnit& to = flowUnit(k);
    Ui_setup* s = ownSetupForm();
    if (miniDisp) setUnitOfDisplay(miniDisp->valueFrame, k);
    if (detailDisp) {
        setUnitOfDisplay(detailDisp->CH0disp, k);
        selectIfPresent(detailDisp->CH0box->unit, k);
        selectIfPresent(detailDisp->minFlowBox->unit, k);
    }
    if (s) {
        s->QmaxUnit->setCurrentIndex(k);
        // The factory view's output points are in percent, on "%".
        if (!procMode && !s->factoryDefaults->isChecked()) {
            selectIfPresent(s->mA4unit, k + 1);
            selectIfPresent(s->mA20unit, k + 1);
        }
        for (QLabel* label : {s->gasMode, s->mA4gasTPmode, s->mA20gasTPmode}) {
            label->hide();
            label->setText(QString());
        }
    }
    if (detailDisp) rescale(detailDisp->CH0plot, frameUnitMs(*this, detailDisp->ui->CH0TimeFrame), to);

    if (s) {
        setSpinBox(s->Qmax, converted(shownValue(s->Qmax), from, to), 0, setuppage::boxMaximum);
        const bool outputsEditable = !s->factoryDefaults->isChecked();
        if (mode == MODE_FLOW) {
            // The factory view shows them in percent, on "%", until it is left.
            if (!procMode && outputsEditable) {
                s->alarmONunit->setCurrentIndex(k + 1);
                s->alarmOFFunit->setCurrentIndex(k + 1);
                showPageLevels(*this, s, true);
            }
            if (!procMode) prevProcMode = false;
        } else if (mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM) {
            if (prevProcMode || !procMode) {
                showPageLevels(*this, s, false);
                prevProcMode = false;
            }
        }
    }

    writeGuiSettingsToPC();
    std::fflush(output());
    connectSignals(true);
}

void cJ3ui::onPunitChangeProc(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    if (index > 0) {
        prevProcMode = procMode;
        procMode = false;
        onPunitChange(index - 1);
        return;
    }

    Ui_setup* s = ownSetupForm();
    connectSignals(false);
    prevProcMode = false;
    procMode = true;
    diag::print(output(), "cJ3ui '%s': Selected P unit index '%d' (proc)\n", tag().c_str(), index);
    if (s) {
        s->mA4unit->setCurrentIndex(index);
        s->mA20unit->setCurrentIndex(index);
        const bool alarmLevels = blockFacts(*this).mode == MODE_DP;
        if (alarmLevels) {
            s->alarmONunit->setCurrentIndex(index);
            s->alarmOFFunit->setCurrentIndex(index);
        }
        showPageLevels(*this, s, alarmLevels);
    }
    connectSignals(true);
}

void cJ3ui::onCH0unitChangeProc(int index) {
    static bool busy = false;
    cSlotGuard guard(busy);
    if (!guard) return;
    if (index != 0) {
        prevProcMode = procMode;
        procMode = false;
        onCH0unitChange(index - 1);
        return;
    }

    const std::uint8_t mode = blockFacts(*this).mode;
    Ui_setup* s = ownSetupForm();
    connectSignals(false);
    diag::print(output(), "cJ3ui '%s': Selected CH0 unit index '%d' (proc)\n", tag().c_str(), 0);
    if (s) {
        if (!s->factoryDefaults->isChecked()) {
            s->mA4unit->setCurrentIndex(0);
            s->mA20unit->setCurrentIndex(0);
        }
        if (mode == MODE_FLOW) {
            s->alarmONunit->setCurrentIndex(0);
            s->alarmOFFunit->setCurrentIndex(0);
        }
        showPageLevels(*this, s, mode == MODE_FLOW);
    }
    prevProcMode = false;
    procMode = true;
    connectSignals(true);
}
