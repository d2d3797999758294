// The dialog that starts a factory setup of the selected transmitter: from a
// settings file, in the transmitter's current mode, or after a change of
// mode. Only the host's factory mode shows its action.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cplugindialog.h"
#include "modes.h"
#include "reentryguard.h"
#include "transmittersettings.h"
#include "ui_openfactorydialog.h"

namespace {
// Entry 0 of the box opens a settings file; the modes follow from entry 1.
constexpr int firstModeEntry = 1;
} // namespace

void cJ3plugin::onOpenFactory() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !entryNamesSelected("Factory Setup")) return;
    std::uint8_t mode = MODE_UNKNOWN;
    std::uint8_t type = 0;
    if (!openModeDialog(uiOpenFactory->itemStr, uiOpenFactory->currMode, &mode, &type, &factoryTarget))
        return;
    uiOpenFactory->loadDef->clear();
    uiOpenFactory->loadDef->addItem(QIcon(), ::tr("Open File"));
    fillModeBox(uiOpenFactory->loadDef, type);
    const int position = modePosition(mode);
    uiOpenFactory->loadDef->setCurrentIndex(position < 0 ? 0 : position + firstModeEntry);
    connectSignals(true);
    openFactoryDialog->show();
}

void cJ3plugin::onAcceptedFactorySetup() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    std::uint8_t mode = MODE_UNKNOWN;
    std::uint8_t type = 0;
    // It goes on in the selected transmitter's setup page or file chooser.
    cJ3ui* target = targetView(factoryTarget, "Factory Setup", true);
    if (!target || !modeAndType(target, &mode, &type)) {
        onRejectedFactorySetup();
        return;
    }
    holdPendingSetup(serialNumberOf(target), false, true);
    openFactoryDialog->hide();

    const int entry = uiOpenFactory->loadDef->currentIndex() - firstModeEntry;
    if (entry >= 0 && entry < MODE_COUNT) {
        const std::uint8_t chosen = modeOrder[entry];
        if (chosen == mode)
            emit hostWindow->showPlgSetupSignal();
        else if (!changeMode(target, chosen))
            dropPendingSetup();
    } else {
        emit LoadSignal();
    }
    dialogOpen = 0;
}

void cJ3plugin::onRejectedFactorySetup() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    openFactoryDialog->hide();
    dialogOpen = 0;
}
