#include "rangecheckedspinbox.h"

#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>

cRangeCheckedSpinBox::cRangeCheckedSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::RejectGroupSeparator);
    setLocale(shown);
}

namespace {

bool hasBlank(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool hasExponent(const QString& text, QChar exponential) {
    return std::any_of(text.cbegin(), text.cend(), [exponential](QChar c) {
        return c == exponential || c.toLower() == QLatin1Char('e');
    });
}

} // namespace

QValidator::State cRangeCheckedSpinBox::validate(QString& text, int& pos) const {
    // The base class trims what it validates: a blank typed after "1" went,
    // and "1 5" became 15. A blank is no part of a number here.
    // Nor is an exponent: these boxes never show one, and the base class
    // would take "1e-1" in a box of no decimals for 0.1 and show "0".
    const QString typed = withoutAffixes(text);
    if (hasBlank(typed) || hasExponent(typed, locale().exponential())) {
        noteRefusedKey(eRefusal::notANumber);
        return QValidator::Invalid;
    }
    QValidator::State state = QDoubleSpinBox::validate(text, pos);
    const QString number = numberPart(text);
    // The base class takes "1,50" for 150 whatever the locale's options say.
    if (number.contains(locale().groupSeparator())) {
        state = QValidator::Invalid;
    } else if (state == QValidator::Invalid && outsideRange(number)) {
        // Kept as typed; refused as a whole when the entry ends.
        return QValidator::Intermediate;
    }
    if (state == QValidator::Invalid) noteRefusedKey(reasonOfRefusedKey(number));
    return state;
}

void cRangeCheckedSpinBox::noteRefusedKey(eRefusal reason) const {
    if (typing && refusedKey == eRefusal::none) refusedKey = reason;
}

QString cRangeCheckedSpinBox::withoutAffixes(const QString& text) const {
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix())) number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix())) number.chop(suffix().size());
    return number;
}

QString cRangeCheckedSpinBox::numberPart(const QString& text) const {
    return withoutAffixes(text).trimmed();
}

bool cRangeCheckedSpinBox::read(const QString& number, double* value, int* decimalCount) const {
    const QLocale shown = locale();
    bool ok = false;
    *value = shown.toDouble(number, &ok);
    const int point = number.indexOf(shown.decimalPoint());
    *decimalCount = point < 0 ? 0 : number.size() - point - 1;
    return ok && std::isfinite(*value);
}

bool cRangeCheckedSpinBox::outsideRange(const QString& number) const {
    double value = 0;
    int decimalCount = 0;
    return read(number, &value, &decimalCount) && decimalCount <= decimals() &&
           (value < minimum() || value > maximum());
}

cRangeCheckedSpinBox::eRefusal cRangeCheckedSpinBox::reasonOfRefusedKey(const QString& number) const {
    double value = 0;
    int decimalCount = 0;
    return read(number, &value, &decimalCount) && decimalCount > decimals() ? eRefusal::tooManyDecimals
                                                                            : eRefusal::notANumber;
}

cRangeCheckedSpinBox::eRefusal cRangeCheckedSpinBox::refusalOfEntry() const {
    if (refusedKey != eRefusal::none) return refusedKey;
    const QString number = numberPart(text());
    // Nothing typed, or the box's own text for no value: nothing to take.
    if (number.isEmpty() || text() == specialValueText()) return eRefusal::none;
    double value = 0;
    int decimalCount = 0;
    // What the base class lets stand while a number is begun ("-", ".").
    if (!read(number, &value, &decimalCount)) return eRefusal::notANumber;
    return outsideRange(number) ? eRefusal::outOfRange : eRefusal::none;
}

void cRangeCheckedSpinBox::finishEntry(const std::function<void()>& endEntry, bool tell) {
    // The text is looked at before the box ends the entry: ending it puts
    // the box's own value back into the text.
    const eRefusal reason = refusalOfEntry();
    // What is left after a refused key may well be a number in the range:
    // the box's own value goes back before the end of the entry reads it.
    if (reason != eRefusal::none) setValue(value());
    refusedKey = eRefusal::none;
    endEntry();
    if (tell && reason != eRefusal::none && refused) refused(reason);
}

void cRangeCheckedSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finishEntry([&] { QDoubleSpinBox::keyPressEvent(event); }, true);
        return;
    }
    const bool hadText = !numberPart(text()).isEmpty();
    typing = true;
    QDoubleSpinBox::keyPressEvent(event);
    typing = false;
    // Erased to nothing: no key refused before is part of what comes next.
    if (hadText && numberPart(text()).isEmpty()) refusedKey = eRefusal::none;
}

void cRangeCheckedSpinBox::stepBy(int steps) {
    // A step would first take what is left of the entry as the value, or
    // put the box's own value back without a word.
    if (refusalOfEntry() != eRefusal::none) {
        finishEntry([] {}, true);
        return;
    }
    QDoubleSpinBox::stepBy(steps);
}

void cRangeCheckedSpinBox::focusOutEvent(QFocusEvent* event) {
    finishEntry([&] { QDoubleSpinBox::focusOutEvent(event); }, true);
}

// A page that goes away ends the entry without a word, as it does for a
// number outside the range.
void cRangeCheckedSpinBox::hideEvent(QHideEvent* event) {
    finishEntry([&] { QDoubleSpinBox::hideEvent(event); }, false);
}
