/*
 * Checks the transmitter data block as bytes and through its helper functions. Blocks are zeroed
 * or set up with initCoefficientRecords() or newTransmitterSettings(), changed through the struct
 * or the helpers, then read back as raw bytes or by coefficient number. The name cases work on
 * single records and on the UTF-8 cutting that keeps a stored name valid. Each case builds its own
 * data, so their order does not matter.
 */
#include "j3block.h"
#include "testmain.h"
#include "text8bit.h"

#include <QtTest>

#include <cstring>
#include <memory>

class TestJ3Block : public QObject {
    Q_OBJECT
  private slots:
    // The layout is held by static_asserts in the header; this checks that the
    // fields written through the struct land at the file offsets.
    void fieldsLandAtFileOffsets() {
        auto data = std::make_unique<sTransmitterData>();
        // Starts from known bytes, so what is read from the image below comes from the assignments
        // and not from leftovers.
        std::memset(data.get(), 0, sizeof *data);
        data->version = 0x0612;
        data->setMode(MODE_FLOW);
        data->coefficients[44].value = 1.5f;
        data->channels[CHANNEL_TOB2] = -2.0f;
        data->channelStatus = 0x81;
        const auto* image = reinterpret_cast<const unsigned char*>(data.get());
        // The version is stored low byte first: 0x0612 gives 0x12 at offset 2 and 0x06 at offset
        // 3.
        QCOMPARE(int(image[2]), 0x12);
        QCOMPARE(int(image[3]), 0x06);
        QCOMPARE(int(image[11710]), int(MODE_FLOW));
        float value;
        // Records are 260 bytes from offset 8, with the value 256 bytes in: 8 + 260 * 44 + 256 =
        // 11704 for the last one used here. memcpy reads it without needing a float pointer into
        // the byte image.
        std::memcpy(&value, image + 8 + 260 * 44 + 256, 4);
        QCOMPARE(value, 1.5f);
        // CHANNEL_TOB2 must be index 5, as the channels are 4-byte floats from 11720 on: 11720 +
        // 20 = 11740.
        std::memcpy(&value, image + 11720 + 5 * 4, 4);
        QCOMPARE(value, -2.0f);
        QCOMPARE(int(image[11768]), 0x81);
    }

    void newTransmitter_data() {
        QTest::addColumn<unsigned>("address");
        QTest::addColumn<int>("stored");
        QTest::newRow("255 is non-bus mode") << 255u << 250;
        QTest::newRow("250 stays") << 250u << 250;
        QTest::newRow("1 stays") << 1u << 1;
    }
    // Address 255 is stored as 250, others as given. The mode starts as 0xFF and the serial number
    // as 0.
    void newTransmitter() {
        QFETCH(unsigned, address);
        QFETCH(int, stored);
        auto settings = std::make_unique<sTransmitterSettings>(newTransmitterSettings(address));
        QCOMPARE(int(settings->address), stored);
        QCOMPARE(settings->serialNumber, 0u);
        QCOMPARE(int(settings->data.mode()), 0xFF);
        QCOMPARE(int(settings->data.type), 0);
    }

    // Numbers do not follow from positions by a fixed step: position 0 holds 53, 43 holds 110 and
    // 44 holds 111. A number without a name of its own is shown as "Coeff" and the number.
    void coefficientRecords() {
        auto data = std::make_unique<sTransmitterData>();
        std::memset(data.get(), 0, sizeof *data);
        initCoefficientRecords(*data);
        QCOMPARE(int(data->coefficients[0].number), 53);
        QCOMPARE(coefficientName(data->coefficients[0]), QString("SQRT function threshold"));
        QCOMPARE(int(data->coefficients[43].number), 110);
        QCOMPARE(coefficientName(data->coefficients[43]), QString("Maximum flow rate (l/min)"));
        QCOMPARE(int(data->coefficients[44].number), 111);
        QCOMPARE(coefficientName(data->coefficients[44]), QString("Coeff 111"));
    }

    // A block from a file carries its own numbers: values are found by the
    // number a record holds, and by the standard position when none holds it.
    void coefficientsByNumber() {
        auto data = std::make_unique<sTransmitterData>();
        std::memset(data.get(), 0, sizeof *data);
        initCoefficientRecords(*data);
        setCoefficientValue(*data, 71, 2.5f);
        QCOMPARE(data->coefficients[8].value, 2.5f);

        // Record 9 now carries number 71, so the lookup must return its 7.0 and not the 2.5 still
        // sitting at 71's standard position 8.
        std::swap(data->coefficients[8].number, data->coefficients[9].number);
        data->coefficients[9].value = 7.0f;
        QCOMPARE(coefficientValue(*data, 71), 7.0f);

        // With all numbers zero no record claims 110, so the lookup falls back to position 43 and
        // finds 300.
        std::memset(data.get(), 0, sizeof *data);
        data->coefficients[43].value = 300.0f;
        QCOMPARE(coefficientValue(*data, 110), 300.0f);
        QCOMPARE(coefficientValue(*data, 12), 0.0f);
    }

    // Names are cut at 254 bytes plus the NUL, never inside a character.
    void nameCutAtCharacterBoundary_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("storedBytes");
        QTest::newRow("short") << QString("P1 offset") << 9;
        QTest::newRow("ascii, too long") << QString(300, 'x') << 254;
        QTest::newRow("two-byte characters") << QString(200, QChar(0x00E4)) << 254;
        // One byte for the "a" and two for each of 126 characters make 253; another would need
        // 255. In the next row 84 characters of three bytes make 252.
        QTest::newRow("odd start") << QString("a") + QString(200, QChar(0x00E4)) << 253;
        QTest::newRow("three-byte characters") << QString(100, QChar(0x20AC)) << 252;
    }
    void nameCutAtCharacterBoundary() {
        QFETCH(QString, name);
        QFETCH(int, storedBytes);
        sCoefficient coefficient;
        // The filler is not zero, so a missing NUL shows as a wrong length. The value lies behind
        // the name and would show a write past the field.
        std::memset(&coefficient, 0x55, sizeof coefficient);
        coefficient.value = 4.0f;
        setCoefficientName(coefficient, name);
        QCOMPARE(int(qstrnlen(coefficient.name, COEFFICIENT_NAME_SIZE)), storedBytes);
        const QString back = coefficientName(coefficient);
        QVERIFY(name.startsWith(back));
        QCOMPARE(back.toUtf8().size(), storedBytes);
        QCOMPARE(coefficient.value, 4.0f);
    }

    // A name field without its NUL (a damaged file) is read within the field.
    void nameWithoutTerminator() {
        sCoefficient coefficient;
        // The bytes behind the name are 'n' as well, so reading too far would make the result
        // longer than the field.
        std::memset(&coefficient, 'n', sizeof coefficient);
        QCOMPARE(coefficientName(coefficient), QString(COEFFICIENT_NAME_SIZE, 'n'));
    }

    void utf8PrefixNeverSplits() {
        const QString text = QString::fromUtf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"); // a ä € 😀
        // Characters end at bytes 1, 3, 6 and 10. A limit between two ends falls back to the lower
        // one, so 5 gives 3, and a limit of 11 gives the whole 10 bytes.
        const int expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
        for (int limit = 0; limit <= 11; ++limit)
            QCOMPARE(text8bit::utf8Prefix(text, limit).size(), expected[limit]);
    }
};

PELVORA_TEST_MAIN_CORE(TestJ3Block)
#include "tst_j3block.moc"
