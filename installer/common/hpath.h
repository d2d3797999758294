#pragma once
// Paths that come from package or software files are data: every one of them
// is joined to its folder here, so that none can point outside of it.

#include <QString>

class HPath {
  public:
    // One file or folder name: not empty, not "." or "..", no "/" or "\",
    // no control character.
    static bool IsSafeSegment(const QString& name);
    static bool HasControlCharacter(const QString& text);

    // base + "/" + relative, "/" and "\" both separating folders. Empty when
    // base is no absolute path, or relative is empty, absolute, a drive form ("C:x"), holds a control
    // character, an empty, "." or ".." name, or when the result would lie
    // outside base once the existing folders on the way are resolved.
    static QString ConfinedJoin(const QString& base, const QString& relative);

    // The path with its deepest existing ancestor resolved (links followed)
    // and the rest appended as it stands.
    static QString ResolveExisting(const QString& path);
    // Whether path is base itself or lies below it (plain text comparison).
    static bool IsInside(const QString& path, const QString& base);
};
