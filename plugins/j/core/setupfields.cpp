// The value boxes of the transmitter's setup page: what each shows for a
// block and what it takes, which parts of the page a transmitter has, and
// which values of a settings file the page would not take.

#include "setuppage.h"

#include "cj3ui.h"
#include "commandqueue.h"
#include "derivedvalues.h"
#include "jtr.h"
#include "pollingcycle.h"
#include "valuedisplayhelpers.h"

#include <QStringList>

namespace setuppage {

namespace {

constexpr eField allFields[] = {eField::maxFlow,    eField::pressureRange, eField::dropOut, eField::output4mA,
                                eField::output20mA, eField::alarmOn,       eField::alarmOff};

double c(const sTransmitterData& data, int number) {
    return coefficientValue(data, number);
}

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

QString notANumber(const QString& name) {
    return name + QStringLiteral(": ") + ::tr("not a number");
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
    for (eField field : allFields) {
        if (!onPage(field, parts)) continue;
        const sBoxValue box = boxValue(field, data, units, inPercent);
        const QString name = fieldName(field, data.mode());
        if (!std::isfinite(box.value))
            refused << notANumber(name);
        else if (!valuedisplay::spinBoxTakes(box.value, box.minimum, box.maximum))
            refused << name + QStringLiteral(": ") + ::tr("out of range");
    }
    // What Save sends and no box shows; a value a box refused already is
    // named by the box alone.
    if (!refused.isEmpty()) return refused;
    sTransmitterData sent = data;
    cPollingCycle::deriveWrittenCoefficients(sent);
    const std::uint8_t* row = cPollingCycle::writeSchedule[sent.group == 20 ? 1 : 0];
    for (int position = 1; position <= row[0]; ++position) {
        const sCoefficient& coefficient = sent.coefficients[row[position]];
        if (std::isfinite(coefficient.value)) continue;
        refused << notANumber(
            trFormat("%s (coefficient %s)", {coefficientName(coefficient),
                                             QString::asprintf("%03u", unsigned(coefficient.number))}));
    }
    return refused;
}

} // namespace setuppage
