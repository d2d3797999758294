#pragma once
// The ring of 50 command slots through which the user interface and the
// plug-in's command thread hand commands to a transmitter's polling thread.
// Producers are serialised by the transmitter's lock; the one consumer, the
// polling thread, takes no lock: a producer fills a slot completely before it
// publishes the write index, and the consumer clears `inUse` only after it has
// stored the reply. Only to wake those waiting for the ring to run dry does
// the consumer take a mutex, for no longer than that.

#include "commandtable.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

constexpr int COMMAND_RING_SIZE = 50;

struct sCommandSlot {
    std::uint8_t command = 0;
    // Set from the moment the slot is filled until the command is done; the
    // host's action lock watches it too.
    std::atomic<bool> inUse{false};
    std::uint8_t request[COMMAND_DATA_SIZE]{};
    std::uint16_t requestLength = 0;
    std::uint8_t reply[COMMAND_DATA_SIZE]{};
    std::uint16_t replyLength = 0;
    std::uint8_t status = 0;
    std::uint16_t ticket = 0;
};

class cCommandRing {
  public:
    enum class eQueued { Queued, TooLong, Busy };
    struct sQueueResult {
        eQueued result;
        int slot; // the slot filled, -1 when nothing was queued
    };

    static std::uint8_t next(std::uint8_t index) {
        return index >= COMMAND_RING_SIZE - 1 ? 0 : static_cast<std::uint8_t>(index + 1);
    }

    // Producer side; the caller holds the transmitter's lock. Searches from the
    // write index up to the last slot (no wrap) for a free slot. A bus command
    // (0-25) takes `data` when given, else its default request from
    // commandTable; a pseudo-command keeps the slot's request as it stands.
    sQueueResult enqueue(std::uint8_t command, const std::uint8_t* data, std::uint16_t length);

    // Consumer side (the polling thread).
    bool isEmpty() const {
        return ringRead.load(std::memory_order_acquire) == ringWrite.load(std::memory_order_acquire);
    }
    // The next queued slot, read index advanced past it; null when the ring is empty.
    sCommandSlot* take();
    // Releases the slot after its reply, length, status and ticket are stored.
    void finish(sCommandSlot& slot);

    // The ring has run dry and `slot` is done.
    bool isDrained(int slot) const;
    // Waits until the ring is drained up to `slot`, `keepWaiting` says no more
    // (the transmitter's thread or its port's thread stopped), or `maxWaitMs`
    // has passed. Returns whether it was drained. Taking and finishing a slot
    // wake it; `keepWaiting` is asked every 100 ms.
    bool waitUntilDrained(int slot, const std::function<bool()>& keepWaiting, int maxWaitMs) const;

    sCommandSlot ringSlots[COMMAND_RING_SIZE];
    std::atomic<std::uint8_t> ringWrite{0};
    std::atomic<std::uint8_t> ringRead{0};

  private:
    void wakeWaiters();

    // Held only to sleep and to wake: never while doing anything else.
    mutable std::mutex waitMutex;
    mutable std::condition_variable drainedMore;
};
