// The user's choices in a transmitter view: the time frame for all four
// plots, the tab, the curves shown, the totaliser, and the units with the
// setup page's ranges, output points and alarm levels converted between units
// and percent. The totaliser reset is checked against a running polling
// thread that reads a simulated transmitter over a pseudo-terminal.

#include "../core/devicefixture.h"
#include "cdatadisp.h"
#include "cplot.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "testmain.h"
#include "transmitterfixture.h"
#include "choicesfixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include <qwt_plot_curve.h>

#include <atomic>
#include <cmath>

namespace {

// The user's action on a widget reaches the slot through the widget's own
// signal: through the view's wiring where the view has made it, otherwise
// through a connection made for this one action.
template <typename Act>
void through(QObject* sender, const char* signal, cJ3ui* view, const char* slot, Act act) {
    // Qt::UniqueConnection makes connect() return an invalid handle if the same signal and slot
    // are already joined. The slot therefore runs once per action, and the view's own wiring is
    // left alone. A second connection would double the log lines that tabChoiceLogged compares
    // exactly.
    const QMetaObject::Connection own = QObject::connect(sender, signal, view, slot, Qt::UniqueConnection);
    act();
    // Only a connection made above is removed, so it cannot answer later changes of the same
    // widget.
    if (own) QObject::disconnect(own);
}

// QComboBox emits currentIndexChanged only when the index really changes, so callers must pick an
// entry other than the current one or the slot never runs.
void choose(QComboBox* box, int index, cJ3ui* view, const char* slot) {
    through(box, SIGNAL(currentIndexChanged(int)), view, slot, [&] { box->setCurrentIndex(index); });
}

// What the plug-in does when it re-applies stored choices: it calls the slot.
void callSlot(cJ3ui* view, const char* slot, int index) {
    // The slot is looked up by its bare name, without signature or SLOT(). An unknown name makes
    // invokeMethod return false and fails the check. The direct connection means the slot has
    // finished when this returns.
    QVERIFY(QMetaObject::invokeMethod(view, slot, Qt::DirectConnection, Q_ARG(int, index)));
}

// Builds a view around its three forms for one measuring mode. The host window and port matter to
// the totaliser reset test, which passes real ones; the other tests use the defaults.
std::unique_ptr<cViewOnForms> viewInMode(int mode, cMainWindow* host = nullptr,
                                         const char* port = "/dev/ttyUSB0") {
    return std::make_unique<cViewOnForms>(mode, [&](Ui_display* d, Ui_info* i, Ui_setup* s) {
        auto view = std::make_unique<cJ3ui>(nullptr, host, d, i, s, 1, port);
        // Settings are stored only for a known serial number.
        view->settings.serialNumber = 42;
        // All three serial numbers have to agree on 42, the number that stored() puts in its key
        // as "000042".
        view->pcSettingsSerial = 42;
        view->guiSettingsSerial = 42;
        // The setup page belongs to the selected view: only that one sets it.
        view->selected = true;
        return view;
    });
}

// The reference block of the display tests with readings on every channel,
// online and past its initialisation.
void makeLive(cJ3ui* view, float maxPressure = 10.0f) {
    // Fills the block with number=value pairs and channel readings. It overwrites coefficients, so
    // a test that needs other values must call setCoefficients after this, as
    // percentAndBackInDpMode does with 71 and 73.
    sTransmitterData& data = view->settings.data;
    data.type = 1;
    setCoefficients(data, "68=0 69=1 71=1 72=8 73=7 80=0 90=0 91=10 92=0 93=10 94=4 95=20 "
                          "105=300 106=1.01325 110=100");
    // The maximum pressure is set apart from the list so that a test can vary it. The default of
    // 10 bar is what later appears as 10000 mbar in Pmax.
    setCoefficientValue(data, 81, maxPressure);
    data.channels[CHANNEL_CH0] = 5.0f;
    data.channels[CHANNEL_P1] = 3.0f;
    data.channels[CHANNEL_P2] = 1.0f;
    data.channels[CHANNEL_TOB1] = 20.0f;
    data.channels[CHANNEL_TOB2] = 30.0f;
    view->initialising = false;
    view->online = true;
}

// The order CH0, DP, T, P is relied on by curveOptions, whose "plot" column is an index into this
// list.
std::vector<cPlot*> plotsOf(const cJ3ui* view) {
    const cDetailDisp* d = view->detailDisp;
    return {d->CH0plot, d->DPplot, d->Tplot, d->Pplot};
}

// Counts the points held in the ring of one curve. One detailDisp->update() on a live view adds
// one point, so the count tells how many refreshes survived.
int samples(const cPlot* plot, int graph) {
    return plot->graphs[static_cast<size_t>(graph)].series->ring.size();
}

const cGraphSeries& series(const cPlot* plot, int graph) {
    return *plot->graphs[static_cast<size_t>(graph)].series;
}

// A fresh QSettings object sees values written by another one in the same process, because Qt
// shares the data for the same store. An absent key gives an invalid QVariant, which reads as 0 or
// false.
QVariant stored(const char* key) {
    QSettings store("Varnholt", "Pelvora J plugin");
    return store.value(QStringLiteral("Transmitter 000042/") + key);
}

// Compares value and both limits in one go, so that a failure prints all six numbers with the name
// of the box. The tolerance is absolute, 1e-9, and leaves room only for floating-point noise.
void compareSpin(const QDoubleSpinBox* box, double value, double min, double max) {
    QVERIFY2(std::fabs(box->value() - value) < 1e-9 && std::fabs(box->minimum() - min) < 1e-9 &&
                 std::fabs(box->maximum() - max) < 1e-9,
             qPrintable(QString("%1: %2 in %3..%4, expected %5 in %6..%7")
                            .arg(box->objectName())
                            .arg(box->value(), 0, 'g', 10)
                            .arg(box->minimum(), 0, 'g', 10)
                            .arg(box->maximum(), 0, 'g', 10)
                            .arg(value, 0, 'g', 10)
                            .arg(min, 0, 'g', 10)
                            .arg(max, 0, 'g', 10)));
}

void load(QDoubleSpinBox* box, double value, double min, double max, int decimals = 3) {
    // Signals are held back until the function returns, so preparing a box does not run the slot
    // under test.
    const QSignalBlocker quiet(box);
    // Range and decimals must come before the value, since setValue clamps to the range and rounds
    // to the decimals. With one decimal, for example, 2.56 would become 2.6.
    box->setRange(min, max);
    box->setDecimals(decimals);
    box->setValue(value);
}

// Sets a starting index without a signal, in contrast to choose(), which is meant to reach the
// slot.
void select(QComboBox* box, int index) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

} // namespace

// Tests of what happens when the user changes a choice in the view or a stored choice is applied.
// Each test builds its own views, acts through choose(), through() or callSlot(), then compares
// widgets, plot series, stored settings and log text. The settings directory and the log are the
// only state shared between tests, and init() empties both the store and the log before each run.
class TestViewChoices : public QObject {
    Q_OBJECT

  public:
    // On Unix QSettings takes its directory from XDG_CONFIG_HOME, so stored choices land in the
    // temporary directory and not in the user's own configuration. The member is already
    // constructed when this body runs.
    TestViewChoices() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    StreamCapture log;

  private slots:
    // Qt Test calls this before each test function and again before each data row, so a choice
    // stored by one row cannot satisfy the check of the next.
    void init() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        log.clear();
    }

    // Qt Test calls the slot ending in _data to fill a table, then runs the slot of the plain name
    // once for each row.
    void timeFrameForAllPlots_data();
    void timeFrameForAllPlots();
    void sameFrameAgainKeepsTheCurves();
    void timeFrameOutsideTable_data();
    void timeFrameOutsideTable();
    void storedIndexesOutsideTables();
    void tabChoiceLogged_data();
    void tabChoiceLogged();
    void curveOptions_data();
    void curveOptions();
    void totaliserShownOrHidden_data();
    void totaliserShownOrHidden();
    void percentAndBackInDpMode();
    void referenceTemperature_data();
    void referenceTemperature();
    void pressureUnitAndBack_data();
    void pressureUnitAndBack();
    void zeroSpanShowsNoLevel_data();
    void zeroSpanShowsNoLevel();
    void flowUnitConvertsFromPercent();
    void totaliserResetDuringAddition();
};

// ---------------------------------------------------------------------------

void TestViewChoices::timeFrameForAllPlots_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("tab");
    // "from" is the frame in force beforehand and "index" the one chosen. They differ in every
    // row, because an unchanged index would emit no signal.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("tUnit");

    QTest::newRow("5 min on the temperature tab, in F") << 5 << "T" << 0 << 4 << 1;
    QTest::newRow("10 h on the CH0 tab") << 12 << "CH0" << 0 << 13 << 0;
    QTest::newRow("1 day on the pressure tab") << 6 << "P" << 2 << 14 << 2;
    QTest::newRow("10 s on the DP tab, DP mode") << 1 << "DP" << 7 << 0 << 0;
}

void TestViewChoices::timeFrameForAllPlots() {
    QFETCH(int, mode);
    QFETCH(QString, tab);
    QFETCH(int, from);
    QFETCH(int, index);
    QFETCH(int, tUnit);

    auto view = viewInMode(mode);
    (*view)->setOutput(log.file());
    makeLive(view->get());
    (*view)->tUnit = static_cast<std::uint8_t>(tUnit);
    // The starting frame is applied through the slot itself, which brings all four boxes to the
    // same entry.
    callSlot(view->get(), "onTimeFrameIndexChanged", from);
    // Three refreshes give the curves some history, without which the counts of 0 below would
    // prove nothing.
    for (int i = 0; i < 3; ++i)
        (*view)->detailDisp->update();
    // Remembered because in DP mode the CH0 plot is expected to keep its old time scale while the
    // other plots take the new one.
    const double ch0Before = series((*view)->detailDisp->CH0plot, 4).xFactor;
    log.clear();

    Ui_detailTabs* ui = view->tabs();
    QComboBox* box = tab == "CH0"  ? ui->CH0TimeFrame
                     : tab == "DP" ? ui->DPtimeFrame
                     : tab == "T"  ? ui->TtimeFrame
                                   : ui->PtimeFrame;
    choose(box, index, view->get(), SLOT(onTimeFrameIndexChanged(int)));

    const sTimeFrame& frame = timeFrames[index];
    // The choice was made in one box only; the boxes on the other tabs have to follow.
    for (QComboBox* b : {ui->CH0TimeFrame, ui->DPtimeFrame, ui->TtimeFrame, ui->PtimeFrame})
        QCOMPARE(b->currentText(), QString(frame.label));
    for (const cPlot* plot : plotsOf(view->get())) {
        QCOMPARE(plot->windowSize, frame.samples);
        QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time (%1)").arg(frame.word));
        QCOMPARE(plot->axisTitle(QwtPlot::xBottom).font(), plot->axisTitleFont);
        for (int g = 0; g < plot->graphCount(); ++g) {
            QCOMPARE(samples(plot, g), 0);
            const bool keepsMaps = mode == MODE_DP && plot == (*view)->detailDisp->CH0plot;
            // The x factor is the reciprocal of the frame's unit in milliseconds: with a unit of
            // 60000 ms, a point at 30000 ms is drawn at 0.5.
            QCOMPARE(series(plot, g).xFactor, keepsMaps ? ch0Before : 1.0 / frame.unitMs);
        }
    }
    // Graph 2 is the reading in the temperature plot, after the two limit curves. Changing the
    // frame must not lose the chosen unit: in Fahrenheit 20 °C still has to map to 20 * 1.8 + 32 =
    // 68.
    const cGraphSeries& t = series((*view)->detailDisp->Tplot, 2);
    QCOMPARE(t.yFactor, double(temperatureUnits[tUnit].factor));
    QCOMPARE(t.yOffset, double(temperatureUnits[tUnit].offset));
    // The line names the frame that the CH0 box showed when the choice came.
    QVERIFY(log.text().contains(QString("cJ3ui 'J 000000': Selected time frame '%1'\n")
                                    .arg(timeFrames[tab == "CH0" ? index : from].label)));
    // endsWith also makes sure that nothing is logged after the settings are written.
    QVERIFY(log.text().endsWith("cJ3ui 'J 000000': Writing transmitter GUI settings to PC\n"));

    // From the next refresh on the plots fill again.
    (*view)->detailDisp->update();
    // Exactly one point shows that the curves were emptied by the choice and that the choice
    // itself added no point.
    QCOMPARE(samples((*view)->detailDisp->Tplot, 2), 1);
}

// The plug-in applies the stored frame again on every rebuild of its tree:
// the curves keep their history until the frame really changes.
void TestViewChoices::sameFrameAgainKeepsTheCurves() {
    auto view = viewInMode(5);
    makeLive(view->get());
    callSlot(view->get(), "onTimeFrameIndexChanged", 14);
    for (int i = 0; i < 3; ++i)
        (*view)->detailDisp->update();
    (*view)->tUnit = 1;

    // The same frame is applied again, but the temperature unit has changed in between. The
    // history must stay while the scaling is still brought up to date, as the yFactor check below
    // shows.
    callSlot(view->get(), "onTimeFrameIndexChanged", 14);
    // The last graph of each plot is a curve of readings: index 4 for CH0 and DP, 2 for T and 3
    // for P.
    for (const cPlot* plot : plotsOf(view->get()))
        QCOMPARE(samples(plot, plot->graphCount() - 1), 3);
    QCOMPARE(series((*view)->detailDisp->Tplot, 2).yFactor, double(temperatureUnits[1].factor));

    // A really different frame is the counterpart: now all of these curves must be empty.
    callSlot(view->get(), "onTimeFrameIndexChanged", 13);
    for (const cPlot* plot : plotsOf(view->get()))
        QCOMPARE(samples(plot, plot->graphCount() - 1), 0);
}

void TestViewChoices::timeFrameOutsideTable_data() {
    // Valid indexes run from 0 to 14. A combo box without a current entry reports -1, and 15 is
    // the first index past the end.
    QTest::addColumn<int>("index");
    QTest::newRow("box without entry") << -1;
    QTest::newRow("past the longest") << 15;
}

void TestViewChoices::timeFrameOutsideTable() {
    QFETCH(int, index);

    auto view = viewInMode(5);
    (*view)->setOutput(log.file());
    makeLive(view->get());
    // Entry 3 is the "2 min" frame with 1200 samples, that is 120 s at 0.1 s each. It is the state
    // that a rejected index has to leave untouched.
    callSlot(view->get(), "onTimeFrameIndexChanged", 3);
    (*view)->detailDisp->update();
    // Emptied after the valid choice, so the "2 min" line found below can only come from the
    // rejected call, which logs the frame still in force.
    log.clear();

    callSlot(view->get(), "onTimeFrameIndexChanged", index);

    for (QComboBox* b : {view->tabs()->CH0TimeFrame, view->tabs()->PtimeFrame})
        QCOMPARE(b->currentIndex(), 3);
    for (const cPlot* plot : plotsOf(view->get())) {
        QCOMPARE(plot->windowSize, 1200);
        // The single point from the refresh above is still there: a rejected index does not clear
        // the history.
        QCOMPARE(samples(plot, 0), 1);
        QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time (min)"));
    }
    QVERIFY(log.text().contains("cJ3ui 'J 000000': Selected time frame '2 min'\n"));
    // The frame stayed: nothing is written, nor said to be.
    QVERIFY2(!log.text().contains("Writing transmitter GUI settings to PC"), qPrintable(log.text()));
}

// Unit indexes that the polling thread read from a damaged store, and a
// time-frame box left without an entry, never index past a table.
void TestViewChoices::storedIndexesOutsideTables() {
    auto view = viewInMode(5);
    makeLive(view->get());
    (*view)->qUnit = 200;
    (*view)->pUnit = 12;
    (*view)->tUnit = 7;

    callSlot(view->get(), "onTimeFrameIndexChanged", 4);
    for (const cPlot* plot : plotsOf(view->get())) {
        for (int g = 0; g < plot->graphCount(); ++g) {
            // A unit index beyond its table falls back to factor 1 and offset 0, so readings are
            // drawn in their base unit unchanged.
            QCOMPARE(series(plot, g).yFactor, 1.0);
            QCOMPARE(series(plot, g).yOffset, 0.0);
        }
    }

    // The next call meets two bad inputs at once: a time-frame box with no entry and the unit
    // index -1.
    select(view->tabs()->DPtimeFrame, -1);
    callSlot(view->get(), "onPunitChange", -1);
    // The rejected -1 is not taken over, and the bad value 12 is not replaced either; the fallback
    // is applied only where the unit is used.
    QCOMPARE(int((*view)->pUnit), 12);
    const cGraphSeries& dp = series((*view)->detailDisp->DPplot, 4);
    // The time scale is a division by the frame's unit, so a missing frame would show up here as
    // an infinite, undefined or zero factor.
    QVERIFY(std::isfinite(dp.xFactor) && dp.xFactor > 0);
    QCOMPARE(dp.yFactor, 1.0);
    QCOMPARE((*view)->detailDisp->DPplot->axisTitle(QwtPlot::yLeft).text(),
             QString("Differential pressure (bar)"));
}

void TestViewChoices::tabChoiceLogged_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("caption");
    // The caption of the CH0 tab depends on the mode, so one row picks it in mode 12, where it
    // names the gas flow rate.
    QTest::newRow("static pressures") << 5 << 4 << "Static pressures";
    QTest::newRow("CH0 in gas flow (norm)") << 12 << 1 << "Gas flow rate (norm)";
    QTest::newRow("temperature") << 1 << 3 << "Temperature";
}

void TestViewChoices::tabChoiceLogged() {
    QFETCH(int, mode);
    QFETCH(int, tab);
    QFETCH(QString, caption);

    auto view = viewInMode(mode);
    (*view)->setOutput(log.file());
    makeLive(view->get());
    // The detail display is opened and refreshed before the log is cleared, so that anything
    // logged on the way stays out of the exact comparison below.
    view->bringDetailIntoSight();
    (*view)->detailDisp->update();
    log.clear();

    QTabWidget* tabs = view->tabs()->tabWidget;
    through(tabs, SIGNAL(currentChanged(int)), view->get(), SLOT(onTabChanged(int)),
            [&] { tabs->setCurrentIndex(tab); });
    // The whole log is compared, not searched, so a slot that ran twice or wrote an extra line
    // would fail.
    QCOMPARE(log.text(), QString("cJ3ui 'J 000000': Selected tab '%1'\n"
                                 "cJ3ui 'J 000000': Writing transmitter GUI settings to PC\n")
                             .arg(caption));
}

void TestViewChoices::curveOptions_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("plot");
    QTest::addColumn<bool>("checked");
    // One entry per graph of the chosen plot. For CH0 and DP these are two limits, alarm ON, alarm
    // OFF and the reading; for T two limits and the reading; for P two limits, P1 and P2.
    QTest::addColumn<QVector<bool>>("shown");
    QTest::addColumn<bool>("saved");

    QTest::newRow("CH0 limits") << "CH0showMinMax"
                                << "onCH0showMinMax" << 0 << true
                                << QVector<bool>{true, true, false, false, true} << true;
    QTest::newRow("CH0 alarm ON") << "CH0showAlarmON"
                                  << "onCH0showAlarmON" << 0 << true
                                  << QVector<bool>{false, false, true, false, true} << true;
    QTest::newRow("CH0 alarm OFF") << "CH0showAlarmOFF"
                                   << "onCH0showAlarmOFF" << 0 << true
                                   << QVector<bool>{false, false, false, true, true} << true;
    QTest::newRow("DP limits") << "DPshowMinMax"
                               << "onDPshowMinMax" << 1 << true
                               << QVector<bool>{true, true, false, false, true} << true;
    QTest::newRow("DP alarm ON") << "DPshowAlarmON"
                                 << "onDPshowAlarmON" << 1 << true
                                 << QVector<bool>{false, false, true, false, true} << true;
    QTest::newRow("DP alarm OFF") << "DPshowAlarmOFF"
                                  << "onDPshowAlarmOFF" << 1 << true
                                  << QVector<bool>{false, false, false, true, true} << true;
    QTest::newRow("T limits") << "TshowMinMax"
                              << "onTshowMinMax" << 2 << true << QVector<bool>{true, true, true} << true;
    QTest::newRow("P limits") << "PshowMinMax"
                              << "onPshowMinMax" << 3 << true << QVector<bool>{true, true, true, true}
                              << true;
    // P1 and P2 are visible from the start, so these rows untick the box. Such a change acts on
    // the plot but is not written to the stored settings.
    QTest::newRow("P1 hidden, not stored")
        << "PshowP1"
        << "onPshowP1" << 3 << false << QVector<bool>{false, false, false, true} << false;
    QTest::newRow("P2 hidden, not stored")
        << "PshowP2"
        << "onPshowP2" << 3 << false << QVector<bool>{false, false, true, false} << false;
}

void TestViewChoices::curveOptions() {
    QFETCH(QString, box);
    QFETCH(QString, slot);
    QFETCH(int, plot);
    QFETCH(bool, checked);
    QFETCH(QVector<bool>, shown);
    QFETCH(bool, saved);

    auto view = viewInMode(5);
    (*view)->setOutput(log.file());
    // The check box is found by its object name, which the first data column has to match.
    auto* check = (*view)->detailDisp->findChild<QCheckBox*>(box);
    QVERIFY(check);
    // The slot name is known only at run time, so the string that SLOT() would produce is built by
    // hand: the digit 1 followed by the signature. The array is a named variable to keep the
    // pointer from constData() valid during the call.
    const QByteArray slotSignature = "1" + slot.toLatin1() + "(bool)";
    through(check, SIGNAL(toggled(bool)), view->get(), slotSignature.constData(),
            [&] { check->setChecked(checked); });

    const std::vector<cPlot*> plots = plotsOf(view->get());
    for (int p = 0; p < 4; ++p) {
        for (int g = 0; g < plots[p]->graphCount(); ++g) {
            // These are the curves visible by default: the reading in CH0, DP and T, and both
            // pressures in P. The three plots not named in the row must still show just these, so
            // an option that reaches the wrong plot is caught.
            const bool valueCurve = (p < 2 && g == 4) || (p == 2 && g == 2) || (p == 3 && g >= 2);
            const bool expected = p == plot ? shown[g] : valueCurve;
            QVERIFY2(plots[p]->graphs[g].curve->isVisible() == expected,
                     qPrintable(QString("plot %1 graph %2").arg(p).arg(g)));
        }
    }
    // Works both ways: the line must be present in the rows that store the option and absent in
    // the others.
    QCOMPARE(log.text().contains("Writing transmitter GUI settings to PC"), saved);
}

void TestViewChoices::totaliserShownOrHidden_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden again") << false;
}

void TestViewChoices::totaliserShownOrHidden() {
    QFETCH(bool, on);

    auto view = viewInMode(5);
    (*view)->setOutput(log.file());
    Ui_detailTabs* ui = view->tabs();
    auto toggle = [&](bool state) {
        through(ui->showTotalizer, SIGNAL(toggled(bool)), view->get(), SLOT(onShowTotalizer(bool)),
                [&] { ui->showTotalizer->setChecked(state); });
    };
    // The totaliser starts hidden, and unticking an unticked box emits nothing. The "hidden again"
    // row therefore has to switch it on first.
    if (!on) toggle(true);
    log.clear();
    toggle(on);

    QCOMPARE((*view)->showTotalizer.load(), on);
    QCOMPARE(stored("Show totalizer").toBool(), on);
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // whenever a parent window is not on screen.
    QCOMPARE(!ui->resetTotlaizer->isHidden(), on);
    QCOMPARE(!ui->total->isHidden(), on);
    QCOMPARE((*view)->miniDisp->showTotal, on);
    // The choice goes into the store under its own key, without the general line about writing GUI
    // settings.
    QVERIFY(!log.text().contains("GUI settings"));
}

// ---------------------------------------------------------------------------
// Units

// DP mode, DP range 2.5 bar, output 0..2.5 bar, alarms at 2 and 1.5 bar in
// the transmitter's block: "%" shows them in percent of the range, "mbar"
// brings them back in mbar.
void TestViewChoices::percentAndBackInDpMode() {
    auto view = viewInMode(MODE_DP);
    (*view)->setOutput(log.file());
    makeLive(view->get());
    // Comes after makeLive, which has already set 71 and 73 to other values.
    setCoefficients((*view)->settings.data, "71=4 73=6");
    Ui_setup& s = view->setupForm;
    (*view)->procMode = false;
    load(s.DPmax, 2.5, 0, 10);
    // In these four boxes entry 0 is "%", so pressure units are shifted by one: entry 1 is bar
    // (unit 0) and entry 2 is mbar (unit 1).
    QComboBox* const outputUnits[] = {s.mA4unit, s.mA20unit, s.alarmONunit, s.alarmOFFunit};
    for (QComboBox* box : outputUnits)
        select(box, 1);

    // The output points and alarm levels were never loaded into their boxes, so the numbers
    // expected next must be worked out from the transmitter's block. With a range of 2.5 bar, 2
    // bar is 80 % and 1.5 bar is 60 %.
    choose(s.mA20unit, 0, view->get(), SLOT(onPunitChangeProc(int)));
    compareSpin(s.mA4, 0, 0, 100);
    compareSpin(s.mA20, 100, 0, 100);
    compareSpin(s.AlarmON, 80, 0, 100);
    compareSpin(s.alarmOFF, 60, 0, 100);
    for (QComboBox* box : outputUnits)
        QCOMPARE(box->currentIndex(), 0);
    QVERIFY((*view)->procMode);

    // Leaving percent through any one of the four boxes must move the other three as well. Box
    // entry 2 becomes pressure unit 1.
    choose(s.alarmOFFunit, 2, view->get(), SLOT(onPunitChangeProc(int)));
    QCOMPARE(int((*view)->pUnit), 1);
    QCOMPARE(stored("P unit").toInt(), 1);
    // The range and its upper limit are multiplied by 1000, from 2.5 and 10 bar. The levels are
    // then limited by the new range, and 80 % of 2500 gives 2000.
    compareSpin(s.DPmax, 2500, 0, 10000);
    compareSpin(s.mA4, 0, 0, 2500);
    compareSpin(s.mA20, 2500, 0, 2500);
    compareSpin(s.AlarmON, 2000, 0, 2500);
    compareSpin(s.alarmOFF, 1500, 0, 2500);
    for (QComboBox* box : outputUnits)
        QCOMPARE(box->currentIndex(), 2);
    QVERIFY(!(*view)->procMode && !(*view)->prevProcMode);

    // Everything else that shows a pressure follows.
    QCOMPARE(s.Pmax->value(), 10000.0);
    // These boxes have no "%" entry, so here the index equals pUnit and is 1, not 2.
    for (QComboBox* box :
         {s.P1unit, s.P2unit, s.PmaxUnit, s.DPunit, s.DropOutUnit, (*view)->miniDisp->valueFrame->unit,
          (*view)->detailDisp->DPdisp->unit, (*view)->detailDisp->P1box->unit})
        QCOMPARE(box->currentIndex(), 1);
    QCOMPARE((*view)->detailDisp->DPplot->axisTitle(QwtPlot::yLeft).text(),
             QString("Differential pressure (mbar)"));
    QCOMPARE((*view)->detailDisp->Pplot->axisTitle(QwtPlot::yLeft).text(),
             QString("Static pressures (mbar)"));
    QCOMPARE(series((*view)->detailDisp->Pplot, 3).yFactor, 1000.0);
    // The first line carries the box index 0 for "%". The choice of entry 2 then appears as the
    // plain unit index 1, without "(proc)".
    QVERIFY(log.text().contains("cJ3ui 'J 000000': Selected P unit index '0' (proc)\n"));
    QVERIFY(log.text().contains("cJ3ui 'J 000000': Selected P unit index '1'\n"));
}

// Gas flow: the reference temperature keeps its limits of -10 and 80 °C.
void TestViewChoices::referenceTemperature_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("from");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");

    // Value and limits are converted alike: 20 °C gives 68 °F, -10 gives 14 and 80 gives 176. The
    // kelvin figures in the next rows lie 273.1 above the Celsius ones.
    QTest::newRow("C to F") << 12 << 0 << 20.0 << 1 << 1 << 68.0 << 14.0 << 176.0;
    QTest::newRow("F to K") << 12 << 1 << 68.0 << 2 << 2 << 293.1 << 263.1 << 353.1;
    QTest::newRow("K to C") << 6 << 2 << 293.1 << 0 << 0 << 20.0 << -10.0 << 80.0;
    // There are three units, 0 to 2, so index 3 is refused and the value, limits and unit stay as
    // they were.
    QTest::newRow("index 3 keeps C") << 12 << 0 << 20.0 << 3 << 0 << 20.0 << -10.0 << 80.0;
}

void TestViewChoices::referenceTemperature() {
    QFETCH(int, mode);
    QFETCH(int, from);
    QFETCH(double, value);
    QFETCH(int, index);
    QFETCH(int, unit);
    QFETCH(double, shown);
    QFETCH(double, min);
    QFETCH(double, max);

    auto view = viewInMode(mode);
    makeLive(view->get());
    Ui_setup& s = view->setupForm;
    (*view)->tUnit = static_cast<std::uint8_t>(from);
    const sUnit& u = temperatureUnits[from];
    // In the gas flow modes the alarmOFF box holds the reference temperature, and its unit box
    // lists temperature units. The starting limits are -10 and 80 °C expressed in the unit of the
    // row.
    load(s.alarmOFF, value, -10 * u.factor + u.offset, 80 * u.factor + u.offset, 3);
    select(s.alarmOFFunit, from);

    callSlot(view->get(), "onTunitChange", index);

    QCOMPARE(int((*view)->tUnit), unit);
    QCOMPARE(stored("T unit").toInt(), unit);
    QVERIFY2(std::fabs(s.alarmOFF->value() - shown) < 1e-6,
             qPrintable(QString::number(s.alarmOFF->value(), 'g', 10)));
    QVERIFY2(std::fabs(s.alarmOFF->minimum() - min) < 1e-6 && std::fabs(s.alarmOFF->maximum() - max) < 1e-6,
             qPrintable(QString("%1..%2").arg(s.alarmOFF->minimum()).arg(s.alarmOFF->maximum())));
    QCOMPARE(s.alarmOFFunit->currentIndex(), unit);
    QCOMPARE((*view)->detailDisp->Tdisp->unit->currentIndex(), unit);
    QCOMPARE((*view)->detailDisp->Tbox->unit->currentIndex(), unit);
    QCOMPARE(series((*view)->detailDisp->Tplot, 2).yOffset, double(temperatureUnits[unit].offset));
    QCOMPARE((*view)->detailDisp->Tplot->axisTitle(QwtPlot::yLeft).text(),
             "Temperature (" + temperatureUnits[unit].name + ")");
}

// A maximum pressure of 16 bar does not fit the LCD in Pa, which then shows
// "0"; the way back must still find the range and drop-out of before.
void TestViewChoices::pressureUnitAndBack_data() {
    // The expected figures are the 2.5 bar range, the 16 bar maximum and the LCD reading in the
    // new unit. In Pa, for example, 2.5 bar is 250000 and 16 bar is 1600000.
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("rangeThere");
    QTest::addColumn<double>("maxThere");
    QTest::addColumn<double>("lcdThere");

    QTest::newRow("Pa, more digits on the LCD") << 2 << 250000.0 << 1600000.0 << 1600000.0;
    QTest::newRow("mbar") << 1 << 2500.0 << 16000.0 << 16000.0;
    QTest::newRow("kPa") << 3 << 250.0 << 1600.0 << 1600.0;
    QTest::newRow("MPa") << 4 << 0.25 << 1.6 << 1.6;
}

void TestViewChoices::pressureUnitAndBack() {
    QFETCH(int, unit);
    QFETCH(double, rangeThere);
    QFETCH(double, maxThere);
    QFETCH(double, lcdThere);

    // Each mode gets a fresh view, so nothing left by the first round trip can help the second.
    for (int mode : {MODE_DP, MODE_FLOW}) {
        auto view = viewInMode(mode);
        makeLive(view->get(), 16.0f);
        Ui_setup& s = view->setupForm;
        load(s.DPmax, 2.5, 0, 16);
        load(s.dropOut, 0.2, 0, 16);
        // The LCD is given the same 16 bar as the coefficient set by makeLive, so form and block
        // agree at the start.
        s.Pmax->display(16);

        choose((*view)->detailDisp->DPdisp->unit, unit, view->get(), SLOT(onPunitChange(int)));
        compareSpin(s.DPmax, rangeThere, 0, maxThere);
        QVERIFY2(std::fabs(s.Pmax->value() - lcdThere) < 1e-6, qPrintable(QString::number(s.Pmax->value())));

        choose((*view)->detailDisp->DPdisp->unit, 0, view->get(), SLOT(onPunitChange(int)));
        // Converting there and back must not lose digits to the rounding of the spin boxes. The
        // drop-out is small, so it is the first to suffer if too few decimals are kept, for
        // example as 0.02 MPa.
        compareSpin(s.DPmax, 2.5, 0, 16);
        compareSpin(s.dropOut, 0.2, 0, 16);
        QCOMPARE(s.Pmax->value(), 16.0);
        QCOMPARE(int((*view)->pUnit), 0);
    }
}

// A CH0 span of zero (a transmitter not yet read) has no level in percent:
// the boxes show no number rather than an infinite one.
void TestViewChoices::zeroSpanShowsNoLevel_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("alarmsToo");
    QTest::newRow("DP, span 0") << 1 << "onPunitChangeProc" << true;
    QTest::newRow("flow, span 0") << 5 << "onCH0unitChangeProc" << true;
    // In gas flow the alarm boxes hold no levels in percent; alarmOFF, for one, is the reference
    // temperature. They are left out of the check.
    QTest::newRow("gas flow, span 0") << 12 << "onCH0unitChangeProc" << false;
}

void TestViewChoices::zeroSpanShowsNoLevel() {
    QFETCH(int, mode);
    QFETCH(QString, slot);
    QFETCH(bool, alarmsToo);

    auto view = viewInMode(mode);
    makeLive(view->get());
    // Coefficient 91 is the span that a level is divided by, so a percentage would be a division
    // by zero.
    setCoefficients((*view)->settings.data, "91=0");
    Ui_setup& s = view->setupForm;
    (*view)->procMode = false;
    // Starting from 1.5 in three of the boxes shows that an old number is replaced and not just
    // left standing.
    for (QDoubleSpinBox* box : {s.mA4, s.mA20, s.AlarmON, s.alarmOFF})
        load(box, box == s.mA4 ? 0.0 : 1.5, 0, 10);

    callSlot(view->get(), slot.toLatin1().constData(), 0);

    QVector<QDoubleSpinBox*> levels{s.mA4, s.mA20};
    if (alarmsToo) levels << s.AlarmON << s.alarmOFF;
    for (QDoubleSpinBox* box : levels) {
        compareSpin(box, 0, 0, 100);
        // The value is a plain 0, yet the box reads "--". A spin box at its minimum shows its
        // special value text if it has one, so the missing level needs no number outside the
        // range.
        QCOMPARE(box->text(), QString("--"));
    }
    QVERIFY((*view)->procMode);
}

// Flow mode: percent, then a flow unit; the output points (10 % and 90 %
// of the span) and alarm levels of the transmitter's block come back in the
// new unit, and the CH0 displays follow.
void TestViewChoices::flowUnitConvertsFromPercent() {
    auto view = viewInMode(MODE_FLOW);
    makeLive(view->get());
    setCoefficients((*view)->settings.data, "68=2 69=2 92=4 93=20");
    Ui_setup& s = view->setupForm;
    (*view)->procMode = false;
    load(s.Qmax, 100, 0, 1000000000, 1);
    // Entry 0 is "%" here too, so entry 1 is flow unit 0, l/min, and entry 3 is unit 2, l/h.
    for (QComboBox* box : {s.mA4unit, s.mA20unit, s.alarmONunit, s.alarmOFFunit})
        select(box, 1);

    choose(s.mA4unit, 0, view->get(), SLOT(onCH0unitChangeProc(int)));
    compareSpin(s.mA4, 10, 0, 100);
    compareSpin(s.AlarmON, 80, 0, 100);

    // Entry 3 is l/h: 100 l/min is 6000 l/h.
    choose(s.mA20unit, 3, view->get(), SLOT(onCH0unitChangeProc(int)));
    QCOMPARE(int((*view)->qUnit), 2);
    QCOMPARE(stored("Q unit").toInt(), 2);
    // The full scale is multiplied by 60, but the upper limit of its box stays at 1000000000,
    // unlike the limit of DPmax, which follows the pressure unit.
    compareSpin(s.Qmax, 6000, 0, 1000000000);
    // Each level is its percentage of the new full scale: 10 % of 6000 is 600, 90 % is 5400, and
    // the alarms at 80 % and 70 % give 4800 and 4200.
    compareSpin(s.mA4, 600, 0, 6000);
    compareSpin(s.mA20, 5400, 0, 6000);
    compareSpin(s.AlarmON, 4800, 0, 6000);
    compareSpin(s.alarmOFF, 4200, 0, 6000);
    for (QComboBox* box : {s.mA4unit, s.mA20unit, s.alarmONunit, s.alarmOFFunit})
        QCOMPARE(box->currentIndex(), 3);
    // Displays without a "%" entry take the unit index itself, 2.
    for (QComboBox* box :
         {s.QmaxUnit, (*view)->miniDisp->valueFrame->unit, (*view)->detailDisp->CH0disp->unit,
          (*view)->detailDisp->CH0box->unit, (*view)->detailDisp->minFlowBox->unit})
        QCOMPARE(box->currentIndex(), 2);
    QCOMPARE(series((*view)->detailDisp->CH0plot, 4).yFactor, 60.0);
    QVERIFY(!(*view)->procMode && !(*view)->prevProcMode);
    QVERIFY(s.gasMode->isHidden() && s.gasMode->text().isEmpty());
}

// ---------------------------------------------------------------------------

// The user presses "Reset totalizer" while the polling thread is in the
// middle of adding a reading to the total: the reset must still take.
void TestViewChoices::totaliserResetDuringAddition() {
    HostWindow host;
    StreamCapture simLog;
    jsim::Options options;
    jsim::TransmitterConfig config;
    config.mode = MODE_FLOW;
    options.transmitters.push_back(config);
    options.log = simLog.file();
    options.linkPath = portlink::next();
    // Declared and started before the view, which opens the simulator's link as its port and,
    // being destroyed first, never outlives it.
    jsim::Simulator sim(options);
    QVERIFY(sim.start());

    // Every reading covers one minute of the test's clock; the clock stops
    // once the reset has been pressed, so that nothing is added after it.
    // (Declared before the view: its thread uses them until it stops.)
    constexpr int resetStep = 12;
    // These are written on the polling thread and read on the test's thread, hence atomics. The -1
    // in totalBefore marks a total not yet taken.
    std::atomic<long long> now{0};
    std::atomic<int> step{0};
    std::atomic<bool> pressed{false};
    std::atomic<float> totalBefore{-1.0f};
    QSemaphore clicked;

    auto view = viewInMode(MODE_FLOW, host.get(), sim.linkPath().c_str());
    Ui_detailTabs* ui = view->tabs();
    // The totaliser is switched on first, since its reset button is hidden until then.
    through(ui->showTotalizer, SIGNAL(toggled(bool)), view->get(), SLOT(onShowTotalizer(bool)),
            [&] { ui->showTotalizer->setChecked(true); });

    (*view)->pollPause = [](int) {};
    // The simulator may answer late on a loaded machine: not a lost transmitter.
    (*view)->leastReplyTimeoutMs = 1500;
    (*view)->pollClockMs = [&]() -> long long {
        // Runs on the polling thread at every reading of the clock. Calls 1 to 11 each move it on
        // by 60000 ms, up to 660000. Call 12 presses the button and returns 720000, and from then
        // on the clock stands still at 720000.
        const int n = ++step;
        if (pressed) return now;
        if (n < resetStep) return now += 60000;
        // Read before the click is posted, so it holds the sum that the reset has to remove.
        totalBefore = (*view)->totalVolume.load();
        // qApp lives on the GUI thread, so the queued call makes the click happen there, as a
        // user's would, while the polling thread waits inside its clock call.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                through(ui->resetTotlaizer, SIGNAL(clicked()), view->get(), SLOT(onResetTotalizer()),
                        [&] { ui->resetTotlaizer->click(); });
                clicked.release();
            },
            Qt::QueuedConnection);
        // Holds the polling thread until the click has been handled, which places the reset in the
        // middle of its work. The time limit keeps a stalled event loop from blocking the thread
        // for good.
        clicked.tryAcquire(1, 60000);
        pressed = true;
        // The clock moves on once more, so the interrupted reading still has a minute to add after
        // the reset.
        return now += 60000;
    };
    (*view)->startHandler(THREAD_HANDLER, view->get(), "");

    // The QTRY macros run the event loop while they wait, and the posted click depends on that.
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);

    // Without a total above zero beforehand, the final zero would prove nothing.
    QVERIFY2(totalBefore > 0.0f, "the polling thread counted nothing before the reset");
    // Polled rather than compared at once, because the polling thread may still be finishing its
    // addition when the click has already returned.
    QTRY_COMPARE_WITH_TIMEOUT((*view)->totalVolume.load(), 0.0f, 60000);
    // Readings keep coming, and with the clock stopped they add nothing.
    const int stepsAfterReset = step;
    // At least three more clock readings must pass, so that an old sum written back late would be
    // seen in the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(step > stepsAfterReset + 2, 30000);
    QCOMPARE((*view)->totalVolume.load(), 0.0f);
    (*view)->stopAndWait();
}

// The .moc file is included at the end because the class with Q_OBJECT is defined in this source
// file and not in a header.
PELVORA_TEST_MAIN_GUI(TestViewChoices)
#include "tst_viewchoices.moc"
