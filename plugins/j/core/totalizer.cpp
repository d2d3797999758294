#include "totalizer.h"

#include <algorithm>
#include <cmath>

float cTotalizer::advance(float total, float flow, const sTransmitterData& data, long long nowMs) {
    const long long elapsedMs = started ? std::max(0LL, nowMs - previousMs) : 0;
    started = true;
    previousMs = nowMs;

    if (data.mode() == MODE_DP) return 0.0f;
    // A reading that is no number passes every range test: it adds nothing,
    // and the total counted so far stays.
    if (!std::isfinite(flow)) return total;
    const float full = data.type != 0 ? coefficientValue(data, 110) : 100.0f;
    if (flow > full || flow < full / 10) return 0.0f;
    const float next = total + flow * (static_cast<float>(elapsedMs) / 60000.0f);
    return std::isfinite(next) ? next : total;
}
