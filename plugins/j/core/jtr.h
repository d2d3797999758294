#pragma once
// Texts of the plug-in that belong to no form are translated in the one
// context "QObject", where its translation files keep them.

#include <QCoreApplication>
#include <QString>

inline QString tr(const char* text) {
    return QCoreApplication::translate("QObject", text);
}
