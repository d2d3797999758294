// Commands from the ring, executed by the polling thread against the
// simulator: the coefficient write with its schedule and what follows it, a
// write the transmitter refuses, the configuration write and the change of
// bus address.

#include "commandqueue.h"
#include "crc16.h"
#include "devicefixture.h"
#include "jsim/simulator.h"
#include "pollingfixture.h"
#include "portlink.h"
#include "ptybus.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <cstring>
#include <functional>
#include <mutex>

namespace {

struct sPopup {
    int icon;
    QString title;
    QString text;
};

QByteArray coefficientWriteFrame(std::uint8_t address, int number, float value) {
    QByteArray request(reinterpret_cast<const char*>(&value), 4);
    request.append(char(number));
    return frame(address, 0x1F, request);
}

// A transmitter of class 5 answering its start-up, its channel readings
// (with `channelStatus`), the low-pass filter and, when `writeReply` is not
// negative, coefficient writes with that byte; zero points it refuses with the
// code 3 in its reply byte (not with an exception).
Bytes transmitterReply(const Bytes& request, std::uint8_t group, std::uint8_t channelStatus, int writeReply) {
    if (request.size() < 4) return {};
    Bytes reply{request[0], request[1]};
    switch (request[1]) {
    case 0x30:
        reply.insert(reply.end(), {5, group, 0x0A, 0x05, 64, 0});
        break;
    case 0x20:
        reply.push_back(0x52);
        break;
    case 0x21:
        reply.push_back(0);
        break;
    case 0x1F:
        if (writeReply < 0) return {};
        reply.push_back(static_cast<unsigned char>(writeReply));
        break;
    case 0x42:
        reply.push_back(request[0]);
        break;
    case 0x45:
        reply.insert(reply.end(), {0x00, 0x01, 0xE2, 0x40});
        break;
    case 0x1E:
        reply.insert(reply.end(), {0x3F, 0x80, 0x00, 0x00});
        break;
    case 0x64:
        reply.insert(reply.end(), {0x00, 0x00, 0x05, 0x00, 0x00});
        break;
    case 0x49:
        reply.insert(reply.end(), {0x42, 0xC8, 0x00, 0x00, channelStatus});
        break;
    case 0x5F:
        reply.push_back(3);
        break;
    default:
        return {};
    }
    const std::uint16_t crc = crc16(reply.data(), reply.size());
    reply.push_back(static_cast<unsigned char>(crc >> 8));
    reply.push_back(static_cast<unsigned char>(crc & 0xFF));
    return reply;
}

Bytes refusingTransmitter(const Bytes& request) {
    return transmitterReply(request, 12, 0, -1);
}

// Its readings carry the status 2, which as an error code would read
// "Incorrect parameters".
Bytes silentOnWrites(const Bytes& request) {
    return transmitterReply(request, 12, 2, -1);
}

// Group 20, which writes 16 coefficients, all of them refused with the code 2.
Bytes refusingWrites(const Bytes& request) {
    return transmitterReply(request, 20, 0, 2);
}

} // namespace

class TestCommandExecution : public QObject {
    Q_OBJECT

  public:
    TestCommandExecution() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cRecordingPlugin> plugin;
    std::unique_ptr<StreamCapture> simTrace;
    std::unique_ptr<jsim::Simulator> sim;
    std::unique_ptr<cJ3> device;
    std::mutex popupMutex;
    QVector<sPopup> popups;
    int mark = 0;

    // A transmitter past its start-up, in its channel round.
    void startPolling(const jsim::TransmitterConfig& config, const jsim::Faults& faults = {}) {
        simTrace = std::make_unique<StreamCapture>();
        jsim::Options options;
        options.transmitters.push_back(config);
        options.verbose = true;
        options.log = simTrace->file();
        options.linkPath = portlink::next();
        sim = std::make_unique<jsim::Simulator>(options);
        QVERIFY(sim->start());
        device = std::make_unique<cJ3>(plugin.get(), host->get(), config.address, sim->linkPath().c_str(),
                                       "J 000000");
        device->pollPause = [](int) {};
        // The simulator may answer late on a loaded machine: not a lost transmitter.
        device->leastReplyTimeoutMs = 1500;
        device->startHandler(THREAD_HANDLER, device.get(), "");
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 20000);
        sim->setFaults(faults);
        mark = busBytes(simTrace->text()).size();
    }

    QByteArray sentSinceMark() { return busBytes(simTrace->text()).mid(mark); }

    // Edits the transmitter's settings as the setup page does: a copy taken
    // and handed back under the transmitter's lock.
    void editSettings(const std::function<void(sTransmitterSettings&)>& edit) {
        QVERIFY(device->lock(100));
        sTransmitterSettings copy = device->settings;
        device->unlock();
        edit(copy);
        QVERIFY(device->setSettings(&copy));
    }

    QVector<sPopup> popupsNow() {
        std::lock_guard<std::mutex> guard(popupMutex);
        return popups;
    }

  private slots:
    void init() {
        QSettings("Varnholt", "Pelvora J plugin").clear();
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cRecordingPlugin>(host->get());
        popups.clear();
        connect(
            host->get(), &cMainWindow::popupSignal, this,
            [this](int icon, QString title, QString text, int, int, int) {
                std::lock_guard<std::mutex> guard(popupMutex);
                popups.append({icon, title, text});
            },
            Qt::DirectConnection);
    }
    void cleanup() {
        device.reset();
        sim.reset();
        plugin.reset();
        host.reset();
    }

    // The write schedule of the group, then the low-pass filter, then the
    // transmitter is identified and read again.
    void coefficientWrite_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QVector<int>>("numbers");
        QTest::newRow("group 12") << 12 << QVector<int>{68, 69};
        QTest::newRow("group 20") << 20 << QVector<int>{53,  68,  69,  70,  71,  72,  73,  100,
                                                        101, 102, 103, 104, 105, 106, 107, 110};
    }
    void coefficientWrite() {
        QFETCH(int, group);
        QFETCH(QVector<int>, numbers);

        jsim::TransmitterConfig config;
        config.group = static_cast<std::uint8_t>(group);
        startPolling(config);
        editSettings([](sTransmitterSettings& s) {
            setCoefficientValue(s.data, 53, 7.5f);
            setCoefficientValue(s.data, 68, 1.25f);
            setCoefficientValue(s.data, 69, 2.5f);
            setCoefficientValue(s.data, 100, 9.0f);
            setCoefficientValue(s.data, 101, 3.0f);
            s.data.lp_filter = 9;
        });
        QVERIFY(device->lock(100));
        sTransmitterData expectedData = device->settings.data;
        device->unlock();
        setCoefficientValue(expectedData, 100, 0.0f);
        setCoefficientValue(expectedData, 102, 7.5f);
        setCoefficientValue(expectedData, 103, 0.0f);
        setCoefficientValue(expectedData, 107, 30.0f);

        QByteArray expected;
        for (int number : numbers)
            expected += coefficientWriteFrame(1, number, coefficientValue(expectedData, number));
        expected += frame(1, 0x21, QByteArray("\x92\x04", 2)) + frame(1, 0x30);

        QVERIFY(queueCommand(device.get(), CMD_WRITE_COEFFICIENTS, nullptr, 0, false, 255));
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(expected), 20000);
        // Only channel readings went before it.
        const QByteArray before = sentSinceMark().left(sentSinceMark().indexOf(expected));
        for (int i = 0; i < before.size(); i += 5)
            QCOMPARE(int(before[i + 1]), 0x49);

        const jsim::TransmitterState state = sim->transmitter(0);
        for (int number : numbers)
            QCOMPARE(state.coefficient(static_cast<std::uint8_t>(number)),
                     coefficientValue(expectedData, number));
        QCOMPARE(int(state.filterIndex()), 9);
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 20000);
        QVERIFY(device->online);
        QVERIFY(!device->writingCoefficients);
        // Each write in the log as the transmitter took it, the filter last.
        const QString log = host->out.text();
        QCOMPARE(log.count("J 123456: Saving: written: "), numbers.size() + 1);
        QVERIFY(log.indexOf("J 123456: Saving: written: Low-pass filter\n") >
                log.lastIndexOf(QString::asprintf("(coefficient %03d)\n", numbers.last())));
    }

    // A write refused at each of its four tries: the tries are logged, the
    // last one is shown with the transmitter's error text, the thread gives
    // up and asks for a reload, and the last message names what the schedule
    // has not written, the refused write with why.
    void refusedCoefficientWrite() {
        jsim::Faults faults;
        faults.exceptions[0x1F] = 2;
        startPolling(jsim::TransmitterConfig{}, faults);
        QVERIFY(queueCommand(device.get(), CMD_WRITE_COEFFICIENTS, nullptr, 0, false, 255));
        // Every unanswered try of a write waits its whole time-out.
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 120000);

        const QByteArray write = coefficientWriteFrame(1, 53, coefficientValue(device->settings.data, 53));
        QCOMPARE(sentSinceMark().count(write), 4);
        QVERIFY(sentSinceMark().endsWith(write));
        QVector<sPopup> shown = popupsNow();
        QCOMPARE(shown.size(), 2);
        const sPopup cut = shown.takeLast();
        QCOMPARE(cut.icon, 3);
        QCOMPARE(cut.title, QString("J 123456: Critical"));
        QVERIFY2(cut.text.startsWith(
                     "Saving was cut short: these settings were not written to the transmitter:"
                     "<br>SQRT function threshold (coefficient 053): Incorrect parameters (code 02)"
                     "<br>Anolog output offset (coefficient 068)<br>") &&
                     cut.text.endsWith("(coefficient 110)<br>Low-pass filter"),
                 qPrintable(cut.text));
        QCOMPARE(shown[0].icon, 3);
        QCOMPARE(shown[0].title, QString("J 123456: Critical"));
        QCOMPARE(shown[0].text, QString("Failed to write SQRT function threshold (coefficient 053)"
                                        "<br>Error: Incorrect parameters (code 02)"));
        QCOMPARE(
            host->out.text().count("J 123456: Failed to write SQRT function threshold (coefficient 053): "
                                   "Incorrect parameters (code 02)\n"),
            4);
        QVERIFY(host->out.text().contains("J 123456: A fatal error has occurred, giving up\n"));
        QVERIFY(device->connectionLost);
        // At the address it was read at.
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands().value(2).left(2), QByteArray("\x0F\x01", 2), 30000);
    }

    // A write that brings no reply is told as unanswered, with no error code:
    // not one left from the reply of an earlier exchange, and the dump shows
    // no bytes received. The transmitter may have taken it all the same:
    // it is not told as one it did not take.
    void unansweredWriteNamesNoOldError() {
        PtyBus bus;
        bus.setResponder(&silentOnWrites);
        bus.setDefault({PtyBus::Behaviour::Answer, {}, 0});
        QVERIFY(bus.isOpen());
        const auto stopTransmitter = qScopeGuard([this] { device.reset(); });
        device = std::make_unique<cJ3>(plugin.get(), host->get(), 1, bus.portName().c_str(), "J 000000");
        device->pollPause = [](int) {};
        // The bus may answer late on a loaded machine: not a lost transmitter.
        device->leastReplyTimeoutMs = 1500;
        device->startHandler(THREAD_HANDLER, device.get(), "");
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        host->err.clear();

        QVERIFY(queueCommand(device.get(), CMD_WRITE_COEFFICIENTS, nullptr, 0, false, 255));
        // Every unanswered try of a write waits its whole time-out.
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 120000);
        QVector<sPopup> shown = popupsNow();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.takeLast().text,
                 QString("Saving was cut short: these settings were not written to the transmitter:<br>"
                         "Anolog output gain (coefficient 069)<br>Low-pass filter<br>"
                         "These settings were sent, but the transmitter did not answer; it may have taken them:"
                         "<br>Anolog output offset (coefficient 068): no answer"));
        QVERIFY(host->out.text().contains("J 123456: Saving was cut short; written: -; maybe written (sent, not "
                                          "answered): Anolog output offset (coefficient 068): no answer; not "
                                          "written: Anolog output gain (coefficient 069), Low-pass filter\n"));
        QCOMPARE(shown[0].text,
                 QString("Failed to write Anolog output offset (coefficient 068)<br>Error: no answer"));
        QVERIFY(host->err.text().contains("RX DATA (000 bytes"));
        QVERIFY(!host->err.text().contains("RX DATA (005 bytes"));
    }

    // A unit chosen just as the transmitter has been identified again (as
    // opening its setup asks for) is stored under its serial number. The
    // test learns of the new identification from the bus alone, as a view
    // may: what the polling thread wrote then must be read under its lock.
    void unitStoredJustAfterIdentifiedAgain() {
        startPolling(jsim::TransmitterConfig{});
        QTRY_COMPARE_WITH_TIMEOUT(device->pcSettingsSerial.load(), 123456u, 20000);
        constexpr unsigned char identifyAgain = 251;
        QVERIFY(queueCommand(device.get(), identifyAgain, nullptr, 0, false, 0));
        // A request after the serial number's: its reply has been taken in.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const QVector<std::uint8_t> codes = functionCodes(sentSinceMark());
                const int at = int(codes.indexOf(0x45));
                return at >= 0 && at + 1 < codes.size();
            }(),
            20000);
        device->qUnit = 7;
        device->writeSettingsToPC();
        QCOMPARE(QSettings("Varnholt", "Pelvora J plugin").value("Transmitter 123456/Q unit").toInt(), 7);
    }

    // What the transmitter took of a Save, and what it may have taken, is in
    // the log as soon as each write's result is known, once, well before the
    // Save ends: an end of the program that cuts the Save short still leaves it.
    void eachWriteIsLoggedAsSoonAsKnown() {
        jsim::Faults faults;
        faults.silentCoefficients = {69};
        jsim::TransmitterConfig config;
        // Its schedule writes 068 and 069.
        config.group = 12;
        startPolling(config, faults);
        QVERIFY(queueCommand(device.get(), CMD_WRITE_COEFFICIENTS, nullptr, 0, false, 255));
        // Every unanswered try of a write waits its whole time-out.
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 120000);
        const QString log = host->out.text();
        const QString written = "J 123456: Saving: written: Anolog output offset (coefficient 068)\n";
        const QString maybe =
            "J 123456: Saving: maybe written (sent, not answered): Anolog output gain (coefficient 069)\n";
        const int cut =
            int(log.indexOf("J 123456: Saving was cut short; written: Anolog output offset "
                            "(coefficient 068); maybe written (sent, not answered): Anolog output "
                            "gain (coefficient 069): no answer; not written: Low-pass filter\n"));
        QVERIFY2(cut >= 0, qPrintable(log.right(3000)));
        QCOMPARE(log.count(written), 1);
        QCOMPARE(log.count(maybe), 1);
        QVERIFY(log.indexOf(written) < log.indexOf(maybe));
        QVERIFY(log.indexOf(maybe) < cut);
        QVERIFY(!log.contains("Saving: written: Low-pass filter"));
    }

    // A transmitter that refuses every coefficient of a write: each refusal
    // has its line in the log, the user gets one warning that names them all,
    // and the sequence goes on to its end, which names them again as not
    // written.
    void refusedCoefficientsToldOnce() {
        PtyBus bus;
        bus.setResponder(&refusingWrites);
        bus.setDefault({PtyBus::Behaviour::Answer, {}, 0});
        QVERIFY(bus.isOpen());
        const auto stopTransmitter = qScopeGuard([this] { device.reset(); });
        device = std::make_unique<cJ3>(plugin.get(), host->get(), 1, bus.portName().c_str(), "J 000000");
        device->pollPause = [](int) {};
        // The bus may answer late on a loaded machine: not a lost transmitter.
        device->leastReplyTimeoutMs = 1500;
        device->startHandler(THREAD_HANDLER, device.get(), "");
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 60000);
        const size_t before = bus.requests().size();

        QVERIFY(queueCommand(device.get(), CMD_WRITE_COEFFICIENTS, nullptr, 0, false, 255));
        auto filterWritten = [&] {
            const std::vector<Bytes> seen = bus.requests();
            for (size_t i = before; i < seen.size(); ++i)
                if (seen[i].size() > 1 && seen[i][1] == 0x21) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(filterWritten(), 60000);
        // On a loaded machine the end of the Save may be told by now too:
        // the refusals are the first box, all of them in it.
        const QVector<sPopup> shown = popupsNow();
        QVERIFY2(shown.size() == 1 || shown.size() == 2, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown[0].icon, 2);
        QCOMPARE(shown[0].title, QString("J 123456: Warning"));
        QVERIFY2(shown[0].text.startsWith("J 123456: Write coefficient - refused by the transmitter:<br>"),
                 qPrintable(shown[0].text));
        // The line of the Save's end, should it be there, names them all again.
        const QString log = host->out.text();
        const QString refusals = log.left(log.indexOf("J 123456: Saving is done;"));
        for (int number : {53, 68, 69, 70, 71, 72, 73, 100, 101, 102, 103, 104, 105, 106, 107, 110}) {
            const QString named =
                QString::asprintf("(coefficient %03d): Incorrect parameters (code 02)", number);
            QVERIFY2(shown[0].text.contains(named), qPrintable(named));
            QCOMPARE(refusals.count(named), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(popupsNow().size() == 2, 60000);
        const sPopup end = popupsNow().last();
        QCOMPARE(end.icon, 2);
        QCOMPARE(end.title, QString("J 123456: Warning"));
        QVERIFY2(end.text.startsWith("Saving is done, but these settings were not written to the transmitter:"
                                     "<br>SQRT function threshold (coefficient 053): Incorrect parameters "
                                     "(code 02)<br>") &&
                     end.text.endsWith("(coefficient 110): Incorrect parameters (code 02)"),
                 qPrintable(end.text));
        QCOMPARE(end.text.count("<br>"), 16);
        QVERIFY(!device->initialising && device->online);
    }

    // The fourth byte of configuration parameter 2 is forced to 2; the
    // transmitter then has to be restarted at its address, and the reload
    // names it by its serial number: only it is taken over, and it is
    // waited for while it restarts.
    void configurationWrite() {
        startPolling(jsim::TransmitterConfig{});
        editSettings([](sTransmitterSettings& s) {
            const std::uint8_t config[5] = {0x01, 0x00, 0x05, 0x07, 0x09};
            std::memcpy(s.data.config2, config, 5);
        });
        QVERIFY(queueCommand(device.get(), CMD_WRITE_CONFIG_2, nullptr, 0, false, 5));
        QTRY_VERIFY_WITH_TIMEOUT(device->stopped, 20000);

        QVERIFY(sentSinceMark().endsWith(frame(1, 0x65, QByteArray("\x09\x02\x05\x00\x01\x02", 6))));
        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(state.config2.data()), 5),
                 QByteArray("\x01\x00\x05\x02\x09", 5));
        QVERIFY(device->restartNeeded);
        QVERIFY(!device->connectionLost);
        QVERIFY(host->out.text().contains("J 123456: Transmitter needs to be restarted\n"));
        const QByteArray name = QByteArray::fromStdString(sim->linkPath());
        const std::uint32_t serialNumber = 123456;
        const QByteArray reload = QByteArray("\x04\x01", 2) + char(name.size() + 1) + name + '\0' +
                                  QByteArray(reinterpret_cast<const char*>(&serialNumber), 4);
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands(), (QVector<QByteArray>{"\x01", "\x01", reload}), 30000);
    }

    // A write the transmitter answers with a non-zero byte is reported once,
    // on the status bar and in one warning, and the cycle goes on.
    void refusedWriteReported() {
        PtyBus bus;
        bus.setResponder(&refusingTransmitter);
        bus.setDefault({PtyBus::Behaviour::Answer, {}, 0});
        QVERIFY(bus.isOpen());
        std::mutex statusMutex;
        QStringList status;
        connect(
            host->get(), &cMainWindow::statusBarMsgSignal, this,
            [&](QString text) {
                std::lock_guard<std::mutex> guard(statusMutex);
                status << text;
            },
            Qt::DirectConnection);
        // The bus and the records above go before the transmitter otherwise.
        const auto stopTransmitter = qScopeGuard([this] { device.reset(); });
        device = std::make_unique<cJ3>(plugin.get(), host->get(), 1, bus.portName().c_str(), "J 000000");
        device->pollPause = [](int) {};
        // The bus may answer late on a loaded machine: not a lost transmitter.
        device->leastReplyTimeoutMs = 1500;
        device->startHandler(THREAD_HANDLER, device.get(), "");
        QTRY_VERIFY_WITH_TIMEOUT(!device->initialising, 20000);

        QVERIFY(setPressureSensor(device.get(), 0, 0.0f));
        QTRY_COMPARE_WITH_TIMEOUT(popupsNow().size(), 1, 30000);
        QCOMPARE(popupsNow()[0].icon, 2);
        QCOMPARE(popupsNow()[0].text, QString("J 123456: Set zero point - Incorrect data (code 03)"));
        auto statusShown = [&] {
            std::lock_guard<std::mutex> guard(statusMutex);
            return status.contains("J 123456: Set zero point - Incorrect data (code 03)");
        };
        QTRY_VERIFY_WITH_TIMEOUT(statusShown(), 30000);
        QVERIFY(device->online);
        const size_t seen = bus.requests().size();
        QVERIFY(bus.waitForRequests(seen + 2, 30000));
        QCOMPARE(popupsNow().size(), 1);
    }

    // The request goes to the current address; from the reply on the
    // transmitter is polled at its new one.
    void addressChange() {
        jsim::TransmitterConfig config;
        config.address = 7;
        startPolling(config);
        QVERIFY(queueCommand(device.get(), CMD_MODBUS_ADDRESS, reinterpret_cast<const unsigned char*>("\x0C"),
                             1, false, 5));
        QTRY_VERIFY_WITH_TIMEOUT(sentSinceMark().contains(frame(12, 0x49, QByteArray(1, 0))) ||
                                     sentSinceMark().contains(frame(12, 0x49, QByteArray(1, 1))),
                                 20000);
        const QByteArray sent = sentSinceMark();
        const int change = sent.indexOf(frame(7, 0x42, QByteArray(1, 12)));
        QVERIFY(change >= 0);
        for (int i = change + 5; i + 5 <= sent.size(); i += 5)
            QCOMPARE(int(sent[i]), 12);
        QVERIFY(device->lock(100));
        const int address = device->settings.address;
        device->unlock();
        QCOMPARE(address, 12);
        QCOMPARE(sim->transmitter(0).address, std::uint8_t(12));
        QTRY_COMPARE_WITH_TIMEOUT(popupsNow().size(), 1, 30000);
        QCOMPARE(popupsNow()[0].icon, 1);
        QCOMPARE(popupsNow()[0].text, QString("MODBUS ID changed successfully"));
        QTRY_COMPARE_WITH_TIMEOUT(plugin->commands().size(), 2, 30000);
    }
};

PELVORA_TEST_MAIN_GUI(TestCommandExecution)
#include "tst_commandexecution.moc"
