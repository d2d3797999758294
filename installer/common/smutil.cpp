/*
 * Checks and changes folders, runs programs and keeps the removal entries, through static methods
 * that keep no state between calls. The folder-removing methods refuse a protected folder first,
 * then open the parent as a TPlace and act on the last name below that handle. The methods that
 * touch an entry take its path from UninstallEntryFile, whose empty text means a refused name and
 * ends the call. Failures come back as return values, some with a reason in an optional text.
 */
#include "smutil.h"

#include "folderhandle.h"
#include "hfileio.h"
#include "hpath.h"
#include "hutils.h"
#include "inifile.h"
#include "installererror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

const QString TSmUtil::UninstallSection = QStringLiteral("entry");

namespace {
// Waits at most timeoutMs for the process behind pidFd to end.
void waitForExit(int pidFd, int timeoutMs) {
    // A process descriptor becomes readable when its process ends, so poll returns at once then
    // and otherwise after the timeout.
    if (pidFd >= 0) {
        pollfd poller{pidFd, POLLIN, 0};
        ::poll(&poller, 1, timeoutMs);
        return;
    }
    // Without a descriptor the wait is a fixed 20 ms, and the caller's loop finds the end by
    // asking waitpid again.
    const timespec slice{0, 20 * 1000 * 1000};
    ::nanosleep(&slice, nullptr);
}
} // namespace

QString TSmUtil::SwapSlashes(const QString& text) {
    QString swapped = text;
    for (QChar& c : swapped) {
        // One pass with else-if, so a character just changed is not changed back: "a/b\c" gives
        // "a\b/c".
        if (c == QLatin1Char('/'))
            c = QLatin1Char('\\');
        else if (c == QLatin1Char('\\'))
            c = QLatin1Char('/');
    }
    return swapped;
}

bool TSmUtil::IsProtectedFolder(const QString& folder) {
    const QString resolved = HPath::ResolveExisting(folder);
    for (const QString& kept : HFile::ProtectedFolders()) {
        if (kept.isEmpty()) continue;
        const QString clean = QDir::cleanPath(kept);
        // The question is whether the special folder lies in folder, not the reverse: with /home/u
        // special, /home is protected and /home/u/x is not. The second test compares both with
        // links resolved, so another name for the same place is found too.
        if (HPath::IsInside(clean, folder) || HPath::IsInside(HPath::ResolveExisting(clean), resolved))
            return true;
    }
    return false;
}

bool TSmUtil::IsDirEmpty(const QString& folder) {
    const QFileInfo info(folder);
    // A folder that cannot be read would list nothing and look empty, so it counts as not empty.
    if (!info.isDir() || !info.isReadable()) return false;
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool TSmUtil::RemoveEmptyFolder(const QString& folder, const QString& within, const NotSynced& notSynced) {
    if (folder.isEmpty()) return false;
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    if (IsProtectedFolder(target)) return false;
    // The place is the opened parent and the last name, so the removal works on the parent's
    // handle.
    const std::optional<TPlace> place = TPlace::Of(within.isEmpty() ? target : folder, within);
    // rmdir takes only an empty folder.
    if (!place || !place->folder.RemoveEmptyFolder(place->name)) return false;
    QString why;
    // The folder is gone by now, so a failed sync is told to the callback and the result stays
    // true.
    if (notSynced && !place->folder.Sync(&why)) notSynced(target, why);
    return true;
}

void TSmUtil::RemoveEmptyFoldersBelow(const QString& kept, const QString& folder, const QString& within,
                                      const NotSynced& notSynced) {
    // With kept /a and folder /a/b/c the loop tries /a/b/c, then /a/b, and stops at /a. A level
    // that is not removed ends it, since a folder that stays keeps those above it from being
    // empty.
    for (QString level = QDir::cleanPath(folder);
         level != QDir::cleanPath(kept) && HPath::IsInside(level, kept); level = QFileInfo(level).path())
        if (!RemoveEmptyFolder(level, within, notSynced)) return;
}

bool TSmUtil::DeleteDirTree(const QString& folder, const QString& within) {
    if (folder.isEmpty()) return false;
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    if (target == QLatin1String("/") || IsProtectedFolder(target)) return false;
    const std::optional<TPlace> place = TPlace::Of(within.isEmpty() ? target : folder, within);
    if (!place || place->folder.KindOf(place->name) == TFolderHandle::Kind::Nothing) return false;
    return place->folder.RemoveTree(place->name);
}

int TSmUtil::ExecuteAndWait(const QString& file, const QStringList& parameters, const QString& folder,
                            const std::function<void()>& pump,
                            const std::optional<std::vector<QByteArray>>& environment, QString* error) {
    const auto notStarted = [error](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    const QByteArray path = QFile::encodeName(file);
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(path.constData(), X_OK) != 0)
        return notStarted(QStringLiteral("it is no executable file"));

    // argv and envp hold pointers into arguments and variables, so both vectors are filled first
    // and must live until posix_spawn has returned. The program's own path is argv[0].
    std::vector<QByteArray> arguments{path};
    for (const QString& parameter : parameters)
        arguments.push_back(parameter.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables = environment.value_or(std::vector<QByteArray>());
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const QByteArray workingFolder = QFile::encodeName(folder);
    // code keeps the first failure, and the later steps are then skipped. These calls return the
    // error number itself and do not report through errno.
    int code =
        folder.isEmpty() ? 0 : ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder.constData());
    // The program gets the standard streams and nothing else this process
    // holds, nor what its caller left open without close-on-exec: where
    // they cannot be closed it does not start.
    if (code == 0) code = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // An environment that is given but empty starts the program with no variables; only an absent
    // one passes on this process's own.
    if (code == 0)
        code = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(),
                             environment ? envp.data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (code != 0) return notStarted(HFileIO::ErrorText(code));

    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int result = -1;
    for (;;) {
        int waitStatus = 0;
        const pid_t ended = ::waitpid(pid, &waitStatus, WNOHANG);
        if (ended == pid) {
            // An exit with 3 gives 3, an end by a signal gives -1. error is not touched here, so a
            // reason is set only when the program did not start.
            result = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
            break;
        }
        if (ended < 0 && errno != EINTR) break;
        waitForExit(pidFd, 100);
        if (pump) pump();
    }
    if (pidFd >= 0) ::close(pidFd);
    return result;
}

QString TSmUtil::UninstallEntryFile(const QString& keyName) {
    // The name becomes part of a path, so it must be one safe segment; "Foo" gives Foo.ini in the
    // store.
    if (!HPath::IsSafeSegment(keyName)) return QString();
    return HFile::UninstallStoreFolder(FolderEnvironment::Current()) + QLatin1Char('/') + keyName +
           QStringLiteral(".ini");
}

bool TSmUtil::WriteUninstallValue(const QString& keyName, const QString& valueName, const QString& value,
                                  quint8 kind) {
    return WriteUninstallValues(keyName, {{valueName, value, kind}});
}

bool TSmUtil::WriteUninstallValues(const QString& keyName, const std::vector<UninstallValue>& values) {
    const QString file = UninstallEntryFile(keyName);
    if (file.isEmpty()) return false;
    QVector<QPair<QString, QString>> stored;
    for (const UninstallValue& entry : values) {
        // The whole list is checked before the file is touched, so one bad value leaves the entry
        // as it was. In an INI file a name with "=" would be split at that sign, one starting with
        // "[" would look like a section, and a line break would start another line.
        if (entry.name.isEmpty() || entry.name.contains(QLatin1Char('=')) ||
            entry.name.startsWith(QLatin1Char('[')) || HPath::HasControlCharacter(entry.name) ||
            HPath::HasControlCharacter(entry.value))
            return false;
        switch (entry.kind) {
        case String:
            stored.append({entry.name, QStringLiteral("sz:") + entry.value});
            break;
        case ExpandString:
            stored.append({entry.name, QStringLiteral("expand_sz:") + entry.value});
            break;
        case Dword: {
            bool number = false;
            // The number is written anew from the int, so "007" is stored as dword:7. A value
            // outside the signed 32-bit range, such as 4294967295, is refused.
            const int dword = entry.value.toInt(&number, 10);
            if (!number) return false;
            stored.append({entry.name, QStringLiteral("dword:") + QString::number(dword)});
            break;
        }
        default:
            return false;
        }
    }
    if (!HFileIO::MakeDirs(QFileInfo(file).path())) return false;
    try {
        TIniFile(file).WriteStrings(UninstallSection, stored);
    } catch (const InstallerError&) {
        return false;
    }
    return true;
}

namespace {
bool mayWrite(const QString& path, QString* why) {
    int failure = 0;
    if (HFile::HasAccess(HFile::GenericWrite, path, &failure)) return true;
    // EACCES is the plain lack of rights and leaves why empty, which makes EntryRefusalText choose
    // the rights message.
    if (why && failure != EACCES)
        *why = QStringLiteral("cannot change %1: %2").arg(path, HFileIO::ErrorText(failure));
    return false;
}
} // namespace

bool TSmUtil::MayWriteUninstallEntry(const QString& keyName, QString* why) {
    const QString entry = UninstallEntryFile(keyName);
    if (entry.isEmpty()) return false;
    const QFileInfo entryInfo(entry);
    // Replacing or removing the file changes its folder, so an existing entry needs write access
    // to both.
    if (entryInfo.exists())
        return entryInfo.isFile() && mayWrite(entry, why) && mayWrite(entryInfo.path(), why);
    // The store, or the deepest folder on its way that exists, must be a
    // folder this user may write into.
    return HFile::MayWriteOrMake(entryInfo.path());
}

QString TSmUtil::EntryRefusalText(const QString& why, const QString& rightsNeeded) {
    return why.isEmpty() ? rightsNeeded : QStringLiteral("Error: ") + why;
}

bool TSmUtil::DeleteUninstallKey(const QString& keyName, QString* error) {
    const QString file = UninstallEntryFile(keyName);
    if (file.isEmpty() || !HFileIO::MakeDirs(QFileInfo(file).path())) {
        if (error) *error = QStringLiteral("cannot make the removal store for \"%1\"").arg(keyName);
        return false;
    }
    // Made first when missing, which proves the right to change the store.
    // A link there, even one to nothing, is removed, never created through.
    const std::optional<TPlace> entry = TPlace::Of(file, QString(), error);
    if (!entry) return false;
    if (entry->folder.KindOf(entry->name) == TFolderHandle::Kind::Nothing &&
        !entry->folder.Write(entry->name, {}, 0644, error))
        return false;
    if (!entry->folder.RemoveFile(entry->name, error)) return false;
    // Gone from the disk, not only from the store's listing: a power cut
    // would bring back an entry that offers an uninstaller of nothing.
    QString why;
    // A false after a failed sync does not mean the entry is still listed: RemoveFile has already
    // succeeded.
    if (entry->folder.Sync(&why)) return true;
    if (error) *error = HFileIO::RemovalNotOnDiskText(file, why);
    return false;
}
