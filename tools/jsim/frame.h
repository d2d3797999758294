#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace jsim {

using Bytes = std::vector<std::uint8_t>;

// One bus frame as it travels: address, function code, data (most
// significant byte first), CRC high byte, CRC low byte.
struct Frame {
    std::uint8_t address = 0;
    std::uint8_t functionCode = 0;
    Bytes data;
};

Bytes encodeFrame(const Frame& frame);

// True when the last two bytes are the CRC of the bytes before them.
bool crcMatches(const std::uint8_t* bytes, std::size_t length);

// Request data lengths a transmitter accepts for a function code; empty for
// a code it does not know.
std::vector<std::size_t> requestDataLengths(std::uint8_t functionCode);

// Cuts requests out of the byte stream of the bus. Requests of a known
// function code are recognised by their length and CRC as soon as they are
// complete; anything else is judged when the line falls idle.
class FrameReader {
  public:
    void feed(const std::uint8_t* bytes, std::size_t length);
    std::optional<Frame> next();
    // The line has been quiet: the bytes left over are one frame if their
    // CRC matches (an unknown function code), else noise.
    std::optional<Frame> takeIdle();
    bool pending() const { return !buffer_.empty(); }
    std::size_t discardedBytes() const { return discarded_; }

  private:
    std::optional<Frame> take(std::size_t frameLength);
    std::deque<std::uint8_t> buffer_;
    std::size_t discarded_ = 0;
};

} // namespace jsim
