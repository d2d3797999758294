/*
 * Reads a folder's file system once, by statvfs and stat, and then answers from that reading what
 * a file written there would take or a removed one give back.
 */
#include "hdiskroom.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<HDiskRoom> HDiskRoom::Of(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs system;
    struct stat status;
    if (::statvfs(name.constData(), &system) != 0 || ::stat(name.constData(), &status) != 0)
        return std::nullopt;
    HDiskRoom room;
    // The counts of statvfs are in fragments, so f_frsize comes first. At least 1, since Taking
    // divides by it.
    room.blockSize = qint64(system.f_frsize ? system.f_frsize : system.f_bsize);
    if (room.blockSize <= 0) room.blockSize = 1;
    room.freeBytes = qint64(system.f_bavail) * room.blockSize;
    room.freeFiles = system.f_files ? qint64(system.f_favail) : -1;
    room.device = status.st_dev;
    return room;
}

qint64 HDiskRoom::Taking(qint64 size) const {
    // Rounds up: with blocks of 4096, 1 byte takes 4096 and 4097 bytes take 8192.
    return size <= 0 ? 0 : (size + blockSize - 1) / blockSize * blockSize;
}

qint64 HDiskRoom::FreedByRemoving(const QString& path) const {
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1 || status.st_dev != device)
        return 0;
    // st_blocks counts units of 512 bytes whatever blockSize is.
    return qint64(status.st_blocks) * 512;
}
