/*
 * Turns coefficient numbers into positions in a settings block and reads, writes and names the
 * records there. One constant table gives the standard order: it fills the records of a block and
 * serves as the fallback when no record carries the number asked for. Values are reached by number
 * and not by position, because a block may hold its records in another order. Nothing here locks,
 * so a caller that shares a block between threads holds the lock itself.
 */
#include "j3block.h"

#include "text8bit.h"

#include <QCoreApplication>

// The position in this table is the record's index in a block, and the numbers have gaps: 71
// stands at index 8, 78 at 11 and 111 at 44. Moving a row changes where new blocks keep that
// value. The texts stay English here and are the keys for the translation lookup.
const sCoefficientDefinition coefficientDefinitions[COEFFICIENT_COUNT] = {
    {53, QT_TRANSLATE_NOOP("QObject", "SQRT function threshold")},
    {64, QT_TRANSLATE_NOOP("QObject", "P1 offset")},
    {65, QT_TRANSLATE_NOOP("QObject", "P1 gain")},
    {66, QT_TRANSLATE_NOOP("QObject", "P2 offset")},
    {67, QT_TRANSLATE_NOOP("QObject", "P2 gain")},
    {68, QT_TRANSLATE_NOOP("QObject", "Anolog output offset")},
    {69, QT_TRANSLATE_NOOP("QObject", "Anolog output gain")},
    {70, QT_TRANSLATE_NOOP("QObject", "CH0 offset")},
    {71, QT_TRANSLATE_NOOP("QObject", "CH0 gain")},
    {72, QT_TRANSLATE_NOOP("QObject", "SW1 On / Pc (bar)")},
    {73, QT_TRANSLATE_NOOP("QObject", "SW1 Off / Tc (grad K)")},
    {78, QT_TRANSLATE_NOOP("QObject", "SW2 upper threshold")},
    {79, QT_TRANSLATE_NOOP("QObject", "SW2 lower threshold")},
    {80, QT_TRANSLATE_NOOP("QObject", "P1 minimum pressure")},
    {81, QT_TRANSLATE_NOOP("QObject", "P1 maximum pressure")},
    {82, QT_TRANSLATE_NOOP("QObject", "P2 minimum pressure")},
    {83, QT_TRANSLATE_NOOP("QObject", "P2 maximum pressure")},
    {84, QT_TRANSLATE_NOOP("QObject", "T minimum")},
    {85, QT_TRANSLATE_NOOP("QObject", "T maximum")},
    {86, QT_TRANSLATE_NOOP("QObject", "P1 minimum temperature")},
    {87, QT_TRANSLATE_NOOP("QObject", "P1 maximum temperature")},
    {88, QT_TRANSLATE_NOOP("QObject", "P2 minimum temperature")},
    {89, QT_TRANSLATE_NOOP("QObject", "P2 maximum temperature")},
    {90, QT_TRANSLATE_NOOP("QObject", "CH0 minimum")},
    {91, QT_TRANSLATE_NOOP("QObject", "CH0 maximum")},
    {92, QT_TRANSLATE_NOOP("QObject", "Analog output minimum pressure")},
    {93, QT_TRANSLATE_NOOP("QObject", "Analog output maximum pressure")},
    {94, QT_TRANSLATE_NOOP("QObject", "Analog output minimum")},
    {95, QT_TRANSLATE_NOOP("QObject", "Analog output maximum")},
    {96, QT_TRANSLATE_NOOP("QObject", "Coeff 96")},
    {97, QT_TRANSLATE_NOOP("QObject", "Coeff 97")},
    {98, QT_TRANSLATE_NOOP("QObject", "Coeff 98")},
    {99, QT_TRANSLATE_NOOP("QObject", "Coeff 99")},
    {100, QT_TRANSLATE_NOOP("QObject", "Coeff 100")},
    {101, QT_TRANSLATE_NOOP("QObject", "Coeff 101")},
    {102, QT_TRANSLATE_NOOP("QObject", "Coeff 102")},
    {103, QT_TRANSLATE_NOOP("QObject", "Coeff 103")},
    {104, QT_TRANSLATE_NOOP("QObject", "Coeff 104")},
    {105, QT_TRANSLATE_NOOP("QObject", "Tc (grad K)")},
    {106, QT_TRANSLATE_NOOP("QObject", "Pc (bar)")},
    {107, QT_TRANSLATE_NOOP("QObject", "Coeff 107")},
    {108, QT_TRANSLATE_NOOP("QObject", "Coeff 108")},
    {109, QT_TRANSLATE_NOOP("QObject", "Coeff 109")},
    {110, QT_TRANSLATE_NOOP("QObject", "Maximum flow rate (l/min)")},
    {111, QT_TRANSLATE_NOOP("QObject", "Coeff 111")},
};

sTransmitterSettings newTransmitterSettings(unsigned address) {
    sTransmitterSettings settings;
    // Limited before the cast, since narrowing first would turn 300 into the ordinary address 44
    // instead of 250.
    settings.address = static_cast<std::uint8_t>(address > NON_BUS_ADDRESS ? NON_BUS_ADDRESS : address);
    settings.serialNumber = 0;
    // The zeroed block would otherwise hold mode 0, which is not the value for an unknown mode.
    settings.data.setMode(MODE_UNKNOWN);
    settings.data.type = 0;
    return settings;
}

int standardCoefficientIndex(int number) {
    for (int i = 0; i < COEFFICIENT_COUNT; ++i)
        if (coefficientDefinitions[i].number == number) return i;
    return -1;
}

// Numbers are assigned by position while values stay where they are, so on a block with another
// record order this would put values under the wrong numbers.
void initCoefficientRecords(sTransmitterData& data) {
    for (int i = 0; i < COEFFICIENT_COUNT; ++i) {
        data.coefficients[i].number = coefficientDefinitions[i].number;
        setCoefficientName(data.coefficients[i],
                           QCoreApplication::translate("QObject", coefficientDefinitions[i].name));
    }
}

namespace {
// The first record with the number wins if several carry it. In a block whose numbers are still
// zero, 71 is found at its standard index 8; a number in neither place gives -1.
int recordIndex(const sTransmitterData& data, int number) {
    for (int i = 0; i < COEFFICIENT_COUNT; ++i)
        if (data.coefficients[i].number == number) return i;
    return standardCoefficientIndex(number);
}
} // namespace

// An unknown number reads as 0, which the caller cannot tell from a stored zero.
float coefficientValue(const sTransmitterData& data, int number) {
    const int index = recordIndex(data, number);
    return index < 0 ? 0.0f : data.coefficients[index].value;
}

void setCoefficientValue(sTransmitterData& data, int number, float value) {
    const int index = recordIndex(data, number);
    // A value for an unknown number is dropped without notice.
    if (index >= 0) data.coefficients[index].value = value;
}

QString coefficientName(const sCoefficient& coefficient) {
    return text8bit::fromField(coefficient.name, COEFFICIENT_NAME_SIZE);
}

void setCoefficientName(sCoefficient& coefficient, const QString& name) {
    text8bit::toField(name, coefficient.name, COEFFICIENT_NAME_SIZE);
}
