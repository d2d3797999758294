// The transmitter record: its state after construction, the settings copy
// under the lock, its teardown, and the settings that the PC keeps for it.

#include "devicefixture.h"
#include "diag.h"
#include "testmain.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/stat.h>

// Records are made here with a null plug-in and their threads are not started, so the tests may
// read and change fields directly. init() gives each test and each data row an empty settings
// store and a new host window; the records a test makes are local to it and gone before cleanup()
// takes the window away.
class TestCJ3 : public QObject {
    Q_OBJECT

  public:
    // Must happen before the first QSettings is made, since Qt looks up the configuration
    // directory once and then keeps it. configDir is built before this body runs, so its path
    // exists, and the user's own settings stay untouched.
    TestCJ3() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;

    // A new object on each call, for the same organisation and application as the record uses.
    // QSettings objects of one process see each other's changes at once, and a temporary writes
    // its own when destroyed.
    static std::unique_ptr<QSettings> store() {
        return std::make_unique<QSettings>("Varnholt", "Pelvora J plugin");
    }

    std::unique_ptr<cJ3> transmitter(std::uint32_t serialNumber, const char* tag = "J 000000") {
        auto device = std::make_unique<cJ3>(nullptr, host->get(), 1, "/dev/ttyUSB0", tag);
        device->settings.serialNumber = serialNumber;
        // Marks the stored settings of this serial number as already read. Without it
        // writeSettingsToPC() would hold back, as storedSettingsOfANewSerialNumberKept() shows,
        // and the writing tests would find nothing.
        device->pcSettingsSerial = serialNumber;
        return device;
    }

  private slots:
    void init() {
        store()->clear();
        host = std::make_unique<HostWindow>();
    }
    void cleanup() { host.reset(); }

    void constructed_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("stored");
        QTest::newRow("above 250") << 255 << 250;
        QTest::newRow("250") << 250 << 250;
        QTest::newRow("1") << 1 << 1;
    }
    void constructed() {
        QFETCH(int, address);
        QFETCH(int, stored);

        // A null port name is accepted and becomes an empty one, which is why the message shows
        // two quotes with nothing between them.
        cJ3 device(nullptr, host->get(), static_cast<unsigned char>(address), nullptr, "J 000000");
        QVERIFY(host->out.text().contains("J 000000: Using ''\n"));
        QVERIFY(device.portName.isEmpty());
        QCOMPARE(int(device.settings.address), stored);
        QCOMPARE(device.settings.serialNumber, 0u);
        // 0xFF is the mode of a record that has not learnt its mode yet; modeName() gives UNKNOWN
        // for it.
        QCOMPARE(int(device.settings.data.mode()), 0xFF);
        QCOMPARE(int(device.settings.data.type), 0);
        QVERIFY(device.online && device.initialising);
        QVERIFY(!device.showTotalizer && !device.logToFile && !device.factorySetup);
        QVERIFY(device.commandRing.isEmpty());
        QCOMPARE(int(device.commandRing.ringWrite), 0);
        QVERIFY(device.port.load() == nullptr);
        // Empty but not null, unlike the alarm date and time, which start null.
        QVERIFY(!device.userTag().isNull() && device.userTag().isEmpty());
        QVERIFY(device.alarmDate().isNull() && device.alarmTime().isNull());

        QCOMPARE(device.commandNames.size(), COMMAND_COUNT);
        QCOMPARE(device.commandNames[0], QString("Read coefficient"));
        QCOMPARE(device.commandNames[3], QString("Write low-pass filter value"));
        // Two entries share one text, so a name does not identify a command.
        QCOMPARE(device.commandNames[25], device.commandNames[3]);
        QCOMPARE(device.errorCodes.size(), 4);
        QCOMPARE(device.errorCodes[3].code, std::uint8_t(32));
        QCOMPARE(device.errorCodes[3].text, QString("Not initialised (code 32)"));
        QCOMPARE(int(device.settings.data.coefficients[0].number), 53);
        // Index and coefficient number differ, and not by a fixed offset: index 0 holds 53, and 53
        // + 44 would be 97, not 111.
        QCOMPARE(int(device.settings.data.coefficients[44].number), 111);
        QCOMPARE(coefficientName(device.settings.data.coefficients[44]), QString("Coeff 111"));

        // The streams of the window.
        QCOMPARE(device.output(), host->out.file());
        QCOMPARE(device.errorOutput(), host->err.file());
    }

    void portNameIsUtf8() {
        // C3 BC is one character in UTF-8; read as Latin-1 it would become two.
        cJ3 device(nullptr, host->get(), 1, "/dev/tty\xC3\xBC", "J 000000");
        QCOMPARE(device.portName, QString::fromUtf8("/dev/tty\u00FC"));
        QVERIFY(host->out.text().contains(QString::fromUtf8("J 000000: Using '/dev/tty\u00FC'\n")));
    }

    void setSettingsCopiesUnderTheLock() {
        cJ3 copy(nullptr, host->get(), 1, "/dev/ttyUSB0", "J CPY");
        int popups = 0;
        QString title, text;
        int icon = 0, buttons = 0;
        // Connected directly, so the handler has run by the time setSettings() returns and the
        // counts can be compared at once.
        connect(
            host->get(), &cMainWindow::popupSignal, this,
            [&](int i, QString t, QString x, int b, int, int) {
                ++popups;
                icon = i;
                title = t;
                text = x;
                buttons = b;
            },
            Qt::DirectConnection);

        sTransmitterSettings source = newTransmitterSettings(7);
        source.serialNumber = 4711;
        source.data.setMode(MODE_FLOW);
        source.data.coefficients[43].value = 250.0f;
        source.data.channels[CHANNEL_T] = 21.5f;

        std::atomic<bool> held{false}, release{false};
        // The lock is held by a second thread so that setSettings() on this one finds it taken. If
        // lock() failed, held would stay false and the wait below would run out.
        std::thread holder([&] {
            if (!copy.lock(100)) return;
            held = true;
            while (!release)
                QThread::msleep(1);
            copy.unlock();
        });
        QTRY_VERIFY_WITH_TIMEOUT(held, 30000);
        QVERIFY(!copy.setSettings(&source));
        // Comes before join(), or the holder would loop on and join() would not return.
        release = true;
        holder.join();
        QCOMPARE(popups, 1);
        QCOMPARE(icon, 3);
        QCOMPARE(title, QString("J CPY: Critical"));
        QCOMPARE(text, QString("Could not make a copy of your settings (mutex error)"));
        QCOMPARE(buttons, 0x400);
        // Still the values from construction: a refused copy leaves the record as it was.
        QCOMPARE(copy.settings.serialNumber, 0u);
        QCOMPARE(int(copy.settings.data.mode()), 0xFF);

        QVERIFY(copy.setSettings(&source));
        QCOMPARE(popups, 1);
        QCOMPARE(copy.settings.serialNumber, 4711u);
        QCOMPARE(int(copy.settings.address), 7);
        // Compared as raw memory, so fields not set above count too.
        QCOMPARE(std::memcmp(&copy.settings.data, &source.data, sizeof source.data), 0);
    }

    // A record whose thread never ran is torn down at once.
    void destroyedWithoutRunning() {
        // The exit line goes to the process's stdout, while the line about the record itself goes
        // to the window's stream.
        StdCapture console(stdout);
        transmitter(0, "J CPY").reset();
        QVERIFY(console.text().contains("J CPY thread ->exited\n"));
        QVERIFY(host->out.text().contains("J CPY: Destroyed\n"));
    }

    void firstSeenTransmitter() {
        auto device = transmitter(1234);
        // These values differ from the defaults, so the read has to put each of them back for the
        // checks below to pass.
        device->qUnit = 3;
        device->showTotalizer = false;
        device->logToFile = true;
        device->readSettingsFromPC();
        QCOMPARE(device->userTag(), QString("001234"));
        QCOMPARE(int(device->qUnit) + int(device->pUnit) + int(device->tUnit), 0);
        QVERIFY(device->showTotalizer);
        QVERIFY(!device->logToFile);
        QCOMPARE(device->logIntervalIndex.load(), 0);
        // A user tag equal to the six-digit serial number adds no parenthesis to the tag.
        QCOMPARE(device->tag(), std::string("J 001234"));
        // Carries the old tag, as this line is printed before the tag changes.
        QVERIFY(host->out.text().contains("J 000000: Reading transmitter settings from PC\n"));
    }

    // Written under the group of the serial number with the exact keys, read
    // back by another record of the same transmitter; the view's own keys in
    // the group stay.
    void roundTrip() {
        store()->setValue("Transmitter 001234/Selected tab", 2);
        {
            auto device = transmitter(1234);
            device->setUserTag("Tank 3");
            device->qUnit = 4;
            device->pUnit = 9;
            device->tUnit = 2;
            device->showTotalizer = false;
            device->logToFile = true;
            device->logIntervalIndex = 11;
            device->writeSettingsToPC();
            QVERIFY(host->out.text().contains("J 000000: Writing transmitter settings to PC\n"));
        }
        auto raw = store();
        QCOMPARE(raw->childGroups(), QStringList{"Transmitter 001234"});
        raw->beginGroup("Transmitter 001234");
        QStringList keys = raw->childKeys();
        keys.sort();
        // Seven keys of the record and the one set beforehand, sorted so that the comparison does
        // not depend on the order childKeys() returns.
        QCOMPARE(keys, (QStringList{"Log data to file", "Log interval index", "P unit", "Q unit",
                                    "Selected tab", "Show totalizer", "T unit", "User tag"}));
        QCOMPARE(raw->value("User tag").toString(), QString("Tank 3"));

        auto device = transmitter(1234);
        int treeUpdates = 0;
        // Not null at the start, so that the null found later must have come from the signal; it
        // matches the null plug-in the record was made with.
        void* treePlugin = reinterpret_cast<void*>(1);
        connect(
            host->get(), &cMainWindow::updateTreeSignal, this,
            [&](void* plugin) {
                ++treeUpdates;
                treePlugin = plugin;
            },
            Qt::DirectConnection);
        device->readSettingsFromPC();
        QCOMPARE(device->userTag(), QString("Tank 3"));
        QCOMPARE(int(device->qUnit), 4);
        QCOMPARE(int(device->pUnit), 9);
        QCOMPARE(int(device->tUnit), 2);
        QVERIFY(!device->showTotalizer);
        QVERIFY(device->logToFile);
        QCOMPARE(device->logIntervalIndex.load(), 11);
        QCOMPARE(device->tag(), std::string("J 001234 (Tank 3)"));
        QCOMPARE(treeUpdates, 1);
        QVERIFY(treePlugin == nullptr);

        // The tag line only when the tag changes.
        const QString line =
            QString::asprintf("cThread @ 0x%08X: Thread tag changed from 'J 000000' to 'J 001234 (Tank 3)'\n",
                              diag::logId(reinterpret_cast<const void*>(device->id)));
        QCOMPARE(host->out.text().count(line), 1);
        // The second read arrives at the same tag, so the count stays at 1.
        device->readSettingsFromPC();
        QCOMPARE(host->out.text().count("Thread tag changed from"), 1);

        // Set back to the serial number text: no parenthesis any more.
        device->setUserTag("001234");
        device->writeSettingsToPC();
        device->readSettingsFromPC();
        QCOMPARE(device->tag(), std::string("J 001234"));
    }

    // Said, and the file replaced, only when a value differs from the
    // file's: the restore passes ask again and again with nothing changed.
    void settingsWrittenToPCOnlyWhenChanged() {
        const QString line = "J 000000: Writing transmitter settings to PC\n";
        const QString file = store()->fileName();
        // The file is replaced whole on each write: a new file, a new inode.
        const auto inode = [&file] {
            // An inode of 0 stands for a file that could not be looked up.
            struct stat status {};
            return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        auto device = transmitter(1234);
        device->writeSettingsToPC();
        QCOMPARE(host->out.text().count(line), 1);
        const ino_t written = inode();
        QVERIFY(written != 0);

        device->writeSettingsToPC();
        device->writeSettingsToPC();
        QCOMPARE(host->out.text().count(line), 1);
        QCOMPARE(inode(), written);

        device->qUnit = 2;
        device->writeSettingsToPC();
        QCOMPARE(host->out.text().count(line), 2);
        // The old file is still there while the new one is written, so the two cannot share an
        // inode number.
        QVERIFY(inode() != written);
        QCOMPARE(store()->value("Transmitter 001234/Q unit").toInt(), 2);
    }

    // The serial number has just come from the bus and the stored settings
    // of that transmitter are not read yet: what the record still holds (of
    // the unidentified one) is not written over them. Once read, changes are.
    void storedSettingsOfANewSerialNumberKept() {
        store()->setValue("Transmitter 100003/Log data to file", true);
        store()->setValue("Transmitter 100003/User tag", "Tank 3");
        store()->setValue("Transmitter 100003/Q unit", 4);
        store()->sync();
        auto device = transmitter(0);
        // Reads as the unidentified transmitter 0, so the record's settings belong to that number
        // when the new one appears.
        device->readSettingsFromPC();
        device->settings.serialNumber = 100003;
        device->writeSettingsToPC();
        QVERIFY(store()->value("Transmitter 100003/Log data to file").toBool());
        QCOMPARE(store()->value("Transmitter 100003/User tag").toString(), QString("Tank 3"));
        QCOMPARE(store()->value("Transmitter 100003/Q unit").toInt(), 4);

        // This read takes over the stored values and ties the record to 100003, after which the
        // write of a changed unit goes through.
        device->readSettingsFromPC();
        QVERIFY(device->logToFile);
        device->qUnit = 2;
        device->writeSettingsToPC();
        QCOMPARE(store()->value("Transmitter 100003/Q unit").toInt(), 2);
    }

    void unidentifiedTransmitterNotWritten() {
        // Serial number 0 means not identified yet, so the write must leave the store empty.
        transmitter(0)->writeSettingsToPC();
        QVERIFY(store()->allKeys().isEmpty());
    }

    // Indexes out of range in the file mean the first entry.
    void storedValuesConverted_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("qUnit");
        QTest::addColumn<int>("logInterval");
        QTest::addColumn<bool>("showTotalizer");

        // Cut to one byte, 260 would be 4, a valid unit; the expected 0 shows that the range is
        // tested before the value is narrowed.
        QTest::newRow("Q unit 260") << "Q unit" << QVariant(260) << 0 << 0 << true;
        QTest::newRow("Q unit -1") << "Q unit" << QVariant(-1) << 0 << 0 << true;
        QTest::newRow("Q unit 9") << "Q unit" << QVariant(9) << 9 << 0 << true;
        // 12 is the first index past the end, as roundTrip() keeps 11.
        QTest::newRow("interval 12") << "Log interval index" << QVariant(12) << 0 << 0 << true;
        QTest::newRow("interval text") << "Log interval index" << QVariant("x") << 0 << 0 << true;
        QTest::newRow("totalizer 0") << "Show totalizer" << QVariant("0") << 0 << 0 << false;
        // Qt turns text into false just for an empty string, 0 or false, so yes counts as true.
        QTest::newRow("totalizer yes") << "Show totalizer" << QVariant("yes") << 0 << 0 << true;
    }
    void storedValuesConverted() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, qUnit);
        QFETCH(int, logInterval);
        QFETCH(bool, showTotalizer);

        // The group name pads the serial number to six digits, so 42 is looked up as 000042.
        store()->setValue("Transmitter 000042/" + key, value);
        auto device = transmitter(42);
        device->readSettingsFromPC();
        QCOMPARE(int(device->qUnit), qUnit);
        QCOMPARE(device->logIntervalIndex.load(), logInterval);
        QCOMPARE(device->showTotalizer.load(), showTotalizer);
    }

    void modeNames() {
        auto device = transmitter(0);
        QCOMPARE(device->modeName(1), QString("DP"));
        QCOMPARE(device->modeName(5), QString("Flow"));
        QCOMPARE(device->modeName(6), QString("Gas flow (abs)"));
        QCOMPARE(device->modeName(12), QString("Gas flow (norm)"));
        QCOMPARE(device->modeName(7), QString("UNKNOWN"));
        // Without an argument, or with 255, the record's own mode is named. It is still 0xFF here,
        // so the answer is UNKNOWN until setMode() below.
        QCOMPARE(device->modeName(), QString("UNKNOWN"));
        device->settings.data.setMode(MODE_GAS_FLOW_NORM);
        QCOMPARE(device->modeName(255), QString("Gas flow (norm)"));
    }
};

PELVORA_TEST_MAIN_GUI(TestCJ3)
#include "tst_cj3.moc"
