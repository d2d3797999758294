#pragma once
// Numbers on a seven-segment LCD that always read as the number they are: a
// value too wide for the digits the display would give it gets more digits
// (its decimals give way first) rather than a wrong or cut-off reading.

#include <QString>

class QLCDNumber;

namespace lcdvalue {

// `value` in single precision; beyond the single-precision range it is
// infinite rather than undefined.
float narrowed(double value);

// Shows a finite `value` with at least `digits` digits, more when its integer
// part needs them. False, with nothing shown, for a value that is not finite
// or wider than any LCD.
bool showNumber(QLCDNumber* lcd, double value, int digits);

// Shows `text` with at least `digits` digit places, more when it is longer.
void showText(QLCDNumber* lcd, const QString& text, int digits);

} // namespace lcdvalue
