#pragma once
// One running pelvora per user and settings: a second copy would open the
// same ports and, when it quits, write its own older list of transmitters
// over the first one's. A lock file beside the settings names the copy that
// holds it; the lock of a copy that was killed or crashed, or that was cut
// before it wrote its process id, is taken over.

#include <QCoreApplication>
#include <QLockFile>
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

    Outcome take();
    // The process id of the copy that holds the lock; 0 when unknown.
    qint64 holder() const;
    // For the operator: why the lock could not be made, and what follows.
    QString problem() const;
    void release();

  private:
    enum Problem { NoProblem, FolderNotMade, LockNotAFile, UnnamedLockKept, FolderNotWritable, LockNotMade };

    QString writeProblem() const;

    const QString folder;
    const QString lockPath;
    QLockFile lock;
    Problem notMade = NoProblem;
    // The system's words for what refused the write, with FolderNotWritable.
    QString refusal;
};

// The folder of the host's settings, where the plug-ins keep theirs too.
QString settingsFolder();
