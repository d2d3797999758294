/*
 * Holds back layout requests by comparing a container's current size hints with those remembered
 * from the last look. Each install() supplies the function that collects the hints, and the
 * constructor takes a first reading before it starts filtering.
 */
#include "layoutrequestgate.h"

#include <QEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace {

void addHints(std::vector<QSize>& out, const QWidget* widget) {
    if (!widget) {
        // Four invalid sizes stand in for a missing widget, so the list keeps its length and a
        // corner widget added later shows up as a change.
        out.insert(out.end(), 4, QSize());
        return;
    }
    out.push_back(widget->sizeHint());
    out.push_back(widget->minimumSizeHint());
    out.push_back(widget->minimumSize());
    out.push_back(widget->maximumSize());
}

} // namespace

void cLayoutRequestGate::install(QScrollArea* area) {
    // The scrolled widget is looked up each time: it may be replaced.
    new cLayoutRequestGate(area, area->viewport(), [area] {
        std::vector<QSize> out;
        addHints(out, area->widget());
        return out;
    });
}

void cLayoutRequestGate::install(QTabWidget* tabs) {
    new cLayoutRequestGate(tabs, tabs, [tabs] {
        std::vector<QSize> out;
        addHints(out, tabs);
        addHints(out, tabs->tabBar());
        addHints(out, tabs->cornerWidget(Qt::TopLeftCorner));
        addHints(out, tabs->cornerWidget(Qt::TopRightCorner));
        return out;
    });
}

cLayoutRequestGate::cLayoutRequestGate(QObject* owner, QObject* receiver, tHints hints)
    : QObject(owner), receiver(receiver), hints(std::move(hints)) {
    changedSinceLastLook();
    receiver->installEventFilter(this);
}

bool cLayoutRequestGate::changedSinceLastLook() {
    std::vector<QSize> now = hints();
    const bool changed = now != seen;
    // Remembered even when unchanged, so each request is measured against the one before it.
    seen = std::move(now);
    return changed;
}

bool cLayoutRequestGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::LayoutRequest || watched != receiver) return false;
    // True ends the event here; a width hint going from 80 to 90 gives false and lets it through.
    return !changedSinceLastLook();
}
