/*
 * Fixed tables of coefficient indexes, one row per group of transmitters, and the membership test
 * that scans such a row.
 */
#include "coefficientschedules.h"

namespace schedules {

const std::uint8_t readSchedule[2][READ_SCHEDULE_SIZE] = {
    {18, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
    {45, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
     22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44},
};

const std::uint8_t writeSchedule[2][WRITE_SCHEDULE_SIZE] = {
    {2, 5, 6},
    {16, 0, 5, 6, 7, 8, 9, 10, 33, 34, 35, 36, 37, 38, 39, 40, 43},
};

bool holds(const std::uint8_t* row, int number) {
    const int index = standardCoefficientIndex(number);
    // Stops at the count in row[0], because the unused tail of a row is zero and would pass for
    // index 0.
    for (int position = 1; position <= row[0]; ++position)
        if (row[position] == index) return true;
    return false;
}

} // namespace schedules
