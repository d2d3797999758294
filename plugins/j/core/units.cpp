/*
 * Defines the tables that turn base values into display units, and the lookups that pick a row by
 * index. Each lookup passes its index through boundedIndex with its own table's count, then
 * returns a reference into that table. The tables are filled during static initialisation, so
 * static objects in other source files can't rely on them while they are being built.
 */
#include "units.h"

#include "jtr.h"

#include <QCoreApplication>

namespace {
// The volumes that define the US gallon and the cubic foot.
constexpr double litresPerGallon = 3.785411784;
constexpr double litresPerCubicFoot = 28.316846592;

// For names with characters beyond ASCII, decoded as UTF-8 and left out of translation.
QString plain(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

// Each factor is the number of display units in one l/min: 50 l/min is 3000 l/h, or 3 m³/h through
// 0.06. Row order matters because the settings store the row's index; moving a row would change
// the unit that saved settings select.
const sUnit flowUnits[FLOW_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/min")), 1.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/s")), 1.0 / 60.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/h")), 60.0},
    {plain("m\u00B3/min"), 0.001},
    {plain("m\u00B3/h"), 0.06},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG/min")), 1.0 / litresPerGallon},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG/h")), 60.0 / litresPerGallon},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CFM")), 1.0 / litresPerCubicFoot},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CFH")), 60.0 / litresPerCubicFoot},
    {::tr(QT_TRANSLATE_NOOP("QObject", "-")), 1.0},
};

const sUnit volumeUnits[VOLUME_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0},
    {plain("m\u00B3"), 0.001},
    {plain("m\u00B3"), 0.001},
    {plain("m\u00B3"), 0.001},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG")), 1.0 / litresPerGallon},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG")), 1.0 / litresPerGallon},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CF")), 1.0 / litresPerCubicFoot},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CF")), 1.0 / litresPerCubicFoot},
};

// Factors are display units per bar, so 2 bar shows as 2000 mbar or 29 PSI.
const sUnit pressureUnits[PRESSURE_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "bar")), 1.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mbar")), 1000.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Pa")), 100000.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "kPa")), 100.0},
    {::tr(QT_TRANSLATE_NOOP("QObject", "MPa")), 0.1},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mmHg")), 750.06},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mmH2O")), 10197.162},
    {::tr(QT_TRANSLATE_NOOP("QObject", "PSI")), 14.5},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Inch H2O")), 401.46307},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Feet H2O")), 33.513187},
};

// The offset is added after scaling: 100 degrees Celsius gives 100 * 1.8 + 32 = 212. A row without
// an offset takes 0.
const sUnit temperatureUnits[TEMPERATURE_UNIT_COUNT] = {
    {plain("\u00B0 C"), 1.0},
    {plain("\u00B0 F"), 1.8, 32.0},
    {plain("\u00B0 K"), 1.0, 273.15},
};

int boundedIndex(int index, int count) {
    // An index equal to the count is already out of range: with 10 rows, 9 stays 9, while 10 and
    // -1 give 0.
    return index >= 0 && index < count ? index : 0;
}

const sUnit& flowUnit(int index) {
    return flowUnits[boundedIndex(index, FLOW_UNIT_COUNT)];
}
const sUnit& volumeUnit(int index) {
    return volumeUnits[boundedIndex(index, VOLUME_UNIT_COUNT)];
}
const sUnit& pressureUnit(int index) {
    return pressureUnits[boundedIndex(index, PRESSURE_UNIT_COUNT)];
}
const sUnit& temperatureUnit(int index) {
    return temperatureUnits[boundedIndex(index, TEMPERATURE_UNIT_COUNT)];
}
