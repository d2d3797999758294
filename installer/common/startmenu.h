#pragma once
// The start-menu side of an installation: its shortcuts and the [startmenu]
// section of the software file that records them.

#include "inifile.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <sys/types.h>

// One shortcut. In a start menu the folder, target and icon are full paths;
// in a package information file they are relative.
struct TLink {
    QString startDir; // folder that holds the shortcut file
    QString name;     // the file is <startDir>/<name>.desktop
    QString target;
    QString iconPath;
    int iconIndex = 0;
    // The account whose "Current User" menu holds the entry: a process of
    // that account removes it, whoever removes the installation. None for
    // the all-users menu and for entries recorded before accounts were.
    std::optional<uid_t> account = std::nullopt;
};

// A menu entry that could not be made or removed (entry, its file), or a
// folder of the entries that could not be made or removed, or whose removal
// may not be on the disk (entry empty), and why.
struct TMenuFailure {
    QString entry;
    QString reason;
    // Where the failure was the sync of this folder: what was made or
    // removed there is done, but may not survive a power cut.
    QString unsynced = QString();
};
using TMenuFailures = QVector<TMenuFailure>;

// A recorded entry that may still be in place after its removal, and why:
// one that could not be removed, or one removed in a folder whose sync
// failed.
struct TLinkLeft {
    TLink link;
    QString why;
    bool removed = false; // removed, but the removal may not be on the disk
};

class TStartMenu {
  public:
    // Reads the section; the file need not exist.
    explicit TStartMenu(const QString& fileName);
    // The same from the file's text, read once by the caller.
    TStartMenu(const QString& fileName, const TIniText& text);

    // Binds the menu to another file and writes the section there at once.
    void SetIniFile(const QString& fileName);
    // Binds the menu to another file; the next Save writes there.
    void BindTo(const QString& fileName) { ini = TIniFile(fileName); }
    // enable and root, then exactly the current links: without entries,
    // those an earlier run could not remove.
    void Save();
    // The same into text, which is not stored.
    void WriteTo(TIniText& text) const;
    // Appends a link and saves.
    void AddLink(const QString& startDir, const QString& name, const QString& target, const QString& iconPath,
                 int iconIndex, std::optional<uid_t> account = std::nullopt);
    // Creates every link's folder and, where its target exists, its file;
    // a folder that would lie outside the Programs folder is skipped. In the
    // folder of the user root works for, a process of that user does it
    // (TUserFileWork), one for up to a thousand entries. What could not be
    // made is returned; an entry whose file is in place as written, where
    // only its folder's sync failed, names that folder as unsynced.
    TMenuFailures CreateLinks();
    // Writes the link's file. False without a failure when there is nothing
    // to write (no valid link, no target); false with the reason in failure
    // when the file could not be written.
    bool CreateShortcut(const TLink& link, QString* failure = nullptr);
    // Deletes every link's file, its folder when that is left empty, and
    // each folder above it below its Programs folder that this leaves
    // empty. An entry of an account's menu goes as that account (this
    // process, or as root a process of that account below its Programs
    // folder); one that neither may remove is returned. That of an account
    // no longer known goes by root, below the Programs folder a home's menu
    // has that its folder lies in by its text, from a folder of that account
    // or root's. Other entries go the same way as the user root works for,
    // in that user's folder below the Programs folder, or by this process
    // below the Programs folder the folder lies in by its text, where a link
    // on the way leaves the entry where it is. What could not be removed is
    // returned; an entry whose file is gone is removed.
    TMenuFailures DeleteLinks();
    // The links that the failures of DeleteLinks on this menu leave in
    // place, or whose removal may not have reached the disk.
    QVector<TLinkLeft> LinksLeft(const TMenuFailures& failures) const;
    // Moves the root and every link into folder; writes nothing.
    void SetRoot(const QString& folder);
    // The recorded links that lie below one of the Programs folders
    // (ProgramsFolderOf), or below the Programs folder of the account they
    // record, as a menu to delete them from, whatever menu this one has been
    // moved to since. The others are none of this system's menus: they go
    // to leftAlone.
    TStartMenu InProgramsFolders(QVector<TLink>* leftAlone = nullptr) const;
    // Those of the entries InProgramsFolders left alone that may still be in
    // place, each with why it stays: one whose file is gone is passed over
    // by no one.
    static QVector<TLinkLeft> StillInPlace(const QVector<TLink>& leftAlone);

    const TIniFile& IniFile() const { return ini; }

    // The folder a start-menu field ("/Hovrik/Demo") names below the
    // Programs folder: the Programs folder itself for an empty field, empty
    // when the field would lead outside of it or one of its folders that
    // exists is a link. The Programs folder of the user root works for is
    // reached as their process reaches it (TUserFileWork): empty, with the
    // link named in why, where that would refuse a link.
    static QString FolderBelow(const QString& programsFolder, const QString& field, QString* why = nullptr);
    // FolderBelow, or an InstallerError that names the field as `what` ("The
    // start-menu folder") and says why it is refused.
    static QString RequireFolderBelow(const QString& programsFolder, const QString& field, const QString& what);
    // HFile::Programs or HFile::CommonPrograms when folder lies below that
    // Programs folder once every link is followed; nothing for any other.
    static std::optional<int> ProgramsFolderOf(const QString& folder);
    // The file names of entries, for a message that has room for little
    // more: "Uninstall.desktop, Demo.desktop". The log names their folders.
    static QString EntryNames(const QStringList& entries);
    // The account whose "Current User" menu an entry made in folder goes
    // to: the user root works for, or this process's own; nothing for a
    // folder outside that Programs folder.
    static std::optional<uid_t> MenuAccountOf(const QString& folder);

    bool enabled = false;
    QString programsFolder; // never stored: the current user's Programs folder unless changed
    QString root;           // "-" when not set
    QString product;        // never stored: the software's name, which the entries show
    QVector<TLink> links;

    static const QString Section; // "startmenu"

  private:
    bool makeFolder(const QString& folder, QString* failure) const;
    bool writeShortcutHere(const TLink& link, QString* failure) const;

    TIniFile ini;
};
