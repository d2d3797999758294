#include "installedfiles.h"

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
    if (mayRemoveFolder(folder))
        if (const std::optional<TFolderHandle> above =
                folders.Folder(QFileInfo(folder).path(), installPath, false))
            above->RemoveEmptyFolder(QFile::encodeName(QFileInfo(folder).fileName()));
    return true;
}

// Looked at once a folder: a special folder is found by following links.
bool TInstalledFiles::mayRemoveFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (clean == QDir::cleanPath(installPath)) return false;
    auto known = removable.constFind(clean);
    if (known == removable.cend()) known = removable.insert(clean, !TSmUtil::IsProtectedFolder(clean));
    return *known;
}
