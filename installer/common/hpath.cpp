/*
 * Joins relative path texts to a base folder so that the result stays below it, and resolves links
 * to tell where a path leads. Joining goes in layers: checkedNames judges and splits the text,
 * JoinedBelow builds the path from it, ConfinedJoin resolves the folder the last name lies in, and
 * ConfinedFolder resolves the last name too. A refusal is an empty string, which each layer passes
 * on to its caller.
 */
#include "hpath.h"

#include "folderhandle.h"

#include <QDir>
#include <QFile>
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

namespace {
// One walker for root's paths: the folder handles' own. Links another user
// made are not followed, here no more than where root opens a folder.
QByteArray resolvedBytes(const QByteArray& path) {
    return TFolderHandle::ResolvedPath(path).value_or(QByteArray());
}

bool isInsideBytes(const QByteArray& path, const QByteArray& base) {
    // An empty path here is one that could not be resolved. Without this test two such failures
    // would compare equal and count as inside.
    if (path.isEmpty() || base.isEmpty()) return false;
    if (path == base) return true;
    // The closing slash keeps "/opt/app2" from counting as inside "/opt/app". The base "/" has its
    // slash already, and "//" would match no resolved path.
    return path.startsWith(base.endsWith('/') ? base : base + '/');
}
} // namespace

QString HPath::ResolveExisting(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
    return QFile::decodeName(resolvedBytes(QFile::encodeName(path)));
}

QString HPath::DeepestExisting(const QString& path) {
    QString existing = path;
    // The second condition ends the loop where going up changes nothing, at "/" or, for a relative
    // path, at ".".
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
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(base)) return false;
    return isInsideBytes(resolvedBytes(QFile::encodeName(path)), resolvedBytes(QFile::encodeName(base)));
}

namespace {
// Both separators as one, without a pattern to build for each path.
QStringList namesOf(const QString& relative) {
    // Empty parts are kept, so "a//b" and "a/" yield an empty name that checkedNames can refuse.
    return QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
}

bool isDriveForm(const QString& relative) {
    static const QRegularExpression driveForm(QStringLiteral("^[A-Za-z]:"));
    return driveForm.match(relative).hasMatch();
}

// The one check of a plain relative path: why relative is none, or empty
// with its names in names.
QString checkedNames(const QString& relative, QStringList* names) {
    if (relative.isEmpty()) return QStringLiteral("it is empty");
    // Tested before the messages that quote part of the text, so none of them carries a control
    // character.
    if (HPath::HasControlCharacter(relative)) return QStringLiteral("it holds a control character");
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        return QStringLiteral("it begins with \"%1\"").arg(relative.at(0));
    if (isDriveForm(relative)) return QStringLiteral("it begins with a drive");
    *names = namesOf(relative);
    for (const QString& name : qAsConst(*names)) {
        // IsSafeSegment refuses an empty name too; this only gives it a message of its own.
        if (name.isEmpty()) return QStringLiteral("it holds an empty name");
        if (!HPath::IsSafeSegment(name)) return QStringLiteral("it holds the name \"%1\"").arg(name);
    }
    return QString();
}
} // namespace

QString HPath::JoinedBelow(const QString& base, const QString& relative) {
    QStringList names;
    if (!QDir::isAbsolutePath(base) || !checkedNames(relative, &names).isEmpty()) return QString();
    const QString cleanBase = QDir::cleanPath(base);
    // With base "/opt/app/" and relative "a\b" this gives "/opt/app/a/b"; cleanPath leaves a
    // closing slash only on the root.
    return (cleanBase.endsWith(QLatin1Char('/')) ? cleanBase : cleanBase + QLatin1Char('/')) +
           names.join(QLatin1Char('/'));
}

QString HPath::ConfinedJoin(const QString& base, const QString& relative) {
    const QString joined = JoinedBelow(base, relative);
    // The last name itself is not followed: only the folders it lies in.
    if (joined.isEmpty() || !LeadsInside(QFileInfo(joined).path(), QDir::cleanPath(base))) return QString();
    return joined;
}

QString HPath::ConfinedFolder(const QString& base, const QString& relative) {
    const QString joined = ConfinedJoin(base, relative);
    // ConfinedJoin has checked only the parent folder. What is returned is the joined path, not
    // the resolved one.
    if (joined.isEmpty() || !LeadsInside(joined, base)) return QString();
    return joined;
}

QString HPath::WhyNoPlainRelativePath(const QString& relative) {
    QStringList names;
    // An empty answer speaks for relative alone: JoinedBelow still refuses a base that is not
    // absolute.
    return checkedNames(relative, &names);
}
