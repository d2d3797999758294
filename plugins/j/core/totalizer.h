#pragma once
// The accumulated volume of a transmitter, advanced by every CH0 reading. A
// flow outside [F/10, F] (F the maximum flow rate, 100 l/min for type 0)
// resets the total to 0, and so does mode 1, which measures no flow. Each
// step covers only the time since the previous reading, on a monotonic clock:
// a gap in the readings, or the time before the first one, adds nothing, and
// so does a reading that is not a finite number. Without a maximum flow rate
// of the transmitter's own (heldvalues.h) the total is not a number, which
// the views show as "--"; once one is known, counting starts again at 0.

#include "j3block.h"

class cTotalizer {
  public:
    // The new total in litres after a reading of `flow` l/min at `nowMs`.
    float advance(float total, float flow, const sTransmitterData& data, long long nowMs);

  private:
    bool started = false;
    long long previousMs = 0;
};
