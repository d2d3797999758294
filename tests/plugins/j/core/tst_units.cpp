/*
 * Checks the unit tables for flow, volume, pressure and temperature: conversion from the base unit
 * and back, and lookup by index. The data rows carry a table number and an index, which unitOf()
 * turns into a unit, so one test body serves all four tables. The base units are l/min, l, bar and
 * °C.
 */
#include "testmain.h"
#include "units.h"

#include <QtTest>

#include <cmath>

namespace {
enum Table { Flow, Volume, Pressure, Temperature };

// Any number other than the first three ends up in the temperature table, so a new table needs its
// own case.
const sUnit& unitOf(int table, int index) {
    switch (table) {
    case Flow:
        return flowUnit(index);
    case Volume:
        return volumeUnit(index);
    case Pressure:
        return pressureUnit(index);
    default:
        return temperatureUnit(index);
    }
}
} // namespace

class TestUnits : public QObject {
    Q_OBJECT
  private slots:
    // A value in the base unit shown in a unit, and the shown value entered
    // again: both directions of the same row.
    void conversions_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("tolerance");
        // 1/60 as a float prints as 0.016666668, hence the very small tolerance.
        QTest::newRow("l/min in l/s") << int(Flow) << 1 << "l/s" << 1.0 << 0.016666668 << 1e-9;
        QTest::newRow("l/min in CFH") << int(Flow) << 8 << "CFH" << 1.0 << 2.11888 << 1e-6;
        QTest::newRow("l/min in m3/h")
            << int(Flow) << 4 << QString::fromUtf8("m\u00B3/h") << 100.0 << 6.0 << 1e-5;
        QTest::newRow("flow '-' unchanged") << int(Flow) << 9 << "-" << 12.5 << 12.5 << 0.0;
        // The volume index is the flow unit's index: flow in m3/h is totalled in m3, so 1500 l
        // shows as 1.5. Several flow units can share a volume unit, as the next row shows.
        QTest::newRow("total in m3 (m3/h)")
            << int(Volume) << 4 << QString::fromUtf8("m\u00B3") << 1500.0 << 1.5 << 1e-6;
        QTest::newRow("total in m3 (USG/min)")
            << int(Volume) << 5 << QString::fromUtf8("m\u00B3") << 1500.0 << 1.5 << 1e-6;
        QTest::newRow("total in USG (CFM)") << int(Volume) << 7 << "USG" << 1500.0 << 396.26 << 0.005;
        QTest::newRow("total in CF (-)") << int(Volume) << 9 << "CF" << 1000.0 << 35.314668 << 1e-4;
        // 2 bar must give 2 × 14.5 = 29.0. A finer factor such as 14.5038 would give 29.0076 and
        // fail the tolerance.
        QTest::newRow("bar in PSI") << int(Pressure) << 7 << "PSI" << 2.0 << 29.0 << 1e-5;
        QTest::newRow("bar in Pa") << int(Pressure) << 2 << "Pa" << 1.013 << 101300.0 << 0.01;
        // Needs factor and offset: 20 × 1.8 + 32 = 68. The way back must subtract the offset
        // before dividing.
        QTest::newRow("C in F") << int(Temperature) << 1 << QString::fromUtf8("\u00B0 F") << 20.0 << 68.0
                                << 1e-5;
        QTest::newRow("C in K") << int(Temperature) << 2 << QString::fromUtf8("\u00B0 K") << 20.0 << 293.15
                                << 1e-4;
        QTest::newRow("C below zero in F")
            << int(Temperature) << 1 << QString::fromUtf8("\u00B0 F") << -40.0 << -40.0 << 1e-5;
    }
    void conversions() {
        QFETCH(int, table);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(double, base);
        QFETCH(double, shown);
        QFETCH(double, tolerance);
        const sUnit& unit = unitOf(table, index);
        QCOMPARE(unit.name, name);
        const float out = unit.fromBase(static_cast<float>(base));
        QVERIFY2(std::fabs(out - shown) <= tolerance, qPrintable(QString::number(out, 'g', 9)));
        const float back = unit.toBase(static_cast<float>(shown));
        // The allowed error grows with the base value, 0.015 for 1500, but never drops below 1e-5,
        // so small values still leave room for float rounding.
        QVERIFY2(std::fabs(back - base) <= std::max(1e-5, std::fabs(base) * 1e-5),
                 qPrintable(QString::number(back, 'g', 9)));
    }

    // Unit indexes come from the settings file: out of range is the first unit.
    void boundedLookups_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("flow -1") << int(Flow) << -1 << "l/min";
        QTest::newRow("flow 10") << int(Flow) << 10 << "l/min";
        QTest::newRow("volume 255") << int(Volume) << 255 << "l";
        // 9 is the last valid pressure index; the next row shows that 10 already falls back to the
        // first unit.
        QTest::newRow("pressure 9") << int(Pressure) << 9 << "Feet H2O";
        QTest::newRow("pressure 10") << int(Pressure) << 10 << "bar";
        QTest::newRow("temperature 3") << int(Temperature) << 3 << QString::fromUtf8("\u00B0 C");
    }
    void boundedLookups() {
        QFETCH(int, table);
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(unitOf(table, index).name, name);
    }
};

PELVORA_TEST_MAIN_CORE(TestUnits)
#include "tst_units.moc"
