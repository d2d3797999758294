#pragma once
// The removal of an installation's files as its record names them
// ("/sub/a.dat", below the install folder), each with every folder above it
// that is left empty in turn, also where the file was gone already; never
// the install folder itself nor a special folder. The folders are reached
// below the install folder without following a link, each once for all the
// files in it: removing thousands of files costs little more than their
// removal.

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
    // Removes the file or link at path (from PathOf), never a folder, then
    // the folders above it that are left empty. True when nothing is there
    // afterwards; false where the file's folder cannot be reached or the
    // file cannot be removed, error then saying why.
    bool Remove(const QString& path, QString* error = nullptr);
    // What Remove removed reaches the disk: each folder it removed in is
    // synced once, before a record that no longer names those files is
    // written. The folders whose sync failed; what was removed in them may
    // be back after a power cut.
    QStringList Sync();
    // After Sync: why the removal of the file at path (from PathOf) may not
    // have reached the disk, the failed sync of the folder that held it or
    // of the one above the folders removed with it; empty where it did.
    QString NotOnDisk(const QString& path) const;

  private:
    bool mayRemoveFolder(const QString& folder);
    void noteChanged(const QString& folder);

    void removeEmptiedFolders(const QString& folder);
    QString deepestFolderLeft(const QString& folder) const;

    const QString installPath;
    TConfinedPaths confined;
    TFolderCache folders;
    QHash<QString, bool> removable;
    QStringList changed; // in the order of the first removal in each
    QSet<QString> changedSet;
    QHash<QString, QString> unsynced; // folder -> why
};
