#include "lcdvalue.h"

#include <QLCDNumber>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lcdvalue {

namespace {

// QLCDNumber takes no more.
constexpr int mostDigits = 99;

// The places the text takes: a small decimal point sits between two digits.
int placesOf(const QLCDNumber* lcd, const QString& text) {
    return text.size() - (lcd->smallDecimalPoint() ? text.count(QLatin1Char('.')) : 0);
}

} // namespace

float narrowed(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool showNumber(QLCDNumber* lcd, double value, int digits) {
    if (!std::isfinite(value)) return false;
    // The integer part with its sign, written out in full: with fewer digits
    // the LCD would fall back to an exponent form that reads as another number.
    const int integerPlaces = QString::number(std::trunc(value), 'f', 0).size();
    int count = std::max(digits, integerPlaces);
    if (count > mostDigits) return false;
    lcd->setDigitCount(count);
    while (lcd->checkOverflow(value)) {
        if (count >= mostDigits) return false;
        lcd->setDigitCount(++count);
    }
    lcd->display(value);
    return true;
}

void showText(QLCDNumber* lcd, const QString& text, int digits) {
    lcd->setDigitCount(std::min(std::max(digits, placesOf(lcd, text)), mostDigits));
    lcd->display(text);
}

} // namespace lcdvalue
