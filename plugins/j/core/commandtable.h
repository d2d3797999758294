#pragma once
// The bus commands of the J-series transmitters, their names and the error
// codes of exception replies. One table, shared by every transmitter and
// never written after start: requests composed at run time are built in a
// buffer of the transmitter that sends them.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

constexpr int COMMAND_COUNT = 26;
constexpr int COMMAND_DATA_SIZE = 150;

enum eCommand : std::uint8_t {
    CMD_READ_COEFFICIENT = 0,
    CMD_WRITE_SINGLE_COEFFICIENT = 1,
    CMD_READ_LOW_PASS_FILTER = 2,
    CMD_WRITE_LOW_PASS_FILTER = 3,
    CMD_INITIALISE = 4,
    CMD_MODBUS_ADDRESS = 5,
    CMD_READ_SERIAL_NUMBER = 6,
    CMD_READ_CH0_FLOAT = 7,
    CMD_READ_P1_FLOAT = 8,
    CMD_READ_P2_FLOAT = 9,
    CMD_READ_T_FLOAT = 10,
    CMD_READ_TOB1_FLOAT = 11,
    CMD_READ_TOB2_FLOAT = 12,
    CMD_READ_CH0_INTEGER = 13,
    CMD_READ_TOB2_INTEGER = 18,
    CMD_SET_ZERO_POINT = 19,
    CMD_READ_CONFIG_2 = 20,
    CMD_READ_CONFIG_3 = 21,
    CMD_WRITE_CONFIG_2 = 22,
    CMD_WRITE_CONFIG_3 = 23,
    CMD_WRITE_COEFFICIENTS = 24,
    CMD_WRITE_LOW_PASS_FILTER_CYCLE = 25,
};

// Indexes from here on are commands of the polling thread itself: no bus
// frame, no action lock.
constexpr std::uint8_t FIRST_PSEUDO_COMMAND = 246;

struct sCommand {
    std::uint8_t functionCode;
    // Default request data in stored order (sent last byte first).
    std::uint8_t requestData[COMMAND_DATA_SIZE];
    std::uint16_t requestLength;
    // Reply data bytes the transmitter sends; a reply of another length is refused.
    std::uint16_t replyLength;
};

extern const sCommand commandTable[COMMAND_COUNT];

// English names, index = command index.
extern const char* const commandNameTexts[COMMAND_COUNT];

// The 26 names translated in the context "QObject".
QStringList translatedCommandNames();

struct sErrorCode {
    std::uint8_t code;
    QString text;
};

// The four error codes of exception replies, texts translated.
QVector<sErrorCode> translatedErrorCodes();

// The text of the first entry with this code, else the translated "Unknown error".
QString errorText(const QVector<sErrorCode>& errorCodes, std::uint8_t code);

// Why an exchange got no valid reply: the translated "no answer" when nothing
// came back (replyLength 0), else the error text of reply byte 0.
QString failureText(const QVector<sErrorCode>& errorCodes, std::uint16_t replyLength, std::uint8_t code);
