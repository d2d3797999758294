/*
 * Builds a framed value display and keeps it up to date. The constructor has mkDisplay create the
 * widgets and fill the palettes for the number and the bar; after that setValue writes the number,
 * bar, percentage, limits and unit. Formatting goes through the virtual digitCount and valueText,
 * so a derived display changes the texts without touching the layout. The stored palettes hold the
 * normal colours: setAlarm paints with altered copies of them, and setColors changes the stored
 * ones.
 */
#include "cplugindisplay.h"

#include "diag.h"
#include "lcdvalue.h"
#include "livelabel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor grey(120, 120, 120);
const QColor alarmRed(225, 58, 62);
const QColor alarmPink(225, 200, 200);

// Qt uses the inactive group for a window without focus. Colouring both groups alike keeps the
// display's look when the user turns to another window.
constexpr QPalette::ColorGroup normalGroups[] = {QPalette::Active, QPalette::Inactive};

QFont boldFont(int pointSize) {
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(75);
    return font;
}

} // namespace

// No formatting operation is called from here: during construction it would reach the base
// version, not the derived one. The first setValue brings in the derived formatting.
cPluginDisplay::cPluginDisplay(QWidget* parent, QColor valueColor, QColor barColor) : QFrame(parent) {
    mkDisplay(parent, valueColor, barColor);
}

cPluginDisplay::~cPluginDisplay() {
    diag::print(stdout, "cPluginDisplay: Destroying plugin display\n");
}

unsigned char cPluginDisplay::digitCount(float) {
    return 5;
}

// Gives six decimals, so 21.5 becomes '21.500000'. It serves the percentage and the limits, not
// the seven-segment number.
QString cPluginDisplay::valueText(float value) {
    return QString::asprintf("%f", value);
}

// To be run once, as the constructor does: a further call would create a second set of widgets,
// while Qt refuses a second layout on the same frame.
void cPluginDisplay::mkDisplay(QWidget* parent, const QColor& valueColor, const QColor& barColor) {
    if (parentWidget() != parent) setParent(parent);
    setObjectName("dispValFrame");
    QSizePolicy framePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    framePolicy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(framePolicy);
    setMinimumSize(250, 125);
    setMaximumSize(250, 125);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);

    dispValLayout = new QVBoxLayout(this);
    dispValLayout->setObjectName("dispValLayout");
    dispValLayout->setSpacing(6);
    dispValLayout->setContentsMargins(11, 11, 11, 11);

    LCDlayOut = new QHBoxLayout;
    LCDlayOut->setObjectName("LCDlayOut");
    LCDlayOut->setSpacing(6);
    LCDlayOut->setContentsMargins(0, 0, 0, 0);

    value = new QLCDNumber(this);
    value->setObjectName("value");
    value->setMinimumSize(120, 40);
    // The digits are drawn in WindowText; Window is the ground behind them, painted because the
    // number fills its own background.
    for (QPalette::ColorGroup group : normalGroups) {
        valuePalette.setColor(group, QPalette::WindowText, valueColor);
        valuePalette.setColor(group, QPalette::Base, white);
        valuePalette.setColor(group, QPalette::Window, black);
    }
    valuePalette.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    valuePalette.setColor(QPalette::Disabled, QPalette::Base, black);
    valuePalette.setColor(QPalette::Disabled, QPalette::Window, black);
    value->setPalette(valuePalette);
    value->setAutoFillBackground(true);
    value->setFrameShape(QFrame::NoFrame);
    value->setFrameShadow(QFrame::Plain);
    // The point then sits between two digits instead of taking a place of its own, so five digits
    // have room for 123.45.
    value->setSmallDecimalPoint(true);
    value->setSegmentStyle(QLCDNumber::Flat);
    value->setProperty("value", QVariant(0));
    LCDlayOut->addWidget(value);

    // Nothing in this code fills this box; the unit given to setValue appears in unitLabel.
    unit = new QComboBox(this);
    unit->setObjectName("unit");
    unit->setFont(boldFont(10));
    LCDlayOut->addWidget(unit);

    unitLabel = new QLabel(this);
    unitLabel->setFont(boldFont(10));
    unitLabel->setText(QString());
    unitLabel->hide();
    unitLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    LCDlayOut->addWidget(unitLabel);

    dispValLayout->addLayout(LCDlayOut);
    dispValLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    hl = new QHBoxLayout;
    hl->setObjectName("hl");
    hl->setSpacing(6);
    hl->setContentsMargins(0, 0, 0, 0);

    barBox = new QFrame(this);
    barBox->setFrameShape(QFrame::Box);
    barBox->setFrameShadow(QFrame::Plain);
    hl_prgrss = new QHBoxLayout(barBox);
    hl_prgrss->setObjectName("hl_prgrss");
    hl_prgrss->setSpacing(6);
    hl_prgrss->setContentsMargins(0, 0, 0, 0);
    barBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barBox->setFixedHeight(20);

    bar = new QFrame(barBox);
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar->setFixedWidth(1);
    barPalette.setColor(QPalette::Active, QPalette::WindowText, alarmRed);
    for (QPalette::ColorGroup group : normalGroups) {
        barPalette.setColor(group, QPalette::Base, barColor);
        barPalette.setColor(group, QPalette::Window, barColor);
    }
    barPalette.setColor(QPalette::Inactive, QPalette::WindowText, barColor);
    barPalette.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    barPalette.setColor(QPalette::Disabled, QPalette::Base, barColor);
    barPalette.setColor(QPalette::Disabled, QPalette::Window, barColor);
    bar->setPalette(barPalette);
    bar->setAutoFillBackground(true);

    // Takes the width the bar leaves over, which keeps the bar at the left edge of its box.
    barFiller = new QFrame(barBox);
    barFiller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // Its text changes with every value.
    percentLabel = new cLiveLabel(this);
    percentLabel->setText(QStringLiteral("0 %"));
    percentLabel->setFont(boldFont(8));
    percentLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    hl_prgrss->addWidget(bar);
    hl_prgrss->addWidget(barFiller);
    hl->addWidget(barBox);
    hl->addWidget(percentLabel);
    dispValLayout->addLayout(hl);

    minMaxLayOut = new QHBoxLayout;
    minMaxLayOut->setObjectName("minMaxLayOut");
    minMaxLayOut->setSpacing(6);
    minMaxLayOut->setContentsMargins(0, 0, 0, 0);
    minLabel = new QLabel("Min:", this);
    minLabel->setFont(boldFont(8));
    maxLabel = new QLabel("Max:", this);
    maxLabel->setFont(boldFont(8));
    minMaxLayOut->addWidget(minLabel);
    minMaxLayOut->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    minMaxLayOut->addWidget(maxLabel);
    dispValLayout->addLayout(minMaxLayOut);
}

// The bar shows where the value lies in its range: 30 in a range of 20 to 40 gives the fraction
// 0.5, and in a box 202 pixels wide a bar of 100. A range whose maximum is not above its minimum
// gives an empty bar and avoids a division by zero.
void cPluginDisplay::setValue(double value, float min, float max, const QString& unit) {
    float fraction = 0;
    if (max > min) {
        fraction = lcdvalue::narrowed((value - min) / (max - min));
        // A value that is not a number must not reach the integer bar width.
        if (!(fraction >= 0)) fraction = 0;
        // The limit holds for the bar and percentage alone: 50 in a range of 20 to 40 fills the
        // bar at 100 %, while the number still reads 50.
        if (fraction > 1) fraction = 1;
    }
    percentLabel->setText(valueText(fraction * 100) + " %");

    // A value wider than its digits gets more of them: it never reads as
    // another number. One that is not a number shows none.
    const int digits = digitCount(lcdvalue::narrowed(value));
    if (!lcdvalue::showNumber(this->value, value, digits)) {
        this->value->setDigitCount(digits);
        this->value->display(QStringLiteral("--"));
    }

    // Before the first layout the box may be narrower than its frame.
    const int length = static_cast<int>(fraction * (barBox->width() - 2));
    const int width = length > 0 ? length : 0;
    // Equal minimum and maximum pin the width. It comes from the box as it is now, so a later
    // resize shows in the bar with the next value.
    bar->setMinimumWidth(width);
    bar->setMaximumWidth(width);

    // Translated anew with every value, so a change of language shows at the next one.
    minLabel->setText(QCoreApplication::translate("QObject", "Min") + ": " + valueText(min));
    maxLabel->setText(QCoreApplication::translate("QObject", "Max") + ": " + valueText(max));

    unitLabel->setVisible(!unit.isEmpty());
    unitLabel->setText(unit);

    // A unit gets 50 pixels of extra width; an empty unit brings the frame back to its first size.
    const QSize size = unit.isEmpty() ? QSize(250, 125) : QSize(300, 125);
    setMinimumSize(size);
    setMaximumSize(size);
}

// The alarm colours are put on fresh copies of the stored palettes, so repeated calls do not add
// up and switching off simply applies the stored ones. The disabled group is left alone: a
// disabled number stays grey during an alarm.
void cPluginDisplay::setAlarm(bool on) {
    if (!on) {
        value->setPalette(valuePalette);
        bar->setPalette(barPalette);
        // Until setColors has run this palette has no colours of its own, and the frame takes
        // those of its surroundings again.
        setPalette(framePalette);
        return;
    }
    QPalette number = valuePalette;
    QPalette barAlarm = barPalette;
    QPalette frame = framePalette;
    for (QPalette::ColorGroup group : normalGroups) {
        number.setColor(group, QPalette::Text, alarmRed);
        number.setColor(group, QPalette::ButtonText, alarmRed);
        number.setColor(group, QPalette::WindowText, alarmPink);

        barAlarm.setColor(group, QPalette::Text, alarmRed);
        barAlarm.setColor(group, QPalette::ButtonText, alarmRed);
        barAlarm.setColor(group, QPalette::WindowText, alarmPink);
        barAlarm.setColor(group, QPalette::Window, alarmRed);

        // Child widgets without a palette of their own inherit from the frame, so the labels for
        // the limits turn red with it. The number and the bar have their own palettes and are
        // therefore set separately.
        frame.setColor(group, QPalette::Text, alarmRed);
        frame.setColor(group, QPalette::ButtonText, alarmRed);
        frame.setColor(group, QPalette::Window, alarmRed);
        frame.setColor(group, QPalette::WindowText, alarmRed);
    }
    value->setPalette(number);
    bar->setPalette(barAlarm);
    setPalette(frame);
}

// Changes the stored palettes before applying them, so a later end of an alarm returns to the new
// colours. The grey of a disabled number stays.
void cPluginDisplay::setColors(const QColor& valueColor, const QColor& barColor) {
    for (QPalette::ColorGroup group : normalGroups)
        valuePalette.setColor(group, QPalette::WindowText, valueColor);
    // Unlike the number, the bar keeps its colour when disabled, so all three groups are set.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        barPalette.setColor(group, QPalette::Base, barColor);
        barPalette.setColor(group, QPalette::Window, barColor);
    }
    barPalette.setColor(QPalette::Inactive, QPalette::WindowText, barColor);
    value->setPalette(valuePalette);
    bar->setPalette(barPalette);
    framePalette = palette();
}
