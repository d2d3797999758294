#pragma once
// Special folders, access rights and the system version. The folder numbers
// are the ones the package and software files were written for; here they
// name the Linux folders that play the same part. INSTALLER_ROOT, when set,
// moves every one of them (and the removal store) below that folder.

#include <QString>
#include <QStringList>

struct FolderEnvironment {
    QString root; // INSTALLER_ROOT; empty when unset
    // As root working for a user (sudo, pkexec): the account's home and the
    // two folders below it, whatever the variables say.
    QString home;
    QString dataHome;   // XDG_DATA_HOME, or ~/.local/share
    QString configHome; // XDG_CONFIG_HOME, or ~/.config
    QString desktop;    // the XDG desktop folder

    static FolderEnvironment Current();
    // The same for the account of another home: its data and settings
    // folders below it.
    FolderEnvironment WithHome(const QString& accountHome) const;
};

class HOS {
  public:
    enum Platform { Win9x = 1, WinNT = 2 };
    // The version code of a Windows release; 0 for any other combination.
    static quint8 VersionCode(int platform, int major, int minor, const QString& servicePack);
    // 0: this is no Windows, so every folder comes from the folder map.
    static quint8 GetWindowsVersion() { return 0; }
};

class HFile {
  public:
    enum SpecialFolder {
        Desktop = 0,
        Programs = 2,
        CommonPrograms = 23,
        AppData = 26,
        LocalAppData = 28,
        CommonAppData = 35,
        ProgramFiles = 38,
    };
    static constexpr quint32 GenericAll = 0x10000000;
    static constexpr quint32 GenericExecute = 0x20000000;
    static constexpr quint32 GenericWrite = 0x40000000;
    static constexpr quint32 GenericRead = 0x80000000;

    static const QString FolderNotFound; // "Error! Folder Not found!"
    static const QString AccessDenied;   // "Access Denied"

    // The folder map itself: no file-system access.
    static QString SpecialFolderPath(int csidl, const FolderEnvironment& environment);
    static QString UninstallStoreFolder(const FolderEnvironment& environment);

    // The folder for this process's environment. Nothing is made: a
    // Programs folder that is missing (Debian has no shared one out of the
    // box) is made by the run that puts menu entries into it.
    static QString GetShellFolder(int csidl);
    static QString GetSpecialFolder(int csidl) { return GetShellFolder(csidl); }

    // Whether the effective user may read, write or run path (a missing
    // path grants nothing); failure then takes the system's error code.
    static bool HasAccess(quint32 desiredAccess, const QString& path, int* failure = nullptr);
    // Whether the effective user may write in the folder at path, or, where
    // it is missing, make it: the deepest folder above it that exists lets
    // them write. Nothing is made.
    static bool MayWriteOrMake(const QString& path);

    // A writable folder for the tools' own data: <AppData> + subFolder, else
    // <CommonAppData> + subFolder, created; "Access Denied" when it does not
    // exist at the end. subFolder starts with "/".
    static QString GetDataFolder(const QString& kind, const QString& subFolder);

    // Folders a recursive delete must never take: "/", the home folder and
    // every special folder.
    static QStringList ProtectedFolders();
};
