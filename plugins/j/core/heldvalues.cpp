#include "heldvalues.h"

#include "coefficientschedules.h"

#include <cstring>
#include <limits>

namespace held {

namespace {

bool holdsOnlyReadOrSent(const sTransmitterData& data) {
    return data.group >= 24;
}

// A value that Save does not send and that stays the transmitter's when
// another block is taken over.
bool ownValue(const sTransmitterData& data, int number) {
    if (sentBySave(data, number)) return false;
    return readFromTransmitter(data, number) || holdsOnlyReadOrSent(data);
}

} // namespace

bool readFromTransmitter(const sTransmitterData& data, int number) {
    return schedules::holds(schedules::readSchedule[schedules::rowOf(data)], number);
}

bool sentBySave(const sTransmitterData& data, int number) {
    return schedules::holds(schedules::writeSchedule[schedules::rowOf(data)], number);
}

bool known(const sTransmitterData& data, int number) {
    return !holdsOnlyReadOrSent(data) || readFromTransmitter(data, number) || sentBySave(data, number);
}

float coefficient(const sTransmitterData& data, int number) {
    return known(data, number) ? coefficientValue(data, number) : std::numeric_limits<float>::quiet_NaN();
}

sTransmitterData takeOver(const sTransmitterData& own, const sTransmitterData& edited) {
    sTransmitterData block = own;
    block.setMode(edited.mode());
    block.lp_filter = edited.lp_filter;
    // Both blocks number their records alike (a file that does not is
    // refused); the names are display texts, and go with the values shown.
    for (int i = 0; i < COEFFICIENT_COUNT; ++i) {
        sCoefficient& record = block.coefficients[i];
        std::memcpy(record.name, edited.coefficients[i].name, sizeof record.name);
        if (!ownValue(own, record.number)) record.value = edited.coefficients[i].value;
    }
    return block;
}

} // namespace held
