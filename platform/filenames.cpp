#include "filenames.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

bool finishFileLike(const std::string& path, const std::string& modelPath, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // A file system without modes (FAT) refuses them and keeps its own.
    struct stat model;
    if (::stat(modelPath.c_str(), &model) == 0) (void)::fchmod(fd, model.st_mode & 07777);
    const bool done = ::fsync(fd) == 0;
    if (!done && error) *error = std::strerror(errno);
    ::close(fd);
    return done;
}

int memoryFile(const std::string& bytes, long long stamp, std::string* error) {
    const int fd = ::memfd_create("settings", MFD_CLOEXEC);
    const struct timespec times[2] = {{time_t(stamp), 0}, {time_t(stamp), 0}};
    if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
        ::futimens(fd, times) == 0)
        return fd;
    if (error) *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
}

void closeFile(int fd) {
    ::close(fd);
}

bool processHasEnded(long long pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool processRunsThisProgram(long long pid) {
    struct stat own;
    struct stat other;
    const std::string otherProgram = "/proc/" + std::to_string(pid) + "/exe";
    return pid > 0 && ::stat("/proc/self/exe", &own) == 0 && ::stat(otherProgram.c_str(), &other) == 0 &&
           own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

} // namespace platform
