#pragma once
// Which values of a transmitter's block are the transmitter's own: those its
// group's read schedule reads from it, and those Save sends to it. Groups 24
// and above read and write only the short schedules (Save sends coefficients
// 68 and 69 and the low-pass filter); of their other coefficients the
// program knows nothing, and it shows, scales and alarms with none of them.
// Group 20 reads every coefficient; the older groups keep what they always
// showed.

#include "j3block.h"

namespace held {

bool readFromTransmitter(const sTransmitterData& data, int number);
bool sentBySave(const sTransmitterData& data, int number);
// Whether the block's value of coefficient `number` is the transmitter's.
bool known(const sTransmitterData& data, int number);
// The value of coefficient `number`, or not a number when it is not known:
// what is computed from it is then no number either, which the views show
// as "--".
float coefficient(const sTransmitterData& data, int number);

// The block the transmitter holds once `edited` (a settings file, or the
// setup page's copy) is taken over into `own`, its block as it stands: of
// `edited` the mode, the low-pass filter, the coefficients Save sends and
// the names of all, and the coefficients of no meaning to the
// transmitter's group that the older groups always took. What describes the transmitter itself stays
// `own`'s: its identification, the values it only reads (its sensor limits,
// its CH0 span, its configuration) and its readings.
sTransmitterData takeOver(const sTransmitterData& own, const sTransmitterData& edited);

} // namespace held
