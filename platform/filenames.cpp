/*
 * Thin wrappers over system calls that report failure as false, -1 or Unknown, with errno's text
 * where there is an `error`. To replace a file, finishFileLike comes before replaceFile, so that
 * the content is on the disk before the name points to it. memoryFile and processProgram stand
 * apart from that sequence, and no state is shared.
 */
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
    // The mask drops the file type bits: 0100644 becomes 0644. This comes before fsync, and its
    // failure does not change the result.
    if (::stat(modelPath.c_str(), &model) == 0) (void)::fchmod(fd, model.st_mode & 07777);
    const bool done = ::fsync(fd) == 0;
    if (!done && error) *error = std::strerror(errno);
    ::close(fd);
    return done;
}

int memoryFile(const std::string& bytes, std::string* error) {
    const int fd = ::memfd_create("settings", MFD_CLOEXEC);
    struct stat own;
    if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
        ::fstat(fd, &own) == 0) {
        // Set after the write, which would itself change the modification time.
        const struct timespec times[2] = {{time_t(own.st_ino), 0}, {time_t(own.st_ino), 0}};
        if (::futimens(fd, times) == 0) return fd;
    }
    if (error) *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
}

void closeFile(int fd) {
    ::close(fd);
}

ProcessProgram processProgram(long long pid) {
    // kill takes 0 and negative numbers as process groups, not as one process.
    if (pid <= 0) return ProcessProgram::Unknown;
    // Signal 0 sends nothing and only tests for the process; another error, such as EPERM, means
    // that it exists.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return ProcessProgram::Ended;
    struct stat own;
    struct stat other;
    const std::string otherProgram = "/proc/" + std::to_string(pid) + "/exe";
    if (::stat("/proc/self/exe", &own) != 0 || ::stat(otherProgram.c_str(), &other) != 0) {
        // It may have ended meanwhile.
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH ? ProcessProgram::Ended : ProcessProgram::Unknown;
    }
    return own.st_dev == other.st_dev && own.st_ino == other.st_ino ? ProcessProgram::ThisProgram
                                                                    : ProcessProgram::OtherProgram;
}

} // namespace platform
