/*
 * Takes a forked child from root's identity to another account's and tells the parent which step
 * failed. ForkWithReport joins both sides with a pipe; the child then resets its signals, changes
 * its ids and moves its streams, and Report sends the failed step with the errno that step left,
 * so nothing may touch errno in between. A successful exec closes the pipe, and the parent takes
 * that silence as success.
 */
#include "huserchild.h"

#include "folderhandle.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

QString HUserChild::StepText(Step step) {
    switch (step) {
    case Step::Fork:
        return QStringLiteral("starting a process");
    case Step::Signals:
        return QStringLiteral("resetting the signals");
    case Step::Session:
        return QStringLiteral("starting a session");
    case Step::Groups:
        return QStringLiteral("setting the groups");
    case Step::Group:
        return QStringLiteral("setting the group");
    case Step::User:
        return QStringLiteral("setting the user");
    case Step::Check:
        return QStringLiteral("checking the user");
    case Step::Folder:
        return QStringLiteral("changing to the home folder");
    case Step::Streams:
        return QStringLiteral("connecting its input and output to /dev/null");
    case Step::Descriptors:
        return QStringLiteral("closing the descriptors it was given");
    case Step::Exec:
        return QStringLiteral("starting the program");
    }
    return QString();
}

pid_t HUserChild::ForkWithReport(int* fd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        // close may overwrite errno, and the caller reads it to explain why the fork failed.
        const int forkError = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        errno = forkError;
        return -1;
    }
    ::close(child == 0 ? ends[0] : ends[1]);
    *fd = child == 0 ? ends[1] : ends[0];
    return child;
}

bool HUserChild::ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) return false;
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr); // SIGKILL and SIGSTOP refuse; nothing to do there
    return true;
}

std::optional<HUserChild::Step> HUserChild::BecomeUser(const TUserAccount& user) {
    const bool listed = !user.groups.empty();
    // An account without a group list gets its gid as the sole group, so none of root's
    // supplementary groups stay.
    if (::setgroups(listed ? user.groups.size() : 1, listed ? user.groups.data() : &user.gid) != 0)
        return Step::Groups;
    if (::setgid(user.gid) != 0) return Step::Group;
    if (::setuid(user.uid) != 0) return Step::User;
    // A mismatch of ids sets no errno, nor does a setuid(0) that succeeds, so the error to report
    // is set beforehand. An account with uid 0 ends in Step::Check too.
    errno = EPERM;
    if (::getuid() != user.uid || ::geteuid() != user.uid || ::getgid() != user.gid ||
        ::getegid() != user.gid || ::setuid(0) == 0)
        return Step::Check;
    return std::nullopt;
}

bool HUserChild::StreamsToNull(int keep) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    bool connected = true;
    for (int stream = 0; stream < 3; ++stream)
        if (stream != keep && stream != null && ::dup2(null, stream) < 0) connected = false;
    // If descriptor 0 was closed, open returns 0: that is then the stream itself and has to stay
    // open.
    if (null > 2) ::close(null);
    return connected;
}

void HUserChild::Report(int fd, Step step) {
    const Failure failure{int(step), errno};
    WriteAll(fd, &failure, sizeof failure);
}
