#pragma once
// What writing a file under a temporary name and moving it over the one
// stored before needs of the system.

#include <string>

namespace platform {

// Moves the name `from` over `to` in one step. False, with the reason in
// `error`, when it cannot.
bool replaceFile(const std::string& from, const std::string& to, std::string* error);

// Gives `path` the permissions of `modelPath` where it can (when that
// exists) and flushes its content to the disk. False, with the reason in
// `error`, when it cannot flush it.
bool finishFileLike(const std::string& path, const std::string& modelPath, std::string* error);

// A file in memory only, holding `bytes`, modified `stamp` seconds after
// the epoch: what it holds is told apart from any other such file of the
// same size by its stamp. Its descriptor, which the caller closes, or -1
// with the reason in `error`.
int memoryFile(const std::string& bytes, long long stamp, std::string* error);
void closeFile(int fd);

// True when no process with the id `pid` runs any more.
bool processHasEnded(long long pid);

// True when the process `pid` runs the same program file as this one; false
// for another program, also when that cannot be told.
bool processRunsThisProgram(long long pid);

} // namespace platform
