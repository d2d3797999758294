/*
 * Turns QString text into fixed-size UTF-8 fields and back; toField leaves the cutting to
 * utf8Prefix.
 */
#include "text8bit.h"

#include <cstring>

namespace text8bit {

QByteArray utf8Prefix(const QString& text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (maxBytes <= 0) return QByteArray();
    if (bytes.size() <= maxBytes) return bytes;
    // Index cut is valid here, since the text is longer than maxBytes. With "aé" (61 C3 A9) and a
    // limit of 2, cut steps from 2 to 1 and "a" remains.
    int cut = maxBytes;
    // Continuation bytes are 10xxxxxx: back up until the cut lands before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

void toField(const QString& text, char* field, int fieldSize) {
    if (fieldSize <= 0) return;
    const QByteArray bytes = utf8Prefix(text, fieldSize - 1);
    std::memset(field, 0, static_cast<size_t>(fieldSize));
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString fromField(const char* field, int fieldSize) {
    // The length ends at the first NUL or at fieldSize, so a full field is not read past its end.
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, static_cast<uint>(fieldSize))));
}

} // namespace text8bit
