#pragma once
// Puts one number into one widget of the setup form, with as many decimals
// or digits as its size needs. A number that is not finite shows as "--" and
// never reaches an integer conversion.

#include <QString>

class QDoubleSpinBox;
struct sUnit;
class QLCDNumber;

namespace valuedisplay {

// The text shown in place of a value that is not finite.
inline QString noValueText() {
    return QStringLiteral("--");
}

// A number as the views show it; one that a zero span made infinite or
// undefined reads "--".
QString numberText(double value);
// A value given in its base unit, shown in `unit` with the unit's name.
QString withUnit(float baseValue, const sUnit& unit);

// Loads the box with the range and the value, with 3 decimals below 10 and 1
// otherwise, raising the decimals up to 6 while a non-zero value reads back 0.
// A value that is not finite sets the range and shows "--", without a
// valueChanged signal.
void setSpinBox(QDoubleSpinBox* box, double value, double min, double max);
// The value a box shows: not a number while it shows "--".
double shownValue(const QDoubleSpinBox* box);
// Whether a box that setSpinBox loads so takes `value` rather than cuts it
// to the range: compared to the decimals a value of its size shows with (3
// below 10, else 1), so that one past a limit by less than the last of
// them, single-precision rounding for one, is taken.
bool spinBoxTakes(double value, double min, double max);
// Whether `value` reads as `shown` does in a box that setSpinBox loads with
// `shown`: they differ by no more than half of the last decimal it shows
// `shown` with, and the rounding of single-precision values.
bool spinBoxAgrees(double value, double shown);
// 4 digits below 100, else 5, and more when the integer part needs them.
void showLcdValue(QLCDNumber* lcd, double value);

} // namespace valuedisplay
