// The transmitter's setup page at work: its refresh on every tick, Save
// (the edited copy handed to its own transmitter, and the commands that
// write it), Discard, and the two pressure-sensor buttons.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "diag.h"
#include "heldvalues.h"
#include "pollingcycle.h"
#include "reentryguard.h"
#include "setuppage.h"
#include "ui_setup.h"
#include "userprompt.h"
#include "valuedisplayhelpers.h"
#include "wallclock.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>
#include <utility>

using namespace setuppage;

namespace {

constexpr int lockTimeoutMs = 100;
constexpr int normalWeight = 50;
constexpr int boldWeight = 75;
constexpr unsigned char configurationSeconds = 5;
constexpr unsigned char addressSeconds = 5;
constexpr unsigned char coefficientSeconds = 255;
constexpr unsigned char restartCommand = 248;
constexpr unsigned char reReadCommand = 251;

bool isBusy(const cJ3ui* view) {
    return view->initialising || view->readingCoefficients || view->writingCoefficients;
}

bool alarmLevelsKnown(const sTransmitterData& data) {
    return held::known(data, 72) && held::known(data, 73);
}

void setHidden(QWidget* widget, bool hidden) {
    if (widget->isHidden() != hidden) widget->setHidden(hidden);
}

QString resetTitle() {
    return ::tr("Pelvora: Reset P1 and P2");
}

} // namespace

void cJ3plugin::setupUpdate() {
    setupUpdateAt(wallClockSecond());
}

void cJ3plugin::setupUpdateAt(int second) {
    sRefresh& last = *setupRefresh;
    cJ3ui* view = selected;
    if (!view) {
        // A transmitter page that lost its transmitter is closed.
        if (transmitterSetupOpen()) hostWindow->onReject();
        return;
    }
    // The rest is seen only while the setup is open.
    if (pluginSetup->isHidden()) return;

    if (last.transmitter != view) {
        last.transmitter = view;
        last.serialNumber = copyOwner;
        last.mode = settingsCopy->settings.data.mode();
        last.type = settingsCopy->settings.data.type;
        last.alarmLevelsKnown = alarmLevelsKnown(settingsCopy->settings.data);
        last.shownP1 = last.shownP2 = std::nan("");
    }
    // Never waiting on the tick: while the polling thread holds the lock the
    // last values stand.
    if (view->tryLock()) {
        last.serialNumber = view->settings.serialNumber;
        last.mode = view->settings.data.mode();
        last.type = view->settings.data.type;
        last.alarmLevelsKnown = alarmLevelsKnown(view->settings.data);
        last.p1 = view->settings.data.channels[CHANNEL_P1];
        last.p2 = view->settings.data.channels[CHANNEL_P2];
        view->unlock();
    }

    const bool busy = isBusy(view);
    const bool saveAllowed = view->online && !busy;
    QDialogButtonBox* buttons = setupButtons();
    QAbstractButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (buttons) buttons->setEnabled(!busy);
    if (save) {
        save->setEnabled(saveAllowed);
        const bool highlight = saveAllowed && second >= 0 && second % 2 == 1;
        if (save != last.styledSave || highlight != last.highlighted) {
            QFont font = pluginSetup->font();
            font.setWeight(highlight ? boldWeight : normalWeight);
            QPalette palette = pluginSetup->palette();
            if (highlight) {
                palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::darkGreen);
                palette.setColor(QPalette::Inactive, QPalette::ButtonText,
                                 palette.color(QPalette::Inactive, QPalette::ButtonText));
            }
            save->setFont(font);
            save->setPalette(palette);
            last.styledSave = save;
            last.highlighted = highlight;
        }
    }

    Ui_setup* ui = uiSetup;
    // Of levels the transmitter was never asked for no kind is told.
    if (last.type == 1 && last.alarmLevelsKnown) {
        const bool low = ui->alarmOFF->value() > ui->AlarmON->value();
        ui->alarmTypeLabel->setText((low ? ::tr("Low") : ::tr("High")) + ::tr(" Flow Alarm"));
        setHidden(ui->alarmTypeLabel, false);
    } else {
        setHidden(ui->alarmTypeLabel, true);
    }

    const QString tagText = ui->tag->text();
    const QString serial = serialText(last.serialNumber);
    if (tagText.isEmpty() && view->treeItem->text(0) != serial) view->treeItem->setText(0, serial);
    ui->trTag->setText(
        headerText(name, last.serialNumber, tagText, last.mode, factorySetupFor(last.serialNumber)));

    const bool pressureFree = pressureResetPending == 0;
    ui->P1P2toFactoryDefaults->setEnabled(pressureFree);
    ui->zeroP1P2->setEnabled(pressureFree);

    const sUnit& p = pressureUnit(view->pUnit);
    const double p1 = setuppage::shown(last.p1, p);
    const double p2 = setuppage::shown(last.p2, p);
    if (!(p1 == last.shownP1)) {
        valuedisplay::showLcdValue(ui->P1, p1);
        last.shownP1 = p1;
    }
    if (!(p2 == last.shownP2)) {
        valuedisplay::showLcdValue(ui->P2, p2);
        last.shownP2 = p2;
    }
    ui->filter->setEnabled(ui->cusomDefaults->isChecked() && !filterPending);
}

void cJ3plugin::settingsNotSaved(const cJ3ui* view) {
    popup(hostWindow, 2, QString::fromStdString(view->tag()) + QStringLiteral(": ") + ::tr("Warning"),
          ::tr("Settings were not saved"));
}

void cJ3plugin::acceptSetup() {
    diag::print(stdout, "%s plugin: Accepted setup\n", name.toUtf8().constData());
    const sActionTarget setup = std::exchange(setupTarget, sActionTarget());
    if (std::exchange(setupDiscardedOnLoss, false)) return;
    const auto answers = [this](cJ3ui* view) {
        if (view->online && !view->initialising) return true;
        settingsNotSaved(view);
        return false;
    };
    cJ3ui* view = setupView(setup, "Save settings");
    if (!view || !answers(view)) return;
    // Asked before anything is written: while the question stands, the
    // transmitter may be lost and its setup discarded.
    bool asked = false;
    const std::uint8_t movingTo = agreedSetupMove(view, &asked);
    if (asked) {
        if (std::exchange(setupDiscardedOnLoss, false)) return;
        view = setupView(setup, "Save settings");
        if (!view || !answers(view)) return;
    }
    // Read before anything else: a factory setup opens the page again.
    const bool factoryValues = uiSetup->factoryDefaults->isChecked();
    const QString mutexTitle = QStringLiteral(": ") + ::tr("Critical");
    const QString mutexText = ::tr("Could not make a copy of your settings (mutex error)");

    // The copy, then the transmitter: never both locks at once. The tag is
    // taken over all the same; an empty one becomes the transmitter's own
    // serial number: the copy may be another's, its page not having been
    // built for this one.
    if (!settingsCopy->lock(lockTimeoutMs)) {
        popup(hostWindow, 3, QString::fromStdString(view->tag()) + mutexTitle, mutexText);
        storeUserTag(view, view->pcSettingsSerial);
        return;
    }
    sTransmitterSettings edited = settingsCopy->settings;
    const std::uint32_t owner = copyOwner;
    settingsCopy->unlock();

    if (!view->lock(lockTimeoutMs)) {
        popup(hostWindow, 3, QString::fromStdString(view->tag()) + mutexTitle, mutexText);
        storeUserTag(view, view->pcSettingsSerial);
        return;
    }
    if (owner == 0 || view->settings.serialNumber != owner) {
        view->unlock();
        settingsNotSaved(view);
        return;
    }
    // The transmitter takes a new bus address only when it confirms it.
    const std::uint8_t address = view->settings.address;
    const std::uint8_t wantedAddress = edited.address;
    edited.address = address;
    edited.serialNumber = owner;
    view->settings = edited;
    if (factoryValues) applyFactoryDefaults();
    const sTransmitterData written = view->settings.data;
    view->unlock();
    // The copy holds what went to the transmitter: a factory setup hands the
    // copy over again at the next page build.
    if (settingsCopy->lock(lockTimeoutMs)) {
        settingsCopy->settings.data = written;
        settingsCopy->unlock();
        beforeFactoryView.reset();
    }

    if (wantedAddress != address) {
        QString deviceName;
        QString pluginName;
        if (!idUsedBy(wantedAddress, &deviceName, &pluginName, view->portName))
            popup(hostWindow, 2,
                  QString::fromStdString(view->tag()) + QStringLiteral(": ") + ::tr("Change MODBUS ID"),
                  trFormat("ID used by: %s - %s", {pluginName, deviceName}));
        // A move the operator refused, or one not asked about, is not sent.
        else if (wantedAddress == movingTo)
            queueCommand(view, CMD_MODBUS_ADDRESS, &wantedAddress, 1, false, addressSeconds);
    }
    if (view->factorySetup) {
        queueCommand(view, CMD_WRITE_CONFIG_2, written.config2, CONFIG_PARAMETER_SIZE, true,
                     configurationSeconds);
        // Once this Save is over: at once, the host would rebuild the page
        // in the middle of it. Only while the transmitter is still the
        // selected one: the host opens the selected transmitter's page.
        QMetaObject::invokeMethod(
            this,
            [this, saved = QPointer<cJ3ui>(view)] {
                if (saved && saved == selected) emit hostWindow->showPlgSetupSignal();
            },
            Qt::QueuedConnection);
    }
    // Not waited for here: the host stays locked until the schedule is done.
    const int schedule = queueCommandSlot(view, CMD_WRITE_COEFFICIENTS, nullptr, 0, coefficientSeconds);
    if (schedule >= 0)
        holdWhileWriting(view, schedule);
    else
        cPollingCycle::reportCutSchedule(*view, cPollingCycle::unwrittenSettings(written, {}));
    storeUserTag(view, owner);
}

std::uint8_t cJ3plugin::agreedSetupMove(cJ3ui* view, bool* asked) {
    *asked = false;
    if (!settingsCopy->lock(lockTimeoutMs)) return 0;
    const std::uint8_t wanted = settingsCopy->settings.address;
    settingsCopy->unlock();
    const std::uint8_t current = view->knownIdentity().address;
    QString deviceName;
    QString pluginName;
    if (wanted == current || !idUsedBy(wanted, &deviceName, &pluginName, view->portName)) return 0;
    const QString withNo =
        trFormat("With No, the other settings are saved and the transmitter keeps address %s.",
                 {QString::asprintf("%03u", unsigned(current))});
    return moveAgreed(view, wanted, withNo, asked) ? wanted : 0;
}

void cJ3plugin::holdWhileWriting(cJ3ui* view, int slot) {
    if (heldSchedules.isEmpty() && hostWindow) hostWindow->holdAppLock();
    heldSchedules.append({view, slot});
}

void cJ3plugin::settleWriteSchedules(bool going) {
    if (heldSchedules.isEmpty()) return;
    for (int i = heldSchedules.size() - 1; i >= 0; --i) {
        cJ3ui* view = heldSchedules[i].view;
        // The polling thread reports a schedule it took and could not finish;
        // one left in the ring when the thread ended was never started.
        const bool waiting = view->commandRing.ringSlots[heldSchedules[i].slot].inUse;
        if (waiting && view->isRunning() && !going) continue;
        if (waiting && !view->isRunning()) {
            const bool locked = view->lock(lockTimeoutMs);
            const sTransmitterData data = view->settings.data;
            if (locked) view->unlock();
            cPollingCycle::reportCutSchedule(*view, cPollingCycle::unwrittenSettings(data, {}));
        }
        heldSchedules.remove(i);
    }
    if (!heldSchedules.isEmpty() || !hostWindow) return;
    hostWindow->releaseAppLock();
    // The host passes over tree updates while it is locked.
    if (!going)
        QMetaObject::invokeMethod(
            this, [this] { emit hostWindow->updateTreeSignal(this); }, Qt::QueuedConnection);
}

void cJ3plugin::storeUserTag(cJ3ui* view, std::uint32_t serialNumber) {
    const QString text = uiSetup->tag->text();
    view->setUserTag(text.isEmpty() ? serialText(serialNumber) : text);
    view->writeSettingsToPC();
}

void cJ3plugin::rejectSetup() {
    diag::print(stdout, "%s plugin: Rejected setup\n", name.toUtf8().constData());
    const sActionTarget setup = std::exchange(setupTarget, sActionTarget());
    cJ3ui* view = setupView(setup, "Warning");
    if (!view) return;
    // The tree showed the tag as it was typed; the tag stays what it was.
    view->treeItem->setText(0, view->userTag());
    // What waits for this transmitter in another mode keeps waiting.
    const sTransmitterSettings own = selectedSettings();
    if (settingsPendingFor(own.serialNumber, own.data.mode()) || factorySetupFor(own.serialNumber))
        dropPendingSetup();
    if (view->factorySetup) {
        view->factorySetup = false;
        queueCommand(view, restartCommand, nullptr, 0, false, 0);
        return;
    }
    if (view->online && !view->initialising) queueCommand(view, reReadCommand, nullptr, 0, true, 0);
}

void cJ3plugin::onZeroP1P2() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    if (isGasMode(selectedSettings().data.mode()))
        startPressureAction(PRESSURE_ZERO_AT_MEAN,
                            ::tr("You are about to reset the pressure sensors to atmospheric pressure "
                                 "conditions.<br>Make sure that the transmitter is in NO-FLOW mode and in "
                                 "ATMOSPHERIC conditions!<br>Would you like to proceed?"));
    else
        startPressureAction(PRESSURE_ZERO,
                            ::tr("You are about to reset the pressure sensors to zero bar (g).<br>Make sure "
                                 "that the transmitter is in NO-FLOW mode!<br>Would you like to proceed?"));
}

void cJ3plugin::onResetP2FactoryDefaults() {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    startPressureAction(PRESSURE_RESET_OFFSETS,
                        ::tr("You are about to reset the pressure sensors to factory defaults.<br>Make sure "
                             "that the transmitter is in NO-FLOW mode!<br>Would you like to proceed?"));
}

void cJ3plugin::startPressureAction(unsigned char command, const QString& question) {
    const sActionTarget started = actionTargetOf(selected);
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = resetTitle();
    request.text = question;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.parent = hostWindow;
    if (userprompt::ask(request) != QMessageBox::Yes || !targetView(started, "Reset P1 and P2")) return;

    pressureTarget = started;
    pressureResetPending = 1;
    uiSetup->P1P2toFactoryDefaults->setEnabled(false);
    uiSetup->zeroP1P2->setEnabled(false);
    // The command names the transmitter that the user confirmed; the command
    // thread acts on it only.
    const std::uint32_t serialNumber = started.serialNumber;
    char data[1 + sizeof serialNumber];
    data[0] = static_cast<char>(command);
    std::memcpy(data + 1, &serialNumber, sizeof serialNumber);
    if (addTransaction(data, sizeof data, 0) >= 0) return;
    pressureResetPending = 0;
    uiSetup->P1P2toFactoryDefaults->setEnabled(true);
    uiSetup->zeroP1P2->setEnabled(true);
    popup(hostWindow, 2, resetTitle(),
          ::tr("The pressure sensors were not reset: the command could not be queued"));
}
