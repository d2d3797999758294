#include "userfilework.h"

#include "folderhandle.h"
#include "hfileio.h"
#include "hpath.h"
#include "huserchild.h"
#include "hutils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int reportBoundMs = 60000;

// What the child writes for each step (index from 0, error 0 when done), or
// for the step of becoming the user that failed (index -1, stage the
// HUserChild::Step). A step's disk steps come before its outcome, each as
// it is taken.
struct Report {
    int index;
    int stage;
    int error;
    int level; // Made: the folder's place in the step's ancestors
};

// The stage of a step's report.
enum Stage : int { Outcome = 0, Made, Placed, Synced };

void send(int fd, const Report& report) {
    WriteAll(fd, &report, sizeof report);
}

// The child's reports until it ends or the bound passes; false when it did
// not end in time.
bool collect(int fd, std::vector<Report>* reports) {
    const QDeadlineTimer deadline(reportBoundMs);
    QByteArray pending;
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = ::poll(&poller, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        pending.append(chunk, int(got));
        while (pending.size() >= int(sizeof(Report))) {
            Report report;
            std::memcpy(&report, pending.constData(), sizeof report);
            reports->push_back(report);
            pending.remove(0, int(sizeof report));
        }
    }
}

} // namespace

std::optional<TUserAccount> TUserFileWork::OwnerOf(const QString& folder) {
    std::optional<TUserAccount> user = HUser::InvokingUser();
    if (!user) return std::nullopt;
    const QString theirs = HFile::SpecialFolderPath(HFile::Programs, FolderEnvironment::Current());
    if (!HPath::IsInside(QDir::cleanPath(folder), theirs)) return std::nullopt;
    return user;
}

void TUserFileWork::MakeFolder(const QString& folder) {
    Step step{Kind::MakeFolder, QFile::encodeName(QDir::cleanPath(folder)), {}, {}, {}, {}};
    for (int slash = step.path.indexOf('/', 1); slash > 0; slash = step.path.indexOf('/', slash + 1))
        step.ancestors.push_back(step.path.left(slash));
    step.ancestors.push_back(step.path);
    steps.push_back(step);
}

void TUserFileWork::WriteFile(const QString& path, const QByteArray& bytes) {
    const QString clean = QDir::cleanPath(path);
    const QString temporary = QFileInfo(clean).path() + QStringLiteral("/.installing-") +
                              QString::number(QRandomGenerator::global()->generate64(), 36);
    steps.push_back({Kind::WriteFile,
                     QFile::encodeName(clean),
                     QFile::encodeName(temporary),
                     bytes,
                     {},
                     QFile::encodeName(QFileInfo(clean).path())});
}

void TUserFileWork::RemoveFile(const QString& path) {
    steps.push_back({Kind::RemoveFile, QFile::encodeName(QDir::cleanPath(path)), {}, {}, {}, {}});
}

void TUserFileWork::RemoveEmptyFolder(const QString& folder) {
    steps.push_back({Kind::RemoveEmptyFolder, QFile::encodeName(QDir::cleanPath(folder)), {}, {}, {}, {}});
}

namespace {
// Only async-signal-safe calls from here on: the process is a fork of one
// with threads.

// The folder's entries reach the disk: 0, or the errno of the open or sync.
int syncFolderAt(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
} // namespace

int TUserFileWork::perform(const Step& step, int index, int reportFd) {
    if (!step.path.startsWith('/')) return EINVAL;
    switch (step.kind) {
    case Kind::MakeFolder: {
        for (size_t level = 0; level < step.ancestors.size(); ++level) {
            if (::mkdir(step.ancestors[level].constData(), 0755) != 0) {
                if (errno == EEXIST) continue;
                return errno;
            }
            send(reportFd, {index, Made, 0, int(level)});
            const int error = syncFolderAt(level == 0 ? "/" : step.ancestors[level - 1].constData());
            if (error) return error;
            send(reportFd, {index, Synced, 0, int(level)});
        }
        struct stat status;
        if (::stat(step.path.constData(), &status) != 0) return errno;
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    }
    case Kind::WriteFile: {
        const int fd =
            ::open(step.temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        int error = WriteAll(fd, step.bytes.constData(), size_t(step.bytes.size()));
        if (!error && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
        if (!error && ::rename(step.temporary.constData(), step.path.constData()) != 0) error = errno;
        if (error) {
            ::unlink(step.temporary.constData());
            return error;
        }
        send(reportFd, {index, Placed, 0, 0});
        // Until its folder is synced the new name may not survive a power
        // cut, and the old file with it.
        error = syncFolderAt(step.folder.constData());
        if (!error) send(reportFd, {index, Synced, 0, 0});
        return error;
    }
    case Kind::RemoveFile:
        return ::unlink(step.path.constData()) == 0 || errno == ENOENT ? 0 : errno;
    case Kind::RemoveEmptyFolder:
        if (::rmdir(step.path.constData()) == 0) return 0;
        return errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST ? 0 : errno;
    }
    return EINVAL;
}

void TUserFileWork::workAsUser(int reportFd) const {
    // Nothing of root's open files stays with a process of the user.
    if (reportFd > 3) ::syscall(SYS_close_range, 3U, unsigned(reportFd - 1), 0U);
    ::syscall(SYS_close_range, unsigned(reportFd + 1), ~0U, 0U);
    if (!HUserChild::ResetSignals()) {
        send(reportFd, {-1, int(HUserChild::Step::Signals), errno, 0});
        ::_exit(1);
    }
    if (const std::optional<HUserChild::Step> failed = HUserChild::BecomeUser(user)) {
        send(reportFd, {-1, int(*failed), errno, 0});
        ::_exit(1);
    }
    // Root's terminal (the administrator's, under sudo) is no place for a
    // process of the user.
    if (!HUserChild::StreamsToNull(reportFd)) {
        send(reportFd, {-1, int(HUserChild::Step::Streams), errno, 0});
        ::_exit(1);
    }
    ::umask(022);
    for (size_t index = 0; index < steps.size(); ++index)
        send(reportFd, {int(index), Outcome, perform(steps[index], int(index), reportFd), 0});
    ::_exit(0);
}

void TUserFileWork::tellDiskStep(int index, int stage, int level) const {
    if (index < 0 || size_t(index) >= steps.size()) return;
    const Step& step = steps[size_t(index)];
    QByteArray path = step.path;
    if (step.kind == Kind::MakeFolder) {
        if (level < 0 || size_t(level) >= step.ancestors.size()) return;
        path = step.ancestors[size_t(level)];
    }
    const QString name = QFile::decodeName(path);
    switch (stage) {
    case Made:
        TDiskSteps::Tell(TDiskStep::Kind::FolderMade, name);
        break;
    case Placed:
        TDiskSteps::Tell(TDiskStep::Kind::FilePlaced, name);
        break;
    case Synced:
        TDiskSteps::Tell(TDiskStep::Kind::FolderSynced, QFileInfo(name).path());
        break;
    }
}

QString TUserFileWork::describe(const Step& step) {
    const QString path = QFile::decodeName(step.path);
    switch (step.kind) {
    case Kind::MakeFolder:
        return QStringLiteral("make the folder %1").arg(path);
    case Kind::WriteFile:
        return QStringLiteral("write %1").arg(path);
    case Kind::RemoveFile:
        return QStringLiteral("remove %1").arg(path);
    case Kind::RemoveEmptyFolder:
        return QStringLiteral("remove the folder %1").arg(path);
    }
    return path;
}

bool TUserFileWork::Run(QString* error) {
    const auto tell = [this, error](const QString& text) {
        if (error) *error = QStringLiteral("as %1: %2").arg(user.name, text);
        return false;
    };
    if (steps.empty()) return true;
    if (!HUser::IsRoot() || user.uid == 0) return tell(QStringLiteral("no process of the user can be made"));
    int report;
    const pid_t child = HUserChild::ForkWithReport(&report);
    if (child < 0) return tell(HFileIO::ErrorText(errno));
    if (child == 0) workAsUser(report);
    std::vector<Report> reports;
    const bool ended = collect(report, &reports);
    ::close(report);
    if (!ended) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    std::vector<Report> outcomes;
    for (const Report& report : reports) {
        if (report.index < 0)
            return tell(QStringLiteral("cannot become the user while %1: %2")
                            .arg(HUserChild::StepText(HUserChild::Step(report.stage)),
                                 HFileIO::ErrorText(report.error)));
        if (report.stage == Outcome)
            outcomes.push_back(report);
        else
            tellDiskStep(report.index, report.stage, report.level);
    }
    for (size_t index = 0; index < steps.size(); ++index) {
        if (index >= outcomes.size() || outcomes[index].index != int(index))
            return tell(
                ended ? QStringLiteral("the process ended before it could %1").arg(describe(steps[index]))
                      : QStringLiteral("the process did not %1 within %2 s")
                            .arg(describe(steps[index]))
                            .arg(reportBoundMs / 1000));
        if (outcomes[index].error != 0)
            return tell(QStringLiteral("cannot %1: %2")
                            .arg(describe(steps[index]), HFileIO::ErrorText(outcomes[index].error)));
    }
    return true;
}

bool TUserFileWork::Run(QStringList* failures) {
    QString error;
    if (Run(&error)) return true;
    if (failures) failures->append(error);
    return false;
}
