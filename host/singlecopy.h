#pragma once
// One running pelvora per user and settings: a second copy would open the
// same ports and, when it quits, write its own older list of transmitters
// over the first one's. The copy that runs holds an flock on a lock file
// beside the settings, which is never removed: a copy that finds the file
// locked ends, one that finds it free holds it, however close together they
// start. The system drops the lock of a copy that was killed or crashed.
// Only this account may open the file, as any account that could would
// hold its lock. A run under sudo makes it for the folder's owner; one that
// an older such run left as root's is locked through reading. The holder's
// process id in the file serves only the second copy's message.

#include <QCoreApplication>
#include <QString>

class cSingleCopy {
    Q_DECLARE_TR_FUNCTIONS(cSingleCopy)

  public:
    enum Outcome {
        // This copy holds the lock until release() or until this object goes.
        Held,
        // Another running copy holds it: holder() names it where it can.
        HeldByOther,
        // No lock can be made here (problem() says why): the copy runs
        // without one, as keeping the operator out would help nobody.
        NotMade
    };

    // `folder`: the folder of the settings the copy would use.
    explicit cSingleCopy(const QString& folder);
    ~cSingleCopy();
    cSingleCopy(const cSingleCopy&) = delete;
    cSingleCopy& operator=(const cSingleCopy&) = delete;

    Outcome take();
    // The process id of the running copy that holds the lock; 0 when unknown.
    qint64 holder() const;
    // For the operator: why the lock could not be made, and what follows.
    QString problem() const;
    void release();

  private:
    enum Problem {
        NoProblem,
        FolderNotMade,
        LockNotAFile,
        FolderNotWritable,
        LockNotMade,
        LockOfAnotherAccount
    };

    Outcome notMadeBecause(Problem problem, int error);
    qint64 recordedHolder() const;

    const QString folder;
    const QString lockPath;
    // The open lock file, -1 without one.
    int descriptor = -1;
    // The holder's id as read after the lock was refused.
    qint64 runningHolder = 0;
    Problem notMade = NoProblem;
    // The system's words for what refused the lock.
    QString refusal;
};

// The folder of the host's settings, where the plug-ins keep theirs too.
QString settingsFolder();
