#include "hpath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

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
    QString existing = QDir::cleanPath(path);
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) resolved = existing;
    for (const QString& name : rest)
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + name);
    return resolved;
}

bool HPath::IsInside(const QString& path, const QString& base) {
    if (path == base) return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix);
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
    if (!IsInside(ResolveExisting(parent), ResolveExisting(cleanBase))) return QString();
    return joined;
}
