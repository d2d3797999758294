#include "singlecopy.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

cSingleCopy::cSingleCopy(const QString& folder) : folder(folder), lock(folder + "/Pelvora.lock") {
    // A copy may run for weeks: only a holder that is no longer running
    // (same machine, same boot) leaves a stale lock.
    lock.setStaleLockTime(0);
}

bool cSingleCopy::take() {
    QDir().mkpath(folder);
    return lock.tryLock(0);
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
