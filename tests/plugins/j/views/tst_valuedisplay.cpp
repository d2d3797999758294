// The number presentation of the J-series views: the value frame's digit
// count and text, the value box, the setup-form helpers, and what each of
// them shows for a value that is not finite.

#include "cdatadisp.h"
#include "cdispframe.h"
#include "testmain.h"
#include "valuedisplayhelpers.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLCDNumber>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {
// Kept as double; rows of a float column cast them, because Qt Test does not accept a value whose
// type differs from the column's.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

// The slots named frame... test cDispFrame, those named box... test cDataDisp, and the spinBox and
// lcdValue ones test the helpers in valuedisplay. Widgets are created inside the test functions,
// so each row starts with fresh ones.
class tst_valuedisplay : public QObject {
    Q_OBJECT

  private slots:
    void frameDigitCount_data();
    void frameDigitCount();
    void frameValueText_data();
    void frameValueText();
    void frameSetValue_data();
    void frameSetValue();
    void boxLcdText_data();
    void boxLcdText();
    void boxSetValue_data();
    void boxSetValue();
    void boxWidensForLongText_data();
    void boxWidensForLongText();
    void boxShowsHiddenFrameAgain();
    void spinBox_data();
    void spinBox();
    void spinBoxWithoutValue_data();
    void spinBoxWithoutValue();
    void lcdValue_data();
    void lcdValue();
};

// The magnitude decides, not the sign: four digits below 100, five from 100 on. A value that is
// not finite gets five as well.
void tst_valuedisplay::frameDigitCount_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("digits");
    QTest::newRow("99.99") << 99.99f << 4;
    QTest::newRow("-99.99") << -99.99f << 4;
    QTest::newRow("100") << 100.0f << 5;
    QTest::newRow("-100") << -100.0f << 5;
    QTest::newRow("0") << 0.0f << 4;
    QTest::newRow("nan") << static_cast<float>(kNaN) << 5;
    QTest::newRow("inf") << static_cast<float>(kInf) << 5;
}

void tst_valuedisplay::frameDigitCount() {
    QFETCH(float, value);
    QFETCH(int, digits);
    cDispFrame frame(nullptr, Qt::green, Qt::blue, nullptr);
    QCOMPARE(int(frame.digitCount(value)), digits);
}

// A whole number has no decimals. Others get fewer as they grow: three below 10, one for 12.34,
// none for 123.4.
void tst_valuedisplay::frameValueText_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("negative whole") << -3.0f << "-3";
    QTest::newRow("whole 10") << 10.0f << "10";
    QTest::newRow("0.5") << 0.5f << "0.500";
    QTest::newRow("-2.25") << -2.25f << "-2.250";
    QTest::newRow("12.34") << 12.34f << "12.3";
    QTest::newRow("123.4") << 123.4f << "123";
    QTest::newRow("99998.7") << 99998.7f << "99999";
    // Too large for the plain form and not whole, so it is cut to three significant digits with an
    // exponent. The whole number in the next row is longer still, yet is written out in full.
    QTest::newRow("123456.5 exponent") << 123456.5f << "1.23e+05";
    QTest::newRow("whole of seven digits") << 1234567.0f << "1234567";
    // The number of decimals is chosen from the value before rounding: 9.9996 is below 10 and gets
    // three, and rounding then carries it to "10.000" instead of "10.0".
    QTest::newRow("9.9996 rounds up") << 9.9996f << "10.000";
    QTest::newRow("nan") << static_cast<float>(kNaN) << "--";
    QTest::newRow("inf") << static_cast<float>(kInf) << "--";
    QTest::newRow("-inf") << static_cast<float>(-kInf) << "--";
}

void tst_valuedisplay::frameValueText() {
    QFETCH(float, value);
    QFETCH(QString, text);
    cDispFrame frame(nullptr, Qt::green, Qt::blue, nullptr);
    QCOMPARE(frame.valueText(value), text);
}

// The percentage is the value's place between the limits, here 25 of 0 to 100. If the value or a
// limit is not finite there is no such place and it reads "0 %".
void tst_valuedisplay::frameSetValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("lcd");
    QTest::addColumn<QString>("minText");
    QTest::addColumn<QString>("maxText");
    QTest::newRow("in range") << 25.0 << 0.0f << 100.0f << "25 %" << 25.0 << "Min: 0"
                              << "Max: 100";
    QTest::newRow("nan value") << kNaN << 0.0f << 100.0f << "0 %" << 0.0 << "Min: 0"
                               << "Max: 100";
    QTest::newRow("inf value") << kInf << 0.0f << 100.0f << "0 %" << 0.0 << "Min: 0"
                               << "Max: 100";
    // A bad limit spoils the percentage and its own label, but not the number: 12.5 stays on the
    // LCD and the other limit keeps its text.
    QTest::newRow("infinite limit") << 12.5 << static_cast<float>(-kInf) << 100.0f << "0 %" << 12.5
                                    << "Min: --"
                                    << "Max: 100";
    QTest::newRow("nan limit") << 12.5 << 0.0f << static_cast<float>(kNaN) << "0 %" << 12.5 << "Min: 0"
                               << "Max: --";
}

void tst_valuedisplay::frameSetValue() {
    QFETCH(double, value);
    QFETCH(float, min);
    QFETCH(float, max);
    QFETCH(QString, percent);
    QFETCH(double, lcd);
    QFETCH(QString, minText);
    QFETCH(QString, maxText);
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    // A child of top, which deletes it at the end of the test; top must therefore outlive every
    // use of frame.
    auto* frame = new cDispFrame(&top, Qt::green, Qt::blue, nullptr);
    layout->addWidget(frame);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    frame->setValue(value, min, max, QString());
    QCOMPARE(frame->percentLabel->text(), percent);
    // QLCDNumber::value() returns 0 when the displayed text is not a number, so the expected 0.0
    // does not mean that a zero is shown.
    QCOMPARE(frame->value->value(), lcd);
    QCOMPARE(frame->minLabel->text(), minText);
    QCOMPARE(frame->maxLabel->text(), maxText);
    // At "0 %" the bar must have no width left, also when the percentage could not be computed.
    // The width at 25 % is not checked here.
    if (percent == "0 %") QCOMPARE(frame->bar->maximumWidth(), 0);
}

// With -1 the decimals follow from the value, two for 50 and none for 1000; zero or more fixes
// their number. A value that is not finite gives "--" in both cases.
void tst_valuedisplay::boxLcdText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("50 auto") << 50.0 << -1 << "50.00";
    // 999.95 is below 1000 when the decimals are chosen, so it keeps one after rounding up. 1000
    // itself gets none, as the next row shows.
    QTest::newRow("999.95 takes one decimal before rounding") << 999.95 << -1 << "1000.0";
    QTest::newRow("1000 auto") << 1000.0 << -1 << "1000";
    QTest::newRow("-5 auto") << -5.0 << -1 << "-5.00";
    QTest::newRow("1234.56 one decimal") << 1234.56 << 1 << "1234.6";
    QTest::newRow("1234.56 no decimals") << 1234.56 << 0 << "1235";
    QTest::newRow("nan") << kNaN << -1 << "--";
    QTest::newRow("inf with decimals") << kInf << 2 << "--";
}

void tst_valuedisplay::boxLcdText() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(cDataDisp::lcdText(value, decimals), text);
}

// The bar widths are pixels out of 148, which is the full bar: 50 of 200 is 25 %, and a quarter of
// 148 is 37. Values outside the limits are held at 0 or 100 %.
void tst_valuedisplay::boxSetValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("minText");
    QTest::addColumn<QString>("maxText");
    QTest::newRow("quarter") << 50.0 << 0.0f << 200.0f << "25.00 %" << 37 << "Min: 0.00"
                             << "Max: 200.00";
    QTest::newRow("above high") << 500.0 << 0.0f << 120.0f << "100.00 %" << 148 << "Min: 0.00"
                                << "Max: 120.00";
    QTest::newRow("below low") << -5.0 << 0.0f << 120.0f << "0.00 %" << 0 << "Min: 0.00"
                               << "Max: 120.00";
    // The span is 3 - 3 = 0, so the value's place in it cannot be divided out; the box shows an
    // empty bar and 0 %.
    QTest::newRow("equal limits") << 7.0 << 3.0f << 3.0f << "0.00 %" << 0 << "Min: 3.00"
                                  << "Max: 3.00";
    QTest::newRow("nan value") << kNaN << 0.0f << 100.0f << "0.00 %" << 0 << "Min: 0.00"
                               << "Max: 100.00";
    QTest::newRow("infinite high") << 50.0 << 0.0f << static_cast<float>(kInf) << "0.00 %" << 0 << "Min: 0.00"
                                   << "Max: --";
    QTest::newRow("infinite low") << 50.0 << static_cast<float>(-kInf) << 100.0f << "0.00 %" << 0 << "Min: --"
                                  << "Max: 100.00";
}

void tst_valuedisplay::boxSetValue() {
    QFETCH(double, value);
    QFETCH(float, low);
    QFETCH(float, high);
    QFETCH(QString, percent);
    QFETCH(int, bar);
    QFETCH(QString, minText);
    QFETCH(QString, maxText);
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    cDataDisp box;
    layout->addWidget(box.widget);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // The expected bar widths hold for a frame of this width. If the form or its layout changes,
    // this check fails first and the pixel numbers in the rows need to be worked out anew.
    QCOMPARE(box.frame->width(), 150);
    box.setValue(value, low, high, -1);
    QCOMPARE(box.procent->text(), percent);
    // Minimum and maximum are both set to the same number, which leaves the layout no freedom to
    // stretch or shrink the bar.
    QCOMPARE(box.progress->minimumWidth(), bar);
    QCOMPARE(box.progress->maximumWidth(), bar);
    QCOMPARE(box.min->text(), minText);
    QCOMPARE(box.max->text(), maxText);
    // The LCD is never clamped.
    if (std::isfinite(value)) QCOMPARE(box.LCDvalue->value(), value);
}

// The count follows the length of the text: "50.00" fits into five places, 212500 needs six, and a
// minus sign and decimals need places too.
void tst_valuedisplay::boxWidensForLongText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::newRow("fits the form's five") << 50.0 << 5;
    QTest::newRow("2.125 bar in Pa") << 212500.0 << 6;
    QTest::newRow("2000 l/min in l/h") << 120000.0 << 6;
    QTest::newRow("negative with decimals") << -1234.5 << 7;
}

// A text longer than the form's digits gets more of them instead of losing
// its last ones; a short one goes back to the form's count.
void tst_valuedisplay::boxWidensForLongText() {
    QFETCH(double, value);
    QFETCH(int, digits);
    cDataDisp box;
    QCOMPARE(box.LCDvalue->digitCount(), 5);
    box.setValue(value, 0.0f, 100.0f, -1);
    QCOMPARE(box.LCDvalue->digitCount(), digits);
    // Below 1000 the expected number is rounded to two decimals, otherwise to a whole one. The
    // negative row takes the first branch, and -1234.5 comes out unchanged.
    QCOMPARE(box.LCDvalue->value(), value < 1000 ? std::round(value * 100) / 100 : std::round(value));
    box.setValue(50.0, 0.0f, 100.0f, -1);
    QCOMPARE(box.LCDvalue->digitCount(), 5);
}

void tst_valuedisplay::boxShowsHiddenFrameAgain() {
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    cDataDisp box;
    layout->addWidget(box.widget);
    // The window has to be shown, because isVisible() is false for a widget whose parent is not
    // visible.
    top.show();
    box.frame->hide();
    box.unit->hide();
    box.procent->hide();
    box.setValue(1.0, 0.0f, 2.0f, -1);
    QVERIFY(box.frame->isVisible());
    QVERIFY(box.unit->isVisible());
    // setValue brings back the frame and the unit but leaves the percentage as it was, so a
    // percentage hidden on purpose stays hidden.
    QVERIFY(!box.procent->isVisible());
}

// Zero and 9.5 get three decimals, 12.34 and -12 get one. The last column is what the box holds
// afterwards, rounded to those decimals: 12.34 becomes 12.3.
void tst_valuedisplay::spinBox_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("readBack");
    QTest::newRow("zero") << 0.0 << 0.0 << 100.0 << 3 << 0.0;
    // With three decimals the box would round 0.0004 to 0, so one more is added and the value can
    // be seen.
    QTest::newRow("0.0004 climbs to 4") << 0.0004 << 0.0 << 100.0 << 4 << 0.0004;
    // The search for a visible digit ends at six decimals, where 0.0000001 still rounds to 0.
    QTest::newRow("1e-7 stops at 6") << 0.0000001 << 0.0 << 100.0 << 6 << 0.0;
    QTest::newRow("12.34") << 12.34 << 0.0 << 100.0 << 1 << 12.3;
    QTest::newRow("9.5") << 9.5 << 0.0 << 100.0 << 3 << 9.5;
    QTest::newRow("-12") << -12.0 << -100.0 << 100.0 << 1 << -12.0;
    // The minimum turns -50 into 0. The value asked for is not zero but the box reads zero, so the
    // decimals climb to the limit of six.
    QTest::newRow("bounded to a zero minimum") << -50.0 << 0.0 << 100.0 << 6 << 0.0;
}

void tst_valuedisplay::spinBox() {
    QFETCH(double, value);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(double, readBack);
    QDoubleSpinBox box;
    valuedisplay::setSpinBox(&box, value, min, max);
    QCOMPARE(box.minimum(), min);
    QCOMPARE(box.maximum(), max);
    QCOMPARE(box.decimals(), decimals);
    QCOMPARE(box.value(), readBack);
}

void tst_valuedisplay::spinBoxWithoutValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::newRow("nan") << kNaN << 0.0;
    QTest::newRow("inf") << kInf << 0.0;
    QTest::newRow("-inf, negative minimum") << -kInf << -10.0;
}

// A box that showed another transmitter's figure shows "--" for a value that
// is not finite, tells no edit slot, and shows the next real value again.
void tst_valuedisplay::spinBoxWithoutValue() {
    QFETCH(double, value);
    QFETCH(double, min);
    QDoubleSpinBox box;
    box.setSuffix(" bar");
    // Puts a real figure into the box first, so the checks below can tell whether it is still
    // there behind the dashes.
    valuedisplay::setSpinBox(&box, 42.5, min, 100.0);
    QCOMPARE(box.text(), QString("42.5 bar"));
    // Created after the first call, so it counts just the signals of the change to a value that is
    // not finite.
    QSignalSpy changes(&box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    valuedisplay::setSpinBox(&box, value, min, 100.0);
    QCOMPARE(box.text(), QString("--"));
    QVERIFY(box.value() != 42.5);
    QCOMPARE(changes.count(), 0);
    // The minimum is the telling value here: Qt shows a box's special value text whenever the
    // value equals the minimum, so one left over from the dashes would appear again. With a
    // minimum of 0 the text must be "0.000 bar".
    valuedisplay::setSpinBox(&box, min, min, 100.0);
    QCOMPARE(box.text(), QString::number(min, 'f', box.decimals()) + " bar");
}

// Four digits are enough below 100, five are used from there and more if the number is longer, as
// with the six of 123456.
void tst_valuedisplay::lcdValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("shown");
    QTest::newRow("99.5") << 99.5 << 4 << 99.5;
    QTest::newRow("100") << 100.0 << 5 << 100.0;
    QTest::newRow("-100") << -100.0 << 5 << -100.0;
    // The digit count is decided on the value as float, where 99.999999 becomes 100 and so takes
    // five digits. The number displayed is still the double.
    QTest::newRow("99.999999 is 100 as float") << 99.999999 << 5 << 99.999999;
    QTest::newRow("more digits than five") << 123456.0 << 6 << 123456.0;
    QTest::newRow("2.125 bar in Pa") << 212500.0 << 6 << 212500.0;
    // Finite as a double but beyond what a float can hold, so it is treated like infinity and not
    // shown as a number.
    QTest::newRow("past the float range") << 1e300 << 5 << 0.0;
    QTest::newRow("nan") << kNaN << 5 << 0.0;
    QTest::newRow("inf") << kInf << 5 << 0.0;
}

void tst_valuedisplay::lcdValue() {
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, shown);
    QLCDNumber lcd;
    // A number from before, so that a result of 0.0 proves that it was replaced and not left
    // standing.
    lcd.display(42.0);
    valuedisplay::showLcdValue(&lcd, value);
    QCOMPARE(lcd.digitCount(), digits);
    QCOMPARE(lcd.value(), shown);
}

PELVORA_TEST_MAIN_GUI(tst_valuedisplay)
#include "tst_valuedisplay.moc"
