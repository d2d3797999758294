#pragma once
// TUnicodeFile: reads the installation tools' 16-bit text files line by line.

#include <QStringList>

#include <optional>

class TUnicodeFile {
  public:
    enum Encoding { Utf16LittleEndian = 1 };

    // The file's lines, or nothing when the file cannot be opened or read,
    // when its byte count is odd, or for an encoding this reader does not know.
    // Only a plain file is read, as HFileIO::ReadPlainFile reads it: a link
    // at the name is not followed, a pipe not waited on.
    static std::optional<QStringList> ReadLines(const QString& fileName, int encoding);

    // UTF-16 little-endian. A byte-order mark is skipped while the line is
    // still empty; a line ends at an LF that follows a CR anywhere in it; a CR
    // is never kept; an LF without a CR before it is an ordinary character.
    // What follows the last line end is one more line, empty or not.
    static std::optional<QStringList> ReadUtf16(const QString& fileName);

    // The same rules over bytes already in memory.
    static std::optional<QStringList> SplitUtf16(const QByteArray& bytes);
};
