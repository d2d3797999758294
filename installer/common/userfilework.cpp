#include "userfilework.h"

#include "folderhandle.h"
#include "forksafewalk.h"
#include "hfileio.h"
#include "hpath.h"
#include "huserchild.h"
#include "hutils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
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

// What the child writes for each step (index from 0), followed by size
// bytes of a path; or, for the step of becoming the user that failed, index
// -1 and stage the HUserChild::Step. A step's disk steps come before its
// outcome, each as it is taken.
struct Report {
    int index;
    int stage;
    int error;   // Outcome: 0 when done, else the errno
    int cause;   // Outcome: the TWalkStop cause of a walk that was refused
    uid_t owner; // Outcome: who made the link a walk refused
    int size;    // of the path that follows: the folder made or synced, the file placed, the link refused
};

// The stage of a step's report. NotSynced: the folder whose sync failed,
// with the errno, before the step's outcome.
enum Stage : int { Outcome = 0, Made, Placed, Synced, NotSynced };

struct ReceivedReport {
    Report report;
    QByteArray path;
};

// From here to failToBecome the child's part: only async-signal-safe calls, as
// the process is a fork of one with threads.
void send(int fd, Report report, const char* path) {
    report.size = int(std::strlen(path));
    WriteAll(fd, &report, sizeof report);
    WriteAll(fd, path, size_t(report.size));
}

void sendOutcome(int fd, int index, int error) {
    send(fd, {index, Outcome, error, TWalkStop::None, 0, 0}, "");
}

// A walk that did not reach its folder, as the step's outcome.
void sendStop(int fd, int index, const TWalkStop& stop) {
    send(fd, {index, Outcome, stop.error ? stop.error : EIO, stop.cause, stop.owner, 0}, stop.link);
}

// Each folder a step's walk makes, as it is made and synced.
class StepObserver final : public TWalkObserver {
  public:
    StepObserver(int fd, int index) : fd(fd), index(index) {}
    void FolderMade(const char* folder) override { send(fd, {index, Made, 0, 0, 0, 0}, folder); }
    void FolderSynced(const char* folder) override { send(fd, {index, Synced, 0, 0, 0, 0}, folder); }

  private:
    const int fd;
    const int index;
};

// A new file of bytes at name in the folder (at the path folder), placed
// as TFolderHandle::Write places root's: 0, or the errno of what failed.
int placeFile(int folderFd, const char* folder, const char* name, const char* temporary, const char* bytes,
              size_t size, int reportFd, int index) {
    const int fd = ::openat(folderFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = WriteAll(fd, bytes, size);
    if (!error && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::renameat(folderFd, temporary, folderFd, name) != 0) error = errno;
    if (error) {
        ::unlinkat(folderFd, temporary, 0);
        return error;
    }
    char placed[PATH_MAX];
    send(reportFd, {index, Placed, 0, 0, 0, 0}, JoinPath(folder, name, placed) ? placed : folder);
    // Until its folder is synced the new name may not survive a power cut,
    // and the old file with it.
    if (const int code = SyncFolder(folderFd)) return code;
    send(reportFd, {index, Synced, 0, 0, 0, 0}, folder);
    return 0;
}

// A step that failed before the work (its descriptors, becoming the user,
// its streams), with errno, as the child's last report.
[[noreturn]] void failToBecome(int fd, HUserChild::Step step) {
    send(fd, {-1, int(step), errno, 0, 0, 0}, "");
    ::_exit(1);
}

// The child's reports until it ends, or until it has reported nothing for
// silenceMs; false when it fell silent. A batch takes as long as its steps
// take, each step as long as the disk takes.
bool collect(int fd, int silenceMs, std::vector<ReceivedReport>* reports) {
    QDeadlineTimer deadline(silenceMs);
    QByteArray pending;
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = ::poll(&poller, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        deadline.setRemainingTime(silenceMs);
        pending.append(chunk, int(got));
        for (;;) {
            Report report;
            if (pending.size() < int(sizeof report)) break;
            std::memcpy(&report, pending.constData(), sizeof report);
            // The child sends a path at most; anything else is no report of ours.
            if (report.size < 0 || report.size > PATH_MAX) return false;
            const int size = report.size;
            if (pending.size() < int(sizeof report) + size) break;
            reports->push_back({report, pending.mid(int(sizeof report), size)});
            pending.remove(0, int(sizeof report) + size);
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

std::optional<TUserFileWork> TUserFileWork::InMenuOf(const QString& folder) {
    const std::optional<TUserAccount> user = OwnerOf(folder);
    if (!user) return std::nullopt;
    return TUserFileWork(*user, HFile::SpecialFolderPath(HFile::Programs, FolderEnvironment::Current()));
}

// The path's folder and name, split from within (or, without it, from the
// path's own folder) as the child walks them.
void TUserFileWork::addStep(Kind kind, const QString& path, bool inFolder, const QByteArray& bytes) {
    Step step{kind, QFile::encodeName(QDir::cleanPath(path)), {}, {}, {}, {}, bytes};
    QByteArray relative;
    if (within.isEmpty()) {
        step.within = step.path;
    } else {
        step.within = QFile::encodeName(QDir::cleanPath(within));
        const std::optional<QByteArray> below = TPlace::RelativeTo(QDir::cleanPath(path), within);
        step.placed = below.has_value();
        relative = below.value_or(QByteArray());
    }
    if (inFolder) {
        QByteArray& split = within.isEmpty() ? step.within : relative;
        const int slash = split.lastIndexOf('/');
        step.name = split.mid(slash + 1);
        split = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : split.left(slash);
    }
    step.below = relative;
    step.placed = step.placed && step.within.startsWith('/');
    if (kind == Kind::WriteFile)
        step.temporary = ".installing-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    steps.push_back(step);
}

void TUserFileWork::MakeFolder(const QString& folder) {
    addStep(Kind::MakeFolder, folder, false);
}

void TUserFileWork::WriteFile(const QString& path, const QByteArray& bytes) {
    addStep(Kind::WriteFile, path, true, bytes);
}

void TUserFileWork::RemoveFile(const QString& path) {
    addStep(Kind::RemoveFile, path, true);
}

void TUserFileWork::RemoveEmptyFolder(const QString& folder) {
    addStep(Kind::RemoveEmptyFolder, folder, true);
}

void TUserFileWork::CheckFolder(const QString& folder) {
    addStep(Kind::CheckFolder, folder, false);
}

void TUserFileWork::SyncFolder(const QString& folder) {
    addStep(Kind::SyncFolder, folder, false);
}

std::vector<TUserFileWork::ChildStep> TUserFileWork::childPlan() const {
    std::vector<ChildStep> plan;
    plan.reserve(steps.size());
    for (const Step& step : steps)
        plan.push_back({step.kind, step.placed, step.within.constData(), step.below.constData(),
                        step.name.constData(), step.temporary.constData(), step.bytes.constData(),
                        size_t(step.bytes.size())});
    return plan;
}

void TUserFileWork::perform(const ChildStep& step, int index, int reportFd) {
    if (!step.placed) return sendOutcome(reportFd, index, EINVAL);
    const bool named = step.name[0] != '\0';
    // within itself is never removed, and no file takes its place.
    if (step.kind == Kind::RemoveEmptyFolder && !named) return sendOutcome(reportFd, index, 0);
    if ((step.kind == Kind::WriteFile || step.kind == Kind::RemoveFile) && !named)
        return sendOutcome(reportFd, index, EISDIR);

    StepObserver observer(reportFd, index);
    TForkSafeWalk walk(step.kind == Kind::MakeFolder, &observer);
    const int folder = walk.Open(step.within, step.below);
    const TWalkStop& stop = walk.Stop();
    if (folder < 0) {
        const bool missing = stop.cause == TWalkStop::Error && stop.error == ENOENT;
        // What cannot be reached is no link: the work that follows fails on
        // it. Nothing there is nothing to remove, nor to sync.
        if ((step.kind == Kind::CheckFolder && stop.cause == TWalkStop::Error) ||
            (missing && (step.kind == Kind::RemoveFile || step.kind == Kind::RemoveEmptyFolder ||
                         step.kind == Kind::SyncFolder)))
            return sendOutcome(reportFd, index, 0);
        return sendStop(reportFd, index, stop);
    }
    int error = 0;
    switch (step.kind) {
    case Kind::MakeFolder:
    case Kind::CheckFolder:
        break;
    case Kind::SyncFolder:
        error = ::SyncFolder(folder);
        if (!error) send(reportFd, {index, Synced, 0, 0, 0, 0}, walk.Reached());
        break;
    case Kind::WriteFile:
        error = placeFile(folder, walk.Reached(), step.name, step.temporary, step.bytes, step.size, reportFd,
                          index);
        break;
    case Kind::RemoveFile:
        if (::unlinkat(folder, step.name, 0) != 0 && errno != ENOENT) error = errno;
        break;
    case Kind::RemoveEmptyFolder:
        if (::unlinkat(folder, step.name, AT_REMOVEDIR) == 0) {
            // Until the folder that held it is synced, the folder may be
            // back after a power cut.
            error = ::SyncFolder(folder);
            send(reportFd, {index, error ? NotSynced : Synced, error, 0, 0, 0}, walk.Reached());
        } else if (errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
            error = errno;
        }
        break;
    }
    ::close(folder);
    sendOutcome(reportFd, index, error);
}

void TUserFileWork::workAsUser(const std::vector<ChildStep>& plan, int reportFd) const {
    // Nothing of root's open files stays with a process of the user: where
    // they cannot be closed it does nothing.
    if ((reportFd > 3 && ::syscall(SYS_close_range, 3U, unsigned(reportFd - 1), 0U) != 0) ||
        ::syscall(SYS_close_range, unsigned(reportFd + 1), ~0U, 0U) != 0)
        failToBecome(reportFd, HUserChild::Step::Descriptors);
    if (!HUserChild::ResetSignals()) failToBecome(reportFd, HUserChild::Step::Signals);
    if (const std::optional<HUserChild::Step> failed = HUserChild::BecomeUser(user))
        failToBecome(reportFd, *failed);
    // Root's terminal (the administrator's, under sudo) is no place for a
    // process of the user.
    if (!HUserChild::StreamsToNull(reportFd)) failToBecome(reportFd, HUserChild::Step::Streams);
    ::umask(022);
    for (size_t index = 0; index < plan.size(); ++index)
        perform(plan[index], int(index), reportFd);
    ::_exit(0);
}

void TUserFileWork::tellDiskStep(int stage, const QByteArray& path) {
    const QString name = QFile::decodeName(path);
    switch (stage) {
    case Made:
        TDiskSteps::Tell(TDiskStep::Kind::FolderMade, name);
        break;
    case Placed:
        TDiskSteps::Tell(TDiskStep::Kind::FilePlaced, name);
        break;
    case Synced:
        TDiskSteps::Tell(TDiskStep::Kind::FolderSynced, name);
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
    case Kind::CheckFolder:
        return QStringLiteral("reach the folder %1").arg(path);
    case Kind::SyncFolder:
        return QStringLiteral("sync the folder %1").arg(path);
    }
    return path;
}

QString TUserFileWork::errorText(const Failure& failed) const {
    return failed.step.isEmpty()
               ? QStringLiteral("as %1: %2").arg(user.name, failed.reason)
               : QStringLiteral("as %1: cannot %2: %3").arg(user.name, failed.step, failed.reason);
}

std::optional<TUserFileWork::Failure> TUserFileWork::failureOf(const Step& step, int error, int cause,
                                                               uid_t owner, const QByteArray& link) const {
    if (error == 0) return std::nullopt;
    const QString linkPath = QFile::decodeName(link);
    if (!step.placed)
        return Failure{Failure::Cause::Error, describe(step),
                       within.isEmpty() ? QStringLiteral("it is no full path")
                                        : QStringLiteral("it does not lie below %1").arg(within)};
    if (cause == TWalkStop::OthersLink)
        return Failure{Failure::Cause::OthersLink, describe(step),
                       QStringLiteral("%1 is a link that %2 made, which is not followed")
                           .arg(linkPath, HUser::AccountText(owner))};
    if (cause == TWalkStop::LinkBelow)
        return Failure{Failure::Cause::LinkBelow, describe(step),
                       QStringLiteral("%1 is a link that %2 made, and no link below %3 is followed")
                           .arg(linkPath, HUser::AccountText(owner), within)};
    return Failure{Failure::Cause::Error, describe(step), HFileIO::ErrorText(error)};
}

// Every step gets its outcome: a step that was not done, whatever the
// reason, fails with it, also where nothing could be done at all.
bool TUserFileWork::Run(QString* error) {
    failure.reset();
    stepFailures.assign(steps.size(), std::nullopt);
    if (steps.empty()) return true;
    const auto failAll = [&](const Failure& failed) {
        failure = failed;
        stepFailures.assign(steps.size(), failed);
        if (error) *error = errorText(failed);
        return false;
    };
    if (!HUser::IsRoot() || user.uid == 0)
        return failAll(
            {Failure::Cause::Error, QString(), QStringLiteral("no process of the user can be made")});
    const std::vector<ChildStep> plan = childPlan();
    int report;
    const pid_t child = HUserChild::ForkWithReport(&report);
    if (child < 0) return failAll({Failure::Cause::Error, QString(), HFileIO::ErrorText(errno)});
    if (child == 0) workAsUser(plan, report);
    std::vector<ReceivedReport> reports;
    const bool ended = collect(report, silenceBoundMs, &reports);
    ::close(report);
    if (!ended) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    std::vector<ReceivedReport> outcomes;
    std::vector<QByteArray> notSynced(steps.size());
    for (const ReceivedReport& received : reports) {
        const Report& report = received.report;
        if (report.index < 0)
            return failAll({Failure::Cause::Error, QString(),
                            QStringLiteral("cannot become the user while %1: %2")
                                .arg(HUserChild::StepText(HUserChild::Step(report.stage)),
                                     HFileIO::ErrorText(report.error))});
        if (report.stage == Outcome)
            outcomes.push_back(received);
        else if (report.stage == NotSynced && size_t(report.index) < steps.size())
            notSynced[size_t(report.index)] = received.path;
        else
            tellDiskStep(report.stage, received.path);
    }
    for (size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        std::optional<Failure> failed;
        if (index >= outcomes.size() || outcomes[index].report.index != int(index))
            failed =
                Failure{Failure::Cause::Error, QString(),
                        ended ? QStringLiteral("the process ended before it could %1").arg(describe(step))
                              : QStringLiteral("the process reported nothing for %1 s before it could %2")
                                    .arg(QString::number(silenceBoundMs / 1000.0), describe(step))};
        else if (!notSynced[index].isEmpty())
            failed = Failure{Failure::Cause::Error,
                             QStringLiteral("sync the folder %1").arg(QFile::decodeName(notSynced[index])),
                             HFileIO::ErrorText(outcomes[index].report.error),
                             QFile::decodeName(notSynced[index])};
        else
            failed = failureOf(step, outcomes[index].report.error, outcomes[index].report.cause,
                               outcomes[index].report.owner, outcomes[index].path);
        stepFailures[index] = failed;
        if (failed && !failure) failure = failed;
    }
    if (!failure) return true;
    if (error) *error = errorText(*failure);
    return false;
}

QString TUserFileWork::StepError(int index) const {
    if (index < 0 || size_t(index) >= stepFailures.size() || !stepFailures[size_t(index)]) return QString();
    return errorText(*stepFailures[size_t(index)]);
}

QString TUserFileWork::StepUnsynced(int index) const {
    if (index < 0 || size_t(index) >= stepFailures.size() || !stepFailures[size_t(index)]) return QString();
    return stepFailures[size_t(index)]->unsynced;
}

bool TUserFileWork::Run(QStringList* failures) {
    QString error;
    if (Run(&error)) return true;
    if (failures) failures->append(error);
    return false;
}
