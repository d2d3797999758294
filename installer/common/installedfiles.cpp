#include "installedfiles.h"

#include "hfileio.h"
#include "hpath.h"
#include "smutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString TInstalledFiles::PathOf(const QString& entry) {
    QString relative = entry;
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    return confined.Join(installPath, relative);
}

bool TInstalledFiles::Remove(const QString& path, QString* error) {
    const QFileInfo file(path);
    const QString folder = file.path();
    const std::optional<TFolderHandle> in = folders.Folder(folder, installPath, false, error);
    if (!in && HFileIO::KindAt(folder) == TFolderHandle::Kind::Nothing) {
        // Gone with its folder already (an earlier run took them and ended,
        // or took that folder only): what is left empty above goes too.
        emptied.insert(deepestFolderLeft(folder));
        return true;
    }
    if (!in || !in->RemoveFile(QFile::encodeName(file.fileName()), error)) return false;
    noteChanged(folder);
    emptied.insert(folder);
    return true;
}

// A folder tried after each of its files would be tried, and fail, for
// all but the last: each is tried once, below ones first.
void TInstalledFiles::RemoveEmptiedFolders() {
    QSet<QString> levels;
    QSet<QString> kept;
    for (const QString& folder : qAsConst(emptied))
        for (QString level = QDir::cleanPath(folder); !levels.contains(level);
             level = QFileInfo(level).path()) {
            if (!mayRemoveFolder(level)) {
                keepFoldersAbove(level, &kept);
                break;
            }
            levels.insert(level);
        }
    emptied.clear();
    QStringList deepestFirst(levels.cbegin(), levels.cend());
    std::sort(deepestFirst.begin(), deepestFirst.end(), [](const QString& a, const QString& b) {
        const int depthA = a.count(QLatin1Char('/'));
        const int depthB = b.count(QLatin1Char('/'));
        return depthA != depthB ? depthA > depthB : a < b;
    });
    for (const QString& level : qAsConst(deepestFirst)) {
        if (kept.contains(level)) continue;
        const QString above = QFileInfo(level).path();
        const std::optional<TFolderHandle> handle = folders.Folder(above, installPath, false);
        if (handle && handle->RemoveEmptyFolder(QFile::encodeName(QFileInfo(level).fileName())))
            noteChanged(above);
        else
            keepFoldersAbove(level, &kept);
    }
}

// A folder that stays holds each one above it: none of those is empty.
void TInstalledFiles::keepFoldersAbove(const QString& folder, QSet<QString>* kept) const {
    const QString top = QDir::cleanPath(installPath);
    for (QString level = QFileInfo(folder).path(); level != top && HPath::IsInside(level, top);
         level = QFileInfo(level).path()) {
        if (kept->contains(level)) return;
        kept->insert(level);
    }
}

QString TInstalledFiles::deepestFolderLeft(const QString& folder) const {
    QString level = folder;
    while (HFileIO::KindAt(level) == TFolderHandle::Kind::Nothing && level != QFileInfo(level).path())
        level = QFileInfo(level).path();
    return level;
}

// A folder removed since is passed over: the sync of the one above it
// takes its removal, and with it that of its files, to the disk.
QStringList TInstalledFiles::Sync() {
    QStringList failed;
    for (const QString& folder : qAsConst(changed)) {
        if (HFileIO::KindAt(folder) == TFolderHandle::Kind::Nothing) continue;
        QString why;
        const std::optional<TFolderHandle> handle = folders.Folder(folder, installPath, false, &why);
        if (!handle || !handle->Sync(&why)) {
            failed << folder;
            unsynced.insert(folder, why);
        }
    }
    changed.clear();
    changedSet.clear();
    return failed;
}

// The first folder above path that is still there took the last removal
// on the way to it.
QString TInstalledFiles::NotOnDisk(const QString& path) const {
    if (unsynced.isEmpty()) return QString();
    const QString top = QDir::cleanPath(installPath);
    for (QString folder = QFileInfo(path).path(); HPath::IsInside(folder, top);
         folder = QFileInfo(folder).path()) {
        if (HFileIO::KindAt(folder) != TFolderHandle::Kind::Nothing) return unsynced.value(folder);
        if (folder == top) break;
    }
    return QString();
}

void TInstalledFiles::noteChanged(const QString& folder) {
    if (changedSet.contains(folder)) return;
    changedSet.insert(folder);
    changed << folder;
}

// Looked at once a folder: a special folder is found by following links.
bool TInstalledFiles::mayRemoveFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const QString top = QDir::cleanPath(installPath);
    if (clean == top || !HPath::IsInside(clean, top)) return false;
    auto known = removable.constFind(clean);
    if (known == removable.cend()) known = removable.insert(clean, !TSmUtil::IsProtectedFolder(clean));
    return *known;
}
