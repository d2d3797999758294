/*
 * Formats a transmitter's identity, limits and ranges as texts and keeps them until their inputs
 * change. of() compares the snapshot, units and hidden flag with the copies that make() stored,
 * and calls make() only on a difference. A new input to a text must therefore join both the copy
 * in make() and the test in madeFor(), or an outdated text would stay.
 */
#include "infotexts.h"

#include "derivedvalues.h"
#include "heldvalues.h"
#include "units.h"
#include "valuedisplayhelpers.h"

using valuedisplay::numberText;

bool cInfoTexts::sUnits::operator==(const sUnits& other) const {
    return flow == other.flow && pressure == other.pressure && temperature == other.temperature;
}

const cInfoTexts::sTexts& cInfoTexts::of(const sJ3Snapshot& snapshot, const sUnits& wanted, bool hidden) {
    if (!madeFor(snapshot, wanted, hidden)) make(snapshot, wanted, hidden);
    return texts;
}

bool cInfoTexts::madeFor(const sJ3Snapshot& snapshot, const sUnits& wanted, bool hidden) const {
    // The readings are left out: none of the texts shows them.
    return made && snapshot.serialNumber == serialNumber && snapshot.address == address && wanted == units &&
           hidden == rangesHidden && sameSettingsWithoutNames(snapshot.data, settings);
}

void cInfoTexts::make(const sJ3Snapshot& snapshot, const sUnits& wanted, bool hidden) {
    made = true;
    serialNumber = snapshot.serialNumber;
    address = snapshot.address;
    copyWithoutNames(snapshot.data, settings);
    units = wanted;
    rangesHidden = hidden;

    const sTransmitterData& data = snapshot.data;
    texts.serialNumber = QString::asprintf("%06u", unsigned(serialNumber));
    texts.deviceClass = QString::asprintf("%d.%02d", data.deviceClass, data.group);
    // High byte, then low byte in two digits: 0x0205 gives "2.05".
    texts.version = QString::asprintf("%d.%02d", data.version >> 8, data.version & 0xFF);
    texts.address = QString::asprintf("%03d", address);
    if (hidden) {
        for (QString* text : {&texts.maxFlow, &texts.maxDp, &texts.pressureRange, &texts.temperatureRange})
            *text = QStringLiteral("--");
        // Showing the ranges again changes the flag, so madeFor() fails and they are worked out
        // then.
        return;
    }
    const sUnit& uq = flowUnit(units.flow);
    const sUnit& up = pressureUnit(units.pressure);
    const sUnit& ut = temperatureUnit(units.temperature);
    // Type 0 takes a fixed 100 in the base unit instead of coefficient 110.
    const float maxFlow = data.type != 0 ? held::coefficient(data, 110) : 100.0f;
    texts.maxFlow = numberText(uq.fromBaseDouble(maxFlow)) + " " + uq.name;
    texts.maxDp = numberText(up.fromBaseDouble(derived::fullScale(data))) + " " + up.name;
    texts.pressureRange = numberText(up.fromBaseDouble(coefficientValue(data, 80))) + ".." +
                          numberText(up.fromBaseDouble(coefficientValue(data, 81))) + " " + up.name;
    // The limits are constants, -10 to 80 in the base unit; only the conversion varies.
    texts.temperatureRange =
        numberText(ut.fromBaseDouble(-10.0)) + ".." + numberText(ut.fromBaseDouble(80.0)) + " " + ut.name;
}
