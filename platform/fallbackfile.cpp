#include "fallbackfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct FallbackTarget {
    int fd;
    int fallbackFd;
    std::string note;
    std::atomic<int>* refused;
    bool fallenBack = false;
};

// The error number of the write that stopped, 0 when all was written.
int writeAll(int fd, const char* data, std::size_t size, std::size_t* done) {
    while (*done < size) {
        const ssize_t n = ::write(fd, data + *done, size - *done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing and says no error: the disk is full.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        *done += std::size_t(n);
    }
    return 0;
}

ssize_t writeWithFallback(void* cookie, const char* data, std::size_t size) {
    auto* target = static_cast<FallbackTarget*>(cookie);
    if (!target->fallenBack) {
        std::size_t done = 0;
        const int code = writeAll(target->fd, data, size, &done);
        if (code == 0) return ssize_t(size);
        target->fallenBack = true;
        target->refused->store(code);
        const std::string line = target->note + ": " + std::strerror(code) + "\n";
        std::size_t noted = 0;
        writeAll(target->fallbackFd, line.data(), line.size(), &noted);
    }
    // All of it: a line the file took only a part of reads whole here. Where
    // this fails too there is nowhere left to say anything.
    std::size_t done = 0;
    writeAll(target->fallbackFd, data, size, &done);
    return ssize_t(size);
}

int closeWithFallback(void* cookie) {
    auto* target = static_cast<FallbackTarget*>(cookie);
    const int result = ::close(target->fd);
    delete target;
    return result;
}

} // namespace

std::FILE* openFileWithFallback(const std::string& path, int fallbackFd, const std::string& note,
                                std::atomic<int>* refused, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    auto* target = new FallbackTarget{fd, fallbackFd, note, refused};
    const cookie_io_functions_t functions{nullptr, writeWithFallback, nullptr, closeWithFallback};
    std::FILE* file = ::fopencookie(target, "w", functions);
    if (!file) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        delete target;
    }
    return file;
}

} // namespace platform
