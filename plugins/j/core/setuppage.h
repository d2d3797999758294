#pragma once
// What the parts of the transmitter's setup page share: the conversion
// between shown values and the block's base units (bar, l/min, degrees
// Celsius), the header, the coefficient log line, and what the refresh tick
// last put on the page.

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

// The flow range Q: coefficient 110, or 100 l/min for a type-0 transmitter.
inline double flowRange(const sTransmitterData& data) {
    return data.type != 0 ? coefficientValue(data, 110) : 100.0;
}

// The output points (with `alarmLevels` also the alarm levels) of `data`,
// each in what its unit box names: percent of the range on "%", on any
// other entry the main value's unit (pressure unit `pUnit` in the DP mode,
// else flow unit `qUnit`).
void showLevels(Ui_setup* ui, const sTransmitterData& data, std::uint8_t pUnit, std::uint8_t qUnit,
                bool alarmLevels);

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
    float p1 = 0.0f;
    float p2 = 0.0f;
    double shownP1 = std::nan("");
    double shownP2 = std::nan("");
    // The Save button and whether it was last given the highlight.
    QPointer<QAbstractButton> styledSave;
    bool highlighted = false;
};

} // namespace setuppage
