#include "installationlock.h"

#include "flockholder.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 programNameBound = 256;
// Each new try follows a run that removed the file between this run's open
// and its lock: far more than ever come in a row.
constexpr int takeTries = 100;

QByteArray readBounded(const QString& path, qint64 bound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.read(bound);
}

// Only a run of setup or the uninstaller can open the lock file: the
// holder is one, named by its program where the system still lists it.
QString runText(qint64 pid) {
    const QByteArray name =
        pid > 0 ? readBounded(QStringLiteral("/proc/%1/comm").arg(pid), programNameBound).trimmed()
                : QByteArray();
    if (name.isEmpty()) return QStringLiteral("a run of setup or the uninstaller whose process is not known");
    return QStringLiteral("%1, process %2").arg(QString::fromUtf8(name)).arg(pid);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Another account that could open the file could hold its lock.
bool onlyOwnerMayOpen(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

TFd openFolder(const QString& folder, QString* error) {
    TFd fd;
    QString why;
    const bool walked = TFolderHandle::VisitWayOpen(
        folder,
        [&fd](int folderFd, const struct stat&, const QString&, bool last) {
            if (last) fd = TFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
            return true;
        },
        &why);
    if (!walked || !fd.isOpen())
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(folder, why.isEmpty() ? QStringLiteral("it is missing or no folder") : why);
    return fd;
}

int flockWithoutWaiting(int fd) {
    int code = 0;
    do
        code = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    while (code == EINTR);
    return code;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}
} // namespace

std::optional<TInstallationLock> TInstallationLock::Take(const QString& folder, QString* holder,
                                                         QString* error, bool* inTheWay) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(FileName);
    bool unused = false;
    if (!inTheWay) inTheWay = &unused;
    *inTheWay = false;
    for (int tried = 0; tried < takeTries; ++tried) {
        TFd folderFd = openFolder(folder, error);
        if (!folderFd.isOpen()) return std::nullopt;
        // Non-blocking: a pipe someone put there is not waited on.
        TFd fd(::openat(folderFd.get(), FileName,
                        O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
        if (!fd.isOpen()) {
            const int code = errno;
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(path, code == ELOOP ? QStringLiteral("it is a symbolic link") : errnoText(code));
            // Where nothing is there, the file could not be made: nothing to remove.
            struct stat there;
            *inTheWay = ::fstatat(folderFd.get(), FileName, &there, AT_SYMLINK_NOFOLLOW) == 0;
            return std::nullopt;
        }
        struct stat status;
        if (::fstat(fd.get(), &status) != 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno));
            return std::nullopt;
        }
        if (!onlyOwnerMayOpen(status)) {
            *error = QStringLiteral("cannot lock %1: it is no plain file that this account alone may open")
                         .arg(path);
            *inTheWay = true;
            return std::nullopt;
        }
        const int code = flockWithoutWaiting(fd.get());
        if (code == EWOULDBLOCK) {
            *holder = runText(flockHolder(status.st_dev, status.st_ino));
            return std::nullopt;
        }
        if (code != 0) {
            *error = QStringLiteral("cannot lock %1: %2").arg(path, errnoText(code));
            return std::nullopt;
        }
        struct stat there;
        if (::fstatat(folderFd.get(), FileName, &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(there, status))
            return TInstallationLock(std::move(folderFd), std::move(fd));
    }
    *error = QStringLiteral("cannot lock %1: it was removed each time it was locked").arg(path);
    return std::nullopt;
}

TInstallationLock::~TInstallationLock() {
    RemoveFile();
}

// Only while it is still this lock's file: once taken away, the name may
// be another run's lock file.
void TInstallationLock::RemoveFile() {
    if (!file.isOpen()) return;
    struct stat held, there;
    if (::fstat(file.get(), &held) == 0 &&
        ::fstatat(folder.get(), FileName, &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, there))
        ::unlinkat(folder.get(), FileName, 0);
}

QString TInstallationLock::BusyText(const QString& holder, const QString& form) {
    return QString(form).arg(holder);
}

QString TInstallationLock::InTheWayText(const QString& error, const QString& folder, const QString& form) {
    // The error begins a sentence here.
    const QString sentence = error.isEmpty() ? error : error.front().toUpper() + error.mid(1);
    return QString(form).arg(sentence, folder + QLatin1Char('/') + QLatin1String(FileName));
}
