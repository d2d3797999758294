/*
 * Joins a relative path to its base and remembers per folder, refusals included, whether the way
 * there passed.
 */
#include "confinedpaths.h"

#include "hfileio.h"
#include "hpath.h"

#include <QDir>
#include <QFileInfo>

QString TConfinedPaths::Join(const QString& base, const QString& relative) {
    const QString path = HPath::JoinedBelow(base, relative);
    if (path.isEmpty()) return QString();
    const QString folder = QFileInfo(path).path();
    // Base is part of the key: a folder may pass below one base and fail below another.
    const QString key = base + QLatin1Char('\n') + folder;
    auto passed = folders.constFind(key);
    if (passed == folders.cend())
        passed = folders.insert(key, HPath::LeadsInside(folder, QDir::cleanPath(base)) &&
                                         HFileIO::IsLinkFreeWay(folder, base));
    return *passed ? path : QString();
}
