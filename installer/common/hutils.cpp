/*
 * Maps numbered special folders to Linux paths and tests whether paths can be written.
 * FolderEnvironment::Current takes a fresh snapshot of the process environment on each call, and
 * SpecialFolderPath turns such a snapshot and a folder number into a path; GetShellFolder,
 * GetDataFolder and ProtectedFolders build on the two. FolderNotFound and AccessDenied are texts
 * returned in place of a path, so a caller has to compare the result with them before using it.
 * VersionCode stands apart and sorts Windows version numbers into small codes.
 */
#include "hutils.h"

#include "hfileio.h"
#include "hpath.h"
#include "huser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const QString HFile::FolderNotFound = QStringLiteral("Error! Folder Not found!");
const QString HFile::AccessDenied = QStringLiteral("Access Denied");

namespace {
// ProtectedFolders walks this list, so a folder added to SpecialFolderPath is protected only once
// it is added here too.
const int allFolders[] = {HFile::Desktop,      HFile::Programs,      HFile::CommonPrograms, HFile::AppData,
                          HFile::LocalAppData, HFile::CommonAppData, HFile::ProgramFiles};

// An XDG base folder: the variable when it holds an absolute path, else the default below home.
QString xdgFolder(const char* variable, const QString& home, const QString& fallback) {
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}
} // namespace

FolderEnvironment FolderEnvironment::Current() {
    FolderEnvironment environment;
    const QString root = QFile::decodeName(qgetenv("INSTALLER_ROOT"));
    // A relative value is resolved against the current directory, so root is either absolute or
    // empty, and empty means the real system folders.
    if (!root.isEmpty()) environment.root = QDir::cleanPath(QDir(root).absolutePath());
    environment.home = QDir::cleanPath(QDir::homePath());
    environment.dataHome = xdgFolder("XDG_DATA_HOME", environment.home, QStringLiteral(".local/share"));
    environment.configHome = xdgFolder("XDG_CONFIG_HOME", environment.home, QStringLiteral(".config"));
    // Root working for a user (sudo, pkexec) makes that user's menu entries
    // in their own folders: the account's, whatever HOME and XDG folders
    // root's environment names.
    environment.desktop = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (const std::optional<TUserAccount> user = HUser::InvokingUser())
        return environment.WithHome(user->home);
    return environment;
}

FolderEnvironment FolderEnvironment::WithHome(const QString& accountHome) const {
    FolderEnvironment environment = *this;
    environment.home = QDir::cleanPath(accountHome);
    // The XDG variables belong to the calling process, not to this account, so they are left out:
    // /home/x gives /home/x/.local/share whatever XDG_DATA_HOME says.
    environment.dataHome = environment.home + QStringLiteral("/.local/share");
    environment.configHome = environment.home + QStringLiteral("/.config");
    return environment;
}

quint8 HOS::VersionCode(int platform, int major, int minor, const QString& servicePack) {
    if (platform == Win9x && major == 4) {
        if (minor == 0) return 1;
        // The second character decides: 4.10 with " A" gives 3, with "A" or an empty text 2. The
        // size test has to come first, as at(1) needs two characters.
        if (minor == 10) return servicePack.size() > 1 && servicePack.at(1) == QLatin1Char('A') ? 3 : 2;
        if (minor == 90) return 5;
        return 0;
    }
    if (platform == WinNT) {
        if (major <= 4) return 4;
        if (major == 5 && minor == 0) return 6;
        if (major == 5 && minor == 1) return 7;
        if (major == 6 && minor == 0) return 8;
        if (major == 6 && minor == 1) return 9;
    }
    // Versions outside the table, such as NT 5.2 or 6.2, end here with 0.
    return 0;
}

QString HFile::SpecialFolderPath(int csidl, const FolderEnvironment& environment) {
    // A set root moves every folder below it: with /tmp/r, Programs is /tmp/r/programs instead of
    // applications under dataHome.
    const bool rooted = !environment.root.isEmpty();
    const QString root = environment.root + QLatin1Char('/');
    switch (csidl) {
    case Desktop:
        return rooted ? root + QStringLiteral("desktop") : environment.desktop;
    case Programs:
        return rooted ? root + QStringLiteral("programs")
                      : environment.dataHome + QStringLiteral("/applications");
    case CommonPrograms:
        return rooted ? root + QStringLiteral("programs-common")
                      : QStringLiteral("/usr/local/share/applications");
    case AppData:
        return rooted ? root + QStringLiteral("appdata") : environment.configHome;
    case LocalAppData:
        return rooted ? root + QStringLiteral("localappdata") : environment.dataHome;
    case CommonAppData:
        return rooted ? root + QStringLiteral("commonappdata") : QStringLiteral("/var/lib");
    case ProgramFiles:
        return rooted ? root + QStringLiteral("programfiles") : QStringLiteral("/opt");
    default:
        return FolderNotFound;
    }
}

QString HFile::UninstallStoreFolder(const FolderEnvironment& environment) {
    // The path depends on root alone, so it stays the same whichever user's home the environment
    // holds.
    if (!environment.root.isEmpty()) return environment.root + QStringLiteral("/uninstall-store");
    return QStringLiteral("/var/lib/hovrik/uninstall");
}

QString HFile::GetShellFolder(int csidl) {
    return SpecialFolderPath(csidl, FolderEnvironment::Current());
}

bool HFile::HasAccess(quint32 desiredAccess, const QString& path, int* failure) {
    if (path.isEmpty()) {
        if (failure) *failure = ENOENT;
        return false;
    }
    int mode = 0;
    if (desiredAccess & (GenericRead | GenericAll)) mode |= R_OK;
    if (desiredAccess & (GenericWrite | GenericAll)) mode |= W_OK;
    if (desiredAccess & (GenericExecute | GenericAll)) mode |= X_OK;
    const QByteArray name = QFile::encodeName(path);
    // AT_EACCESS asks for the effective ids, where a plain access call would judge by the real
    // ones. With no access bit requested, mode is 0 and F_OK only tests that the path exists.
    if (::faccessat(AT_FDCWD, name.constData(), mode ? mode : F_OK, AT_EACCESS) == 0) return true;
    if (failure) *failure = errno;
    return false;
}

bool HFile::MayWriteOrMake(const QString& path) {
    if (path.isEmpty()) return false;
    const QString folder = HPath::DeepestExisting(path);
    // If DeepestExisting returns a plain file, the answer is no even when that file is writable,
    // since no folder can be made beneath it.
    return QFileInfo(folder).isDir() && HasAccess(GenericWrite, folder);
}

QString HFile::GetDataFolder(const QString& /*kind*/, const QString& subFolder) {
    // The kind only chose between two Windows folders; here both are one.
    QString candidate = GetShellFolder(AppData);
    if (HasAccess(GenericWrite, candidate)) {
        // No separator is added, so subFolder has to begin with one: "/app" turns /home/x/.config
        // into /home/x/.config/app.
        candidate += subFolder;
        HFileIO::MakeDirs(candidate);
    } else {
        candidate = GetShellFolder(CommonAppData);
        if (HasAccess(GenericWrite, candidate)) {
            candidate += subFolder;
            HFileIO::MakeDirs(candidate);
        }
    }
    return QFileInfo(candidate).isDir() ? candidate : AccessDenied;
}

QStringList HFile::ProtectedFolders() {
    FolderEnvironment environment = FolderEnvironment::Current();
    // Under sudo or pkexec the two homes can differ: the first is the invoking user's, the second
    // the one this process runs with.
    QStringList folders{QStringLiteral("/"), environment.home, QDir::cleanPath(QDir::homePath())};
    // The system's own folders stay protected while a root moves the map.
    for (int pass = 0; pass < 2; ++pass, environment.root.clear())
        for (int csidl : allFolders)
            folders << SpecialFolderPath(csidl, environment);
    // Without a root both passes yield the same paths, so the list may hold duplicates.
    return folders;
}
