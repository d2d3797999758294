/*
 * Shapes a framed value display for the J series by overriding the base class's digit count and
 * value text, and by keeping values that are not finite away from its bar calculation.
 */
#include "cdispframe.h"

#include "derivedvalues.h"
#include "valuedisplayhelpers.h"

#include <QCoreApplication>
#include <QLCDNumber>
#include <QLabel>

#include <cmath>

cDispFrame::cDispFrame(QWidget* parent, const QColor& valueColor, const QColor& barColor, cJ3ui* transmitter)
    : cPluginDisplay(parent, valueColor, barColor), transmitter(transmitter) {}

// The sign does not count: 99.9 gets 4 digits, 100 and -100 get 5. NaN fails the comparison and
// gets 5.
unsigned char cDispFrame::digitCount(float value) {
    return std::fabs(value) < 100 ? 4 : 5;
}

QString cDispFrame::valueText(float value) {
    return valuedisplay::numberText(value);
}

void cDispFrame::setValue(double value, float min, float max, const QString& unit) {
    const bool finiteValue = std::isfinite(value);
    if (finiteValue && std::isfinite(min) && std::isfinite(max)) {
        cPluginDisplay::setValue(value, min, max, unit);
        return;
    }
    // Equal limits put the bar and the percentage at 0 without dividing.
    cPluginDisplay::setValue(finiteValue ? value : 0.0, 0.0f, 0.0f, unit);
    if (!finiteValue) this->value->display(valuedisplay::noValueText());
    minLabel->setText(QCoreApplication::translate("QObject", "Min") + ": " + valueText(min));
    maxLabel->setText(QCoreApplication::translate("QObject", "Max") + ": " + valueText(max));
}
