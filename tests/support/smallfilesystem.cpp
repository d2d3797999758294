/*
 * Gives tests small file systems that they can fill: a tmpfs mounted directly, and a FAT image
 * mounted through external tools. Both constructors first enter a private mount namespace, then
 * make the folder and mount on it, stopping at the first failure with its reason in `whyNot`. The
 * destructors unmount only what was mounted.
 */
#include "smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Reads errno, so it must directly follow the failed call.
QString systemError(const char* call) {
    return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

// A mount namespace of this thread's own, whose mounts reach no other.
QString ownMountNamespace() {
    // Done once: later calls get the first result, a failure included, and a second file system
    // made by the same thread shares its namespace.
    static const QString failure = [] {
        if (::unshare(CLONE_NEWNS) != 0) return systemError("unshare(CLONE_NEWNS)");
        // A new namespace starts as a copy whose mounts may still be shared with the old one;
        // without this, a mount made here could spread back.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemError("mount --make-rprivate /");
        return QString();
    }();
    return failure;
}
// Runs a tool to its end; the reason it failed, or nothing.
QString runTool(const QString& tool, const QStringList& arguments) {
    QString path = QStandardPaths::findExecutable(tool);
    // The sbin folders are often missing from an ordinary user's PATH.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (path.isEmpty()) return tool + QStringLiteral(" is not installed");
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return tool + QStringLiteral(" did not end");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return QString();
    return tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
}

// The type statfs gives for a FUSE mount.
constexpr long fuseMagic = 0x65735546;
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
    // Detaching works even while files are still open there, where a plain unmount would fail as
    // busy.
    if (mounted) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// Writes until the disk is full, then cuts the filler's end off: 1048576 bytes written with 4096
// to spare leaves a filler of 1044480. O_EXCL turns down a filler that already exists.
bool SmallFileSystem::fillLeaving(const QString& filler, qint64 spare) const {
    const int fd =
        ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray chunk(1 << 16, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.constData(), size_t(chunk.size()));
        // The last write before the disk is full may be short, so `size` adds what was really
        // written.
        if (written <= 0) break;
        size += written;
    }
    struct statvfs system;
    // errno is still that of the failed write, and is tested before fstatvfs can change it. A
    // spare larger than the filler is refused, as the cut would need a negative length.
    const bool full = errno == ENOSPC && ::fstatvfs(fd, &system) == 0 && system.f_bavail == 0;
    const bool left = full && spare <= size && ::ftruncate(fd, size - spare) == 0;
    ::close(fd);
    return left;
}

FatFileSystem::FatFileSystem(const QString& image, const QString& folder, int sizeKiB) : folder(folder) {
    whyNot = ownMountNamespace();
    if (!whyNot.isEmpty()) return;
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        whyNot = QStringLiteral("/dev/fuse is missing");
        return;
    }
    if (!QDir().mkpath(folder)) {
        whyNot = QStringLiteral("cannot make ") + folder;
        return;
    }
    // With -C the tool makes the image file itself, sized in blocks of 1024 bytes.
    whyNot = runTool(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), image, QString::number(sizeKiB)});
    if (whyNot.isEmpty())
        whyNot =
            runTool(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, folder});
    if (!whyNot.isEmpty()) return;
    // fusefat goes into the background once the folder is mounted.
    struct statfs system;
    // With nothing mounted, the folder would report the type of the file system it lies on.
    mounted =
        ::statfs(QFile::encodeName(folder).constData(), &system) == 0 && long(system.f_type) == fuseMagic;
    if (!mounted) whyNot = QStringLiteral("fusefat mounted nothing on ") + folder;
}

FatFileSystem::~FatFileSystem() {
    if (!mounted) return;
    // When the tool fails, the folder is detached directly.
    if (!runTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), folder}).isEmpty())
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool FatFileSystem::fill(const QString& filler) const {
    QFile file(filler);
    // Unbuffered, so each result is the file system's own answer. Blocks of 4096 bytes go first;
    // once one is refused, single bytes take up what is left.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    // A full FAT refuses a write as not permitted, not as full.
    for (const int size : {4096, 1})
        while (file.write(QByteArray(size, 'f')) == size) {
        }
    file.close();
    return QFileInfo(filler).size() > 0;
}
