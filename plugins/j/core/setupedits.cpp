// The user's edits on the transmitter's setup page. Each edit is taken from
// its display unit into the block's base unit, tested, and written into
// settingsCopy only: nothing reaches the transmitter before Save. An edit
// whose coefficients would not be finite (a zero span, gain or flow range)
// is refused like one out of range. A box whose values Save does not send
// takes none (its slot leaves the copy alone): they would be shown as the
// transmitter's.

#include "cj3plugin.h"

#include "cj3ui.h"
#include "commandqueue.h"
#include "derivedvalues.h"
#include "diag.h"
#include "reentryguard.h"
#include "setuppage.h"
#include "ui_setup.h"
#include "valuedisplayhelpers.h"

#include <QTreeWidgetItem>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace setuppage;
using valuedisplay::showLcdValue;

namespace {

constexpr int mbarIndex = 1;
constexpr double factoryAlarmOn = 50.0;
constexpr double factoryAlarmOff = 55.0;

void set(sTransmitterData& data, int number, double value) {
    setCoefficientValue(data, number, static_cast<float>(value));
}

double span(const sTransmitterData& data) {
    return c(data, 91) - c(data, 90);
}

// The DP at full output in mode 1: the range by the CH0 gain, or coefficient
// 81 for a type-0 transmitter.
double pressureRange(const sTransmitterData& data) {
    return data.type != 0 ? span(data) / c(data, 71) : c(data, 81);
}

// What a change of the maximum flow sets: the CH0 gain, the DP range, the
// maximum flow and its copy.
constexpr std::initializer_list<int> maxFlowCoefficients = {71, 101, 104, 110};

bool allFinite(const sTransmitterData& data, std::initializer_list<int> numbers) {
    for (int number : numbers)
        if (!std::isfinite(coefficientValue(data, number))) return false;
    return true;
}

void setVisible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

void select(std::initializer_list<QComboBox*> boxes, int index) {
    for (QComboBox* box : boxes)
        box->setCurrentIndex(index);
}

} // namespace

sTransmitterData& cJ3plugin::copyData() {
    return settingsCopy->settings.data;
}

void cJ3plugin::logCopyCoefficient(int number) {
    logCoefficient(settingsCopy->output(), settingsCopy->tag(), number, c(copyData(), number));
}

void cJ3plugin::showRangeMessage() {
    showEntryWarning(::tr("Value out of range"));
}

void cJ3plugin::showEntryWarning(const QString& text) {
    popup(hostWindow, 2, ::tr("Pelvora: Warning"), text);
}

cJ3plugin::sPageUnits cJ3plugin::pageUnits() const {
    const std::uint8_t p = boundedIndex(selected ? int(selected->pUnit) : 0, PRESSURE_UNIT_COUNT);
    const std::uint8_t t = boundedIndex(selected ? int(selected->tUnit) : 0, TEMPERATURE_UNIT_COUNT);
    const std::uint8_t q = boundedIndex(selected ? int(selected->qUnit) : 0, FLOW_UNIT_COUNT);
    // In the DP mode the main value is a pressure: its unit index is the pressure unit's.
    const std::uint8_t u = settingsCopy->settings.data.mode() == MODE_DP ? p : q;
    return {p, t, u, q};
}

sShownUnits cJ3plugin::shownUnits() const {
    const sPageUnits units = pageUnits();
    return {units.p, units.t, units.q};
}

bool cJ3plugin::takeRangeEdit(const sTransmitterData& next, bool valid, std::initializer_list<int> changed) {
    if (!allFinite(next, changed)) {
        showRangeMessage();
        return false;
    }
    copyData() = next;
    logCopyCoefficient(71);
    logCopyCoefficient(110);
    std::fflush(settingsCopy->output());
    if (!valid) showRangeMessage();
    return valid;
}

void cJ3plugin::onDropOutChanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    sTransmitterData& copy = copyData();
    if (!takesTypedValues(eField::dropOut, copy)) return;
    const float dropOut = static_cast<float>(pressureUnit(pageUnits().p).typedToBase(value));
    if (dropOut > 0 && dropOut < derived::fullScale(copy)) {
        set(copy, 53, dropOut);
        logCopyCoefficient(53);
        std::fflush(settingsCopy->output());
    } else {
        showRangeMessage();
    }
}

void cJ3plugin::onDPmaxChanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    if (!takesTypedValues(eField::pressureRange, copyData())) return;
    const float range = static_cast<float>(pressureUnit(pageUnits().p).typedToBase(value));
    const bool valid = range > 0;
    sTransmitterData next = copyData();
    if (next.mode() == MODE_DP) {
        set(next, 110, 100);
        if (valid) set(next, 71, span(next) / range);
    } else if (valid) {
        set(next, 71, span(next) / std::sqrt(double(range)));
    }
    // A refused range is not kept: 101 would go to the transmitter with the next Save.
    if (valid) set(next, 101, range);
    if (!takeRangeEdit(next, valid, {71, 101, 110})) return;
    // In the DP mode the output points and alarm levels are parts of this
    // range: in a unit they show what they now stand for.
    if (selectedSettings().data.mode() == MODE_DP) {
        connectSignals(false);
        showLevels(next, true);
        connectSignals(true);
    }
}

void cJ3plugin::onQmaxChanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    if (!takesTypedValues(eField::maxFlow, copyData())) return;
    sTransmitterData next = copyData();
    const bool valid =
        derived::putMaxFlow(next, static_cast<float>(flowUnit(pageUnits().u).typedToBase(value)));
    if (!takeRangeEdit(next, valid, maxFlowCoefficients)) return;

    // The output points and alarm levels are parts of the range: in a unit
    // they show what they now stand for.
    connectSignals(false);
    const std::uint8_t mode = selectedSettings().data.mode();
    showLevels(next, !isGasMode(mode));
    if (isGasMode(mode) && !selected->procMode) showReferenceConditions(next);
    connectSignals(true);
}

void cJ3plugin::on4mAchanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    if (!moveOutputPoint(settingsCopy, true, static_cast<float>(value))) showRangeMessage();
}

void cJ3plugin::on20mAchanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    if (!moveOutputPoint(settingsCopy, false, static_cast<float>(value))) showRangeMessage();
}

bool cJ3plugin::moveOutputPoint(cJ3* device, bool at4mA, float point) {
    if (!device || !selected) return false;
    sTransmitterData& copy = copyData();
    const sPageUnits units = pageUnits();
    const int unitIndex = uiSetup->mA4unit->currentIndex();
    const double low = c(copy, 90);
    const double range = span(copy);
    // A point in CH0 terms, from percent of the span or from the unit shown.
    auto inCh0 = [&](double shownPoint) -> float {
        if (unitIndex == 0) return static_cast<float>(low + shownPoint / 100.0 * range);
        if (copy.mode() == MODE_DP)
            return static_cast<float>(low + fromShown(shownPoint, pressureUnit(units.p)) /
                                                pressureRange(copy) * range);
        return static_cast<float>(low + fromShown(shownPoint, flowUnit(units.u)) / flowRange(copy) * range);
    };
    // The other point stays where the copy has it, not where its box's
    // rounded text says.
    auto held = [&](int current) {
        return static_cast<float>((c(copy, current) - c(copy, 68)) / c(copy, 69));
    };
    const float pointA = at4mA ? inCh0(point) : held(92);
    const float pointB = at4mA ? held(93) : inCh0(point);
    bool done = false;
    if (pointB != pointA && std::isfinite(pointA) && std::isfinite(pointB)) {
        const double gain = (c(copy, 93) - c(copy, 92)) / (double(pointB) - pointA);
        const double offset = c(copy, 92) - pointA * gain;
        if (std::isfinite(static_cast<float>(gain)) && std::isfinite(static_cast<float>(offset))) {
            set(copy, 69, gain);
            set(copy, 68, offset);
            done = true;
        }
    }
    logCopyCoefficient(68);
    logCopyCoefficient(69);
    std::fflush(settingsCopy->output());
    return done;
}

void cJ3plugin::onAlarmONchanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    changeAlarmLevel(value, true);
}

void cJ3plugin::onAlarmOFFchanged(double value) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    changeAlarmLevel(value, false);
}

void cJ3plugin::changeAlarmLevel(double value, bool on) {
    sTransmitterData& copy = copyData();
    if (!takesTypedValues(on ? eField::alarmOn : eField::alarmOff, copy)) return;
    const sPageUnits units = pageUnits();
    const int level = on ? 72 : 73;
    // Alarm ON keeps a copy in 105, alarm OFF in 106; the gas modes use them
    // for the reference pressure (106) and temperature (105) instead.
    const int twin = on ? 105 : 106;
    FILE* out = settingsCopy->output();

    if (isGasMode(copy.mode())) {
        const int reference = on ? 106 : 105;
        const double base = fromShown(value, on ? pressureUnit(units.p) : temperatureUnit(units.t));
        float x = static_cast<float>(on ? base : shown(base, kelvin()));
        const bool valid = x >= 0 && std::isfinite(x);
        if (!valid) x = coefficientValue(copy, reference);
        set(copy, reference, x);
        diag::print(diag::outOr(out), "%s: Set coefficient %03d and %03d to %s\n",
                    settingsCopy->tag().c_str(), level, reference,
                    QByteArray::number(double(x), 'f', 6).constData());
        std::fflush(diag::outOr(out));
        set(copy, level, c(copy, reference));
        if (!valid) showRangeMessage();
        return;
    }

    const bool inPercent = (on ? uiSetup->alarmONunit : uiSetup->alarmOFFunit)->currentIndex() == 0;
    double y;
    if (copy.mode() == MODE_DP) {
        const float x = static_cast<float>(inPercent ? derived::fullScale(copy) * value / 100.0
                                                     : fromShown(value, pressureUnit(units.p)));
        y = x / pressureRange(copy) * span(copy);
    } else {
        const float x = static_cast<float>(inPercent ? flowRange(copy) * value / 100.0
                                                     : fromShown(value, flowUnit(units.u)));
        y = x / flowRange(copy) * span(copy);
    }
    const bool valid = y >= 0 && y <= 100;
    // The level is a CH0 value: it starts at the span's low end, as the
    // alarm and the percent display read it back.
    const float stored = valid ? static_cast<float>(c(copy, 90) + y) : coefficientValue(copy, level);
    if (!std::isfinite(stored)) {
        showRangeMessage();
        return;
    }
    set(copy, level, stored);
    set(copy, twin, stored);
    logCopyCoefficient(level);
    std::fflush(diag::outOr(out));
    if (!valid) showRangeMessage();
}

void cJ3plugin::onFilterChanged(int index) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    diag::print(stderr, "writing filter\n");
    sTransmitterData& copy = copyData();
    const auto byte = static_cast<unsigned char>(index);
    if (copy.type != 0 && byte < derived::LOW_PASS_FILTER_COUNT) copy.lp_filter = byte;
    diag::print(stderr, "settings.data.lp_filter: %d \n", copy.lp_filter);
}

void cJ3plugin::onLPfilterChanged(int) {
    static bool running = false;
    cReentryGuard guard(running);
}

void cJ3plugin::onCustomDefaultsToggled(bool checked) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    uiSetup->factoryDefaults->setChecked(!checked);
}

void cJ3plugin::showReferenceTemperature(double celsius, bool editable) {
    const sTransmitterData& copy = copyData();
    uiSetup->AlarmON->setEnabled(editable && takesTypedValues(eField::alarmOn, copy));
    uiSetup->alarmOFF->setEnabled(editable && takesTypedValues(eField::alarmOff, copy));
    showBox(uiSetup->alarmOFF, referenceTemperatureBox(celsius, shownUnits()));
}

void cJ3plugin::onSTPclicked(bool) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected || !isGasMode(selectedSettings().data.mode())) return;
    showReferenceTemperature(0.0, false);
}

void cJ3plugin::onNTPclicked(bool) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected || !isGasMode(selectedSettings().data.mode())) return;
    showReferenceTemperature(20.0, false);
}

void cJ3plugin::onCTPclicked(bool) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected || !isGasMode(selectedSettings().data.mode())) return;
    showReferenceTemperature(fromShown(c(copyData(), 105), kelvin()), true);
}

void cJ3plugin::onTagChanged(QString tag) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered() || !selected) return;
    selected->treeItem->setText(0, tag);
    const sTransmitterSettings own = selectedSettings();
    uiSetup->trTag->setText(headerText(name, own.serialNumber, uiSetup->tag->text(), own.data.mode(),
                                       factorySetupFor(own.serialNumber)));
}

// A flow that is not above 0 keeps coefficient 110 but still has 71, 101
// and 104 recomputed, as the factory choice always did.
void cJ3plugin::setCopyMaxFlow(double flow) {
    sTransmitterData next = copyData();
    derived::setMaxFlow(next, static_cast<float>(flow), settingsCopy->output(), settingsCopy->tag());
    if (allFinite(next, maxFlowCoefficients)) copyData() = next;
}

void cJ3plugin::takeBackFromFactoryView() {
    sTransmitterData& copy = copyData();
    for (int number : maxFlowCoefficients) {
        const float before = coefficientValue(*beforeFactoryView, number);
        const float now = coefficientValue(copy, number);
        if (std::memcmp(&before, &now, sizeof before) == 0) continue;
        setCoefficientValue(copy, number, before);
        logCopyCoefficient(number);
    }
    std::fflush(settingsCopy->output());
    copy.lp_filter = beforeFactoryView->lp_filter;
    beforeFactoryView.reset();
}

void cJ3plugin::onFactoryDefaultsToggled(bool checked) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    connectSignals(false);
    Ui_setup* ui = uiSetup;
    ui->cusomDefaults->setChecked(!checked);
    const bool factoryView = checked;

    sTransmitterData& copy = copyData();
    const sTransmitterSettings own = selectedSettings();
    const std::uint8_t ownMode = own.data.mode();
    const std::uint8_t copyMode = copy.mode();
    const sPageUnits units = pageUnits();

    const sPageParts parts = pagePartsOf(copy);
    const bool fullSetup = parts.fullSetup;
    ui->AlarmBox->setVisible(parts.alarms);

    const float* defaults = factoryDefaultRow(own.data);
    // The factory view puts its maximum flow and filter into the copy; back
    // in the editable view the copy has again exactly what it held, not
    // what a box's rounded text says: nobody typed that.
    if (factoryView && !beforeFactoryView) beforeFactoryView = std::make_unique<sTransmitterData>(copy);
    if (!factoryView && beforeFactoryView) {
        takeBackFromFactoryView();
    } else {
        const int filterIndex = factoryView ? static_cast<int>(defaults[FACTORY_FILTER_INDEX])
                                : own.data.type != 0 && own.data.lp_filter < derived::LOW_PASS_FILTER_COUNT
                                    ? own.data.lp_filter
                                    : 0;
        if (copy.type != 0 && filterIndex >= 0 && filterIndex < derived::LOW_PASS_FILTER_COUNT)
            copy.lp_filter = static_cast<std::uint8_t>(filterIndex);
    }
    diag::print(stderr, "settings.data.lp_filter: %d \n", copy.lp_filter);
    const int shownFilter =
        copy.type != 0 && copy.lp_filter < derived::LOW_PASS_FILTER_COUNT ? copy.lp_filter : 0;
    if (ui->filter->currentIndex() != shownFilter) {
        ui->filter->setEnabled(false);
        ui->filter->setCurrentIndex(shownFilter);
        ui->filter->setEnabled(!filterPending);
    }
    // Only the gas modes' reference temperature box holds temperature units.
    if (isGasMode(copyMode)) ui->alarmOFFunit->setCurrentIndex(units.t);

    const double maxPressure = c(own.data, 81);
    if (!factoryView) {
        select({ui->PmaxUnit, ui->DPunit, ui->DropOutUnit}, units.p);
        showLcdValue(ui->Pmax, shown(maxPressure, pressureUnit(units.p)));
        const int levelEntry = selected ? levelUnitEntry(selected, own.data) : 0;
        if (ownMode == MODE_FLOW) {
            ui->QmaxUnit->setCurrentIndex(units.u);
            select({ui->mA4unit, ui->mA20unit, ui->alarmONunit, ui->alarmOFFunit}, levelEntry);
        } else if (ownMode == MODE_DP) {
            select({ui->mA4unit, ui->mA20unit, ui->alarmONunit, ui->alarmOFFunit}, levelEntry);
        } else if (isGasMode(ownMode)) {
            ui->QmaxUnit->setCurrentIndex(units.q);
            select({ui->mA4unit, ui->mA20unit}, levelEntry);
        }
        if (ownMode == MODE_FLOW || ownMode == MODE_DP || isGasMode(ownMode)) {
            ui->alarmONunit->setEnabled(true);
            ui->alarmOFFunit->setEnabled(true);
        }
    } else {
        // A default that Save does not send shows "--", as its box does in
        // the editable view.
        auto sentDefault = [&copy](eField field, double value) {
            return takesTypedValues(field, copy) ? value : std::nan("");
        };
        const double maxFlow = sentDefault(eField::maxFlow, defaults[FACTORY_MAX_FLOW]);
        const sUnit& mbar = pressureUnits[mbarIndex];
        select({ui->PmaxUnit, ui->DPunit, ui->DropOutUnit}, mbarIndex);
        select({ui->mA4unit, ui->mA20unit}, 0);
        showLcdValue(ui->Pmax, shown(maxPressure, mbar));
        showLcdValue(ui->DropOutDef,
                     shown(sentDefault(eField::dropOut, defaults[FACTORY_SQRT_THRESHOLD]), mbar));
        showLcdValue(ui->DPmaxDef,
                     shown(sentDefault(eField::pressureRange, defaults[FACTORY_CH0_SPAN]), mbar));
        showLcdValue(ui->mA4Def, 0);
        showLcdValue(ui->mA20Def, 100);
        if (ownMode == MODE_FLOW) {
            if (takesTypedValues(eField::maxFlow, copy)) setCopyMaxFlow(maxFlow);
            select({ui->QmaxUnit, ui->alarmONunit, ui->alarmOFFunit}, 0);
            showLcdValue(ui->QmaxDef, maxFlow);
            showLcdValue(ui->alarmOnDef, factoryAlarmOn);
            showLcdValue(ui->alarmOffDef, factoryAlarmOff);
            ui->alarmONunit->setEnabled(false);
            ui->alarmOFFunit->setEnabled(false);
        } else if (isGasMode(ownMode)) {
            ui->QmaxUnit->setCurrentIndex(0);
            showLcdValue(ui->QmaxDef, maxFlow);
            ui->alarmONunit->setEnabled(true);
            ui->alarmOFFunit->setEnabled(true);
        } else if (ownMode == MODE_DP) {
            select({ui->alarmONunit, ui->alarmOFFunit}, 0);
            showLcdValue(ui->alarmOnDef, factoryAlarmOn);
            showLcdValue(ui->alarmOffDef, factoryAlarmOff);
            ui->alarmONunit->setEnabled(false);
            ui->alarmOFFunit->setEnabled(false);
        }
    }

    // Both views: each level in the unit its unit box now names (the
    // factory view's alarm boxes name "%").
    showLevels(copy, !isGasMode(copyMode));
    select({ui->P1unit, ui->P2unit}, units.p);
    for (QWidget* box : {ui->PmaxUnit, ui->DPunit, ui->DropOutUnit, ui->QmaxUnit, ui->mA4unit, ui->mA20unit})
        box->setEnabled(!factoryView);

    const bool flowRange = parts.maxFlow;
    setVisible({ui->QmaxDef}, factoryView && flowRange);
    setVisible({ui->DPmaxDef}, factoryView && fullSetup);
    setVisible({ui->mA4Def, ui->mA20Def, ui->DropOutDef}, factoryView);
    setVisible({ui->alarmOnDef, ui->alarmOffDef}, false);
    setVisible({ui->Qmax}, !factoryView && flowRange);
    setVisible({ui->DPmax}, !factoryView && fullSetup);
    setVisible({ui->dropOut, ui->mA4, ui->mA20}, !factoryView);
    setVisible({ui->AlarmON, ui->alarmOFF}, fullSetup || isGasMode(copyMode));
    setVisible({ui->DropOutLabel, ui->DropOutUnit}, true);
    setVisible({ui->P1P2toFactoryDefaults}, fullSetup);
    setVisible({ui->QrangeLabel, ui->QmaxUnit}, flowRange);
    setVisible({ui->DPrangeLabel, ui->DPunit, ui->filterLabel, ui->filter}, fullSetup);
    setVisible({ui->NTP, ui->STP, ui->CTP}, false);
    for (QWidget* choice : {ui->NTP, ui->STP, ui->CTP})
        choice->setEnabled(false);

    ui->CTP->setChecked(true);
    onCTPclicked(true);
    connectSignals(true);
}
