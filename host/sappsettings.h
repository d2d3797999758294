#pragma once
// The application settings that the setup dialog edits; the window keeps the
// rest of its stored state (font, geometry, tool bar) on itself.

#include <QString>

struct sAppSettings {
    int settingsVersion = 1;
    int language = 1;
    QString serialPort;
};
