#pragma once
// The removal of an installation's files as its record names them
// ("/sub/a.dat", below the install folder), then of every folder above them
// that is left empty, also where the file was gone already; never the
// install folder itself nor a special folder. The folders are reached
// below the install folder without following a link, each once for all the
// files in it, and each emptied folder is tried once, after its files:
// removing thousands of files costs little more than their removal.

#include "confinedpaths.h"
#include "foldercache.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TInstalledFiles {
  public:
    explicit TInstalledFiles(const QString& installPath) : installPath(installPath) {}

    // The full path of a recorded file, or an empty text where it would lie
    // outside the install folder or behind a link below it.
    QString PathOf(const QString& entry);
    // Removes the file or link at path (from PathOf), never a folder. True
    // when nothing is there afterwards; false where the file's folder
    // cannot be reached or the file cannot be removed, error then saying
    // why.
    bool Remove(const QString& path, QString* error = nullptr);
    // After the last Remove: the folders the files were in, and those above
    // them, go where they are left empty, the deepest first, each tried
    // once; one that stays keeps those above it without a try.
    void RemoveEmptiedFolders();
    // What Remove and RemoveEmptiedFolders removed reaches the disk: each
    // folder they removed in is synced once, before a record that no longer
    // names those files is written. The folders whose sync failed; what was
    // removed in them may be back after a power cut.
    QStringList Sync();
    // After Sync: why the removal of the file at path (from PathOf) may not
    // have reached the disk, the failed sync of the folder that held it or
    // of the one above the folders removed with it; empty where it did.
    QString NotOnDisk(const QString& path) const;

  private:
    bool mayRemoveFolder(const QString& folder);
    void noteChanged(const QString& folder);

    void keepFoldersAbove(const QString& folder, QSet<QString>* kept) const;
    QString deepestFolderLeft(const QString& folder) const;

    const QString installPath;
    TConfinedPaths confined;
    TFolderCache folders;
    QHash<QString, bool> removable;
    QStringList changed; // in the order of the first removal in each
    QSet<QString> changedSet;
    QHash<QString, QString> unsynced; // folder -> why
    // The folders files were removed from (or the deepest one left of a
    // file gone with its folders), for RemoveEmptiedFolders.
    QSet<QString> emptied;
};
