/*
 * Holds the constant description of each bus command and turns command and error numbers into
 * translated text. The command number is the shared index: the ring takes default requests from
 * commandTable by it, and the name list follows the same order. Translations are looked up on each
 * call, so a list obtained earlier keeps the language it was built in.
 */
#include "commandtable.h"

#include <QCoreApplication>

// Rows must stay in the order of eCommand. Row 8, {0x49, {1}, 1, 5}, means function code 0x49, one
// request byte of value 1 and five reply bytes. Several rows share a function code and differ in
// the default request or its length, so the code alone does not identify a command. Request bytes
// not listed are zero.
const sCommand commandTable[COMMAND_COUNT] = {
    {0x1E, {0}, 1, 4}, {0x1F, {0}, 5, 1}, {0x20, {4}, 1, 1}, {0x21, {4}, 2, 1}, {0x30, {0}, 0, 6},
    {0x42, {0}, 1, 1}, {0x45, {0}, 0, 4}, {0x49, {0}, 1, 5}, {0x49, {1}, 1, 5}, {0x49, {2}, 1, 5},
    {0x49, {3}, 1, 5}, {0x49, {4}, 1, 5}, {0x49, {5}, 1, 5}, {0x4A, {0}, 1, 5}, {0x4A, {1}, 1, 5},
    {0x4A, {2}, 1, 5}, {0x4A, {3}, 1, 5}, {0x4A, {4}, 1, 5}, {0x4A, {5}, 1, 5}, {0x5F, {0}, 1, 1},
    {0x64, {2}, 1, 5}, {0x64, {3}, 1, 5}, {0x65, {2}, 6, 1}, {0x65, {3}, 6, 1}, {0x1F, {0}, 0, 1},
    {0x21, {4}, 2, 1},
};

// QT_TRANSLATE_NOOP only marks a text for translation and leaves the English in the array; the
// lookup comes later, with the same "QObject" context, without which no translation would be
// found.
const char* const commandNameTexts[COMMAND_COUNT] = {
    QT_TRANSLATE_NOOP("QObject", "Read coefficient"),
    QT_TRANSLATE_NOOP("QObject", "Write single coefficient"),
    QT_TRANSLATE_NOOP("QObject", "Read low-pass filter value"),
    QT_TRANSLATE_NOOP("QObject", "Write low-pass filter value"),
    QT_TRANSLATE_NOOP("QObject", "Initialising transmitter"),
    QT_TRANSLATE_NOOP("QObject", "Read/Write MODBUS address"),
    QT_TRANSLATE_NOOP("QObject", "Read S/N"),
    QT_TRANSLATE_NOOP("QObject", "Read CH0 (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read P1 (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read P2 (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read T (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read TOB1 (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read TOB2 (float)"),
    QT_TRANSLATE_NOOP("QObject", "Read CH0 (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Read P1 (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Read P2 (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Read T (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Read TOB1 (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Read TOB2 (integer)"),
    QT_TRANSLATE_NOOP("QObject", "Set zero point"),
    QT_TRANSLATE_NOOP("QObject", "Read configuration parameter index 02"),
    QT_TRANSLATE_NOOP("QObject", "Read configuration parameter index 03"),
    QT_TRANSLATE_NOOP("QObject", "Write configuration parameter index 02"),
    QT_TRANSLATE_NOOP("QObject", "Write configuration parameter index 03"),
    QT_TRANSLATE_NOOP("QObject", "Write coefficient"),
    QT_TRANSLATE_NOOP("QObject", "Write low-pass filter value"),
};

QStringList translatedCommandNames() {
    QStringList names;
    for (const char* text : commandNameTexts)
        names << QCoreApplication::translate("QObject", text);
    return names;
}

// The codes are decimal here: 32 is 0x20.
QVector<sErrorCode> translatedErrorCodes() {
    return {
        {1, QCoreApplication::translate("QObject", "Unknown function (code 01)")},
        {2, QCoreApplication::translate("QObject", "Incorrect parameters (code 02)")},
        {3, QCoreApplication::translate("QObject", "Incorrect data (code 03)")},
        {32, QCoreApplication::translate("QObject", "Not initialised (code 32)")},
    };
}

QString errorText(const QVector<sErrorCode>& errorCodes, std::uint8_t code) {
    for (const sErrorCode& entry : errorCodes)
        if (entry.code == code) return entry.text;
    return QCoreApplication::translate("QObject", "Unknown error");
}

// The length decides first, because without a reply the code means nothing: the ring clears the
// reply on queueing, and a code of 0 would read as "Unknown error".
QString failureText(const QVector<sErrorCode>& errorCodes, std::uint16_t replyLength, std::uint8_t code) {
    if (replyLength == 0) return QCoreApplication::translate("QObject", "no answer");
    return errorText(errorCodes, code);
}
