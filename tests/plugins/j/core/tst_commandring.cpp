/*
 * Checks a fixed ring of command slots and the text tables that go with it. enqueue() fills a slot
 * at or after the write index, take() hands out the slot at the read index, and finish() frees it,
 * which releases a caller blocked in waitUntilDrained(). The tests set and read the indexes and
 * slots directly, so a state such as a write index at the last slot needs no long run of calls.
 * The last two tests add a second thread, once as the consumer and once as the waiting caller.
 */
#include "commandring.h"
#include "testmain.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

class TestCommandRing : public QObject {
    Q_OBJECT

    std::unique_ptr<cCommandRing> ring;

  private slots:
    // QtTest calls this before every test function and every data row, so each starts with both
    // indexes at 0 and no slot in use.
    void init() { ring = std::make_unique<cCommandRing>(); }

    void namesAndErrorTexts() {
        const QStringList names = translatedCommandNames();
        QCOMPARE(names.size(), COMMAND_COUNT);
        QCOMPARE(names[0], QString("Read coefficient"));
        QCOMPARE(names[3], QString("Write low-pass filter value"));
        QCOMPARE(names[25], names[3]);
        QCOMPARE(std::memcmp(&commandTable[3], &commandTable[25], sizeof(sCommand)), 0);

        const QVector<sErrorCode> codes = translatedErrorCodes();
        QCOMPARE(codes.size(), 4);
        QCOMPARE(errorText(codes, 2), QString("Incorrect parameters (code 02)"));
        // The list has four entries, so finding 32 shows that the lookup matches the code's value
        // and not its position.
        QCOMPARE(errorText(codes, 32), QString("Not initialised (code 32)"));
        QCOMPARE(errorText(codes, 4), QString("Unknown error"));
    }

    // Given data are taken as they are; none means the table's default request.
    void fillsSlot_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("default of Read P1") << 8 << QByteArray() << QByteArray("\x01", 1);
        QTest::newRow("default of Initialise is empty") << 4 << QByteArray() << QByteArray();
        // The explicit length 5 is needed because the data begin with a zero byte, at which a
        // plain C string would end.
        QTest::newRow("given data") << 19 << QByteArray("\x00\x00\x80\x3F\x02", 5)
                                    << QByteArray("\x00\x00\x80\x3F\x02", 5);
        QTest::newRow("150 bytes fit") << 24 << QByteArray(150, 'q') << QByteArray(150, 'q');
    }
    void fillsSlot() {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, request);
        sCommandSlot& slot = ring->ringSlots[0];
        // Leftovers of an earlier command: enqueue() must clear the reply, its length and the
        // status, or a caller could read an old answer as its own.
        std::memset(slot.reply, 0x33, sizeof slot.reply);
        slot.replyLength = 7;
        slot.status = 1;

        // constData() of a null QByteArray is not a null pointer, so the null that asks for the
        // default request is passed explicitly.
        const auto r =
            ring->enqueue(static_cast<std::uint8_t>(command),
                          reinterpret_cast<const std::uint8_t*>(data.isNull() ? nullptr : data.constData()),
                          static_cast<std::uint16_t>(data.size()));
        QCOMPARE(int(r.result), int(cCommandRing::eQueued::Queued));
        QCOMPARE(r.slot, 0);
        QVERIFY(slot.inUse);
        QCOMPARE(int(slot.command), command);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(slot.request), slot.requestLength), request);
        QCOMPARE(int(slot.replyLength), 0);
        QCOMPARE(int(slot.status), 0);
        QCOMPARE(int(slot.reply[0]) + int(slot.reply[149]), 0);
        QCOMPARE(int(ring->ringWrite), 1);
        QVERIFY(!ring->isEmpty());
    }

    void tooLongRefused() {
        const QByteArray data(151, 'x');
        const auto r = ring->enqueue(1, reinterpret_cast<const std::uint8_t*>(data.constData()), 151);
        QCOMPARE(int(r.result), int(cCommandRing::eQueued::TooLong));
        QCOMPARE(int(ring->ringWrite), 0);
        QVERIFY(!ring->ringSlots[0].inUse);
    }

    // The search runs from the write index to the last slot and does not wrap.
    void busyUpToLastSlotRefused() {
        // Slots 45 to 49 are taken while 0 to 44 are free, so a search that wrapped would succeed
        // with slot 0.
        ring->ringWrite = 45;
        ring->ringRead = 45;
        for (int i = 45; i < COMMAND_RING_SIZE; ++i)
            ring->ringSlots[i].inUse = true;
        QCOMPARE(int(ring->enqueue(7, nullptr, 0).result), int(cCommandRing::eQueued::Busy));
        QCOMPARE(int(ring->ringWrite), 45);
        QVERIFY(!ring->ringSlots[0].inUse);
    }

    void busySlotSkipped() {
        ring->ringSlots[0].inUse = true;
        const auto r = ring->enqueue(7, nullptr, 0);
        QCOMPARE(r.slot, 1);
        // The write index follows the slot really used: 0 is skipped, 1 is filled, 2 comes next.
        QCOMPARE(int(ring->ringWrite), 2);
    }

    void pseudoCommandKeepsRequest() {
        ring->ringSlots[0].request[0] = 0x42;
        ring->ringSlots[0].requestLength = 1;
        // Without data, 247 leaves the request already in the slot, whereas commands 8 and 4 in
        // fillsSlot get their table default.
        const auto r = ring->enqueue(247, nullptr, 0);
        QCOMPARE(r.slot, 0);
        QCOMPARE(int(ring->ringSlots[0].command), 247);
        QCOMPARE(int(ring->ringSlots[0].requestLength), 1);
    }

    void writeIndexWrapsAfterLastSlot() {
        ring->ringWrite = 49;
        ring->ringRead = 49;
        QCOMPARE(ring->enqueue(7, nullptr, 0).slot, 49);
        QCOMPARE(int(ring->ringWrite), 0);
        sCommandSlot* taken = ring->take();
        QCOMPARE(taken, &ring->ringSlots[49]);
        QCOMPARE(int(ring->ringRead), 0);
        QVERIFY(ring->isEmpty());
    }

    // A ring whose write index caught up with its read index would look empty
    // with every slot queued: the commands would never run and the ring would
    // stay busy for good. The last free slot is therefore never filled.
    void fullRingNeverLooksEmpty() {
        // With 50 slots, 49 commands fill 0 to 48; one more would wrap the write index to 0, where
        // the read index still stands.
        int queued = 0;
        while (ring->enqueue(static_cast<std::uint8_t>(CMD_READ_CH0_FLOAT), nullptr, 0).result ==
               cCommandRing::eQueued::Queued)
            ++queued;
        QCOMPARE(queued, COMMAND_RING_SIZE - 1);
        QVERIFY(!ring->isEmpty());
        int taken = 0;
        while (sCommandSlot* slot = ring->take()) {
            QCOMPARE(slot, &ring->ringSlots[taken]);
            ring->finish(*slot);
            ++taken;
        }
        QCOMPARE(taken, COMMAND_RING_SIZE - 1);
        // The read index has moved on to 49, so the slot refused before can now be filled: the
        // write index wraps to 0 and differs from it.
        QCOMPARE(ring->enqueue(7, nullptr, 0).slot, COMMAND_RING_SIZE - 1);
    }

    // The polling thread stores the reply and only then frees the slot; the
    // waiting caller sees the reply once it is released.
    void waiterReleasedWhenDone() {
        const int slotIndex = ring->enqueue(static_cast<std::uint8_t>(CMD_READ_P1_FLOAT), nullptr, 0).slot;
        std::atomic<bool> running{true};
        std::thread polling([&] {
            while (running) {
                if (sCommandSlot* slot = ring->take()) {
                    slot->reply[0] = 0x99;
                    slot->replyLength = 5;
                    slot->status = 1;
                    ring->finish(*slot);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const bool drained = ring->waitUntilDrained(
            slotIndex, [&] { return running.load(); }, 30000);
        // The thread is stopped and joined before any check, since a failing QVERIFY returns at
        // once and destroying a joinable std::thread ends the program.
        running = false;
        polling.join();
        QVERIFY(drained);
        QCOMPARE(int(ring->ringSlots[slotIndex].status), 1);
        QCOMPARE(int(ring->ringSlots[slotIndex].reply[0]), 0x99);
    }

    // Nobody takes the command; the caller is let go when the device thread stops.
    void waiterReleasedWhenThreadStops() {
        const int slotIndex = ring->enqueue(static_cast<std::uint8_t>(CMD_READ_P2_FLOAT), nullptr, 0).slot;
        std::atomic<bool> running{true};
        std::atomic<bool> returned{false};
        // Starts as true, so the false checked below can come only from waitUntilDrained().
        std::atomic<bool> drained{true};
        std::thread caller([&] {
            drained = ring->waitUntilDrained(
                slotIndex, [&] { return running.load(); }, 60000);
            returned = true;
        });
        QVERIFY(!returned);
        running = false;
        QTRY_VERIFY_WITH_TIMEOUT(returned, 60000);
        caller.join();
        QVERIFY(!drained);
        // Giving up the wait does not free the slot: its command is still queued, and only
        // finish() releases it.
        QVERIFY(ring->ringSlots[slotIndex].inUse);
    }
};

PELVORA_TEST_MAIN_CORE(TestCommandRing)
#include "tst_commandring.moc"
