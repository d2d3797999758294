// Queuing commands into a transmitter's ring: what a slot receives, which
// commands take the host's action lock, the refusals, the pressure-sensor and
// low-pass filter actions, and when a waiting caller is released.

#include "commandqueue.h"
#include "devicefixture.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// One emission of the host's actionLockSignal, as the lambda in makeDevice() records it. The texts
// are copied, but busy and status stay raw pointers, so that queuedSlot() can compare them with
// the addresses inside the ring slot; they may be read only while the device exists.
struct sLockRequest {
    QByteArray tag;
    int tagLength = 0;
    QByteArray name;
    int nameLength = 0;
    bool* busy = nullptr;
    bool* status = nullptr;
    int timeout = 0;
};

QByteArray bytes(const std::uint8_t* data, int length) {
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

// Points into data, so the array has to outlive the pointer. For an empty array Qt still gives a
// non-null pointer, to a terminating zero, so the rows without data pass a valid address with
// length 0.
const std::uint8_t* raw(const QByteArray& data) {
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// A language whose translation of one text is given by the test.
class cOneTextTranslator : public QTranslator {
  public:
    // Only the pointer to the source text is kept, so it must outlive the translator; the test
    // passes a string literal.
    cOneTextTranslator(const char* source, const QString& translation)
        : source(source), translation(translation) {}
    // A QTranslator without a loaded file reports itself as empty, and Qt does not count
    // installing an empty one as a success.
    bool isEmpty() const override { return false; }
    // The context has to match as well as the text. A null string tells Qt that there is no
    // translation here, so every other text keeps its source wording.
    QString translate(const char* context, const char* text, const char*, int) const override {
        return qstrcmp(context, "QObject") == 0 && qstrcmp(text, source) == 0 ? translation : QString();
    }

  private:
    const char* source;
    QString translation;
};

} // namespace

// Most tests work on a device whose own thread is never started, so a queued command stays in its
// slot to be examined. The tests about waiting and about executed readings use a cScriptedJ3
// instead, with a loop that plays the polling thread.
class TestCommandQueue : public QObject {
    Q_OBJECT

  public:
    // Set before a test creates anything that might read settings, so that the user's own
    // configuration is neither read nor changed. configDir is already constructed when this body
    // runs.
    TestCommandQueue() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    // Declared after host, and so destroyed before it: the device is built with a pointer to the
    // host's window.
    std::unique_ptr<cJ3> device;
    QVector<sLockRequest> lockRequests;

    void makeDevice() {
        device = std::make_unique<cJ3>(nullptr, host->get(), 1, "/dev/null", "J 000000");
        // Direct: the signal's pointers are what the host would receive.
        connect(
            host->get(), &cMainWindow::actionLockSignal, this,
            [this](char* tag, int tagLength, char* text, int textLength, bool* busy, bool* status,
                   unsigned char timeout) {
                // A QByteArray built from a char pointer ends at the first zero byte. The lengths
                // in the signal are therefore recorded independently of the texts, and a wrong one
                // shows up in the comparison.
                lockRequests.append(
                    {QByteArray(tag), tagLength, QByteArray(text), textLength, busy, status, timeout});
            },
            Qt::DirectConnection);
    }

  private slots:
    // Each test and each data row gets a new host, so no connection from an earlier makeDevice()
    // is left to record a request twice.
    void init() {
        host = std::make_unique<HostWindow>();
        lockRequests.clear();
        makeDevice();
    }
    void cleanup() {
        device.reset();
        host.reset();
    }

    void queuedSlot_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("lockName"); // empty: no action lock

        // No data given: the slot is expected to hold a default request of one byte instead.
        QTest::newRow("default request") << 8 << QByteArray() << QByteArray("\x01", 1) << "Read P1 (float)";
        QTest::newRow("given request") << 1 << QByteArray("\x00\x00\x20\x41\x6E", 5)
                                       << QByteArray("\x00\x00\x20\x41\x6E", 5) << "Write single coefficient";
        // With the row of 151 bytes this marks both sides of the size limit: 150 bytes still fit
        // into a slot.
        QTest::newRow("150 bytes") << 24 << QByteArray(150, '\x07') << QByteArray(150, '\x07')
                                   << "Write coefficient";
        // The byte 05 is handed over, yet the slot's request is expected to stay empty, and the
        // host is not asked for its lock.
        QTest::newRow("pseudo-command") << 247 << QByteArray("\x05", 1) << QByteArray() << QString();
        QTest::newRow("151 bytes refused") << 1 << QByteArray(151, '\x07') << QByteArray() << QString();
    }
    void queuedSlot() {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, request);
        QFETCH(QString, lockName);

        const bool refused = data.size() > COMMAND_DATA_SIZE;
        // A new ring is written from index 0, so the first command lands here and the write index
        // moves on to 1.
        sCommandSlot& slot = device->commandRing.ringSlots[0];
        // The caller must not wait here, as no thread would finish the command. The 7 is the
        // time-out that has to come back in the lock request.
        const bool queued = queueCommand(device.get(), static_cast<unsigned char>(command), raw(data),
                                         static_cast<unsigned short>(data.size()), false, 7);
        QCOMPARE(queued, !refused);
        QCOMPARE(int(device->commandRing.ringWrite), refused ? 0 : 1);
        QCOMPARE(slot.inUse.load(), !refused);
        if (refused) {
            QVERIFY(lockRequests.isEmpty());
            return;
        }
        QCOMPARE(int(slot.command), command);
        QCOMPARE(bytes(slot.request, slot.requestLength), request);
        QCOMPARE(int(slot.replyLength) + int(slot.status), 0);

        if (lockName.isEmpty()) {
            QVERIFY(lockRequests.isEmpty());
            return;
        }
        QCOMPARE(lockRequests.size(), 1);
        const sLockRequest& lock = lockRequests[0];
        QCOMPARE(lock.tag, QByteArray("J 000000"));
        // The eight characters of "J 000000", without the terminating zero.
        QCOMPARE(lock.tagLength, 8);
        QCOMPARE(QString::fromUtf8(lock.name), lockName);
        QCOMPARE(lock.nameLength, lock.name.size());
        QCOMPARE(lock.timeout, 7);
        // The host watches the slot itself.
        QCOMPARE(static_cast<void*>(lock.busy), static_cast<void*>(&slot.inUse));
        QCOMPARE(static_cast<void*>(lock.status), static_cast<void*>(&slot.status));
        QVERIFY(*lock.busy);
        // Finishing the slot clears inUse, and the recorded pointer sees this at once, with no
        // further signal.
        device->commandRing.finish(slot);
        QVERIFY(!*lock.busy);
    }

    // The search runs from the write index up to the last slot and does not
    // wrap, so free slots below the write index do not help.
    void busySlotsRefuse() {
        cCommandRing& ring = device->commandRing;
        // Slots 45 to the last are taken while 0 to 44 stay free. A search that wrapped round
        // would find slot 0 and queue the command.
        for (int i = 45; i < COMMAND_RING_SIZE; ++i)
            ring.ringSlots[i].inUse = true;
        ring.ringWrite = 45;
        ring.ringRead = 45;
        QVERIFY(!queueCommand(device.get(), CMD_READ_CH0_FLOAT, nullptr, 0, false, 5));
        QVERIFY(host->out.text().contains("J 000000: All buffers are busy\n"));
        // A refused command must leave the write index where it was and, as checked next, must not
        // claim one of the free slots.
        QCOMPARE(int(ring.ringWrite), 45);
        for (int i = 0; i < 45; ++i)
            QVERIFY(!ring.ringSlots[i].inUse);
        QVERIFY(lockRequests.isEmpty());
    }

    // The lock is held by a second thread, so queueCommand() has to ask for a lock its own thread
    // does not own. It must give up without touching the ring or asking the host for the action
    // lock.
    void lockHeldElsewhereRefuses() {
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            if (!device->lock(100)) return;
            held = true;
            while (!release)
                QThread::msleep(1);
            device->unlock();
        });
        QTRY_VERIFY_WITH_TIMEOUT(held, 30000);
        QVERIFY(!queueCommand(device.get(), CMD_READ_CH0_FLOAT, nullptr, 0, false, 5));
        // The holder loops until it sees this flag, so it has to be set before the join.
        release = true;
        holder.join();
        QVERIFY(device->commandRing.isEmpty());
        QVERIFY(lockRequests.isEmpty());
    }

    void pressureSensorRequest_data() {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<float>("pressure");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("line");

        const float p = 1.013f;
        QTest::newRow("zero") << 0 << 0.0f << QByteArray("\x00", 1)
                              << "J 000000: Set pressure sensor to 0.000 bar";
        // A pressure other than zero travels as the four bytes of the float in memory order,
        // followed by the sensor number; the zero row has a single byte and no float.
        QTest::newRow("pressure") << 2 << p << QByteArray(reinterpret_cast<const char*>(&p), 4) + '\x02'
                                  << "J 000000: Set pressure sensor to 1.013 bar";
    }
    void pressureSensorRequest() {
        QFETCH(int, sensor);
        QFETCH(float, pressure);
        QFETCH(QByteArray, request);
        QFETCH(QString, line);

        // The transmitter's thread does not run: the wait ends at once.
        QVERIFY(setPressureSensor(device.get(), static_cast<unsigned char>(sensor), pressure));
        const sCommandSlot& slot = device->commandRing.ringSlots[0];
        QCOMPARE(int(slot.command), int(CMD_SET_ZERO_POINT));
        QCOMPARE(bytes(slot.request, slot.requestLength), request);
        QVERIFY(host->out.text().contains(line + "\n"));
        // value(0) yields an empty record if no lock was requested, so that case fails as a
        // comparison instead of reading beyond the end.
        QCOMPARE(QString::fromUtf8(lockRequests.value(0).name), QString("Set zero point"));
    }

    void pressureSensorReportsRefusal() {
        for (sCommandSlot& slot : device->commandRing.ringSlots)
            slot.inUse = true;
        QVERIFY(!setPressureSensor(device.get(), 0, 0.0f));
    }

    void lowPassFilter_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ringFull");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("storedIndex");

        // The test starts from a stored index of 7, so a 7 in the last column means that the
        // setting was left alone, and a 3 that it was replaced.
        QTest::newRow("queued") << 1 << 3 << false << true << 3;
        QTest::newRow("index 10") << 1 << 10 << false << false << 7;
        QTest::newRow("type 0") << 0 << 3 << false << false << 7;
        // Stored all the same: the settings hold the new index even when the
        // transmitter is not written.
        QTest::newRow("ring full") << 1 << 3 << true << false << 3;
    }
    void lowPassFilter() {
        QFETCH(int, type);
        QFETCH(int, index);
        QFETCH(bool, ringFull);
        QFETCH(bool, result);
        QFETCH(int, storedIndex);

        device->settings.data.type = static_cast<std::uint8_t>(type);
        device->settings.data.lp_filter = 7;
        if (ringFull)
            for (sCommandSlot& slot : device->commandRing.ringSlots)
                slot.inUse = true;
        // The capture has to exist before the call. The line is expected on refusals too, then
        // with the old value: index 10 leaves "settings.data.lp_filter: 7".
        StdCapture stdErr(stderr);
        QCOMPARE(device->setLowPassFilter(static_cast<std::uint8_t>(index), true, false), result);
        QCOMPARE(int(device->settings.data.lp_filter), storedIndex);
        QVERIFY(stdErr.text().contains(QString("settings.data.lp_filter: %1 \n").arg(storedIndex)));
        // Only an accepted command has filled slot 0; in the other rows there is no request to
        // compare.
        if (!result || ringFull) return;
        const sCommandSlot& slot = device->commandRing.ringSlots[0];
        QCOMPARE(int(slot.command), int(CMD_WRITE_LOW_PASS_FILTER));
        // Sent last byte first: 04 32 on the wire.
        QCOMPARE(bytes(slot.request, slot.requestLength), QByteArray("\x32\x04", 2));
    }

    // The second argument decides whether the transmitter is written. Without it the call succeeds
    // on the setting alone, and nothing enters the ring.
    void setLowPassFilterWithoutSendOnlyStores() {
        device->settings.data.type = 2;
        QVERIFY(device->setLowPassFilter(9, false, false));
        QCOMPARE(int(device->settings.data.lp_filter), 9);
        QVERIFY(device->commandRing.isEmpty());
    }

    // A caller that waits is held while the ring still has its command, and
    // let go when the command is done or nothing can execute it any more.
    void waitingCaller_data() {
        QTest::addColumn<QString>("release");
        QTest::newRow("command done") << "done";
        QTest::newRow("device thread stops") << "device";
        QTest::newRow("port thread stops") << "port";
    }
    // The caller runs in a thread of its own because queueCommand() blocks when told to wait. It
    // is first shown to be held, then released in the way the row names.
    void waitingCaller() {
        QFETCH(QString, release);

        jsim::Simulator sim(portlink::linked(jsim::Options()));
        QVERIFY(sim.start());
        // While this is false the loop leaves the command in the ring, which is what keeps the
        // caller waiting.
        std::atomic<bool> consume{false};
        cScriptedJ3 transmitter(host->get(), sim.linkPath());
        transmitter.start([&](cScriptedJ3& self) {
            if (!self.openPort()) return;
            while (self.running) {
                if (consume) {
                    if (sCommandSlot* slot = self.commandRing.take()) {
                        slot->status = 1;
                        self.commandRing.finish(*slot);
                    }
                }
                QThread::msleep(1);
            }
            self.closePort();
        });
        // Without a running thread and an open port queueCommand() would return at once, and the
        // check that the caller is held would fail.
        QTRY_VERIFY_WITH_TIMEOUT(transmitter.canExecuteCommands(), 30000);

        std::atomic<bool> returned{false};
        std::atomic<bool> result{false};
        std::thread caller([&] {
            result = queueCommand(&transmitter, CMD_READ_P1_FLOAT, nullptr, 0, true, 5);
            returned = true;
        });
        // Also when a check fails: the caller is let go and joined.
        const auto joinCaller = qScopeGuard([&] {
            // Stopping comes before joining: it releases a caller that is still waiting, whereas a
            // join on its own could block forever.
            transmitter.stopAndWait();
            caller.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!transmitter.commandRing.isEmpty(), 30000);
        // The command is in the ring by now; the pause gives a caller that wrongly does not wait
        // time to return and be noticed.
        QTest::qWait(50);
        QVERIFY(!returned);

        cSerial* port = transmitter.port.load();
        if (release == "done")
            consume = true;
        else if (release == "device")
            transmitter.stopAndWait();
        else
            port->close();
        QTRY_VERIFY_WITH_TIMEOUT(returned, 60000);
        // True in all three rows: the result says that the command was queued, not that it was
        // executed. When the thread or the port stops, the command is still in the ring.
        QVERIFY(result);
        QCOMPARE(transmitter.commandRing.isEmpty(), release == "done");
    }

    // P1 and P2 are read afresh, one after the other, before the mean is
    // taken; a reading that fails leaves an old value, and the mean says so.
    void readMeanPressure_data() {
        QTest::addColumn<bool>("p2Fails");
        QTest::addColumn<float>("mean");
        // The loop delivers 2 for P1 and 1 for P2, which gives (2 + 1) / 2 = 1.5. If P2 fails, its
        // old 9 remains and the mean is (2 + 9) / 2 = 5.5.
        QTest::newRow("both read") << false << 1.5f;
        QTest::newRow("P2 failed") << true << 5.5f;
    }
    void readMeanPressure() {
        QFETCH(bool, p2Fails);
        QFETCH(float, mean);

        jsim::Simulator sim(portlink::linked(jsim::Options()));
        QVERIFY(sim.start());
        // Filled by the transmitter's thread and read by the test only after readMeanPressure()
        // has returned, when both commands are finished.
        QVector<int> executed;
        cScriptedJ3 transmitter(host->get(), sim.linkPath());
        transmitter.settings.data.channels[CHANNEL_P1] = 9.0f;
        transmitter.settings.data.channels[CHANNEL_P2] = 9.0f;
        transmitter.start([&](cScriptedJ3& self) {
            if (!self.openPort()) return;
            while (self.running) {
                if (self.lock(100)) {
                    if (sCommandSlot* slot = self.commandRing.take()) {
                        executed.append(slot->command);
                        const bool p1 = slot->command == CMD_READ_P1_FLOAT;
                        slot->status = p1 || !p2Fails ? 1 : 0;
                        // The first request byte is the index of the channel. The value and the
                        // status must be in place before finish(), which lets the waiting caller
                        // go on to read them.
                        if (slot->status) self.settings.data.channels[slot->request[0]] = p1 ? 2.0f : 1.0f;
                        self.commandRing.finish(*slot);
                    }
                    self.unlock();
                }
                QThread::msleep(1);
            }
            self.closePort();
        });
        QTRY_VERIFY_WITH_TIMEOUT(transmitter.canExecuteCommands(), 30000);
        // Starts as the opposite of the expected answer, so the test fails if readMeanPressure()
        // does not set it.
        bool fresh = p2Fails;
        QCOMPARE(transmitter.readMeanPressure(&fresh), mean);
        QCOMPARE(fresh, !p2Fails);
        QCOMPARE(executed, (QVector<int>{CMD_READ_P1_FLOAT, CMD_READ_P2_FLOAT}));
    }

    // A translation is filled in only when its placeholders are the source's:
    // it is never used as a format.
    void translatedFormats_data() {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QString() << "Failed to write P1 gain (coefficient 065)";
        QTest::newRow("same placeholders") << "Schreiben von %s (Koeffizient %03u) fehlgeschlagen"
                                           << "Schreiben von P1 gain (Koeffizient 065) fehlgeschlagen";
        QTest::newRow("other placeholders") << "Schreiben von %s%s%n (Koeffizient %03u) fehlgeschlagen"
                                            << "Failed to write P1 gain (coefficient 065)";
        // The same placeholders in another order are rejected as well: the arguments are filled in
        // by position, so %03u would receive "P1 gain". The text then falls back to the source.
        QTest::newRow("placeholders swapped") << "Koeffizient %03u (%s) nicht geschrieben"
                                              << "Failed to write P1 gain (coefficient 065)";
    }
    void translatedFormats() {
        QFETCH(QString, translation);
        QFETCH(QString, text);
        const char* source = "Failed to write %s (coefficient %03u)";
        cOneTextTranslator translator(source, translation);
        if (!translation.isEmpty()) QCoreApplication::installTranslator(&translator);
        // The arguments are finished texts, so "065" simply takes the place of %03u and no number
        // is formatted.
        QCOMPARE(trFormat(source, {"P1 gain", "065"}), text);
        // The translator is a local object and must not stay in effect for later tests. In the row
        // that installed none, this call changes nothing.
        QCoreApplication::removeTranslator(&translator);
    }

    // No port: nothing will execute the command, so the caller does not wait.
    void runningWithoutPortDoesNotWait() {
        cScriptedJ3 transmitter(host->get(), "/dev/null");
        // The thread runs but never opens a port, so running becomes true while commands still
        // cannot be executed.
        transmitter.start([](cScriptedJ3& self) { self.idle(); });
        QTRY_VERIFY_WITH_TIMEOUT(transmitter.running, 30000);
        // Called with waiting switched on, from the test's own thread: a caller held here would
        // hang the test. The command is accepted and stays in the ring.
        QVERIFY(queueCommand(&transmitter, CMD_READ_P1_FLOAT, nullptr, 0, true, 5));
        QVERIFY(!transmitter.commandRing.isEmpty());
    }
};

PELVORA_TEST_MAIN_GUI(TestCommandQueue)
#include "tst_commandqueue.moc"
