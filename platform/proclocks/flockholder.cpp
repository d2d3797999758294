#include "flockholder.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Far more than /proc/locks holds on any system this runs on.
constexpr std::size_t lockListBound = 4 << 20;
// Linux's process ids have at most 7 digits.
constexpr std::size_t pidDigitsBound = 10;

// True only when the file ended within `bound` bytes; never waits on
// something that is no file.
bool readWhole(const char* path, std::size_t bound, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char chunk[16384];
    bool whole = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        if (std::size_t(got) > bound - text.size()) break;
        text.append(chunk, std::size_t(got));
    }
    ::close(fd);
    return whole;
}

// The first `count` fields of `line` separated by blanks; fewer where it has fewer.
std::size_t splitFields(const std::string& line, std::string* fields, std::size_t count) {
    std::size_t found = 0;
    std::size_t at = line.find_first_not_of(" \t");
    while (found < count && at != std::string::npos) {
        const std::size_t end = line.find_first_of(" \t", at);
        fields[found++] = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
    }
    return found;
}

long long processId(const std::string& text) {
    if (text.empty() || text.size() > pidDigitsBound) return 0;
    long long pid = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return 0;
        pid = pid * 10 + (digit - '0');
    }
    return pid;
}

} // namespace

long long flockHolderIn(const char* path, std::size_t bound, dev_t device, ino_t inode) {
    std::string list;
    if (!readWhole(path, bound, list)) return 0;
    // As the system lists it: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF",
    // the device numbers in hexadecimal; a waiter's line has "->" after the number.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    std::size_t from = 0;
    while (from < list.size()) {
        std::size_t end = list.find('\n', from);
        if (end == std::string::npos) end = list.size();
        std::string fields[6];
        if (splitFields(list.substr(from, end - from), fields, 6) == 6 && fields[1] == "FLOCK" &&
            fields[5] == file)
            return processId(fields[4]);
        from = end + 1;
    }
    return 0;
}

long long flockHolder(dev_t device, ino_t inode) {
    return flockHolderIn("/proc/locks", lockListBound, device, inode);
}

long long flockHolder(int descriptor) {
    struct stat file {};
    if (::fstat(descriptor, &file) != 0) return 0;
    return flockHolder(file.st_dev, file.st_ino);
}
