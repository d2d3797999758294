#include "filenames.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

LinkResult linkFile(const std::string& existing, const std::string& link, std::string* error) {
    if (::link(existing.c_str(), link.c_str()) == 0) return LinkResult::Made;
    const int failure = errno;
    // A missing folder of `link` gives the same error as a missing file.
    if (failure == ENOENT && ::access(existing.c_str(), F_OK) != 0 && errno == ENOENT)
        return LinkResult::NoFile;
    if (error) *error = std::strerror(failure);
    return LinkResult::Refused;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = std::strerror(errno);
    return false;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first;
    struct stat second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool processHasEnded(long long pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace platform
