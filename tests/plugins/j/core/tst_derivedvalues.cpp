/*
 * Checks the arithmetic that turns a transmitter's data block into main values, alarm levels and
 * output currents, the coefficients rewritten for a new maximum flow, the low-pass filter request
 * and the running total. Most test data travels as text: block() builds a data block from a
 * coefficient string, and quantity() picks the function under test by its name. The alarm state
 * and the total live in the tests, which pass each result back into nextAlarmState or
 * cTotalizer::advance, so the order of readings matters there. Blocks are built afresh for each
 * row, so no row depends on what another one wrote.
 */
#include "busframe.h"
#include "capture.h"
#include "derivedvalues.h"
#include "testmain.h"
#include "totalizer.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

// "90=0 91=100 71=2" sets those coefficients of a fresh block.
std::unique_ptr<sTransmitterData> block(int mode, int type, const QString& coefficients, float ch0 = 0) {
    auto data = std::make_unique<sTransmitterData>();
    // Zeroing has to come first: the record set-up and the setters below write into this same
    // memory and would be wiped by it.
    std::memset(data.get(), 0, sizeof *data);
    initCoefficientRecords(*data);
    data->setMode(static_cast<std::uint8_t>(mode));
    data->type = static_cast<std::uint8_t>(type);
    data->channels[CHANNEL_CH0] = ch0;
    // An empty string gives no items, so the coefficients stay as initCoefficientRecords left
    // them. Each item needs its "=", since pair[1] is read unchecked, and text that is not a
    // number silently becomes 0. toFloat expects a decimal point whatever the locale.
    for (const QString& item : coefficients.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(*data, pair[0].toInt(), pair[1].toFloat());
    }
    return data;
}

// Lets a data row name the function to call, so one test body can serve many quantities. A new
// quantity needs a line here before a row can use it.
float quantity(const QString& name, const sTransmitterData& data) {
    if (name == "alarmOnLevel") return derived::alarmOnLevel(data);
    if (name == "alarmOffLevel") return derived::alarmOffLevel(data);
    if (name == "fullScale") return derived::fullScale(data);
    if (name == "computeMainValue") return derived::computeMainValue(data);
    if (name == "outputLowPoint") return derived::outputLowPoint(data);
    if (name == "outputHighPoint") return derived::outputHighPoint(data);
    if (name == "differentialPressure") return derived::differentialPressure(data);
    if (name == "outputCurrent") return derived::outputCurrent(data);
    // A misspelt name in a row aborts the whole run instead of failing one row. qFatal does not
    // return, so no value is needed after it.
    qFatal("no quantity %s", qPrintable(name));
}

} // namespace

// Qt Test calls each slot ending in _data first, then runs the slot of the same name once for each
// row it added. QFETCH finds a column by its name and type, so a renamed or retyped column must be
// changed in both slots.
class TestDerivedValues : public QObject {
    Q_OBJECT
  private slots:
    // Values are streamed into a row in column order and must have exactly the column's type,
    // hence the f on every float: a plain 0 would be an int and a plain 0.0 a double.
    void levelsAndScales_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<float>("ch0");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<float>("expected");

        // Type 1 takes its DP full scale from the gain: span 100 / c71 2 = 50. The levels are
        // percentages of it, so 72=50 gives 25 and 73=20 gives 10. Type 0 takes c81 = 8 as full
        // scale instead, and 50 % of that is 4.
        const QString dp = "90=0 91=100 71=2 72=50 73=20 81=8";
        QTest::newRow("DP, type 1: alarm on") << 1 << 1 << dp << 0.f << "alarmOnLevel" << 25.f;
        QTest::newRow("DP, type 1: alarm off") << 1 << 1 << dp << 0.f << "alarmOffLevel" << 10.f;
        QTest::newRow("DP, type 1: full scale") << 1 << 1 << dp << 0.f << "fullScale" << 50.f;
        QTest::newRow("DP, type 0: alarm on") << 1 << 0 << dp << 0.f << "alarmOnLevel" << 4.f;
        QTest::newRow("DP, type 0: full scale") << 1 << 0 << dp << 0.f << "fullScale" << 8.f;

        // In flow mode the level is a percentage of the maximum flow: 30 % of a fixed 100 for type
        // 0, but 30 % of c110 = 200, so 60, for type 2.
        QTest::newRow("Flow, type 0: alarm on")
            << 5 << 0 << "90=0 91=100 72=30" << 0.f << "alarmOnLevel" << 30.f;
        QTest::newRow("Flow, type 2: alarm on")
            << 5 << 2 << "90=0 91=100 72=30 110=200" << 0.f << "alarmOnLevel" << 60.f;
        // Outside DP mode the full scale is the square of span over gain: (100 / 2)² = 2500, where
        // DP mode gives 50 from the same numbers.
        QTest::newRow("Flow: full scale") << 5 << 2 << "90=0 91=100 71=2" << 0.f << "fullScale" << 2500.f;

        // Modes 6 and 12 take the levels directly from c106 (on) and c105 (off). The percentages
        // in 72 and 73 have no effect here.
        const QString gas = "90=0 91=100 71=2 72=50 73=20 105=3.5 106=7.25";
        QTest::newRow("Gas (abs): alarm on") << 6 << 1 << gas << 0.f << "alarmOnLevel" << 7.25f;
        QTest::newRow("Gas (abs): alarm off") << 6 << 1 << gas << 0.f << "alarmOffLevel" << 3.5f;
        QTest::newRow("Gas (norm): alarm on") << 12 << 0 << gas << 0.f << "alarmOnLevel" << 7.25f;

        // CH0 = 25 is a quarter of the span. Flow gives 0.25 x c110 = 75. In DP mode c110 plays no
        // part: the differential pressure is 0.25 x 50 = 12.5, and the main value is that times
        // the full scale again, 12.5 x 50 = 625.
        const QString main = "90=0 91=100 71=2 110=300";
        QTest::newRow("Flow: main value") << 5 << 1 << main << 25.f << "computeMainValue" << 75.f;
        QTest::newRow("DP: main value") << 1 << 1 << main << 25.f << "computeMainValue" << 625.f;

        // The points are fractions of the CH0 span. Current 5.6 maps back to (5.6 - 4) / 0.16 =
        // 10, the low end of the span, so 0. Current 20 maps back to 100, and (100 - 10) / 100 =
        // 0.9.
        const QString output = "90=10 91=110 68=4 69=0.16 92=5.6 93=20";
        QTest::newRow("output low point") << 5 << 1 << output << 0.f << "outputLowPoint" << 0.f;
        QTest::newRow("output high point") << 5 << 1 << output << 0.f << "outputHighPoint" << 0.9f;

        QTest::newRow("DP: differential pressure")
            << 1 << 1 << main << 25.f << "differentialPressure" << 12.5f;

        // 4..20 mA over CH0 0..10, held within 3.7..21 mA.
        const QString current = "68=0 69=1 92=0 93=10 94=4 95=20";
        // The line is 4 + 1.6 x CH0. CH0 = -1 would give 2.4 and is raised to 3.7, 11 would give
        // 21.6 and is cut to 21, while -0.1 gives 3.84, under 4 mA but still inside the limits.
        QTest::newRow("current: mid range") << 5 << 1 << current << 5.f << "outputCurrent" << 12.f;
        QTest::newRow("current: below") << 5 << 1 << current << -1.f << "outputCurrent" << 3.7f;
        QTest::newRow("current: above") << 5 << 1 << current << 11.f << "outputCurrent" << 21.f;
        QTest::newRow("current: just inside") << 5 << 1 << current << -0.1f << "outputCurrent" << 3.84f;
    }
    void levelsAndScales() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, coefficients);
        QFETCH(float, ch0);
        QFETCH(QString, quantity);
        QFETCH(float, expected);
        const auto data = block(mode, type, coefficients, ch0);
        // The leading :: is needed because the fetched QString quantity hides the function of the
        // same name.
        const float value = ::quantity(quantity, *data);
        // The tolerance is relative above 1 and absolute below it: 0.025 for 2500, 0.00001 for 0.
        // A result that is not a number fails, since its comparison is false.
        QVERIFY2(std::fabs(value - expected) <= 1e-5f * std::max(1.f, std::fabs(expected)),
                 qPrintable(QString::number(value, 'g', 9)));
    }

    // A zero span is not guarded: the result is not a number, and shows so.
    void zeroSpanGivesNotANumber() {
        // CH0 equals both ends of the span, so the division is 0 / 0. Another reading would divide
        // a nonzero number by zero and give infinity instead.
        const auto data = block(5, 1, "90=50 91=50 110=300", 50.f);
        QVERIFY(std::isnan(derived::computeMainValue(*data)));
        QVERIFY(derived::formatValue(derived::computeMainValue(*data)).contains("nan", Qt::CaseInsensitive));
    }

    // Group 24 and above: a coefficient its read schedule does not read and
    // Save does not send is not the transmitter's, whatever the block holds
    // for it, and nothing is computed from it. Group 20 reads them all.
    void valuesNeitherReadNorSentGiveNoNumber_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("aNumber");
        for (int group : {20, 24}) {
            // Rows marked with all expect a number from group 20 only; rows marked true expect one
            // from both groups.
            const bool all = group == 20;
            auto row = [group](int mode, const char* quantity, bool aNumber) {
                QTest::addRow("group %d, mode %d: %s", group, mode, quantity)
                    << group << mode << QString(quantity) << aNumber;
            };
            row(1, "fullScale", all); // the CH0 gain 71
            row(1, "differentialPressure", all);
            row(1, "computeMainValue", all);
            row(1, "alarmOnLevel", all); // 72
            row(1, "alarmOffLevel", all);
            row(5, "computeMainValue", all); // the maximum flow 110
            row(5, "alarmOnLevel", all);
            row(12, "alarmOffLevel", all); // the reference temperature 105
            // From 68, 69 and 90 to 95, which every group reads.
            row(1, "outputLowPoint", true);
            row(5, "outputCurrent", true);
            row(5, "differentialPressure", true); // P1 - P2
        }
    }
    void valuesNeitherReadNorSentGiveNoNumber() {
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(QString, quantity);
        // Every coefficient the rows depend on holds a usable number in both groups, so a missing
        // result can only come from the group set below.
        const auto data = block(mode, 1,
                                "90=0 91=1 71=2 72=0.9 73=0.8 81=10 68=4 69=16 92=4 93=20 94=4 95=20 "
                                "105=293.15 106=1.01325 110=100",
                                0.5f);
        data->group = std::uint8_t(group);
        // QTEST compares with the aNumber column of the current row. isfinite turns down infinity
        // as well as NaN.
        QTEST(std::isfinite(::quantity(quantity, *data)), "aNumber");
    }

    // Alarm levels a group-24 transmitter never gave (0 in its block) raise
    // no alarm; the same levels read from a group-20 one do.
    void noAlarmFromLevelsNeverRead() {
        for (int group : {20, 24}) {
            // The DP value is 0.5 / 2 = 0.25, above an ON level of 0, so group 20 alarms. For
            // group 24 the levels are not numbers, and the state has to stay false.
            const auto data = block(1, 1, "90=0 91=1 71=2 72=0 73=0", 0.5f);
            data->group = std::uint8_t(group);
            const bool alarm =
                derived::nextAlarmState(false, derived::alarmValue(*data), derived::alarmOnLevel(*data),
                                        derived::alarmOffLevel(*data));
            QCOMPARE(alarm, group == 20);
        }
    }

    void formatValue_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // Whole numbers are printed without decimals whatever their size, which is why 1000000
        // escapes the exponent form that 123456.7 gets. For the others the magnitude, not the
        // sign, picks the decimals: three below 10, one below 100, none below 99999.
        QTest::newRow("whole") << 3.0f << "3";
        QTest::newRow("below 10") << 2.5f << "2.500";
        QTest::newRow("negative below 10") << -2.5f << "-2.500";
        QTest::newRow("below 100") << 12.34f << "12.3";
        QTest::newRow("below 99999") << 123.4f << "123";
        QTest::newRow("large") << 123456.7f << "1.23e+05";
        QTest::newRow("large and whole") << 1000000.0f << "1000000";
    }
    void formatValue() {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(derived::formatValue(value), text);
    }

    void setMaxFlow_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("maxFlow");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<float>("c71");
        QTest::addColumn<float>("c110");
        QTest::addColumn<float>("c101");
        // A refused flow leaves c110 at 300, yet c101 is still written from the gain: (100 / 2)² =
        // 2500. A return of false therefore does not mean an untouched block.
        QTest::newRow("Flow, 0 refused but recomputed") << 5 << 1 << 0.f << false << 2.f << 300.f << 2500.f;
        QTest::newRow("Flow, 400") << 5 << 1 << 400.f << true << 2.f << 400.f << 2500.f;
        // DP mode puts 100 in c110 whatever flow is typed; the typed value only decides the return
        // value.
        QTest::newRow("DP, 250 keeps 100") << 1 << 1 << 250.f << true << 2.f << 100.f << 50.f;
        QTest::newRow("DP, 0 keeps 100") << 1 << 1 << 0.f << false << 2.f << 100.f << 50.f;
        // For type 0 the gain follows from c81 instead of being kept: 100 / 8 = 12.5, and c101
        // becomes 8.
        QTest::newRow("DP, type 0 takes c81") << 1 << 0 << 250.f << true << 12.5f << 100.f << 8.f;
    }
    void setMaxFlow() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(float, maxFlow);
        QFETCH(bool, accepted);
        QFETCH(float, c71);
        QFETCH(float, c110);
        QFETCH(float, c101);
        const auto data = block(mode, type, "90=0 91=100 71=2 81=8 110=300");
        StreamCapture out;
        QCOMPARE(derived::setMaxFlow(*data, maxFlow, out.file(), "J 001234"), accepted);
        QCOMPARE(coefficientValue(*data, 71), c71);
        QCOMPARE(coefficientValue(*data, 110), c110);
        QCOMPARE(coefficientValue(*data, 101), c101);
        QCOMPARE(coefficientValue(*data, 104), c110);
        // Only 71 and 110 are reported, in that order and even when the flow is refused. The
        // changes to 101 and 104 leave no line.
        QCOMPARE(out.text(),
                 QString("J 001234: Set coefficient 071 to %1\nJ 001234: Set coefficient 110 to %2\n")
                     .arg(double(c71), 0, 'f', 6)
                     .arg(double(c110), 0, 'f', 6));
    }

    // Typed maximum flows, one after the other: the CH0 gain and the DP
    // range are worked out again for the full scale, and keep the bits the
    // block holds when that work only gives them back, however often. A DP
    // range the gain does not give is worked out anew.
    void maxFlowKeepsWhatItWorksOutAgain_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<double>("range"); // the DP range the CH0 gain is made for
        QTest::addColumn<float>("held101");
        QTest::addColumn<bool>("kept101");
        QTest::newRow("flow, as the simulator holds it") << 5 << 2 << 0.f << 1.f << 0.5 << 0.5f << true;
        QTest::newRow("gas flow, CH0 above 0") << 12 << 3 << 0.2f << 1.2f << 0.3 << 0.3f << true;
        QTest::newRow("DP") << 1 << 1 << 0.f << 1.f << 7.0 << 7.f << true;
        QTest::newRow("flow, a DP range the gain does not give")
            << 5 << 2 << 0.f << 1.f << 0.5 << 0.3f << false;
    }
    void maxFlowKeepsWhatItWorksOutAgain() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(double, range);
        QFETCH(float, held101);
        QFETCH(bool, kept101);
        const auto data = block(mode, type, "");
        const double span = double(high) - double(low);
        // The inverse of the full-scale formula: DP divides the span by the range, the other modes
        // by its square root. For range 0.5 and span 1 the gain is about 1.41421. Rounding it to
        // float means that squaring back may miss 0.5 by a last bit.
        const auto gain = static_cast<float>(mode == MODE_DP ? span / range : span / std::sqrt(range));
        for (const auto& [number, value] :
             {std::pair<int, float>{90, low}, {91, high}, {71, gain}, {101, held101}})
            setCoefficientValue(*data, number, value);
        // Taken before the first change, as the value c101 must get when the held range does not
        // fit the gain: about 0.5 in place of 0.3 in the last row.
        const float fullScale = derived::fullScale(*data);
        // Going away from 150 and back would show a rounding error that builds up with each call.
        for (float flow : {150.f, 120.f, 150.f})
            QVERIFY(derived::putMaxFlow(*data, flow));
        // QCOMPARE on two floats allows a small relative difference, so the distance in
        // representable steps is compared instead; 0 means not even the last bit moved.
        QCOMPARE(qFloatDistance(coefficientValue(*data, 71), gain), 0u);
        QCOMPARE(qFloatDistance(coefficientValue(*data, 101), kept101 ? held101 : fullScale), 0u);
        QCOMPARE(coefficientValue(*data, 110), mode == MODE_DP ? 100.f : 150.f);
        QCOMPARE(coefficientValue(*data, 104), coefficientValue(*data, 110));
    }

    void lowPassFilter_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("accepted");
        // Index 3 is accepted for type 1 below, so the type alone causes this refusal. Index 9 is
        // the highest one accepted.
        QTest::newRow("type 0 has no filter") << 0 << 3 << false;
        QTest::newRow("index 10") << 1 << 10 << false;
        QTest::newRow("index 9") << 2 << 9 << true;
        QTest::newRow("index 3") << 1 << 3 << true;
    }
    void lowPassFilter() {
        QFETCH(int, type);
        QFETCH(int, index);
        QFETCH(bool, accepted);
        const auto data = block(5, type, "");
        QCOMPARE(derived::lowPassFilterAccepted(*data, index), accepted);
    }

    // Index 3 is stored as 0x32, 0x04 and goes out as 04 32.
    void lowPassFilterRequestOnTheWire() {
        // buildRequestFrame swaps the two payload bytes, so the request has to hold them in
        // reverse order. The payload starts at frame[2].
        const auto request = derived::lowPassFilterRequest(3);
        QCOMPARE(int(request[0]), 0x32);
        QCOMPARE(int(request[1]), 0x04);
        const ByteVector frame =
            buildRequestFrame(1, commandTable[CMD_WRITE_LOW_PASS_FILTER].functionCode, request.data(), 2);
        QCOMPARE(int(frame[2]), 0x04);
        QCOMPARE(int(frame[3]), 0x32);
    }

    // One reading after the other, each row continuing the state of the row
    // before: a high alarm (ON 80, OFF 70) and a low alarm (ON 20, OFF 30).
    void alarmHysteresis_data() {
        QTest::addColumn<QVector<float>>("values");
        QTest::addColumn<float>("on");
        QTest::addColumn<float>("off");
        QTest::addColumn<QVector<bool>>("alarms");
        // Both levels are inclusive: 80 switches on and 70 switches off. Between them the last
        // state holds, so 75 stays off on the way up and 71 stays on on the way down. An ON level
        // below OFF reverses the direction, as in the next row.
        QTest::newRow("high alarm") << QVector<float>{60, 75, 80, 71, 70, 79.9f, 95} << 80.0f << 70.0f
                                    << QVector<bool>{false, false, true, true, false, false, true};
        QTest::newRow("low alarm") << QVector<float>{40, 25, 20, 29, 30, 21, 5} << 20.0f << 30.0f
                                   << QVector<bool>{false, false, true, true, false, false, true};
        // With no band between the levels, 50 meets both conditions and must count as on; 49
        // clears it.
        QTest::newRow("equal levels")
            << QVector<float>{49, 50, 49, 50} << 50.0f << 50.0f << QVector<bool>{false, true, false, true};
    }
    void alarmHysteresis() {
        QFETCH(QVector<float>, values);
        QFETCH(float, on);
        QFETCH(float, off);
        QFETCH(QVector<bool>, alarms);
        bool alarm = false;
        // The state is carried from one reading to the next, and alarms needs an entry for each
        // value because it is indexed without a check.
        for (int i = 0; i < values.size(); ++i) {
            alarm = derived::nextAlarmState(alarm, values[i], on, off);
            QCOMPARE(alarm, alarms[i]);
        }
    }

    // Mode 1 compares the DP value with the levels, which are on the DP
    // scale: with a span of 100 and c71 = 200 (0.5 bar) a reading at 60 % is
    // 0.3 bar, not 0.3 x 0.5.
    void alarmValueOnTheLevelsScale() {
        // Full scale is 100 / 200 = 0.5, so the ON level is 50 % of it, 0.25, and the reading is
        // 0.6 x 0.5 = 0.3. The main value, 0.15, would wrongly stay below the level.
        const auto dp = block(1, 1, "90=0 91=100 71=200 72=50 73=40", 60);
        QCOMPARE(derived::alarmValue(*dp), 0.3f);
        QCOMPARE(derived::alarmOnLevel(*dp), 0.25f);
        QVERIFY(derived::nextAlarmState(false, derived::alarmValue(*dp), derived::alarmOnLevel(*dp),
                                        derived::alarmOffLevel(*dp)));
        const auto flow = block(5, 2, "90=0 91=100 71=2 110=300", 25);
        QCOMPARE(derived::alarmValue(*flow), derived::computeMainValue(*flow));
    }

    // Readings as (time in ms, flow in l/min), each row from a fresh totaliser.
    void totalizer_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<int>>("times");
        QTest::addColumn<QVector<float>>("flows");
        QTest::addColumn<float>("total");

        // Flow is per minute and time in ms: 50 x 1200 / 60000 = 1 litre. Type 0 counts against F
        // = 100, type 2 against c110 = 300.
        QTest::newRow("50 l/min for 1.2 s")
            << 5 << 0 << QVector<int>{0, 1200} << QVector<float>{50, 50} << 1.0f;
        QTest::newRow("first reading adds nothing")
            << 5 << 0 << QVector<int>{60000} << QVector<float>{50} << 0.0f;
        // The 5 at 600 ms is below F/10 = 10 and clears the total, but its time still counts as
        // the start of the next interval. Two intervals of 1200 ms then give 2; counting from 0 ms
        // would give 2.5.
        QTest::newRow("after a reset only its own interval")
            << 5 << 0 << QVector<int>{0, 600, 1800, 3000} << QVector<float>{50, 5, 50, 50} << 2.0f;
        QTest::newRow("below F/10 resets")
            << 5 << 2 << QVector<int>{0, 1200, 2400} << QVector<float>{60, 60, 29.9f} << 0.0f;
        QTest::newRow("above F resets")
            << 5 << 2 << QVector<int>{0, 1200, 2400} << QVector<float>{60, 60, 300.5f} << 0.0f;
        // Both limits are inclusive. Each interval uses the flow at its end, not a mean: 30 gives
        // 0.6 and 300 gives 6, together 6.6.
        QTest::newRow("F/10 and F integrate")
            << 5 << 2 << QVector<int>{0, 1200, 2400} << QVector<float>{30, 30, 300} << 6.6f;
        QTest::newRow("mode 1") << 1 << 1 << QVector<int>{0, 1200} << QVector<float>{50, 50} << 0.0f;
        // The bad reading still moves the clock on, so the last one adds 1200 ms and not 2400.
        QTest::newRow("NaN reading adds nothing")
            << 5 << 0 << QVector<int>{0, 1200, 2400} << QVector<float>{50, std::nanf(""), 50} << 1.0f;
        // Infinity is above F but does not reset: the litre counted before it is kept, and the
        // reading after it adds another.
        QTest::newRow("infinite reading adds nothing")
            << 5 << 2 << QVector<int>{0, 1200, 2400, 3600} << QVector<float>{50, 50, INFINITY, 50} << 2.0f;
        // A time earlier than the last adds 0 rather than taking a litre off.
        QTest::newRow("clock never runs back")
            << 5 << 0 << QVector<int>{1200, 0} << QVector<float>{50, 50} << 0.0f;
    }
    void totalizer() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QVector<int>, times);
        QFETCH(QVector<float>, flows);
        QFETCH(float, total);

        const auto data = block(mode, type, "110=300");
        cTotalizer totalizer;
        float volume = 0.0f;
        // The totaliser remembers the time of the last reading, while the total itself is handed
        // in and returned on every call.
        for (int i = 0; i < times.size(); ++i)
            volume = totalizer.advance(volume, flows[i], *data, times[i]);
        QVERIFY2(std::fabs(volume - total) < 1e-4f, qPrintable(QString::number(volume)));
    }

    // The total is counted against the transmitter's own maximum flow rate,
    // which a group-24 transmitter never gives: its total cannot be known,
    // and is no number. A type-0 transmitter's is 100 l/min whatever its
    // block holds. Each row: 50 l/min for 1.2 s.
    void totalOnlyAgainstAKnownMaximumFlow_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("maxFlow"); // coefficient 110
        QTest::addColumn<float>("before");  // the total so far
        QTest::addColumn<float>("total");   // not a number: cannot be known
        const float none = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("group 24, flow") << 24 << 5 << 2 << 300.f << 4.f << none;
        QTest::newRow("group 24, gas") << 24 << 12 << 3 << 300.f << 0.f << none;
        QTest::newRow("group 24, type 0") << 24 << 5 << 0 << 300.f << 0.f << 1.f;
        QTest::newRow("group 20, flow") << 20 << 5 << 2 << 300.f << 0.f << 1.f;
        QTest::newRow("group 20, maximum flow no number") << 20 << 5 << 2 << none << 0.f << none;
        // A total that is not a number must be dropped once the maximum flow is known, or it would
        // spoil every later sum. Counting restarts from 0 and reaches 1.
        QTest::newRow("group 20, after a total that could not be known")
            << 20 << 5 << 2 << 300.f << none << 1.f;
    }
    void totalOnlyAgainstAKnownMaximumFlow() {
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(float, maxFlow);
        QFETCH(float, before);
        QFETCH(float, total);
        const auto data = block(mode, type, "");
        data->group = std::uint8_t(group);
        setCoefficientValue(*data, 110, maxFlow);
        cTotalizer totalizer;
        // The first call only sets the starting time; the litre comes from the second.
        float volume = totalizer.advance(before, 50.f, *data, 0);
        volume = totalizer.advance(volume, 50.f, *data, 1200);
        // NaN needs its own branch because a difference with NaN is NaN and would fail the
        // tolerance check even when both sides agree.
        if (std::isnan(total))
            QVERIFY2(std::isnan(volume), qPrintable(QString::number(volume)));
        else
            QVERIFY2(std::fabs(volume - total) < 1e-4f, qPrintable(QString::number(volume)));
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it, where the full class is visible.
PELVORA_TEST_MAIN_CORE(TestDerivedValues)
#include "tst_derivedvalues.moc"
