#pragma once

#include "jsim/frame.h"

#include <array>
#include <cstdint>
#include <map>

namespace jsim {

// Who a simulated transmitter is. The identification reply carries class,
// group, version and buffer size; the mode is the third byte of
// configuration parameter 2.
struct TransmitterConfig {
    std::uint8_t address = 1;
    std::uint32_t serialNumber = 123456;
    std::uint8_t deviceClass = 5;
    std::uint8_t group = 20;
    std::uint16_t version = 0x0A05; // 10.05: major in the high byte
    std::uint8_t bufferSize = 64;
    std::uint8_t mode = 5;        // 1 DP, 5 flow, 6 gas flow (abs), 12 gas flow (norm)
    std::uint8_t filterIndex = 5; // low-pass filter 0-9
    // Stored coefficient values other than the defaults, by coefficient number.
    std::map<std::uint8_t, float> coefficients;
    // Stored coefficient values it takes with a new mode, as a transmitter
    // whose CH0 span depends on its mode would; by coefficient number.
    std::map<std::uint8_t, float> coefficientsInANewMode;
};

constexpr int coefficientCount = 45;
constexpr int channelCount = 6; // CH0, P1, P2, T, TOB1, TOB2

// Error codes of exception replies.
enum ErrorCode : std::uint8_t {
    unknownFunction = 1,
    incorrectParameters = 2,
    incorrectData = 3,
    notInitialised = 32,
};

struct Coefficient {
    std::uint8_t number = 0;
    float value = 0.0f;
};

struct ZeroPoint {
    unsigned count = 0; // zero-point requests received for the sensor
    bool withPressure = false;
    float pressure = 0.0f; // bar, the reading the sensor was set to
};

// Everything the transmitter stores and a test may want to look at.
struct TransmitterState {
    TransmitterConfig identity; // address and mode below are the live ones
    std::uint8_t address = 1;
    bool identified = false; // an identification request has been answered
    std::uint8_t filterByte = 0;
    std::array<std::uint8_t, 5> config2{};
    std::array<std::uint8_t, 5> config3{};
    std::array<Coefficient, coefficientCount> coefficients{};
    std::array<ZeroPoint, 3> zeroPoints{}; // sensors 0 (P1) and 2 (P2); 1 is refused
    unsigned long requests = 0;            // requests this transmitter answered
    unsigned long writes = 0;              // requests that changed its state

    std::uint8_t mode() const { return config2[2]; }
    std::uint8_t filterIndex() const { return filterByte >> 4; }
    // The stored value of coefficient `number`; NaN when it has none.
    float coefficient(std::uint8_t number) const;
    Coefficient* findCoefficient(std::uint8_t number);
    const Coefficient* findCoefficient(std::uint8_t number) const;
};

// The transmitter's answer to one request: reply data in wire order, or an
// exception with its error code.
struct Answer {
    bool exception = false;
    std::uint8_t errorCode = 0;
    Bytes data;

    static Answer error(std::uint8_t code) { return Answer{true, code, {}}; }
};

// One transmitter: answers requests from its stored state and from channel
// values that drift smoothly over time.
class Transmitter {
  public:
    explicit Transmitter(const TransmitterConfig& config);

    // `data` is the request data as it came over the wire; `seconds` the
    // simulation time, which drives the channel values.
    Answer answer(std::uint8_t functionCode, const Bytes& data, double seconds);

    // Channel reading 0-5 as the transmitter would send it now.
    float channel(int index, double seconds) const;

    const TransmitterState& state() const { return state_; }
    std::uint8_t address() const { return state_.address; }

  private:
    float rawPressure(int sensor, double seconds) const;
    float flowFraction(double seconds) const;
    Answer readChannel(std::uint8_t functionCode, const Bytes& data, double seconds);
    Answer setZeroPoint(const Bytes& data, double seconds);
    void store(const std::map<std::uint8_t, float>& values);

    TransmitterState state_;
    double phase_;
};

// Wire helpers: 32-bit values travel most significant byte first.
void appendBigEndian(Bytes& out, std::uint32_t value);
void appendFloat(Bytes& out, float value);
std::uint32_t readBigEndian(const std::uint8_t* bytes);
float readFloat(const std::uint8_t* bytes);

} // namespace jsim
