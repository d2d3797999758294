/*
 * Encodes text as UTF-16, low byte first, so that U+20AC becomes AC 20, and writes language files
 * in that form.
 */
#include "langfile.h"

#include "sandbox.h"

QByteArray utf16Bytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool writeLanguageFile(const QString& path, const QStringList& lines) {
    return writeFile(path, utf16Bytes(QString(QChar(0xFEFF)) + lines.join("\r\n")));
}
