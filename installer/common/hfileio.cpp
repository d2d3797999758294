#include "hfileio.h"

#include "folderhandle.h"
#include "huser.h"

#include <QCryptographicHash>
#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
void tell(QString* error, const QString& text) {
    if (error) *error = text;
}

mode_t modeOf(QFileDevice::Permissions permissions) {
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto& bit : bits)
        if (permissions & bit.first) mode |= bit.second;
    return mode;
}

QString hexDigest(const QCryptographicHash& hash) {
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// "nobody (uid 65534)", or the number alone for an account the system
// does not know.
QString accountText(uid_t uid) {
    const std::optional<TUserAccount> account = HUser::Account(uid);
    return account ? QStringLiteral("%1 (uid %2)").arg(account->name).arg(uid)
                   : QStringLiteral("uid %1").arg(uid);
}

QString writersText(const struct stat& status) {
    const QString group = QStringLiteral("its group (gid %1)").arg(status.st_gid);
    if (!(status.st_mode & S_IWOTH)) return group;
    return status.st_mode & S_IWGRP ? group + QStringLiteral(" and others") : QStringLiteral("others");
}
} // namespace

namespace {
// Passes a folder on the way that no other account can change, and tells
// why not in why for one it refuses.
TFolderHandle::Visit onlyRootMayChange(QString* why) {
    return [why](const struct stat& status, const QString& reached, bool last) {
        if (status.st_uid != 0) {
            *why = QStringLiteral("%1 belongs to %2, not to root").arg(reached, accountText(status.st_uid));
            return false;
        }
        if (!(status.st_mode & (S_IWGRP | S_IWOTH)) || (!last && (status.st_mode & S_ISVTX))) return true;
        *why = QStringLiteral("%1 is writable by %2").arg(reached, writersText(status));
        return false;
    };
}

// Short: the message box keeps its size.
QString refusalText(const QString& why) {
    return QStringLiteral("Install-Path refused: %1.").arg(why);
}
} // namespace

std::optional<QString> HFileIO::RefusalForRoot(const QString& folder) {
    if (!HUser::IsRoot()) return std::nullopt;
    QString why;
    QString error;
    if (TFolderHandle::VisitWay(folder, onlyRootMayChange(&why), &error)) return std::nullopt;
    return refusalText(why.isEmpty() ? error : why);
}

HFileIO::FolderMaking HFileIO::MakeInstallFolder(const QString& path) {
    FolderMaking outcome;
    const QString clean = QDir::cleanPath(path);
    if (path.isEmpty() || !QDir::isAbsolutePath(clean)) {
        outcome.why = QStringLiteral("%1 is no full path").arg(path);
        return outcome;
    }
    QString why;
    QString error;
    int made = 0;
    const bool root = HUser::IsRoot();
    if (TFolderHandle::OpenMaking(clean, root ? onlyRootMayChange(&why) : TFolderHandle::Visit(), &made,
                                  &error)) {
        outcome.result = FolderMaking::Result::Made;
        if (made > 0) outcome.madeBelow = QDir::cleanPath(clean + QStringLiteral("/..").repeated(made));
        return outcome;
    }
    // A link another account made is refused on the way, not by visit.
    const std::optional<QString> refusal =
        !why.isEmpty() ? std::optional<QString>(refusalText(why)) : RefusalForRoot(clean);
    outcome.result = refusal ? FolderMaking::Result::Refused : FolderMaking::Result::Failed;
    outcome.why = refusal ? *refusal : error;
    return outcome;
}

bool HFileIO::MakeDirs(const QString& path, const QString& within) {
    return !path.isEmpty() && TPlace::Folder(path, within, true).has_value();
}

bool HFileIO::IsLinkFreeWay(const QString& folder, const QString& within, QString* error) {
    const std::optional<QByteArray> relative = TPlace::RelativeTo(folder, within);
    if (!relative) {
        tell(error, QStringLiteral("%1 does not lie below %2").arg(folder, within));
        return false;
    }
    const std::optional<TFolderHandle> base = TFolderHandle::Open(within, false, error);
    return base && base->IsLinkFreeBelow(*relative, error);
}

bool HFileIO::WriteAtomically(const QString& path, const QByteArray& bytes,
                              QFileDevice::Permissions permissions, QString* error, const QString& within) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    return place && place->folder.Write(place->name, bytes, modeOf(permissions), error);
}

bool HFileIO::WriteAtomicallyInRootsFolder(const QString& path, const QByteArray& bytes,
                                           QFileDevice::Permissions permissions, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, QString(), error);
    if (!place) return false;
    mode_t mode = modeOf(permissions);
    if (HUser::IsRoot()) {
        if (!place->folder.IsRootsAlone()) {
            tell(error, QStringLiteral("cannot write %1: its folder is not root's alone").arg(path));
            return false;
        }
        mode &= ~mode_t(S_IWGRP | S_IWOTH);
    }
    return place->folder.Write(place->name, bytes, mode, error);
}

bool HFileIO::CopyFile(const QString& source, const QString& target, QString* error, const QString& within,
                       const StopCheck& stopped, const QString& md5) {
    QString why;
    Found found = Found::Nothing;
    const std::optional<TPlace> from = TPlace::Of(source, QString(), &why);
    const TFd in = from ? from->folder.OpenPlainFile(from->name, &found) : TFd();
    struct stat status;
    if (!in.isOpen() || ::fstat(in.get(), &status) != 0) {
        tell(error, QStringLiteral("cannot read %1: %2")
                        .arg(source, !from                     ? why
                                     : found == Found::Nothing ? QStringLiteral("no such file")
                                                               : QStringLiteral("no plain file")));
        return false;
    }
    const bool program = status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    QCryptographicHash hash(QCryptographicHash::Md5);
    TFolderHandle::CopyWatch watch{stopped, {}, {}};
    if (!md5.isEmpty()) {
        watch.written = [&hash](const char* data, size_t size) { hash.addData(data, int(size)); };
        watch.accepted = [&hash, &md5](QString* mismatch) {
            const QString digest = hexDigest(hash);
            *mismatch = QStringLiteral("the bytes copied have the digest %1, not %2").arg(digest, md5);
            return digest == md5;
        };
    }
    const std::optional<TPlace> to = TPlace::Of(target, within, &why);
    if (!to || !to->folder.Copy(in.get(), to->name, modeOf(program ? ProgramFile : PlainFile), &why, watch)) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, why));
        return false;
    }
    return true;
}

bool HFileIO::RemoveFile(const QString& path, const QString& within, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    return place && place->folder.RemoveFile(place->name, error);
}

std::optional<QByteArray> HFileIO::ReadPlainFile(const QString& path, Found* found, bool* program) {
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    Found seen = Found::Nothing;
    const TFd fd = place ? place->folder.OpenPlainFile(place->name, &seen) : TFd();
    if (found) *found = seen;
    struct stat status;
    if (!fd.isOpen() || (program && ::fstat(fd.get(), &status) != 0)) return std::nullopt;
    if (program) *program = status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    QByteArray content;
    const int failure = ReadChunks(fd.get(), [&content](const char* data, size_t size) {
        content.append(data, int(size));
        return true;
    });
    if (failure != 0) return std::nullopt;
    return content;
}

std::optional<QByteArray> HFileIO::LinkText(const QByteArray& path) {
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), text.data(), size_t(text.size()));
    if (length < 0 || length >= text.size()) return std::nullopt;
    text.truncate(int(length));
    return text;
}

QString HFileIO::ErrorText(int errorCode) {
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

QString HFileIO::Md5Digest(const QString& path, const QString& within, const StopCheck& stopped) {
    const std::optional<TPlace> place = TPlace::Of(path, within);
    const TFd fd = place ? place->folder.OpenPlainFile(place->name) : TFd();
    if (!fd.isOpen()) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool stop = false;
    const int failure = ReadChunks(fd.get(), [&](const char* data, size_t size) {
        hash.addData(data, int(size));
        stop = stopped && stopped();
        return !stop;
    });
    if (failure != 0 || stop) return QString();
    return hexDigest(hash);
}

QString HFileIO::Md5OfBytes(const QByteArray& bytes) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(bytes);
    return hexDigest(hash);
}
