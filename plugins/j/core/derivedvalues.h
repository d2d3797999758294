#pragma once
// Quantities derived from a transmitter's coefficients (cN below is the
// coefficient numbered N; R = c91 - c90 is the CH0 span): alarm levels, full
// scale, main value, analog-output end points, the display text of a value,
// and the update of the maximum flow rate. Pure functions of the block apart
// from putMaxFlow and setMaxFlow, which change it; none takes the
// transmitter's lock.
//
// There is no guard against a zero span or gain: the result is then infinite
// or not a number, and formatValue shows that. A coefficient that is not the
// transmitter's own (heldvalues.h) counts as no number.

#include "j3block.h"

#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace derived {

constexpr int LOW_PASS_FILTER_COUNT = 10;

// In display units: bar in mode 1, l/min in the flow modes.
float alarmOnLevel(const sTransmitterData& data);
float alarmOffLevel(const sTransmitterData& data);
float fullScale(const sTransmitterData& data);
// The main measured value from the current CH0 reading.
float computeMainValue(const sTransmitterData& data);
// The analog output's minimum and maximum as fractions of the CH0 span.
float outputLowPoint(const sTransmitterData& data);
float outputHighPoint(const sTransmitterData& data);
// The differential pressure: from CH0 in mode 1, else P1 - P2.
float differentialPressure(const sTransmitterData& data);
// The analog output current in mA for the current CH0 reading, held within
// 3.7 to 21.0 mA; a zero output range leaves it not finite.
float outputCurrent(const sTransmitterData& data);

// A value as the views show it. A float comes in exactly; a value computed
// in double precision keeps its fraction for the choice of form.
QString formatValue(double value);

// The value the switch-1 alarm compares with its levels: in mode 1 the DP
// value on the levels' own scale (the main value there is on a squared
// scale), else the main value.
float alarmValue(const sTransmitterData& data);
// The alarm after a reading of `value`, with hysteresis between the levels:
// a high alarm when off <= on, a low alarm otherwise. The clearing test
// comes first, so equal levels leave a value equal to both in alarm.
bool nextAlarmState(bool alarm, float value, float on, float off);

// A coefficient worked out again from others: `held`, its value in the
// block, when the work gives it back within the rounding of single
// precision (a few units in its last place), else the new value. A value
// nobody changed goes back to the transmitter as it holds it, bit for bit,
// however often it is worked out.
float reworked(float held, double workedOut);

// Sets c110 to `maxFlow` when it is above 0 (mode 1 always uses 100) and
// works out c71 and c101 again for the full scale (reworked), and c104.
// Returns whether `maxFlow` was above 0.
bool putMaxFlow(sTransmitterData& data, float maxFlow);
// putMaxFlow, and logs the new c71 and c110 to `out` (standard output when
// null).
bool setMaxFlow(sTransmitterData& data, float maxFlow, FILE* out, const std::string& tag);

// A transmitter of type 0 has no low-pass filter; indexes run 0-9.
bool lowPassFilterAccepted(const sTransmitterData& data, int index);
// The request of "Write low-pass filter value" in stored order: the filter
// byte (index in the high four bits, 2 in the low four), then the parameter 4.
std::array<std::uint8_t, 2> lowPassFilterRequest(std::uint8_t index);

} // namespace derived
