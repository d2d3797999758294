#pragma once
// The language index of the settings chooses two language files (names
// without ".qm"): Qt's own texts and the program's. Index 0 and every index
// above 8 follow the system locale (Qt's name, such as "sv_SE").

#include <QString>

struct sLanguageFiles {
    QString qt;
    QString program;
};

sLanguageFiles languageFiles(unsigned index, const QString& localeName);
