// Switching a transmitter to another operating mode. The CH0 gain
// is rescaled so that the full scale of the main quantity stays the same,
// the changed coefficients and then the new mode go to the transmitter
// through its command ring, and the user is told to reconnect its power:
// the transmitter measures in the new mode only after a power cycle.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "cplugindialog.h"
#include "diag.h"
#include "heldvalues.h"
#include "modes.h"
#include "pollingcycle.h"
#include "reentryguard.h"
#include "transmittersettings.h"
#include "ui_chmodedialog.h"

#include <QPushButton>
#include <QVector>

#include <cmath>
#include <cstring>

namespace {

constexpr int lockTimeoutMs = 100;
constexpr unsigned char writeTimeoutSeconds = 5;
constexpr unsigned char reinitialiseCommand = 251;
constexpr float dpMaxFlow = 100.0f;

struct sCoefficientWrite {
    std::uint8_t number;
    float value;
    float oldValue;
};

// What the edit of the block leaves to send, in order.
struct sModeChangePlan {
    std::uint8_t oldMode = MODE_UNKNOWN;
    QVector<sCoefficientWrite> writes;
    std::uint8_t config2[CONFIG_PARAMETER_SIZE] = {};
};

// Rescales the transmitter's block for `newMode` and stores the mode; the
// caller holds the transmitter's lock.
sModeChangePlan rescale(cJ3& transmitter, std::uint8_t newMode) {
    sTransmitterData& data = transmitter.settings.data;
    const std::string tag = transmitter.tag();
    FILE* out = transmitter.output();
    auto c = [&data](int number) { return double(coefficientValue(data, number)); };
    auto set = [&data](int number, double value) { setCoefficientValue(data, number, float(value)); };
    auto logSet = [&](int number) {
        diag::print(out, "%s: Set coefficient %03d to %f\n", tag.c_str(), number, c(number));
    };
    sModeChangePlan plan;
    const sTransmitterData original = data;
    // The transmitter's group takes only the coefficients Save sends it.
    auto write = [&](int number) {
        if (held::sentBySave(data, number)) {
            plan.writes.append({std::uint8_t(number), float(c(number)), coefficientValue(original, number)});
            return;
        }
        diag::print(
            transmitter.errorOutput(), "%s: Could not write coefficient %03u (%s)\n", tag.c_str(),
            unsigned(number),
            coefficientName(data.coefficients[standardCoefficientIndex(number)]).toUtf8().constData());
    };

    plan.oldMode = data.mode();
    const double range = c(91) - c(90);
    double fullScale = range / c(71);
    if (plan.oldMode != MODE_DP) fullScale *= fullScale;
    if (modePosition(newMode) < 0) newMode = plan.oldMode;
    data.setMode(newMode);

    if (newMode == MODE_DP) {
        set(110, dpMaxFlow);
        const double span = range / c(71);
        if (span > 0) set(71, range / span);
        logSet(71);
        logSet(110);
        set(101, span);
        set(104, c(110));
        write(110);
        set(110, dpMaxFlow);
        if (fullScale > 0) set(71, range / fullScale);
    } else if (fullScale > 0) {
        set(71, range / std::sqrt(fullScale));
    }
    logSet(71);
    logSet(110);
    set(101, fullScale);
    write(71);
    std::memcpy(plan.config2, data.config2, sizeof plan.config2);
    return plan;
}

// The transmitter answered the write and did not refuse it.
bool writeTaken(cJ3& transmitter, int slot) {
    if (slot < 0 || !waitForCommand(&transmitter, slot)) return false;
    const sCommandSlot& done = transmitter.commandRing.ringSlots[slot];
    return done.status == 1 && done.replyLength == 1 && done.reply[0] == 0;
}

struct sWriteOutcome {
    bool queued = false;
    bool taken = false;
    // What the polling thread showed of a write it ran and the transmitter
    // did not take.
    QString failure;
};

// Writes one coefficient and waits for it.
sWriteOutcome writeCoefficient(cJ3& transmitter, std::uint8_t number, float value) {
    std::uint8_t request[5];
    std::memcpy(request, &value, sizeof value);
    request[4] = number;
    transmitter.writingCoefficients = true;
    const int slot = queueCommandSlot(&transmitter, CMD_WRITE_SINGLE_COEFFICIENT, request, sizeof request,
                                      writeTimeoutSeconds);
    sWriteOutcome outcome;
    outcome.queued = slot >= 0;
    if (!outcome.queued || !waitForCommand(&transmitter, slot)) return outcome;
    outcome.failure = cPollingCycle::singleWriteFailure(transmitter, transmitter.commandRing.ringSlots[slot]);
    outcome.taken = outcome.failure.isEmpty();
    return outcome;
}

} // namespace

bool cJ3plugin::isModeSupported(std::uint8_t mode) const {
    return selected && modeSupported(selected->settings.data.type, mode);
}

bool cJ3plugin::changeMode(cJ3ui* transmitter, std::uint8_t newMode) {
    if (!transmitter) {
        dialogOpen = 0;
        return false;
    }
    const QString tag = QString::fromStdString(transmitter->tag());
    // `failure`: what the polling thread showed of the first coefficient
    // write that was not taken.
    auto notChanged = [&](const QString& failure) {
        const QString title = tag + QStringLiteral(": ") + ::tr("Mode Change");
        const QString text =
            failure.isEmpty()
                ? ::tr("The mode was not changed: the transmitter did not take the new mode")
                : ::tr("The mode was not changed: a coefficient of the new mode could not be written") +
                      QStringLiteral("<br>") + failure;
        // Queued, so that it comes after the messages the polling thread
        // has sent about the writes.
        if (hostWindow)
            QMetaObject::invokeMethod(
                hostWindow, [host = hostWindow, title, text] { popup(host, 3, title, text); },
                Qt::QueuedConnection);
        dialogOpen = 0;
        return false;
    };
    if (!transmitter->lock(lockTimeoutMs)) return notChanged(QString());
    // A transmitter of type 0 has one mode only.
    if (transmitter->settings.data.type == 0) {
        transmitter->unlock();
        dialogOpen = 0;
        return false;
    }
    const sModeChangePlan plan = rescale(*transmitter, newMode);
    transmitter->unlock();

    // The queueing takes the transmitter's lock itself. The new mode goes
    // out only after every coefficient it needs was taken: in it, a gain
    // that was not rescaled would falsify the readings.
    QVector<sCoefficientWrite> sent;
    QString failure;
    bool coefficientsTaken = true;
    for (const sCoefficientWrite& w : plan.writes) {
        const sWriteOutcome outcome = writeCoefficient(*transmitter, w.number, w.value);
        if (outcome.queued) sent.append(w);
        if (!outcome.taken) {
            coefficientsTaken = false;
            failure = outcome.failure;
            break;
        }
    }
    // The device sends the mode from the block, so it stays there until then.
    const bool taken =
        coefficientsTaken &&
        writeTaken(*transmitter, queueCommandSlot(transmitter, CMD_WRITE_CONFIG_2, plan.config2,
                                                  sizeof plan.config2, writeTimeoutSeconds));

    // The transmitter measures in its old mode until its power is reconnected.
    if (modePosition(plan.oldMode) >= 0 && transmitter->lock(lockTimeoutMs)) {
        transmitter->settings.data.setMode(plan.oldMode);
        transmitter->unlock();
    }
    if (!taken) {
        // A gain rescaled for a mode the transmitter does not have would
        // falsify its readings: it gets its old values back, also where a
        // write got no answer (it may have been taken all the same), and the
        // block is read again to show what the transmitter holds.
        for (const sCoefficientWrite& w : sent)
            writeCoefficient(*transmitter, w.number, w.oldValue);
        queueCommand(transmitter, reinitialiseCommand, nullptr, 0, false, 0);
        return notChanged(failure);
    }
    popup(
        hostWindow, 1, ::tr("Mode Change"),
        ::tr(
            "You Need to reconnect the power to the Transmitter for it to output correctly in the new mode"));
    dialogOpen = 0;
    return true;
}

bool cJ3plugin::modeAndType(cJ3ui* view, std::uint8_t* mode, std::uint8_t* type) {
    if (!view || !view->lock(lockTimeoutMs)) return false;
    *mode = view->settings.data.mode();
    *type = view->settings.data.type;
    view->unlock();
    return true;
}

bool cJ3plugin::openModeDialog(QLabel* itemStr, QLabel* currMode, std::uint8_t* mode, std::uint8_t* type,
                               sActionTarget* target) {
    if (!selected) {
        popup(hostWindow, 3, "NULL: " + ::tr("Change MODBUS ID"), ::tr("No transmitter is selected"));
        return false;
    }
    *target = actionTargetOf(selected);
    if (!modeAndType(selected, mode, type)) return false;
    dialogOpen = 1;
    connectSignals(false);
    itemStr->setText(
        QString::asprintf("%s - %06u", name.toUtf8().constData(), unsigned(target->serialNumber)));
    currMode->setText(::modeName(*mode));
    return true;
}

void cJ3plugin::fillModeBox(QComboBox* box, std::uint8_t type) {
    for (int i = 0; i < supportedModeCount(type); ++i)
        box->addItem(QIcon(), ::modeName(modeOrder[i]));
}

void cJ3plugin::onChModeTriggered() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !entryNamesSelected("Change mode")) return;
    std::uint8_t mode = MODE_UNKNOWN;
    std::uint8_t type = 0;
    if (!openModeDialog(uiChMode->itemStr, uiChMode->currMode, &mode, &type, &changeModeTarget)) return;
    uiChMode->mode->clear();
    fillModeBox(uiChMode->mode, type);
    const int position = modePosition(mode);
    uiChMode->mode->setCurrentIndex(position < 0 ? 0 : position);
    if (QPushButton* ok = uiChMode->buttonBox->button(QDialogButtonBox::Ok)) ok->setEnabled(false);
    connectSignals(true);
    chModeDialog->show();
}

namespace {
// The mode box's index as a mode; an index that names none counts as DP.
std::uint8_t modeOfBoxIndex(int index) {
    return index >= 0 && index < MODE_COUNT ? modeOrder[index] : std::uint8_t(MODE_DP);
}
} // namespace

void cJ3plugin::onChModeChanged(int index) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    std::uint8_t mode = MODE_UNKNOWN;
    std::uint8_t type = 0;
    // The dialog of a transmitter that is gone says so as it closes.
    cJ3ui* target = targetView(changeModeTarget, "Change mode");
    if (!target) {
        onRejectedChMode();
        return;
    }
    if (!modeAndType(target, &mode, &type)) return;
    if (QPushButton* ok = uiChMode->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(modeOfBoxIndex(index) != mode);
}

void cJ3plugin::onAcceptChMode() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    if (cJ3ui* target = targetView(changeModeTarget, "Change mode"))
        changeMode(target, modeOfBoxIndex(uiChMode->mode->currentIndex()));
    else
        dialogOpen = 0;
    chModeDialog->hide();
}

void cJ3plugin::onRejectedChMode() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    dialogOpen = 0;
    chModeDialog->hide();
}
