/*
 * Opening settles once what kind of file lies at the path and hands back an append stream. Each
 * later append bypasses that stream's buffer and writes to its descriptor, so the buffer is
 * flushed first. The size measured before a write is the point to cut back to. Where a cut fails,
 * the place is kept in the caller's TornTail, which therefore has to be passed again on the next
 * call.
 */
#include "appendfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr int baseFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::string errnoText(int code) {
    if (code == ELOOP) return "it is a symbolic link";
    return std::strerror(code);
}

} // namespace

std::FILE* openAppendFile(const std::string& path, bool* created, std::string* error) {
    bool made = false;
    int fd = ::open(path.c_str(), baseFlags);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL lets exactly one opener be the creator, so `made` is true only when this call
        // made the file.
        fd = ::open(path.c_str(), baseFlags | O_CREAT | O_EXCL, 0644);
        made = fd >= 0;
        // Made by someone else in between: it is opened as it stands.
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), baseFlags);
    }
    if (fd < 0) {
        if (error) *error = errnoText(errno);
        return nullptr;
    }
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the file judged is the file written. A
    // FIFO that has a reader does open and is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "it is not a regular file";
        ::close(fd);
        return nullptr;
    }
    // A regular file: writes may block as they always do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (created) *created = made;
    return file;
}

bool appendWhole(std::FILE* file, const std::string& text, TornTail& torn, std::string* error) {
    const int fd = ::fileno(file);
    struct stat before {};
    if (std::fflush(file) != 0 || ::fstat(fd, &before) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    if (torn.from >= 0 && before.st_dev == torn.device && before.st_ino == torn.inode) {
        // The text would join the torn part.
        if (before.st_size > torn.from) {
            if (::ftruncate(fd, torn.from) != 0) {
                const int cutError = errno;
                if (error)
                    *error =
                        std::string("a part of an earlier text stays at its end and cannot be cut off: ") +
                        std::strerror(cutError);
                return false;
            }
            before.st_size = torn.from;
        }
        // Also reached when the file is no longer than torn.from: nothing is left to cut.
        torn = TornTail();
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing and says no error: the disk is full.
            const int code = n < 0 ? errno : ENOSPC;
            // With 100 bytes before and 20 of 50 written, the file is cut back to 100. If that
            // fails, torn.from is 100 and the next call first cuts the 120 down.
            if (done > 0 && ::ftruncate(fd, before.st_size) != 0) {
                const int cutError = errno;
                torn = {before.st_dev, before.st_ino, before.st_size};
                if (error)
                    *error =
                        std::string(std::strerror(code)) + ", and a part stays: " + std::strerror(cutError);
                return false;
            }
            if (error) *error = std::strerror(code);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace platform
