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

// A file in memory only, holding `bytes`. Its modification time is its own
// inode number in seconds after the epoch: no two such files of one process
// share it, whichever copy of this code made them, so that a reader that
// takes a file of the same size and time as unchanged tells them apart.
// Its descriptor, which the caller closes, or -1 with the reason in `error`.
int memoryFile(const std::string& bytes, std::string* error);
void closeFile(int fd);

enum class ProcessProgram { Ended, ThisProgram, OtherProgram, Unknown };

// Whether the process `pid` has ended, runs the same program file as this
// one or another; Unknown when its program cannot be read (another
// account's process, say).
ProcessProgram processProgram(long long pid);

} // namespace platform
