/*
 * Models one transmitter: the readings it gives and the settings a request can read or change.
 * answer() checks function code and length, then reads or alters state_. Readings are computed
 * afresh from the time passed in and scaled by the stored coefficients, so a coefficient write or
 * a zero point shows in the next reading. Nothing here locks; the caller must keep calls on one
 * transmitter from overlapping.
 */
#include "jsim/transmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace jsim {

namespace {

constexpr double twoPi = 6.283185307179586;

// Calibration of a 10 bar transmitter with a CH0 span of 0..1 and a maximum
// flow of 100 l/min, so that the readings and the values derived from them
// look like those of a real installation.
struct DefaultCoefficient {
    std::uint8_t number;
    float value;
};

// The numbers have gaps (73 is followed by 78), so entries are looked up by number, not by
// position.
constexpr DefaultCoefficient defaults[coefficientCount] = {
    {53, 0.004f}, {64, 0.0f},    {65, 1.0f},       {66, 0.0f},      {67, 1.0f},  {68, 4.0f},
    {69, 16.0f},  {70, 0.0f},    {71, 1.4142135f}, {72, 0.9f},      {73, 0.8f},  {78, 0.9f},
    {79, 0.1f},   {80, 0.0f},    {81, 10.0f},      {82, 0.0f},      {83, 10.0f}, {84, -20.0f},
    {85, 80.0f},  {86, -20.0f},  {87, 80.0f},      {88, -20.0f},    {89, 80.0f}, {90, 0.0f},
    {91, 1.0f},   {92, 4.0f},    {93, 20.0f},      {94, 4.0f},      {95, 20.0f}, {96, 0.0f},
    {97, 0.0f},   {98, 0.0f},    {99, 0.0f},       {100, 0.0f},     {101, 0.5f}, {102, 0.004f},
    {103, 0.0f},  {104, 100.0f}, {105, 293.15f},   {106, 1.01325f}, {107, 5.0f}, {108, 0.0f},
    {109, 0.0f},  {110, 100.0f}, {111, 0.0f},
};

// A function may accept several lengths, as the zero point does with and without a pressure.
bool lengthAccepted(std::uint8_t functionCode, std::size_t length) {
    const auto lengths = requestDataLengths(functionCode);
    return std::find(lengths.begin(), lengths.end(), length) != lengths.end();
}

// A write that was taken is acknowledged with a single zero byte.
Answer done() {
    return Answer{false, 0, {0}};
}

} // namespace

// Highest byte first: 0x12345678 is appended as 12 34 56 78. The shift must be signed, or the loop
// would not end.
void appendBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendFloat(Bytes& out, float value) {
    std::uint32_t bits;
    // Copies the bit pattern, not the number: 1.0f becomes 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(out, bits);
}

std::uint32_t readBigEndian(const std::uint8_t* bytes) {
    // Widened before shifting, since a byte would otherwise be shifted as a signed int. Four bytes
    // must be readable.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

float readFloat(const std::uint8_t* bytes) {
    const std::uint32_t bits = readBigEndian(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const Coefficient* TransmitterState::findCoefficient(std::uint8_t number) const {
    for (const auto& c : coefficients)
        if (c.number == number) return &c;
    return nullptr;
}

// The pointer leads into this state, so writing through it changes the stored coefficient; null if
// there is no such number.
Coefficient* TransmitterState::findCoefficient(std::uint8_t number) {
    for (auto& c : coefficients)
        if (c.number == number) return &c;
    return nullptr;
}

float TransmitterState::coefficient(std::uint8_t number) const {
    const Coefficient* c = findCoefficient(number);
    // NaN carries through any calculation, so a missing coefficient cannot pass for a real value.
    return c ? c->value : std::numeric_limits<float>::quiet_NaN();
}

Transmitter::Transmitter(const TransmitterConfig& config) {
    state_.identity = config;
    state_.address = config.address;
    // Index in the high four bits, 2 in the low ones: index 3 gives 0x32, and anything above 9 is
    // stored as 9.
    state_.filterByte = static_cast<std::uint8_t>(std::min<int>(config.filterIndex, 9) * 16 + 2);
    state_.config2 = {0x01, 0x00, config.mode, 0x02, 0x09};
    state_.config3 = {0x00, 0x01, 0x00, 0x00, 0x00};
    for (int i = 0; i < coefficientCount; ++i)
        state_.coefficients[i] = {defaults[i].number, defaults[i].value};
    // In DP mode CH0 gain maps the span onto the DP range instead of its root.
    if (config.mode == 1) state_.findCoefficient(71)->value = 2.0f;
    // Comes last, so configured values win over the defaults and over the gain set for the mode.
    store(config.coefficients);
    // Transmitters of one bus should not move in step.
    phase_ = (config.serialNumber % 997) * 0.37;
}

void Transmitter::store(const std::map<std::uint8_t, float>& values) {
    // Numbers the transmitter does not have are skipped without notice.
    for (const auto& [number, value] : values)
        if (Coefficient* c = state_.findCoefficient(number)) c->value = value;
}

float Transmitter::flowFraction(double t) const {
    // Stays between 0.17 and 0.83: a slow wave of one minute and a small one of seven seconds
    // around the middle.
    return static_cast<float>(0.5 + 0.3 * std::sin(twoPi * t / 60.0 + phase_) +
                              0.03 * std::sin(twoPi * t / 7.0 + 2 * phase_));
}

// Sensor 0 swings between 1.45 and 1.55. Any other number gives the second sensor, which reads
// lower by 0.067 to 0.133, more as the flow rises.
float Transmitter::rawPressure(int sensor, double t) const {
    const double p1 = 1.5 + 0.05 * std::sin(twoPi * t / 45.0 + phase_);
    if (sensor == 0) return static_cast<float>(p1);
    return static_cast<float>(p1 - 0.05 - 0.1 * flowFraction(t));
}

float Transmitter::channel(int index, double t) const {
    const auto c = [this](std::uint8_t n) { return state_.coefficient(n); };
    const double temperature = 21.0 + 1.5 * std::sin(twoPi * t / 300.0 + phase_);
    switch (index) {
    case 0:
        // Stretches the fraction over the span from coefficient 90 to 91: with 10 and 20, a
        // fraction of 0.5 reads 15.
        return c(90) + (c(91) - c(90)) * flowFraction(t);
    case 1:
        // Gain times raw pressure plus offset; setZeroPoint() relies on this same formula.
        return c(65) * rawPressure(0, t) + c(64);
    case 2:
        return c(67) * rawPressure(2, t) + c(66);
    case 3:
        return static_cast<float>(temperature);
    case 4:
        return static_cast<float>(temperature + 3.0 + 0.2 * std::sin(twoPi * t / 20.0 + phase_));
    case 5:
        return static_cast<float>(temperature + 2.5 + 0.2 * std::cos(twoPi * t / 25.0 + phase_));
    default:
        return 0.0f;
    }
}

// Relies on answer() having checked the length before data[0] is read.
Answer Transmitter::readChannel(std::uint8_t functionCode, const Bytes& data, double t) {
    const int index = data[0];
    if (index >= channelCount) return Answer::error(incorrectParameters);
    const float value = channel(index, t);
    Answer a;
    if (functionCode == 0x49) {
        appendFloat(a.data, value);
    } else {
        // The integer form counts thousandths: 1.5 is sent as 1500, or 00 00 05 DC. It has no
        // sign, so a negative reading becomes 0.
        const double counts = std::round(static_cast<double>(value) * 1000.0);
        appendBigEndian(a.data, static_cast<std::uint32_t>(std::clamp(counts, 0.0, 4294967295.0)));
    }
    a.data.push_back(0); // channel status: all well
    return a;
}

Answer Transmitter::setZeroPoint(const Bytes& data, double t) {
    const std::uint8_t sensor = data[0];
    if (sensor != 0 && sensor != 2) return Answer::error(incorrectParameters);
    const bool withPressure = data.size() == 5;
    const float target = withPressure ? readFloat(&data[1]) : 0.0f;
    // Tested before anything is stored, so a refused zero point leaves offset and counters as they
    // were.
    if (!std::isfinite(target)) return Answer::error(incorrectData);
    // The offset coefficient is what a zero point changes, so a later
    // coefficient read shows it.
    const std::uint8_t gain = sensor == 0 ? 65 : 67;
    const std::uint8_t offset = sensor == 0 ? 64 : 66;
    // Solves gain * raw + offset = target for the offset. With gain 1, raw pressure 1.5 and target
    // 0 the offset becomes -1.5, and the channel reads 0 at this moment.
    state_.findCoefficient(offset)->value = target - state_.coefficient(gain) * rawPressure(sensor, t);
    ZeroPoint& z = state_.zeroPoints[sensor];
    ++z.count;
    z.withPressure = withPressure;
    z.pressure = target;
    ++state_.writes;
    return done();
}

// The order of checks picks the error: an unknown code is reported as such whatever its length.
Answer Transmitter::answer(std::uint8_t functionCode, const Bytes& data, double t) {
    if (requestDataLengths(functionCode).empty()) return Answer::error(unknownFunction);
    // Every access to data below depends on this check.
    if (!lengthAccepted(functionCode, data.size())) return Answer::error(incorrectParameters);
    // Counts only requests that passed both checks, including those refused further down.
    ++state_.requests;
    Answer a;
    switch (functionCode) {
    case 0x30:
        a.data = {state_.identity.deviceClass,
                  state_.identity.group,
                  static_cast<std::uint8_t>(state_.identity.version >> 8),
                  static_cast<std::uint8_t>(state_.identity.version & 0xFF),
                  state_.identity.bufferSize,
                  static_cast<std::uint8_t>(state_.identified ? 1 : 0)};
        // Set after the reply is built, so the first identification reports 0 in its last byte and
        // later ones report 1.
        state_.identified = true;
        return a;
    case 0x42:
        if (data[0] == 0) return Answer{false, 0, {state_.address}};
        // New addresses run from 1 to 249.
        if (data[0] >= 250) return Answer::error(incorrectData);
        // The reply still comes from the old address; the new one counts from then on.
        state_.address = data[0];
        ++state_.writes;
        return Answer{false, 0, {state_.address}};
    case 0x45:
        appendBigEndian(a.data, state_.identity.serialNumber);
        return a;
    case 0x1E: {
        const Coefficient* c = state_.findCoefficient(data[0]);
        if (!c) return Answer::error(incorrectParameters);
        appendFloat(a.data, c->value);
        return a;
    }
    case 0x1F: {
        Coefficient* c = state_.findCoefficient(data[0]);
        if (!c) return Answer::error(incorrectParameters);
        c->value = readFloat(&data[1]);
        ++state_.writes;
        return done();
    }
    case 0x20:
        if (data[0] != 4) return Answer::error(incorrectParameters);
        return Answer{false, 0, {state_.filterByte}};
    case 0x21:
        if (data[0] != 4) return Answer::error(incorrectParameters);
        // Indexes 0 to 9 are taken; the low four bits are stored as they came.
        if ((data[1] >> 4) > 9) return Answer::error(incorrectData);
        state_.filterByte = data[1];
        ++state_.writes;
        return done();
    case 0x49:
    case 0x4A:
        return readChannel(functionCode, data, t);
    case 0x5F:
        return setZeroPoint(data, t);
    case 0x64:
        if (data[0] == 2) return Answer{false, 0, Bytes(state_.config2.begin(), state_.config2.end())};
        if (data[0] == 3) return Answer{false, 0, Bytes(state_.config3.begin(), state_.config3.end())};
        return Answer::error(incorrectParameters);
    case 0x65: {
        if (data[0] != 2 && data[0] != 3) return Answer::error(incorrectParameters);
        auto& target = data[0] == 2 ? state_.config2 : state_.config3;
        // Remembered before the copy overwrites it, to tell afterwards whether the mode changed.
        const std::uint8_t mode = state_.mode();
        // Skips the parameter number; the bytes after it replace the stored ones.
        std::copy(data.begin() + 1, data.end(), target.begin());
        // Only a real change of mode loads the coefficients configured for it. Writing the same
        // mode again keeps those written since.
        if (state_.mode() != mode) store(state_.identity.coefficientsInANewMode);
        ++state_.writes;
        return done();
    }
    default:
        return Answer::error(unknownFunction);
    }
}

} // namespace jsim
