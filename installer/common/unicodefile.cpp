/*
 * Turns UTF-16 bytes into lines: the file readers hand over to SplitUtf16, which goes through the
 * byte pairs once.
 */
#include "unicodefile.h"

#include "hfileio.h"

std::optional<QStringList> TUnicodeFile::ReadLines(const QString& fileName, int encoding) {
    if (encoding != Utf16LittleEndian) return std::nullopt;
    return ReadUtf16(fileName);
}

std::optional<QStringList> TUnicodeFile::ReadUtf16(const QString& fileName) {
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(fileName);
    if (!bytes) return std::nullopt;
    return SplitUtf16(*bytes);
}

std::optional<QStringList> TUnicodeFile::SplitUtf16(const QByteArray& bytes) {
    // The last byte of an odd count cannot form a code unit.
    if (bytes.size() % 2 != 0) return std::nullopt;
    QStringList lines;
    QString line;
    bool crSeen = false;
    for (int i = 0; i < bytes.size(); i += 2) {
        // Without quint8, a signed byte from 0x80 up would be sign-extended and spoil the high
        // byte.
        const char16_t unit = char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
        if (unit == 0x000D) {
            // Stays set across other characters until an LF: "a", CR, "b", LF gives the line "ab".
            crSeen = true;
        } else if (unit == 0x000A && crSeen) {
            lines.append(line);
            line.clear();
            crSeen = false;
        } else if (unit == 0xFEFF && line.isEmpty()) {
            continue;
        } else {
            line.append(QChar(unit));
        }
    }
    // Thus empty input gives one empty line, not an empty list.
    lines.append(line);
    return lines;
}
