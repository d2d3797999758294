#pragma once
// A file that the program appends lines to, such as a data log, opened so
// that what lies at its path cannot lead the writes elsewhere or stall them.

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for appending, creating it when it is missing (`created` then
// says so). A symbolic link is not followed, only a regular file is taken,
// and opening never waits: a FIFO at the path fails at once. Null, with the
// reason in `error`, when it cannot be opened.
std::FILE* openAppendFile(const std::string& path, bool* created, std::string* error);

} // namespace platform
