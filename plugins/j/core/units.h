#pragma once
// The units in which flow, volume, pressure and temperature are shown. The
// transmitter reports l/min, bar and degrees Celsius; the totaliser counts
// litres. Unit indexes come from the settings file, so every lookup by index
// is bounded: an index out of range means the table's first unit.

#include <QString>

#include <utility>

struct sUnit {
    // `exactFactor` and `exactOffset` as the unit is defined (1/60 for l/s);
    // the single-precision ones are the nearest floats to them.
    sUnit(QString name, double exactFactor, double exactOffset = 0.0)
        : name(std::move(name)), factor(static_cast<float>(exactFactor)),
          offset(static_cast<float>(exactOffset)), exactFactor(exactFactor), exactOffset(exactOffset) {}

    QString name;
    float factor;
    float offset;
    double exactFactor;
    double exactOffset;

    // A value in the base unit as shown in this unit, and back.
    float fromBase(float base) const { return base * factor + offset; }
    float toBase(float value) const { return (value - offset) / factor; }
    // A value the user typed in this unit, in the base unit: by the unit's
    // definition, so that 2.5 l/s rounds to the float of 150 l/min, not to
    // the one below it as through the rounded factor.
    double typedToBase(double typed) const { return (typed - exactOffset) / exactFactor; }
    // In double precision, for the texts that show the fraction the
    // conversion leaves (-10 degrees Celsius is 14.0 degrees Fahrenheit there).
    double fromBaseDouble(double base) const { return base * factor + offset; }
};

constexpr int FLOW_UNIT_COUNT = 10;
constexpr int VOLUME_UNIT_COUNT = 10;
constexpr int PRESSURE_UNIT_COUNT = 10;
constexpr int TEMPERATURE_UNIT_COUNT = 3;

// Built when the library is loaded; names marked for translation take the
// translation in force at that moment.
extern const sUnit flowUnits[FLOW_UNIT_COUNT];
// Indexed with the flow-unit index: entry k shows the total of a flow shown
// in flowUnits entry k.
extern const sUnit volumeUnits[VOLUME_UNIT_COUNT];
extern const sUnit pressureUnits[PRESSURE_UNIT_COUNT];
extern const sUnit temperatureUnits[TEMPERATURE_UNIT_COUNT];

// `index` when it lies in 0..count-1, else 0.
int boundedIndex(int index, int count);

const sUnit& flowUnit(int index);
const sUnit& volumeUnit(int index);
const sUnit& pressureUnit(int index);
const sUnit& temperatureUnit(int index);
