#pragma once
// Second names of a file: a hard link keeps a file's content alive under
// another name without copying a byte, so it costs a full disk nothing.

#include <string>

namespace platform {

enum class LinkResult { Made, NoFile, Refused };

// Gives the file `existing` the further name `link`. NoFile when `existing`
// is missing; Refused, with the reason in `error`, for any other failure.
LinkResult linkFile(const std::string& existing, const std::string& link, std::string* error);

// Moves the name `from` over `to` in one step. False, with the reason in
// `error`, when it cannot.
bool replaceFile(const std::string& from, const std::string& to, std::string* error);

// True when the names `a` and `b` both exist and stand for the same file.
bool sameFile(const std::string& a, const std::string& b);

// True when no process with the id `pid` runs any more.
bool processHasEnded(long long pid);

} // namespace platform
