// The factory values of the range-dependent coefficients, and the lookup of
// bus addresses already taken in the host's tree.

#include "cj3plugin.h"

#include "cj3.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "diag.h"
#include "heldvalues.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cmath>
#include <cstdint>
#include <cstdio>

// factoryDefaultRow looks rows up by their FACTORY_RANGE entry and falls back to the first row, so
// the order matters for an unknown range.
const float factoryDefaults[FACTORY_DEFAULT_ROWS][FACTORY_DEFAULT_COLUMNS] = {
    {10, 100, 0, 0.5f, 0, 0.004f, 5},
    {25, 100, 0, 1.25f, 0, 0.01f, 5},
    {50, 100, 0, 2.5f, 0, 0.02f, 5},
    {100, 100, 0, 2.5f, 0, 0.02f, 5},
};

const float* factoryDefaultRow(const sTransmitterData& data) {
    // The test below is negated so that not-a-number, which fails every comparison, also takes the
    // first row.
    const float range = coefficientValue(data, 81);
    // Converting such a range to an integer would be undefined.
    if (!(std::fabs(range) < 2147483648.0f)) return factoryDefaults[0];
    // Only whole parts are compared: a range of 50.7 is looked up as 50.
    const auto key = static_cast<std::int32_t>(range);
    for (const auto& row : factoryDefaults)
        if (static_cast<std::int32_t>(row[FACTORY_RANGE]) == key) return row;
    return factoryDefaults[0];
}

namespace {

bool isFlowMode(std::uint8_t mode) {
    return mode == MODE_FLOW || mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
}

} // namespace

// Rewrites the selected transmitter's block in dependent steps: the gain c71 comes first, because
// the threshold and flow steps work from it. Without a selection nothing happens.
void cJ3plugin::applyFactoryDefaults() {
    if (!selected) return;
    sTransmitterData& data = selected->settings.data;
    // Copied before the first change, since held::takeOver at the end needs the old block beside
    // the new one.
    const sTransmitterData before = data;
    FILE* out = selected->output();
    const std::string tag = selected->tag();
    auto c = [&data](int number) -> double { return coefficientValue(data, number); };
    auto set = [&data](int number, double value) {
        setCoefficientValue(data, number, static_cast<float>(value));
    };
    // Reads the coefficient back, so the log shows the value as stored in single precision.
    auto log = [&](int number) {
        diag::print(out, "%s: Set coefficient %03d to %f\n", tag.c_str(), number, c(number));
    };
    const std::uint8_t mode = data.mode();

    {
        const double a = factoryDefaultRow(data)[FACTORY_CH0_SPAN];
        const double lo = c(90), hi = c(91);
        if (mode == MODE_DP) {
            set(110, 100);
            // With hi - lo = 4 and a = 100, MODE_DP gets 4 / 100 = 0.04 and the other modes 4 / 10
            // = 0.4. Either way derived::fullScale, where it works from the gain, comes back to
            // 100.
            if (a > 0) set(71, (hi - lo) / a);
        } else if (a > 0) {
            set(71, (hi - lo) / std::sqrt(a));
        }
        log(71);
        log(110);
        std::fflush(out);
        set(101, a);
    }

    {
        const double b = factoryDefaultRow(data)[FACTORY_SQRT_THRESHOLD];
        if (b > 0) {
            // q becomes the full scale by the same rules as derived::fullScale, from the c71 left
            // by the step above.
            double q = c(81);
            if (mode == MODE_DP) {
                if (data.type != 0) q = (c(91) - c(90)) / c(71);
            } else {
                const double ratio = (c(91) - c(90)) / c(71);
                q = static_cast<float>(ratio * ratio);
            }
            // c53 changes only when the threshold lies below the full scale; if q is not a number
            // the comparison fails and c53 stays.
            if (q > b) {
                set(53, b);
                log(53);
                std::fflush(out);
            }
        }
    }

    if (isFlowMode(mode)) {
        const double maxFlow = factoryDefaultRow(data)[FACTORY_MAX_FLOW];
        const double ratio = (c(91) - c(90)) / c(71);
        // Works back from c71, so the gain set from d is the same apart from rounding: a span of 4
        // with 0.4 gives 100, and 4 / 10 is 0.4 again.
        const double d = static_cast<float>(ratio * ratio);
        if (maxFlow > 0) set(110, maxFlow);
        if (d > 0) set(71, (c(91) - c(90)) / std::sqrt(d));
        log(71);
        log(110);
        std::fflush(out);
        // A gain of 0 leaves no span to take: no number would go to the transmitter.
        if (std::isfinite(d)) set(101, d);
        set(104, c(110));
    }

    {
        const double lo = c(90), hi = c(91), outLo = c(92), outHi = c(93);
        if (!(lo == hi)) {
            // Solves out = c68 + c69 * CH0 through both end points. With lo = 1, hi = 5, outLo = 2
            // and outHi = 6 the gain is 1 and c68 is 2 - 1 * 1 = 1. Equal ends would divide by
            // zero, so both coefficients then stay.
            const double gain = (outHi - outLo) / (hi - lo);
            set(68, outLo - lo * gain);
            set(69, gain);
        }
        log(68);
        log(69);
        std::fflush(out);
    }

    if (data.type != 0) {
        const auto index = static_cast<std::int16_t>(factoryDefaultRow(data)[FACTORY_FILTER_INDEX]);
        const auto low = static_cast<std::uint8_t>(index & 0xFF);
        // Anything outside 0 to 9 leaves the present filter in place; -1, for one, arrives here as
        // 255.
        if (low <= 9) data.lp_filter = low;
    }
    diag::print(stderr, "settings.data.lp_filter: %d \n", data.lp_filter);
    // The transmitter holds only the defaults Save sends.
    data = held::takeOver(before, data);
}

// Returns true when the address is free on the port and false when an entry in the tree has it.
// Without a host window or tree it counts as free.
bool cJ3plugin::idUsedBy(unsigned char id, QString* deviceName, QString* pluginName, const QString& port) {
    // The tree's text is compared exactly, so the address needs its leading zeros: 7 is looked up
    // as "007".
    const QString idText = QString::asprintf("%03u", static_cast<unsigned>(id));
    QTreeWidget* tree = hostWindow ? hostWindow->findChild<QTreeWidget*>("pluginTree") : nullptr;
    bool taken = false;
    for (int i = 0; tree && !taken && i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int k = 0; !taken && k < top->childCount(); ++k)
            taken = top->child(k)->text(3) == port && top->child(k)->text(2) == idText;
    }
    if (taken) {
        const QString device = hostWindow->findDevice(port, id, pluginName);
        if (deviceName) *deviceName = device;
        return false;
    }
    // A free address empties the device name, but pluginName is left as the caller passed it.
    if (deviceName) deviceName->clear();
    return true;
}
