#pragma once
// 8-bit texts (coefficient names in the block, tags, port names) are UTF-8
// when they meet a QString. Fixed fields are cut at a byte limit, and a cut
// never splits a character.

#include <QByteArray>
#include <QString>

namespace text8bit {

// The UTF-8 form of `text`, at most `maxBytes` long, ending on a character
// boundary.
QByteArray utf8Prefix(const QString& text, int maxBytes);

// Stores `text` NUL-terminated into a field of `fieldSize` bytes (at most
// fieldSize - 1 text bytes) and zeroes the rest, so no stale bytes follow.
void toField(const QString& text, char* field, int fieldSize);

// Reads a field that may lack its NUL (it may come from a file).
QString fromField(const char* field, int fieldSize);

} // namespace text8bit
