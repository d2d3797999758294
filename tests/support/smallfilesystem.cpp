#include "smallfilesystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
QString systemError(const char* call) {
    return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

// A mount namespace of this thread's own, whose mounts reach no other.
QString ownMountNamespace() {
    static const QString failure = [] {
        if (::unshare(CLONE_NEWNS) != 0) return systemError("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemError("mount --make-rprivate /");
        return QString();
    }();
    return failure;
}
} // namespace

SmallFileSystem::SmallFileSystem(const QString& folder, const QByteArray& options) : folder(folder) {
    whyNot = ownMountNamespace();
    if (!whyNot.isEmpty()) return;
    if (!QDir().mkpath(folder)) {
        whyNot = QStringLiteral("cannot make ") + folder;
        return;
    }
    mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      options.constData()) == 0;
    if (!mounted) whyNot = systemError("mount -t tmpfs");
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool SmallFileSystem::fillLeaving(const QString& filler, qint64 spare) const {
    const int fd =
        ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray chunk(1 << 16, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.constData(), size_t(chunk.size()));
        if (written <= 0) break;
        size += written;
    }
    struct statvfs system;
    const bool full = errno == ENOSPC && ::fstatvfs(fd, &system) == 0 && system.f_bavail == 0;
    const bool left = full && spare <= size && ::ftruncate(fd, size - spare) == 0;
    ::close(fd);
    return left;
}
