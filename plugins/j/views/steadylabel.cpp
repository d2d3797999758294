#include "steadylabel.h"

#include <QEvent>

cSteadyLabel::cSteadyLabel(QWidget* parent) : QLabel(parent), twin(std::make_unique<QLabel>()) {
    fitToText();
}

cSteadyLabel::~cSteadyLabel() = default;

void cSteadyLabel::setText(const QString& text) {
    if (text == this->text()) return;
    QLabel::setText(text);
    fitToText();
}

void cSteadyLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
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
    // Everything a single-line label's size hint depends on.
    twin->setFont(font());
    twin->setTextFormat(textFormat());
    twin->setAlignment(alignment());
    twin->setMargin(margin());
    twin->setIndent(indent());
    twin->setContentsMargins(contentsMargins());
    twin->setFrameStyle(frameStyle());
    twin->setLineWidth(lineWidth());
    twin->setMidLineWidth(midLineWidth());
    twin->setText(text());
    const QSize needed = twin->sizeHint();
    if (minimumSize() != needed || maximumSize() != needed) setFixedSize(needed);
}
