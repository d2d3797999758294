#include "rangecheckedspinbox.h"

#include <QKeyEvent>
#include <QLocale>

#include <cmath>

cRangeCheckedSpinBox::cRangeCheckedSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

QValidator::State cRangeCheckedSpinBox::validate(QString& text, int& pos) const {
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    // Kept as typed; refused as a whole when the entry ends.
    if (state == QValidator::Invalid && outsideRange(text)) return QValidator::Intermediate;
    return state;
}

bool cRangeCheckedSpinBox::outsideRange(const QString& text) const {
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix())) number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix())) number.chop(suffix().size());
    number = number.trimmed();
    const QLocale shown = locale();
    bool ok = false;
    const double value = shown.toDouble(number, &ok);
    if (!ok || !std::isfinite(value)) return false;
    const int point = number.indexOf(shown.decimalPoint());
    if (point >= 0 && number.size() - point - 1 > decimals()) return false;
    return value < minimum() || value > maximum();
}

void cRangeCheckedSpinBox::refuseAfter(const std::function<void()>& endEntry) {
    // The text is looked at before the box ends the entry: ending it puts
    // the box's own value back into the text.
    const bool refused = outsideRange(text());
    endEntry();
    if (refused && outOfRange) outOfRange();
}

void cRangeCheckedSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDoubleSpinBox::keyPressEvent(event);
        return;
    }
    refuseAfter([&] { QDoubleSpinBox::keyPressEvent(event); });
}

void cRangeCheckedSpinBox::focusOutEvent(QFocusEvent* event) {
    refuseAfter([&] { QDoubleSpinBox::focusOutEvent(event); });
}
