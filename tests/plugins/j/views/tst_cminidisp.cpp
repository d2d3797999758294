// The compact display's refresh from a transmitter filled by hand: the texts
// of each mode and unit choice, the output current and its colour, values
// that a zero span makes non-finite, the alarm blinking per display, and the
// texts of a display out of sight (hidden, or scrolled out of the list's
// view), set when it comes into sight.

#include "cdispframe.h"
#include "cj3ui.h"
#include "cminidisp.h"
#include "j3block.h"
#include "testmain.h"
#include "transmitterfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTime>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Expected both for the blinking alarm text and for an output current that was clamped or is not a
// number.
const QColor alarmRed(225, 58, 62);

// Reads the Active colour group whatever state the widget is in. A disabled display or a window
// without focus would otherwise give the colour of another group, and the comparisons would depend
// on the window system.
QColor textColour(const QWidget* w) {
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

// The application's font, for the life of this object.
struct sApplicationFont {
    // The old font is saved in the initialiser list, which runs before the body sets the new one.
    // The destructor can then restore it on every way out of a test, including the early return of
    // a failed QVERIFY or QCOMPARE.
    explicit sApplicationFont(const QFont& font) : previous(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~sApplicationFont() { QApplication::setFont(previous); }
    const QFont previous;
};

// What a refresh shows is set on the widgets while the user can see them.
void bringIntoSight(QWidget& parent, cMiniDisp& disp) {
    parent.show();
    disp.show();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with _data fills
// the table for the slot of the same name, which then runs once per row. A new test has to be
// declared here as a private slot, or it is never run.
class tst_cminidisp : public QObject {
    Q_OBJECT

  private slots:
    void freshDisplay_data();
    void freshDisplay();
    void refresh_data();
    void refresh();
    void alarmBlinksPerDisplay_data();
    void alarmBlinksPerDisplay();
    void coloursFollowLaterRefreshes();
    void textsFollowWhatChanged_data();
    void textsFollowWhatChanged();
    void offlineKeepsLastState();
    void outOfSightShowsLastRefresh();
    void scrolledIntoSightShowsLastRefresh();
    void enlargedBareWindowShowsLastRefresh();
    void informationRowsFit_data();
    void informationRowsFit();
    void lastAlarmInSwedish();
};

// The rows pair the mode with the unit list and colours it must give: flow names with cyan,
// pressure names with green. The alarm rows need type 1 and a transmitter that has finished
// initialising, so the same mode 5 and type 1 appear twice with opposite results.
void tst_cminidisp::freshDisplay_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("initialising");
    QTest::addColumn<bool>("pressureUnits");
    QTest::addColumn<bool>("alarmRows");
    QTest::addColumn<QColor>("valueColour");
    QTest::addColumn<QColor>("barColour");
    const QColor cyanBar(0, 220, 220);
    const QColor greenBar(0, 200, 0);
    QTest::newRow("just added, mode not known")
        << 255 << 0 << true << false << false << QColor(Qt::cyan) << cyanBar;
    QTest::newRow("type 1 still initialising")
        << 5 << 1 << true << false << false << QColor(Qt::cyan) << cyanBar;
    QTest::newRow("type 1 in flow mode") << 5 << 1 << false << false << true << QColor(Qt::cyan) << cyanBar;
    QTest::newRow("type 0 in DP mode") << 1 << 0 << false << true << false << QColor(Qt::green) << greenBar;
    QTest::newRow("type 1 in DP mode") << 1 << 1 << false << true << true << QColor(Qt::green) << greenBar;
}

void tst_cminidisp::freshDisplay() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(bool, initialising);
    QFETCH(bool, pressureUnits);
    QFETCH(bool, alarmRows);
    QFETCH(QColor, valueColour);
    QFETCH(QColor, barColour);
    QWidget parent;
    // The display is given a bare pointer to the transmitter. Declared before the display, the
    // transmitter is destroyed after it; the display in turn goes before its parent, which
    // therefore does not try to delete an object on the stack.
    auto view = makeTransmitter(mode, type);
    view->initialising = initialising;
    view->online = !initialising;
    cMiniDisp disp(&parent, view.get());
    QVERIFY(!disp.isEnabled());
    QCOMPARE(disp.flowUnitNames.size(), 10);
    QCOMPARE(disp.pressureUnitNames.size(), 10);
    QStringList unitBox;
    for (int i = 0; i < disp.valueFrame->unit->count(); ++i)
        unitBox << disp.valueFrame->unit->itemText(i);
    QCOMPARE(unitBox, pressureUnits ? disp.pressureUnitNames : disp.flowUnitNames);
    // The parent is never shown here, so isVisible() would be false for every row. isHidden()
    // tells only whether the widget itself was hidden, which is what the constructor decides. The
    // casts give the braced list one element type.
    for (QWidget* row : {static_cast<QWidget*>(disp.alarmOnLabel), static_cast<QWidget*>(disp.alarmOn),
                         static_cast<QWidget*>(disp.alarmOffLabel), static_cast<QWidget*>(disp.alarmOff),
                         static_cast<QWidget*>(disp.lastAlarmLabel), static_cast<QWidget*>(disp.lastAlarm)})
        QCOMPARE(!row->isHidden(), alarmRows);
    QCOMPARE(disp.valueFrame->value->palette().color(QPalette::Active, QPalette::WindowText), valueColour);
    QCOMPARE(disp.valueFrame->bar->palette().color(QPalette::Active, QPalette::Window), barColour);
    // Equal minimum and maximum fix the height at 170, which informationRowsFit relies on when it
    // checks that the rows fit.
    QCOMPARE(disp.minimumHeight(), 170);
    QCOMPARE(disp.maximumHeight(), 170);
    // Rows count from 0: the third row has no label item, and the static pressure range label must
    // stand in the fourth. Inserting or removing a row above shifts both checks.
    QCOMPARE(disp.infoFormLayout->itemAt(2, QFormLayout::LabelRole), nullptr);
    QCOMPARE(disp.infoFormLayout->itemAt(3, QFormLayout::LabelRole)->widget(), disp.PsRangeLabel);
    for (QLabel* label :
         std::initializer_list<QLabel*>{disp.Qmax, disp.DPmax, disp.PsRange, disp.Trange, disp.mode, disp.mA,
                                        disp.alarmOn, disp.alarmOff, disp.lastAlarm})
        QCOMPARE(label->text(), QString("--"));
    QCOMPARE(disp.total->text(), QString("Total: --"));
    QVERIFY(disp.total->isHidden());
    // A transmitter that is still initialising is also offline here, and a refresh must then
    // neither enable the display nor replace the placeholders.
    if (initialising) {
        disp.update();
        QVERIFY(!disp.isEnabled());
        QCOMPARE(disp.mode->text(), QString("--"));
    }
}

// The expected currents follow a straight line, 4 mA at CH0 = 0 and 20 mA at CH0 = 10: CH0 = 5
// gives 4 + 16 * 5 / 10 = 12.00 mA and 50 %. Alarm levels scale with the full scale in the same
// way, so ON at 80 % reads 80 of 100 l/min in flow mode and 8000 of 10000 mbar in DP mode.
void tst_cminidisp::refresh_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("qUnit");
    QTest::addColumn<int>("pUnit");
    QTest::addColumn<int>("tUnit");
    QTest::addColumn<QString>("coefficients");
    QTest::addColumn<float>("ch0");
    QTest::addColumn<QString>("qmax");
    QTest::addColumn<bool>("qmaxShown");
    QTest::addColumn<QString>("dpmax");
    QTest::addColumn<QString>("psRange");
    QTest::addColumn<QString>("trange");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QString>("alarmOn");
    QTest::addColumn<QString>("alarmOff");
    QTest::addColumn<bool>("alarmRowsShown");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("currentRed");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("maxText");

    const QString celsius = QString::fromUtf8("-10..80 \u00B0 C");
    QTest::newRow("flow, 12 mA") << 5 << 1 << 0 << 0 << 0 << "" << 5.0f << "100 l/min" << true << "100 bar"
                                 << "10 bar" << celsius << "Flow"
                                 << "80 l/min"
                                 << "70 l/min" << true << "12.00 mA" << false << "50 %"
                                 << "Max: 100";
    // The line would give 4 + 16 * -5 / 10 = -4 mA. The text stops at 3.70 mA, the percentage at
    // 0, and the colour turns red because the value lies outside the range.
    QTest::newRow("flow, current clamped low")
        << 5 << 1 << 0 << 0 << 0 << "" << -5.0f << "100 l/min" << true << "100 bar"
        << "10 bar" << celsius << "Flow"
        << "80 l/min"
        << "70 l/min" << true << "3.70 mA" << true << "0 %"
        << "Max: 100";
    // Here the line would give 4 + 16 * 20 / 10 = 36 mA, which is held at 21.00 mA. The percentage
    // has its own limit of 100.
    QTest::newRow("flow, current clamped high")
        << 5 << 1 << 0 << 0 << 0 << "" << 20.0f << "100 l/min" << true << "100 bar"
        << "10 bar" << celsius << "Flow"
        << "80 l/min"
        << "70 l/min" << true << "21.00 mA" << true << "100 %"
        << "Max: 100";
    // In DP mode the full-scale flow text is still set but its row is hidden, and the value
    // frame's maximum is taken from the DP maximum instead, 10000 mbar.
    QTest::newRow("DP in mbar: pressure units")
        << 1 << 1 << 0 << 1 << 0 << "" << 5.0f << "100 l/min" << false << "10000 mbar"
        << "10000 mbar" << celsius << "DP"
        << "8000 mbar"
        << "7000 mbar" << true << "12.00 mA" << false << "50 %"
        << "Max: 10000";
    // Units are converted for display: 100 l/min * 60 = 6000 l/h, and -10..80 C becomes -10 * 1.8
    // + 32 = 14 to 80 * 1.8 + 32 = 176 F. With type 0 the alarm texts are not filled in at all, so
    // they keep the bare placeholder without a unit.
    QTest::newRow("flow in l/h, type 0: no alarm rows")
        << 5 << 0 << 2 << 0 << 1 << "" << 5.0f << "6000 l/h" << true << "100 bar"
        << "10 bar" << QString::fromUtf8("14..176 \u00B0 F") << "Flow"
        << "--"
        << "--" << false << "12.00 mA" << false << "50 %"
        << "Max: 6000";
    // In the two gas modes tested, the alarm ON and OFF fields carry the reference pressure and
    // temperature instead of alarm levels, in the pressure and temperature units chosen.
    QTest::newRow("gas abs: reference pressure and temperature")
        << 6 << 1 << 0 << 1 << 0 << "" << 5.0f << "100 l/min" << true << "100000 mbar"
        << "10000 mbar" << celsius << "Gas flow (abs)"
        << "1013 mbar" << QString::fromUtf8("26.9 \u00B0 C") << true << "12.00 mA" << false << "50 %"
        << "Max: 100";
    // The temperature must be converted before it is rounded: 26.85 C shows as 26.9 C and as 26.85
    // * 1.8 + 32 = 80.33, so 80.3 F. Converting the rounded 26.9 would give 80.4.
    QTest::newRow("gas norm in F") << 12 << 1 << 0 << 0 << 1 << "" << 5.0f << "100 l/min" << true << "100 bar"
                                   << "10 bar" << QString::fromUtf8("14..176 \u00B0 F") << "Gas flow (norm)"
                                   << "1.013 bar" << QString::fromUtf8("80.3 \u00B0 F") << true << "12.00 mA"
                                   << false << "50 %"
                                   << "Max: 100";
    // A zero span makes the scaling divide by zero. The alarm levels then show the placeholder but
    // keep their unit, the current shows it alone and in red, and the bar's percentage falls back
    // to 0. The maximum does not depend on these spans and stays at 100.
    QTest::newRow("zero spans: non-finite")
        << 5 << 1 << 0 << 0 << 0 << "91=0 93=0" << 5.0f << "100 l/min" << true << "0 bar"
        << "10 bar" << celsius << "Flow"
        << "-- l/min"
        << "-- l/min" << true << "--" << true << "0 %"
        << "Max: 100";
}

void tst_cminidisp::refresh() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(QString, coefficients);
    QFETCH(float, ch0);
    QFETCH(bool, qmaxShown);
    QFETCH(bool, alarmRowsShown);
    QFETCH(bool, currentRed);

    QWidget parent;
    auto view = makeTransmitter(mode, type);
    QFETCH(int, qUnit);
    QFETCH(int, pUnit);
    QFETCH(int, tUnit);
    view->qUnit = std::uint8_t(qUnit);
    view->pUnit = std::uint8_t(pUnit);
    view->tUnit = std::uint8_t(tUnit);
    setCoefficients(view->settings.data, coefficients);
    view->settings.data.channels[CHANNEL_CH0] = ch0;
    cMiniDisp disp(&parent, view.get());
    // Replaces the clock, so that the result does not depend on the moment the test runs.
    disp.currentSecond = [] { return 1; };
    bringIntoSight(parent, disp);

    disp.update();

    QVERIFY(disp.isEnabled());
    // QTEST compares with the named column of the current row, which is why the text columns are
    // not fetched above. A column name misspelt here is found only when the test runs.
    QTEST(disp.Qmax->text(), "qmax");
    QCOMPARE(!disp.Qmax->isHidden(), qmaxShown);
    QCOMPARE(!disp.QmaxLabel->isHidden(), qmaxShown);
    QTEST(disp.DPmax->text(), "dpmax");
    QTEST(disp.PsRange->text(), "psRange");
    QTEST(disp.Trange->text(), "trange");
    QTEST(disp.mode->text(), "modeText");
    QTEST(disp.alarmOn->text(), "alarmOn");
    QTEST(disp.alarmOff->text(), "alarmOff");
    QCOMPARE(!disp.alarmOn->isHidden(), alarmRowsShown);
    QCOMPARE(!disp.lastAlarm->isHidden(), alarmRowsShown);
    QTEST(disp.mA->text(), "current");
    QCOMPARE(textColour(disp.mA), currentRed ? alarmRed : QColor(Qt::darkGreen));
    QTEST(disp.valueFrame->percentLabel->text(), "percent");
    QTEST(disp.valueFrame->maxLabel->text(), "maxText");
    // With no alarm active the serial number stays in its label; the alarm tests below expect the
    // alarm text in the same place.
    QCOMPARE(disp.sn->text(), QString("J 000000"));
}

// The direction of the alarm comes from the order of the two levels: ON above OFF is a HIGH alarm,
// anything else a LOW one. Equal levels therefore count as LOW.
void tst_cminidisp::alarmBlinksPerDisplay_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("alarmText");
    QTest::newRow("flow, ON above OFF") << 5 << "72=8 73=7"
                                        << "HIGH FLOW ALARM";
    QTest::newRow("flow, ON below OFF") << 5 << "72=7 73=8"
                                        << "LOW FLOW ALARM";
    QTest::newRow("flow, equal levels") << 5 << "72=7.5 73=7.5"
                                        << "LOW FLOW ALARM";
    QTest::newRow("DP, ON above OFF") << 1 << "72=8 73=7"
                                      << "HIGH DP ALARM";
}

void tst_cminidisp::alarmBlinksPerDisplay() {
    QFETCH(int, mode);
    QFETCH(QString, levels);
    QWidget parent;
    auto view = makeTransmitter(mode, 1);
    setCoefficients(view->settings.data, levels);
    view->alarm = true;
    // The alarm is lit in even seconds and dark in odd ones. Both displays read this one variable
    // through their lambdas, so changing it moves the clock of both.
    int second = 2;
    cMiniDisp first(&parent, view.get());
    cMiniDisp other(&parent, view.get());
    first.currentSecond = [&second] { return second; };
    other.currentSecond = [&second] { return second; };
    bringIntoSight(parent, first);
    bringIntoSight(parent, other);

    first.update();
    QTEST(first.sn->text(), "alarmText");
    QCOMPARE(textColour(first.sn), alarmRed);
    // Equal cache keys mean that both pixmaps share the same image data, so the icon is identified
    // without comparing pixels.
    QCOMPARE(first.icon->pixmap(Qt::ReturnByValue).cacheKey(), first.alarmPixmap.cacheKey());
    // The second display runs its own once-per-second part in the same second.
    other.update();
    QTEST(other.sn->text(), "alarmText");

    second = 3;
    first.update();
    QCOMPARE(first.sn->text(), QString("J 000000"));
    QVERIFY(textColour(first.sn) != alarmRed);
    QCOMPARE(first.icon->pixmap(Qt::ReturnByValue).cacheKey(), first.onlinePixmap.cacheKey());
    // The other display was not refreshed in second 3, so it must still show the lit state. If the
    // displays shared their blink state, the refresh of the first would have changed it.
    QTEST(other.sn->text(), "alarmText");
}

// Colours are set again only when what they show changes: each later
// refresh still shows the blink, a mode change while lit, and the current
// leaving its range and coming back.
void tst_cminidisp::coloursFollowLaterRefreshes() {
    QWidget parent;
    auto view = makeTransmitter(5, 1);
    view->alarm = true;
    int second = 2;
    cMiniDisp disp(&parent, view.get());
    disp.currentSecond = [&second] { return second; };
    bringIntoSight(parent, disp);
    const auto number = [&disp] { return textColour(disp.valueFrame->value); };

    disp.update();
    // The lit colour is remembered rather than spelt out, so that the later lit refreshes, the one
    // after the mode change included, can be compared with it.
    const QColor litNumber = number();
    QCOMPARE(textColour(disp.sn), alarmRed);
    second = 3;
    disp.update();
    QVERIFY(textColour(disp.sn) != alarmRed);
    QCOMPARE(number(), QColor(Qt::cyan));
    second = 4;
    disp.update();
    QCOMPARE(textColour(disp.sn), alarmRed);
    QCOMPARE(number(), litNumber);

    // The DP mode's own colours, under the blink that goes on.
    view->settings.data.setMode(1);
    // Going from 4 straight to 6 leaves out the dark second between them: the mode changes while
    // the blink is lit. The number must keep its lit colour now and take the DP mode's green, not
    // the old cyan, once second 7 turns the blink off.
    second = 6;
    disp.update();
    QCOMPARE(textColour(disp.sn), alarmRed);
    QCOMPARE(number(), litNumber);
    second = 7;
    disp.update();
    QCOMPARE(number(), QColor(Qt::green));

    QCOMPARE(textColour(disp.mA), QColor(Qt::darkGreen));
    // CH0 = 50 lies far beyond the top of the range, so the current is clamped and turns red. The
    // second stays at 7 through these two refreshes, so the current's colour must not wait for the
    // once-per-second part.
    view->settings.data.channels[CHANNEL_CH0] = 50.0f;
    disp.update();
    QCOMPARE(textColour(disp.mA), alarmRed);
    view->settings.data.channels[CHANNEL_CH0] = 5.0f;
    disp.update();
    QCOMPARE(textColour(disp.mA), QColor(Qt::darkGreen));
}

// A refresh in the same second after one change: what the change shows
// follows, and what it does not touch stays.
void tst_cminidisp::textsFollowWhatChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("qmax");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("maxText");
    QTest::addColumn<QString>("lastAlarm");
    QTest::newRow("CH0") << "ch0"
                         << "100 l/min"
                         << "15.20 mA"
                         << "Max: 100"
                         << "--";
    QTest::newRow("full-scale flow") << "110=200"
                                     << "200 l/min"
                                     << "12.00 mA"
                                     << "Max: 200"
                                     << "--";
    // Coefficient 95 sets the upper end of the output current: with 12 instead of 20, CH0 = 5
    // gives 4 + (12 - 4) * 5 / 10 = 8.00 mA.
    QTest::newRow("output range") << "95=12"
                                  << "100 l/min"
                                  << "8.00 mA"
                                  << "Max: 100"
                                  << "--";
    QTest::newRow("flow unit") << "unit"
                               << "6000 l/h"
                               << "12.00 mA"
                               << "Max: 6000"
                               << "--";
    // The expected date is built with the system locale's short format, as its form differs
    // between machines; the time has a fixed form.
    QTest::newRow("an alarm") << "alarm"
                              << "100 l/min"
                              << "12.00 mA"
                              << "Max: 100"
                              << QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat) +
                                     " 05:06:07";
}

void tst_cminidisp::textsFollowWhatChanged() {
    QFETCH(QString, change);
    QWidget parent;
    auto view = makeTransmitter(5, 1);
    cMiniDisp disp(&parent, view.get());
    // The second stands still, so the refresh after the change falls in the same second as the
    // first one.
    disp.currentSecond = [] { return 1; };
    bringIntoSight(parent, disp);
    disp.update();
    QCOMPARE(disp.mA->text(), QString("12.00 mA"));

    if (change == "ch0") {
        view->settings.data.channels[CHANNEL_CH0] = 7.0f;
    } else if (change == "unit") {
        view->qUnit = 2;
    } else if (change == "alarm") {
        view->setAlarmMoment(QDate(2026, 3, 4), QTime(5, 6, 7));
        view->alarmCount = 1;
    } else {
        // Any other text is taken as coefficient assignments such as "110=200". A new row with a
        // keyword of its own needs its own branch above.
        setCoefficients(view->settings.data, change);
    }
    disp.update();

    QTEST(disp.Qmax->text(), "qmax");
    QTEST(disp.mA->text(), "current");
    QTEST(disp.valueFrame->maxLabel->text(), "maxText");
    QTEST(disp.lastAlarm->text(), "lastAlarm");
}

void tst_cminidisp::offlineKeepsLastState() {
    QWidget parent;
    auto view = makeTransmitter(5, 1);
    cMiniDisp disp(&parent, view.get());
    bringIntoSight(parent, disp);
    disp.update();
    QCOMPARE(disp.Qmax->text(), QString("100 l/min"));
    // Offline, a refresh disables the display but takes in nothing new: the full scale changed to
    // 200 must not show.
    view->online = false;
    setCoefficientValue(view->settings.data, 110, 200.0f);
    disp.update();
    QVERIFY(!disp.isEnabled());
    QCOMPARE(disp.Qmax->text(), QString("100 l/min"));
    view->online = true;
    // While the coefficients are being read the display stays disabled, yet its texts do follow:
    // the 200 held back above appears now. Being disabled and being out of date are thus separate
    // states.
    view->readingCoefficients = true;
    disp.update();
    QVERIFY(!disp.isEnabled());
    QCOMPARE(disp.Qmax->text(), QString("200 l/min"));
}

void tst_cminidisp::outOfSightShowsLastRefresh() {
    QWidget parent;
    auto view = makeTransmitter(5, 1);
    cMiniDisp disp(&parent, view.get());
    disp.currentSecond = [] { return 1; };
    // The parent has not been shown yet, so this refresh keeps its values, 100 l/min among them,
    // without setting the labels.
    disp.update();
    QCOMPARE(disp.Qmax->text(), QString("--"));

    // A change after the refresh shows only with the next refresh.
    setCoefficientValue(view->settings.data, 110, 200.0f);
    // Showing the display must bring up the values kept by the last refresh, 100 l/min, and not
    // read the transmitter again, which already holds 200.
    bringIntoSight(parent, disp);
    QCOMPARE(disp.Qmax->text(), QString("100 l/min"));
    QCOMPARE(disp.mA->text(), QString("12.00 mA"));
    disp.update();
    QCOMPARE(disp.Qmax->text(), QString("200 l/min"));

    disp.hide();
    setCoefficientValue(view->settings.data, 110, 300.0f);
    disp.update();
    QCOMPARE(disp.Qmax->text(), QString("200 l/min"));
    disp.show();
    QCOMPARE(disp.Qmax->text(), QString("300 l/min"));
}

void tst_cminidisp::scrolledIntoSightShowsLastRefresh() {
    // A list of displays in a scroll area that shows about one of them, as
    // the display form's list of many transmitters. The transmitters outlive
    // their displays.
    std::vector<std::unique_ptr<cJ3ui>> views;
    QWidget window;
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto& area = *new QScrollArea;
    windowLayout->addWidget(&area);
    area.setWidgetResizable(true);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    std::vector<cMiniDisp*> displays;
    for (int i = 0; i < 4; ++i) {
        views.push_back(makeTransmitter(5, 1));
        displays.push_back(new cMiniDisp(list, views.back().get()));
        displays.back()->currentSecond = [] { return 1; };
        column->addWidget(displays.back());
    }
    area.setWidget(list);
    // Each display is 170 pixels high, so a view of 200 holds the first and a strip of the second.
    // The last one begins at least 3 * 170 = 510 pixels down and is clipped entirely.
    window.resize(900, 200);
    window.show();
    // Until the window is exposed, the positions and the clipping that decide which displays are
    // in sight may not be final.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    cMiniDisp& first = *displays.front();
    cMiniDisp& last = *displays.back();
    for (cMiniDisp* disp : displays)
        disp->update();
    QCOMPARE(first.Qmax->text(), QString("100 l/min"));
    QCOMPARE(last.Qmax->text(), QString("--"));

    // Scrolled into sight, a display shows the last refresh before anything
    // is painted: its texts are set as the list moves.
    setCoefficientValue(views.back()->settings.data, 110, 200.0f);
    // The current ends at 4 + 16 * 7.5 / 10 = 16.00 mA. The refresh takes place while the last
    // display is out of sight, so the old placeholder must still stand until the list is scrolled.
    views.back()->settings.data.channels[CHANNEL_CH0] = 7.5f;
    for (cMiniDisp* disp : displays)
        disp->update();
    QCOMPARE(last.Qmax->text(), QString("--"));
    // Setting the scroll bar moves the list within this call. No events are processed before the
    // checks, so the texts must be set by the move itself.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCOMPARE(last.Qmax->text(), QString("200 l/min"));
    QCOMPARE(last.mA->text(), QString("16.00 mA"));

    // Likewise one that a larger view brings into sight.
    setCoefficientValue(views.front()->settings.data, 110, 300.0f);
    for (cMiniDisp* disp : displays)
        disp->update();
    QCOMPARE(first.Qmax->text(), QString("100 l/min"));
    // A height of 1200 has room for all four displays, 4 * 170 = 680 pixels and their spacing, so
    // each must show its own last refresh: 300 for the first, 200 for the last and 100 for the two
    // between.
    window.resize(900, 1200);
    QCOMPARE(first.Qmax->text(), QString("300 l/min"));
    for (cMiniDisp* disp : displays)
        QCOMPARE(disp->Qmax->text(), disp == &first ? QString("300 l/min") : disp == &last ? QString("200 l/min")
                                                                                             : QString("100 l/min"));
}

void tst_cminidisp::enlargedBareWindowShowsLastRefresh() {
    // Placed by hand in a window without a layout, the display is clipped by
    // the window alone: enlarging the window moves nothing inside it.
    auto view = makeTransmitter(5, 1);
    QWidget window;
    cMiniDisp disp(&window, view.get());
    disp.currentSecond = [] { return 1; };
    // The display covers y = 300 to 469. A window 200 pixels high clips it completely, and one of
    // 600 shows it whole.
    disp.move(0, 300);
    window.resize(900, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    disp.update();
    QCOMPARE(disp.Qmax->text(), QString("--"));
    window.resize(900, 600);
    QCOMPARE(disp.Qmax->text(), QString("100 l/min"));
}

void tst_cminidisp::informationRowsFit_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("infoRows");
    QTest::addColumn<int>("outputRows");
    // The output box's second row is an empty one, there in every mode.
    QTest::newRow("flow, with alarms") << 5 << 1 << 5 << 5;
    QTest::newRow("gas norm, no alarms") << 12 << 3 << 5 << 2;
    QTest::newRow("DP, with alarms") << 1 << 1 << 4 << 5;
}

// The display is always 170 pixels high. In the desktop's default font (the
// offscreen platform's own is larger than any desktop's) every row of its
// two boxes gets the height its text needs, inside its box, none over
// another.
void tst_cminidisp::informationRowsFit() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(int, infoRows);
    QFETCH(int, outputRows);
    // Set before the display is built, so that its layout is measured in this font from the start;
    // the old font comes back when the test ends.
    const sApplicationFont desktopFont(QFont("Sans Serif", 9));
    // Declared before the parent because the display is on the heap and deleted by the parent: the
    // transmitter has to outlive both.
    auto view = makeTransmitter(mode, type);
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* disp = new cMiniDisp(&parent, view.get());
    layout->addWidget(disp);
    disp->currentSecond = [] { return 1; };
    parent.resize(880, 200);
    bringIntoSight(parent, *disp);
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    disp->update();
    // Texts set and rows hidden by the refresh only post layout requests. They have to be handled
    // before the geometry is read, or the old positions would be measured.
    QCoreApplication::processEvents();
    QCOMPARE(disp->height(), 170);

    // Counts the rows that show something, or returns -1 at the first one that is too low, leaves
    // the box or overlaps the row above. As no expected count is negative, a misfit fails the
    // comparison, with the details in the warning.
    const auto shownRows = [](QGroupBox* box, QFormLayout* rows) {
        const QRect inside = box->contentsRect();
        int shown = 0;
        int lastBottom = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            int rowBottom = -1;
            for (QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole}) {
                QLayoutItem* item = rows->itemAt(row, role);
                if (!item || item->isEmpty()) continue;
                const QRect at = item->geometry();
                const int needed = item->sizeHint().height();
                // QRect::bottom() is the last pixel inside, top + height - 1, so a row must begin
                // strictly below lastBottom: after a row at 0..19 the next may start at 20. The
                // start value -1 lets the first row begin at 0.
                if (at.height() < needed || !inside.contains(at) || at.top() <= lastBottom) {
                    qWarning("%s, row %d: %d..%d, needs %d, box %d..%d, row above ends at %d",
                             qPrintable(box->title()), row, at.top(), at.bottom(), needed, inside.top(),
                             inside.bottom(), lastBottom);
                    return -1;
                }
                // Label and field stand side by side, so both are compared with the row above and
                // never with each other; the lower of their two edges becomes the row's end.
                rowBottom = std::max(rowBottom, at.bottom());
            }
            // A row with nothing to show is neither counted nor allowed to move the limit for the
            // next one.
            if (rowBottom < 0) continue;
            ++shown;
            lastBottom = rowBottom;
        }
        return shown;
    };
    QCOMPARE(shownRows(disp->infoGroupBox, disp->infoFormLayout), infoRows);
    QCOMPARE(shownRows(disp->outputSignalsBox, disp->formLayout), outputRows);
}

// The plug-in's Swedish language file, as the program loads it, gives the
// row of the last alarm its Swedish caption.
void tst_cminidisp::lastAlarmInSwedish() {
    QTranslator translator;
    QVERIFY(translator.load("lang_sv_SE", J_LANG_DIR));
    // Must come before the display is built, since the captions are translated as its labels are
    // made.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    auto view = makeTransmitter(5, 1);
    QWidget parent;
    cMiniDisp disp(&parent, view.get());
    // Removed at once so that later tests see untranslated texts; the captions already set must
    // stay Swedish. If a check above fails first, the destructor of QTranslator removes it.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(disp.lastAlarmLabel->text(), QString("Senaste larm:"));
    QCOMPARE(disp.alarmOnLabel->text(), QString::fromUtf8("Larm PÅ:"));
}

// The class with Q_OBJECT is defined in a .cpp and not in a header, so its moc output has to be
// included after it, or the meta-object that lists the test slots would not be linked in.
PELVORA_TEST_MAIN_GUI(tst_cminidisp)
#include "tst_cminidisp.moc"
