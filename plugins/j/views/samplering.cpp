#include "samplering.h"

void cSampleRing::reset(int capacity) {
    const int wanted = capacity > 0 ? capacity : 0;
    if (wanted != cap) {
        values.reset(wanted > 0 ? new float[static_cast<std::size_t>(wanted)] : nullptr);
        cap = wanted;
        blocks.assign(static_cast<std::size_t>((wanted + kBlock - 1) / kBlock), sBlock{0.0f, 0.0f, 0, 0});
        fineBlocks.assign(static_cast<std::size_t>((wanted + kFine - 1) / kFine), sFineBlock{0, 0});
    }
    clear();
}

void cSampleRing::clear() {
    head = 0;
    count = 0;
    appended = 0;
    boundsStale = false;
}

void cSampleRing::append(double x, float y) {
    if (cap == 0) return;
    if (count == cap) {
        const float dropped = values[static_cast<std::size_t>(head)];
        head = head + 1 < cap ? head + 1 : 0;
        --count;
        // The same value in as out leaves the bounds as they were: so it goes
        // for the level lines, which would otherwise be scanned every time.
        if (dropped != y && (dropped <= low || dropped >= high)) boundsStale = true;
    }
    const int position = storagePosition(count);
    values[static_cast<std::size_t>(position)] = y;

    // Strict comparisons, so that the earliest of equal values stays.
    sBlock& block = blocks[static_cast<std::size_t>(position / kBlock)];
    const int offset = position % kBlock;
    if (offset == 0) {
        block = sBlock{y, y, 0, 0};
    } else {
        if (y < block.low) {
            block.low = y;
            block.lowAt = static_cast<std::uint16_t>(offset);
        }
        if (y > block.high) {
            block.high = y;
            block.highAt = static_cast<std::uint16_t>(offset);
        }
    }
    sFineBlock& fine = fineBlocks[static_cast<std::size_t>(position / kFine)];
    const int fineOffset = position % kFine;
    if (fineOffset == 0) {
        fine = sFineBlock{0, 0};
    } else {
        const float* start = values.get() + (position - fineOffset);
        if (y < start[fine.lowAt]) fine.lowAt = static_cast<std::uint8_t>(fineOffset);
        if (y > start[fine.highAt]) fine.highAt = static_cast<std::uint8_t>(fineOffset);
    }

    ++count;
    if (appended == 0) firstX = x;
    ++appended;
    newestX = x;
    if (count == 1 && !boundsStale) {
        low = high = y;
    } else if (!boundsStale) {
        if (y < low) low = y;
        if (y > high) high = y;
    }
}

int cSampleRing::blockEnd(int position) const {
    const int end = (position / kBlock + 1) * kBlock;
    return end < cap ? end : cap;
}

void cSampleRing::rescan() const {
    if (!boundsStale) return;
    boundsStale = false;
    if (count == 0) return;
    // The oldest samples share their block with dropped ones: read them one
    // by one up to the block's end.
    float lo = value(0);
    float hi = lo;
    int done = blockEnd(head) - head;
    if (done > count) done = count;
    for (int i = 0; i < done; ++i) {
        const float v = values[static_cast<std::size_t>(head + i)];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    // Every later block starts at its first live sample and ends at its last
    // written one, which is just what its bounds cover.
    while (done < count) {
        const int position = storagePosition(done);
        const sBlock& block = blocks[static_cast<std::size_t>(position / kBlock)];
        lo = block.low < lo ? block.low : lo;
        hi = block.high > hi ? block.high : hi;
        const int length = blockEnd(position) - position;
        done += length < count - done ? length : count - done;
    }
    low = lo;
    high = hi;
}

void cSampleRing::extremesOfStorage(int from, int to, float& lo, int& lowPos, float& hi, int& highPos) const {
    const float* v = values.get();
    auto take = [&](int low, int high) {
        if (v[low] < lo) {
            lo = v[low];
            lowPos = low;
        }
        if (v[high] > hi) {
            hi = v[high];
            highPos = high;
        }
    };
    // A block counts whole only when it lies inside the stretch: its
    // extremes then cover just these samples, all written since the writer
    // entered it at its start.
    auto wholeBlock = [&](int start, int size) { return start % size == 0 && start + size <= to; };
    int p = from;
    while (p < to) {
        if (wholeBlock(p, kBlock)) {
            const sBlock& block = blocks[static_cast<std::size_t>(p / kBlock)];
            take(p + block.lowAt, p + block.highAt);
            p += kBlock;
        } else if (wholeBlock(p, kFine)) {
            const sFineBlock& block = fineBlocks[static_cast<std::size_t>(p / kFine)];
            take(p + block.lowAt, p + block.highAt);
            p += kFine;
        } else {
            take(p, p);
            ++p;
        }
    }
}

void cSampleRing::extremes(int first, int last, int& lowAt, int& highAt) const {
    float lo = value(first);
    float hi = lo;
    const int start = storagePosition(first);
    int lowPos = start;
    int highPos = start;
    // In storage order, which is the samples' order unless the stretch runs
    // past the end of storage; then its beginning comes first.
    const int length = last - first;
    const int end = start + length;
    extremesOfStorage(start, end < cap ? end : cap, lo, lowPos, hi, highPos);
    if (end > cap) extremesOfStorage(0, end - cap, lo, lowPos, hi, highPos);
    auto logical = [&](int position) { return (position - head + cap) % cap; };
    lowAt = logical(lowPos);
    highAt = logical(highPos);
}

float cSampleRing::minValue() const {
    rescan();
    return low;
}

float cSampleRing::maxValue() const {
    rescan();
    return high;
}
