/*
 * Notes which of the bar's buttons is held down, from their pressed and released signals, so that
 * emptying the bar can put off freeing that one. The bar has to be followed again after each
 * refill, as new buttons start unconnected.
 */
#include "toolbarbuttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QToolBar>

cToolBarButtons::cToolBarButtons(QToolBar* bar) : QObject(bar), bar(bar) {}

void cToolBarButtons::clear() {
    // Guarded, so it turns null should clearing free the button at once.
    const QPointer<QAbstractButton> inUse = pressed;
    const QList<QAction*> entries = bar->actions();
    bar->clear();
    // Separators belong to the bar that made them; clearing only takes them off.
    for (QAction* entry : entries)
        if (entry->parent() == bar) delete entry;
    if (!inUse) return;
    // Freed once its release has been handled: its click has ended then.
    QCoreApplication::removePostedEvents(inUse, QEvent::DeferredDelete);
    // Cleared twice during one press, the button still gets a single connection.
    connect(inUse, &QAbstractButton::released, inUse, &QObject::deleteLater, Qt::UniqueConnection);
}

void cToolBarButtons::follow() {
    for (QAction* entry : bar->actions()) {
        auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(entry));
        // A separator, for one, has no button to follow.
        if (!button) continue;
        connect(button, &QAbstractButton::pressed, this, &cToolBarButtons::notePressed, Qt::UniqueConnection);
        connect(button, &QAbstractButton::released, this, &cToolBarButtons::noteReleased, Qt::UniqueConnection);
    }
}

void cToolBarButtons::notePressed() {
    pressed = qobject_cast<QAbstractButton*>(sender());
}

void cToolBarButtons::noteReleased() {
    if (sender() == pressed) pressed = nullptr;
}
