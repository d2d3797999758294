#include "singlecopy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <chrono>
#include <thread>

namespace {

// A copy writes its process id into the lock right after making it, and
// holds the file locked meanwhile: only a lock that nobody holds can wait
// this long without one.
constexpr int unnamedHolderBoundMs = 2000;
constexpr auto unnamedHolderStep = std::chrono::milliseconds(10);

} // namespace

cSingleCopy::cSingleCopy(const QString& folder)
    : folder(folder), lockPath(folder + "/Pelvora.lock"), lock(lockPath) {
    // A copy may run for weeks: only a holder that is no longer running
    // (same machine, same boot) leaves a stale lock.
    lock.setStaleLockTime(0);
}

cSingleCopy::Outcome cSingleCopy::take() {
    if (!QDir().mkpath(folder)) {
        notMade = FolderNotMade;
        return NotMade;
    }
    const QDeadlineTimer unnamedHolderDeadline(unnamedHolderBoundMs);
    for (;;) {
        if (lock.tryLock(0)) return Held;
        if (lock.error() != QLockFile::LockFailedError) break;
        // A lock naming a process that no longer runs has been taken over
        // by tryLock() already.
        if (holder() > 0) return HeldByOther;
        if (!QFileInfo(lockPath).isFile()) {
            notMade = LockNotAFile;
            return NotMade;
        }
        // No process id in it: removed unless a copy holds it locked while
        // it writes its id.
        if (lock.removeStaleLockFile()) continue;
        if (unnamedHolderDeadline.hasExpired()) {
            notMade = UnnamedLockKept;
            return NotMade;
        }
        std::this_thread::sleep_for(unnamedHolderStep);
    }
    refusal = writeProblem();
    notMade = refusal.isEmpty() ? LockNotMade : FolderNotWritable;
    return NotMade;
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
    case UnnamedLockKept:
        return tr("The lock file %1 names no copy and cannot be replaced: Pelvora runs, but a second copy "
                  "is not kept out.")
            .arg(lockName);
    case FolderNotWritable:
        return tr("The settings folder %1 cannot be written (%2): Pelvora runs, but its settings and "
                  "transmitters cannot be stored while this lasts, and a second copy is not kept out.")
            .arg(folderName, refusal);
    case LockNotMade:
        return tr("The lock file %1 cannot be made: Pelvora runs, but a second copy is not kept out.")
            .arg(lockName);
    }
    return QString();
}

// The system's words for what keeps a file from being written in the
// folder; empty when nothing does.
QString cSingleCopy::writeProblem() const {
    QTemporaryFile probe(folder + "/.Pelvora-XXXXXX");
    if (!probe.open()) return probe.errorString();
    if (probe.write("0\n") != 2 || !probe.flush()) return probe.errorString();
    return QString();
}

qint64 cSingleCopy::holder() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

void cSingleCopy::release() {
    lock.unlock();
}

QString settingsFolder() {
    return QFileInfo(QSettings("Varnholt", "Pelvora").fileName()).absolutePath();
}
