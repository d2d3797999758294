#pragma once
// The room left on the file system a folder lies on, and what a file there
// takes of it: a run checks that what it will write fits before it begins.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

class HDiskRoom {
  public:
    // The file system that holds folder; nothing when the system cannot
    // tell.
    static std::optional<HDiskRoom> Of(const QString& folder);

    // Bytes an ordinary user may still write: root's reserve stays free.
    qint64 FreeBytes() const { return freeBytes; }
    // Files and folders that may still be made; -1 when the file system
    // does not count them.
    qint64 FreeFiles() const { return freeFiles; }
    qint64 BlockSize() const { return blockSize; }
    // What a file of size bytes takes: its data in whole blocks.
    qint64 Taking(qint64 size) const;
    // What removing the file at path gives back on this file system: its
    // blocks for a plain file with no other name, else nothing.
    qint64 FreedByRemoving(const QString& path) const;

  private:
    qint64 freeBytes = 0;
    qint64 freeFiles = -1;
    qint64 blockSize = 1;
    dev_t device = 0;
};
