#pragma once
// Writing a settings file on any disk this program meets: full, without hard
// links (FAT), behind a symbolic link, and from several threads at once.
// Qt's own write can rename a cut (even empty) file over the one stored
// before and still report success, so Qt never writes the file itself: the
// values are changed in a settings object that no file stands behind and are
// written by write(), under a name of their own beside the file, read back,
// flushed and then moved over the file in one step.

#include <QSettings>
#include <QString>

#include <memory>

#include "timedlock.h"

class cSettingsFile {
  public:
    // The user's settings file of `organisation` and `application`, or the
    // file `fileName`; either is read and written in IniFormat. One object at a time has the file's
    // turn in this program, for as long as it lives: a second waits for it.
    cSettingsFile(const QString& organisation, const QString& application);
    explicit cSettingsFile(const QString& fileName);
    ~cSettingsFile();
    cSettingsFile(const cSettingsFile&) = delete;
    cSettingsFile& operator=(const cSettingsFile&) = delete;

    // The file's values as they were when this object was made, to read and
    // to change. Changes reach the file through write() only.
    QSettings& store() { return *values; }
    QString fileName() const { return name; }

    // Writes every value of the store, in whatever group it is, where a link
    // named fileName() points (the link stays). True once the file holds
    // them whole and its folder is flushed. Otherwise false with the reason
    // in `error` (when given), which says whether the file holds what it
    // held before, whole, or the new values not yet flushed to the disk.
    bool write(QString* error);

  private:
    static cTimedLock& turnOf(const QString& target);

    void readFile();

    const QString name;
    const QString target;
    cTimedLock& turn;
    const bool hasTurn;
    std::unique_ptr<QSettings> values;
    // Why the file could not be read, which keeps it from being written.
    QString unreadable;
};
