/*
 * Answers the viewport's layout requests by comparing the scrolled widget's four sizes with those
 * last seen, and swallows a request when none differs.
 */
#include "scrollsizegate.h"

#include <QEvent>
#include <QScrollArea>

void cScrollSizeGate::install(QScrollArea* area) {
    // Qt runs the filter installed last first, so this one precedes those already on the viewport.
    area->viewport()->installEventFilter(new cScrollSizeGate(area));
}

cScrollSizeGate::cScrollSizeGate(QScrollArea* area) : QObject(area), area(area) {
    changedSinceLastLook();
}

bool cScrollSizeGate::changedSinceLastLook() {
    const QWidget* scrolled = area->widget();
    const sSizes now = scrolled ? sSizes{scrolled->sizeHint(), scrolled->minimumSizeHint(),
                                         scrolled->minimumSize(), scrolled->maximumSize()}
                                : sSizes{};
    const bool changed = now.hint != seen.hint || now.minimumHint != seen.minimumHint ||
                         now.minimum != seen.minimum || now.maximum != seen.maximum;
    // Each look replaces the sizes compared against, so look once per request.
    seen = now;
    return changed;
}

bool cScrollSizeGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::LayoutRequest || watched != area->viewport()) return false;
    return !changedSinceLastLook();
}
