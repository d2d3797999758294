// The views' copy of a transmitter's block: everything but the coefficients'
// names is copied, and two blocks compare equal exactly when a byte of
// their settings (or of the whole block) differs nowhere, the names (and the
// readings) left out.

#include "j3snapshot.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Gives byte i the value i * 7 + 1 modulo 256: 1, 8, 15 and so on. Neighbouring bytes differ and
// the pattern repeats only after 256, so a field skipped or copied to the wrong place shows up.
sTransmitterData filledBlock() {
    sTransmitterData data{};
    auto* raw = reinterpret_cast<unsigned char*>(&data);
    for (size_t i = 0; i < sizeof data; ++i)
        raw[i] = static_cast<unsigned char>(i * 7 + 1);
    return data;
}

using tChange = std::function<void(sTransmitterData&)>;

} // namespace

// Lets the function objects travel as a column of test data, which Qt stores in a QVariant. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(tChange)

class tst_j3snapshot : public QObject {
    Q_OBJECT

  private slots:
    void copyLeavesOutNamesOnly();
    void sameSettings_data();
    void sameSettings();
};

void tst_j3snapshot::copyLeavesOutNamesOnly() {
    const sTransmitterData from = filledBlock();
    // Starts as zeros, so a name the copy does not touch stays empty.
    sTransmitterData to{};
    copyWithoutNames(from, to);
    for (int i = 0; i < COEFFICIENT_COUNT; ++i) {
        QCOMPARE(to.coefficients[i].number, from.coefficients[i].number);
        // Compared as bytes, because the fill pattern may form a NaN, which is unequal even to
        // itself.
        QCOMPARE(std::memcmp(&to.coefficients[i].value, &from.coefficients[i].value, sizeof(float)), 0);
        QCOMPARE(to.coefficients[i].name[0], '\0');
    }
    // With the names put in, the blocks are the same byte for byte.
    for (int i = 0; i < COEFFICIENT_COUNT; ++i)
        std::memcpy(to.coefficients[i].name, from.coefficients[i].name, sizeof to.coefficients[i].name);
    QCOMPARE(std::memcmp(&to, &from, sizeof to), 0);

    sJ3Snapshot snapshot;
    snapshot.valid = true;
    snapshot.serialNumber = 123456;
    snapshot.data = from;
    snapshot.tag = "J 123456";
    // Copying a whole snapshot leaves the names out as well, while the flag, serial number, tag
    // and settings come along.
    const sJ3Snapshot copied = snapshot;
    QVERIFY(copied.valid);
    QCOMPARE(copied.serialNumber, 123456u);
    QCOMPARE(copied.tag, std::string("J 123456"));
    QCOMPARE(copied.data.config3[1], from.config3[1]);
    QCOMPARE(copied.data.coefficients[44].name[0], '\0');
}

// Each row changes one thing in one of two equal blocks and tells whether the settings, and
// whether the whole block, still count as the same. Flipping a bit with ^= 1 makes a difference
// whatever the fill pattern put there.
void tst_j3snapshot::sameSettings_data() {
    QTest::addColumn<tChange>("change");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("sameBlock");
    QTest::newRow("nothing") << tChange([](sTransmitterData&) {}) << true << true;
    QTest::newRow("a name") << tChange([](sTransmitterData& d) { d.coefficients[3].name[10] ^= 1; }) << true
                            << true;
    QTest::newRow("a reading") << tChange([](sTransmitterData& d) { d.channels[0] += 1; }) << true << false;
    QTest::newRow("the version") << tChange([](sTransmitterData& d) { d.version ^= 0x100; }) << false
                                 << false;
    QTest::newRow("first coefficient's number")
        << tChange([](sTransmitterData& d) { d.coefficients[0].number ^= 1; }) << false << false;
    QTest::newRow("last coefficient's value") << tChange([](sTransmitterData& d) {
        float v;
        std::memcpy(&v, &d.coefficients[COEFFICIENT_COUNT - 1].value, sizeof v);
        // Flips the sign bit, so the bytes would differ even for a zero, where 0 and -0 compare
        // equal as numbers.
        v = -v;
        std::memcpy(&d.coefficients[COEFFICIENT_COUNT - 1].value, &v, sizeof v);
    }) << false << false;
    QTest::newRow("the mode") << tChange([](sTransmitterData& d) { d.setMode(d.mode() ^ 1); }) << false
                              << false;
    // Together with the next row this marks the border: a change just before the readings is a
    // change of settings, one after them only of the block.
    QTest::newRow("the last byte before the readings")
        << tChange([](sTransmitterData& d) { d.spare1[1] ^= 1; }) << false << false;
    QTest::newRow("the status after the readings")
        << tChange([](sTransmitterData& d) { d.channelStatus ^= 1; }) << true << false;
}

void tst_j3snapshot::sameSettings() {
    QFETCH(tChange, change);
    const sTransmitterData a = filledBlock();
    // Names included, b equals a here, so the row's change is the only difference.
    sTransmitterData b = a;
    change(b);
    QTEST(sameSettingsWithoutNames(a, b), "same");
    // Asked in both orders, as the answer must not depend on which block comes first.
    QTEST(sameSettingsWithoutNames(b, a), "same");
    QTEST(sameBlockWithoutNames(a, b), "sameBlock");
    QTEST(sameBlockWithoutNames(b, a), "sameBlock");
}

// No widgets are used here, so the core form of the macro is enough.
PELVORA_TEST_MAIN_CORE(tst_j3snapshot)
#include "tst_j3snapshot.moc"
