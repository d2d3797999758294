#pragma once
// cSampleRing: the newest samples of one plot graph, at most `capacity`,
// oldest dropped first. Values are kept as float. Samples come evenly spaced
// (one per refresh), so the time of a kept sample follows from its position:
// only the first and the newest time are stored. The smallest and the
// largest value are kept up to date; only dropping an extreme forces a
// rescan, done once when the bounds are next asked for, and over the bounds
// of whole blocks of storage rather than over every sample. Where in each
// block (and in each of its small sub-blocks) the extremes lie is kept too,
// so that the extremes of any stretch cost a few dozen looks, not one per
// sample: a plot reduces a day of samples to its pixel columns on every draw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class cSampleRing {
  public:
    // Empties the ring; a new capacity takes effect at once.
    void reset(int capacity);
    void clear();
    void append(double x, float y);

    int capacity() const { return cap; }
    int size() const { return count; }
    bool empty() const { return count == 0; }
    // Index 0 is the oldest kept sample.
    float value(int index) const { return values[static_cast<std::size_t>(storagePosition(index))]; }
    double time(int index) const { return newestX - (count - 1 - index) * step(); }
    // Indexes of the smallest and the largest value in [first, last), the
    // earliest of equals; `first` must be below `last`.
    void extremes(int first, int last, int& lowAt, int& highAt) const;
    // Smallest and largest kept value; undefined on an empty ring.
    float minValue() const;
    float maxValue() const;

  private:
    // A block of kBlock storage positions: its extremes over what the writer
    // has written since it last entered the block at its start, and their
    // places (offsets within the block). Kept together, so that a new sample
    // touches one entry here and one in `fine` besides its own place: a plot
    // window of a day is far larger than the caches, and every refresh of
    // every transmitter appends to each of its graphs.
    struct sBlock {
        float low;
        float high;
        std::uint16_t lowAt;
        std::uint16_t highAt;
    };
    // The same for blocks of kFine positions, whose values lie close to the
    // newest sample and are read from the storage itself.
    struct sFineBlock {
        std::uint8_t lowAt;
        std::uint8_t highAt;
    };

    void rescan() const;
    int blockEnd(int position) const;
    // Storage position of logical index `index` (0 = oldest).
    int storagePosition(int index) const {
        const int position = head + index;
        return position < cap ? position : position - cap;
    }
    // Extremes over the storage positions [from, to), none of them holding
    // the oldest and the newest sample side by side; lo and hi come in as the
    // extremes so far, positions as storage positions.
    void extremesOfStorage(int from, int to, float& lo, int& lowPos, float& hi, int& highPos) const;
    double step() const {
        return appended > 1 ? (newestX - firstX) / static_cast<double>(appended - 1) : 0.0;
    }

    // Left uninitialised so that a large window costs memory only as it fills.
    std::unique_ptr<float[]> values;
    static constexpr int kBlock = 1024;
    static constexpr int kFine = 32;
    std::vector<sBlock> blocks;
    std::vector<sFineBlock> fineBlocks;
    int cap = 0;
    int head = 0;
    int count = 0;
    long long appended = 0;
    double firstX = 0;
    double newestX = 0;
    mutable float low = 0;
    mutable float high = 0;
    mutable bool boundsStale = false;
};
