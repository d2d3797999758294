#include "hfileio.h"

#include "hpath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// A new file beside its target, made for this one write (never an existing
// file or link), that takes the target's place when committed: its mode is
// set on the open file, its bytes reach the disk, and the rename replaces
// whatever is at the target, a link itself rather than what it points to.
class ReplacingFile {
  public:
    explicit ReplacingFile(const QString& target) : target(QFile::encodeName(target)) {
        const QByteArray folder = QFile::encodeName(QFileInfo(target).path());
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            const QByteArray name =
                folder + "/.installing-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                temporary = name;
            } else {
                errorCode = errno;
                if (errorCode != EEXIST) break;
            }
        }
    }
    ~ReplacingFile() {
        if (fd >= 0) ::close(fd);
        if (!temporary.isEmpty()) ::unlink(temporary.constData());
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd >= 0; }

    bool write(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR) continue;
                errorCode = errno;
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool commit(QFileDevice::Permissions permissions) {
        bool done = ::fchmod(fd, modeOf(permissions)) == 0 && ::fsync(fd) == 0;
        if (!done) errorCode = errno;
        if (::close(fd) != 0 && done) {
            done = false;
            errorCode = errno;
        }
        fd = -1;
        if (done && ::rename(temporary.constData(), target.constData()) != 0) {
            done = false;
            errorCode = errno;
        }
        if (done) temporary.clear();
        return done;
    }

    QString errorString() const { return HFileIO::ErrorText(errorCode); }

  private:
    const QByteArray target;
    QByteArray temporary; // set while a file of ours lies there
    int fd = -1;
    int errorCode = 0;
};

bool makeFolders(const QString& clean) {
    const QFileInfo info(clean);
    if (info.isDir()) return true;
    if (info.exists() || info.isSymLink()) return false;
    const QString parent = info.path();
    if (parent != clean && !makeFolders(parent)) return false;
    const QByteArray name = QFile::encodeName(clean);
    if (::mkdir(name.constData(), 0755) != 0) return QFileInfo(clean).isDir();
    // mkdir honours the umask; the tools promise 0755 whatever it is. The
    // mode goes to the folder just made, never through a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, 0755);
        ::close(fd);
    }
    return true;
}
} // namespace

bool HFileIO::MakeDirs(const QString& path, const QString& within) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty()) return false;
    // A link on the way would put the folder, and all made in it, elsewhere.
    if (!within.isEmpty() && !HPath::LeadsInside(clean, within)) return false;
    return makeFolders(clean);
}

bool HFileIO::WriteAtomically(const QString& path, const QByteArray& bytes,
                              QFileDevice::Permissions permissions, QString* error) {
    ReplacingFile file(path);
    if (!file.isOpen() || !file.write(bytes.constData(), bytes.size()) || !file.commit(permissions)) {
        tell(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool HFileIO::CopyFile(const QString& source, const QString& target, QString* error,
                       const StopCheck& stopped) {
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
        tell(error, QStringLiteral("cannot read %1: %2")
                        .arg(source, in.exists() ? in.errorString() : QStringLiteral("no such file")));
        return false;
    }
    ReplacingFile out(target);
    if (!out.isOpen()) {
        tell(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        return false;
    }
    bool written = true;
    QByteArray chunk;
    while (written && !(chunk = in.read(1 << 16)).isEmpty()) {
        written = out.write(chunk.constData(), chunk.size());
        if (stopped && stopped()) {
            tell(error, QStringLiteral("copy of %1 stopped").arg(source));
            return false;
        }
    }
    const bool readFully = in.error() == QFileDevice::NoError;
    if (!readFully || !written || !out.commit(HasExecuteBit(in.permissions()) ? ProgramFile : PlainFile)) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3")
                        .arg(source, target, readFully ? out.errorString() : in.errorString()));
        return false;
    }
    return true;
}

std::optional<QByteArray> HFileIO::ReadPlainFile(const QString& path, Found* found) {
    const QByteArray name = QFile::encodeName(path);
    Found seen = Found::Nothing;
    std::optional<QByteArray> bytes;
    struct stat status;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            seen = Found::Link;
        else if (::lstat(name.constData(), &status) == 0)
            seen = S_ISREG(status.st_mode)   ? Found::PlainFile
                   : S_ISLNK(status.st_mode) ? Found::Link
                                             : Found::OtherKind;
    } else if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        seen = Found::OtherKind;
    } else {
        seen = Found::PlainFile;
        QByteArray content;
        char chunk[1 << 16];
        ssize_t got;
        while ((got = ::read(fd, chunk, sizeof chunk)) != 0) {
            if (got > 0)
                content.append(chunk, int(got));
            else if (errno != EINTR)
                break;
        }
        if (got == 0) bytes = content;
    }
    if (fd >= 0) ::close(fd);
    if (found) *found = seen;
    return bytes;
}

std::optional<QString> HFileIO::LinkText(const QString& path) {
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    if (length < 0 || length >= text.size()) return std::nullopt;
    text.truncate(int(length));
    return QFile::decodeName(text);
}

QString HFileIO::ErrorText(int errorCode) {
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

QString HFileIO::Md5Digest(const QString& path, const StopCheck& stopped) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk;
    while (!(chunk = file.read(1 << 16)).isEmpty()) {
        hash.addData(chunk);
        if (stopped && stopped()) return QString();
    }
    if (file.error() != QFileDevice::NoError) return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

QString HFileIO::Md5OfBytes(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
