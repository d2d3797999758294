#pragma once
// A file of diagnostics that the disk may stop taking (it filled up): what
// it refuses goes on to another descriptor, such as the terminal, rather
// than being lost.

#include <atomic>
#include <cstdio>
#include <string>

namespace platform {

// Opens `path` anew (emptied, made with mode 0644 when missing, never through
// a symbolic link) as a stream. From the first write the file refuses on,
// that write and every later one go to `fallbackFd` instead, after a line of
// `note` and the reason; `refused` (which must outlive the stream) then holds
// the error number. Null, with the reason in `error`, when the file cannot be
// opened.
std::FILE* openFileWithFallback(const std::string& path, int fallbackFd, const std::string& note,
                                std::atomic<int>* refused, std::string* error);

} // namespace platform
