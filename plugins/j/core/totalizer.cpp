#include "totalizer.h"

#include "heldvalues.h"

#include <algorithm>
#include <cmath>
#include <limits>

float cTotalizer::advance(float total, float flow, const sTransmitterData& data, long long nowMs) {
    const long long elapsedMs = started ? std::max(0LL, nowMs - previousMs) : 0;
    started = true;
    previousMs = nowMs;

    if (data.mode() == MODE_DP) return 0.0f;
    // Without a maximum flow rate of the transmitter's own no flow can be
    // held against it: what would be counted cannot be known.
    const float full = data.type != 0 ? held::coefficient(data, 110) : 100.0f;
    if (!std::isfinite(full)) return std::numeric_limits<float>::quiet_NaN();
    const float counted = std::isfinite(total) ? total : 0.0f;
    // A reading that is no number passes every range test: it adds nothing,
    // and the total counted so far stays.
    if (!std::isfinite(flow)) return counted;
    if (flow > full || flow < full / 10) return 0.0f;
    const float next = counted + flow * (static_cast<float>(elapsedMs) / 60000.0f);
    return std::isfinite(next) ? next : counted;
}
