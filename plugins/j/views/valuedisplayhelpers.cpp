#include "valuedisplayhelpers.h"

#include "derivedvalues.h"
#include "units.h"

#include <QDoubleSpinBox>
#include <QLCDNumber>

#include <cmath>

namespace valuedisplay {

QString numberText(double value) {
    return std::isfinite(value) ? derived::formatValue(value) : noValueText();
}

QString withUnit(float baseValue, const sUnit& unit) {
    return numberText(unit.fromBase(baseValue)) + " " + unit.name;
}

namespace {

// The LCD reports no overflow when it can fall back to an exponent form,
// which reads as a different number; such a value is not shown either.
bool integerPartTooWide(double value, int digits) {
    if (std::fabs(value) >= 1e15) return true;
    return QString::number(static_cast<qint64>(value)).size() > digits;
}

} // namespace

void setSpinBox(QDoubleSpinBox* box, double value, double min, double max) {
    box->setMinimum(min);
    box->setMaximum(max);
    if (!std::isfinite(value)) {
        box->setDecimals(1);
        return;
    }
    int decimals = std::fabs(value) < 10 ? 3 : 1;
    box->setDecimals(decimals);
    box->setValue(value);
    if (value == 0) return;
    while (box->value() == 0 && decimals <= 5) {
        ++decimals;
        box->setDecimals(decimals);
        box->setValue(value);
    }
}

void showLcdValue(QLCDNumber* lcd, double value) {
    const float a = std::fabs(static_cast<float>(value));
    const int digits = a < 100 ? 4 : 5;
    lcd->setDigitCount(digits);
    if (!std::isfinite(value) || !std::isfinite(a))
        lcd->display(noValueText());
    else if (lcd->checkOverflow(value) || integerPartTooWide(value, digits))
        lcd->display(QStringLiteral("0"));
    else
        lcd->display(value);
}

} // namespace valuedisplay
