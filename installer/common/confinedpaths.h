#pragma once
// Paths from the package or the software file joined to their folders, as
// HPath::ConfinedJoin joins them and with no link below the folder joined
// to (what the writes there refuse): a path that would lead outside ends
// the run before anything is copied. The way to each folder is looked at
// once, for a package that lists many files in a few folders; the files
// themselves are read and written on handles that follow no link, whatever
// this found.

#include <QHash>
#include <QString>

class TConfinedPaths {
  public:
    // base + "/" + relative, or an empty text where the result's folder
    // would lie outside base or a folder on the way below base is a link.
    QString Join(const QString& base, const QString& relative);

  private:
    // Whether each folder (after base and a line break) passed.
    QHash<QString, bool> folders;
};
