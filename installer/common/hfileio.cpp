#include "hfileio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {
void tell(QString* error, const QString& text) {
    if (error) *error = text;
}
} // namespace

bool HFileIO::MakeDirs(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty()) return false;
    QFileInfo info(clean);
    if (info.isDir()) return true;
    if (info.exists() || info.isSymLink()) return false;
    const QString parent = info.path();
    if (parent != clean && !MakeDirs(parent)) return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0755) != 0 && !QFileInfo(clean).isDir()) return false;
    // mkdir honours the umask; the tools promise 0755 whatever it is.
    ::chmod(QFile::encodeName(clean).constData(), 0755);
    return true;
}

bool HFileIO::WriteAtomically(const QString& path, const QByteArray& bytes,
                              QFileDevice::Permissions permissions, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        tell(error, file.errorString());
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

bool HFileIO::CopyFile(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
        tell(error, QStringLiteral("cannot read %1: %2")
                        .arg(source, in.exists() ? in.errorString() : QStringLiteral("no such file")));
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        tell(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) break;
    }
    if (in.error() != QFileDevice::NoError || !out.commit()) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3")
                        .arg(source, target,
                             in.error() != QFileDevice::NoError ? in.errorString() : out.errorString()));
        return false;
    }
    const bool program =
        in.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::setPermissions(target, program ? ProgramFile : PlainFile);
    return true;
}

QString HFileIO::Md5Digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}
