/*
 * Shows one value as digits, as a bar with a percentage, and between its minimum and maximum
 * texts. The constructor builds the form and notes its digit count, which setValue hands on with
 * each text from lcdText. setColors is independent of the value and can be called on its own.
 */
#include "cdatadisp.h"

#include "lcdvalue.h"
#include "valuedisplayhelpers.h"

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

#include <cmath>

cDataDisp::cDataDisp() : widget(new QWidget()) {
    setupUi(widget);
    formDigits = LCDvalue->digitCount();
}

namespace {

QString limitText(float limit) {
    return std::isfinite(limit) ? QString::asprintf(": %.2f", static_cast<double>(limit))
                                : QStringLiteral(": ") + valuedisplay::noValueText();
}

} // namespace

QString cDataDisp::lcdText(double value, int decimals) {
    if (!std::isfinite(value)) return valuedisplay::noValueText();
    if (decimals >= 0) return QString::asprintf("%.*f", decimals, value);
    if (value >= 1000) return QString::asprintf("%.0f", value);
    if (value >= 100) return QString::asprintf("%.1f", value);
    return QString::asprintf("%.2f", value);
}

void cDataDisp::setValue(double value, float low, float high, int decimals) {
    float fraction = 0;
    // An empty or reversed range, or a NaN limit, fails high > low; the bar then stays at 0 and
    // nothing is divided by zero.
    if (std::isfinite(value) && high > low) {
        // With limits 4 and 20, a value of 8 gives 0.25, shown as "25.00 %".
        fraction = lcdvalue::narrowed((value - low) / (static_cast<double>(high) - low));
        // An infinite limit gives no place on the bar.
        if (!std::isfinite(fraction) || fraction < 0) fraction = 0;
        // Only the bar and percentage stop at the limits; the digits still show the value itself.
        if (fraction > 1) fraction = 1;
    }
    procent->setText(QString::asprintf("%.2f %%", static_cast<double>(fraction) * 100));

    lcdvalue::showText(LCDvalue, lcdText(value, decimals), formDigits);

    const int width = static_cast<int>(fraction * (frame->width() - 2));
    // Equal minimum and maximum fix the bar's width: 0.25 in a frame 202 wide gives 50 pixels.
    progress->setMinimumWidth(width > 0 ? width : 0);
    progress->setMaximumWidth(width > 0 ? width : 0);

    min->setText(QCoreApplication::translate("QObject", "Min") + limitText(low));
    max->setText(QCoreApplication::translate("QObject", "Max") + limitText(high));

    unit->setVisible(true);
    frame->setVisible(true);
}

void cDataDisp::setColors(const QColor& color) {
    const QBrush brush(color, Qt::SolidPattern);
    QPalette lcd;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        lcd.setBrush(group, QPalette::WindowText, brush);
        lcd.setBrush(group, QPalette::Window, QBrush(QColor(0, 0, 0), Qt::SolidPattern));
    }
    LCDvalue->setPalette(lcd);
    QPalette bar;
    // Disabled is set here too, so the bar keeps its colour while disabled; the digits' palette
    // leaves that group alone.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        bar.setBrush(group, QPalette::Base, brush);
        bar.setBrush(group, QPalette::Window, brush);
    }
    progress->setPalette(bar);
}
