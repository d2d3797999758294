#include "installationlock.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// Far more than /proc/locks holds on any system this runs on.
constexpr qint64 lockListBound = 4 << 20;
constexpr qint64 programNameBound = 256;

QByteArray readBounded(const QString& path, qint64 bound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.read(bound);
}

// The process that holds an flock on the file of status, as the system
// lists it: "FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> ...", the
// device numbers in hexadecimal. 0 when none is listed.
qint64 flockHolder(const struct stat& status) {
    const QByteArray file = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(status.st_ino));
    for (const QByteArray& line : readBounded(QStringLiteral("/proc/locks"), lockListBound).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiter's line has "->" after the number.
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == file)
            return fields.at(4).toLongLong();
    }
    return 0;
}

QString runText(qint64 pid) {
    if (pid <= 0) return QStringLiteral("another run");
    const QByteArray name = readBounded(QStringLiteral("/proc/%1/comm").arg(pid), programNameBound).trimmed();
    return QStringLiteral("%1, process %2")
        .arg(name.isEmpty() ? QStringLiteral("a program") : QString::fromLocal8Bit(name))
        .arg(pid);
}
} // namespace

std::optional<TInstallationLock> TInstallationLock::Take(const QString& folder, QString* holder,
                                                         QString* error) {
    TFd fd;
    QString why;
    const bool walked = TFolderHandle::VisitWayOpen(
        folder,
        [&fd](int folderFd, const struct stat&, const QString&, bool last) {
            if (last) fd = TFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
            return true;
        },
        &why);
    if (!walked || !fd.isOpen()) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(folder, why.isEmpty() ? QStringLiteral("it is missing or no folder") : why);
        return std::nullopt;
    }
    int code = 0;
    do
        code = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    while (code == EINTR);
    if (code == 0) return TInstallationLock(std::move(fd));
    struct stat status;
    if (code == EWOULDBLOCK && ::fstat(fd.get(), &status) == 0)
        *holder = runText(flockHolder(status));
    else
        *error =
            QStringLiteral("cannot lock %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(code)));
    return std::nullopt;
}

QString TInstallationLock::BusyText(const QString& holder, const QString& form) {
    return QString(form).arg(holder);
}
