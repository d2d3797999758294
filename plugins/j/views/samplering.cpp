#include "samplering.h"

void cSampleRing::reset(int capacity) {
    const int wanted = capacity > 0 ? capacity : 0;
    if (wanted != cap) {
        values.reset(wanted > 0 ? new float[static_cast<std::size_t>(wanted)] : nullptr);
        cap = wanted;
        const std::size_t blocks = static_cast<std::size_t>((wanted + kBlock - 1) / kBlock);
        blockLow.assign(blocks, 0.0f);
        blockHigh.assign(blocks, 0.0f);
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
        head = (head + 1) % cap;
        --count;
        if (dropped <= low || dropped >= high) boundsStale = true;
    }
    const int position = (head + count) % cap;
    values[static_cast<std::size_t>(position)] = y;
    const std::size_t block = static_cast<std::size_t>(position / kBlock);
    if (position % kBlock == 0) {
        blockLow[block] = blockHigh[block] = y;
    } else {
        if (y < blockLow[block]) blockLow[block] = y;
        if (y > blockHigh[block]) blockHigh[block] = y;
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
        const int position = (head + done) % cap;
        const std::size_t block = static_cast<std::size_t>(position / kBlock);
        lo = blockLow[block] < lo ? blockLow[block] : lo;
        hi = blockHigh[block] > hi ? blockHigh[block] : hi;
        const int length = blockEnd(position) - position;
        done += length < count - done ? length : count - done;
    }
    low = lo;
    high = hi;
}

void cSampleRing::extremes(int first, int last, int& lowAt, int& highAt) const {
    lowAt = highAt = first;
    float lo = value(first);
    float hi = lo;
    // Walks the storage directly; the modulo of value() costs more than the compare.
    int position = (head + first) % cap;
    for (int i = first; i < last; ++i) {
        const float v = values[static_cast<std::size_t>(position)];
        if (v < lo) {
            lo = v;
            lowAt = i;
        } else if (v > hi) {
            hi = v;
            highAt = i;
        }
        if (++position == cap) position = 0;
    }
}

float cSampleRing::minValue() const {
    rescan();
    return low;
}

float cSampleRing::maxValue() const {
    rescan();
    return high;
}
