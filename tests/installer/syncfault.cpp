/*
 * Defines fsync for this test program, so that a sync can be delayed or made to fail before it
 * reaches the C library's own. Each call waits first, then is checked against the armed fault, and
 * only if that does not strike goes on to the real function. The objects a test creates hold
 * nothing themselves: they set process-wide state that fsync reads, the fault's under a mutex, the
 * delay's in atomics.
 */
#include "syncfault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <ctime>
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
    // readlink writes no terminating zero, so its result gives the path's length.
    return length > 0 ? path.left(int(length)) : QByteArray();
}

bool strikes(int fd) {
    Fault& state = fault();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.armed) return false;
    const QByteArray folder = folderOf(fd);
    // The added slash keeps /tmp/ab from counting as below /tmp/a.
    if (folder != state.below && !folder.startsWith(state.below + '/')) return false;
    // Counting goes on after the strike, so equality holds once: with count 2, the second sync
    // fails and the third passes.
    if (++state.seen != state.count) return false;
    state.struck = QFile::decodeName(folder);
    return true;
}
// Plain atomics and a sleep: a forked child of a program with threads may
// take no lock.
struct Delay {
    std::atomic<int> ms{0};
    std::atomic<int> after{0};
    std::atomic<int> seen{0};
};

Delay& delay() {
    static Delay instance;
    return instance;
}

void waitIfSlowed() {
    Delay& state = delay();
    const int ms = state.ms.load();
    // fetch_add gives the old value: with after 2, the calls that get 0 and 1 return and the third
    // waits.
    if (ms <= 0 || state.seen.fetch_add(1) < state.after.load()) return;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in left, so the next round sleeps only
    // that.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
} // namespace

extern "C" int fsync(int fd) {
    waitIfSlowed();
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
    // canonicalFilePath is empty for a path that does not exist yet.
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

SyncDelay::SyncDelay(int ms, int after) {
    Delay& state = delay();
    // Zero switches the delay off while the other two change; ms is set last, once they are ready.
    state.ms = 0;
    state.after = after;
    state.seen = 0;
    state.ms = ms;
}

SyncDelay::~SyncDelay() {
    delay().ms = 0;
}
