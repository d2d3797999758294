#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

InstallerSandbox::InstallerSandbox() {
    QDir(dir.path()).mkpath(QStringLiteral("root"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
    qputenv("INSTALLER_ROOT", QFile::encodeName(root()));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
    for (const char* variable : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        qunsetenv(variable);
}

QString InstallerSandbox::shareWithOtherUsers() const {
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
    const QString shared = path(QStringLiteral("shared"));
    QDir().mkpath(shared);
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    return shared;
}

QStringList InstallerSandbox::SystemFoldersPresent() {
    QStringList present;
    for (const char* folder : {"/opt/Hovrik", "/var/lib/hovrik", "/usr/local/share/applications/Hovrik"})
        if (QFileInfo::exists(QLatin1String(folder))) present << QLatin1String(folder);
    return present;
}

void actAsUnderSudoWhenRoot() {
    if (::geteuid() != 0) return;
    qputenv("SUDO_UID", QByteArray::number(unprivilegedUid));
    qputenv("SUDO_GID", QByteArray::number(unprivilegedUid));
}

WorkingFolder::WorkingFolder(const QString& folder) : previous(QDir::currentPath()) {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(previous);
}

bool writeFile(const QString& path, const QByteArray& content, bool program) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    QFileDevice::Permissions mode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (program) mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return file.setPermissions(mode);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fileMode(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

long long ownerOf(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (long long)status.st_uid : -1;
}

ScopedVariable::ScopedVariable(const char* name, const QByteArray& value)
    : name(name), wasSet(qEnvironmentVariableIsSet(name)), previous(qgetenv(name)) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedVariable::~ScopedVariable() {
    if (wasSet)
        qputenv(name, previous);
    else
        qunsetenv(name);
}

QString desktopEntryComplaints(const QStringList& files) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), files);
    if (!validator.waitForStarted(60000))
        return QStringLiteral(
            "desktop-file-validate (desktop-file-utils) cannot be started: run scripts/deps");
    if (!validator.waitForFinished(60000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString said = QString::fromUtf8(validator.readAll());
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("desktop-file-validate failed") : said;
    return said;
}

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
