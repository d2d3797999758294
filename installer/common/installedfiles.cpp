#include "installedfiles.h"

#include "hfileio.h"
#include "smutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TInstalledFiles::PathOf(const QString& entry) {
    QString relative = entry;
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    return confined.Join(installPath, relative);
}

bool TInstalledFiles::Remove(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.path();
    const std::optional<TFolderHandle> in = folders.Folder(folder, installPath, false);
    if (!in || !in->RemoveFile(QFile::encodeName(file.fileName()))) return false;
    noteChanged(folder);
    if (mayRemoveFolder(folder))
        if (const std::optional<TFolderHandle> above =
                folders.Folder(QFileInfo(folder).path(), installPath, false))
            if (above->RemoveEmptyFolder(QFile::encodeName(QFileInfo(folder).fileName())))
                noteChanged(QFileInfo(folder).path());
    return true;
}

// A folder removed since is passed over: the sync of the one above it
// takes its removal, and with it that of its files, to the disk.
QStringList TInstalledFiles::Sync() {
    QStringList failed;
    for (const QString& folder : qAsConst(changed)) {
        if (HFileIO::KindAt(folder) == TFolderHandle::Kind::Nothing) continue;
        const std::optional<TFolderHandle> handle = folders.Folder(folder, installPath, false);
        if (!handle || !handle->Sync()) failed << folder;
    }
    changed.clear();
    changedSet.clear();
    return failed;
}

void TInstalledFiles::noteChanged(const QString& folder) {
    if (changedSet.contains(folder)) return;
    changedSet.insert(folder);
    changed << folder;
}

// Looked at once a folder: a special folder is found by following links.
bool TInstalledFiles::mayRemoveFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (clean == QDir::cleanPath(installPath)) return false;
    auto known = removable.constFind(clean);
    if (known == removable.cend()) known = removable.insert(clean, !TSmUtil::IsProtectedFolder(clean));
    return *known;
}
