#pragma once
// A file that the program appends lines to, such as a data log, opened so
// that what lies at its path cannot lead the writes elsewhere or stall them.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for appending, creating it when it is missing (`created` then
// says so). A symbolic link is not followed, only a regular file is taken,
// and opening never waits: a FIFO at the path fails at once. Null, with the
// reason in `error`, when it cannot be opened.
std::FILE* openAppendFile(const std::string& path, bool* created, std::string* error);

// Where the last text appended to a file lies torn: the part a refused write
// left of it, which could not be cut off again. None while `from` is -1.
struct TornTail {
    dev_t device = 0;
    ino_t inode = 0;
    off_t from = -1;
};

// Appends `text` to a file opened by openAppendFile, past the stream's own
// buffer, whole or not at all: what a refused write left of it (a disk that
// filled halfway) is cut off again, so the next text written does not join
// a torn one. When that cut fails, `torn` keeps where the part begins, and
// nothing is appended to that file until a later call has cut it off. False,
// with the reason in `error`, when it was not appended.
bool appendWhole(std::FILE* file, const std::string& text, TornTail& torn, std::string* error);

} // namespace platform
