#pragma once
// While one lives, a crash (SIGSEGV, SIGBUS) does not end the program by the
// signal: the note is written to standard error and the program ends with
// exit code 1 at once, running nothing of its own. For a stretch in which
// only a library runs whose crash has a known cause the program reports as
// an ordinary failure. One object at a time; it restores the earlier
// handlers when it goes.

#include <string>

namespace platform {

class CrashEnd {
  public:
    explicit CrashEnd(const std::string& note);
    ~CrashEnd();
    CrashEnd(const CrashEnd&) = delete;
    CrashEnd& operator=(const CrashEnd&) = delete;
};

} // namespace platform
