// The value display of the plug-ins on real widgets: value, bar, percentage
// and range texts, the alarm colours and the change of the normal colours;
// and the plug-in dialog that tells its owner when it is closed.

#include "capture.h"
#include "cmainwindow.h"
#include "cplugin.h"
#include "cplugindialog.h"
#include "cplugindisplay.h"
#include "testmain.h"

#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <memory>
#include <vector>

namespace {

const QColor valueColor(0, 170, 0);
const QColor barColor(30, 90, 200);
// The tests do not pass the two alarm colours in; they expect setAlarm to put them into the
// palettes, so a change of the alarm look has to be repeated here.
const QColor alarmRed(225, 58, 62);
const QColor alarmPink(225, 200, 200);

// A display shown once, so that the bar box has its real width.
struct sShownDisplay {
    // Declared before the display because members are built in that order and the display's
    // constructor is given this widget's address.
    QWidget parent;
    cPluginDisplay* display;
    sShownDisplay() : display(new cPluginDisplay(&parent, valueColor, barColor)) {
        parent.resize(400, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }
};

// Keeps the ids it is told in the order they arrive, so a test can check both which dialog
// reported and how often.
class cDialogOwner : public cPlugin {
  public:
    explicit cDialogOwner(cMainWindow* host) : cPlugin(host, "D") {}
    ~cDialogOwner() override {
        // Called here and not left to the base class: in this body the list and the override of
        // dialogClosed still exist, whereas during the base destructor a call would reach
        // cPlugin's own version.
        stopAndWait();
    }
    std::vector<unsigned char> closed;
    void dialogClosed(unsigned char id) override { closed.push_back(id); }
};

} // namespace

// QtTest runs a slot once for each row of the slot with the same name and the ending _data. Each
// test builds its own display or dialog; what they share is the temporary folder.
class TestPluginDisplay : public QObject {
    Q_OBJECT

  public:
    // The folder already exists when this body runs, since members are built first, and the
    // variable is set before the first test slot can look for a configuration.
    TestPluginDisplay() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;

  private slots:
    // The number is expected as given, while percentage and bar are held within the range: 150 in
    // 0 to 100 shows 150, but 100 % and a fraction of 1. The literals must have the exact type of
    // their column (0.f for float, 50.0 for double), as QtTest checks it when a row is filled.
    void setValue_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("digits");
        QTest::newRow("half") << 50.0 << 0.f << 100.f << ""
                              << "50.000000 %" << 50.0 << 0.5 << 5;
        QTest::newRow("above the range") << 150.0 << 0.f << 100.f << "l/min"
                                         << "100.000000 %" << 150.0 << 1.0 << 5;
        QTest::newRow("below the range") << -5.0 << 0.f << 100.f << "bar"
                                         << "0.000000 %" << -5.0 << 0.0 << 5;
        QTest::newRow("empty range") << 5.0 << 10.f << 10.f << ""
                                     << "0.000000 %" << 5.0 << 0.0 << 5;
        // Dividing blindly would give (15 - 20) / (10 - 20) = 0.5, a half-filled bar; a range
        // whose end lies below its start has to count as empty instead.
        QTest::newRow("reversed range") << 15.0 << 20.f << 10.f << ""
                                        << "0.000000 %" << 15.0 << 0.0 << 5;
        // The odd last digit comes from single precision: the float nearest to 99.999 prints as
        // 99.999001. Computing the percentage in double would print 99.999000 and fail this row.
        QTest::newRow("five digits fit") << 99999.0 << 0.f << 1e5f << ""
                                         << "99.999001 %" << 99999.0 << 0.99999 << 5;
        // A number wider than the digits gets more of them: never "0".
        QTest::newRow("the sign takes a digit") << -12345.0 << 0.f << 1.f << ""
                                                << "0.000000 %" << -12345.0 << 0.0 << 6;
        QTest::newRow("too many digits") << 123456.0 << 0.f << 1e6f << ""
                                         << "12.345600 %" << 123456.0 << 0.123456 << 6;
        // Five digits before the point already fill the display, so the decimals are dropped from
        // view and the digit count stays at 5; value() still returns the unrounded number.
        QTest::newRow("decimals give way") << 12345.678 << 0.f << 1e5f << ""
                                           << "12.345678 %" << 12345.678 << 0.12345678 << 5;
    }

    // A value that is not a number (a transmitter with a zero range) leaves the bar empty.
    void setValueNotANumber() {
        // A shown display is needed here: with a real box width, a bar of width 0 can only come
        // from how the value is handled. Comparisons with NaN are false, so limits tested with <
        // and > alone would let it through.
        sShownDisplay shownDisplay;
        cPluginDisplay* display = shownDisplay.display;
        display->setValue(std::nan(""), 0.f, 100.f, "");
        QCOMPARE(display->percentLabel->text(), QString("0.000000 %"));
        QCOMPARE(display->bar->maximumWidth(), 0);
    }

    void setValue() {
        QFETCH(double, value);
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(QString, unit);
        QFETCH(QString, percent);
        QFETCH(double, shown);
        QFETCH(double, fraction);
        QFETCH(int, digits);
        sShownDisplay shownDisplay;
        cPluginDisplay* display = shownDisplay.display;
        // Read before the call, because setValue also fixes the size of the whole display, and a
        // later layout could give the box another width.
        const int boxWidth = display->barBox->width();
        // Two pixels go to the box's frame. In a box no wider than that, the expected width would
        // be 0 for any fraction and the bar checks would prove nothing.
        QVERIFY(boxWidth > 2);

        display->setValue(value, min, max, unit);
        QCOMPARE(display->percentLabel->text(), percent);
        QCOMPARE(display->value->digitCount(), digits);
        QCOMPARE(display->value->value(), shown);
        // value() returns the number even when the digits cannot show it, so this check is the one
        // that proves it is readable.
        QVERIFY(!display->value->checkOverflow(value));
        QCOMPARE(display->minLabel->text(), "Min: " + QString::asprintf("%f", min));
        QCOMPARE(display->maxLabel->text(), "Max: " + QString::asprintf("%f", max));
        // Cut off, not rounded, and computed in float: in a box of 202 pixels, 0.5 gives 100 and
        // 0.99999 gives 199. Minimum and maximum must both match, which pins the bar to that
        // width.
        const int barWidth = static_cast<int>(static_cast<float>(fraction) * (boxWidth - 2));
        QCOMPARE(display->bar->minimumWidth(), barWidth);
        QCOMPARE(display->bar->maximumWidth(), barWidth);
        // isHidden asks for the label's own state, whether or not its parent is on screen.
        QCOMPARE(display->unitLabel->isHidden(), unit.isEmpty());
        QCOMPARE(display->unitLabel->text(), unit);
        const QSize size = unit.isEmpty() ? QSize(250, 125) : QSize(300, 125);
        QCOMPARE(display->minimumSize(), size);
        QCOMPARE(display->maximumSize(), size);
    }

    // Before its first layout the box can be narrower than its frame.
    void barWidthIsNeverNegative() {
        cPluginDisplay display(nullptr, valueColor, barColor);
        display.barBox->resize(0, 20);
        // Without a lower limit the width would be 0.8 * (0 - 2) = -1.6, cut to -1.
        display.setValue(80, 0, 100, "");
        QCOMPARE(display.bar->maximumWidth(), 0);
        QCOMPARE(display.bar->minimumWidth(), 0);
    }

    void alarmColoursComeAndGo() {
        cPluginDisplay display(nullptr, valueColor, barColor);
        const QPalette number = display.value->palette();
        const QPalette bar = display.bar->palette();
        const QPalette frame = display.palette();
        QCOMPARE(number.color(QPalette::Active, QPalette::WindowText), valueColor);
        QCOMPARE(bar.color(QPalette::Inactive, QPalette::Window), barColor);

        display.setAlarm(true);
        // The repeat is deliberate: a second alarm must not save the alarm colours as the normal
        // ones, or switching it off would leave the display red. The comparison of valuePalette
        // below checks the saved copy while the alarm is still on.
        display.setAlarm(true);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(display.value->palette().color(group, QPalette::WindowText), alarmPink);
            QCOMPARE(display.value->palette().color(group, QPalette::Text), alarmRed);
            QCOMPARE(display.bar->palette().color(group, QPalette::Window), alarmRed);
            QCOMPARE(display.bar->palette().color(group, QPalette::WindowText), alarmPink);
            QCOMPARE(display.palette().color(group, QPalette::Window), alarmRed);
            QCOMPARE(display.palette().color(group, QPalette::WindowText), alarmRed);
        }
        QCOMPARE(display.valuePalette, number);

        display.setAlarm(false);
        QCOMPARE(display.value->palette(), number);
        QCOMPARE(display.bar->palette(), bar);
        QCOMPARE(display.palette(), frame);
    }

    void newColoursAreTheNormalOnes() {
        cPluginDisplay display(nullptr, valueColor, barColor);
        const QColor otherValue(200, 200, 0);
        const QColor otherBar(90, 0, 90);
        display.setColors(otherValue, otherBar);
        // Taken after setColors, so the alarm going on and off has to lead back to the state the
        // new colours left, not to the one from construction.
        const QPalette frameAtChange = display.palette();
        display.setAlarm(true);
        display.setAlarm(false);
        QCOMPARE(display.value->palette().color(QPalette::Active, QPalette::WindowText), otherValue);
        QCOMPARE(display.value->palette().color(QPalette::Inactive, QPalette::WindowText), otherValue);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(display.bar->palette().color(group, QPalette::Base), otherBar);
            QCOMPARE(display.bar->palette().color(group, QPalette::Window), otherBar);
        }
        QCOMPARE(display.bar->palette().color(QPalette::Inactive, QPalette::WindowText), otherBar);
        QCOMPARE(display.palette(), frameAtChange);
    }

    void destructionIsLoggedOnce() {
        // The capture has to start before the display exists, and the inner block ends the
        // display's life before the text is read.
        StdCapture out(stdout);
        { cPluginDisplay display(nullptr, valueColor, barColor); }
        QCOMPARE(out.text().count("cPluginDisplay: Destroying plugin display\n"), 1);
    }

    // Every way the user ends a dialog without its OK tells the owner once,
    // so that its way out runs; accepting it does not.
    void dialogTellsItsOwnerWhenEnded_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("told");
        QTest::newRow("Escape") << "Escape" << true;
        QTest::newRow("close button") << "close" << true;
        QTest::newRow("reject") << "reject" << true;
        QTest::newRow("accept") << "accept" << false;
    }
    void dialogTellsItsOwnerWhenEnded() {
        QFETCH(QString, way);
        QFETCH(bool, told);
        cMainWindow window(nullptr, qApp, configDir.path() + "/pelvora", nullptr, nullptr);
        cDialogOwner owner(&window);
        // Declared last, so it is destroyed first, while its owner and the window still exist. The
        // 3 is the id the owner must get back.
        cPluginDialog dialog(&window, &owner, 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (way == "Escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (way == "close")
            QVERIFY(dialog.close());
        else if (way == "reject")
            dialog.reject();
        else
            dialog.accept();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(owner.closed, told ? std::vector<unsigned char>{3} : std::vector<unsigned char>{});

        // Put away already, it has nothing more to tell.
        QVERIFY(dialog.close());
        dialog.reject();
        // In the accept row this stays 0 although reject() was just called, and in the others it
        // stays 1: a dialog that is no longer open reports nothing, whichever way it was ended.
        QCOMPARE(owner.closed.size(), size_t(told ? 1 : 0));
    }

    // Escape and close() must both cope with a null owner. The dialog is shown again in between,
    // so the second way out also starts from an open dialog.
    void dialogWithoutOwnerCloses() {
        cPluginDialog lonely(nullptr, nullptr, 0);
        lonely.show();
        QTest::keyClick(&lonely, Qt::Key_Escape);
        QVERIFY(!lonely.isVisible());
        lonely.show();
        QVERIFY(lonely.close());
        QVERIFY(!lonely.isVisible());
    }
};

PELVORA_TEST_MAIN_GUI(TestPluginDisplay)
#include "tst_plugindisplay.moc"
