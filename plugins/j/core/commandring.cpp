#include "commandring.h"

#include "wakeafterunlock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// How late a transmitter or port that stopped is seen by a waiter.
constexpr int keepWaitingLookMs = 100;
} // namespace

cCommandRing::sQueueResult cCommandRing::enqueue(std::uint8_t command, const std::uint8_t* data,
                                                 std::uint16_t length) {
    if (length > COMMAND_DATA_SIZE) return {eQueued::TooLong, -1};

    std::uint8_t start = ringWrite.load(std::memory_order_relaxed);
    if (start >= COMMAND_RING_SIZE) start = 0;
    const std::uint8_t read = ringRead.load(std::memory_order_acquire);
    int found = -1;
    for (int i = start; i < COMMAND_RING_SIZE; ++i) {
        if (!ringSlots[i].inUse.load(std::memory_order_acquire)) {
            found = i;
            break;
        }
    }
    // Filling the slot just before the read index would make the write index
    // reach it, and a full ring would look empty: its commands would never run
    // and their slots would stay busy for good.
    if (found < 0 || next(static_cast<std::uint8_t>(found)) == read) return {eQueued::Busy, -1};

    sCommandSlot& slot = ringSlots[found];
    slot.inUse.store(true, std::memory_order_relaxed);
    slot.command = command;
    if (command < COMMAND_COUNT) {
        if (data && length) {
            std::memcpy(slot.request, data, length);
            slot.requestLength = length;
        } else {
            std::memcpy(slot.request, commandTable[command].requestData, COMMAND_DATA_SIZE);
            slot.requestLength = commandTable[command].requestLength;
        }
    }
    std::memset(slot.reply, 0, sizeof slot.reply);
    slot.replyLength = 0;
    slot.status = 0;
    ringWrite.store(next(static_cast<std::uint8_t>(found)), std::memory_order_release);
    return {eQueued::Queued, found};
}

sCommandSlot* cCommandRing::take() {
    const std::uint8_t read = ringRead.load(std::memory_order_relaxed);
    if (read == ringWrite.load(std::memory_order_acquire)) return nullptr;
    ringRead.store(next(read), std::memory_order_release);
    // The ring may have run dry behind a slot that was done before.
    wakeWaiters();
    return &ringSlots[read];
}

void cCommandRing::finish(sCommandSlot& slot) {
    slot.inUse.store(false, std::memory_order_release);
    wakeWaiters();
}

void cCommandRing::wakeWaiters() {
    wakeAfterUnlock(waitMutex, drainedMore);
}

bool cCommandRing::isDrained(int slot) const {
    return isEmpty() && slot >= 0 && slot < COMMAND_RING_SIZE &&
           !ringSlots[slot].inUse.load(std::memory_order_acquire);
}

bool cCommandRing::waitUntilDrained(int slot, const std::function<bool()>& keepWaiting, int maxWaitMs) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxWaitMs);
    while (!isDrained(slot)) {
        // Asked outside the mutex: it is the caller's, and may take a lock
        // that whoever finishes a slot holds.
        if (!keepWaiting() || Clock::now() >= deadline) return isDrained(slot);
        std::unique_lock<std::mutex> lk(waitMutex);
        drainedMore.wait_until(
            lk, std::min(deadline, Clock::now() + std::chrono::milliseconds(keepWaitingLookMs)),
            [&] { return isDrained(slot); });
    }
    return true;
}
