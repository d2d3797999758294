#include "steadylabel.h"

cSteadyLabel::cSteadyLabel(QWidget* parent) : cLiveLabel(parent) {
    fitToText();
}

void cSteadyLabel::setText(const QString& text) {
    if (text == this->text()) return;
    QLabel::setText(text);
    fitToText();
}

void cSteadyLabel::measuresChanged() {
    fitToText();
}

void cSteadyLabel::fitToText() {
    // A label's size hint never falls below its minimum size, which this one
    // sets: the size is the one its text needs.
    const QSize needed = textSize();
    if (minimumSize() != needed || maximumSize() != needed) setFixedSize(needed);
}
