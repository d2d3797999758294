#pragma once
// The walk of a process forked from one with threads (the user's process of
// TUserFileWork) to the folder it works in. Such a process may run only
// async-signal-safe calls until it ends: this is system calls on fixed
// buffers, nothing allocated, no lock.
//
// The walk goes from "/" down to a folder the work lies within, each level
// opened from the one above. A link on that way is followed when root or
// this process's user made it, as the system would follow it for the user:
// a user's own "~/.local" on another disk gives nobody anything. A link
// another account made is not followed: that account could point it
// anywhere. Below that folder no link is followed at all, so what is made
// there lies in it. A refusal names the link and who made it.

#include <climits>
#include <sys/types.h>

// Why a walk ended before its folder.
struct TWalkStop {
    enum Cause : int { None = 0, Error, OthersLink, LinkBelow };
    int cause = None;
    int error = 0;            // Error: the errno
    uid_t owner = 0;          // OthersLink, LinkBelow: the account that made the link
    char link[PATH_MAX] = {}; // OthersLink, LinkBelow: the link, by the path the walk reached it on
};

// Told each folder a walk makes, then the folder that holds it once that
// has been synced.
class TWalkObserver {
  public:
    virtual void FolderMade(const char* folder) = 0;
    virtual void FolderSynced(const char* folder) = 0;

  protected:
    ~TWalkObserver() = default;
};

// The entries of the folder behind the handle (a path handle too) reach
// the disk: 0, or the errno of the open or the sync.
int SyncFolder(int folderFd);
// folder + "/" + name into path (PATH_MAX bytes); false when it does not fit.
bool JoinPath(const char* folder, const char* name, char* path);

class TForkSafeWalk {
  public:
    // With make, a missing folder (never the target of a link) is made with
    // mode 0755 (under a mask of 022), observer told.
    TForkSafeWalk(bool make, TWalkObserver* observer = nullptr) : make(make), observer(observer) {}
    ~TForkSafeWalk();
    TForkSafeWalk(const TForkSafeWalk&) = delete;
    TForkSafeWalk& operator=(const TForkSafeWalk&) = delete;

    // Opens the folder within (a full path), then the names of below ("a/b",
    // plain names only; empty for within itself) from it. The descriptor of
    // the folder reached (a path handle: for the *at calls, not for reading),
    // which the caller closes, or -1 with Stop() telling why.
    int Open(const char* within, const char* below);

    // The path the system has for the folder reached (links followed), or
    // for the last folder the walk reached before it stopped.
    const char* Reached() const { return walked; }
    const TWalkStop& Stop() const { return stop; }

  private:
    enum class Entry { Entered, Ended };
    Entry enter(const char* name, bool fromLink, bool followLinks);
    Entry enterLink(const char* name);
    Entry makeFolder(const char* name);
    Entry fail(int error);
    Entry refuse(int cause, const char* name, uid_t owner = 0);
    bool setPending(const char* path);
    bool nextName(char* name, bool* fromLink);
    bool prependPending(const char* text, size_t size);
    bool walkInto(const char* name);
    void walkUp();
    void moveTo(int fd);

    const bool make;
    TWalkObserver* const observer;
    int current = -1;
    char walked[PATH_MAX] = "/";
    // The names still to walk, a link's text put in front of them; the first
    // fromLinkBytes came from links' texts.
    char pending[2 * PATH_MAX] = {};
    size_t pendingSize = 0;
    size_t fromLinkBytes = 0;
    int linksFollowed = 0;
    TWalkStop stop;
};
