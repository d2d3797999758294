/*
 * Converts between one INI value and a list of lines for each language, and picks the lines for a
 * wanted language.
 */
#include "languagelines.h"

#include "inifile.h"

QStringList HLanguageLines::Split(const QString& value) {
    if (value.isEmpty()) return QStringList();
    QStringList lines = value.split(QStringLiteral("\\n"));
    // Join ends each line with the mark, so "a\nb\n" splits into "a", "b" and an empty text,
    // dropped here. Only one is dropped: "a\n\n" keeps its empty second line.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString HLanguageLines::Join(const QStringList& lines) {
    QString value;
    for (const QString& line : lines)
        value += line + QStringLiteral("\\n");
    return value;
}

TLanguageTexts HLanguageLines::Read(const TIniText& text, const QString& section) {
    TLanguageTexts texts;
    for (const QString& language : text.Keys(section))
        texts.append({language, Split(text.ReadString(section, language, QString()))});
    return texts;
}

QStringList HLanguageLines::Find(const TLanguageTexts& texts, const QString& language) {
    for (const TLanguageLines& text : texts)
        if (text.language.compare(language, Qt::CaseInsensitive) == 0) return text.lines;
    return texts.isEmpty() ? QStringList() : texts.first().lines;
}
