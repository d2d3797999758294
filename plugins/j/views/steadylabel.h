#pragma once
// cSteadyLabel: a form field for a text that changes many times a second and
// mostly keeps its size, such as a live reading. A label that may grow makes
// every new text lay out all layouts up to the window; this one keeps the
// size its text needs as its fixed size, so only a text of another size
// reaches the layouts around it. A form layout gives a single-line label its
// size hint in height and the text starts at the left: on screen the field
// looks the same as a plain label with the same text.

#include "livelabel.h"

class cSteadyLabel : public cLiveLabel {
  public:
    explicit cSteadyLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText: set the text through this class, so that the
    // size follows it.
    void setText(const QString& text);

  protected:
    void measuresChanged() override;

  private:
    void fitToText();
};
