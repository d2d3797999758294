#pragma once
// The second of the wall clock (0 to 59), read without a time-zone lookup:
// the refresh ticks ask for it many times a second, and every conversion to
// local time has the C library look at the zone file again. Time zones lie a
// whole number of minutes from UTC, so the second is the same.

#include <QDateTime>

inline int wallClockSecond() {
    return static_cast<int>((QDateTime::currentMSecsSinceEpoch() / 1000) % 60);
}
