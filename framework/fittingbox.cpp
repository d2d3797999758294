#include "fittingbox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace {

// The label that QMessageBox shows its text in.
const char* const textLabelName = "qt_msgbox_label";

} // namespace

cFittingBox::cFittingBox(QWidget* parent) : QMessageBox(parent) {}

cFittingBox::cFittingBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                         QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent) {}

QLabel* cFittingBox::textLabel() const {
    return findChild<QLabel*>(textLabelName);
}

QMargins cFittingBox::framedMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QMargins cFittingBox::frameEstimate() const {
    const QMargins own = framedMargins(this);
    if (!own.isNull()) return own;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && !window->frameMargins().isNull()) return window->frameMargins();
    return QMargins();
}

bool cFittingBox::event(QEvent* event) {
    const bool done = QMessageBox::event(event);
    // The box has just laid its text out for itself.
    if (event->type() == QEvent::LayoutRequest && textArea)
        if (QLabel* label = textLabel()) label->setWordWrap(textWraps);
    return done;
}

void cFittingBox::showEvent(QShowEvent* event) {
    // A shared box shows another text each time: laid out whole first.
    if (!event->spontaneous()) unfitText();
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    fitText();
    // A window manager frames the box some time after it is shown, and
    // moves it by that: the box fits itself again once the events that
    // bring the frame are through.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool cFittingBox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle() &&
        (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) && !fitQueued) {
        fitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitQueued = false;
                fitText();
            },
            Qt::QueuedConnection);
    }
    return QMessageBox::eventFilter(watched, event);
}

void cFittingBox::fitText() {
    const QScreen* shownOn = screen();
    if (!shownOn || !isVisible()) return;
    const QRect area = shownOn->availableGeometry();
    const QMargins frame = frameEstimate();
    const int excess = height() - (area.height() - frame.top() - frame.bottom());
    if (excess > 0 && !textArea && !putTextIntoArea()) return;
    if (!textArea) return;
    // As tall as leaves the rest of the box on the screen: the frame may have
    // come other than reckoned.
    if (excess != 0) {
        textArea->setMinimumHeight(std::max(fontMetrics().height(), textArea->minimumHeight() - excess));
        // The box takes its size from the layout at once.
        QEvent layoutRequest(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &layoutRequest);
    }
    // The box itself, within its frame, on the screen.
    const QRect boxArea = area - frame;
    const QPoint at = geometry().topLeft();
    const QPoint onScreen(std::max(boxArea.left(), std::min(at.x(), boxArea.right() + 1 - width())),
                          std::max(boxArea.top(), std::min(at.y(), boxArea.bottom() + 1 - height())));
    // move() places the frame.
    if (onScreen != at) move(pos() + onScreen - at);
}

bool cFittingBox::putTextIntoArea() {
    QLabel* label = textLabel();
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!label || !grid) return false;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    const QSize textSize = label->size();
    textWraps = label->wordWrap();
    grid->removeWidget(label);
    textArea = new QScrollArea(this);
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setWidgetResizable(true);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textArea->setWidget(label);
    label->setWordWrap(textWraps);
    // As wide as the text was, beside its scroll bar; fitText makes it short enough.
    textArea->setMinimumSize(textSize.width() + textArea->verticalScrollBar()->sizeHint().width(),
                             textSize.height());
    grid->addWidget(textArea, row, column, rows, columns);
    textArea->show();
    return true;
}

// The text back in its place in the box, laid out whole.
void cFittingBox::unfitText() {
    if (!textArea) return;
    auto* grid = qobject_cast<QGridLayout*>(layout());
    QLabel* label = textLabel();
    if (grid && label) {
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(grid->indexOf(textArea), &row, &column, &rows, &columns);
        grid->removeWidget(textArea);
        textArea->takeWidget();
        label->setParent(this);
        grid->addWidget(label, row, column, rows, columns);
        label->show();
    }
    delete textArea;
    textArea = nullptr;
}
