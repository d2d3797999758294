#pragma once
// What the parts of the transmitter's setup page share: the conversion
// between shown values and the block's base units (bar, l/min, degrees
// Celsius), the header, the coefficient log line, and what the refresh tick
// last put on the page.

#include "heldvalues.h"
#include "j3block.h"
#include "units.h"

#include <QPointer>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

class QAbstractButton;
class QDialogButtonBox;
class QDoubleSpinBox;
class QStringList;
class Ui_setup;
class cJ3ui;

namespace setuppage {

// The largest value the maximum-flow and reference-pressure boxes take.
constexpr double boxMaximum = 1000000000.0;
// The reference temperature's limits, in degrees Celsius.
constexpr double referenceTemperatureMin = -10.0;
constexpr double referenceTemperatureMax = 80.0;

inline double shown(double base, const sUnit& unit) {
    return base * unit.factor + unit.offset;
}
inline double fromShown(double value, const sUnit& unit) {
    return (value - unit.offset) / unit.factor;
}
// The gas modes keep their reference temperature in kelvin.
inline const sUnit& kelvin() {
    return temperatureUnits[2];
}

inline bool isGasMode(std::uint8_t mode) {
    return mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
}

// Coefficient `number` of `data` as the page shows and computes with it: no
// number when the transmitter's group neither reads it nor is sent it.
inline double c(const sTransmitterData& data, int number) {
    return held::coefficient(data, number);
}

// The flow range Q: coefficient 110, or 100 l/min for a type-0 transmitter;
// no number when the transmitter's group neither reads nor is sent it.
inline double flowRange(const sTransmitterData& data) {
    return data.type != 0 ? c(data, 110) : 100.0;
}

// The units the page shows values in: indexes into pressureUnits,
// temperatureUnits and flowUnits.
struct sShownUnits {
    std::uint8_t p;
    std::uint8_t t;
    std::uint8_t q;
};
sShownUnits shownUnitsOf(const cJ3ui& view);

// The value boxes of the transmitter page. In the gas modes the two alarm
// boxes hold the reference pressure and temperature.
enum class eField { maxFlow, pressureRange, dropOut, output4mA, output20mA, alarmOn, alarmOff };

// A box's value and the range it takes, in the unit it shows.
struct sBoxValue {
    double value;
    double minimum;
    double maximum;
};

// What the box of `field` shows for `data` and takes: the one place the page
// fills its boxes from and a settings file's values are held against.
// `inPercent` shows an output point or alarm level in percent of the range;
// else it is in the main value's unit (unit p in the DP mode, else q).
sBoxValue boxValue(eField field, const sTransmitterData& data, const sShownUnits& units, bool inPercent);
// The reference pressure box of the gas modes, and their reference
// temperature box with `celsius`.
sBoxValue referencePressureBox(const sTransmitterData& data, const sShownUnits& units);
sBoxValue referenceTemperatureBox(double celsius, const sShownUnits& units);
void showBox(QDoubleSpinBox* box, const sBoxValue& value);

// Whether the range the output points and alarm levels are parts of
// (coefficient 71 in the DP mode, else 110; a type-0 transmitter's comes
// from no coefficient it lacks) is the transmitter's own. When it is not,
// they are shown and typed in percent of the CH0 span only: that is what
// Save sends of them.
bool levelRangeKnown(const sTransmitterData& data);
// Whether the box of `field` takes typed values: everything an edit of it
// sets is the transmitter's own value. A typed value Save does not send
// would otherwise be shown as the transmitter's.
bool takesTypedValues(eField field, const sTransmitterData& data);

// Which parts of the range the page of `data`'s transmitter type and mode has.
struct sPageParts {
    bool fullSetup; // the ranges, the filter and the pressure-sensor reset
    bool alarms;    // the alarm box
    bool maxFlow;   // the maximum flow: a full setup outside the DP mode
};
sPageParts pagePartsOf(const sTransmitterData& data);

// The values of `data`, a block a transmitter would take over from a
// settings file (held::takeOver), that the page would not take as typed
// ones, a line each ("Alarm ON: out of range"); empty when it takes them
// all. So is the maximum pressure, the limit of the DP range and drop-out
// boxes, and so is each value Save sends that no box shows: one the page
// derives from a box it shows agrees with that box within its rounding
// (coefficient 101 with the DP range, 104 with the Q range); any other lies
// within what a box of the page for it takes. Each is a finite number, also
// where Save derives it anew: the copy holds `data`'s value until then.
// A box for which the transmitter's group never reads a value, and of
// which Save sends nothing, is not held against the file. A level whose
// range is not the transmitter's own is held as a part of the CH0 span.
QStringList refusedValues(const sTransmitterData& data, const sShownUnits& units, bool inPercent);

// The output points (with `alarmLevels` also the alarm levels) of `data`,
// each in what its unit box names: percent of the range on "%", on any
// other entry the main value's unit.
void showLevels(Ui_setup* ui, const sTransmitterData& data, const sShownUnits& units, bool alarmLevels);

inline QString serialText(std::uint32_t serialNumber) {
    return QString::asprintf("%06u", unsigned(serialNumber));
}

// "J 123456 (tag) - Flow Settings:", the tag left out when it is empty.
QString headerText(const QString& pluginName, std::uint32_t serialNumber, const QString& tag,
                   std::uint8_t mode, bool factory);

// "<tag>: Set coefficient 053 to 0.004000", on `out` (standard output when null).
void logCoefficient(FILE* out, const std::string& tag, int number, double value);

// What the refresh tick read last of the selected transmitter (without
// waiting for its lock) and what it last put on the page, so that it sets a
// widget only when its value changes.
struct sRefresh {
    QPointer<QDialogButtonBox> hostButtons;
    const cJ3ui* transmitter = nullptr;
    std::uint32_t serialNumber = 0;
    std::uint8_t mode = 0xFF;
    std::uint8_t type = 0;
    // Whether the alarm levels are the transmitter's own.
    bool alarmLevelsKnown = true;
    float p1 = 0.0f;
    float p2 = 0.0f;
    double shownP1 = std::nan("");
    double shownP2 = std::nan("");
    // The Save button and whether it was last given the highlight.
    QPointer<QAbstractButton> styledSave;
    bool highlighted = false;
};

} // namespace setuppage
