// The value boxes of the transmitter's setup page: what each shows for a
// block and what it takes, which parts of the page a transmitter has, and
// which values of a settings file the page would not take.

#include "setuppage.h"

#include "cj3ui.h"
#include "commandqueue.h"
#include "derivedvalues.h"
#include "heldvalues.h"
#include "jtr.h"
#include "pollingcycle.h"
#include "valuedisplayhelpers.h"

#include <QStringList>

#include <vector>

namespace setuppage {

namespace {

constexpr eField allFields[] = {eField::maxFlow,    eField::pressureRange, eField::dropOut, eField::output4mA,
                                eField::output20mA, eField::alarmOn,       eField::alarmOff};

// An output point or alarm level, a fraction of the range.
sBoxValue levelBox(double fraction, const sTransmitterData& data, const sShownUnits& units, bool inPercent) {
    if (inPercent) return {fraction * 100.0, 0, 100};
    const bool pressure = data.mode() == MODE_DP;
    const sUnit& unit = pressure ? pressureUnit(units.p) : flowUnit(units.q);
    const double range = pressure ? double(derived::fullScale(data)) : flowRange(data);
    return {shown(range * fraction, unit), 0, shown(range, unit)};
}

double levelFraction(const sTransmitterData& data, int level) {
    return (c(data, level) - c(data, 90)) / (c(data, 91) - c(data, 90));
}

bool onPage(eField field, const sPageParts& parts) {
    switch (field) {
    case eField::maxFlow:
        return parts.maxFlow;
    case eField::pressureRange:
        return parts.fullSetup;
    case eField::alarmOn:
    case eField::alarmOff:
        return parts.alarms;
    default:
        return true;
    }
}

QString fieldName(eField field, std::uint8_t mode) {
    switch (field) {
    case eField::maxFlow:
        return ::tr("Q range");
    case eField::pressureRange:
        return ::tr("DP range");
    case eField::dropOut:
        return ::tr("Drop out");
    case eField::output4mA:
        return ::tr("4 mA");
    case eField::output20mA:
        return ::tr("20 mA");
    case eField::alarmOn:
        return isGasMode(mode) ? ::tr("Absolute Pressure") : ::tr("Alarm ON");
    case eField::alarmOff:
        return isGasMode(mode) ? ::tr("Temperature") : ::tr("Alarm OFF");
    }
    return QString();
}

bool neverRead(int number, const sTransmitterData& data) {
    return !held::readFromTransmitter(data, number);
}

// The coefficients a box shows, beside the CH0 span and the range a level
// is a part of.
std::vector<int> shownCoefficients(eField field, std::uint8_t mode) {
    switch (field) {
    case eField::maxFlow:
        return {110};
    case eField::pressureRange:
        return {71};
    case eField::dropOut:
        return {53};
    case eField::output4mA:
    case eField::output20mA:
        return {68, 69, 92, 93};
    case eField::alarmOn:
        return {isGasMode(mode) ? 106 : 72};
    case eField::alarmOff:
        return {isGasMode(mode) ? 105 : 73};
    }
    return {};
}

// What an edit of a box sets, and what Save derives from that.
std::vector<int> editedCoefficients(eField field) {
    switch (field) {
    case eField::maxFlow:
        return {71, 101, 104, 107, 110};
    case eField::pressureRange:
        return {71, 101, 107, 110};
    case eField::dropOut:
        return {53, 102};
    case eField::output4mA:
    case eField::output20mA:
        return {68, 69};
    case eField::alarmOn:
        return {72, 105, 106};
    case eField::alarmOff:
        return {73, 105, 106};
    }
    return {};
}

// A box the transmitter's group never reads a value for and of which Save
// sends nothing: the program holds for it what it had, mostly nothing read
// (the page then shows "--" or the box's limit for the transmitter itself),
// and none of it reaches the transmitter.
bool neverReadNorSent(eField field, const sTransmitterData& data) {
    bool read = true;
    for (int number : shownCoefficients(field, data.mode()))
        if (neverRead(number, data)) read = false;
    if (read) return false;
    for (int number : editedCoefficients(field))
        if (held::sentBySave(data, number)) return false;
    return true;
}

// Why a box would not take its value as it is; empty when it would.
QString boxFault(const sBoxValue& box) {
    if (!std::isfinite(box.value)) return ::tr("not a number");
    if (!valuedisplay::spinBoxTakes(box.value, box.minimum, box.maximum)) return ::tr("out of range");
    return QString();
}

// The maximum pressure as a box would hold it: the DP range and drop-out
// boxes run up to it, and no box of the page goes past boxMaximum.
sBoxValue maximumPressureBox(const sTransmitterData& data, const sShownUnits& units) {
    return {shown(c(data, 81), pressureUnit(units.p)), 0, boxMaximum};
}

// An alarm level, or its copy, that no box shows: a box of the page for it
// in some mode takes it. On the alarm boxes it is a level on the CH0 span;
// in the gas modes 72 and 106 are the reference pressure, 73 and 105 the
// reference temperature in kelvin.
bool takenAsAlarmLevel(int number, const sTransmitterData& data, const sShownUnits& units) {
    const double value = c(data, number);
    const double percent = (value - c(data, 90)) / (c(data, 91) - c(data, 90)) * 100.0;
    if (boxFault({percent, 0, 100}).isEmpty()) return true;
    const bool pressure = number == 72 || number == 106;
    const sBoxValue reference = pressure ? sBoxValue{shown(value, pressureUnit(units.p)), 0, boxMaximum}
                                         : referenceTemperatureBox(fromShown(value, kelvin()), units);
    return boxFault(reference).isEmpty();
}

// Why the page would not send `number` as `data` holds it; empty when it
// would. Each value is the one the page derives from the box that shows
// what it stands for, within the box's rounding, or, with no such box on
// the page, one that a box of the page for it takes.
QString sentValueFault(int number, const sTransmitterData& data, const sShownUnits& units,
                       const sPageParts& parts) {
    const double value = c(data, number);
    const sUnit& p = pressureUnit(units.p);
    const sUnit& q = flowUnit(units.q);
    auto agrees = [&data](double shownValue, const sBoxValue& box, eField field) {
        return valuedisplay::spinBoxAgrees(shownValue, box.value)
                   ? QString()
                   : trFormat("does not match %s", {fieldName(field, data.mode())});
    };
    switch (number) {
    case 101: // the DP range, which its box shows as the full scale
        if (parts.fullSetup)
            return agrees(shown(value, p), boxValue(eField::pressureRange, data, units, false),
                          eField::pressureRange);
        return boxFault({shown(value, p), 0, shown(c(data, 81), p)});
    case 104: // the maximum flow's copy
        if (parts.maxFlow)
            return agrees(shown(value, q), boxValue(eField::maxFlow, data, units, false), eField::maxFlow);
        return boxFault({shown(value, q), 0, boxMaximum});
    case 110:
        return parts.maxFlow ? QString() : boxFault({shown(value, q), 0, boxMaximum});
    case 72:
    case 73:
    case 105:
    case 106: {
        // The alarm boxes show 72 and 73, or in the gas modes 106 and 105.
        const bool levels = number == 72 || number == 73;
        if (parts.alarms && levels != isGasMode(data.mode())) return QString();
        return takenAsAlarmLevel(number, data, units) ? QString() : ::tr("out of range");
    }
    default:
        return QString();
    }
}

} // namespace

sShownUnits shownUnitsOf(const cJ3ui& view) {
    return {static_cast<std::uint8_t>(boundedIndex(view.pUnit, PRESSURE_UNIT_COUNT)),
            static_cast<std::uint8_t>(boundedIndex(view.tUnit, TEMPERATURE_UNIT_COUNT)),
            static_cast<std::uint8_t>(boundedIndex(view.qUnit, FLOW_UNIT_COUNT))};
}

sBoxValue referencePressureBox(const sTransmitterData& data, const sShownUnits& units) {
    return {shown(c(data, 106), pressureUnit(units.p)), 0, boxMaximum};
}

sBoxValue referenceTemperatureBox(double celsius, const sShownUnits& units) {
    const sUnit& t = temperatureUnit(units.t);
    return {shown(celsius, t), shown(referenceTemperatureMin, t), shown(referenceTemperatureMax, t)};
}

sBoxValue boxValue(eField field, const sTransmitterData& data, const sShownUnits& units, bool inPercent) {
    const sUnit& p = pressureUnit(units.p);
    // In the gas modes the alarm boxes hold the reference conditions.
    const bool gas = isGasMode(data.mode());
    switch (field) {
    case eField::maxFlow:
        return {shown(flowRange(data), flowUnit(units.q)), 0, boxMaximum};
    case eField::pressureRange:
        return {shown(derived::fullScale(data), p), 0, shown(c(data, 81), p)};
    case eField::dropOut:
        return {shown(c(data, 53), p), 0, shown(c(data, 81), p)};
    case eField::output4mA:
        return levelBox(derived::outputLowPoint(data), data, units, inPercent);
    case eField::output20mA:
        return levelBox(derived::outputHighPoint(data), data, units, inPercent);
    case eField::alarmOn:
        if (gas) return referencePressureBox(data, units);
        return levelBox(levelFraction(data, 72), data, units, inPercent);
    case eField::alarmOff:
        if (gas) return referenceTemperatureBox(fromShown(c(data, 105), kelvin()), units);
        return levelBox(levelFraction(data, 73), data, units, inPercent);
    }
    return {0, 0, 0};
}

void showBox(QDoubleSpinBox* box, const sBoxValue& value) {
    valuedisplay::setSpinBox(box, value.value, value.minimum, value.maximum);
}

bool levelRangeKnown(const sTransmitterData& data) {
    return data.type == 0 || held::known(data, data.mode() == MODE_DP ? 71 : 110);
}

bool takesTypedValues(eField field, const sTransmitterData& data) {
    for (int number : editedCoefficients(field))
        if (!held::known(data, number)) return false;
    return true;
}

sPageParts pagePartsOf(const sTransmitterData& data) {
    const std::uint8_t mode = data.mode();
    sPageParts parts{true, false, false};
    switch (data.type) {
    case 1:
        parts.alarms = true;
        break;
    case 2:
        parts.alarms = mode == MODE_GAS_FLOW_ABS;
        break;
    case 3:
        parts.alarms = isGasMode(mode);
        break;
    default:
        parts.fullSetup = false;
        break;
    }
    parts.maxFlow = parts.fullSetup && mode != MODE_DP;
    return parts;
}

QStringList refusedValues(const sTransmitterData& data, const sShownUnits& units, bool inPercent) {
    QStringList refused;
    const sPageParts parts = pagePartsOf(data);
    // The maximum pressure is the limit of the DP range and drop-out boxes:
    // one the page's largest box would not take leaves them without one,
    // and they are not held against it.
    const QString limitFault = boxFault(maximumPressureBox(data, units));
    if (!limitFault.isEmpty()) refused << ::tr("Max pressure") + QStringLiteral(": ") + limitFault;
    // A level whose range is never read is held as the part of the CH0 span
    // it is, which is all that Save sends of it.
    const bool levelsInPercent = inPercent || !levelRangeKnown(data);
    for (eField field : allFields) {
        if (!onPage(field, parts)) continue;
        if (!limitFault.isEmpty() && (field == eField::pressureRange || field == eField::dropOut)) continue;
        // A box never read nor sent holds in a file what the page showed
        // for it, and the transmitter keeps its own.
        if (neverReadNorSent(field, data)) continue;
        const QString fault = boxFault(boxValue(field, data, units, levelsInPercent));
        if (!fault.isEmpty()) refused << fieldName(field, data.mode()) + QStringLiteral(": ") + fault;
    }
    // What Save sends and no box shows; a value a box refused already is
    // named by the box alone.
    if (!refused.isEmpty()) return refused;
    sTransmitterData sent = data;
    cPollingCycle::deriveWrittenCoefficients(sent);
    const std::uint8_t* row = schedules::writeSchedule[schedules::rowOf(sent)];
    for (int position = 1; position <= row[0]; ++position) {
        const sCoefficient& coefficient = sent.coefficients[row[position]];
        // Save derives some anew (100, 102, 103, 107), but until then the
        // copy holds them as `data` does.
        const bool finite =
            std::isfinite(coefficient.value) && std::isfinite(data.coefficients[row[position]].value);
        const QString fault =
            finite ? sentValueFault(coefficient.number, sent, units, parts) : ::tr("not a number");
        if (fault.isEmpty()) continue;
        refused << trFormat("%s (coefficient %s)",
                            {coefficientName(coefficient),
                             QString::asprintf("%03u", unsigned(coefficient.number))}) +
                       QStringLiteral(": ") + fault;
    }
    return refused;
}

} // namespace setuppage
