/*
 * Moves one position forward through the text and skips delimiters right after each token, so that
 * HasMoreTokens needs no more than a bounds check.
 */
#include "stringtokenizer.h"

int IndexOfChar(QChar character, const QString& text) {
    return text.indexOf(character, 0, Qt::CaseSensitive) + 1;
}

TStringTokenizer::TStringTokenizer(const QString& text, const QString& delimiters)
    : text(text), delimiters(delimiters) {
    skipDelimiters();
}

void TStringTokenizer::skipDelimiters() {
    while (position < text.size() && isDelimiter(position))
        ++position;
}

QString TStringTokenizer::NextToken() {
    if (!HasMoreTokens()) return QString();
    int end = position;
    while (end < text.size() && !isDelimiter(end))
        ++end;
    const QString token = text.mid(position, end - position);
    position = end;
    // With "/" as the delimiter, "/a//b" gives "a" and moves on from 2 to 4, where "b" starts.
    skipDelimiters();
    return token;
}
