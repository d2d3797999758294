#pragma once
// How a child of a root process becomes another account. A fork of a program
// with threads may run only async-signal-safe calls until it execs or ends:
// these use nothing else, and what they need (the account's ids and groups)
// is made before the fork.

#include "huser.h"

#include <QString>

#include <optional>
#include <sys/types.h>

class HUserChild {
  public:
    // What a child does; a failure is told as its step and errno. A child
    // that cannot close the descriptors it was given starts nothing.
    enum class Step : int {
        Fork,
        Signals,
        Session,
        Groups,
        Group,
        User,
        Check,
        Folder,
        Streams,
        Descriptors,
        Exec
    };
    static QString StepText(Step step);

    // What the child writes to its parent when a step fails.
    struct Failure {
        int step;
        int error;
    };

    // Forks a child with a pipe to report back through. In the parent: the
    // child's pid, and fd the pipe's end to read; in the child: 0, and fd the
    // end to write. -1 with errno set when there is no child.
    static pid_t ForkWithReport(int* fd);

    // Default handling for every signal and none blocked: nothing the
    // parent's threads set up reaches the child. False when that fails.
    static bool ResetSignals();

    // The account's groups, gid and uid, in that order (once the uid is
    // dropped nothing else can be changed), each checked; then that real and
    // effective ids are the account's and root cannot be regained. The step
    // that failed, with errno set, or nothing when the child is the account.
    static std::optional<Step> BecomeUser(const TUserAccount& user);

    // Standard input, output and error on /dev/null, all but keep (the
    // report pipe): a terminal of root's stays root's. False when that fails.
    static bool StreamsToNull(int keep);

    // Writes the failure of step with the current errno to fd.
    static void Report(int fd, Step step);
};
