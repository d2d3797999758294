#pragma once
// cDispFrame: the framed value display of the J-series views, with the
// J-series rules for the LCD's digit count and for the text of a value.

#include "cplugindisplay.h"

class cJ3ui;

class cDispFrame : public cPluginDisplay {
  public:
    cDispFrame(QWidget* parent, const QColor& valueColor, const QColor& barColor, cJ3ui* transmitter);

    unsigned char digitCount(float value) override;
    QString valueText(float value) override;

    // As cPluginDisplay::setValue; a value or limit that is not finite shows
    // as "--" with the bar and the percentage at 0.
    void setValue(double value, float min, float max, const QString& unit);

    // The view whose values the frame shows; not owned.
    cJ3ui* transmitter;
};
