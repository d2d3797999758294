#pragma once
// The coefficient schedules: which coefficients the polling thread reads
// from a transmitter and which Save writes to it. A row is an entry count,
// then that many coefficient indexes. Row 1 serves group 20, row 0 every
// other group.

#include "j3block.h"

#include <cstdint>

namespace schedules {

constexpr int READ_SCHEDULE_SIZE = 46;
constexpr int WRITE_SCHEDULE_SIZE = 31;
extern const std::uint8_t readSchedule[2][READ_SCHEDULE_SIZE];
extern const std::uint8_t writeSchedule[2][WRITE_SCHEDULE_SIZE];

inline int rowOf(const sTransmitterData& data) {
    return data.group == 20 ? 1 : 0;
}

// Whether `row` holds coefficient `number`.
bool holds(const std::uint8_t* row, int number);

} // namespace schedules
