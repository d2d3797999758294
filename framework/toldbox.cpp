#include "toldbox.h"

#include "boxplaces.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <chrono>

namespace {

constexpr int maxMovesAgainstSame = 2;
// When each told box came up, on the box itself: every library's copy of
// this code finds the newest one left.
const char* const toldShownProperty = "_pelvora_told_shown";

// A window manager frames a window around the place where the window was
// put, so a window not framed yet has its frame reckoned as `estimate`
// around it.
QRect frameOf(const QWidget* window, const QMargins& estimate) {
    const QMargins margins = cFittingBox::framedMargins(window);
    return window->geometry() + (margins.isNull() ? estimate : margins);
}

qint64 now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

QWidget* newestToldBox(const QWidget* except) {
    QWidget* newest = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QVariant shown = window->property(toldShownProperty);
        if (window == except || !window->isVisible() || !shown.isValid()) continue;
        if (!newest || shown.toLongLong() > newest->property(toldShownProperty).toLongLong()) newest = window;
    }
    return newest;
}

} // namespace

cToldBox::cToldBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
    : cFittingBox(icon, title, text, buttons), keyboardBefore(QGuiApplication::focusWindow()) {
    keyboardWatch = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus != windowHandle()) keyboardBefore = focus;
    });
}

// The box's window goes after this, and with it may go the keyboard.
cToldBox::~cToldBox() {
    disconnect(keyboardWatch);
}

bool cToldBox::event(QEvent* event) {
    // A question or dialog came up while the box stands: the box still
    // takes clicks, and, kept above it as told boxes are, moves off it, as
    // the question has the keyboard now.
    if (event->type() == QEvent::WindowBlocked) {
        belongToModal();
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !standing.contains(modal)) {
            standing << modal;
            watch(modal);
            keepApartLater();
        }
    }
    return cFittingBox::event(event);
}

// Ours is the window the program waits on: no longer blocked by it, and kept
// above it by the window manager.
void cToldBox::belongToModal() {
    QWindow* handle = windowHandle();
    QWindow* modal = QGuiApplication::modalWindow();
    if (handle && modal && modal != handle) handle->setTransientParent(modal);
}

void cToldBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) belongToModal();
    // Gives the box its size and the place where a box comes up.
    cFittingBox::showEvent(event);
    if (event->spontaneous()) return;
    setProperty(toldShownProperty, now());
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
    keepApart(true);
    activateWindow();
}

void cToldBox::hideEvent(QHideEvent* event) {
    cFittingBox::hideEvent(event);
    if (event->spontaneous()) return;
    handKeyboardBack();
}

void cToldBox::handKeyboardBack() {
    if (!windowHandle() || QGuiApplication::focusWindow() != windowHandle()) return;
    // The boxes left stand above what had the keyboard before, a question
    // perhaps: the next key is meant for one of them.
    if (QWidget* next = newestToldBox(this))
        next->activateWindow();
    else if (keyboardBefore && keyboardBefore->isVisible())
        keyboardBefore->requestActivate();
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
    return cFittingBox::eventFilter(watched, event);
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
        this, [this] { keepApart(false); }, Qt::QueuedConnection);
}

// `placeAnew`: when it comes up, the box takes its place among those laid
// out for boxes even where it came up free, so that boxes alike fill the
// screen; later it moves only when it is no longer free.
void cToldBox::keepApart(bool placeAnew) {
    keepApartQueued = false;
    if (!isVisible()) return;
    const QMargins estimate = frameEstimate();
    // A question is what the program waits for: boxes cover it last.
    QList<QRect> boxes;
    QList<QRect> questions;
    for (const QPointer<QWidget>& other : standing)
        if (other && other->isVisible()) (other->isModal() ? questions : boxes) << frameOf(other, estimate);
    const QList<QRect> taken = boxes + questions;
    const QRect frame = frameOf(this, estimate);
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    if (!placeAnew && boxplaces::isFree(frame, taken, screenArea)) return;
    if (taken == lastTaken && frame.size() == lastSize) {
        if (++movesAgainstSame > maxMovesAgainstSame) return;
    } else {
        movesAgainstSame = 0;
    }
    lastTaken = taken;
    lastSize = frame.size();
    const QPoint place =
        boxplaces::placeFor(frame.size(), shownAt, boxes, screenArea, estimate.top(), questions);
    move(pos() + place - frame.topLeft());
}
