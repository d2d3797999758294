#pragma once
// One running pelvora per user and settings: a second copy would open the
// same ports and, when it quits, write its own older list of transmitters
// over the first one's. A lock file beside the settings names the copy that
// holds it; the lock of a copy that was killed or crashed is taken over.

#include <QLockFile>
#include <QString>

class cSingleCopy {
  public:
    // `folder`: the folder of the settings the copy would use.
    explicit cSingleCopy(const QString& folder);

    // True when no other copy runs: the lock is then held until release()
    // or until this object goes.
    bool take();
    // The process id of the copy that holds the lock; 0 when unknown.
    qint64 holder() const;
    void release();

  private:
    const QString folder;
    QLockFile lock;
};

// The folder of the host's settings, where the plug-ins keep theirs too.
QString settingsFolder();
