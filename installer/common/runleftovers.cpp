#include "runleftovers.h"

#include "folderhandle.h"
#include "hfileio.h"
#include "huser.h"
#include "smutil.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <functional>
#include <optional>

const QString TRunLeftovers::StagingStem = QStringLiteral(".setupdata-");

namespace {
// The digests the record names for the files it was written with.
using Digests = QMap<QByteArray, QString>;

QString pathIn(const QString& folder, const QByteArray& name) {
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

QString removedLine(const QString& path) {
    return QStringLiteral("Left by a run that did not end, removed: ") + path;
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

// Each leftover of the folder at path that ours takes (all without it): a
// file not yet placed goes, a file kept goes back to its name or goes too.
void sweepFolder(const TFolderHandle& folder, const QString& path, QStringList* lines,
                 const std::function<bool(const TLeftover&)>& ours = {}, const Digests& recorded = {}) {
    const std::optional<QList<TLeftover>> leftovers = folder.Leftovers();
    for (const TLeftover& leftover : leftovers.value_or(QList<TLeftover>())) {
        if (ours && !ours(leftover)) continue;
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

void sweepStagedCopies(const TFolderHandle& versions, const QString& path, QStringList* lines) {
    const QByteArray stem = QFile::encodeName(TRunLeftovers::StagingStem);
    for (const QByteArray& name : versions.Names().value_or(QList<QByteArray>())) {
        if (!name.startsWith(stem) || versions.KindOf(name) != TFolderHandle::Kind::Folder) continue;
        if (versions.RemoveTree(name))
            *lines << removedLine(pathIn(path, name));
        else
            *lines << QStringLiteral("Error: cannot remove ") + pathIn(path, name);
    }
}
} // namespace

QStringList TRunLeftovers::Sweep(const QString& installPath, const Record& record) {
    QStringList lines;
    if (const std::optional<TFolderHandle> install = TFolderHandle::Open(installPath, false)) {
        sweepFolder(*install, installPath, &lines);
        if (const std::optional<TFolderHandle> uninstall = install->Below("uninstall", false)) {
            Digests recorded;
            for (const TDownloadFile& file : record.uninstaller)
                recorded.insert(QFile::encodeName(file.file), file.md5);
            sweepFolder(*uninstall, installPath + QStringLiteral("/uninstall"), &lines, {}, recorded);
        }
        if (const std::optional<TFolderHandle> versions = install->Below("versions", false))
            sweepStagedCopies(*versions, installPath + QStringLiteral("/versions"), &lines);
    }
    const QString entry = TSmUtil::UninstallEntryFile(record.product);
    const std::optional<TPlace> store = entry.isEmpty() ? std::nullopt : TPlace::Of(entry, QString());
    if (store && (!HUser::IsRoot() || store->folder.IsRootsAlone()))
        sweepFolder(store->folder, QFileInfo(entry).path(), &lines,
                    [&store](const TLeftover& leftover) { return leftover.IsFor(store->name); });
    return lines;
}
