#pragma once
// The start-menu side of an installation: its shortcuts and the [startmenu]
// section of the software file that records them.

#include "inifile.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One shortcut. In a start menu the folder, target and icon are full paths;
// in a package information file they are relative.
struct TLink {
    QString startDir; // folder that holds the shortcut file
    QString name;     // the file is <startDir>/<name>.desktop
    QString target;
    QString iconPath;
    int iconIndex = 0;
};

class TStartMenu {
  public:
    // Reads the section; the file need not exist.
    explicit TStartMenu(const QString& fileName);

    // Binds the menu to another file and writes the section there at once.
    void SetIniFile(const QString& fileName);
    // enable and root, then exactly the current links (none when disabled).
    void Save();
    // Appends a link and saves.
    void AddLink(const QString& startDir, const QString& name, const QString& target, const QString& iconPath,
                 int iconIndex);
    // Creates every link's folder and, where its target exists, its file;
    // a folder that would lie outside the Programs folder is skipped. In the
    // folder of the user root works for, a process of that user does it
    // (TUserFileWork). What that process could not do is returned.
    QStringList CreateLinks();
    bool CreateShortcut(const TLink& link, QStringList* failures = nullptr);
    // Deletes every link's file, its folder when that is left empty, and
    // the maker's folder above it in a Programs folder when that is left
    // empty too, the same way; outside the user's folder below the Programs
    // folder the folder lies in by its text, where a link on the way leaves
    // the entry where it is.
    QStringList DeleteLinks();
    // Moves the root and every link into folder; writes nothing.
    void SetRoot(const QString& folder);
    // The recorded links that lie below one of the Programs folders
    // (ProgramsFolderOf), as a menu to delete them from, whatever menu this
    // one has been moved to since. Those in neither are none of this
    // system's menus: they go to leftAlone.
    TStartMenu InProgramsFolders(QVector<TLink>* leftAlone = nullptr) const;

    const TIniFile& IniFile() const { return ini; }

    // The folder a start-menu field ("/Hovrik/Demo") names below the
    // Programs folder: the Programs folder itself for an empty field, empty
    // when the field would lead outside of it or one of its folders that
    // exists is a link.
    static QString FolderBelow(const QString& programsFolder, const QString& field);
    // HFile::Programs or HFile::CommonPrograms when folder lies below that
    // Programs folder once every link is followed; nothing for any other.
    static std::optional<int> ProgramsFolderOf(const QString& folder);

    bool enabled = false;
    QString programsFolder; // never stored: the current user's Programs folder unless changed
    QString root;           // "-" when not set
    QString product;        // never stored: the software's name, which the entries show
    QVector<TLink> links;

    static const QString Section; // "startmenu"

  private:
    bool makeFolder(const QString& folder, QStringList* failures) const;

    TIniFile ini;
};
