#pragma once
// cDataDisp: the value box of a detailed display's overview: a titled box
// with the value on an LCD, a bar and a percentage for its place between two
// limits, the limits as text and a unit selector. The creator puts `widget`
// into a layout, which then owns it.

#include "ui_datadisp.h"

#include <QString>

class QColor;
class QWidget;

class cDataDisp : public Ui_dataDisp {
  public:
    cDataDisp();

    // `decimals` below 0 chooses them by the size of the value. A value or
    // limit that is not finite shows as "--" with the bar at 0. A value too
    // long for the LCD's digits gets more of them.
    void setValue(double value, float low, float high, int decimals);
    void setColors(const QColor& color);
    // The LCD's text for `value` with setValue's choice of decimals.
    static QString lcdText(double value, int decimals);

    QWidget* widget;
    // The LCD's digits as the form gives them; a longer text gets more.
    int formDigits = 5;
};
