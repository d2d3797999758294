#pragma once
// A shortcut of the start menu is a desktop entry file: <folder>/<name>.desktop
// of type Application whose Exec starts the target, in the target's folder,
// with the shortcut's icon.

#include <QByteArray>
#include <QString>

struct TLink;

class HDesktopEntry {
  public:
    // A shortcut can be written only when its name is one file name and no
    // value holds a control character (a line break would add keys).
    static bool IsValid(const TLink& link);
    static QString FileName(const TLink& link);
    // The target as the one, quoted word of an Exec value.
    static QString ExecValue(const QString& program);
    static QByteArray Text(const TLink& link);
};
