#pragma once
// Language files for the installation programs' tests, written as the
// programs read them.

#include <QByteArray>
#include <QString>
#include <QStringList>

// UTF-16 little-endian bytes of a text, without a byte-order mark.
QByteArray utf16Bytes(const QString& text);

// A byte-order mark, then the lines with CR LF between them.
bool writeLanguageFile(const QString& path, const QStringList& lines);
