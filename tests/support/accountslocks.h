#pragma once
// Another account's processes, for tests that run as root: the account is
// taken in a child (setuid), as a program of that user would run.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A child that has not answered by then is stuck: only a fault takes this long.
constexpr int accountChildBoundMs = 120000;

// Takes the account uid, with its uid as its only group. System calls
// only: it runs in a child of a program that has threads.
inline bool becomeAccount(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// A process of another account that holds an exclusive flock on each of
// the paths it can open, as long as the object lives.
class AnotherAccountsLocks {
  public:
    AnotherAccountsLocks(unsigned uid, const QStringList& paths) {
        std::vector<QByteArray> names;
        for (const QString& path : paths)
            names.push_back(QFile::encodeName(path));
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
        child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            if (!becomeAccount(uid)) ::_exit(2);
            for (const QByteArray& name : names) {
                const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
                const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
                if (::write(report[1], &held, 1) != 1) ::_exit(3);
            }
            ::close(report[1]);
            // Until the test lets go, or ends.
            char byte;
            while (::read(hold[0], &byte, 1) != 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        QByteArray answers;
        pollfd reader{report[0], POLLIN, 0};
        char byte;
        while (answers.size() < int(names.size()) && ::poll(&reader, 1, accountChildBoundMs) > 0 &&
               ::read(report[0], &byte, 1) == 1)
            answers += byte;
        ::close(report[0]);
        for (int i = 0; i < answers.size(); ++i)
            if (answers.at(i)) locked << paths.at(i);
    }
    ~AnotherAccountsLocks() {
        ::close(hold[1]);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    AnotherAccountsLocks(const AnotherAccountsLocks&) = delete;
    AnotherAccountsLocks& operator=(const AnotherAccountsLocks&) = delete;

    // The paths it holds an flock on.
    QStringList held() const { return locked; }

  private:
    pid_t child = -1;
    int hold[2] = {-1, -1};
    QStringList locked;
};
