#pragma once
// Splits a text at a set of delimiter characters. Runs of delimiters count as
// one, and delimiters at either end give no empty token.

#include <QString>

// 1-based position of the first code unit equal to character, 0 when none.
int IndexOfChar(QChar character, const QString& text);

class TStringTokenizer {
  public:
    // Every code unit of delimiters is one delimiter character.
    TStringTokenizer(const QString& text, const QString& delimiters);

    bool HasMoreTokens() const { return position < text.size(); }
    // The next token, or an empty text when none is left.
    QString NextToken();

  private:
    bool isDelimiter(int index) const { return IndexOfChar(text.at(index), delimiters) > 0; }
    void skipDelimiters();

    const QString text;
    const QString delimiters;
    int position = 0; // 0-based; always at a non-delimiter or past the end
};

inline TStringTokenizer NewTokenizer(const QString& text, const QString& delimiters) {
    return TStringTokenizer(text, delimiters);
}
