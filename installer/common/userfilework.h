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

    explicit TUserFileWork(const TUserAccount& user) : user(user) {}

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
    // already, stays without a failure.
    void RemoveEmptyFolder(const QString& folder);

    // Runs the steps in a child that has become the user and waits for its
    // report, at most a minute (a child the user stops is killed then). True
    // when every step was done; otherwise error tells the first that was not.
    // The child reports each folder made, file placed and folder synced as
    // it takes that step; they are told to TDiskSteps in their order once
    // it has ended.
    bool Run(QString* error = nullptr);
    // The same, with what was not done appended to failures.
    bool Run(QStringList* failures);

  private:
    enum class Kind { MakeFolder, WriteFile, RemoveFile, RemoveEmptyFolder };
    // One step as the child reads it: bytes only, made before the fork.
    struct Step {
        Kind kind;
        QByteArray path;
        QByteArray temporary;              // WriteFile: the new file beside path
        QByteArray bytes;                  // WriteFile
        std::vector<QByteArray> ancestors; // MakeFolder: every folder from the top down to path
        QByteArray folder;                 // WriteFile: the folder that holds path
    };

    // The child: becomes the user, does every step and writes each outcome
    // to reportFd.
    [[noreturn]] void workAsUser(int reportFd) const;
    static int perform(const Step& step, int index, int reportFd);
    // A disk step the child reported for step index, told to TDiskSteps.
    void tellDiskStep(int index, int stage, int level) const;
    static QString describe(const Step& step);

    TUserAccount user;
    std::vector<Step> steps;
};
