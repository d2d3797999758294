// The transmitter's setup page built from the selected transmitter: the
// hand-over of settings that wait for it, the working copy, and every value
// box, unit box and label by its mode and type. Also whose copy and whose
// waiting settings they are.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "derivedvalues.h"
#include "diag.h"
#include "heldvalues.h"
#include "rangecheckedspinbox.h"
#include "setuppage.h"
#include "transmittersettings.h"
#include "ui_setup.h"

#include <QDialogButtonBox>

#include <cmath>

using namespace setuppage;

namespace {

constexpr int lockTimeoutMs = 100;

void addNames(QComboBox* box, const sUnit* units, int count) {
    for (int i = 0; i < count; ++i)
        box->addItem(units[i].name);
}

// Why a typed number was not taken.
QString refusalText(cRangeCheckedSpinBox::eRefusal reason) {
    switch (reason) {
    case cRangeCheckedSpinBox::eRefusal::notANumber:
        return ::tr("Value is not a number");
    case cRangeCheckedSpinBox::eRefusal::tooManyDecimals:
        return ::tr("Value has too many decimals");
    default:
        return ::tr("Value out of range");
    }
}

void showMutexError(cMainWindow* host, const std::string& tag) {
    popup(host, 3, QString::fromStdString(tag) + QStringLiteral(": ") + ::tr("Critical"),
          ::tr("Could not make a copy of your settings (mutex error)"));
}

} // namespace

QString setuppage::headerText(const QString& pluginName, std::uint32_t serialNumber, const QString& tag,
                              std::uint8_t mode, bool factory) {
    QString text = pluginName + QStringLiteral(" ") + serialText(serialNumber);
    if (!tag.isEmpty()) text += QStringLiteral(" (") + tag + QStringLiteral(")");
    return text + QStringLiteral(" - ") + ::modeName(mode) + QStringLiteral(" ") +
           (factory ? ::tr("Factory:") : ::tr("Settings:"));
}

void setuppage::logCoefficient(FILE* out, const std::string& tag, int number, double value) {
    diag::print(diag::outOr(out), "%s: Set coefficient %03d to %s\n", tag.c_str(), number,
                QByteArray::number(value, 'f', 6).constData());
}

void cJ3plugin::holdPendingSetup(std::uint32_t serialNumber, bool settings, bool factory, std::uint8_t mode) {
    if (pendingOwner != serialNumber) {
        dropPendingSetup();
        pendingOwner = serialNumber;
    }
    if (settings) {
        pendingMode = mode;
        settingsPending = 1;
        copyOwner = serialNumber;
        parkedSettings.reset();
    }
    if (factory) factorySetup = 1;
}

void cJ3plugin::dropPendingSetup() {
    settingsPending = 0;
    factorySetup = 0;
    pendingOwner = 0;
    pendingMode = ANY_MODE;
    parkedSettings.reset();
}

bool cJ3plugin::settingsPendingFor(std::uint32_t serialNumber, std::uint8_t mode) const {
    const std::uint8_t fileMode = pendingMode;
    return serialNumber != 0 && pendingOwner == serialNumber && settingsPending != 0 &&
           (fileMode == ANY_MODE || fileMode == mode);
}

bool cJ3plugin::factorySetupFor(std::uint32_t serialNumber) const {
    return serialNumber != 0 && pendingOwner == serialNumber && factorySetup != 0;
}

std::uint32_t cJ3plugin::serialNumberOf(cJ3* transmitter) {
    if (!transmitter || !transmitter->lock(lockTimeoutMs)) return 0;
    const std::uint32_t serialNumber = transmitter->settings.serialNumber;
    transmitter->unlock();
    return serialNumber;
}

sTransmitterSettings cJ3plugin::selectedSettings() {
    if (selected && selected->lock(lockTimeoutMs)) {
        const sTransmitterSettings settings = selected->settings;
        selected->unlock();
        return settings;
    }
    return settingsCopy->settings;
}

QDialogButtonBox* cJ3plugin::setupButtons() {
    if (!setupRefresh->hostButtons && hostWindow) {
        for (QDialogButtonBox* box : hostWindow->findChildren<QDialogButtonBox*>("buttonBox"))
            if (box->window() == hostWindow) setupRefresh->hostButtons = box;
    }
    return setupRefresh->hostButtons;
}

void cJ3plugin::setUpEditBoxes() {
    // A number reaches its slot when it is complete (Enter, leaving the box,
    // the arrows), not at every key: "0.5" would arrive as "0" first, with a
    // range message that takes the focus. An entry the box refuses (outside
    // its range, not a number) is reported as other refused entries are.
    for (cRangeCheckedSpinBox* box : {uiSetup->Qmax, uiSetup->DPmax, uiSetup->dropOut, uiSetup->mA4,
                                      uiSetup->mA20, uiSetup->AlarmON, uiSetup->alarmOFF}) {
        box->setKeyboardTracking(false);
        box->refused = [this](cRangeCheckedSpinBox::eRefusal reason) {
            showEntryWarning(refusalText(reason));
        };
    }
}

void cJ3plugin::mkSetupGui() {
    // A transmitter's thread asks for this once it has read its stored
    // settings, its logging choice among them; the host rebuilds no page
    // while one is open, and a row made before the read shows none.
    showLogChoices();
    cJ3ui* view = selected;
    if (!view) return;
    printLine(" plugin: Updating setup GUI with transmitter settings");

    if (!view->lock(lockTimeoutMs)) {
        showMutexError(hostWindow, view->tag());
        return;
    }
    sTransmitterSettings record = view->settings;
    view->unlock();
    const std::uint32_t serialNumber = record.serialNumber;
    const QString userTag = view->userTag();
    const QString ownTag = userTag == serialText(serialNumber) ? QString() : userTag;
    uiSetup->trTag->setText(
        headerText(name, serialNumber, ownTag, record.data.mode(), factorySetupFor(serialNumber)));

    connectSignals(false);
    if (QDialogButtonBox* buttons = setupButtons())
        buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Discard);

    parkPendingSettings(serialNumber, record.data.mode());
    bool factoryDefaults = false;
    if (settingsPendingFor(serialNumber, record.data.mode())) {
        takeOverPendingSettings(view, record);
    } else if (factorySetupFor(serialNumber)) {
        if (view->lock(lockTimeoutMs)) {
            applyFactoryDefaults();
            record = view->settings;
            view->unlock();
            factoryDefaults = true;
        } else {
            showMutexError(hostWindow, view->tag());
        }
    }

    if (!settingsCopy->lock(lockTimeoutMs)) {
        showMutexError(settingsCopy->host, settingsCopy->tag());
        connectSignals(true);
        return;
    }
    settingsCopy->settings = record;
    copyOwner = serialNumber;
    settingsCopy->unlock();
    beforeFactoryView.reset();
    if (factoryDefaults) {
        // The defaults are the transmitter's own, whatever its mode, and
        // wait in the copy from now on. A file that waited for another mode
        // gives way to them: kept, it would be handed out in their place,
        // under a factory header, at the next page build.
        pendingMode = ANY_MODE;
        settingsPending = 1;
        parkedSettings.reset();
    }

    fillTransmitterPage(view, record.data);
    uiSetup->tag->setText(ownTag);
    connectSignals(true);
}

void cJ3plugin::parkPendingSettings(std::uint32_t pageOwner, std::uint8_t pageMode) {
    if (!settingsPending || parkedSettings || settingsPendingFor(pageOwner, pageMode) ||
        copyOwner != pendingOwner)
        return;
    if (!settingsCopy->lock(lockTimeoutMs)) return;
    parkedSettings = std::make_unique<sTransmitterData>(settingsCopy->settings.data);
    settingsCopy->unlock();
}

bool cJ3plugin::pendingSettingsOf(std::uint32_t serialNumber, sTransmitterData* data) {
    if (parkedSettings) {
        *data = *parkedSettings;
        return true;
    }
    // The copy holds them only while no other transmitter's page was built.
    if (copyOwner != serialNumber || !settingsCopy->lock(lockTimeoutMs)) return false;
    *data = settingsCopy->settings.data;
    settingsCopy->unlock();
    return true;
}

bool cJ3plugin::takePendingSettings(std::uint32_t serialNumber, sTransmitterData* data) {
    const bool found = pendingSettingsOf(serialNumber, data);
    parkedSettings.reset();
    return found;
}

bool cJ3plugin::takeOverPendingSettings(cJ3ui* view, sTransmitterSettings& record) {
    // The transmitter keeps its identity: a new bus address is taken over
    // only when the transmitter confirms it.
    sTransmitterData pending;
    if (!takePendingSettings(record.serialNumber, &pending)) {
        showMutexError(settingsCopy->host, settingsCopy->tag());
        settingsPending = 0;
        return false;
    }
    // What was set, not read back: outside the transmitter's lock its
    // polling thread may be writing there.
    const eTakeOver outcome = takeOverWaitingSettings(view, pending, &record.data);
    if (outcome == eTakeOver::Failed) showMutexError(hostWindow, view->tag());
    return outcome == eTakeOver::TakenOver;
}

cJ3plugin::eTakeOver cJ3plugin::takeOverWaitingSettings(cJ3ui* view, const sTransmitterData& waiting,
                                                        sTransmitterData* taken) {
    // Factory defaults wait for any mode; they were made from this block.
    const bool file = pendingMode != ANY_MODE;
    if (!view->lock(lockTimeoutMs)) return eTakeOver::Failed;
    const sTransmitterData block = file ? held::takeOver(view->settings.data, waiting) : waiting;
    const QStringList refused =
        file ? refusedValues(block, shownUnitsOf(*view), view->procMode) : QStringList();
    if (refused.isEmpty()) view->settings.data = block;
    view->unlock();
    if (!refused.isEmpty()) {
        dropPendingSetup();
        refuseFile(view, refused);
        return eTakeOver::NotWaitedFor;
    }
    if (taken) *taken = block;
    return eTakeOver::TakenOver;
}

void cJ3plugin::fillTransmitterPage(cJ3ui* view, const sTransmitterData& data) {
    Ui_setup* ui = uiSetup;
    for (QComboBox* box : {ui->alarmONunit, ui->alarmOFFunit, ui->mA4unit, ui->mA20unit})
        box->clear();

    const int filterIndex =
        data.type != 0 && data.lp_filter < derived::LOW_PASS_FILTER_COUNT ? data.lp_filter : 0;
    if (ui->filter->currentIndex() != filterIndex) {
        ui->filter->setEnabled(false);
        ui->filter->setCurrentIndex(filterIndex);
        ui->filter->setEnabled(true);
    }
    for (QWidget* choice : {ui->STP, ui->NTP, ui->CTP})
        choice->hide();
    // A gas page with standard reference conditions fixed the alarm boxes;
    // on every other page they are edited. A box takes no typed value that
    // Save would not send.
    ui->Qmax->setEnabled(takesTypedValues(eField::maxFlow, data));
    ui->DPmax->setEnabled(takesTypedValues(eField::pressureRange, data));
    ui->dropOut->setEnabled(takesTypedValues(eField::dropOut, data));
    ui->AlarmON->setEnabled(takesTypedValues(eField::alarmOn, data));
    ui->alarmOFF->setEnabled(takesTypedValues(eField::alarmOff, data));

    const std::uint8_t mode = data.mode();
    const sShownUnits units = shownUnitsOf(*view);
    showBox(ui->DPmax, boxValue(eField::pressureRange, data, units, false));
    showBox(ui->dropOut, boxValue(eField::dropOut, data, units, false));
    ui->mA4unit->addItem(QStringLiteral("%"));
    ui->mA20unit->addItem(QStringLiteral("%"));

    if (isGasMode(mode))
        fillGasModePage(view, data);
    else if (mode == MODE_DP)
        fillPressureModePage(view, data);
    else
        fillFlowModePage(view, data);
}

void cJ3plugin::addOutputUnits(const sUnit* units, int count, const sTransmitterData& data) {
    // Without a range of the transmitter's own the output points are parts
    // of the CH0 span only: no unit would show what they stand for.
    if (!levelRangeKnown(data)) return;
    for (QComboBox* box : {uiSetup->mA4unit, uiSetup->mA20unit})
        addNames(box, units, count);
}

void cJ3plugin::setAlarmBoxTexts(const char* title, const char* onLabel, const char* offLabel) {
    uiSetup->AlarmBox->setTitle(::tr(title));
    uiSetup->alarmOnLabel->setText(::tr(onLabel));
    uiSetup->alarmOffLabel->setText(::tr(offLabel));
}

int cJ3plugin::levelUnitEntry(const cJ3ui* view, const sTransmitterData& data) {
    if (view->procMode || !levelRangeKnown(data)) return 0;
    return data.mode() == MODE_DP ? boundedIndex(view->pUnit, PRESSURE_UNIT_COUNT) + 1
                                  : boundedIndex(view->qUnit, FLOW_UNIT_COUNT) + 1;
}

void cJ3plugin::showLevels(const sTransmitterData& data, bool alarmLevels) {
    setuppage::showLevels(uiSetup, data, shownUnits(), alarmLevels);
}

void cJ3plugin::showReferenceConditions(const sTransmitterData& data) {
    const sShownUnits units = shownUnits();
    showBox(uiSetup->AlarmON, referencePressureBox(data, units));
    showBox(uiSetup->alarmOFF, referenceTemperatureBox(fromShown(c(data, 105), kelvin()), units));
}

void setuppage::showLevels(Ui_setup* ui, const sTransmitterData& data, const sShownUnits& units,
                           bool alarmLevels) {
    // Each level on "%" in percent of the range, on any other entry in the
    // main value's unit.
    auto show = [&](QDoubleSpinBox* box, const QComboBox* unitBox, eField field) {
        showBox(box, boxValue(field, data, units, unitBox->currentIndex() <= 0));
    };
    show(ui->mA4, ui->mA4unit, eField::output4mA);
    show(ui->mA20, ui->mA20unit, eField::output20mA);
    if (!alarmLevels) return;
    show(ui->AlarmON, ui->alarmONunit, eField::alarmOn);
    show(ui->alarmOFF, ui->alarmOFFunit, eField::alarmOff);
}

void cJ3plugin::fillFlowRange(cJ3ui* view, const sTransmitterData& data, bool alarmLevels) {
    showBox(uiSetup->Qmax, boxValue(eField::maxFlow, data, shownUnitsOf(*view), false));
    showLevels(data, alarmLevels);
}

void cJ3plugin::fillGasModePage(cJ3ui* view, const sTransmitterData& data) {
    Ui_setup* ui = uiSetup;
    addOutputUnits(flowUnits, FLOW_UNIT_COUNT, data);
    for (QComboBox* box : {ui->mA4unit, ui->mA20unit})
        box->setCurrentIndex(levelUnitEntry(view, data));
    addNames(ui->alarmONunit, pressureUnits, PRESSURE_UNIT_COUNT);
    addNames(ui->alarmOFFunit, temperatureUnits, TEMPERATURE_UNIT_COUNT);
    ui->alarmONunit->setCurrentIndex(boundedIndex(view->pUnit, PRESSURE_UNIT_COUNT));
    ui->alarmOFFunit->setCurrentIndex(boundedIndex(view->tUnit, TEMPERATURE_UNIT_COUNT));
    setAlarmBoxTexts(QT_TRANSLATE_NOOP("QObject", "Calc. coefficients"),
                     QT_TRANSLATE_NOOP("QObject", "Absolute Pressure:"),
                     QT_TRANSLATE_NOOP("QObject", "Temperature:"));

    fillFlowRange(view, data, false);
    showReferenceConditions(data);

    // The reference conditions: 1013 mbar with 20 or 0 degrees Celsius are
    // the standard ones, anything else is the user's own.
    const long pressure = std::lround(c(data, 106) * 1000.0);
    const long temperature = std::lround(c(data, 105));
    if (pressure == 1013 && temperature == 293) {
        ui->NTP->setChecked(true);
        onNTPclicked(true);
    } else if (pressure == 1013 && temperature == 273) {
        ui->STP->setChecked(true);
        onSTPclicked(true);
    } else {
        ui->CTP->setChecked(true);
        onCTPclicked(true);
    }
    ui->zeroP1P2->setText(::tr("Set P1 and P2 to atmospheric pressure"));
    ui->P1P2toFactoryDefaults->setText(::tr("Default values for P1 and P2"));
}

void cJ3plugin::fillPressureModePage(cJ3ui* view, const sTransmitterData& data) {
    Ui_setup* ui = uiSetup;
    const int entry = levelUnitEntry(view, data);
    addOutputUnits(pressureUnits, PRESSURE_UNIT_COUNT, data);
    for (QComboBox* box : {ui->mA4unit, ui->mA20unit})
        box->setCurrentIndex(entry);
    for (QComboBox* box : {ui->alarmONunit, ui->alarmOFFunit})
        box->addItem(QStringLiteral("%"));
    // Types 2 and 3 have no alarm in the DP mode: the box keeps what it had.
    if (data.type != 2 && data.type != 3) {
        for (QComboBox* box : {ui->alarmONunit, ui->alarmOFFunit}) {
            addNames(box, pressureUnits, PRESSURE_UNIT_COUNT);
            box->setCurrentIndex(entry);
        }
        setAlarmBoxTexts(QT_TRANSLATE_NOOP("QObject", "Alarm settings"),
                         QT_TRANSLATE_NOOP("QObject", "Alarm ON:"),
                         QT_TRANSLATE_NOOP("QObject", "Alarm OFF:"));
    }

    showLevels(data, true);
    ui->zeroP1P2->setText(::tr("Zero bar (g) for P1 and P2"));
    ui->P1P2toFactoryDefaults->setText(::tr("Default values for P1 and P2"));
}

void cJ3plugin::fillFlowModePage(cJ3ui* view, const sTransmitterData& data) {
    Ui_setup* ui = uiSetup;
    const int entry = levelUnitEntry(view, data);
    addOutputUnits(flowUnits, FLOW_UNIT_COUNT, data);
    for (QComboBox* box : {ui->mA4unit, ui->mA20unit})
        box->setCurrentIndex(entry);
    for (QComboBox* box : {ui->alarmONunit, ui->alarmOFFunit})
        box->addItem(QStringLiteral("%"));
    // Only type 1 has the flow alarm.
    if (data.type == 1) {
        for (QComboBox* box : {ui->alarmONunit, ui->alarmOFFunit}) {
            addNames(box, flowUnits, FLOW_UNIT_COUNT);
            box->setCurrentIndex(entry);
        }
        setAlarmBoxTexts(QT_TRANSLATE_NOOP("QObject", "Alarm settings"),
                         QT_TRANSLATE_NOOP("QObject", "Alarm ON:"),
                         QT_TRANSLATE_NOOP("QObject", "Alarm OFF:"));
    }

    fillFlowRange(view, data, true);
    ui->zeroP1P2->setText(::tr("Zero bar (g) for P1 and P2"));
    ui->P1P2toFactoryDefaults->setText(::tr("Default values for P1 and P2"));
}
