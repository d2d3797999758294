#include "units.h"

#include "jtr.h"

#include <QCoreApplication>

namespace {
QString plain(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

const sUnit flowUnits[FLOW_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/min")), 1.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/s")), 0.016666668f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l/h")), 60.0f, 0.0f},
    {plain("m\u00B3/min"), 0.001f, 0.0f},
    {plain("m\u00B3/h"), 0.06f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG/min")), 0.26417205f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG/h")), 15.850323f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CFM")), 0.035314668f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CFH")), 2.11888f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "-")), 1.0f, 0.0f},
};

const sUnit volumeUnits[VOLUME_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "l")), 1.0f, 0.0f},
    {plain("m\u00B3"), 0.001f, 0.0f},
    {plain("m\u00B3"), 0.001f, 0.0f},
    {plain("m\u00B3"), 0.001f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG")), 0.26417205f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "USG")), 0.26417205f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CF")), 0.035314668f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "CF")), 0.035314668f, 0.0f},
};

const sUnit pressureUnits[PRESSURE_UNIT_COUNT] = {
    {::tr(QT_TRANSLATE_NOOP("QObject", "bar")), 1.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mbar")), 1000.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Pa")), 100000.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "kPa")), 100.0f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "MPa")), 0.1f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mmHg")), 750.06f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "mmH2O")), 10197.162f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "PSI")), 14.5f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Inch H2O")), 401.46307f, 0.0f},
    {::tr(QT_TRANSLATE_NOOP("QObject", "Feet H2O")), 33.513187f, 0.0f},
};

const sUnit temperatureUnits[TEMPERATURE_UNIT_COUNT] = {
    {plain("\u00B0 C"), 1.0f, 0.0f},
    {plain("\u00B0 F"), 1.8f, 32.0f},
    {plain("\u00B0 K"), 1.0f, 273.15f},
};

int boundedIndex(int index, int count) {
    return index >= 0 && index < count ? index : 0;
}

const sUnit& flowUnit(int index) {
    return flowUnits[boundedIndex(index, FLOW_UNIT_COUNT)];
}
const sUnit& volumeUnit(int index) {
    return volumeUnits[boundedIndex(index, VOLUME_UNIT_COUNT)];
}
const sUnit& pressureUnit(int index) {
    return pressureUnits[boundedIndex(index, PRESSURE_UNIT_COUNT)];
}
const sUnit& temperatureUnit(int index) {
    return temperatureUnits[boundedIndex(index, TEMPERATURE_UNIT_COUNT)];
}
