#pragma once
// The settings block of a J-series transmitter. Its byte image is what the
// transmitter settings files "*.j" hold unchanged, so every offset below is a
// file format: the static_asserts keep it from drifting.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the block's numbers are stored as the host holds them");

constexpr int COEFFICIENT_COUNT = 45;
constexpr int COEFFICIENT_NAME_SIZE = 255;
constexpr int CHANNEL_COUNT = 6;
constexpr int CONFIG_PARAMETER_SIZE = 5;
constexpr std::size_t TRANSMITTER_DATA_SIZE = 11772;

// Bus address of non-bus mode: a transmitter alone on its line, whose reply
// is accepted from any address.
constexpr std::uint8_t NON_BUS_ADDRESS = 250;

// Channel index: request byte of the channel commands and index into
// `channels` and `rawChannels`.
enum eChannel : int { CHANNEL_CH0 = 0, CHANNEL_P1, CHANNEL_P2, CHANNEL_T, CHANNEL_TOB1, CHANNEL_TOB2 };

// Operating modes as the third byte of configuration parameter 2 holds them.
enum eMode : std::uint8_t {
    MODE_DP = 1,
    MODE_FLOW = 5,
    MODE_GAS_FLOW_ABS = 6,
    MODE_GAS_FLOW_NORM = 12,
    MODE_UNKNOWN = 0xFF,
};

#pragma pack(push, 1)

struct sCoefficient {
    std::uint8_t number;
    // 8-bit (UTF-8) text, NUL-terminated when written by us; a file may bring
    // one without a NUL, so read it only through coefficientName().
    char name[COEFFICIENT_NAME_SIZE];
    float value;
};

struct sTransmitterData {
    std::uint8_t deviceClass;
    std::uint8_t group;
    std::uint16_t version; // major in the high byte
    std::uint8_t type;
    std::uint8_t bufferSize;
    std::uint8_t lp_filter;
    std::uint8_t spare0;
    sCoefficient coefficients[COEFFICIENT_COUNT];
    std::uint8_t config2[CONFIG_PARAMETER_SIZE]; // bus order; its third byte is the mode
    std::uint8_t config3[CONFIG_PARAMETER_SIZE]; // bus order
    std::uint8_t spare1[2];
    float channels[CHANNEL_COUNT];
    std::uint32_t rawChannels[CHANNEL_COUNT];
    std::uint8_t channelStatus;
    std::uint8_t spare2[3];

    static constexpr int MODE_BYTE = 2;
    std::uint8_t mode() const { return config2[MODE_BYTE]; }
    void setMode(std::uint8_t mode) { config2[MODE_BYTE] = mode; }
};

#pragma pack(pop)

static_assert(sizeof(sCoefficient) == 260, "coefficient record");
static_assert(offsetof(sCoefficient, name) == 1, "coefficient record");
static_assert(offsetof(sCoefficient, value) == 256, "coefficient record");

static_assert(sizeof(sTransmitterData) == TRANSMITTER_DATA_SIZE, "settings block size");
static_assert(offsetof(sTransmitterData, deviceClass) == 0, "block layout");
static_assert(offsetof(sTransmitterData, group) == 1, "block layout");
static_assert(offsetof(sTransmitterData, version) == 2, "block layout");
static_assert(offsetof(sTransmitterData, type) == 4, "block layout");
static_assert(offsetof(sTransmitterData, bufferSize) == 5, "block layout");
static_assert(offsetof(sTransmitterData, lp_filter) == 6, "block layout");
static_assert(offsetof(sTransmitterData, coefficients) == 8, "block layout");
static_assert(offsetof(sTransmitterData, coefficients) + 260 * COEFFICIENT_COUNT == 11708, "block layout");
static_assert(offsetof(sTransmitterData, config2) == 11708, "block layout");
static_assert(offsetof(sTransmitterData, config2) + sTransmitterData::MODE_BYTE == 11710, "block layout");
static_assert(offsetof(sTransmitterData, config3) == 11713, "block layout");
static_assert(offsetof(sTransmitterData, spare1) == 11718, "block layout");
static_assert(offsetof(sTransmitterData, channels) == 11720, "block layout");
static_assert(offsetof(sTransmitterData, rawChannels) == 11744, "block layout");
static_assert(offsetof(sTransmitterData, channelStatus) == 11768, "block layout");
static_assert(offsetof(sTransmitterData, spare2) == 11769, "block layout");

// The transmitter's settings in memory; only `data` goes to a file.
struct sTransmitterSettings {
    std::uint32_t serialNumber = 0;
    std::uint8_t address = 1;
    sTransmitterData data{};
};

// A new transmitter: the given address (above 250 means non-bus mode), no
// serial number, no mode and type 0 until the transmitter has been read.
sTransmitterSettings newTransmitterSettings(unsigned address);

struct sCoefficientDefinition {
    std::uint8_t number;
    const char* name; // English; translated in the context "QObject"
};
extern const sCoefficientDefinition coefficientDefinitions[COEFFICIENT_COUNT];

// Index into `coefficients` of the coefficient with this number in the
// standard table, or -1.
int standardCoefficientIndex(int number);

// Fills numbers and (translated) names of all 45 records; values stay.
void initCoefficientRecords(sTransmitterData& data);

// The value of the coefficient with this number. A block loaded from a file
// brings its own numbers, so the records are searched first; a number that
// no record carries is taken from its standard position.
float coefficientValue(const sTransmitterData& data, int number);
void setCoefficientValue(sTransmitterData& data, int number, float value);

QString coefficientName(const sCoefficient& coefficient);
void setCoefficientName(sCoefficient& coefficient, const QString& name);
