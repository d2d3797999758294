#include "runleftovers.h"

#include "desktopentry.h"
#include "folderhandle.h"
#include "hfileio.h"
#include "huser.h"
#include "hutils.h"
#include "smutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <functional>
#include <optional>

const QString TRunLeftovers::StagingStem = QStringLiteral(".setupdata-");

namespace {
// Which leftovers of a folder are the product's own.
using Ours = std::function<bool(const TLeftover&)>;
// The digests the record names for the files it was written with.
using Digests = QMap<QByteArray, QString>;

QString pathIn(const QString& folder, const QByteArray& name) {
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

QString removedLine(const QString& path) {
    return QStringLiteral("Left by a run that did not end, removed: ") + path;
}

bool anyLeftover(const TLeftover&) {
    return true;
}

bool unplaced(const TLeftover& leftover) {
    return leftover.kind == TLeftover::Kind::Unplaced;
}

Ours unplacedFor(const QList<QByteArray>& names) {
    return [names](const TLeftover& leftover) {
        return unplaced(leftover) &&
               std::any_of(names.cbegin(), names.cend(),
                           [&leftover](const QByteArray& name) { return leftover.IsFor(name); });
    };
}

QList<TLeftover> leftoversIn(const TFolderHandle& folder, const Ours& ours) {
    QList<TLeftover> found;
    for (const TLeftover& leftover : folder.Leftovers().value_or(QList<TLeftover>()))
        if (ours(leftover)) found << leftover;
    return found;
}

// As root, a name in a folder another account may change could be theirs,
// and what stands at it could change between root's look and its removal:
// such a folder is left as it is.
bool maySweep(const TFolderHandle& folder, const QString& path, bool holdsOurs, QStringList* lines) {
    if (!HUser::IsRoot() || folder.IsRootsAlone()) return true;
    if (holdsOurs) *lines << QStringLiteral("Not cleared, another account may change the folder: ") + path;
    return false;
}

// A file kept while a new one replaced it goes back where the record was
// written with it; one whose name tells only part of its name cannot.
bool goesBack(const TFolderHandle& folder, const TLeftover& leftover, const Digests& recorded) {
    if (leftover.kind != TLeftover::Kind::Kept || !leftover.NamesItsTarget() ||
        !recorded.contains(leftover.target))
        return false;
    const QString digest = HFileIO::Md5Digest(folder, leftover.name);
    return !digest.isEmpty() && digest == recorded.value(leftover.target);
}

void clear(const TFolderHandle& folder, const QString& path, const QList<TLeftover>& leftovers,
           const Digests& recorded, QStringList* lines) {
    for (const TLeftover& leftover : leftovers) {
        const bool putBack = goesBack(folder, leftover, recorded);
        QString error;
        if (putBack && folder.PutBack(leftover.name, leftover.target, &error))
            *lines << QStringLiteral("Kept by a run that did not end, put back: ") +
                          pathIn(path, leftover.target);
        else if (!putBack && folder.RemoveFile(leftover.name, &error))
            *lines << removedLine(pathIn(path, leftover.name));
        else
            *lines << QStringLiteral("Error: ") + error;
    }
}

void sweepFolder(const TFolderHandle& folder, const QString& path, QStringList* lines, const Ours& ours,
                 const Digests& recorded = {}) {
    const QList<TLeftover> found = leftoversIn(folder, ours);
    if (maySweep(folder, path, !found.isEmpty(), lines)) clear(folder, path, found, recorded, lines);
}

// In <install>/versions a run's staging folders (of the payload, of the
// uninstaller files) go whole; in every other folder below it, level by
// level, a staged copy not yet in its place goes. Nothing below a folder
// that may not be swept is looked at.
void sweepStaging(const TFolderHandle& folder, const QString& path, bool top, QStringList* lines) {
    const QByteArray stem = QFile::encodeName(TRunLeftovers::StagingStem);
    const QList<QByteArray> names = folder.Names().value_or(QList<QByteArray>());
    QList<QByteArray> folders, stagedCopies;
    for (const QByteArray& name : names) {
        if (folder.KindOf(name) != TFolderHandle::Kind::Folder) continue;
        (top && name.startsWith(stem) ? stagedCopies : folders) << name;
    }
    const QList<TLeftover> found = leftoversIn(folder, unplaced);
    if (!maySweep(folder, path, !found.isEmpty() || !stagedCopies.isEmpty(), lines)) return;
    clear(folder, path, found, {}, lines);
    for (const QByteArray& name : stagedCopies) {
        if (folder.RemoveTree(name))
            *lines << removedLine(pathIn(path, name));
        else
            *lines << QStringLiteral("Error: cannot remove ") + pathIn(path, name);
    }
    for (const QByteArray& name : folders)
        if (const std::optional<TFolderHandle> below = folder.Below(name, false))
            sweepStaging(*below, pathIn(path, name), false, lines);
}

// New entries not yet in their place in the all users' menu, each named for
// an entry the record lists in its folder. A user's own menu is theirs:
// root does nothing there itself.
void sweepMenuFolders(const QVector<TLink>& entries, QStringList* lines) {
    const QString programs = HFile::GetSpecialFolder(HFile::CommonPrograms);
    QMap<QString, QList<QByteArray>> entriesByFolder;
    for (const TLink& link : entries) {
        const QString folder = QDir::cleanPath(link.startDir);
        if (!link.account && HDesktopEntry::IsValid(link) && TPlace::RelativeTo(folder, programs))
            entriesByFolder[folder] << QFile::encodeName(QFileInfo(HDesktopEntry::FileName(link)).fileName());
    }
    for (auto it = entriesByFolder.cbegin(); it != entriesByFolder.cend(); ++it) {
        const std::optional<TFolderHandle> folder = TPlace::Folder(it.key(), programs, false);
        if (!folder) continue;
        sweepFolder(*folder, it.key(), lines, unplacedFor(it.value()));
    }
}

// New files not yet in their place below the install folder, each named for
// a file the record lists in its folder; those at the top were swept with
// the folder.
void sweepFileFolders(const TFolderHandle& install, const QString& installPath, const QStringList& files,
                      QStringList* lines) {
    QMap<QByteArray, QList<QByteArray>> namesByFolder;
    for (const QString& file : files) {
        const QByteArray relative = QFile::encodeName(file.startsWith(QLatin1Char('/')) ? file.mid(1) : file);
        const int slash = relative.lastIndexOf('/');
        if (slash > 0) namesByFolder[relative.left(slash)] << relative.mid(slash + 1);
    }
    for (auto it = namesByFolder.cbegin(); it != namesByFolder.cend(); ++it)
        if (const std::optional<TFolderHandle> folder = install.Below(it.key(), false))
            sweepFolder(*folder, pathIn(installPath, it.key()), lines, unplacedFor(it.value()));
}
} // namespace

QStringList TRunLeftovers::Sweep(const QString& installPath, const Record& record) {
    QStringList lines;
    if (const std::optional<TFolderHandle> install = TFolderHandle::Open(installPath, false)) {
        sweepFolder(*install, installPath, &lines, anyLeftover);
        if (const std::optional<TFolderHandle> uninstall = install->Below("uninstall", false)) {
            Digests recorded;
            for (const TDownloadFile& file : record.uninstaller)
                recorded.insert(QFile::encodeName(file.file), file.md5);
            sweepFolder(*uninstall, installPath + QStringLiteral("/uninstall"), &lines, anyLeftover,
                        recorded);
        }
        if (const std::optional<TFolderHandle> versions = install->Below("versions", false))
            sweepStaging(*versions, installPath + QStringLiteral("/versions"), true, &lines);
        sweepFileFolders(*install, installPath, record.files, &lines);
    }
    const QString entry = TSmUtil::UninstallEntryFile(record.product);
    if (const std::optional<TPlace> store = entry.isEmpty() ? std::nullopt : TPlace::Of(entry, QString()))
        sweepFolder(store->folder, QFileInfo(entry).path(), &lines,
                    [&store](const TLeftover& leftover) { return leftover.IsFor(store->name); });
    sweepMenuFolders(record.menuEntries, &lines);
    return lines;
}
