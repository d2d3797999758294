#pragma once
// Makes one sync (fsync) of a folder fail with EIO, as a disk that cannot
// take a folder's entries would: the installer's own calls go through the
// definition of fsync in this test program, so what it does next is what it
// does on such a disk. Only folders at or below a given folder count; files'
// syncs and every other folder's go through as usual.

#include <QString>

class FolderSyncFault {
  public:
    // The count-th sync (from 1) of a folder at or below `below` from now on
    // fails, once; none after it. Only one fault may be armed at a time.
    FolderSyncFault(const QString& below, int count);
    ~FolderSyncFault();
    FolderSyncFault(const FolderSyncFault&) = delete;
    FolderSyncFault& operator=(const FolderSyncFault&) = delete;

    // The folder whose sync failed; empty while none has.
    QString struck() const;
    // How many syncs of folders at or below `below` were asked for so far,
    // the failed one included.
    int seen() const;
};

// Makes every sync (fsync) after the first `after` from now on take ms
// longer, as on a slow disk: in this process and in the processes it forks
// (the user's file work), each counting its own. Only one delay may be set
// at a time.
class SyncDelay {
  public:
    explicit SyncDelay(int ms, int after = 0);
    ~SyncDelay();
    SyncDelay(const SyncDelay&) = delete;
    SyncDelay& operator=(const SyncDelay&) = delete;
};
