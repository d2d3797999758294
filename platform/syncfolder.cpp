/*
 * Takes the folder part of a path and calls fsync on a descriptor opened for that folder.
 */
#include "syncfolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool syncFolderOf(const std::string& filePath, std::string* error) {
    const std::string::size_type slash = filePath.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : filePath.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // The text is taken before ::close, which could change errno.
    if (!synced && error) *error = std::strerror(errno);
    ::close(fd);
    return synced;
}

} // namespace platform
