#pragma once
// Root's own file work below a folder it trusts. The folder is opened once;
// every level below it is opened from the handle of the level above without
// following a link, and files are made, replaced and removed on those
// handles. A name swapped for a link meanwhile can then lead no write and no
// removal elsewhere: the check and the use are one step. Names stay bytes, as
// the system has them; a name or path that holds a NUL byte names nothing
// and is refused, never cut short at the NUL. A file placed or a folder made
// is synced with its folder before the call returns, so the steps reach the
// disk in the order they are taken.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

// An open file descriptor, closed with its object.
class TFd {
  public:
    TFd() = default;
    explicit TFd(int fd) : fd(fd) {}
    TFd(TFd&& other) noexcept;
    TFd& operator=(TFd&& other) noexcept;
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd();

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }

  private:
    int fd = -1;
};

// Writes all size bytes at data to fd, again where a write was interrupted
// or short. 0, or the errno of the write that failed. System calls only:
// a child forked from a process with threads may use it.
int WriteAll(int fd, const void* data, size_t size);

// Reads fd to its end in chunks, handing each to take; take returning false
// ends the read there. 0, or the errno of the read that failed.
int ReadChunks(int fd, const std::function<bool(const char* data, size_t size)>& take);
// The same, but no more than limit bytes are read: the read ends there,
// or earlier at the end of fd.
int ReadChunksUpTo(int fd, qint64 limit, const std::function<bool(const char* data, size_t size)>& take);

// The steps below that reach the disk, told in the order they are taken to
// one observer: the order of writes and syncs is otherwise seen only after a
// power cut. A file is placed and a folder made before the folder that
// holds it is synced, and only then does the call return. A file read whole
// into memory is told too: how often a file is read is seen nowhere else.
struct TDiskStep {
    enum class Kind { ChunkRead, FileRead, FileBegun, FilePlaced, FolderMade, FolderSynced };
    Kind kind;
    // The file read whole, begun under a fresh name beside it or placed,
    // the folder made or synced; empty for a chunk read.
    QString path;
};

class TDiskSteps {
  public:
    using Observer = std::function<void(const TDiskStep&)>;
    // Called on the thread that takes each step; an empty observer ends
    // the watch.
    static void Watch(Observer observer);
    static void Tell(TDiskStep::Kind kind, const QString& path = QString());
};

// A name that a write below leaves in its folder when its process is killed
// before the write ends: a new file not yet in its target's place (Write,
// Copy), or a file kept while a new one replaced it (KeepAside).
struct TLeftover {
    enum class Kind { Unplaced, Kept };
    // The most bytes of the target's name the leftover's name holds.
    static constexpr int TargetBytes = 229;

    Kind kind;
    QByteArray name;
    // The name in the same folder it was for, cut short to TargetBytes;
    // empty for one that does not tell.
    QByteArray target;

    bool IsFor(const QByteArray& other) const {
        return !target.isEmpty() && target == other.left(TargetBytes);
    }
    // Whether target is all of the name it was for.
    bool NamesItsTarget() const { return !target.isEmpty() && target.size() < TargetBytes; }
};

class TFolderHandle {
  public:
    // What stands at a name, the name itself and not what a link there
    // points to.
    enum class Kind { Nothing, Link, Folder, PlainFile, Other };

    // The folder at an absolute path as the administrator named it, walked
    // from "/". A link on that path is followed only when it belongs to
    // root or to this process's user, as the system's own links do; a link
    // another user made is refused, for that user could point it anywhere.
    // With create, the folders missing at the end of the path (never the
    // target of a link) are made with mode 0755.
    static std::optional<TFolderHandle> Open(const QString& path, bool create, QString* error = nullptr);

    // Shown each folder from "/" to path as Open reaches it (links followed
    // as Open follows them; nothing made): its status, the path the system
    // has for it, and whether path ends there. A false answer ends the walk.
    using Visit = std::function<bool(const struct stat& status, const QString& folder, bool last)>;
    // Walks the way to path for visit. A name that is missing, or no folder
    // and no link, ends the walk: nothing lies below it yet. False, with the
    // reason in error, when a link cannot be followed (see Open) or visit
    // said no.
    static bool VisitWay(const QString& path, const Visit& visit, QString* error = nullptr);
    // The same, showing each folder's open descriptor too (valid during the
    // call only), for what its status does not tell, such as its access list.
    using VisitOpen =
        std::function<bool(int folderFd, const struct stat& status, const QString& folder, bool last)>;
    static bool VisitWayOpen(const QString& path, const VisitOpen& visit, QString* error = nullptr);

    // The path the system has for path (bytes, as a link's text may be),
    // links followed as Open follows them, the last name too; from the
    // first name that is missing or no folder on, the rest is appended as
    // written ("." dropped, ".." taking the name before it away). Nothing,
    // with the reason in error, for a relative path, a link another user
    // made, or links in a circle.
    static std::optional<QByteArray> ResolvedPath(const QByteArray& path, QString* error = nullptr);

    // Open with create, visit shown each folder on the way as VisitWay
    // shows it, on the handle that the next level is then opened or made
    // from: no folder is made in one that visit has not just passed. A
    // false answer ends the walk. On any failure the folders this call made
    // are removed again, deepest first. made: how many it made, the last
    // names of path.
    static std::optional<TFolderHandle> OpenMaking(const QString& path, const VisitOpen& visit, int* made,
                                                   QString* error = nullptr);

    // The folder relative ("a/b") below this one. Each level is opened from
    // the one above it and must be a folder itself: a link is refused, never
    // followed, and so are empty names, "." and "..". With create, a missing
    // level is made with mode 0755. An empty relative is this folder again.
    std::optional<TFolderHandle> Below(const QByteArray& relative, bool create,
                                       QString* error = nullptr) const;
    // Whether no level of relative is a link (what is missing could still
    // be made); nothing is made.
    bool IsLinkFreeBelow(const QByteArray& relative, QString* error = nullptr) const;

    Kind KindOf(const QByteArray& name) const;
    // The path of name in this folder as the folder was reached, for
    // messages.
    QString PathOf(const QByteArray& name) const;
    // The names in this folder, "." and ".." left out, in the order the
    // system gives them; nothing, with the reason in error, when it cannot
    // be read.
    std::optional<QList<QByteArray>> Names(QString* error = nullptr) const;
    // Whether the folder belongs to root and neither its group nor others
    // may write in it: then no one but root can change what is in it.
    bool IsRootsAlone() const;
    // The account the folder belongs to; nothing where it cannot be looked at.
    std::optional<uid_t> Owner() const;

    // Replaces name in one step with a new file of these bytes and mode:
    // the file is made under a fresh name (O_CREAT|O_EXCL|O_NOFOLLOW), gets
    // its mode on the open file, reaches the disk, is renamed over name in
    // this folder, and the folder is synced. A link at name is replaced,
    // never written through. False when any of it fails; where only the
    // folder's sync failed, the new file is in place but may not survive a
    // power cut.
    bool Write(const QByteArray& name, const QByteArray& bytes, mode_t mode, QString* error = nullptr) const;
    // What a copy asks while it runs, each where it is set: stopped between
    // chunks (true ends the copy), written with each chunk written, and
    // accepted before the new file takes name's place (false keeps what was
    // there, and tells why). A copy that ends so replaces nothing. With limit
    // set, no more than limit bytes are read from the source.
    struct CopyWatch {
        std::function<bool()> stopped;
        std::function<void(const char* data, size_t size)> written;
        std::function<bool(QString* why)> accepted;
        std::optional<qint64> limit;
    };
    // The same with the bytes read from the open file sourceFd.
    bool Copy(int sourceFd, const QByteArray& name, mode_t mode, QString* error = nullptr,
              const CopyWatch& watch = {}) const;
    // The plain file at name opened for reading; a link or anything else
    // there is not opened (nor waited on). found tells what stands there.
    TFd OpenPlainFile(const QByteArray& name, Kind* found = nullptr) const;

    // Gives the file or link at name a second name beside it in this
    // folder (a hard link: no byte is copied, so a full disk does not stop
    // it), which keeps it while a new file takes name's place. The second
    // name, or nothing with the reason in error; the folder is synced.
    std::optional<QByteArray> KeepAside(const QByteArray& name, QString* error = nullptr) const;
    // Puts what was kept at aside back at name in one step, replacing what
    // is there, and syncs the folder.
    bool PutBack(const QByteArray& aside, const QByteArray& name, QString* error = nullptr) const;

    // The leftovers among the names in this folder (folders left out); an
    // empty list where there are none, nothing where the folder cannot be
    // read.
    std::optional<QList<TLeftover>> Leftovers(QString* error = nullptr) const;

    // Makes a new folder with mode 0755 under a hidden name no one can
    // guess that begins with stem, and syncs this folder: the folder's
    // name, or nothing with the reason in error.
    std::optional<QByteArray> MakeFreshFolder(const QByteArray& stem, QString* error = nullptr) const;

    // Removes the file or link at name, never a folder. True when nothing
    // is there afterwards.
    bool RemoveFile(const QByteArray& name, QString* error = nullptr) const;
    // What was removed in this folder reaches the disk: one sync after many
    // removals.
    bool Sync(QString* error = nullptr) const;
    // Removes the folder at name when it is empty; a link is left alone.
    bool RemoveEmptyFolder(const QByteArray& name) const;
    // Removes name and everything below it; links inside are removed, never
    // followed.
    bool RemoveTree(const QByteArray& name) const;
    // Gives what stands at name the name target in this folder, in one
    // step where the file system allows, replacing what stands there (a
    // folder with everything below it, a link never followed), and syncs
    // the folder. False, with the reason in error, when the move or the
    // sync failed, or what was replaced could not be removed.
    bool MoveOver(const QByteArray& name, const QByteArray& target, QString* error = nullptr) const;

  private:
    TFolderHandle(TFd fd, const QString& path) : fd(std::move(fd)), path(path) {}
    std::optional<TFolderHandle> level(const QByteArray& name, bool create, QString* error) const;

    TFd fd;
    QString path; // the path the folder was reached by, for messages
};

// A path split into the folder it lies in, opened by handles, and its last
// name. With within set, path must lie below within by its text (no "." or
// ".." on the way) and every level from within down is walked by handle;
// without it, path's own folder is opened as a trusted folder.
struct TPlace {
    static std::optional<TPlace> Of(const QString& path, const QString& within, QString* error = nullptr);
    // The folder itself, reached the same way: the levels below within, or
    // the folder opened by its own path.
    static std::optional<TFolderHandle> Folder(const QString& path, const QString& within, bool create,
                                               QString* error = nullptr);
    // The names of path below within by their text; nothing when path does
    // not lie below it, or below it only through "." or "..".
    static std::optional<QByteArray> RelativeTo(const QString& path, const QString& within);

    TFolderHandle folder;
    QByteArray name;
};
