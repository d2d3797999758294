// The detailed display built on a transmitter filled by hand: its object
// tree and unit boxes, the alarm rows by type, the texts of a refresh in each
// mode and unit choice, values that a zero span makes non-finite, the plots
// fed once per refresh and redrawn only while they can be seen, and the
// texts of a display out of sight, set when it comes into sight.

#include "cdatadisp.h"
#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3ui.h"
#include "cplot.h"
#include "j3block.h"
#include "testmain.h"
#include "transmitterfixture.h"
#include "units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include <qwt_plot_curve.h>

#include <iterator>
#include <memory>

namespace {

// The colour that refresh() expects on the four mA labels when the current is held at a limit or
// is not a finite number; otherwise they are dark green.
const QColor alarmRed(225, 58, 62);

// The reference transmitter with readings on every channel the plots show.
std::unique_ptr<cJ3ui> makeDetailedTransmitter(int mode, int type) {
    // The readings tell the sources apart in the plots: the temperature curve gives 25, the mean
    // of 20 and 30, and the last pressure curve gives 1, which is P2 and not the 3 of P1.
    auto view = makeTransmitter(mode, type);
    sTransmitterData& data = view->settings.data;
    data.channels[CHANNEL_P1] = 3.0f;
    data.channels[CHANNEL_P2] = 1.0f;
    data.channels[CHANNEL_TOB1] = 20.0f;
    data.channels[CHANNEL_TOB2] = 30.0f;
    return view;
}

// Keeps the order of the box and any repeated entry, so a box filled twice over compares as a list
// twice as long.
QStringList entries(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The table carries no length of its own, so count must not go past its rows; unitBoxes() asks for
// 10 flow, 10 pressure and 3 temperature units.
QStringList names(const sUnit* table, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << table[i].name;
    return list;
}

// Names the Active group outright, so the answer does not change when the window loses focus or
// the display is disabled, either of which switches the palette's current group.
QColor textColour(const QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

// Counts what the ring of one curve holds now, not what was ever fed to it, so a plot that is
// emptied or restarted shows up as a smaller number.
int samples(const cPlot* plot, int graph) {
    return plot->graphs[static_cast<size_t>(graph)].series->ring.size();
}

// What a refresh shows is set on the widgets while the user can see them.
void bringIntoSight(QWidget& parent, cDetailDisp& disp) {
    // Both calls are needed: a child is visible only while its parent is, and disp may have been
    // hidden on its own. The show event is delivered within show(), so the tests can read the
    // labels straight afterwards without running the event loop.
    parent.show();
    disp.show();
}

} // namespace

// Each test builds its own view and display, so none depends on what another left behind. Tests
// call update() themselves in place of a timer and first replace currentSecond, which keeps the
// blinking of an alarm off the real clock. A slot ending in _data supplies rows, and Qt Test runs
// the slot of the same name once for each.
class tst_cdetaildisp : public QObject {
    Q_OBJECT

  private slots:
    void construction();
    void overviewTitlesInSwedish();
    void unitBoxes_data();
    void unitBoxes();
    void alarmRows_data();
    void alarmRows();
    void refresh_data();
    void refresh();
    void offlineClearsWithoutSamples();
    void plotsFedOncePerRefresh();
    void plotsFollowEveryChangeOfTheBlock_data();
    void plotsFollowEveryChangeOfTheBlock();
    void timeAxisAfterFiftyDays();
    void busyRestartsPlots();
    void plotsRedrawOnlyWhileShown();
    void newReadingLeavesTheTabsUnpainted();
    void alarmBlinksPerDisplay();
    void outOfSightShowsLastRefresh();
};

// Looks at the display as its constructor leaves it, before a refresh and before it is shown.
void tst_cdetaildisp::construction() {
    // The order of these three locals matters. disp is a child of parent and a local too, so it
    // must be destroyed first and leave the parent's list before the parent deletes its children.
    // It also has to go before the view, to which it was given a bare pointer.
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    QVERIFY(disp.isHidden());
    QCOMPARE(disp.objectName(), QString("Jui"));
    QCOMPARE(disp.ui->tabWidget->currentIndex(), 0);
    // The value curves come last in each plot: index 4 of 5 for CH0 and DP, 2 of 3 for T, and 2
    // and 3 of 4 for the two pressures. The tests below pick their curves by these indices.
    QCOMPARE(disp.CH0plot->graphCount(), 5);
    QCOMPARE(disp.DPplot->graphCount(), 5);
    QCOMPARE(disp.Tplot->graphCount(), 3);
    QCOMPARE(disp.Pplot->graphCount(), 4);
    QCOMPARE(disp.CH0plot->name, std::string("J 000000 CH0"));
    QCOMPARE(disp.CH0box->dataBox->title(), QString("Flow"));
    QCOMPARE(disp.TPcoeffBox->dataBox->title(), QString("TP Coeffs"));
    QCOMPARE(disp.ui->OVgl->itemAtPosition(0, 0)->widget(), disp.CH0box->widget);
    QCOMPARE(disp.ui->OVgl->itemAtPosition(2, 2)->widget(), disp.Tbox->widget);
    // indexOf() returns -1 for a widget that is not in the layout, so these lines prove that the
    // widget was added as well as where.
    QCOMPARE(disp.ui->CH0vl->indexOf(disp.CH0disp), 2);
    QCOMPARE(disp.ui->Pvl->indexOf(disp.P1disp), 2);
    QCOMPARE(disp.ui->Pvl->indexOf(disp.P2disp), 4);
    QCOMPARE(disp.ui->ch0hl->indexOf(disp.CH0plot), 0);
    QVERIFY(disp.ui->PshowP1->isChecked());
    QVERIFY(disp.ui->PshowP2->isChecked());
    QCOMPARE(textColour(disp.ui->PshowP1), QColor(0, 128, 0));
    // Just the Active colour of the box texts is replaced; the Inactive one must still equal that
    // of a plain widget.
    QCOMPARE(disp.ui->PshowP2->palette().color(QPalette::Inactive, QPalette::WindowText),
             QWidget().palette().color(QPalette::Inactive, QPalette::WindowText));

    // Only the value curves show; min/max and alarm curves wait for their boxes.
    const std::vector<std::pair<cPlot*, std::vector<bool>>> shown = {
        {disp.CH0plot, {false, false, false, false, true}},
        {disp.DPplot, {false, false, false, false, true}},
        {disp.Tplot, {false, false, true}},
        {disp.Pplot, {false, false, true, true}},
    };
    // One entry per plot with one flag per curve. The inner loop runs to graphCount(), so a new
    // curve needs its flag here too, or the list is read past its end.
    for (const auto& [plot, visible] : shown) {
        // The placeholder stands until a refresh names the quantity, for example "Flow rate
        // (l/min)" in refresh().
        QCOMPARE(plot->axisTitle(QwtPlot::yLeft).text(), QString("--"));
        QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QString("Time"));
        // family() returns the name that was asked for, not the font the platform found for it, so
        // this holds on a machine without the font.
        QCOMPARE(plot->axisTitleFont.family(), QString("MS Shell Dlg 2"));
        for (int i = 0; i < plot->graphCount(); ++i)
            QCOMPARE(plot->graphs[static_cast<size_t>(i)].curve->isVisible(), bool(visible[size_t(i)]));
        QCOMPARE(plot->canvasBackground().color(), QColor(0, 0, 0));
    }
    // Mode 5 makes CH0 a flow, drawn in cyan; unitBoxes() expects green for the pressure of mode
    // 1.
    QCOMPARE(disp.CH0plot->graphs[4].curve->pen().color(), QColor(Qt::cyan));

    // Writes to the list held by the display. The table flowUnits must keep its first entry, so
    // the two may not share storage.
    disp.flowUnitList[0] = "changed";
    QCOMPARE(flowUnits[0].name, QString("l/min"));
}

// Mode 1 is the odd one out: CH0 is then a pressure and takes the names of the pressure table,
// while modes 5 and 12 take those of the flow table.
void tst_cdetaildisp::unitBoxes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("pressureForCH0");
    QTest::newRow("DP") << 1 << true;
    QTest::newRow("flow") << 5 << false;
    QTest::newRow("gas norm") << 12 << false;
}

// Compares each unit box with the table that its quantity belongs to.
void tst_cdetaildisp::unitBoxes() {
    QFETCH(int, mode);
    QFETCH(bool, pressureForCH0);
    QWidget parent;
    auto view = makeDetailedTransmitter(mode, 1);
    cDetailDisp disp(&parent, view.get());
    const QStringList flow = names(flowUnits, 10);
    const QStringList pressure = names(pressureUnits, 10);
    const QStringList temperature = names(temperatureUnits, 3);
    const QStringList ch0 = pressureForCH0 ? pressure : flow;

    // The second call has to replace the entries of the first; if it appended, a pressure box
    // would hold 20 names instead of 10.
    disp.fillUnitBoxes();
    disp.fillUnitBoxes();

    // These three follow the mode together, since the flow box and the smallest measurable flow
    // share the unit of CH0.
    QCOMPARE(entries(disp.CH0disp->unit), ch0);
    QCOMPARE(entries(disp.CH0box->unit), ch0);
    QCOMPARE(entries(disp.minFlowBox->unit), ch0);
    for (QComboBox* box : {disp.DPdisp->unit, disp.P1disp->unit, disp.P2disp->unit, disp.DPbox->unit,
                           disp.P1box->unit, disp.P2box->unit})
        QCOMPARE(entries(box), pressure);
    QCOMPARE(entries(disp.Tdisp->unit), temperature);
    QCOMPARE(entries(disp.Tbox->unit), temperature);
    // Values with no choice of unit still hold one entry in their box, "mA" or "--".
    QCOMPARE(entries(disp.analogOutBox->unit), QStringList{"mA"});
    QCOMPARE(entries(disp.turndownBox->unit), QStringList{"--"});
    QCOMPARE(entries(disp.TPcoeffBox->unit), QStringList{"--"});
    QCOMPARE(disp.CH0plot->graphs[4].curve->pen().color(),
             pressureForCH0 ? QColor(Qt::green) : QColor(Qt::cyan));
}

// The alarm rows show for type 1 once initialisation is over and stay hidden in every other row
// here. The captions follow the type alone: types 2 and 3 read "Pc:" and "Tc:" although their rows
// are hidden.
void tst_cdetaildisp::alarmRows_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("initialising");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("onCaption");
    QTest::addColumn<QString>("offCaption");
    QTest::newRow("type 1") << 1 << false << true << "Alarm ON:"
                            << "Alarm OFF:";
    QTest::newRow("type 1 initialising") << 1 << true << false << "Alarm ON:"
                                         << "Alarm OFF:";
    QTest::newRow("type 0") << 0 << false << false << "Alarm ON:"
                            << "Alarm OFF:";
    QTest::newRow("type 2") << 2 << false << false << "Pc:"
                            << "Tc:";
    QTest::newRow("type 3") << 3 << false << false << "Pc:"
                            << "Tc:";
}

void tst_cdetaildisp::alarmRows() {
    QFETCH(int, type);
    QFETCH(bool, initialising);
    QFETCH(bool, shown);
    QWidget parent;
    auto view = makeDetailedTransmitter(5, type);
    // Set before the display is built, because the rows are checked with no refresh in between.
    view->initialising = initialising;
    cDetailDisp disp(&parent, view.get());
    // Takes widgets from all four tabs. The casts give the braced list a single element type,
    // without which the loop would not compile. isHidden() is asked because the display is not
    // shown here, so isVisible() would be false for every widget.
    for (QWidget* w :
         {static_cast<QWidget*>(disp.ui->CH0alarmON), static_cast<QWidget*>(disp.ui->DPalarmOFF),
          static_cast<QWidget*>(disp.ui->TalarmONlabel), static_cast<QWidget*>(disp.ui->PlastAlarm),
          static_cast<QWidget*>(disp.ui->CH0showAlarmON), static_cast<QWidget*>(disp.ui->DPshowAlarmOFF)})
        QCOMPARE(!w->isHidden(), shown);
    QTEST(disp.ui->CH0alarmOnLabel->text(), "onCaption");
    QTEST(disp.ui->PalarmOFFlabel->text(), "offCaption");
    QCOMPARE(disp.ui->CH0alarmON->text(), QString("--"));
    QCOMPARE(disp.ui->CH0mA->text(), QString("--"));
}

// The values of a row are streamed in the order of the columns, so a new column needs a value at
// the same place in each row. The expected texts follow from the coefficients in
// makeTransmitter().
void tst_cdetaildisp::refresh_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("qUnit");
    QTest::addColumn<int>("pUnit");
    QTest::addColumn<QString>("coefficients");
    QTest::addColumn<float>("ch0");
    QTest::addColumn<QString>("tabText");
    QTest::addColumn<bool>("tabEnabled");
    QTest::addColumn<QString>("axisTitle");
    QTest::addColumn<QString>("ch0AlarmOn");
    QTest::addColumn<QString>("dpAlarmOff");
    QTest::addColumn<QString>("coefficientValues");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("currentRed");
    QTest::addColumn<QString>("dpMaxText");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("ch0Percent");

    // CH0 is 5 of 0..10, that is 50 %, so the current is 4 + 0.5 * 16 = 12 mA. Switching level 8
    // is 80 % of the maximum flow of 100, hence 80 l/min. Level 7 is 70 l/min, and the DP text
    // 4900 is 70 squared.
    QTest::newRow("flow") << 5 << 1 << 0 << 0 << "" << 5.0f << "Flow rate" << true << "Flow rate (l/min)"
                          << "80 l/min"
                          << "4900 bar"
                          << ""
                          << "12.00 mA" << false << "Max: 100"
                          << "Total: 0 l"
                          << "50 %";
    // 80 l/min times 60 is 4800 l/h, and bar to mbar multiplies by 1000, so 4900 becomes 4900000
    // and the maximum of 100 becomes 100000. The total stays in litres.
    QTest::newRow("flow in l/h, DP in mbar")
        << 5 << 1 << 2 << 1 << "" << 5.0f << "Flow rate" << true << "Flow rate (l/h)"
        << "4800 l/h"
        << "4900000 mbar"
        << ""
        << "12.00 mA" << false << "Max: 100000"
        << "Total: 0 l"
        << "50 %";
    // In mode 1 CH0 is itself a pressure, so level 8 is 8 bar or 8000 mbar and the flow unit has
    // no say. The flow tab keeps its text but is disabled, and its plot keeps the "--" as axis
    // title.
    QTest::newRow("DP in mbar") << 1 << 1 << 0 << 1 << "" << 5.0f << "Flow rate" << false << "--"
                                << "8000 mbar"
                                << "7000 mbar"
                                << ""
                                << "12.00 mA" << false << "Max: 10000"
                                << "Total: 0 l"
                                << "50 %";
    // The reference values come from coefficients 106 and 105: 1.01325 bar, shown with four digits
    // in the alarm text, and 300 - 273.15 = 26.85 degrees. Mode 12 below expects the same.
    QTest::newRow("gas abs: reference values")
        << 6 << 1 << 0 << 0 << "" << 5.0f << "Gas flow rate (abs)" << true << "Gas flow rate (abs) (l/min)"
        << "1.013 l/min"
        << "4900 bar" << QString::fromUtf8("1.01325 bar\n26.85 \u00B0 C") << "12.00 mA" << false << "Max: 100"
        << "Total: 0 l"
        << "50 %";
    QTest::newRow("gas norm") << 12 << 1 << 0 << 0 << "" << 5.0f << "Gas flow rate (norm)" << true
                              << "Gas flow rate (norm) (l/min)"
                              << "1.013 l/min"
                              << "4900 bar" << QString::fromUtf8("1.01325 bar\n26.85 \u00B0 C") << "12.00 mA"
                              << false << "Max: 100"
                              << "Total: 0 l"
                              << "50 %";
    // A reading of -5 would give 4 - 0.5 * 16 = -4 mA. The text stops at 3.70 and turns red, and
    // the percentage stops at 0.
    QTest::newRow("current clamped low")
        << 5 << 1 << 0 << 0 << "" << -5.0f << "Flow rate" << true << "Flow rate (l/min)"
        << "80 l/min"
        << "4900 bar"
        << ""
        << "3.70 mA" << true << "Max: 100"
        << "Total: 0 l"
        << "0 %";
    // A reading of 25 would give 4 + 2.5 * 16 = 44 mA. The text stops at 21.00 and the percentage
    // at 100.
    QTest::newRow("current clamped high")
        << 5 << 1 << 0 << 0 << "" << 25.0f << "Flow rate" << true << "Flow rate (l/min)"
        << "80 l/min"
        << "4900 bar"
        << ""
        << "21.00 mA" << true << "Max: 100"
        << "Total: 0 l"
        << "100 %";
    // The two alarm texts keep the "--" of the constructor; the other texts are those of the
    // "flow" row.
    QTest::newRow("type 0: alarm texts untouched")
        << 5 << 0 << 0 << 0 << "" << 5.0f << "Flow rate" << true << "Flow rate (l/min)"
        << "--"
        << "--"
        << ""
        << "12.00 mA" << false << "Max: 100"
        << "Total: 0 l"
        << "50 %";
    // With 91 and 93 at 0 both spans run from 0 to 0, and dividing by them gives no finite number.
    // The alarm texts then read "--" before their unit, while the current drops its unit too and
    // turns red.
    QTest::newRow("zero spans: non-finite")
        << 5 << 1 << 0 << 0 << "91=0 93=0" << 5.0f << "Flow rate" << true << "Flow rate (l/min)"
        << "-- l/min"
        << "-- bar"
        << ""
        << "--" << true << "Max: 0"
        << "Total: 0 l"
        << "0 %";
}

void tst_cdetaildisp::refresh() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(QString, coefficients);
    QFETCH(float, ch0);
    QFETCH(bool, tabEnabled);
    QFETCH(bool, currentRed);
    QWidget parent;
    auto view = makeDetailedTransmitter(mode, type);
    QFETCH(int, qUnit);
    QFETCH(int, pUnit);
    // Units, coefficients and reading are in place before the display exists, so its constructor
    // and its refresh see the same state.
    view->qUnit = std::uint8_t(qUnit);
    view->pUnit = std::uint8_t(pUnit);
    // Goes on top of the fixture's list, so a row names just the coefficients that differ, as
    // "91=0 93=0" does.
    setCoefficients(view->settings.data, coefficients);
    view->settings.data.channels[CHANNEL_CH0] = ch0;
    cDetailDisp disp(&parent, view.get());
    // An alarm lights up in even seconds, so a fixed odd one keeps the colours below the same on
    // each run.
    disp.currentSecond = [] { return 1; };
    bringIntoSight(parent, disp);

    disp.update();

    QVERIFY(disp.isEnabled());
    QTEST(disp.ui->tabWidget->tabText(1), "tabText");
    QCOMPARE(disp.ui->tabWidget->isTabEnabled(1), tabEnabled);
    QTEST(disp.CH0plot->axisTitle(QwtPlot::yLeft).text(), "axisTitle");
    QTEST(disp.ui->CH0alarmON->text(), "ch0AlarmOn");
    QTEST(disp.ui->DPalarmOFF->text(), "dpAlarmOff");
    QTEST(disp.TPcoeffBox->max->text(), "coefficientValues");
    // The two reference values need two lines of text, which go into the max label; the LCD is
    // hidden for this box.
    QVERIFY(disp.TPcoeffBox->LCDvalue->isHidden());
    // The four tabs repeat the one output current, so text and colour must agree on each of them.
    for (QLabel* label : {disp.ui->CH0mA, disp.ui->DPmA, disp.ui->TmA, disp.ui->PmA}) {
        QTEST(label->text(), "current");
        QCOMPARE(textColour(label), currentRed ? alarmRed : QColor(Qt::darkGreen));
    }
    QTEST(disp.DPdisp->maxLabel->text(), "dpMaxText");
    QTEST(disp.ui->total->text(), "total");
    // The percentage of CH0 is left out in mode 1, so the "50 %" in that row is not compared.
    if (mode != 1) QTEST(disp.CH0disp->percentLabel->text(), "ch0Percent");
    // The title of the box stays "Flow" in each mode, unlike the text of the tab; being enabled or
    // not is what tells the modes apart.
    QCOMPARE(disp.CH0box->dataBox->title(), QString("Flow"));
    QCOMPARE(disp.CH0box->dataBox->isEnabled(), mode != 1);
    QCOMPARE(disp.TPcoeffBox->dataBox->isEnabled(), mode == 6 || mode == 12);
}

void tst_cdetaildisp::offlineClearsWithoutSamples() {
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    bringIntoSight(parent, disp);
    disp.update();
    QCOMPARE(disp.ui->CH0mA->text(), QString("12.00 mA"));
    // A marker, since "--" could not tell a label that was reset from one that was left alone.
    disp.ui->CH0lastAlarm->setText("kept");

    view->online = false;
    disp.update();

    QVERIFY(!disp.isEnabled());
    QCOMPARE(disp.ui->CH0mA->text(), QString("--"));
    QCOMPARE(disp.ui->DPAlarmON->text(), QString("--"));
    QCOMPARE(disp.ui->PlastAlarm->text(), QString("--"));
    QCOMPARE(disp.ui->CH0lastAlarm->text(), QString("kept"));
    // The online refresh had put a sample into each curve, so 0 means that going offline empties
    // the rings and does not just stop feeding them.
    for (cPlot* plot : {disp.CH0plot, disp.DPplot, disp.Tplot, disp.Pplot})
        for (int i = 0; i < plot->graphCount(); ++i)
            QCOMPARE(samples(plot, i), 0);
}

// The display is not shown in this test: the plots are fed whether or not someone can see them.
void tst_cdetaildisp::plotsFedOncePerRefresh() {
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    for (int i = 0; i < 3; ++i)
        disp.update();
    for (cPlot* plot : {disp.CH0plot, disp.DPplot, disp.Tplot, disp.Pplot})
        for (int i = 0; i < plot->graphCount(); ++i)
            QCOMPARE(samples(plot, i), 3);
    const cSampleRing& main = disp.CH0plot->graphs[4].series->ring;
    // Samples lie 100 ms apart and start at 0, so the third stands at 200. Its value is 50, as a
    // CH0 of 5 in 0..10 is half of the maximum flow of 100.
    QCOMPARE(main.time(2), 200.0);
    QCOMPARE(main.value(2), 50.0f);
    QCOMPARE(disp.Tplot->graphs[2].series->ring.value(0), 25.0f);
    QCOMPARE(disp.Pplot->graphs[3].series->ring.value(0), 1.0f);

    // In DP mode the CH0 plot keeps what it had and gets nothing new.
    view->settings.data.setMode(MODE_DP);
    disp.update();
    disp.update();
    // The change of mode has emptied the curves: the DP plot holds the 2 samples fed since then
    // and not 5, and the CH0 plot, which DP mode does not feed, holds none.
    QCOMPARE(samples(disp.CH0plot, 4), 0);
    QCOMPARE(samples(disp.DPplot, 4), 2);
}

// The figures are worked out again only when the block changed: a change of
// any reading or coefficient they use shows in the next refresh's samples,
// the same that a display new to this block plots.
void tst_cdetaildisp::plotsFollowEveryChangeOfTheBlock_data() {
    // Each row changes one input to a value other than the fixture's, for instance CH0 from 5 to
    // 7.5 or the maximum flow from 100 to 250.
    QTest::addColumn<int>("channel"); // -1: a coefficient
    QTest::addColumn<int>("coefficient");
    QTest::addColumn<float>("value");
    QTest::newRow("CH0") << int(CHANNEL_CH0) << 0 << 7.5f;
    QTest::newRow("P1") << int(CHANNEL_P1) << 0 << 4.0f;
    QTest::newRow("P2") << int(CHANNEL_P2) << 0 << 2.5f;
    QTest::newRow("TOB1") << int(CHANNEL_TOB1) << 0 << 40.0f;
    QTest::newRow("TOB2") << int(CHANNEL_TOB2) << 0 << 10.0f;
    QTest::newRow("maximum flow") << -1 << 110 << 250.0f;
    QTest::newRow("alarm on level") << -1 << 72 << 3.0f;
    QTest::newRow("CH0 gain") << -1 << 71 << 2.0f;
}

void tst_cdetaildisp::plotsFollowEveryChangeOfTheBlock() {
    QFETCH(int, channel);
    QFETCH(int, coefficient);
    QFETCH(float, value);
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    // After two refreshes the second has already run on an unchanged block, so figures kept from
    // the first would be in use when the change comes.
    disp.update();
    disp.update();

    sTransmitterData& data = view->settings.data;
    if (channel >= 0)
        data.channels[channel] = value;
    else
        setCoefficientValue(data, coefficient, value);
    disp.update();
    // Built after the change, this display has no earlier figures to fall back on and so gives the
    // values to compare with.
    cDetailDisp fresh(&parent, view.get());
    fresh.currentSecond = [] { return 1; };
    fresh.update();

    const cPlot* plots[] = {disp.CH0plot, disp.DPplot, disp.Tplot, disp.Pplot};
    const cPlot* freshPlots[] = {fresh.CH0plot, fresh.DPplot, fresh.Tplot, fresh.Pplot};
    bool changed = false;
    for (size_t p = 0; p < std::size(plots); ++p) {
        for (int i = 0; i < plots[p]->graphCount(); ++i) {
            const cSampleRing& ring = plots[p]->graphs[static_cast<size_t>(i)].series->ring;
            // Still three samples: a changed reading or coefficient does not restart the plots as
            // a change of mode does.
            QCOMPARE(ring.size(), 3);
            QCOMPARE(ring.value(2), freshPlots[p]->graphs[static_cast<size_t>(i)].series->ring.value(0));
            // Sample 1 was taken before the change and sample 2 after it. Without one curve that
            // differs, the comparison above would also pass for an input that no curve uses.
            changed = changed || ring.value(2) != ring.value(1);
        }
    }
    QVERIFY(changed);
}

// Past 49.7 days of refreshes the time axis goes on counting.
void tst_cdetaildisp::timeAxisAfterFiftyDays() {
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    // Ten refreshes a second for 50 days are 43,200,000, which still fits 32 bits; it is the time
    // of 4,320,000,000 ms that passes 2^32 = 4,294,967,296. The counters are set directly, so the
    // test need not make these refreshes.
    const std::uint64_t fiftyDays = 50ull * 24 * 3600 * 10;
    for (std::uint64_t& count : disp.sampleCount)
        count = fiftyDays;
    disp.update();
    disp.update();
    const cSampleRing& main = disp.CH0plot->graphs[4].series->ring;
    QCOMPARE(main.time(0), double(fiftyDays) * 100.0);
    QCOMPARE(main.time(1), double(fiftyDays + 1) * 100.0);
    QCOMPARE(disp.Tplot->graphs[2].series->ring.time(1), double(fiftyDays + 1) * 100.0);
}

// While coefficients are being read the display is disabled and its plots start over. The busy
// refresh itself leaves one sample at time 0, unlike an offline one, which leaves none; the next
// refresh goes on at 100.
void tst_cdetaildisp::busyRestartsPlots() {
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    disp.update();
    disp.update();
    view->readingCoefficients = true;
    disp.update();
    QVERIFY(!disp.isEnabled());
    QCOMPARE(samples(disp.DPplot, 4), 1);
    QCOMPARE(disp.DPplot->graphs[4].series->ring.time(0), 0.0);
    view->readingCoefficients = false;
    disp.update();
    QVERIFY(disp.isEnabled());
    QCOMPARE(samples(disp.DPplot, 4), 2);
    QCOMPARE(disp.DPplot->graphs[4].series->ring.time(1), 100.0);
}

namespace {

// Counts the paints of a plot's canvas, which a redraw causes.
class tPaintCounter : public QObject {
  public:
    // Returns false so that the event still reaches the watched widget, which paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    // Set back to 0 by the tests between their phases, after pending events have been handled.
    int paints = 0;
};

} // namespace

void tst_cdetaildisp::plotsRedrawOnlyWhileShown() {
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(nullptr, view.get());
    disp.currentSecond = [] { return 1; };
    // With no parent the display is a window of its own. Tab 2 holds the DP plot and must be the
    // current one, as a plot on another tab would stay unseen even in an open window.
    disp.resize(900, 600);
    disp.ui->tabWidget->setCurrentIndex(2);
    tPaintCounter counter;
    disp.DPplot->canvas()->installEventFilter(&counter);

    disp.update();
    // Delivers any paint that is waiting; without it a count of 0 would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    QCOMPARE(samples(disp.DPplot, 4), 1);

    disp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&disp));
    // Showing the window paints the canvas too, so those paints are taken in before the count
    // restarts.
    QCoreApplication::processEvents();
    counter.paints = 0;
    disp.update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 30000);

    disp.hide();
    QCoreApplication::processEvents();
    counter.paints = 0;
    disp.update();
    disp.update();
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    // One sample per refresh, hidden or shown: 1 before the window opened, 1 while it was open and
    // 2 after it was hidden.
    QCOMPARE(samples(disp.DPplot, 4), 4);
}

void tst_cdetaildisp::newReadingLeavesTheTabsUnpainted() {
    // A new reading changes the texts and bars of the overview; the tab
    // widget would lay out and repaint all of itself, the tab bar included,
    // for each of them.
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    tPaintCounter tabBar;
    disp.ui->tabWidget->tabBar()->installEventFilter(&tabBar);
    // Shows that a new reading has really reached the screen, without which an unpainted tab bar
    // would mean little.
    tPaintCounter lcd;
    disp.CH0box->LCDvalue->installEventFilter(&lcd);
    parent.resize(1000, 700);
    // A first reading of two digits, there when the display comes into
    // sight: the texts after it keep their sizes.
    view->settings.data.channels[CHANNEL_CH0] = 1.5f;
    disp.update();
    bringIntoSight(parent, disp);
    // Settled: a window made active late would repaint the tab bar.
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    QTRY_VERIFY_WITH_TIMEOUT(tabBar.paints > 0 && lcd.paints > 0, 30000);
    QCoreApplication::processEvents();
    tabBar.paints = 0;

    // The flows are 25, 40 and 65 l/min, with two digits each like the 15 of the first reading, so
    // the width of the texts does not change.
    for (float ch0 : {2.5f, 4.0f, 6.5f}) {
        lcd.paints = 0;
        view->settings.data.channels[CHANNEL_CH0] = ch0;
        disp.update();
        QTRY_VERIFY_WITH_TIMEOUT(lcd.paints > 0, 30000);
        // Gives a late paint of the tab bar the chance to arrive before the next reading and the
        // final check.
        QCoreApplication::processEvents();
    }
    QCOMPARE(tabBar.paints, 0);
}

void tst_cdetaildisp::alarmBlinksPerDisplay() {
    QWidget parent;
    // Modes 5 and 1 give the two displays different resting colours for CH0, cyan and green.
    auto first = makeTransmitter(5, 1);
    auto second = makeTransmitter(1, 1);
    first->alarm = true;
    second->alarm = true;
    cDetailDisp a(&parent, first.get());
    cDetailDisp b(&parent, second.get());
    bringIntoSight(parent, a);
    bringIntoSight(parent, b);
    int now = 2;
    // Both read the same variable by reference, so setting it moves the two displays to another
    // second at once.
    a.currentSecond = [&] { return now; };
    b.currentSecond = [&] { return now; };
    const QColor cyan(Qt::cyan);
    const QColor green(Qt::green);
    QCOMPARE(textColour(a.CH0disp->value), cyan);

    // Both displays see the same even second, so both must light up.
    a.update();
    b.update();
    for (cDetailDisp* disp : {&a, &b}) {
        // Tested against both resting colours, since CH0 rests in cyan on one display and in green
        // on the other.
        QVERIFY(textColour(disp->CH0disp->value) != cyan);
        QVERIFY(textColour(disp->CH0disp->value) != green);
        QVERIFY(textColour(disp->DPdisp->value) != green);
        QCOMPARE(disp->ui->CH0alarmON->palette(), disp->CH0disp->palette());
        QCOMPARE(disp->ui->DPAlarmON->palette(), disp->DPdisp->palette());
    }

    // An odd second ends the lit half, and each display returns to the colour of its own mode.
    now = 3;
    a.update();
    b.update();
    QCOMPARE(textColour(a.CH0disp->value), cyan);
    QCOMPARE(textColour(b.CH0disp->value), green);
    QCOMPARE(textColour(b.DPdisp->value), green);
}

void tst_cdetaildisp::outOfSightShowsLastRefresh() {
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    disp.update();
    QCOMPARE(samples(disp.DPplot, 4), 1);
    // The refresh fed the plots but left the label alone, as the display was out of sight.
    QCOMPARE(disp.ui->CH0mA->text(), QString("--"));

    // A reading after the refresh shows only with the next refresh.
    view->settings.data.channels[CHANNEL_CH0] = 7.5f;
    bringIntoSight(parent, disp);
    // Shows 12 mA, worked out for the 5 of the last refresh, although the block already holds 7.5.
    // The next refresh gives 4 + 0.75 * 16 = 16 mA.
    QCOMPARE(disp.ui->CH0mA->text(), QString("12.00 mA"));
    QCOMPARE(disp.ui->tabWidget->tabText(1), QString("Flow rate"));
    disp.update();
    QCOMPARE(disp.ui->CH0mA->text(), QString("16.00 mA"));

    // Out of sight again: the plots go on, the texts wait.
    disp.hide();
    view->settings.data.channels[CHANNEL_CH0] = 5.0f;
    disp.update();
    // Three refreshes so far, three samples, while the label below still holds the text of the
    // second.
    QCOMPARE(samples(disp.DPplot, 4), 3);
    QCOMPARE(disp.ui->CH0mA->text(), QString("16.00 mA"));
    disp.show();
    QCOMPARE(disp.ui->CH0mA->text(), QString("12.00 mA"));
}

// With the plug-in's Swedish language file every title of the overview
// that has a Swedish word is in Swedish.
void tst_cdetaildisp::overviewTitlesInSwedish() {
    QTranslator translator;
    QVERIFY(translator.load("lang_sv_SE", J_LANG_DIR));
    // Has to come before the display is built, since the constructor is what sets the titles. They
    // stay Swedish when the translator is removed again ahead of the checks.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QWidget parent;
    auto view = makeDetailedTransmitter(5, 1);
    cDetailDisp disp(&parent, view.get());
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(disp.CH0box->dataBox->title(), QString::fromUtf8("Flöde"));
    QCOMPARE(disp.analogOutBox->dataBox->title(), QString::fromUtf8("Analogutgång"));
    QCOMPARE(disp.turndownBox->dataBox->title(), QString("Turndown-kvot"));
    QCOMPARE(disp.Tbox->dataBox->title(), QString("Temperatur"));
    QCOMPARE(disp.minFlowBox->dataBox->title(), QString::fromUtf8("Minsta mätbara flöde"));
    QCOMPARE(disp.TPcoeffBox->dataBox->title(), QString("TP-koefficienter"));
}

// The .moc file is included after this because the Q_OBJECT class stands in a .cpp and not in a
// header.
PELVORA_TEST_MAIN_GUI(tst_cdetaildisp)
#include "tst_cdetaildisp.moc"
