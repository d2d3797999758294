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

    // base + "/" + relative, "/" and "\" both separating folders, by the
    // text alone. Empty when base is no absolute path, or relative is empty,
    // absolute, a drive form ("C:x"), holds a control character, an empty,
    // "." or ".." name.
    static QString JoinedBelow(const QString& base, const QString& relative);
    // Why JoinedBelow takes relative for no plain relative path, as a
    // message says it ("it holds the name \"..\""); empty where it does.
    static QString WhyNoPlainRelativePath(const QString& relative);
    // The same, also empty when the result's folder would lie outside base
    // once every link on the way is followed (or where a link another user
    // made is on the way). The last name is not followed: a write replaces a
    // link there.
    static QString ConfinedJoin(const QString& base, const QString& relative);
    // The same for a folder: its last name must not lead outside base either.
    static QString ConfinedFolder(const QString& base, const QString& relative);

    // An absolute path with every link on its way followed, as the system
    // would follow it, a link to nothing included; what does not exist is
    // appended as it stands. As the system does, ".." goes up from where the
    // links before it led, and a link's text counts as bytes. Links are
    // followed as TFolderHandle::Open follows them: empty when one on the
    // way is another user's, or links lead in a circle. A relative path
    // comes back cleaned, not resolved.
    static QString ResolveExisting(const QString& path);
    // The path itself or the deepest folder above it that exists.
    static QString DeepestExisting(const QString& path);
    // Whether path is base itself or lies below it (plain text comparison);
    // never for an empty text.
    static bool IsInside(const QString& path, const QString& base);
    // Whether path lies in base once every link on the way of both is
    // followed (compared as bytes); never for a relative path, nor where a
    // link another user made is on the way.
    static bool LeadsInside(const QString& path, const QString& base);
};
