/*
 * Checks how one transmitter's settings go into and out of an INI file, and how the thread tag is
 * built from the serial number and the user tag. The tests reach the file through open(), which
 * makes a new QSettings on the shared path. Where a test writes first, that object goes out of
 * scope before the next open(), because its destructor flushes pending changes. Qt Test runs
 * init() before each test function and each data row, so every row starts without a file.
 */
#include "testmain.h"
#include "transmittersettings.h"

#include <QtTest>

#include <memory>

class TestTransmitterSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Filled in by init(), so open() is only useful after that has run.
    QString path;

    // The caller owns the QSettings; the settings store only gets the raw pointer, so the returned
    // object must outlive it.
    std::unique_ptr<QSettings> open() { return std::make_unique<QSettings>(path, QSettings::IniFormat); }

  private slots:
    void init() {
        QVERIFY(dir.isValid());
        // The base name is the text that names() expects from applicationName("J").
        path = dir.filePath(QStringLiteral("Pelvora J plugin.ini"));
        QFile::remove(path);
    }

    void firstSeenTransmitterGetsDefaults() {
        auto store = open();
        const sPcSettings s = cTransmitterSettingsStore(store.get()).read(1234);
        QCOMPARE(s.userTag, QString("001234"));
        // One comparison covers three fields: as long as no index is negative, the sum is 0 only
        // if each unit is 0.
        QCOMPARE(int(s.qUnit) + int(s.pUnit) + int(s.tUnit), 0);
        QVERIFY(s.showTotalizer);
        QVERIFY(!s.logToFile);
        QCOMPARE(s.logIntervalIndex, 0);
        // The default user tag equals the padded serial number, so the thread tag does not repeat
        // it in parentheses.
        QCOMPARE(transmitterThreadTag("J", 1234, s.userTag), std::string("J 001234"));
    }

    // Written under the exact group and keys, read back unchanged; the view's
    // own keys in the same group survive.
    void roundTrip() {
        sPcSettings s;
        // The non-ASCII letter proves that the tag survives the file and comes out as UTF-8: the
        // last check expects the bytes C3 BC.
        s.userTag = QString::fromUtf8("Kessel \u00FC");
        // Every value differs from its default, so a field that is not stored or not read back
        // shows up. Temperature unit 2 and interval 11 are the highest accepted indexes;
        // storedValuesAsRead() has 3 and 12 read as 0.
        s.qUnit = 4;
        s.pUnit = 9;
        s.tUnit = 2;
        s.showTotalizer = false;
        s.logToFile = true;
        s.logIntervalIndex = 11;
        {
            auto store = open();
            // The slash separates group and key, so this lands in the group that write() uses. A
            // write() that cleared the group first would lose it.
            store->setValue("Transmitter 001234/Selected tab", 1);
            QVERIFY(cTransmitterSettingsStore(store.get()).write(1234, s));
        }
        {
            auto raw = open();
            QCOMPARE(raw->childGroups(), QStringList{"Transmitter 001234"});
            raw->beginGroup("Transmitter 001234");
            QStringList keys = raw->childKeys();
            // Sorted so that the comparison does not depend on the order in which QSettings lists
            // the keys.
            keys.sort();
            QCOMPARE(keys, (QStringList{"Log data to file", "Log interval index", "P unit", "Q unit",
                                        "Selected tab", "Show totalizer", "T unit", "User tag"}));
            QCOMPARE(raw->value("Q unit").toInt(), 4);
            QCOMPARE(raw->value("User tag").toString(), s.userTag);
        }
        auto store = open();
        const sPcSettings back = cTransmitterSettingsStore(store.get()).read(1234);
        QCOMPARE(back.userTag, s.userTag);
        QCOMPARE(int(back.qUnit), 4);
        QCOMPARE(int(back.pUnit), 9);
        QCOMPARE(int(back.tUnit), 2);
        QCOMPARE(back.showTotalizer, false);
        QCOMPARE(back.logToFile, true);
        QCOMPARE(back.logIntervalIndex, 11);
        QCOMPARE(transmitterThreadTag("J", 1234, back.userTag), std::string("J 001234 (Kessel \xC3\xBC)"));
    }

    // Every unidentified transmitter would share "Transmitter 000000".
    void serialNumberZeroNotWritten() {
        {
            auto store = open();
            QVERIFY(!cTransmitterSettingsStore(store.get()).write(0, sPcSettings{}));
        }
        // Beyond the false return value, the refused write must not leave a single key behind.
        QVERIFY(open()->allKeys().isEmpty());
    }

    void storedValuesAsRead_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("unit in range") << "P unit"
                                       << "7" << 7;
        // Cut to eight bits, 260 would become 4, a valid unit. Reading 0 shows that the range is
        // checked before any narrowing.
        QTest::newRow("unit out of range") << "Q unit"
                                           << "260" << 0;
        QTest::newRow("negative unit") << "T unit"
                                       << "-1" << 0;
        QTest::newRow("temperature unit 3") << "T unit"
                                            << "3" << 0;
        QTest::newRow("unit not a number") << "Q unit"
                                           << "abc" << 0;
        QTest::newRow("interval out of range") << "Log interval index"
                                               << "12" << 0;
        QTest::newRow("totalizer 0") << "Show totalizer"
                                     << "0" << 0;
        QTest::newRow("totalizer false") << "Show totalizer"
                                         << "false" << 0;
        // An empty value differs from a missing key: it reads as false, while a missing key gives
        // the default, true.
        QTest::newRow("totalizer empty") << "Show totalizer"
                                         << "" << 0;
        // Follows the QVariant rule for text to bool: empty, "0" and "false" are false, other text
        // is true.
        QTest::newRow("totalizer other text") << "Show totalizer"
                                              << "yes" << 1;
        QTest::newRow("logging true") << "Log data to file"
                                      << "true" << 1;
    }
    void storedValuesAsRead() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, read);
        {
            auto store = open();
            // Stored directly, past write(), to imitate a file edited by hand or damaged.
            store->setValue("Transmitter 004711/" + key, stored);
        }
        auto store = open();
        const sPcSettings s = cTransmitterSettingsStore(store.get()).read(4711);
        // Turns all fields into int so that one comparison serves every row. A key used in a new
        // row must also be listed here, because value() returns 0 for an unknown key.
        const QMap<QString, int> values{{"Q unit", s.qUnit},
                                        {"P unit", s.pUnit},
                                        {"T unit", s.tUnit},
                                        {"Log interval index", s.logIntervalIndex},
                                        {"Show totalizer", s.showTotalizer},
                                        {"Log data to file", s.logToFile}};
        QCOMPARE(values.value(key), read);
    }

    void tagRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tag");
        QTest::newRow("user tag") << "Tank 3"
                                  << "J 001234 (Tank 3)";
        QTest::newRow("serial text again") << "001234"
                                           << "J 001234";
        QTest::newRow("empty") << ""
                               << "J 001234";
        // The trailing space makes the tag differ from the serial text, so it is shown; nothing is
        // trimmed before comparing.
        QTest::newRow("exact comparison") << "001234 "
                                          << "J 001234 (001234 )";
    }
    void tagRule() {
        QFETCH(QString, stored);
        QFETCH(QString, tag);
        {
            auto store = open();
            store->setValue("Transmitter 001234/User tag", stored);
        }
        auto store = open();
        const sPcSettings s = cTransmitterSettingsStore(store.get()).read(1234);
        QCOMPARE(QString::fromStdString(transmitterThreadTag("J", 1234, s.userTag)), tag);
    }

    void names() {
        // Six digits are a minimum width, so a longer serial number is not cut.
        QCOMPARE(cTransmitterSettingsStore::groupName(1234567), QString("Transmitter 1234567"));
        QCOMPARE(cTransmitterSettingsStore::applicationName("J"), QString("Pelvora J plugin"));
        QCOMPARE(modeName(1), QString("DP"));
        QCOMPARE(modeName(5), QString("Flow"));
        QCOMPARE(modeName(6), QString("Gas flow (abs)"));
        QCOMPARE(modeName(12), QString("Gas flow (norm)"));
        // 7 lies between the named modes 6 and 12, so the mode numbers have gaps and a plain range
        // check would not do.
        QCOMPARE(modeName(7), QString("UNKNOWN"));
    }
};

PELVORA_TEST_MAIN_CORE(TestTransmitterSettings)
#include "tst_transmittersettings.moc"
