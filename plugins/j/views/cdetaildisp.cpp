/*
 * Shows one transmitter's state as tabs of value frames, boxes, plots and alarm texts. update() is
 * the periodic entry: it takes a snapshot, works out the figures when the block has changed,
 * stores both in `shown` and feeds the plots. showState() turns `shown` into texts and colours, at
 * once if the display is visible, otherwise from showEvent() when it comes into sight. Figures and
 * plot samples stay in base units; showState() converts to the chosen units. The constructor has
 * to build frames, boxes and plots before it calls fillUnitBoxes() and updateAlarmLines(), since
 * both reach into them.
 */
#include "cdetaildisp.h"

#include "cdatadisp.h"
#include "cdispframe.h"
#include "cj3ui.h"
#include "cplot.h"
#include "derivedvalues.h"
#include "diag.h"
#include "heldvalues.h"
#include "jtr.h"
#include "layoutrequestgate.h"
#include "lcdvalue.h"
#include "transmittersettings.h"
#include "units.h"
#include "valuedisplayhelpers.h"
#include "wallclock.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTime>

#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Text colour for an output current that is unknown or outside 4 to 20 mA.
const QColor alarmRed(225, 58, 62);

// A value the transmitter's group neither reads nor is sent shows as "--".
float c(const sTransmitterData& data, int number) {
    return held::coefficient(data, number);
}

using valuedisplay::numberText;
using valuedisplay::withUnit;

// Clearing first avoids duplicate entries when a box is filled again. It also drops the selection,
// which is not restored here.
void fillBox(QComboBox* box, const QStringList& entries) {
    box->clear();
    box->addItems(entries);
}

// The title takes the font as it stands at the call, so axisTitleFont has to be set before; a
// later change of it does not reach a title already set.
void setTitle(cPlot* plot, QwtPlot::Axis axis, const QString& text) {
    QwtText title(text, QwtText::AutoText);
    title.setFont(plot->axisTitleFont);
    plot->setAxisTitle(axis, title);
}

} // namespace

cDetailDisp::cDetailDisp(QWidget* parent, cJ3ui* transmitter) : QWidget(parent), transmitter(transmitter) {
    ui = new Ui_detailTabs();
    // An explicitly hidden child stays hidden when its parent is shown, so the display appears
    // only once it is shown itself.
    setVisible(false);
    // The lists keep the order of the unit tables, so an entry's index in a unit box is also its
    // index in the table.
    for (const sUnit& unit : flowUnits)
        flowUnitList << unit.name;
    for (const sUnit& unit : pressureUnits)
        pressureUnitList << unit.name;
    for (const sUnit& unit : temperatureUnits)
        temperatureUnitList << unit.name;
    for (const sUnit& unit : volumeUnits)
        volumeUnitList << unit.name;
    ui->setupUi(this);
    cLayoutRequestGate::install(ui->tabWidget);

    // The two check boxes carry darker shades of the colours that curves 2 and 3 of Pplot get
    // below, so their captions also serve as a legend.
    for (auto [box, colour] :
         {std::make_pair(ui->PshowP1, QColor(0, 128, 0)), std::make_pair(ui->PshowP2, QColor(128, 0, 128))}) {
        QPalette pal = box->palette();
        pal.setBrush(QPalette::Active, QPalette::WindowText, QBrush(colour));
        box->setPalette(pal);
    }

    const QColor green(0, 255, 0);
    const QColor barGreen(0, 200, 0);
    CH0disp = new cDispFrame(ui->CH0tab, green, barGreen, transmitter);
    ui->CH0vl->insertWidget(2, CH0disp);
    DPdisp = new cDispFrame(ui->DPtab, green, barGreen, transmitter);
    ui->DPvl->insertWidget(1, DPdisp);
    Tdisp = new cDispFrame(ui->Ttab, QColor(255, 255, 0), QColor(230, 230, 0), transmitter);
    ui->Tvl->insertWidget(1, Tdisp);
    P1disp = new cDispFrame(ui->Ptab, green, barGreen, transmitter);
    ui->Pvl->insertWidget(2, P1disp);
    P2disp = new cDispFrame(ui->Ptab, QColor(255, 0, 255), QColor(255, 0, 255), transmitter);
    // Position 4 already counts P1disp, inserted at 2 just before; swapping the two insertions
    // would change the order on the tab.
    ui->Pvl->insertWidget(4, P2disp);

    // Addresses of the members, so that the loop can fill the pointers themselves. The tables
    // further down copy the pointers and therefore have to come after it.
    cDataDisp** boxes[] = {&P1box,        &P2box,       &DPbox,      &Tbox,      &CH0box,
                           &analogOutBox, &turndownBox, &minFlowBox, &TPcoeffBox};
    // Each box builds its own form widget; the grid below takes it over.
    for (cDataDisp** box : boxes)
        *box = new cDataDisp();

    struct sBoxLook {
        cDataDisp* box;
        QColor colour;
        const char* title;
    };
    // QT_TRANSLATE_NOOP only marks a title for the translation files; the lookup happens when the
    // title is set.
    const sBoxLook looks[] = {
        {analogOutBox, QColor(250, 150, 0), QT_TRANSLATE_NOOP("QObject", "Analog Out")},
        {turndownBox, QColor(255, 255, 255), QT_TRANSLATE_NOOP("QObject", "Turndown")},
        {Tbox, QColor(255, 255, 0), QT_TRANSLATE_NOOP("QObject", "Temperature")},
        {P1box, green, "P1"},
        {P2box, green, "P2"},
        {DPbox, green, QT_TRANSLATE_NOOP("QObject", "DP")},
        {CH0box, QColor(0, 255, 255), QT_TRANSLATE_NOOP("QObject", "Flow")},
        {minFlowBox, QColor(170, 255, 255), QT_TRANSLATE_NOOP("QObject", "Min measurable Flow")},
        {TPcoeffBox, QColor(255, 255, 255), QT_TRANSLATE_NOOP("QObject", "TP Coeffs")},
    };
    for (const sBoxLook& look : looks)
        look.box->setColors(look.colour);
    for (const sBoxLook& look : looks)
        look.box->dataBox->setTitle(::tr(look.title));
    const cDataDisp* grid[] = {CH0box, DPbox,       analogOutBox, minFlowBox, P1box,
                               P2box,  turndownBox, TPcoeffBox,   Tbox};
    // The grid fills row by row: index 5, P2box, lands in row 5 / 3 = 1 and column 5 % 3 = 2.
    for (int i = 0; i < 9; ++i)
        ui->OVgl->addWidget(grid[i]->widget, i / 3, i % 3);

    FILE* out = transmitter && transmitter->output() ? transmitter->output() : stdout;
    const QString tag = transmitter ? QString::fromStdString(transmitter->tag()) : QString();
    auto makePlot = [&](QWidget* tab, const char* title) {
        return new cPlot(tab, out, (tag + " " + ::tr(title)).toUtf8().toStdString());
    };
    CH0plot = makePlot(ui->CH0tab, "CH0");
    DPplot = makePlot(ui->DPtab, "Differential pressure");
    Tplot = makePlot(ui->Ttab, "Temperature");
    Pplot = makePlot(ui->Ptab, "Static pressures");

    const QColor darkRed(128, 0, 0);
    // One entry per curve in both vectors: `colours` sets the number of curves, and `shownBy` is
    // read at the same indices, so it must be as long. A null check box means the curve is shown
    // from the start without asking one.
    struct sPlotLook {
        cPlot* plot;
        std::vector<QColor> colours;
        std::vector<QCheckBox*> shownBy;
    };
    // The curve order has to match the value order of the feedPlot() calls in update(): upper
    // limit, lower limit, then alarm levels where there are any, then measured values.
    const std::vector<sPlotLook> plots = {
        {CH0plot,
         {darkRed, darkRed, green, green, green},
         {ui->CH0showMinMax, ui->CH0showMinMax, ui->CH0showAlarmON, ui->CH0showAlarmOFF, nullptr}},
        {DPplot,
         {darkRed, darkRed, green, green, green},
         {ui->DPshowMinMax, ui->DPshowMinMax, ui->DPshowAlarmON, ui->DPshowAlarmOFF, nullptr}},
        {Tplot, {darkRed, darkRed, QColor(255, 255, 0)}, {ui->TshowMinMax, ui->TshowMinMax, nullptr}},
        {Pplot,
         {darkRed, darkRed, green, QColor(255, 0, 255)},
         {ui->PshowMinMax, ui->PshowMinMax, ui->PshowP1, ui->PshowP2}},
    };
    for (const sPlotLook& look : plots) {
        // Checked before the visibility loop below reads the boxes; otherwise the pressure curves
        // could start hidden.
        if (look.plot == Pplot) {
            ui->PshowP1->setChecked(true);
            ui->PshowP2->setChecked(true);
        }
        cPlot* plot = look.plot;
        // The curves have to exist before the loops below, which run up to graphCount() and index
        // into `graphs`.
        plot->setupGraphs(static_cast<int>(look.colours.size()));
        plot->setCanvasBackground(QBrush(QColor(0, 0, 0)));
        plot->mkGrid(QColor(128, 128, 128));
        for (int i = 0; i < plot->graphCount(); ++i)
            plot->setCurveColor(i, look.colours[i]);
        for (int i = 0; i < plot->graphCount(); ++i)
            plot->graphs[i].curve->setVisible(!look.shownBy[i] || look.shownBy[i]->isChecked());
        plot->axisTitleFont.setFamily("MS Shell Dlg 2");
        plot->axisTitleFont.setPointSize(10);
        plot->axisTitleFont.setWeight(75);
        setTitle(plot, QwtPlot::yLeft, "--");
        setTitle(plot, QwtPlot::xBottom, ::tr("Time"));
    }
    ui->ch0hl->insertWidget(0, CH0plot);
    ui->DPhl->insertWidget(0, DPplot);
    ui->Thl->insertWidget(0, Tplot);
    ui->Phl->insertWidget(0, Pplot);

    fillUnitBoxes();
    // With a transmitter this ends in clearValues(), so the display starts with placeholders until
    // the first update() fills it.
    updateAlarmLines();
}

QSize cDetailDisp::sizeHint() const {
    return minimumSizeHint();
}

cDetailDisp::~cDetailDisp() {
    // Deleting a child widget also takes it out of its parent, so the frames are not deleted a
    // second time when the base class destroys its children. The cDataDisp objects are no widgets
    // themselves and need their own delete.
    for (cDispFrame* frame : {CH0disp, DPdisp, Tdisp, P1disp, P2disp})
        delete frame;
    delete ui;
    for (cDataDisp* box :
         {P1box, P2box, DPbox, Tbox, CH0box, analogOutBox, turndownBox, minFlowBox, TPcoeffBox})
        delete box;
    const std::string tag = transmitter ? transmitter->tag() : std::string();
    diag::print(transmitter ? transmitter->output() : stdout,
                "cDetailiDisp: Destroying detailed display for '%s'\n", tag.c_str());
}

// Adapts rows, captions and the main curve's colour to the transmitter's type and mode, then
// clears what is shown. It takes its own snapshot, so it can be called without update().
void cDetailDisp::updateAlarmLines() {
    if (!transmitter) return;
    refreshSnapshot(*transmitter, snapshot);
    const sTransmitterData& data = snapshot.data;
    // Alarm rows are for type 1 only, and they stay hidden until initialisation is over.
    // showState() fills them under the same type condition.
    const bool rows = !transmitter->initialising && data.type == 1;
    QWidget* rowWidgets[] = {
        ui->CH0alarmON,       ui->DPAlarmON,       ui->TalarmON,         ui->PalarmON,
        ui->CH0alarmOnLabel,  ui->DPalarmONlabel,  ui->TalarmONlabel,    ui->PalarmONlabel,
        ui->CH0alarmOFF,      ui->DPalarmOFF,      ui->TalarmOFF,        ui->PalarmOFF,
        ui->CH0alarmOFFlabel, ui->DPalarmOFFlabel, ui->TalarmOfflabel,   ui->PalarmOFFlabel,
        ui->CH0lasAlarmLabel, ui->CH0lastAlarm,    ui->DPlastAlarmLabel, ui->DPlastAlarm,
        ui->TlastAlarmLabel,  ui->TlastAlarm,      ui->PlastAlarmLabel,  ui->PlastAlarm};
    for (QWidget* w : rowWidgets)
        w->setVisible(rows);
    const bool coefficientCaptions = data.type == 2 || data.type == 3;
    const QString on = coefficientCaptions ? ::tr("Pc:") : ::tr("Alarm ON:");
    const QString off = coefficientCaptions ? ::tr("Tc:") : ::tr("Alarm OFF:");
    for (auto [onLabel, offLabel] : {std::make_pair(ui->CH0alarmOnLabel, ui->CH0alarmOFFlabel),
                                     std::make_pair(ui->DPalarmONlabel, ui->DPalarmOFFlabel),
                                     std::make_pair(ui->TalarmONlabel, ui->TalarmOfflabel),
                                     std::make_pair(ui->PalarmONlabel, ui->PalarmOFFlabel)}) {
        onLabel->setText(on);
        offLabel->setText(off);
    }
    for (QWidget* w : {ui->CH0showAlarmON, ui->CH0showAlarmOFF, ui->DPshowAlarmON, ui->DPshowAlarmOFF})
        w->setVisible(rows);

    const bool dpMode = data.mode() == MODE_DP;
    const QColor modeColour = dpMode ? QColor(Qt::green) : QColor(Qt::cyan);
    // Curve 4 of CH0plot is the main value, the last one passed by update(). It shares its colour
    // with the CH0 frame: green in DP mode, cyan otherwise.
    if (CH0plot->graphCount() > 4) {
        QPen pen = CH0plot->graphs[4].curve->pen();
        pen.setColor(modeColour);
        CH0plot->graphs[4].curve->setPen(pen);
    }
    CH0disp->setColors(modeColour, dpMode ? QColor(0, 200, 0) : QColor(0, 220, 220));
    // Samples and texts from before a mode change may stand for another quantity, so they are not
    // kept.
    clearValues();
}

// Puts placeholders into frames and labels and empties the curves. The sample counts stay as they
// are, so new samples go on along the time axis instead of starting again at 0.
void cDetailDisp::clearValues() {
    QPalette pal = palette();
    // The Disabled group is left alone, so a disabled display keeps its greyed look.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setBrush(group, QPalette::WindowText, QBrush(Qt::darkGreen));
    for (cPlot* plot : {CH0plot, DPplot, Tplot, Pplot})
        for (int i = 0; i < plot->graphCount(); ++i)
            plot->clearGraph(i);
    for (cDispFrame* frame : {CH0disp, DPdisp, Tdisp, P1disp, P2disp})
        frame->value->display(valuedisplay::noValueText());
    for (QLabel* label : {ui->CH0mA, ui->DPmA, ui->TmA, ui->PmA}) {
        label->setText(valuedisplay::noValueText());
        label->setPalette(pal);
    }
    ui->PlastAlarm->setText(valuedisplay::noValueText());
    for (QLabel* label : {ui->CH0alarmON, ui->CH0alarmOFF, ui->DPAlarmON, ui->DPalarmOFF, ui->TalarmON,
                          ui->TalarmOFF, ui->PalarmON, ui->PalarmOFF})
        label->setText(valuedisplay::noValueText());
}

void cDetailDisp::fillUnitBoxes() {
    if (transmitter) refreshSnapshot(*transmitter, snapshot);
    // In DP mode the main channel is itself a pressure, so its boxes offer pressure units. Without
    // a transmitter they offer flow units.
    const bool dpMode = transmitter && snapshot.data.mode() == MODE_DP;
    const QStringList& ch0Units = dpMode ? pressureUnitList : flowUnitList;
    fillBox(CH0disp->unit, ch0Units);
    fillBox(DPdisp->unit, pressureUnitList);
    fillBox(Tdisp->unit, temperatureUnitList);
    fillBox(P1disp->unit, pressureUnitList);
    fillBox(P2disp->unit, pressureUnitList);
    fillBox(CH0box->unit, ch0Units);
    fillBox(DPbox->unit, pressureUnitList);
    fillBox(Tbox->unit, temperatureUnitList);
    fillBox(P1box->unit, pressureUnitList);
    fillBox(P2box->unit, pressureUnitList);
    fillBox(analogOutBox->unit, {"mA"});
    fillBox(turndownBox->unit, {"--"});
    fillBox(TPcoeffBox->unit, {"--"});
    fillBox(minFlowBox->unit, ch0Units);
}

// Turns a value box into two plain text columns by using the labels of the limits for the texts
// and hiding everything else.
void cDetailDisp::showAsText(cDataDisp* box, const QString& first, const QString& second) {
    box->LCDvalue->hide();
    // The maximum width of 0 also overrides any width the form gave the bar, so it takes no room.
    box->progress->setMinimumWidth(0);
    box->progress->setMaximumWidth(0);
    box->progress->hide();
    box->procent->hide();
    box->min->setText(first);
    box->max->setText(second);
    box->unit->hide();
    box->frame->hide();
}

// Adds one sample per curve, all at the same time value. While busy the count goes back to 0 on
// each call, so these samples all get time 0 and the first one afterwards gets 100.
void cDetailDisp::feedPlot(int plotIndex, std::initializer_list<double> values, bool busy) {
    // The same index picks the plot and its counter, so this order has to match that of
    // sampleCount.
    cPlot* plot = std::array<cPlot*, 4>{CH0plot, DPplot, Tplot, Pplot}[plotIndex];
    std::uint64_t& count = sampleCount[plotIndex];
    if (busy) count = 0;
    // Milliseconds at one sample per 100 ms tick: a count of 25 gives 2500. The 64-bit count is
    // converted before the multiplication.
    const double x = static_cast<double>(count) * 100.0;
    if (plot->graphCount() > 0) ++count;
    plot->addSamples(x, values.begin(), static_cast<int>(values.size()), busy);
    plot->refresh();
}

namespace {

// Depends on the block alone and not on unit settings, which is why update() can keep the result
// while the block stays the same. A zero divisor is not caught here; results that are not finite
// are handled where they are shown.
sDetailFigures figuresOf(const sTransmitterData& data) {
    sDetailFigures f;
    f.mode = data.mode();
    const std::uint8_t mode = f.mode;
    f.dpMode = mode == MODE_DP;
    f.flowMode = mode == MODE_FLOW || mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
    const bool dpMode = f.dpMode;

    // The span between coefficients 90 and 91, used as divisor for the levels below.
    const float R = c(data, 91) - c(data, 90);
    f.R = R;
    f.FQ = data.type != 0 ? c(data, 110) : 100.0f;
    f.MAIN = derived::computeMainValue(data);
    const float ch0 = data.channels[CHANNEL_CH0];
    f.p1 = data.channels[CHANNEL_P1];
    f.p2 = data.channels[CHANNEL_P2];
    const float p1 = f.p1;
    const float p2 = f.p2;
    const float tob1 = data.channels[CHANNEL_TOB1];
    const float tob2 = data.channels[CHANNEL_TOB2];
    f.fullScale = derived::fullScale(data);
    f.alarmOn = derived::alarmOnLevel(data);
    f.alarmOff = derived::alarmOffLevel(data);
    // In DP mode the span cancels out: with c90 = 0, c91 = 100, c71 = 2 and ch0 = 50 this is 0.5 *
    // 50 = 25. In the other modes the pressure difference is measured directly as p1 - p2.
    f.DPV = dpMode ? ((ch0 - c(data, 90)) / R) * (R / c(data, 71)) : p1 - p2;
    // The midpoint of both temperatures: 20 and 30 give 25.
    f.TAVG = tob1 + (tob2 - tob1) * 0.5f;
    const float TAVG = f.TAVG;
    // Outside DP mode the alarm levels are turned into pressures by squaring. With c90 = 0, c91 =
    // 100, c71 = 2 and a coefficient of 50, v is 50 / 2 = 25 and the level 625.
    auto squaredLevel = [&](int coefficient) {
        const float v = (((c(data, coefficient) - c(data, 90)) / R) * 100.0f) / c(data, 71);
        return v * v;
    };
    f.DPON = dpMode ? f.alarmOn : squaredLevel(72);
    f.DPOFF = dpMode ? f.alarmOff : squaredLevel(73);
    // The ratio of actual to reference temperature, in kelvin, times reference to actual pressure.
    // At 0 degrees with c105 = 273.15 and p1 twice c106 it is 0.5.
    const float X = ((TAVG + 273.15f) * c(data, 106)) / (p1 * c(data, 105));
    float D = 0.0f;
    if (f.flowMode) {
        // Plain flow takes no gas correction. For X = 0.5 the factor is 2 in the absolute mode and
        // 0.5 in the norm mode.
        const float G = mode == MODE_FLOW ? 1.0f : mode == MODE_GAS_FLOW_ABS ? 1.0f / X : X;
        // With c81 = 2000 the divisor is 1, so R / c71 = 50 and G = 1 give D = 50. In modes that
        // are neither DP nor flow, D stays 0.
        D = std::sqrt(((R / c(data, 71)) * (R / c(data, 71)) / (c(data, 81) * 0.0005f)) * G);
    }
    f.D = D;
    // The turndown: in DP mode a full scale of 50 with c81 = 2000 gives 50 / 1 = 50.
    f.TD = dpMode ? f.fullScale / (c(data, 81) * 0.0005f) : D;
    // L and H are the channel values that belong to the ends of the current range, c94 and c95.
    const float L = (c(data, 92) - c(data, 68)) / c(data, 69);
    const float H = (c(data, 93) - c(data, 68)) / c(data, 69);
    // Linear between both ends: with L = 0, H = 100, c94 = 4 and c95 = 20, a channel value of 25
    // gives 16 * 0.25 + 4 = 8 mA.
    float MA = (c(data, 95) - c(data, 94)) * ((ch0 - L) / (H - L)) + c(data, 94);
    // A current that a zero range made infinite is not clamped into a number.
    f.currentKnown = std::isfinite(MA);
    if (f.currentKnown) {
        if (MA <= 3.7f)
            MA = 3.7f;
        else if (MA >= 21.0f)
            MA = 21.0f;
    }
    f.MA = MA;
    return f;
}

// Sets what differs only: a tab bar lays out and repaints on every change.
void setTab(QTabWidget* tabs, int index, bool enabled, const QString& text) {
    if (tabs->isTabEnabled(index) != enabled) tabs->setTabEnabled(index, enabled);
    if (tabs->tabText(index) != text) tabs->setTabText(index, text);
}

} // namespace

void cDetailDisp::update() {
    cJ3ui* t = transmitter;
    if (!t || !t->online || t->initialising) {
        // A state waiting to be shown would otherwise overwrite the cleared values in showEvent().
        shownPending = false;
        clearValues();
        setEnabled(false);
        return;
    }
    refreshSnapshot(*t, snapshot);
    // Without a valid snapshot the last shown state stays, and the plots get no sample for this
    // tick.
    if (!snapshot.valid) return;
    const sTransmitterData& data = snapshot.data;
    const std::uint8_t mode = data.mode();
    // lastMode starts at 255, so the first refresh normally passes here as well. This has to run
    // before the plots are fed, because it empties them.
    if (mode != lastMode && !t->initialising) {
        updateAlarmLines();
        lastMode = mode;
    }
    const bool busy = t->readingCoefficients || t->writingCoefficients;
    setEnabled(!busy);

    // The figures are worked out from the copy, so `shown.data` and `shown.figures` belong to the
    // same block, also when the display is shown later.
    if (!shown.figuresValid || !sameBlockWithoutNames(data, shown.data)) {
        copyWithoutNames(data, shown.data);
        shown.figures = figuresOf(shown.data);
        shown.figuresValid = true;
    }
    // Copied on every refresh, outside the comparison above: a change of unit leaves the block and
    // the figures as they are but has to reach the display.
    shown.qUnit = t->qUnit;
    shown.pUnit = t->pUnit;
    shown.tUnit = t->tUnit;
    shown.alarm = t->alarm;
    shown.second = currentSecond ? currentSecond() : wallClockSecond();
    shown.totalVolume = t->totalVolume;
    shown.alarmCount = t->alarmCount;
    // Without alarms the old date and time stay in place; showState() checks the count before it
    // uses them.
    if (shown.alarmCount != 0) {
        shown.alarmDate = t->alarmDate();
        shown.alarmTime = t->alarmTime();
    }

    const sDetailFigures& f = shown.figures;
    // CH0plot gets no samples in DP mode, where showState() also disables its tab. Plots are fed
    // even while the display is hidden, so their curves have no gap.
    if (!f.dpMode) feedPlot(0, {f.FQ, 0.0, f.alarmOn, f.alarmOff, f.MAIN}, busy);
    feedPlot(1, {f.fullScale, 0.0, f.DPON, f.DPOFF, f.DPV}, busy);
    feedPlot(2, {80.0, -10.0, f.TAVG}, busy);
    feedPlot(3, {c(data, 81), c(data, 80), f.p1, f.p2}, busy);

    if (isVisible()) {
        showState();
    } else {
        shownPending = true;
        // The blink colours are set anew when the display comes into sight.
        lastBlinkSecond = -1;
    }
}

void cDetailDisp::showEvent(QShowEvent* event) {
    if (shownPending) showState();
    QWidget::showEvent(event);
}

// Reads `shown` and not the transmitter, so a display that comes into sight shows one coherent
// refresh.
void cDetailDisp::showState() {
    shownPending = false;
    const sTransmitterData& data = shown.data;
    const sDetailFigures& f = shown.figures;
    const std::uint8_t mode = f.mode;
    const bool dpMode = f.dpMode;

    // Refreshes come several times a second, but the blink changes only with the second: an alarm
    // is lit at second 10 and dark at 11.
    if (shown.second != lastBlinkSecond) {
        lastBlinkSecond = shown.second;
        const bool lit = shown.alarm && lastBlinkSecond % 2 == 0;
        CH0disp->setAlarm(lit);
        DPdisp->setAlarm(lit);
    }
    // Comes after setAlarm(), so that these labels take over the colours of the current blink
    // phase.
    for (QWidget* w : {static_cast<QWidget*>(ui->CH0alarmON), static_cast<QWidget*>(ui->TalarmON),
                       static_cast<QWidget*>(ui->PalarmON), static_cast<QWidget*>(ui->total)})
        w->setPalette(CH0disp->palette());
    ui->DPAlarmON->setPalette(DPdisp->palette());

    const sUnit& Q = flowUnit(shown.qUnit);
    const sUnit& P = pressureUnit(shown.pUnit);
    const sUnit& T = temperatureUnit(shown.tUnit);
    // The total has no unit selection of its own; it follows the main channel's, which is a
    // pressure unit in DP mode.
    const sUnit& V = volumeUnit(dpMode ? shown.pUnit : shown.qUnit);
    const sUnit& TK = temperatureUnits[2];

    const float FQ = f.FQ;
    const float MAIN = f.MAIN;
    const float p1 = f.p1;
    const float p2 = f.p2;
    const float fullScale = f.fullScale;
    const float alarmOn = f.alarmOn;
    const float alarmOff = f.alarmOff;
    const float DPV = f.DPV;
    const float TAVG = f.TAVG;
    const float DPON = f.DPON;
    const float DPOFF = f.DPOFF;
    const float D = f.D;
    const float TD = f.TD;
    const float MA = f.MA;
    const bool currentKnown = f.currentKnown;

    ui->total->setText(::tr("Total") + ": " + withUnit(shown.totalVolume, V));

    // Coefficient 105 is a kelvin temperature, so it goes back to the base unit before the
    // conversion to the chosen one: with offset 273.15 and factor 1, 293.15 becomes 20.
    QString values = QString::number(P.fromBase(c(data, 106)), 'g', 6) + " " + P.name + "\n" +
                     QString::number(T.fromBase((c(data, 105) - TK.offset) / TK.factor), 'g', 6) + " " +
                     T.name;
    QString labels = ::tr("Abs Preassure:") + " \n" + ::tr("Temperature:");

    if (dpMode) {
        setTab(ui->tabWidget, 1, false, ::tr("Flow rate"));
        for (cDataDisp* box : {CH0box, minFlowBox, TPcoeffBox})
            box->dataBox->setEnabled(false);
        // Zeros replace the last flow values, which mean nothing in DP mode.
        CH0box->setValue(0, 0, 0, -1);
        minFlowBox->setValue(0, 0, 0, -1);
        showAsText(TPcoeffBox, QString(), QString());
    } else {
        // Reference pressure and temperature do not enter plain flow, so their texts are left out.
        if (mode == MODE_FLOW) {
            values.clear();
            labels.clear();
        }
        // The tab text has to be set first: the plot's axis title below is read back from it.
        setTab(ui->tabWidget, 1, true,
               mode == MODE_GAS_FLOW_ABS    ? ::tr("Gas flow rate (abs)")
               : mode == MODE_GAS_FLOW_NORM ? ::tr("Gas flow rate (norm)")
                                            : ::tr("Flow rate"));
        // Zero is converted too, because a unit may have an offset.
        CH0disp->setValue(Q.fromBase(MAIN), Q.fromBase(0.0f), Q.fromBase(FQ), QString());
        CH0box->dataBox->setEnabled(true);
        CH0box->setValue(Q.fromBase(MAIN), Q.fromBase(0.0f), Q.fromBase(FQ), -1);
        // The full scale divided by the turndown: FQ = 100 and D = 50 give 2 before unit
        // conversion. The offset is added after the division, so it is not divided as well.
        minFlowBox->setValue((FQ * Q.factor) / D + Q.offset, 0.0f, Q.fromBase(FQ), 0);
        minFlowBox->dataBox->setEnabled(true);
        showAsText(TPcoeffBox, labels, values);
        TPcoeffBox->dataBox->setEnabled(mode != MODE_FLOW);

        setTitle(CH0plot, QwtPlot::yLeft, ui->tabWidget->tabText(1) + " (" + Q.name + ")");
    }

    DPdisp->setValue(P.fromBase(DPV), P.fromBase(0.0f), P.fromBase(fullScale), QString());
    // The same fixed range of -10 to 80 degrees as the limit lines in Tplot.
    Tdisp->setValue(T.fromBase(TAVG), T.fromBase(-10.0f), T.fromBase(80.0f), QString());
    P1disp->setValue(P.fromBase(p1), P.fromBase(c(data, 80)), P.fromBase(c(data, 81)), QString());
    P2disp->setValue(P.fromBase(p2), P.fromBase(c(data, 80)), P.fromBase(c(data, 81)), QString());

    P1box->setValue(P.fromBase(p1), P.fromBase(c(data, 80)), P.fromBase(c(data, 81)), -1);
    P2box->setValue(P.fromBase(p2), P.fromBase(c(data, 80)), P.fromBase(c(data, 81)), -1);
    DPbox->setValue(P.fromBase(DPV), P.fromBase(0.0f), P.fromBase(fullScale), -1);
    Tbox->setValue(T.fromBase(TAVG), T.fromBase(-10.0f), T.fromBase(80.0f), 1);
    // The current is limited to 3.7 and 21 mA, so it can lie slightly outside these limits.
    analogOutBox->setValue(MA, 4, 20, -1);

    // A turndown that is not finite never reaches the integer conversion.
    const float rounded = TD + 0.5f;
    // Adding 0.5 rounds to the nearest whole number: 12.6 becomes 13.1 and shows as "1:13". The
    // bound of 2.0e9 keeps the value within a 32-bit int.
    lcdvalue::showText(turndownBox->LCDvalue,
                       std::isfinite(rounded) && std::fabs(rounded) < 2.0e9f
                           ? QString::asprintf("1:%d", static_cast<int>(rounded))
                           : "1:" + valuedisplay::noValueText(),
                       turndownBox->formDigits);
    turndownBox->progress->setMinimumWidth(0);
    turndownBox->progress->setMaximumWidth(0);
    turndownBox->procent->setText(QString());
    turndownBox->min->setText(QString());
    turndownBox->max->setText(QString());
    turndownBox->unit->hide();
    turndownBox->frame->hide();

    if (data.type == 1) {
        // CH0 and temperature tabs give the alarm levels in the main channel's unit; the DP and
        // pressure tabs give them as differential pressure.
        const sUnit& levelUnit = dpMode ? P : Q;
        ui->CH0alarmON->setText(withUnit(alarmOn, levelUnit));
        ui->TalarmON->setText(withUnit(alarmOn, levelUnit));
        ui->DPAlarmON->setText(withUnit(DPON, P));
        ui->PalarmON->setText(withUnit(DPON, P));
        ui->CH0alarmOFF->setText(withUnit(alarmOff, levelUnit));
        ui->TalarmOFF->setText(withUnit(alarmOff, levelUnit));
        ui->DPalarmOFF->setText(withUnit(DPOFF, P));
        ui->PalarmOFF->setText(withUnit(DPOFF, P));
        for (QLabel* label : {ui->CH0lastAlarm, ui->DPlastAlarm, ui->TlastAlarm, ui->PlastAlarm}) {
            if (shown.alarmCount == 0)
                label->setText(valuedisplay::noValueText());
            else
                label->setText(QLocale::system().toString(shown.alarmDate, QLocale::ShortFormat) + " " +
                               shown.alarmTime.toString("hh:mm:ss"));
        }
    }

    // The margin of 0.001 keeps rounding errors at exactly 4 or 20 mA from turning the text red.
    const bool outOfRange = !currentKnown || MA < 3.999f || MA > 20.001f;
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, outOfRange ? alarmRed : QColor(Qt::darkGreen));
    const QString current =
        currentKnown ? QString::asprintf("%.02f mA", double(MA)) : valuedisplay::noValueText();
    for (QLabel* label : {ui->CH0mA, ui->DPmA, ui->TmA, ui->PmA}) {
        label->setPalette(pal);
        label->setText(current);
    }
}
