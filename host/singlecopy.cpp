#include "singlecopy.h"

#include "flockholder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The holder writes its process id right after it took the lock; one that
// cannot (a full disk) leaves the second copy's message without a number.
constexpr int holderIdBoundMs = 2000;
constexpr auto holderIdStep = std::chrono::milliseconds(10);

} // namespace

cSingleCopy::cSingleCopy(const QString& folder) : folder(folder), lockPath(folder + "/Pelvora.lock") {}

cSingleCopy::~cSingleCopy() {
    release();
}

cSingleCopy::Outcome cSingleCopy::take() {
    if (!QDir().mkpath(folder)) return notMadeBecause(FolderNotMade, 0);
    const QByteArray path = QFile::encodeName(lockPath);
    // Never through a link, and never blocking on something that is no file.
    // Only this account opens it: any account that could would hold its lock.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    descriptor = ::open(path.constData(), flags | O_EXCL, 0600);
    const bool made = descriptor >= 0;
    if (!made && errno == EEXIST) descriptor = ::open(path.constData(), flags, 0600);
    if (descriptor < 0 && errno == EACCES) {
        // One a run under sudo left is root's: flock needs no write access.
        descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) errno = EACCES;
    }
    if (descriptor < 0) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR) return notMadeBecause(LockNotAFile, error);
        struct stat existing {};
        const bool exists = ::lstat(path.constData(), &existing) == 0;
        return notMadeBecause(exists ? LockNotMade : FolderNotWritable, error);
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) return notMadeBecause(LockNotAFile, 0);
    // Its owner can always hold its lock: only a file of this account, of
    // root or of the folder's owner, who may replace it anyway, is trusted.
    struct stat inFolder {};
    const bool folderKnown = ::stat(QFile::encodeName(folder).constData(), &inFolder) == 0;
    if (opened.st_uid != ::geteuid() && opened.st_uid != 0 &&
        (!folderKnown || inFolder.st_uid != opened.st_uid))
        return notMadeBecause(LockOfAnotherAccount, 0);
    // One made before it was kept to this account.
    if (opened.st_uid == ::geteuid() && (opened.st_mode & 077) != 0) (void)::fchmod(descriptor, 0600);
    // Made by a run under sudo in the folder of the user's own runs, which
    // could not open a file of root's.
    if (made && ::geteuid() == 0 && folderKnown && inFolder.st_uid != 0)
        (void)::fchown(descriptor, inFolder.st_uid, inFolder.st_gid);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) return notMadeBecause(LockNotMade, error);
        const QDeadlineTimer deadline(holderIdBoundMs);
        while ((runningHolder = recordedHolder()) == 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(holderIdStep);
        release();
        return HeldByOther;
    }
    // Only for the message of a second copy: a file the disk does not take
    // keeps nobody in.
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) == 0) (void)!::pwrite(descriptor, id.data(), id.size(), 0);
    return Held;
}

cSingleCopy::Outcome cSingleCopy::notMadeBecause(Problem problem, int error) {
    release();
    notMade = problem;
    if (error != 0) refusal = QString::fromLocal8Bit(std::strerror(error));
    return NotMade;
}

// The id in the file while its copy runs: a number ended by a line break
// (written whole, so never a part of one). A copy that was killed leaves
// its own until the next holder writes over it, by then perhaps another
// process's: only the one the system names as the holder counts.
qint64 cSingleCopy::recordedHolder() const {
    char text[32] = {};
    const ssize_t length = ::pread(descriptor, text, sizeof text - 1, 0);
    const char* end = length > 0 ? static_cast<const char*>(std::memchr(text, '\n', size_t(length))) : nullptr;
    if (!end || end == text) return 0;
    qint64 pid = 0;
    for (const char* digit = text; digit != end; ++digit) {
        if (*digit < '0' || *digit > '9' || pid > 1000000000) return 0;
        pid = pid * 10 + (*digit - '0');
    }
    return pid == flockHolder(descriptor) ? pid : 0;
}

QString cSingleCopy::problem() const {
    const QString lockName = QDir::toNativeSeparators(lockPath);
    const QString folderName = QDir::toNativeSeparators(folder);
    switch (notMade) {
    case NoProblem:
        break;
    case FolderNotMade:
        return tr("The settings folder %1 cannot be made: Pelvora runs, but its settings and transmitters "
                  "cannot be stored, and a second copy is not kept out.")
            .arg(folderName);
    case LockNotAFile:
        return tr("%1 is not a file, so Pelvora cannot make its lock there: it runs, but a second copy is "
                  "not kept out.")
            .arg(lockName);
    case FolderNotWritable:
        return tr("The settings folder %1 cannot be written (%2): Pelvora runs, but its settings and "
                  "transmitters cannot be stored while this lasts, and a second copy is not kept out.")
            .arg(folderName, refusal);
    case LockNotMade:
        return tr("The lock file %1 cannot be used (%2): Pelvora runs, but a second copy is not kept out.")
            .arg(lockName, refusal);
    case LockOfAnotherAccount:
        return tr("The lock file %1 belongs to another account, which could keep Pelvora out with it: "
                  "Pelvora runs, but a second copy is not kept out.")
            .arg(lockName);
    }
    return QString();
}

qint64 cSingleCopy::holder() const {
    return runningHolder;
}

// Closing the file drops the lock; the file stays for the next copy.
void cSingleCopy::release() {
    if (descriptor < 0) return;
    ::close(descriptor);
    descriptor = -1;
}

QString settingsFolder() {
    return QFileInfo(QSettings("Varnholt", "Pelvora").fileName()).absolutePath();
}
