#include "toldbox.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace {

// Between boxes set apart.
constexpr int boxGap = 8;
constexpr int cascadeStep = 24;
constexpr int maxMovesAgainstSame = 2;

// Null until a window manager has framed the window (and always without one).
QMargins framedMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// A window manager frames a window around the place where the window was
// put, so a window not framed yet has its frame reckoned as `estimate`
// around it.
QRect frameOf(const QWidget* window, const QMargins& estimate) {
    const QMargins margins = framedMargins(window);
    return window->geometry() + (margins.isNull() ? estimate : margins);
}

bool isFree(const QRect& place, const QList<QRect>& taken, const QRect& screen) {
    if (!screen.isEmpty() && !screen.contains(place)) return false;
    return std::none_of(taken.begin(), taken.end(), [&place](const QRect& r) { return r.intersects(place); });
}

// The top left of the free place for a frame of `size` nearest to `wanted`:
// there, or beside, above or below a taken place, on the screen. Only on a
// screen too full for that does the box merely step aside.
QPoint freeSpot(const QPoint& wanted, const QSize& size, const QList<QRect>& taken, const QRect& screen) {
    QList<QPoint> spots{wanted};
    for (const QRect& r : taken)
        spots << QPoint(r.left(), r.bottom() + 1 + boxGap)
              << QPoint(r.left(), r.top() - boxGap - size.height()) << QPoint(r.right() + 1 + boxGap, r.top())
              << QPoint(r.left() - boxGap - size.width(), r.top());
    const auto distance = [&wanted](const QPoint& spot) { return (spot - wanted).manhattanLength(); };
    std::stable_sort(spots.begin(), spots.end(),
                     [&distance](const QPoint& a, const QPoint& b) { return distance(a) < distance(b); });
    for (const QPoint& spot : spots)
        if (isFree(QRect(spot, size), taken, screen)) return spot;
    QPoint aside = wanted + QPoint(cascadeStep, cascadeStep) * taken.size();
    if (!screen.isEmpty()) {
        aside.setX(qBound(screen.left(), aside.x(), screen.right() + 1 - size.width()));
        aside.setY(qBound(screen.top(), aside.y(), screen.bottom() + 1 - size.height()));
    }
    return aside;
}

} // namespace

cToldBox::cToldBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
    : QMessageBox(icon, title, text, buttons) {}

void cToldBox::showEvent(QShowEvent* event) {
    // Gives the box its size and the place where a box comes up.
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    standing.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && qobject_cast<QMessageBox*>(window)) {
            standing << window;
            watch(window);
        }
    watch(this);
    shownAt = frameOf(this, frameEstimate()).topLeft();
    lastTaken.clear();
    movesAgainstSame = 0;
    // Not mapped yet: where it is moved now is where it comes up.
    keepApart();
}

bool cToldBox::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Move:
    case QEvent::Resize:
        keepApartLater();
        break;
    default:
        break;
    }
    return QMessageBox::eventFilter(watched, event);
}

void cToldBox::watch(QWidget* window) {
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
}

// Once the events at hand are through: a frame arrives with a move, a
// resize and an expose together.
void cToldBox::keepApartLater() {
    if (keepApartQueued) return;
    keepApartQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { keepApart(); }, Qt::QueuedConnection);
}

void cToldBox::keepApart() {
    keepApartQueued = false;
    if (!isVisible()) return;
    const QMargins estimate = frameEstimate();
    QList<QRect> taken;
    for (const QPointer<QWidget>& other : standing)
        if (other && other->isVisible()) taken << frameOf(other, estimate);
    const QRect frame = frameOf(this, estimate);
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    if (isFree(frame, taken, screenArea)) return;
    if (taken == lastTaken && frame.size() == lastSize) {
        if (++movesAgainstSame > maxMovesAgainstSame) return;
    } else {
        movesAgainstSame = 0;
    }
    lastTaken = taken;
    lastSize = frame.size();
    const QPoint spot = freeSpot(shownAt, frame.size(), taken, screenArea);
    move(pos() + spot - frame.topLeft());
}

// The box's own frame once it has one; until then that of a box standing, as
// a window manager frames boxes alike, or of any other framed window.
QMargins cToldBox::frameEstimate() const {
    if (!framedMargins(this).isNull()) return framedMargins(this);
    for (const QPointer<QWidget>& other : standing)
        if (other && !framedMargins(other).isNull()) return framedMargins(other);
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && !window->frameMargins().isNull()) return window->frameMargins();
    return QMargins();
}
