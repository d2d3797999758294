#include "syncfault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Fault {
    std::mutex mutex;
    bool armed = false;
    QByteArray below; // canonical, as /proc names a descriptor's folder
    int count = 0;
    int seen = 0;
    QString struck;
};

Fault& fault() {
    static Fault instance;
    return instance;
}

QByteArray folderOf(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return QByteArray();
    QByteArray path(4096, '\0');
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                      path.data(), path.size());
    return length > 0 ? path.left(int(length)) : QByteArray();
}

bool strikes(int fd) {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.armed) return false;
    const QByteArray folder = folderOf(fd);
    if (folder != state.below && !folder.startsWith(state.below + '/')) return false;
    if (++state.seen != state.count) return false;
    state.struck = QFile::decodeName(folder);
    return true;
}
} // namespace

extern "C" int fsync(int fd) {
    if (strikes(fd)) {
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

FolderSyncFault::FolderSyncFault(const QString& below, int count) {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.below = QFile::encodeName(QFileInfo(below).canonicalFilePath());
    if (state.below.isEmpty()) state.below = QFile::encodeName(QDir::cleanPath(below));
    state.count = count;
    state.seen = 0;
    state.struck.clear();
    state.armed = true;
}

FolderSyncFault::~FolderSyncFault() {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.armed = false;
}

QString FolderSyncFault::struck() const {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.struck;
}

int FolderSyncFault::seen() const {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.seen;
}
