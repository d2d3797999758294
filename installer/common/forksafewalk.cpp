#include "forksafewalk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Only async-signal-safe calls in this file: it runs in a fork of a process
// with threads.

namespace {
// Walked on path handles: a folder the user may pass through but not list
// is walked as the system walks it for them.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The system gives up after as many links on one path, and so does the walk.
constexpr int maxLinks = 40;
} // namespace

TForkSafeWalk::~TForkSafeWalk() {
    if (current >= 0) ::close(current);
}

void TForkSafeWalk::moveTo(int fd) {
    if (current >= 0) ::close(current);
    current = fd;
}

int TForkSafeWalk::Open(const char* within, const char* below) {
    stop = TWalkStop();
    linksFollowed = 0;
    std::strcpy(walked, "/");
    moveTo(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current < 0) {
        fail(errno);
        return -1;
    }
    if (within[0] != '/') {
        fail(EINVAL);
        return -1;
    }
    char name[NAME_MAX + 1];
    bool fromLink = false;
    // Up to within, the links root or this user made are followed; below it
    // none is.
    for (int part = 0; part < 2; ++part) {
        if (!setPending(part == 0 ? within : below)) {
            fail(ENAMETOOLONG);
            return -1;
        }
        while (pendingSize > 0) {
            if (!nextName(name, &fromLink)) {
                if (pendingSize == 0) break;
                fail(ENAMETOOLONG);
                return -1;
            }
            if (enter(name, fromLink, part == 0) == Entry::Ended) return -1;
        }
    }
    const int reached = current;
    current = -1;
    return reached;
}

TForkSafeWalk::Entry TForkSafeWalk::enter(const char* name, bool fromLink, bool followLinks) {
    if (std::strcmp(name, ".") == 0) return Entry::Entered;
    if (std::strcmp(name, "..") == 0) {
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return fail(errno);
        moveTo(parent);
        walkUp();
        return Entry::Entered;
    }
    const int opened = ::openat(current, name, folderFlags);
    if (opened >= 0) {
        moveTo(opened);
        return walkInto(name) ? Entry::Entered : fail(ENAMETOOLONG);
    }
    const int code = errno;
    struct stat status;
    if (::fstatat(current, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && make && !fromLink) return makeFolder(name);
        return fail(errno);
    }
    if (S_ISLNK(status.st_mode))
        return followLinks ? enterLink(name) : refuse(TWalkStop::LinkBelow, name, status.st_uid);
    return fail(S_ISDIR(status.st_mode) ? code : ENOTDIR);
}

// The link's owner and text are read on the link itself, so that both are
// those of one link even while another is put in its place.
TForkSafeWalk::Entry TForkSafeWalk::enterLink(const char* name) {
    const int link = ::openat(current, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return fail(errno);
    struct stat status;
    char text[PATH_MAX];
    ssize_t size = -1;
    int code = 0;
    bool trusted = false;
    if (::fstat(link, &status) != 0) {
        code = errno;
    } else if (!S_ISLNK(status.st_mode)) {
        code = EAGAIN; // replaced since it was looked at
    } else {
        trusted = status.st_uid == 0 || status.st_uid == ::geteuid();
        if (trusted && (size = ::readlinkat(link, "", text, sizeof text)) < 0) code = errno;
    }
    ::close(link);
    if (code) return fail(code);
    if (!trusted) return refuse(TWalkStop::OthersLink, name, status.st_uid);
    if (size == 0 || size_t(size) >= sizeof text) return fail(ENAMETOOLONG);
    if (++linksFollowed > maxLinks) return fail(ELOOP);
    if (text[0] == '/') {
        moveTo(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current < 0) return fail(errno);
        std::strcpy(walked, "/");
    }
    return prependPending(text, size_t(size)) ? Entry::Entered : fail(ENAMETOOLONG);
}

// Made with 0755 (the process's mask is 022) and synced with the folder that holds it before the walk
// goes on, as root's own folders are (TFolderHandle).
TForkSafeWalk::Entry TForkSafeWalk::makeFolder(const char* name) {
    const bool made = ::mkdirat(current, name, 0755) == 0;
    if (!made && errno != EEXIST) return fail(errno);
    const int opened = ::openat(current, name, folderFlags);
    if (opened < 0) return fail(errno);
    if (made) {
        char path[PATH_MAX];
        if (observer && JoinPath(walked, name, path)) observer->FolderMade(path);
        if (const int code = SyncFolder(current)) {
            ::close(opened);
            return fail(code);
        }
        if (observer) observer->FolderSynced(walked);
    }
    moveTo(opened);
    return walkInto(name) ? Entry::Entered : fail(ENAMETOOLONG);
}

TForkSafeWalk::Entry TForkSafeWalk::fail(int error) {
    stop.cause = TWalkStop::Error;
    stop.error = error;
    return Entry::Ended;
}

TForkSafeWalk::Entry TForkSafeWalk::refuse(int cause, const char* name, uid_t owner) {
    stop.cause = cause;
    stop.error = ELOOP;
    stop.owner = owner;
    if (!JoinPath(walked, name, stop.link)) std::strcpy(stop.link, walked);
    return Entry::Ended;
}

bool TForkSafeWalk::setPending(const char* path) {
    const size_t size = std::strlen(path);
    if (size >= sizeof pending) return false;
    std::memcpy(pending, path, size);
    pendingSize = size;
    fromLinkBytes = 0;
    return true;
}

// The next name of pending, taken off it. False when none is left, or a
// name is longer than the system allows (pending is kept then).
bool TForkSafeWalk::nextName(char* name, bool* fromLink) {
    size_t start = 0;
    while (start < pendingSize && pending[start] == '/')
        ++start;
    size_t end = start;
    while (end < pendingSize && pending[end] != '/')
        ++end;
    if (end == start) {
        pendingSize = 0;
        return false;
    }
    if (end - start > NAME_MAX) return false;
    std::memcpy(name, pending + start, end - start);
    name[end - start] = '\0';
    *fromLink = start < fromLinkBytes;
    std::memmove(pending, pending + end, pendingSize - end);
    pendingSize -= end;
    fromLinkBytes = fromLinkBytes > end ? fromLinkBytes - end : 0;
    return true;
}

bool TForkSafeWalk::prependPending(const char* text, size_t size) {
    if (pendingSize + size + 1 > sizeof pending) return false;
    std::memmove(pending + size + 1, pending, pendingSize);
    std::memcpy(pending, text, size);
    pending[size] = '/';
    pendingSize += size + 1;
    fromLinkBytes += size + 1;
    return true;
}

int SyncFolder(int folderFd) {
    const int folder = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    const int code = ::fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    return code;
}

bool JoinPath(const char* folder, const char* name, char* path) {
    const size_t folderSize = std::strlen(folder);
    const size_t size = std::strlen(name);
    const size_t slash = folderSize > 0 && folder[folderSize - 1] == '/' ? 0 : 1;
    if (folderSize + slash + size >= PATH_MAX) return false;
    std::memcpy(path, folder, folderSize);
    if (slash) path[folderSize] = '/';
    std::memcpy(path + folderSize + slash, name, size + 1);
    return true;
}

bool TForkSafeWalk::walkInto(const char* name) {
    char path[PATH_MAX];
    if (!JoinPath(walked, name, path)) return false;
    std::strcpy(walked, path);
    return true;
}

void TForkSafeWalk::walkUp() {
    char* slash = std::strrchr(walked, '/');
    if (slash == walked)
        walked[1] = '\0';
    else if (slash)
        *slash = '\0';
}
