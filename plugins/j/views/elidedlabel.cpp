/*
 * Draws a label's text cut in the middle when it is wider than the label, while the stored text
 * stays whole. Painting, elided() and the tool tip go through shownText(), which measures the text
 * against textArea() at each call, so no cached result has to follow a resize or a font change.
 */
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace {

// Room for this many characters and the ellipsis at the least.
constexpr int leastCharacters = 6;

} // namespace

cElidedLabel::cElidedLabel(QWidget* parent) : QLabel(parent) {}

QSize cElidedLabel::minimumSizeHint() const {
    QSize least = QLabel::minimumSizeHint();
    const QMargins around = contentsMargins();
    const int room =
        fontMetrics().horizontalAdvance(QString(leastCharacters, QLatin1Char('x')) + QChar(0x2026)) +
        around.left() + around.right() + 2 * margin();
    // The smaller width wins: with room for 60 pixels, a text that needs 40 still asks for 40, and
    // one that needs 300 asks for 60.
    least.setWidth(std::min(least.width(), room));
    return least;
}

QRect cElidedLabel::textArea() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString cElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
}

bool cElidedLabel::elided() const {
    return shownText() != text();
}

void cElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textArea(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

// A tool tip set on the label itself takes precedence and is left to QLabel.
bool cElidedLabel::event(QEvent* event) {
    // The whole text, while it is not all in sight.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (elided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
