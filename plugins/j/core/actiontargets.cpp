// The transmitter an operator's action was started for: acted on only while
// the view it was started with is still listed, still shows the serial
// number it showed then, and answers.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "commandqueue.h"

#include <QAction>

namespace {

constexpr int warningIcon = 2;

} // namespace

cJ3plugin::sActionTarget cJ3plugin::actionTargetOf(cJ3ui* view) {
    sActionTarget target;
    if (!view) return target;
    target.started = true;
    target.serialNumber = view->knownIdentity().serialNumber;
    target.view = view;
    target.tag = QString::fromStdString(view->tag());
    return target;
}

cJ3plugin::eTargetState cJ3plugin::targetState(const sActionTarget& target, bool mustBeSelected) {
    cJ3ui* view = target.view;
    // A view made anew after a loss has read nothing the action was started
    // on (its address, its mode), and may not have read its transmitter yet.
    if (!view || !transmitters.contains(view)) return eTargetState::Lost;
    // The view may since have read another transmitter at its address.
    const std::uint32_t serialNumber = view->knownIdentity().serialNumber;
    if (target.serialNumber != 0 && serialNumber != 0 && serialNumber != target.serialNumber)
        return eTargetState::Lost;
    if (!view->online || view->isWaiting()) return eTargetState::Silent;
    if (mustBeSelected && view != selected) return eTargetState::NotSelected;
    return eTargetState::Ready;
}

cJ3ui* cJ3plugin::targetView(const sActionTarget& target, const char* action, bool mustBeSelected) {
    const eTargetState state = targetState(target, mustBeSelected);
    if (state == eTargetState::Ready) return target.view;
    tellNothingDone(target, action, state);
    return nullptr;
}

void cJ3plugin::tellNothingDone(const sActionTarget& target, const char* action, eTargetState state) {
    QString text;
    switch (state) {
    case eTargetState::Ready:
        return;
    case eTargetState::Lost:
        text = ::tr("The transmitter was lost after this was started: nothing was done");
        break;
    case eTargetState::Silent:
        text = ::tr("The transmitter does not answer: nothing was done");
        break;
    case eTargetState::NotSelected:
        text = ::tr("Another transmitter has been selected since this was started: nothing was done");
        break;
    }
    const QString tag = target.tag.isEmpty() ? QStringLiteral("--") : target.tag;
    popup(hostWindow, warningIcon, tag + QStringLiteral(": ") + ::tr(action), text);
}

bool cJ3plugin::entryNamesSelected(const char* action) {
    // Called from the entry's slot, whose sender it is.
    if (!qobject_cast<QAction*>(sender()) || menuTarget.view == selected) return true;
    targetView(menuTarget, action, true);
    return false;
}

cJ3ui* cJ3plugin::setupView(const sActionTarget& setup, const char* action) {
    if (!setup.started) return nullptr;
    // Whether it answers is for Save and Discard to weigh.
    eTargetState state = targetState(setup, false);
    if (state == eTargetState::Silent) state = eTargetState::Ready;
    if (state == eTargetState::Ready && setup.view != selected) state = eTargetState::NotSelected;
    if (state == eTargetState::Ready) return setup.view;
    tellNothingDone(setup, action, state);
    return nullptr;
}
