#include "valuedisplayhelpers.h"

#include "derivedvalues.h"
#include "lcdvalue.h"
#include "units.h"

#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace valuedisplay {

namespace {

// The decimals a box starts with for `value`.
int firstDecimals(double value) {
    return std::fabs(value) < 10 ? 3 : 1;
}

// `value` with `decimals` decimals, rounded as a QDoubleSpinBox rounds it.
double roundedAsShown(double value, int decimals) {
    return QString::number(value, 'f', decimals).toDouble();
}

// The decimals setSpinBox shows `value` with, in a box whose range holds it.
int shownDecimals(double value) {
    int decimals = firstDecimals(value);
    while (value != 0 && roundedAsShown(value, decimals) == 0 && decimals <= 5)
        ++decimals;
    return decimals;
}

} // namespace

QString numberText(double value) {
    return std::isfinite(value) ? derived::formatValue(value) : noValueText();
}

QString withUnit(float baseValue, const sUnit& unit) {
    return numberText(unit.fromBase(baseValue)) + " " + unit.name;
}

void setSpinBox(QDoubleSpinBox* box, double value, double min, double max) {
    box->setMinimum(min);
    box->setMaximum(max);
    if (!std::isfinite(value)) {
        // No figure at all rather than the one shown before, which may
        // belong to another transmitter. The box rests on its minimum, which
        // it shows as "--"; no edit slot hears of it, so nothing is written.
        const QSignalBlocker quiet(box);
        box->setDecimals(1);
        box->setSpecialValueText(noValueText());
        box->setValue(box->minimum());
        return;
    }
    box->setSpecialValueText(QString());
    int decimals = firstDecimals(value);
    box->setDecimals(decimals);
    box->setValue(value);
    if (value == 0) return;
    while (box->value() == 0 && decimals <= 5) {
        ++decimals;
        box->setDecimals(decimals);
        box->setValue(value);
    }
}

double shownValue(const QDoubleSpinBox* box) {
    if (!box->specialValueText().isEmpty() && box->value() == box->minimum())
        return std::numeric_limits<double>::quiet_NaN();
    return box->value();
}

bool spinBoxTakes(double value, double min, double max) {
    if (!std::isfinite(value)) return false;
    // The decimals a value of this size shows with; the more a tiny value
    // gets to be seen at all would turn single-precision noise around a
    // limit of 0 into a value past it. The box rounds its limits to its
    // decimals as well; a limit that is no number takes nothing.
    const int decimals = firstDecimals(value);
    auto limit = [decimals](double l) { return std::isfinite(l) ? roundedAsShown(l, decimals) : l; };
    const double shown = roundedAsShown(value, decimals);
    return limit(min) <= shown && shown <= limit(max);
}

bool spinBoxAgrees(double value, double shown) {
    if (!std::isfinite(value) || !std::isfinite(shown)) return false;
    const double halfStep = 0.5 * std::pow(10.0, -shownDecimals(shown));
    // A few units of the last place of a float: what a value gets from being
    // worked out again from the coefficients it was stored in.
    const double rounding =
        4 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(value), std::fabs(shown));
    return std::fabs(value - shown) <= halfStep + rounding;
}

void showLcdValue(QLCDNumber* lcd, double value) {
    const float a = std::fabs(lcdvalue::narrowed(value));
    const int digits = a < 100 ? 4 : 5;
    lcd->setDigitCount(digits);
    if (!std::isfinite(a) || !lcdvalue::showNumber(lcd, value, digits)) lcd->display(noValueText());
}

} // namespace valuedisplay
