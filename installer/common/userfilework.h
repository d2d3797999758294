#pragma once
// File work in the menu folder of the user a root process works for (sudo,
// pkexec). That user can change every path there while root follows it, so
// root does nothing there itself: a child process that has become the user
// does the work and reports each step's outcome. What it makes is the user's
// own without a chown, and it reaches nothing the user could not: its
// standard input, output and error are /dev/null, not root's.
//
// The child is a fork that runs no more than async-signal-safe system calls on
// what was made before the fork (a fork of a program with threads may do no
// more), rather than a program started for the work: that would need a file
// the user may run, a way to hand it the work, and its own environment made
// safe, for the same few calls.

#include "huser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TUserFileWork {
  public:
    // The user whose folder this is when this process is root working for
    // them: their "Current User" menu folder and everything below it.
    // Nothing otherwise; this process then does the work itself.
    static std::optional<TUserAccount> OwnerOf(const QString& folder);
    // Work for that user within their Programs folder; nothing when folder
    // is none of theirs.
    static std::optional<TUserFileWork> InMenuOf(const QString& folder);

    // Work on paths below within (the user's Programs folder), or on any
    // path when within is empty. The way to within follows the links the
    // user or root made, as the system follows them for the user (their
    // folders may live on another disk); below within no link is followed,
    // so what is made there lies in it. A link another account made is
    // followed nowhere. A path that does not lie below within by its text
    // is refused.
    explicit TUserFileWork(const TUserAccount& user, const QString& within = QString())
        : user(user), within(within) {}

    // The steps, run in this order by Run. A step that fails does not stop
    // the ones after it. Paths are absolute.
    // The folder and its missing parents, each 0755, each folder made
    // synced with the folder that holds it.
    void MakeFolder(const QString& folder);
    // A new 0644 file of bytes that replaces whatever is at path, a link
    // itself rather than what it points to; the file reaches the disk, then
    // takes path's place, and then its folder is synced, as root's own
    // writes are (TFolderHandle::Write).
    void WriteFile(const QString& path, const QByteArray& bytes);
    // Nothing at path counts as done.
    void RemoveFile(const QString& path);
    // The folder when it is empty; one that holds anything, or is gone
    // already, stays without a failure, and so does within itself. The
    // folder that held a folder removed is synced.
    void RemoveEmptyFolder(const QString& folder);
    // Whether the way to the folder holds no link the walk would refuse;
    // nothing is made. What is missing or cannot be reached passes: the work
    // that follows fails on it.
    void CheckFolder(const QString& folder);
    // What was removed in the folder reaches the disk.
    void SyncFolder(const QString& folder);

    // Runs the steps in a child that has become the user and waits for its
    // reports. The child reports each folder made, file placed and folder
    // synced as it takes that step, and each step's outcome; one that
    // reports nothing for the silence bound (a child the user stops) is
    // killed, and the steps it reported done stay done. True when every step
    // was done; otherwise error tells the first that was not. The disk steps
    // are told to TDiskSteps in their order once the child has ended.
    bool Run(QString* error = nullptr);
    // The same, with what was not done appended to failures.
    bool Run(QStringList* failures);

    // How long the child may report nothing before it is taken for stuck:
    // a minute, far beyond one step on a slow disk.
    void SetSilenceBound(int milliseconds) { silenceBoundMs = milliseconds; }

    // Why the step of that number (from 0, in the order they were added)
    // was not done in the last Run, in the words Run tells it; empty when
    // it was done.
    QString StepError(int index) const;
    // The folder whose sync failed after that step did its work (a folder
    // removed from it); empty for any other outcome.
    QString StepUnsynced(int index) const;

    // The first step that was not done in the last Run, and why.
    struct Failure {
        enum class Cause { Error, OthersLink, LinkBelow };
        Cause cause = Cause::Error;
        QString step;   // "make the folder /x/y"
        QString reason; // "Permission denied", "/x is a link that bob (uid 1001) made, ..."
        QString unsynced = QString(); // the folder whose sync failed once the step's work was done
    };
    const std::optional<Failure>& FirstFailure() const { return failure; }

  private:
    enum class Kind { MakeFolder, WriteFile, RemoveFile, RemoveEmptyFolder, CheckFolder, SyncFolder };
    // One step, split as the child walks it.
    struct Step {
        Kind kind;
        QByteArray path;
        QByteArray within; // walked following the user's and root's links
        QByteArray below;  // the folder's names below within, walked following none
        QByteArray name;   // the file or folder the step works on in that folder; empty for the folder itself
        QByteArray temporary; // WriteFile: the new file's name beside name
        QByteArray bytes;     // WriteFile
        bool placed = true;   // false: path does not lie below within
    };
    // A step as the child reads it: plain character arrays, pointed to
    // before the fork, so that nothing after it allocates or copies.
    struct ChildStep {
        Kind kind;
        bool placed;
        const char* within;
        const char* below;
        const char* name; // "" for the folder itself
        const char* temporary;
        const char* bytes;
        size_t size;
    };

    void addStep(Kind kind, const QString& path, bool inFolder, const QByteArray& bytes = QByteArray());
    // The steps as the child reads them; they point into steps, which stay
    // as they are until the child has ended.
    std::vector<ChildStep> childPlan() const;
    // The child: becomes the user, does every step of the plan and writes
    // each outcome to reportFd.
    [[noreturn]] void workAsUser(const std::vector<ChildStep>& plan, int reportFd) const;
    static void perform(const ChildStep& step, int index, int reportFd);
    // A disk step the child reported, told to TDiskSteps.
    static void tellDiskStep(int stage, const QByteArray& path);
    static QString describe(const Step& step);
    // Why the step was not done, from its outcome; nothing when it was.
    std::optional<Failure> failureOf(const Step& step, int error, int cause, uid_t owner,
                                     const QByteArray& link) const;
    QString errorText(const Failure& failure) const;

    TUserAccount user;
    QString within;
    int silenceBoundMs = 60000;
    std::vector<Step> steps;
    std::optional<Failure> failure;
    std::vector<std::optional<Failure>> stepFailures;
};
