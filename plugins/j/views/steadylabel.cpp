#include "steadylabel.h"

#include <QEvent>

cSteadyLabel::cSteadyLabel(QWidget* parent) : cLiveLabel(parent) {
    fitToText();
}

void cSteadyLabel::setText(const QString& text) {
    if (text == this->text()) return;
    QLabel::setText(text);
    fitToText();
}

void cSteadyLabel::changeEvent(QEvent* event) {
    cLiveLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        fitToText();
        break;
    default:
        break;
    }
}

void cSteadyLabel::fitToText() {
    // A label's size hint never falls below its minimum size, which this one
    // sets: the size is the one its text needs.
    const QSize needed = textSize();
    if (minimumSize() != needed || maximumSize() != needed) setFixedSize(needed);
}
