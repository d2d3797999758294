#pragma once
// The units in which flow, volume, pressure and temperature are shown. The
// transmitter reports l/min, bar and degrees Celsius; the totaliser counts
// litres. Unit indexes come from the settings file, so every lookup by index
// is bounded: an index out of range means the table's first unit.

#include <QString>

struct sUnit {
    QString name;
    float factor;
    float offset;

    // A value in the base unit as shown in this unit, and back.
    float fromBase(float base) const { return base * factor + offset; }
    float toBase(float value) const { return (value - offset) / factor; }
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
