#include "folderhandle.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The system gives up after as many links on one path, and so does Open.
constexpr int maxLinks = 40;

void tell(QString* error, const QString& text) {
    if (error) *error = text;
}

QString errorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString joined(const QString& folder, const QByteArray& name) {
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QFile::decodeName(name);
}

// One name of this folder: no NUL byte either, which the system would take
// as the end of a shorter name.
bool isPlainName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

QByteArray parentOf(const QByteArray& folder) {
    const int slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

// The folder's entries (a name placed or made in it) reach the disk: 0, or
// the errno of the sync.
int syncFolder(int folderFd, const QString& folder) {
    if (::fsync(folderFd) != 0) return errno;
    TDiskSteps::Tell(TDiskStep::Kind::FolderSynced, folder);
    return 0;
}

TFolderHandle::Kind kindOf(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return TFolderHandle::Kind::Link;
    if (S_ISDIR(status.st_mode)) return TFolderHandle::Kind::Folder;
    if (S_ISREG(status.st_mode)) return TFolderHandle::Kind::PlainFile;
    return TFolderHandle::Kind::Other;
}

TFolderHandle::Kind kindAt(int folderFd, const QByteArray& name) {
    struct stat status;
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return TFolderHandle::Kind::Nothing;
    return kindOf(status);
}

// Why a level could not be opened as a folder of its own.
QString refusal(int folderFd, const QByteArray& name, int code) {
    switch (kindAt(folderFd, name)) {
    case TFolderHandle::Kind::Link:
        return QStringLiteral("it is a link, which is not followed");
    case TFolderHandle::Kind::Nothing:
        return errorText(code == 0 ? ENOENT : code);
    case TFolderHandle::Kind::Folder:
        return errorText(code);
    default:
        return QStringLiteral("it is no folder");
    }
}

// A folder made here gets 0755 whatever the umask, and the folder that holds
// it (at the path folder) is synced; one that was there keeps its mode.
// madeHere tells whether this call made it.
TFd openOrMakeFolder(int folderFd, const QString& folder, const QByteArray& name, bool create, int* code,
                     bool* madeHere = nullptr) {
    if (madeHere) *madeHere = false;
    TFd opened(::openat(folderFd, name.constData(), folderFlags));
    if (opened.isOpen() || errno != ENOENT || !create) {
        *code = opened.isOpen() ? 0 : errno;
        return opened;
    }
    const bool made = ::mkdirat(folderFd, name.constData(), 0755) == 0;
    if (madeHere) *madeHere = made;
    if (!made && errno != EEXIST) {
        *code = errno;
        return TFd();
    }
    opened = TFd(::openat(folderFd, name.constData(), folderFlags));
    *code = opened.isOpen() ? 0 : errno;
    if (opened.isOpen() && made) {
        ::fchmod(opened.get(), 0755);
        TDiskSteps::Tell(TDiskStep::Kind::FolderMade, joined(folder, name));
        *code = syncFolder(folderFd, folder);
        if (*code != 0) return TFd();
    }
    return opened;
}

// The text of the link at name, read on the link itself so that its owner
// and its text are those of one link; nothing when another user made it.
std::optional<QByteArray> trustedLinkText(int folderFd, const QByteArray& name) {
    const TFd link(::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!link.isOpen() || ::fstat(link.get(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) return std::nullopt;
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(link.get(), "", text.data(), size_t(text.size()));
    if (length <= 0 || length >= text.size()) return std::nullopt;
    text.truncate(int(length));
    return text;
}

struct PendingName {
    QByteArray name;
    bool fromLink; // part of a link's text: never made when missing
};

void prependNames(std::deque<PendingName>* pending, const QByteArray& path, bool fromLink) {
    const QList<QByteArray> names = path.split('/');
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (!it->isEmpty() && *it != ".") pending->push_front({*it, fromLink});
}

const QByteArray unplacedStem = ".installing-";
const QByteArray keptStem = ".kept-";

// A hidden name no one can guess, for a file or folder of the tools' own
// beside another. Where it serves a name of that folder, it ends with that
// name (cut short where it would not fit): what a process killed on its way
// left there then tells what it was for (TFolderHandle::Leftovers).
QByteArray freshName(const QByteArray& stem, const QByteArray& forName = QByteArray()) {
    const QByteArray fresh = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    return forName.isEmpty() ? fresh : fresh + '-' + forName.left(TLeftover::TargetBytes);
}

// The leftover a name of freshName's is, when it is one with stem: the
// random part is base 36, and an older one names no target.
std::optional<TLeftover> leftoverNamed(const QByteArray& name, const QByteArray& stem, TLeftover::Kind kind) {
    if (!name.startsWith(stem)) return std::nullopt;
    const QByteArray rest = name.mid(stem.size());
    const int dash = rest.indexOf('-');
    const QByteArray random = dash < 0 ? rest : rest.left(dash);
    if (random.isEmpty() || std::any_of(random.cbegin(), random.cend(), [](char c) {
            return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
        }))
        return std::nullopt;
    return TLeftover{kind, name, dash < 0 ? QByteArray() : rest.mid(dash + 1)};
}

// A new file beside its target in one folder, made for this one write, that
// takes the target's place when committed.
class ReplacingFile {
  public:
    ReplacingFile(int folderFd, const QString& folder, const QByteArray& target)
        : folderFd(folderFd), folder(folder), target(target) {
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            const QByteArray name = freshName(unplacedStem, target);
            fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
            if (fd >= 0) {
                temporary = name;
                TDiskSteps::Tell(TDiskStep::Kind::FileBegun, joined(folder, target));
            } else {
                errorCode = errno;
                if (errorCode != EEXIST) break;
            }
        }
    }
    ~ReplacingFile() {
        if (fd >= 0) ::close(fd);
        if (!temporary.isEmpty()) ::unlinkat(folderFd, temporary.constData(), 0);
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd >= 0; }

    bool write(const char* data, qint64 size) {
        const int failure = WriteAll(fd, data, size_t(size));
        if (failure != 0) {
            errorCode = failure;
            return false;
        }
        written += size;
        if (written - sent >= WriteBehind) sendToDisk();
        return true;
    }

    bool commit(mode_t mode) {
        bool done = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        if (!done) errorCode = errno;
        if (::close(fd) != 0 && done) {
            done = false;
            errorCode = errno;
        }
        fd = -1;
        if (done && ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) != 0) {
            done = false;
            errorCode = errno;
        }
        if (!done) return false;
        temporary.clear();
        placed = true;
        TDiskSteps::Tell(TDiskStep::Kind::FilePlaced, joined(folder, target));
        errorCode = syncFolder(folderFd, folder);
        return errorCode == 0;
    }

    int error() const { return errorCode; }

    // Why the write failed, for the error text: a file renamed into its
    // place whose folder's sync failed is there, and is said to be.
    QString failure() const {
        const QString where = joined(folder, target);
        return placed ? QStringLiteral("%1 is in place, but its folder could not be synced: %2")
                            .arg(where, errorText(errorCode))
                      : QStringLiteral("cannot write %1: %2").arg(where, errorText(errorCode));
    }

  private:
    // A large file reaches the disk as it is written, a window at a time:
    // the window just written is sent, the one before it waited for. The
    // commit's sync then has little left, and a caller that asks for a stop
    // between writes is not held by the sync of the whole file (seconds for
    // hundreds of MB). Only the pace is set here: what reached the disk is
    // the commit's sync to tell.
    static constexpr qint64 WriteBehind = qint64(4) << 20;
    void sendToDisk() {
        ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
        if (sent > waited)
            ::sync_file_range(fd, waited, sent - waited,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
        waited = sent;
        sent = written;
    }

    const int folderFd;
    const QString folder;
    const QByteArray target;
    QByteArray temporary; // set while a file of ours lies there
    bool placed = false;
    int fd = -1;
    int errorCode = 0;
    // Bytes written, sent to the disk, and waited for.
    qint64 written = 0;
    qint64 sent = 0;
    qint64 waited = 0;
};

bool removeEntryAt(int folderFd, const QByteArray& name) {
    struct stat status;
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(status.st_mode)) return ::unlinkat(folderFd, name.constData(), 0) == 0;

    const int fd = ::openat(folderFd, name.constData(), folderFlags);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    bool removed = true;
    for (const QByteArray& entryName : names)
        removed = removeEntryAt(::dirfd(folder), entryName) && removed;
    ::closedir(folder);
    return ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 && removed;
}
} // namespace

int WriteAll(int fd, const void* data, size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        next += written;
        size -= size_t(written);
    }
    return 0;
}

int ReadChunks(int fd, const std::function<bool(const char* data, size_t size)>& take) {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        TDiskSteps::Tell(TDiskStep::Kind::ChunkRead);
        if (!take(chunk, size_t(got))) return 0;
    }
}

int ReadChunksUpTo(int fd, qint64 limit, const std::function<bool(const char* data, size_t size)>& take) {
    char chunk[1 << 16];
    for (qint64 left = limit; left > 0;) {
        const ssize_t got = ::read(fd, chunk, size_t(std::min<qint64>(left, qint64(sizeof chunk))));
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        TDiskSteps::Tell(TDiskStep::Kind::ChunkRead);
        left -= got;
        if (!take(chunk, size_t(got))) return 0;
    }
    return 0;
}

namespace {
std::mutex observerMutex;
std::shared_ptr<TDiskSteps::Observer> diskObserver;
} // namespace

void TDiskSteps::Watch(Observer observer) {
    std::lock_guard<std::mutex> lock(observerMutex);
    diskObserver = observer ? std::make_shared<Observer>(std::move(observer)) : nullptr;
}

void TDiskSteps::Tell(TDiskStep::Kind kind, const QString& path) {
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = diskObserver;
    }
    if (observer) (*observer)(TDiskStep{kind, path});
}

TFd::TFd(TFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

TFd& TFd::operator=(TFd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

TFd::~TFd() {
    if (fd >= 0) ::close(fd);
}

namespace {
// A missing name on the way: made (Open with create), an error (Open), or
// the end of a walk that only looks (VisitWay: nothing lies below it).
enum class Missing { Make, Fail, Stop };

// A folder a walk made: its name in the folder above, open as parent.
struct MadeFolder {
    TFd parent;
    QByteArray name;
};

QByteArray stepTo(const QByteArray& folder, const QByteArray& name) {
    if (name == "..") return parentOf(folder);
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// From "/" down the names of path (bytes; shown names it in messages), each
// level opened from the one above, following the links root or this
// process's user made. visit sees each folder reached with the path the
// system has for it. A link that ends the path where it lies (".", "/")
// makes the folder it leads to the last one, shown again as such. The last
// folder's handle, or nothing with the reason in error; reached, where
// given, receives the path the system has for that folder with the names
// the walk did not reach appended.
std::optional<TFd> walk(const QByteArray& bytes, const QString& shown, Missing missing,
                        const TFolderHandle::VisitOpen& visit, QString* error,
                        QByteArray* reached = nullptr, std::vector<MadeFolder>* made = nullptr) {
    if (!bytes.startsWith('/') || bytes.contains('\0')) {
        tell(error, QStringLiteral("%1 is no full path").arg(shown));
        return std::nullopt;
    }
    TFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QByteArray walked = "/"; // where current is, for the steps told, visit and reached
    std::deque<PendingName> pending;
    prependNames(&pending, bytes, false);
    const auto show = [&](bool last) {
        struct stat status;
        if (!visit || !current.isOpen()) return true;
        const QString folder = QFile::decodeName(walked);
        if (::fstat(current.get(), &status) != 0) {
            tell(error, QStringLiteral("cannot look at %1: %2").arg(folder, errorText(errno)));
            return false;
        }
        return visit(current.get(), status, folder, last);
    };
    if (!show(pending.empty())) return std::nullopt;
    int linksFollowed = 0;
    while (!pending.empty() && current.isOpen()) {
        const PendingName next = pending.front();
        pending.pop_front();
        if (next.name == "..") {
            current = TFd(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            walked = parentOf(walked);
            if (!show(pending.empty())) return std::nullopt;
            continue;
        }
        int code = 0;
        bool madeHere = false;
        TFd opened = openOrMakeFolder(current.get(), QFile::decodeName(walked), next.name,
                                      missing == Missing::Make && !next.fromLink, &code, &madeHere);
        if (madeHere && made) made->push_back({TFd(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0)), next.name});
        if (opened.isOpen()) {
            current = std::move(opened);
            walked = stepTo(walked, next.name);
            if (!show(pending.empty())) return std::nullopt;
            continue;
        }
        const TFolderHandle::Kind kind = kindAt(current.get(), next.name);
        // What cannot be walked into holds nothing below it to look at: the
        // work that follows refuses it its own way.
        if (missing == Missing::Stop && kind != TFolderHandle::Kind::Link) {
            if (reached) {
                *reached = stepTo(walked, next.name);
                for (const PendingName& later : pending)
                    *reached = stepTo(*reached, later.name);
            }
            return current;
        }
        if (kind != TFolderHandle::Kind::Link) {
            tell(error,
                 QStringLiteral("cannot open %1: %2 (at \"%3\")")
                     .arg(shown, refusal(current.get(), next.name, code), QFile::decodeName(next.name)));
            return std::nullopt;
        }
        const std::optional<QByteArray> text = trustedLinkText(current.get(), next.name);
        if (!text || ++linksFollowed > maxLinks) {
            tell(error, QStringLiteral("cannot open %1: \"%2\" is a link %3")
                            .arg(shown, QFile::decodeName(next.name),
                                 text ? QStringLiteral("in a circle") : QStringLiteral("another user made")));
            return std::nullopt;
        }
        if (text->startsWith('/')) {
            current = TFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            walked = "/";
        }
        prependNames(&pending, *text, true);
        // Seen before as a folder on the way, it is where the path ends now.
        if (pending.empty() && !show(true)) return std::nullopt;
    }
    if (!current.isOpen()) {
        tell(error, QStringLiteral("cannot open %1: %2").arg(shown, errorText(errno)));
        return std::nullopt;
    }
    if (reached) *reached = walked;
    return current;
}
} // namespace

std::optional<TFolderHandle> TFolderHandle::Open(const QString& path, bool create, QString* error) {
    std::optional<TFd> folder =
        walk(QFile::encodeName(path), path, create ? Missing::Make : Missing::Fail, {}, error);
    if (!folder) return std::nullopt;
    return TFolderHandle(std::move(*folder), path);
}

bool TFolderHandle::VisitWay(const QString& path, const Visit& visit, QString* error) {
    VisitOpen open;
    if (visit)
        open = [&visit](int, const struct stat& status, const QString& folder, bool last) {
            return visit(status, folder, last);
        };
    return VisitWayOpen(path, open, error);
}

bool TFolderHandle::VisitWayOpen(const QString& path, const VisitOpen& visit, QString* error) {
    return walk(QFile::encodeName(path), path, Missing::Stop, visit, error).has_value();
}

std::optional<QByteArray> TFolderHandle::ResolvedPath(const QByteArray& path, QString* error) {
    QByteArray reached;
    if (!walk(path, QFile::decodeName(path), Missing::Stop, {}, error, &reached)) return std::nullopt;
    return reached;
}

std::optional<TFolderHandle> TFolderHandle::OpenMaking(const QString& path, const VisitOpen& visit, int* made,
                                                       QString* error) {
    std::vector<MadeFolder> madeFolders;
    std::optional<TFd> folder =
        walk(QFile::encodeName(path), path, Missing::Make, visit, error, nullptr, &madeFolders);
    if (made) *made = folder ? int(madeFolders.size()) : 0;
    if (folder) return TFolderHandle(std::move(*folder), path);
    // Deepest first: each is empty once the one below it is gone.
    for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
        if (it->parent.isOpen()) ::unlinkat(it->parent.get(), it->name.constData(), AT_REMOVEDIR);
    return std::nullopt;
}

std::optional<TFolderHandle> TFolderHandle::level(const QByteArray& name, bool create, QString* error) const {
    const QString where = joined(path, name);
    if (!isPlainName(name)) {
        tell(error,
             QStringLiteral("cannot open %1: \"%2\" is no folder name").arg(where, QFile::decodeName(name)));
        return std::nullopt;
    }
    int code = 0;
    TFd opened = openOrMakeFolder(fd.get(), path, name, create, &code);
    if (!opened.isOpen()) {
        tell(error, QStringLiteral("cannot open %1: %2").arg(where, refusal(fd.get(), name, code)));
        return std::nullopt;
    }
    return TFolderHandle(std::move(opened), where);
}

std::optional<TFolderHandle> TFolderHandle::Below(const QByteArray& relative, bool create,
                                                  QString* error) const {
    std::optional<TFolderHandle> current = TFolderHandle(TFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)), path);
    if (relative.isEmpty()) return current;
    for (const QByteArray& name : relative.split('/')) {
        current = current->level(name, create, error);
        if (!current) break;
    }
    return current;
}

bool TFolderHandle::IsLinkFreeBelow(const QByteArray& relative, QString* error) const {
    std::optional<TFolderHandle> current = Below(QByteArray(), false);
    if (relative.isEmpty()) return true;
    for (const QByteArray& name : relative.split('/')) {
        // What is missing could still be made, and a file in the way fails
        // the write itself: only a link is refused here.
        const Kind kind = current->KindOf(name);
        if (isPlainName(name) && kind != Kind::Link && kind != Kind::Folder) return true;
        current = current->level(name, false, error);
        if (!current) return false;
    }
    return true;
}

std::optional<QList<QByteArray>> TFolderHandle::Names(QString* error) const {
    // A description of its own: the handle's read position stays as it was.
    const int listed = ::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        tell(error, QStringLiteral("cannot list %1: %2").arg(path, errorText(errno)));
        if (listed >= 0) ::close(listed);
        return std::nullopt;
    }
    QList<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    const int code = errno;
    ::closedir(folder);
    if (code != 0) {
        tell(error, QStringLiteral("cannot list %1: %2").arg(path, errorText(code)));
        return std::nullopt;
    }
    return names;
}

QString TFolderHandle::PathOf(const QByteArray& name) const {
    return joined(path, name);
}

TFolderHandle::Kind TFolderHandle::KindOf(const QByteArray& name) const {
    return isPlainName(name) ? kindAt(fd.get(), name) : Kind::Nothing;
}

bool TFolderHandle::IsRootsAlone() const {
    struct stat status;
    return ::fstat(fd.get(), &status) == 0 && status.st_uid == 0 &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<uid_t> TFolderHandle::Owner() const {
    struct stat status;
    if (::fstat(fd.get(), &status) != 0) return std::nullopt;
    return status.st_uid;
}

bool TFolderHandle::Write(const QByteArray& name, const QByteArray& bytes, mode_t mode,
                          QString* error) const {
    ReplacingFile file(fd.get(), path, name);
    if (!isPlainName(name)) {
        tell(error, QStringLiteral("cannot write %1: %2").arg(joined(path, name), errorText(EINVAL)));
        return false;
    }
    if (!file.isOpen() || !file.write(bytes.constData(), bytes.size()) || !file.commit(mode)) {
        tell(error, file.failure());
        return false;
    }
    return true;
}

bool TFolderHandle::Copy(int sourceFd, const QByteArray& name, mode_t mode, QString* error,
                         const CopyWatch& watch) const {
    ReplacingFile file(fd.get(), path, name);
    int code = isPlainName(name) ? 0 : EINVAL;
    bool written = code == 0 && file.isOpen();
    bool stop = false;
    const auto take = [&](const char* data, size_t size) {
        written = file.write(data, qint64(size));
        if (written && watch.written) watch.written(data, size);
        stop = written && watch.stopped && watch.stopped();
        return written && !stop;
    };
    if (written)
        code = watch.limit ? ReadChunksUpTo(sourceFd, *watch.limit, take) : ReadChunks(sourceFd, take);
    if (stop) {
        tell(error, QStringLiteral("copy to %1 stopped").arg(joined(path, name)));
        return false;
    }
    QString why;
    if (code == 0 && written && watch.accepted && !watch.accepted(&why)) {
        tell(error, QStringLiteral("%1 not replaced: %2").arg(joined(path, name), why));
        return false;
    }
    if (code != 0) {
        tell(error, QStringLiteral("cannot write %1: %2").arg(joined(path, name), errorText(code)));
        return false;
    }
    if (!written || !file.commit(mode)) {
        tell(error, file.failure());
        return false;
    }
    return true;
}

TFd TFolderHandle::OpenPlainFile(const QByteArray& name, Kind* found) const {
    if (!isPlainName(name)) {
        if (found) *found = Kind::Nothing;
        return TFd();
    }
    TFd file(::openat(fd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    Kind seen = Kind::Nothing;
    if (!file.isOpen())
        seen = errno == ELOOP ? Kind::Link : kindAt(fd.get(), name);
    else if (::fstat(file.get(), &status) == 0)
        seen = kindOf(status);
    else
        seen = Kind::Other;
    if (found) *found = seen;
    return seen == Kind::PlainFile && file.isOpen() ? std::move(file) : TFd();
}

std::optional<QByteArray> TFolderHandle::KeepAside(const QByteArray& name, QString* error) const {
    int code = isPlainName(name) ? EEXIST : EINVAL;
    for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
        const QByteArray aside = freshName(keptStem, name);
        if (::linkat(fd.get(), name.constData(), fd.get(), aside.constData(), 0) == 0) {
            code = syncFolder(fd.get(), path);
            if (code == 0) return aside;
            ::unlinkat(fd.get(), aside.constData(), 0);
        } else {
            code = errno;
        }
    }
    tell(error,
         QStringLiteral("cannot keep %1 while it is replaced: %2").arg(joined(path, name), errorText(code)));
    return std::nullopt;
}

bool TFolderHandle::PutBack(const QByteArray& aside, const QByteArray& name, QString* error) const {
    int code = isPlainName(aside) && isPlainName(name) ? 0 : EINVAL;
    if (code == 0 && ::renameat(fd.get(), aside.constData(), fd.get(), name.constData()) != 0) code = errno;
    // Where name still is the file kept (nothing replaced it), the rename
    // leaves both names: the second goes.
    if (code == 0 && ::unlinkat(fd.get(), aside.constData(), 0) != 0 && errno != ENOENT) code = errno;
    if (code == 0) code = syncFolder(fd.get(), path);
    if (code == 0) return true;
    tell(error, QStringLiteral("cannot put %1 back: %2").arg(joined(path, name), errorText(code)));
    return false;
}

std::optional<QList<TLeftover>> TFolderHandle::Leftovers(QString* error) const {
    const std::optional<QList<QByteArray>> names = Names(error);
    if (!names) return std::nullopt;
    QList<TLeftover> found;
    for (const QByteArray& name : *names) {
        std::optional<TLeftover> leftover = leftoverNamed(name, unplacedStem, TLeftover::Kind::Unplaced);
        if (!leftover) leftover = leftoverNamed(name, keptStem, TLeftover::Kind::Kept);
        if (leftover && KindOf(name) != Kind::Folder) found << *leftover;
    }
    return found;
}

std::optional<QByteArray> TFolderHandle::MakeFreshFolder(const QByteArray& stem, QString* error) const {
    int code = EEXIST;
    for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
        const QByteArray name = freshName(stem);
        bool made = false;
        const TFd folder = openOrMakeFolder(fd.get(), path, name, true, &code, &made);
        if (folder.isOpen() && made) return name;
        if (folder.isOpen()) code = EEXIST;
    }
    tell(error, QStringLiteral("cannot make a folder in %1: %2").arg(path, errorText(code)));
    return std::nullopt;
}

bool TFolderHandle::RemoveFile(const QByteArray& name, QString* error) const {
    QString why;
    if (!isPlainName(name))
        why = QStringLiteral("it is no file name");
    else if (KindOf(name) == Kind::Folder)
        why = QStringLiteral("it is a folder");
    else if (::unlinkat(fd.get(), name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    else
        why = errorText(errno);
    tell(error, QStringLiteral("cannot remove %1: %2").arg(joined(path, name), why));
    return false;
}

bool TFolderHandle::Sync(QString* error) const {
    const int code = syncFolder(fd.get(), path);
    if (code == 0) return true;
    tell(error, QStringLiteral("cannot sync %1: %2").arg(path, errorText(code)));
    return false;
}

bool TFolderHandle::RemoveEmptyFolder(const QByteArray& name) const {
    // A link is never taken for the folder it points to.
    return isPlainName(name) && KindOf(name) == Kind::Folder &&
           ::unlinkat(fd.get(), name.constData(), AT_REMOVEDIR) == 0;
}

bool TFolderHandle::RemoveTree(const QByteArray& name) const {
    return isPlainName(name) && removeEntryAt(fd.get(), name);
}

bool TFolderHandle::MoveOver(const QByteArray& name, const QByteArray& target, QString* error) const {
    int code = isPlainName(name) && isPlainName(target) ? 0 : EINVAL;
    if (code == 0 &&
        ::renameat2(fd.get(), name.constData(), fd.get(), target.constData(), RENAME_NOREPLACE) != 0)
        code = errno;
    bool exchanged = false;
    if (code == EEXIST) {
        // What stood at target takes name, which the sweep of a killed run
        // knows, until it is removed below.
        exchanged =
            ::renameat2(fd.get(), name.constData(), fd.get(), target.constData(), RENAME_EXCHANGE) == 0;
        code = exchanged ? 0 : errno;
    }
    if (code == EINVAL && isPlainName(name) && isPlainName(target)) {
        // A file system without those renames: target goes first.
        code = removeEntryAt(fd.get(), target) &&
                       ::renameat(fd.get(), name.constData(), fd.get(), target.constData()) == 0
                   ? 0
                   : errno;
    }
    if (code == 0) code = syncFolder(fd.get(), path);
    if (code != 0) {
        tell(error, QStringLiteral("cannot move %1 to %2: %3")
                        .arg(joined(path, name), joined(path, target), errorText(code)));
        return false;
    }
    if (exchanged && !removeEntryAt(fd.get(), name)) {
        tell(error, QStringLiteral("cannot remove %1").arg(joined(path, name)));
        return false;
    }
    return true;
}

std::optional<QByteArray> TPlace::RelativeTo(const QString& path, const QString& within) {
    const QList<QByteArray> pathNames = QFile::encodeName(path).split('/');
    const QList<QByteArray> baseNames = QFile::encodeName(within).split('/');
    QList<QByteArray> names, prefix;
    for (const QByteArray& name : baseNames)
        if (!name.isEmpty()) prefix << name;
    for (const QByteArray& name : pathNames)
        if (!name.isEmpty()) names << name;
    if (!path.startsWith(QLatin1Char('/')) || !within.startsWith(QLatin1Char('/')) ||
        names.size() < prefix.size() || names.mid(0, prefix.size()) != prefix)
        return std::nullopt;
    const QList<QByteArray> below = names.mid(prefix.size());
    for (const QByteArray& name : below)
        if (!isPlainName(name)) return std::nullopt;
    return below.isEmpty() ? QByteArray("") : below.join('/');
}

std::optional<TFolderHandle> TPlace::Folder(const QString& path, const QString& within, bool create,
                                            QString* error) {
    if (within.isEmpty()) return TFolderHandle::Open(path, create, error);
    const std::optional<QByteArray> relative = RelativeTo(path, within);
    if (!relative) {
        tell(error, QStringLiteral("%1 does not lie below %2").arg(path, within));
        return std::nullopt;
    }
    const std::optional<TFolderHandle> base = TFolderHandle::Open(within, false, error);
    return base ? base->Below(*relative, create, error) : std::nullopt;
}

std::optional<TPlace> TPlace::Of(const QString& path, const QString& within, QString* error) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    if (slash < 0 || !isPlainName(name)) {
        tell(error, QStringLiteral("%1 names no file").arg(path));
        return std::nullopt;
    }
    std::optional<TFolderHandle> folder =
        Folder(slash == 0 ? QStringLiteral("/") : path.left(slash), within, false, error);
    if (!folder) return std::nullopt;
    return TPlace{std::move(*folder), name};
}
