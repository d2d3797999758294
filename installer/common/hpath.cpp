#include "hpath.h"

#include "hfileio.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

bool HPath::HasControlCharacter(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

bool HPath::IsSafeSegment(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !HasControlCharacter(name);
}

QString HPath::ResolveExisting(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean)) return clean;
    // The names still to walk, the next one first; resolved never holds a link.
    QStringList pending = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String(".")) continue;
        if (name == QLatin1String("..")) {
            resolved = resolved.left(std::max(1, int(resolved.lastIndexOf(QLatin1Char('/')))));
            continue;
        }
        const QString next =
            resolved.endsWith(QLatin1Char('/')) ? resolved + name : resolved + QLatin1Char('/') + name;
        const std::optional<QString> target = HFileIO::LinkText(next);
        if (!target) {
            resolved = next;
            continue;
        }
        // The system gives up after as many links, and so does this walk.
        if (++linksFollowed > 40) return QString();
        if (target->startsWith(QLatin1Char('/'))) resolved = QStringLiteral("/");
        pending = target->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return resolved;
}

QString HPath::DeepestExisting(const QString& path) {
    QString existing = path;
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    return existing;
}

bool HPath::IsInside(const QString& path, const QString& base) {
    if (path.isEmpty() || base.isEmpty()) return false;
    if (path == base) return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool HPath::LeadsInside(const QString& path, const QString& base) {
    return IsInside(ResolveExisting(path), ResolveExisting(QDir::cleanPath(base)));
}

QString HPath::ConfinedJoin(const QString& base, const QString& relative) {
    static const QRegularExpression driveForm(QStringLiteral("^[A-Za-z]:"));
    if (!QDir::isAbsolutePath(base) || relative.isEmpty() || HasControlCharacter(relative) ||
        relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')) ||
        driveForm.match(relative).hasMatch())
        return QString();
    const QStringList names = relative.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& name : names)
        if (!IsSafeSegment(name)) return QString();

    const QString cleanBase = QDir::cleanPath(base);
    const QString joined = (cleanBase.endsWith(QLatin1Char('/')) ? cleanBase : cleanBase + QLatin1Char('/')) +
                           names.join(QLatin1Char('/'));
    // The last name itself is not followed: only the folders it lies in.
    const QString parent = QFileInfo(joined).path();
    if (!LeadsInside(parent, cleanBase)) return QString();
    return joined;
}

QString HPath::ConfinedFolder(const QString& base, const QString& relative) {
    const QString joined = ConfinedJoin(base, relative);
    if (joined.isEmpty() || !LeadsInside(joined, base)) return QString();
    return joined;
}
