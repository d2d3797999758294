#pragma once
// Texts kept per language in one INI section (descriptions, release notes):
// one key per language, its lines in one value with "\n" for each line break.

#include <QString>
#include <QStringList>
#include <QVector>

class TIniText;

struct TLanguageLines {
    QString language;
    QStringList lines;
};
using TLanguageTexts = QVector<TLanguageLines>;

class HLanguageLines {
  public:
    // Every two-character "\n" is a line break; a break at the very end
    // makes no further line.
    static QStringList Split(const QString& value);
    // Each line followed by "\n", in one value.
    static QString Join(const QStringList& lines);
    // The section's keys in the text's order, each with its lines.
    static TLanguageTexts Read(const TIniText& text, const QString& section);
    // The lines of the language (letter case aside), else those of the first
    // language, else none.
    static QStringList Find(const TLanguageTexts& texts, const QString& language);
};
