// The polling thread against the simulator on a pseudo-terminal: the start-up
// sequence byte for byte, giving up on a silent transmitter with the plug-in
// commands that follow, and a failed identification.

#include "commandqueue.h"
#include "devicefixture.h"
#include "jsim/simulator.h"
#include "lockholder.h"
#include "pollingcycle.h"
#include "pollingfixture.h"
#include "portlink.h"
#include "testmain.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

class TestPollingCycle : public QObject {
    Q_OBJECT

  public:
    TestPollingCycle() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cRecordingPlugin> plugin;
    std::unique_ptr<StreamCapture> simTrace;
    std::unique_ptr<jsim::Simulator> sim;
    std::unique_ptr<cJ3> device;
    std::mutex pauseMutex;
    QVector<int> pauses;

    // `others` share the bus with the transmitter of `config`.
    void startBus(const jsim::TransmitterConfig& config, const std::string& link = std::string(),
                  const std::vector<jsim::TransmitterConfig>& others = {}) {
        simTrace = std::make_unique<StreamCapture>();
        jsim::Options options;
        options.linkPath = link.empty() ? portlink::next() : link;
        options.transmitters.push_back(config);
        options.transmitters.insert(options.transmitters.end(), others.begin(), others.end());
        options.verbose = true;
        options.log = simTrace->file();
        sim = std::make_unique<jsim::Simulator>(options);
        QVERIFY(sim->start());
    }

    void startDevice(std::uint8_t address, const std::function<void(cJ3&)>& prepare = {}) {
        device =
            std::make_unique<cJ3>(plugin.get(), host->get(), address, sim->linkPath().c_str(), "J 000000");
        // The pace is the cycle's own business; the test does not wait for it.
        device->pollPause = [this](int ms) {
            std::lock_guard<std::mutex> guard(pauseMutex);
            pauses.append(ms);
        };
        // The simulator may answer late on a loaded machine; a transmitter
        // that falls silent is still given up, only later.
        device->leastReplyTimeoutMs = 1500;
        if (prepare) prepare(*device);
        device->startHandler(THREAD_HANDLER, device.get(), "");
    }

    // Waits for `condition` until `deadline`, which the waits of a row share:
    // a function's rows together then stay within what QtTest gives a
    // function, so that a fault is reported as a failure. (A QTRY that fails
    // waits three times its bound.)
    static bool waitFor(const std::function<bool()>& condition, const QDeadlineTimer& deadline) {
        return QTest::qWaitFor(condition, int(qMax<qint64>(deadline.remainingTime(), 1)));
    }

    // A copy of its own: a shared one would let the device thread's append
    // write the buffer the test is still reading.
    QVector<int> pausesNow() {
        std::lock_guard<std::mutex> guard(pauseMutex);
        QVector<int> copy = pauses;
        copy.detach();
        return copy;
    }

  private slots:
    void init() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cRecordingPlugin>(host->get());
        pauses.clear();
    }
    void cleanup() {
        device.reset();
        sim.reset();
        plugin.reset();
        host.reset();
    }

    void transmitterType_data() {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("type");
        QTest::newRow("6.27") << 5 << 20 << 0x061B << 1;
        QTest::newRow("6.28") << 5 << 20 << 0x061C << 2;
        QTest::newRow("13.16") << 5 << 24 << 0x0D10 << 2;
        QTest::newRow("13.17") << 5 << 24 << 0x0D11 << 3;
        QTest::newRow("group 23") << 5 << 23 << 0x0D11 << 0;
        QTest::newRow("group 12") << 5 << 12 << 0x0A05 << 0;
        QTest::newRow("class 4") << 4 << 20 << 0x061B << 0;
    }
    void transmitterType() {
        QFETCH(int, deviceClass);
        QFETCH(int, group);
        QFETCH(int, version);
        QFETCH(int, type);
        QCOMPARE(int(cPollingCycle::deriveType(static_cast<std::uint8_t>(deviceClass),
                                               static_cast<std::uint8_t>(group),
                                               static_cast<std::uint16_t>(version))),
                 type);
    }

    // Save derives 107 from the DP range: the value the transmitter holds
    // stays when it is that one but for rounding.
    void writtenRangeCopyKeepsItsBits_data() {
        QTest::addColumn<float>("c101");
        QTest::addColumn<float>("held107");
        QTest::addColumn<float>("written107");
        const float rounded = static_cast<float>(double(0.004f) * 10);
        QTest::newRow("rounded another way") << 0.004f << rounded << rounded;
        QTest::newRow("of another DP range") << 0.3f << 5.f << 0.3f * 1000.0f / 100.0f;
    }
    void writtenRangeCopyKeepsItsBits() {
        QFETCH(float, c101);
        QFETCH(float, held107);
        QFETCH(float, written107);
        sTransmitterData data{};
        initCoefficientRecords(data);
        setCoefficientValue(data, 101, c101);
        setCoefficientValue(data, 107, held107);
        QVERIFY(qFloatDistance(c101 * 1000.0f / 100.0f, held107) != 0);
        cPollingCycle::deriveWrittenCoefficients(data);
        QCOMPARE(qFloatDistance(coefficientValue(data, 107), written107), 0u);
    }

    void startUp_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<int>>("coefficients");
        QTest::addColumn<bool>("readsFilter");

        QVector<int> all, row0{68, 69};
        for (const sCoefficientDefinition& d : coefficientDefinitions)
            all << d.number;
        for (int n = 80; n <= 95; ++n)
            row0 << n;
        QTest::newRow("group 20") << 20 << 2 << all << true;
        QTest::newRow("group 12") << 12 << 0 << row0 << false;
    }
    void startUp() {
        QFETCH(int, group);
        QFETCH(int, type);
        QFETCH(QVector<int>, coefficients);
        QFETCH(bool, readsFilter);

        jsim::TransmitterConfig config;
        config.group = static_cast<std::uint8_t>(group);
        startBus(config);
        startDevice(1);
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        device->stopAndWait();

        QByteArray expected = frame(1, 0x30) + frame(1, 0x42, QByteArray(1, 0)) + frame(1, 0x45);
        for (int number : coefficients)
            expected += frame(1, 0x1E, QByteArray(1, char(number)));
        expected += frame(1, 0x64, QByteArray(1, 2)) + frame(1, 0x64, QByteArray(1, 3));
        if (readsFilter) expected += frame(1, 0x20, QByteArray(1, 4));
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
            expected += frame(1, 0x49, QByteArray(1, char(channel)));
        QCOMPARE(busBytes(simTrace->text()).left(expected.size()).toHex(' '), expected.toHex(' '));

        const sTransmitterData& data = device->settings.data;
        QCOMPARE(device->settings.serialNumber, 123456u);
        QCOMPARE(int(device->settings.address), 1);
        QCOMPARE(int(data.type), type);
        QCOMPARE(int(data.group), group);
        QCOMPARE(int(data.version), 0x0A05);
        QCOMPARE(int(data.mode()), 5);
        QCOMPARE(int(data.lp_filter), readsFilter ? 5 : 0);
        const jsim::TransmitterState state = sim->transmitter(0);
        for (int number : coefficients)
            QCOMPARE(coefficientValue(data, number), state.coefficient(static_cast<std::uint8_t>(number)));
        QCOMPARE(device->tag(), std::string("J 123456"));
        QVERIFY(host->out.text().contains(
            "J 000000: Initialising transmitter found [Class=05, Group=" + QString::asprintf("%02d", group) +
            ", Version=10.05, Bufsize=64, Status=0x00 ]"));
        QVERIFY(host->out.text().contains("J 123456: Updating plugin tree\n"));
        // The tree update during the readout, then the one of the end.
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), (QVector<QByteArray>{"\x01", "\x01"}), 30000);
        // Initialisation goes at the fast pace.
        QCOMPARE(pausesNow().value(0), 50);
        QVERIFY(pausesNow().count(50) >= coefficients.size());
    }

    // A transmitter that falls silent in the channel round: the reading is
    // tried four times, 200 ms apart, then the thread gives up and asks the
    // plug-in to remove the transmitter and to load it again, at the address
    // it read: also when it was added in non-bus mode.
    void silentTransmitterGivenUp_data() {
        QTest::addColumn<int>("addedAt");
        QTest::newRow("added at its address") << 1;
        QTest::newRow("added in non-bus mode") << 250;
    }
    void silentTransmitterGivenUp() {
        QFETCH(int, addedAt);
        const int reloadAddress = 1;

        startBus(jsim::TransmitterConfig{});
        startDevice(static_cast<std::uint8_t>(addedAt));
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        device->logToFile = true;
        jsim::Faults faults;
        faults.silentAddress = 1;
        sim->setFaults(faults);

        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 60000);
        QVERIFY(!device->online);
        QVERIFY(device->connectionLost);
        QVERIFY(host->out.text().contains("J 123456: A fatal error has occurred, giving up\n"));
        // The logging choice stays with the transmitter, for the reload.
        QVERIFY(device->logToFile);
        QVERIFY(QSettings("Varnholt", "Pelvora J plugin").value("Transmitter 123456/Log data to file").toBool());

        // The same reading four times, all unanswered: a request on its way
        // when the silence began may be the first of them. The simulator
        // counts and logs on its own thread, maybe after the give-up.
        QTRY_COMPARE_WITH_TIMEOUT(sim->statistics().unanswered, 4ul, 60000);
        const auto sent = [&] { return busBytes(simTrace->text()); };
        QTRY_VERIFY2_WITH_TIMEOUT(sent().right(4 * 5) == sent().right(5).repeated(4),
                                  sent().right(6 * 5).toHex(' ').constData(), 60000);
        const QByteArray all = sent();
        QVERIFY(all.mid(all.size() - 5 * 5, 5) != all.right(5));
        const QVector<int> p = pausesNow();
        QCOMPARE(p.mid(p.size() - 4), (QVector<int>{200, 200, 200, 200}));

        const QByteArray name = QByteArray::fromStdString(sim->linkPath());
        const std::uint32_t serialNumber = 123456;
        const QByteArray reload = QByteArray(1, 15) + char(reloadAddress) + char(name.size() + 1) + name +
                                  '\0' + QByteArray(reinterpret_cast<const char*>(&serialNumber), 4);
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), (QVector<QByteArray>{"\x01", "\x01", reload}), 30000);
    }

    // In factory setup a transmitter that falls silent is given up once and
    // the operator told once; it is looked for by its serial number at its
    // own address, where another transmitter on its bus does not answer in
    // its place, and the first reply brings it back online.
    void factorySetupKeepsLooking() {
        jsim::TransmitterConfig neighbour;
        neighbour.address = 2;
        neighbour.serialNumber = 654321;
        startBus(jsim::TransmitterConfig{}, std::string(), {neighbour});
        startDevice(1);
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        // The device's thread may tell after the function has returned.
        const auto told = std::make_shared<std::atomic<int>>(0);
        connect(
            host->get(), &cMainWindow::popupSignal, this,
            [told](int, QString title, QString text, int, int, int) {
                *told += title == "J 123456: Warning" &&
                         text == "The transmitter does not answer: its factory setup stays open, and it is "
                                 "looked for until it answers";
            },
            Qt::DirectConnection);
        device->factorySetup = true;
        jsim::Faults faults;
        faults.silentAddress = 1;
        sim->setFaults(faults);
        QTRY_VERIFY_WITH_TIMEOUT(!device->online && device->awaitingAnswer, 60000);
        const int silent = busBytes(simTrace->text()).size();
        const QByteArray look = frame(1, 0x45);
        QTRY_VERIFY_WITH_TIMEOUT(busBytes(simTrace->text()).mid(silent).count(look) >= 3, 60000);
        QVERIFY(device->running);
        QCOMPARE(host->out.text().count("J 123456: A fatal error has occurred, giving up\n"), 1);
        QCOMPARE(told->load(), 1);

        // Found again at its address, it is polled there.
        const int offline = busBytes(simTrace->text()).size();
        sim->setFaults(jsim::Faults{});
        QTRY_VERIFY_WITH_TIMEOUT(device->online, 60000);
        const QByteArray found = frame(1, 0x45) + frame(1, 0x49, QByteArray(1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(busBytes(simTrace->text()).mid(offline).contains(found), 60000);
        QCOMPARE(int(device->settings.address), 1);
        QVERIFY(!busBytes(simTrace->text()).contains(frame(250, 0x30)));
    }

    // A port whose thread has stopped (an adapter pulled out): every command
    // fails, no old reply is stored again, and the thread gives up as for a
    // silent transmitter.
    void lostPortIsAFailure() {
        startBus(jsim::TransmitterConfig{});
        startDevice(1);
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        device->port.load()->close();
        // An exchange under way when the port closed may still bring a
        // reply; from the first failure on nothing is stored.
        QTRY_VERIFY_WITH_TIMEOUT(host->err.text().contains("RX DATA (000 bytes"), 60000);
        QVERIFY(device->lock(100));
        float channels[CHANNEL_COUNT];
        std::memcpy(channels, device->settings.data.channels, sizeof channels);
        device->unlock();

        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 60000);
        QVERIFY(!device->online);
        QVERIFY(device->connectionLost);
        QCOMPARE(std::memcmp(channels, device->settings.data.channels, sizeof channels), 0);
        QVERIFY(host->out.text().contains("J 123456: A fatal error has occurred, giving up\n"));
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands().value(2).left(2), QByteArray("\x0F\x01", 2), 30000);
    }

    // Identification failing at a real address: removal only, no reload;
    // unless a thread before read it there, so that it is lost and loaded
    // again at that address.
    void identificationFailsAtItsAddress_data() {
        QTest::addColumn<uint>("readBefore");
        QTest::newRow("never read") << 0u;
        QTest::newRow("read before its loss") << 654321u;
    }
    void identificationFailsAtItsAddress() {
        QFETCH(uint, readBefore);
        startBus(jsim::TransmitterConfig{});
        // As the plug-in makes a transmitter it loads again.
        startDevice(5, [readBefore](cJ3& d) {
            d.expectedSerialNumber = readBefore;
            d.settings.serialNumber = readBefore;
        });
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped && !device->online, 60000);
        QCOMPARE(device->connectionLost.load(), readBefore != 0);
        QTRY_COMPARE_WITH_TIMEOUT(busBytes(simTrace->text()), frame(5, 0x30).repeated(4), 30000);
        QVERIFY(host->out.text().contains(
            QString::asprintf("J %06u: A fatal error has occurred, giving up\n", readBefore)));
        QVector<QByteArray> commands{"\x01"};
        if (readBefore != 0) {
            const QByteArray name = QByteArray::fromStdString(sim->linkPath());
            const std::uint32_t serialNumber = readBefore;
            commands << QByteArray(1, 15) + char(5) + char(name.size() + 1) + name + '\0' +
                            QByteArray(reinterpret_cast<const char*>(&serialNumber), 4);
        }
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), commands, 30000);
    }

    // Added in non-bus mode and lost before it told its address, it was
    // reported not found: its view goes from the tree, and it is not loaded
    // again (which would keep it, and store it, after all).
    void lostBeforeItsAddressWasRead() {
        startBus(jsim::TransmitterConfig{});
        jsim::Faults faults;
        faults.silentFunctions = {0x42};
        sim->setFaults(faults);
        startDevice(250);
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped && !device->online, 60000);
        QVERIFY(device->connectionLost);
        QCOMPARE(int(device->settings.address), 250);
        // All it asked for, once the plug-in's thread has taken it.
        QTRY_VERIFY_WITH_TIMEOUT(ringSettled(*plugin), 30000);
        QCOMPARE(plugin->commands(), QVector<QByteArray>{QByteArray("\x01")});
    }

    // The tag after the serial number is read comes from that serial
    // number's stored settings at once, not from the tag in use before.
    void tagFromTheSerialNumberRead_data() {
        QTest::addColumn<QString>("storedTag");
        QTest::addColumn<uint>("serialBefore");
        QTest::addColumn<QString>("tagBefore");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("wrongTag");
        QTest::newRow("no tag stored") << "" << 0u << ""
                                       << "J 123456"
                                       << "J 123456 (000000)";
        QTest::newRow("tag stored") << "Pump 3" << 0u << ""
                                    << "J 123456 (Pump 3)"
                                    << "J 123456 (000000)";
        QTest::newRow("another transmitter before") << "" << 654321u << "Bench"
                                                    << "J 123456"
                                                    << "J 123456 (Bench)";
    }
    void tagFromTheSerialNumberRead() {
        QFETCH(QString, storedTag);
        QFETCH(uint, serialBefore);
        QFETCH(QString, tagBefore);
        QFETCH(QString, tag);
        QFETCH(QString, wrongTag);
        {
            QSettings settings("Varnholt", "Pelvora J plugin");
            if (!storedTag.isEmpty()) settings.setValue("Transmitter 123456/User tag", storedTag);
            if (!tagBefore.isEmpty())
                settings.setValue(QString::asprintf("Transmitter %06u/User tag", serialBefore), tagBefore);
        }
        startBus(jsim::TransmitterConfig{});
        startDevice(1, [serialBefore](cJ3& d) { d.settings.serialNumber = serialBefore; });
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        QCOMPARE(QString::fromStdString(device->tag()), tag);
        QVERIFY(host->out.text().contains("' to '" + tag + "'\n"));
        QVERIFY2(!host->out.text().contains(wrongTag), qPrintable(wrongTag));
        QCOMPARE(device->userTag(), storedTag.isEmpty() ? QString("123456") : storedTag);
    }

    // A transmitter loaded again whose port is not there waits for the port,
    // looking for it about once a second, and goes on when it appears; one
    // loaded otherwise ends offline at once. A shut-down ends the wait; the
    // request that has the plug-in take the view away reaches it also when
    // the plug-in's lock is busy as the thread ends.
    void missingPortIsAwaited_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("pluginBusy");
        QTest::newRow("loaded from the dialog") << false << false << false;
        QTest::newRow("reloaded, port comes back") << true << false << false;
        QTest::newRow("reloaded, removed meanwhile") << true << true << false;
        QTest::newRow("reloaded, removed while the plug-in is busy") << true << true << true;
    }
    void missingPortIsAwaited() {
        QFETCH(bool, stored);
        QFETCH(bool, removed);
        QFETCH(bool, pluginBusy);

        QTemporaryDir folder;
        const std::string link = folder.path().toStdString() + "/ttyJ";
        device = std::make_unique<cJ3>(plugin.get(), host->get(), 1, link.c_str(), "J 000000");
        device->stored = stored;
        device->leastReplyTimeoutMs = 1500; // as startDevice: late answers are not silence
        device->startHandler(THREAD_HANDLER, device.get(), "");
        if (!stored) {
            QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 60000);
            QVERIFY(!device->online && !device->awaitingPort);
            QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), (QVector<QByteArray>{"\x01"}), 30000);
            return;
        }

        QTRY_VERIFY_WITH_TIMEOUT(device->awaitingPort, 60000);
        QVERIFY(!device->online && device->initialising && device->running);
        QVERIFY(host->out.text().contains(
            QString("J 000000: Waiting for port '%1'\n").arg(QString::fromStdString(link))));
        if (removed) {
            auto busyLock = pluginBusy ? std::make_unique<cLockHolder<cPlugin>>(*plugin) : nullptr;
            QVERIFY(queueCommand(device.get(), 247, nullptr, 0, false, 5));
            if (busyLock) {
                // Turned away at least once, then taken once the lock is free.
                QTRY_VERIFY_WITH_TIMEOUT(host->err.text().contains("J thread -> Unable to lock mutex"),
                                         60000);
                QCOMPARE(plugin->commands(), QVector<QByteArray>());
                busyLock.reset();
            }
            QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 60000);
            QVERIFY(!device->awaitingPort && !device->online);
            QVERIFY(host->out.text().contains("J 000000: Transmitter is shutting down\n"));
            QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), (QVector<QByteArray>{"\x01"}), 30000);
            return;
        }
        startBus(jsim::TransmitterConfig{}, link);
        QTRY_VERIFY_WITH_TIMEOUT(device->online && !device->initialising, 60000);
        QVERIFY(!device->awaitingPort);
        QCOMPARE(device->tag(), std::string("J 123456"));
        QVERIFY(host->out.text().contains("Port '" + QString::fromStdString(link) + "' is back\n"));
    }

    // A stored transmitter that does not answer its identification (at
    // start-up, loaded again after a loss) is not given up: it waits, offline
    // and not gone, and is asked for its serial number once every two
    // seconds, at its own address only, until it answers, then read from its
    // identification on; one looked for after a loss must answer with its
    // own serial number. Removed meanwhile, it ends without a reload.
    void silentStoredTransmitterLookedFor_data() {
        QTest::addColumn<uint>("lostSerialNumber");
        QTest::addColumn<bool>("removed");
        QTest::newRow("at start-up") << 0u << false;
        QTest::newRow("after a loss") << 123456u << false;
        QTest::newRow("removed while looked for") << 123456u << true;
    }
    void silentStoredTransmitterLookedFor() {
        QFETCH(uint, lostSerialNumber);
        QFETCH(bool, removed);
        const QDeadlineTimer row(80000);
        constexpr unsigned long silentRequests = 8;
        jsim::Faults faults;
        faults.silentFirstRequests = silentRequests;
        startBus(jsim::TransmitterConfig{});
        sim->setFaults(faults);
        startDevice(1, [lostSerialNumber](cJ3& d) {
            d.stored = true;
            d.expectedSerialNumber = lostSerialNumber;
            d.settings.serialNumber = lostSerialNumber;
        });
        QVERIFY(waitFor([this] { return bool(device->awaitingAnswer); }, row));
        QVERIFY(!device->online && !device->initialising && !device->isGone());
        QVERIFY(device->running && !device->stopped);
        const QVector<QByteArray> treeUpdateOnly{"\x01"};
        if (removed) {
            QVERIFY(queueCommand(device.get(), 247, nullptr, 0, false, 5));
            QVERIFY(waitFor([this] { return bool(device->stopped); }, row));
            QVERIFY(device->isGone() && !device->connectionLost);
            waitFor([&] { return plugin->commands() == treeUpdateOnly; }, row);
            QCOMPARE(plugin->commands(), treeUpdateOnly);
            return;
        }

        QVERIFY(waitFor([this] { return device->online && !device->initialising; }, row));
        QVERIFY(!device->awaitingAnswer);
        QCOMPARE(device->settings.serialNumber, 123456u);
        QCOMPARE(int(device->settings.address), 1);
        // Four identifications, then one look at a time until one is
        // answered, and the identification again.
        const QByteArray expected =
            frame(1, 0x30).repeated(4) + frame(1, 0x45).repeated(int(silentRequests) - 3) + frame(1, 0x30);
        QCOMPARE(busBytes(simTrace->text()).left(expected.size()).toHex(' '), expected.toHex(' '));
        QCOMPARE(pausesNow().count(2000), int(silentRequests) - 3);
        QVERIFY(!busBytes(simTrace->text()).contains(frame(250, 0x30)));
        // Only the tree update of its readout: no reload was asked for.
        waitFor([&] { return plugin->commands() == treeUpdateOnly; }, row);
        QCOMPARE(plugin->commands(), treeUpdateOnly);
    }

    // A look for a silent stored transmitter reads and writes its address
    // and serial number under its lock: while someone else holds the lock,
    // no look is made; once the lock is free, it is looked for again.
    void noLookWhileTheLockIsBusy() {
        startBus(jsim::TransmitterConfig{});
        jsim::Faults silent;
        silent.silentAddress = 1;
        sim->setFaults(silent);
        const QDeadlineTimer bound(90000);
        startDevice(1, [](cJ3& d) { d.stored = true; });
        const QByteArray look = frame(1, 0x45);
        const auto looks = [&] { return busBytes(simTrace->text()).count(look); };
        const auto turns = [this] { return pausesNow().count(2000); };
        QVERIFY(waitFor([&] { return device->awaitingAnswer && looks() >= 1; }, bound));
        {
            cLockHolder<cJ3> holder(*device);
            QVERIFY(holder.held);
            // A look under way when the lock was taken ends before the next turn.
            const int turnsBefore = turns();
            QVERIFY(waitFor([&] { return turns() >= turnsBefore + 2; }, bound));
            const int looksBefore = looks();
            QVERIFY(waitFor([&] { return turns() >= turnsBefore + 6; }, bound));
            QCOMPARE(looks(), looksBefore);
            QVERIFY(device->awaitingAnswer && !device->isGone());
        }
        sim->setFaults(jsim::Faults());
        QVERIFY(waitFor([this] { return device->online && !device->initialising; }, bound));
        QCOMPARE(int(device->settings.address), 1);
        QCOMPARE(device->settings.serialNumber, 123456u);
    }

    // A command queued while a silent stored transmitter waits for its next
    // look is answered at once, not after the pause: a removal ends the
    // search, any other command ends failed and the search goes on. The
    // pause here is far longer than any bound of the test.
    void commandQueuedDuringTheSearch_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("remove") << 247;
        QTest::newRow("read configuration parameter 2") << int(CMD_READ_CONFIG_2);
    }
    void commandQueuedDuringTheSearch() {
        QFETCH(int, command);
        const QDeadlineTimer row(60000);
        startBus(jsim::TransmitterConfig{});
        jsim::Faults silent;
        silent.silentAddress = 1;
        sim->setFaults(silent);
        startDevice(1, [](cJ3& d) {
            d.stored = true;
            d.pollPause = nullptr;
            d.lookIntervalMs = 60 * 60 * 1000;
        });
        QVERIFY(waitFor(
            [this] {
                return device->awaitingAnswer &&
                       host->out.text().contains("J 000000: Waiting for the transmitter to answer\n");
            },
            row));
        const int slot = queueCommandSlot(device.get(), std::uint8_t(command), nullptr, 0, 5);
        QVERIFY(slot >= 0);
        QVERIFY(waitFor([&] { return !device->commandRing.ringSlots[slot].inUse; }, row));
        QCOMPARE(int(device->commandRing.ringSlots[slot].status), 0);
        QCOMPARE(busBytes(simTrace->text()).count(frame(1, 0x45)), 0);
        if (command == 247) {
            QVERIFY(waitFor([this] { return bool(device->stopped); }, row));
            QVERIFY(device->isGone() && !device->connectionLost);
            QVERIFY(host->out.text().contains("J 000000: Transmitter is shutting down\n"));
        } else {
            QVERIFY(device->awaitingAnswer && device->running && !device->isGone());
        }
    }

    // A change of address whose reply is lost: the transmitter is lost at its
    // old address, and the reload is asked to look for it at the new one too.
    void unconfirmedAddressChangeLookedForAtBoth() {
        startBus(jsim::TransmitterConfig{});
        startDevice(1);
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        jsim::Faults faults;
        faults.spoiledAddressChanges = true;
        sim->setFaults(faults);
        const unsigned char newAddress = 12;
        QVERIFY(queueCommand(device.get(), CMD_MODBUS_ADDRESS, &newAddress, 1, false, 5));
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 60000);
        QCOMPARE(sim->transmitter(0).address, std::uint8_t(12));
        QCOMPARE(int(device->settings.address), 1);
        QVERIFY(device->connectionLost);
        QVERIFY(host->out.text().contains("J 123456: Change of address to 012 not confirmed\n"));

        const QByteArray name = QByteArray::fromStdString(sim->linkPath());
        const std::uint32_t serialNumber = 123456;
        const QByteArray reload = QByteArray(1, 15) + char(1) + char(name.size() + 1) + name + '\0' +
                                  QByteArray(reinterpret_cast<const char*>(&serialNumber), 4) + char(12);
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands().value(2).toHex(' '), reload.toHex(' '), 30000);
    }

    // Loaded again at its old address and looked for at the new one as well,
    // the transmitter is found where it answers with its own serial number,
    // never at the non-bus address, and is read and polled there. Another
    // transmitter answering where it is looked for is not taken for it.
    void lostTransmitterFoundWhereItAnswers_data() {
        QTest::addColumn<bool>("moved");
        QTest::newRow("at its new address") << true;
        QTest::newRow("another one at the new address") << false;
    }
    void lostTransmitterFoundWhereItAnswers() {
        QFETCH(bool, moved);
        constexpr std::uint8_t oldAddress = 1;
        constexpr std::uint8_t newAddress = 12;
        jsim::TransmitterConfig own;
        own.address = moved ? newAddress : oldAddress;
        std::vector<jsim::TransmitterConfig> others;
        if (!moved) {
            jsim::TransmitterConfig neighbour;
            neighbour.address = newAddress;
            neighbour.serialNumber = 654321;
            others.push_back(neighbour);
        }
        startBus(own, std::string(), others);
        if (!moved) {
            jsim::Faults silent;
            silent.silentAddress = oldAddress;
            sim->setFaults(silent);
        }
        startDevice(oldAddress, [](cJ3& d) {
            d.stored = true;
            d.expectedSerialNumber = 123456;
            d.settings.serialNumber = 123456;
            d.alternativeAddress = newAddress;
        });
        const std::uint8_t foundAt = moved ? newAddress : oldAddress;
        if (!moved) {
            QTRY_VERIFY_WITH_TIMEOUT(device->awaitingAnswer && sim->transmitter(1).requests >= 2, 60000);
            QVERIFY(!device->online);
            // Under the device's lock: its thread is still looking and may move it.
            QVERIFY(device->lock(30000));
            const int address = device->settings.address;
            device->unlock();
            QCOMPARE(address, int(oldAddress));
            sim->setFaults(jsim::Faults());
        }
        QTRY_VERIFY_WITH_TIMEOUT(device->online && !device->initialising, 60000);
        QCOMPARE(int(device->settings.address), int(foundAt));
        QCOMPARE(device->settings.serialNumber, 123456u);
        const QByteArray bus = busBytes(simTrace->text());
        QVERIFY(bus.contains(frame(foundAt, 0x45) + frame(foundAt, 0x30)));
        QVERIFY(!bus.contains(frame(250, 0x30)) && !bus.contains(frame(250, 0x45)));
        if (!moved) QCOMPARE(sim->transmitter(1).writes, 0ul);
    }

    // A reload adopts only the transmitter that was lost. Another one that
    // answers in its place is named once and never read; a stored one keeps
    // waiting where it was looked for, holding nothing of the other's, and
    // is asked for its own serial number there until it is removed.
    void otherTransmitterNotAdopted_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("not stored") << false;
        QTest::newRow("stored") << true;
    }
    void otherTransmitterNotAdopted() {
        QFETCH(bool, stored);
        const QDeadlineTimer row(60000);
        std::atomic<int> warnings{0};
        connect(
            host->get(), &cMainWindow::popupSignal, this,
            [&](int icon, QString, QString text, int, int, int) {
                warnings +=
                    icon == 2 &&
                    text == "Transmitter 123456 answers in place of transmitter 654321; it is not taken over";
            },
            Qt::DirectConnection);
        startBus(jsim::TransmitterConfig{});
        startDevice(250, [stored](cJ3& transmitter) {
            transmitter.expectedSerialNumber = 654321;
            transmitter.settings.serialNumber = 654321;
            transmitter.stored = stored;
        });
        const QByteArray named = frame(250, 0x30) + frame(250, 0x42, QByteArray(1, 0)) + frame(1, 0x45);
        if (stored) {
            const QByteArray look = frame(250, 0x45);
            QVERIFY(waitFor(
                [&] { return device->awaitingAnswer && busBytes(simTrace->text()).count(look) >= 3; }, row));
            QVERIFY(!device->online && !device->isGone() && device->running);
            QCOMPARE(busBytes(simTrace->text()).left(named.size() + 3 * look.size()),
                     named + look.repeated(3));
            QVERIFY(device->lock(30000));
            const sTransmitterSettings held = device->settings;
            device->unlock();
            QCOMPARE(int(held.address), 250);
            QCOMPARE(held.serialNumber, 654321u);
            QCOMPARE(int(held.data.deviceClass), 0);
            QCOMPARE(int(held.data.version), 0);
            QVERIFY(queueCommand(device.get(), 247, nullptr, 0, false, 5));
        }
        QVERIFY(waitFor([this] { return device->stopped && device->isGone(); }, row));
        QCOMPARE(warnings.load(), 1);
        const QByteArray bus = busBytes(simTrace->text());
        QVERIFY(bus.startsWith(named));
        if (!stored) QCOMPARE(bus, named);
        for (const std::uint8_t functionCode : {0x1E, 0x49, 0x4A, 0x64})
            QVERIFY2(!functionCodes(bus).contains(functionCode),
                     qPrintable(QString::number(functionCode, 16)));
        QCOMPARE(sim->transmitter(0).writes, 0ul);
        QVERIFY(!QSettings("Varnholt", "Pelvora J plugin").childGroups().contains("Transmitter 123456"));
        const QVector<QByteArray> removalOnly{"\x01"};
        waitFor([&] { return plugin->commands() == removalOnly; }, row);
        QCOMPARE(plugin->commands(), removalOnly);
    }
};

PELVORA_TEST_MAIN_GUI(TestPollingCycle)
#include "tst_pollingcycle.moc"
