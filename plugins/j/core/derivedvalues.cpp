/*
 * Works out display values, alarm levels and dependent coefficients from a transmitter's data
 * block. Most readings are first placed as a fraction of the CH0 span from c90 to c91, then scaled
 * by a range or by c110, depending on mode and type. Coefficients that go into these formulas are
 * read through the helper c, so one that is no number carries through the arithmetic to the
 * result. Updates run from setMaxFlow through putMaxFlow to reworked, which keeps rounding from
 * altering an unchanged coefficient.
 */
#include "derivedvalues.h"

#include "commandtable.h"
#include "diag.h"
#include "heldvalues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace derived {

namespace {

// A value the transmitter's group neither reads nor is sent is no number.
float c(const sTransmitterData& data, int number) {
    return held::coefficient(data, number);
}
float span(const sTransmitterData& data) {
    return c(data, 91) - c(data, 90);
}
bool isGasMode(std::uint8_t mode) {
    return mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
}

// The ratio of a switching level within the CH0 span, then scaled.
float switchingLevel(const sTransmitterData& data, float level) {
    // Type 0 takes c81 or a plain 100 where other types take span / c71 or c110. With c90 = 1, c91
    // = 5 and c110 = 200, a level of 3 on such a type in a flow mode gives (3 - 1) / 4 = 0.5, so
    // 100.
    float scale;
    if (data.mode() == MODE_DP)
        scale = data.type != 0 ? span(data) / c(data, 71) : c(data, 81);
    else
        scale = data.type != 0 ? c(data, 110) : 100.0f;
    const float ratio = (level - c(data, 90)) / span(data);
    return ratio * scale;
}

} // namespace

float alarmOnLevel(const sTransmitterData& data) {
    // The gas modes hold their levels ready to show in c106 and c105, so no scaling is applied.
    if (isGasMode(data.mode())) return c(data, 106);
    return switchingLevel(data, c(data, 72));
}

float alarmOffLevel(const sTransmitterData& data) {
    if (isGasMode(data.mode())) return c(data, 105);
    return switchingLevel(data, c(data, 73));
}

float fullScale(const sTransmitterData& data) {
    const float range = span(data) / c(data, 71);
    if (data.mode() == MODE_DP) return data.type != 0 ? range : c(data, 81);
    // Outside MODE_DP the range is squared: a span of 4 with c71 = 2 gives 2 * 2 = 4. putMaxFlow
    // inverts this with a square root, so the two must change together.
    return range * range;
}

float computeMainValue(const sTransmitterData& data) {
    const float ratio = (data.channels[CHANNEL_CH0] - c(data, 90)) / span(data);
    if (data.mode() == MODE_DP) {
        const float range = span(data) / c(data, 71);
        const float squared = range * range;
        return ratio * squared;
    }
    return ratio * c(data, 110);
}

float outputLowPoint(const sTransmitterData& data) {
    // Undoes output = c68 + c69 * CH0 to find the reading that gives c92. With c68 and c69 as
    // applyFactoryDefaults sets them, this point is 0 and the high point 1, apart from rounding.
    return ((c(data, 92) - c(data, 68)) / c(data, 69) - c(data, 90)) / span(data);
}

float outputHighPoint(const sTransmitterData& data) {
    return ((c(data, 93) - c(data, 68)) / c(data, 69) - c(data, 90)) / span(data);
}

float differentialPressure(const sTransmitterData& data) {
    if (data.mode() != MODE_DP) return data.channels[CHANNEL_P1] - data.channels[CHANNEL_P2];
    const float ratio = (data.channels[CHANNEL_CH0] - c(data, 90)) / span(data);
    const float range = span(data) / c(data, 71);
    return ratio * range;
}

float outputCurrent(const sTransmitterData& data) {
    // low and high are the CH0 readings that belong to c94 and c95, and the current is
    // interpolated between them. With low = 1, high = 5, c94 = 4 and c95 = 20, a reading of 3
    // gives 4 + 16 * 0.5 = 12.
    const float low = (c(data, 92) - c(data, 68)) / c(data, 69);
    const float high = (c(data, 93) - c(data, 68)) / c(data, 69);
    const float current =
        c(data, 94) + (c(data, 95) - c(data, 94)) * ((data.channels[CHANNEL_CH0] - low) / (high - low));
    // Must come before the limits, or an infinite result would be shown as a believable 3.7 or
    // 21.0.
    if (!std::isfinite(current)) return current;
    if (current <= 3.7f) return 3.7f;
    if (current >= 21.0f) return 21.0f;
    return current;
}

float alarmValue(const sTransmitterData& data) {
    if (data.mode() != MODE_DP) return computeMainValue(data);
    const float ratio = (data.channels[CHANNEL_CH0] - c(data, 90)) / span(data);
    return ratio * (span(data) / c(data, 71));
}

bool nextAlarmState(bool alarm, float value, float on, float off) {
    // Between the levels the alarm stays as it was. With on = 10 and off = 8, a value of 9 changes
    // nothing; with on = 2 and off = 3, neither does 2.5.
    if (off <= on) {
        if (value <= off) alarm = false;
        if (value >= on) alarm = true;
    } else {
        if (value >= off) alarm = false;
        if (value <= on) alarm = true;
    }
    return alarm;
}

QString formatValue(double v) {
    // The whole-number test sees the value as computed; the choice of form and
    // the printed number see it rounded to single precision.
    const double shown = static_cast<float>(v);
    const char* format;
    // 1.00000001 is not whole as a double and prints as "1.000", while a float 1 prints as "1".
    // Not-a-number fails every test and ends in the last form.
    if (v == std::floor(v))
        format = "%.0f";
    else if (std::fabs(shown) < 10)
        format = "%.03f";
    else if (std::fabs(shown) < 100)
        format = "%.01f";
    else if (std::fabs(shown) < 99999)
        format = "%.0f";
    else
        format = "%.2e";
    // QString::asprintf writes "." whatever the locale.
    return QString::asprintf(format, shown);
}

float reworked(float held, double workedOut) {
    const auto value = static_cast<float>(workedOut);
    // An infinite value would make the tolerance infinite too, and the comparison below would then
    // wrongly keep held.
    if (!std::isfinite(held) || !std::isfinite(value)) return value;
    const float rounding =
        4 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(held), std::fabs(value));
    return std::fabs(value - held) <= rounding ? held : value;
}

bool putMaxFlow(sTransmitterData& data, float maxFlow) {
    // Taken before c71 is rewritten, because fullScale may depend on it.
    const float full = fullScale(data);
    const bool accepted = maxFlow > 0;
    if (accepted) setCoefficientValue(data, 110, maxFlow);
    // The CH0 gain gives the full scale, which gives the gain back: only
    // the rounding of that work would change it.
    const auto rework = [&data](int number, double value) {
        setCoefficientValue(data, number, reworked(coefficientValue(data, number), value));
    };
    if (data.mode() == MODE_DP) {
        // Replaces a maxFlow just stored; the return value still tells only whether it was above
        // 0.
        setCoefficientValue(data, 110, 100.0f);
        if (full > 0) rework(71, span(data) / full);
    } else if (full > 0) {
        // With a span of 4 and a full scale of 4 this gives 4 / 2 = 2, the gain fullScale started
        // from.
        rework(71, double(span(data)) / std::sqrt(double(full)));
    }
    rework(101, full);
    setCoefficientValue(data, 104, c(data, 110));
    return accepted;
}

bool setMaxFlow(sTransmitterData& data, float maxFlow, FILE* out, const std::string& tag) {
    const bool accepted = putMaxFlow(data, maxFlow);
    for (int number : {71, 110})
        diag::print(diag::outOr(out), "%s: Set coefficient %03d to %s\n", tag.c_str(), number,
                    QByteArray::number(c(data, number), 'f', 6).constData());
    return accepted;
}

bool lowPassFilterAccepted(const sTransmitterData& data, int index) {
    return data.type != 0 && index >= 0 && index < LOW_PASS_FILTER_COUNT;
}

std::array<std::uint8_t, 2> lowPassFilterRequest(std::uint8_t index) {
    // Index 3 gives 3 * 16 + 2 = 50. An index above 15 would not fit the byte, so it has to pass
    // lowPassFilterAccepted first.
    return {static_cast<std::uint8_t>(index * 16 + 2),
            commandTable[CMD_WRITE_LOW_PASS_FILTER].requestData[0]};
}

} // namespace derived
