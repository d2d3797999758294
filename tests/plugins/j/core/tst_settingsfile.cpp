// The settings file form of a transmitter's block: its checksum, which
// files written so far depend on, what a loaded block must pass before a
// transmitter may take it over, and what it takes over.

#include "crc16.h"
#include "heldvalues.h"
#include "j3block.h"
#include "settingsfile.h"
#include "testmain.h"

#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// A block as the device leaves it: numbers and names in place.
std::unique_ptr<sTransmitterData> readBlock(std::uint8_t group) {
    // Zeroing comes before everything else: it would wipe the record numbers that
    // initCoefficientRecords puts in place, and checkBlock refuses a block whose records are
    // numbered otherwise. It also gives padding bytes a fixed value, so checksums and byte
    // comparisons of the block are repeatable.
    auto block = std::make_unique<sTransmitterData>();
    std::memset(block.get(), 0, sizeof *block);
    initCoefficientRecords(*block);
    block->deviceClass = 5;
    block->group = group;
    block->version = 0x0A05;
    // The type follows from the group, so blocks of group 20 and group 12 made here differ in two
    // fields, 2 against 0 in this one.
    block->type = group == 20 ? 2 : 0;
    block->bufferSize = 64;
    block->lp_filter = 5;
    block->setMode(MODE_FLOW);
    setCoefficientValue(*block, 71, 2.5f);
    return block;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, and QFETCH must name a column with the type it was
// added with.
class TestSettingsFile : public QObject {
    Q_OBJECT

  private slots:
    void checksumOfKnownBlocks_data() {
        QTest::addColumn<int>("offset"); // of the one byte set to 0x80; -1: none
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("busCrc");
        // Both functions give 0x6131 for a block of zeros, so this row cannot tell them apart; the
        // rows with a 0x80 byte do that. With the last byte set, the results share the high byte
        // 0xC1 and differ in the low one, 0xCF against 0x30.
        QTest::newRow("zeros") << -1 << 0x6131 << 0x6131;
        QTest::newRow("last byte 0x80") << int(TRANSMITTER_DATA_SIZE) - 1 << 0xC1CF << 0xC130;
        QTest::newRow("first byte 0x80") << 0 << 0x356B << 0x5F70;
    }
    void checksumOfKnownBlocks() {
        QFETCH(int, offset);
        QByteArray block(int(TRANSMITTER_DATA_SIZE), '\0');
        if (offset >= 0) block[offset] = char(0x80);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.constData());
        // QTEST compares with the named column of the current row, so the expected value needs no
        // QFETCH.
        QTEST(int(settingsfile::checksum(bytes, TRANSMITTER_DATA_SIZE)), "expected");
        // The bus CRC is another function: it must not stand in for this one.
        QTEST(int(crc16(bytes, TRANSMITTER_DATA_SIZE)), "busCrc");
    }

    void fileIsTheBlockAndItsChecksum() {
        auto block = readBlock(20);
        const QByteArray image = settingsfile::fileImage(*block);
        // The block takes 11772 bytes and the checksum two more. A change to the struct's size
        // breaks this line and moves the fixed offsets used below.
        QCOMPARE(image.size(), 11774);
        QCOMPARE(image.left(int(TRANSMITTER_DATA_SIZE)),
                 QByteArray(reinterpret_cast<const char*>(block.get()), int(TRANSMITTER_DATA_SIZE)));
        const std::uint16_t crc =
            settingsfile::checksum(reinterpret_cast<const std::uint8_t*>(block.get()), TRANSMITTER_DATA_SIZE);
        // The high byte is stored first, at 11772, and the low byte at 11773. The casts to quint8
        // matter because char may be signed, and a byte of 0x80 or above would then compare as
        // negative.
        QCOMPARE(quint8(image[11772]), quint8(crc >> 8));
        QCOMPARE(quint8(image[11773]), quint8(crc & 0xFF));
        QVERIFY(settingsfile::checksumMatches(image.constData()));
    }

    void anyFlippedBitIsFound_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("bit");
        QTest::newRow("class") << 0 << 0;
        // The records start at byte 8 and take 260 bytes each, so this is byte 40 of the record
        // with index 3: 8 + 780 + 40 = 828.
        QTest::newRow("a name byte") << 8 + 260 * 3 + 40 << 7;
        QTest::newRow("mode") << 11710 << 2;
        QTest::newRow("last block byte") << 11771 << 7;
        // The stored checksum is covered as well: damage to either of its bytes must be refused
        // even though the block itself is intact.
        QTest::newRow("checksum high") << 11772 << 4;
        QTest::newRow("checksum low") << 11773 << 0;
    }
    void anyFlippedBitIsFound() {
        QFETCH(int, offset);
        QFETCH(int, bit);
        QByteArray image = settingsfile::fileImage(*readBlock(20));
        // XOR changes exactly one bit whatever its value was, so the image is sure to differ from
        // the one that was built.
        image[offset] = char(image[offset] ^ (1 << bit));
        QVERIFY(!settingsfile::checksumMatches(image.constData()));
    }

    void blockCheck_data() {
        QTest::addColumn<int>("fileGroup");
        QTest::addColumn<int>("fileClass");
        QTest::addColumn<int>("renumbered"); // record index given another number; -1: none
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("verdict");
        const int accepted = int(settingsfile::eVerdict::Accepted);
        const int corrupted = int(settingsfile::eVerdict::Corrupted);
        const int otherKind = int(settingsfile::eVerdict::OtherKind);
        QTest::newRow("saved from the target") << 20 << 5 << -1 << 5 << accepted;
        // This row and the next fix the limit of the filter: 9 is the highest value accepted, and
        // 10 makes the block corrupted.
        QTest::newRow("filter 9") << 20 << 5 << -1 << 9 << accepted;
        QTest::newRow("filter 10") << 20 << 5 << -1 << 10 << corrupted;
        QTest::newRow("first record renumbered") << 20 << 5 << 0 << 5 << corrupted;
        // Index 8 is the position of the record numbered 71. With the first index, 0, and the
        // last, 44, the rows probe both ends of the table and a place inside it.
        QTest::newRow("CH0 gain renumbered") << 20 << 5 << 8 << 5 << corrupted;
        QTest::newRow("last record renumbered") << 20 << 5 << 44 << 5 << corrupted;
        QTest::newRow("group 12 offered to group 20") << 12 << 5 << -1 << 5 << otherKind;
        QTest::newRow("another class") << 20 << 4 << -1 << 5 << otherKind;
        // A renumbered record is refused whoever it is offered to.
        QTest::newRow("renumbered and another group") << 12 << 5 << 8 << 5 << corrupted;
    }
    void blockCheck() {
        QFETCH(int, fileGroup);
        QFETCH(int, fileClass);
        QFETCH(int, renumbered);
        QFETCH(int, filter);
        // The target is the same in every row, class 5 and group 20; only the file varies,
        // starting from a block that would be accepted.
        auto target = readBlock(20);
        auto file = readBlock(std::uint8_t(fileGroup));
        file->deviceClass = std::uint8_t(fileClass);
        file->lp_filter = std::uint8_t(filter);
        // The argument is a position in the array, not a coefficient number. The record there gets
        // 112, which is not the number that belongs at that position.
        if (renumbered >= 0) file->coefficients[renumbered].number = 112;
        QTEST(int(settingsfile::checkBlock(*file, *target)), "verdict");
    }

    // A target takes over from a file what Save sends, the mode, the filter
    // and the coefficients' names; what describes the target itself stays its own: its
    // identification, the values it only reads (the sensor limit 81 and
    // the CH0 span among them), its configuration and readings. The older
    // groups still take the values that Save does not send them.
    void takenOverBlockKeepsWhatDescribesTheTarget_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("coefficient");
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("group 20, P1 maximum pressure") << 20 << 81 << false;
        QTest::newRow("group 20, CH0 maximum") << 20 << 91 << false;
        QTest::newRow("group 20, P1 offset") << 20 << 64 << false;
        // The same number can go either way depending on the group: 71 comes from the file for
        // group 20 but stays the target's own for group 24.
        QTest::newRow("group 20, CH0 gain") << 20 << 71 << true;
        QTest::newRow("group 20, drop-out") << 20 << 53 << true;
        QTest::newRow("group 20, maximum flow") << 20 << 110 << true;
        QTest::newRow("group 24, P1 maximum pressure") << 24 << 81 << false;
        QTest::newRow("group 24, analog output gain") << 24 << 69 << true;
        QTest::newRow("group 24, CH0 gain") << 24 << 71 << false;
        QTest::newRow("group 24, alarm ON") << 24 << 72 << false;
        QTest::newRow("group 24, maximum flow") << 24 << 110 << false;
        QTest::newRow("group 12, P1 maximum pressure") << 12 << 81 << false;
        QTest::newRow("group 12, drop-out") << 12 << 53 << true;
    }
    void takenOverBlockKeepsWhatDescribesTheTarget() {
        QFETCH(int, group);
        QFETCH(int, coefficient);
        QFETCH(bool, fromFile);
        auto target = readBlock(std::uint8_t(group));
        // Target and file get different values in each field checked below, so a field taken from
        // the wrong side shows up. The group is the same for both.
        target->version = 0x0D11;
        target->type = group == 12 ? 0 : 3;
        target->bufferSize = 32;
        target->config3[0] = 0x11;
        target->channels[CHANNEL_P1] = 1.5f;
        // The target holds 10 and the file 100 for the coefficient of the row. Neither equals the
        // 2.5 that readBlock stores for 71, so a value left over from there would fail too.
        setCoefficientValue(*target, coefficient, 10.0f);
        auto file = readBlock(std::uint8_t(group));
        file->version = 0x0605;
        file->type = 1;
        file->bufferSize = 99;
        file->lp_filter = 7;
        file->setMode(MODE_GAS_FLOW_NORM);
        file->config3[0] = 0x22;
        file->channels[CHANNEL_P1] = 9.0f;
        // Thirty bytes are filled with no terminator, and the check at the end compares the same
        // thirty. The name must come from the file in every row, also where the value stays the
        // target's.
        std::memset(file->coefficients[2].name, 'x', 30);
        setCoefficientValue(*file, coefficient, 100.0f);

        const sTransmitterData taken = held::takeOver(*target, *file);
        QCOMPARE(coefficientValue(taken, coefficient), fromFile ? 100.0f : 10.0f);
        // The leading bytes are compared raw with the target's, starting with the class at byte 0.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&taken), 6),
                 QByteArray(reinterpret_cast<const char*>(target.get()), 6));
        QCOMPARE(int(taken.mode()), int(MODE_GAS_FLOW_NORM));
        QCOMPARE(int(taken.lp_filter), 7);
        QCOMPARE(int(taken.config3[0]), 0x11);
        QCOMPARE(taken.channels[CHANNEL_P1], 1.5f);
        QCOMPARE(QByteArray(taken.coefficients[2].name, 30), QByteArray(30, 'x'));
    }

    void classTextAsTheInformationPanelWritesIt() {
        auto block = readBlock(4);
        // The group is padded to two digits after the point: class 5 and group 4 give 5.04, not
        // 5.4.
        QCOMPARE(settingsfile::classText(*block), QString("5.04"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included after it,
// where the full definition is known.
PELVORA_TEST_MAIN_CORE(TestSettingsFile)
#include "tst_settingsfile.moc"
