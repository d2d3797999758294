#include "overviewarea.h"

#include <QEvent>
#include <QScrollBar>

cOverviewArea::cOverviewArea(QWidget* parent) : QScrollArea(parent) {}

QSize cOverviewArea::minimumSizeHint() const {
    QSize least = QScrollArea::minimumSizeHint();
    if (!widget()) return least;
    // The rows' width, beside the vertical scroll bar a long list brings.
    const int rows = widget()->minimumSizeHint().width() + 2 * frameWidth() +
                     verticalScrollBar()->sizeHint().width();
    least.setWidth(qMax(least.width(), rows));
    return least;
}

QSize cOverviewArea::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    // Every row, at its least height; a scroll area's own hint stops at a
    // few lines.
    const QSize least = minimumSizeHint();
    const int rows = widget()->minimumSizeHint().height() + 2 * frameWidth();
    return QSize(least.width(), qMax(least.height(), rows));
}

bool cOverviewArea::viewportEvent(QEvent* event) {
    // The rows' hints changed: what this asks for changed with them.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(event);
}
