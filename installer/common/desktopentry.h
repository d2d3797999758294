#pragma once
// A shortcut of the start menu is a desktop entry file: <folder>/<name>.desktop
// of type Application whose Exec starts the target, in the target's folder,
// with the shortcut's icon. Menus show no folders: every entry gets a
// category, so that the product's entries stand together, and a name that
// says which product it belongs to.

#include <QByteArray>
#include <QString>

struct TLink;

class HDesktopEntry {
  public:
    // A shortcut can be written only when its name is one file name and no
    // value holds a control character (a line break would add keys).
    static bool IsValid(const TLink& link);
    static QString FileName(const TLink& link);
    // Whether FileName is one name in the link's folder, as the installation
    // names the files it makes: also for a name refused today that an
    // earlier version took (".." made "...desktop"), never for one that
    // leads into another folder.
    static bool NamesAFileInItsFolder(const TLink& link);
    // The target as the one, quoted word of an Exec value.
    static QString ExecValue(const QString& program);
    // The name the menu shows: the shortcut's name, after the product's
    // when it does not hold it already ("Pelvora – Uninstall").
    static QString DisplayName(const QString& name, const QString& product);
    // Whether a menu can show the file as an icon: a picture, by its suffix.
    static bool IsImage(const QString& path);
    // Icon only for a picture: a program file shows as nothing.
    static QByteArray Text(const TLink& link, const QString& product = QString());

    static const QString Categories; // "Utility;"
};
