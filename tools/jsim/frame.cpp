#include "jsim/frame.h"

#include "jsim/crc.h"

#include <algorithm>

namespace jsim {

Bytes encodeFrame(const Frame& frame) {
    Bytes out;
    out.reserve(frame.data.size() + 4);
    out.push_back(frame.address);
    out.push_back(frame.functionCode);
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    const std::uint16_t crc = crc16(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return out;
}

bool crcMatches(const std::uint8_t* bytes, std::size_t length) {
    if (length < 3) return false;
    const std::uint16_t crc = crc16(bytes, length - 2);
    return bytes[length - 2] == (crc >> 8) && bytes[length - 1] == (crc & 0xFF);
}

std::vector<std::size_t> requestDataLengths(std::uint8_t functionCode) {
    switch (functionCode) {
    case 0x1E:
        return {1}; // read coefficient: number
    case 0x1F:
        return {5}; // write coefficient: number, float
    case 0x20:
        return {1}; // read low-pass filter: selector 4
    case 0x21:
        return {2}; // write low-pass filter: selector 4, filter byte
    case 0x30:
        return {0}; // identification
    case 0x42:
        return {1}; // read (0) or write the bus address
    case 0x45:
        return {0}; // serial number
    case 0x49:
        return {1}; // float channel
    case 0x4A:
        return {1}; // integer channel
    case 0x5F:
        return {5, 1}; // zero point: sensor [, float pressure]
    case 0x64:
        return {1}; // read configuration parameter
    case 0x65:
        return {6}; // write configuration parameter
    default:
        return {};
    }
}

void FrameReader::feed(const std::uint8_t* bytes, std::size_t length) {
    buffer_.insert(buffer_.end(), bytes, bytes + length);
}

std::optional<Frame> FrameReader::take(std::size_t frameLength) {
    Frame f;
    f.address = buffer_[0];
    f.functionCode = buffer_[1];
    f.data.assign(buffer_.begin() + 2, buffer_.begin() + static_cast<std::ptrdiff_t>(frameLength - 2));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frameLength));
    return f;
}

std::optional<Frame> FrameReader::next() {
    while (buffer_.size() >= 4) {
        const auto lengths = requestDataLengths(buffer_[1]);
        if (lengths.empty()) return std::nullopt;
        bool waitForMore = false;
        for (std::size_t n : lengths) {
            const std::size_t frameLength = n + 4;
            if (buffer_.size() < frameLength) {
                waitForMore = true;
                continue;
            }
            Bytes candidate(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frameLength));
            if (crcMatches(candidate.data(), candidate.size())) return take(frameLength);
        }
        if (waitForMore) return std::nullopt;
        // No length fits: this byte cannot start a request; look for one further on.
        buffer_.pop_front();
        ++discarded_;
    }
    return std::nullopt;
}

std::optional<Frame> FrameReader::takeIdle() {
    while (!buffer_.empty()) {
        Bytes all(buffer_.begin(), buffer_.end());
        if (all.size() >= 4 && crcMatches(all.data(), all.size())) return take(all.size());
        // Noise in front of a request must not cost the request itself.
        buffer_.pop_front();
        ++discarded_;
        if (auto frame = next()) return frame;
    }
    return std::nullopt;
}

} // namespace jsim
