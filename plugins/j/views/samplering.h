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
    float value(int index) const { return values[static_cast<std::size_t>((head + index) % cap)]; }
    double time(int index) const { return newestX - (count - 1 - index) * step(); }
    // Indexes of the smallest and the largest value in [first, last), the
    // earliest of equals; `first` must be below `last`.
    void extremes(int first, int last, int& lowAt, int& highAt) const;
    // Smallest and largest kept value; undefined on an empty ring.
    float minValue() const;
    float maxValue() const;

  private:
    // The extremes of the blocks of `size` storage positions (with their
    // places in `lowAt` and `highAt`, offsets within the block) over what the
    // writer has written since it last entered the block at its start.
    template <int size, class Offset> struct Blocks {
        std::vector<Offset> lowAt;
        std::vector<Offset> highAt;
        void resize(int capacity);
        // The sample at `position` was just written with value `y`.
        void note(const float* values, int position, float y);
    };

    void rescan() const;
    int blockEnd(int position) const;
    // Extremes over the storage positions [from, to), none of them holding
    // the oldest and the newest sample side by side; lo and hi come in as the
    // extremes so far, positions as storage positions.
    void extremesOfStorage(int from, int to, float& lo, int& lowPos, float& hi, int& highPos) const;
    double step() const {
        return appended > 1 ? (newestX - firstX) / static_cast<double>(appended - 1) : 0.0;
    }

    // Left uninitialised so that a large window costs memory only as it fills.
    std::unique_ptr<float[]> values;
    // Bounds of each block of storage, over its samples written since the
    // writer last entered the block at its start.
    static constexpr int kBlock = 1024;
    std::vector<float> blockLow;
    std::vector<float> blockHigh;
    static constexpr int kFine = 32;
    Blocks<kBlock, std::uint16_t> coarse;
    Blocks<kFine, std::uint8_t> fine;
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
