#pragma once
// Reading and writing a settings file on any disk this program meets: full,
// without hard links (FAT), behind a symbolic link, and from several threads
// at once.
//
// Qt answers for a settings file it has read before from what it holds
// whenever the file's size and time look the same, as they may on a disk
// with coarse times (FAT keeps two seconds); its own write can rename a cut
// (even empty) file over the one stored before and still report success. So
// the file is read afresh into a settings object that no file stands behind,
// and written by write(): under a name of its own beside the file, read
// back, flushed and then moved over the file in one step.

#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

#include "timedlock.h"

class cSettingsFile {
  public:
    // The user's settings file of `organisation` and `application`, or the
    // file `fileName`; either is read and written in IniFormat. The file is
    // read as it is now, whatever was read of it before.
    cSettingsFile(const QString& organisation, const QString& application);
    explicit cSettingsFile(const QString& fileName);
    ~cSettingsFile();
    cSettingsFile(const cSettingsFile&) = delete;
    cSettingsFile& operator=(const cSettingsFile&) = delete;

    // The file's values as they were read, to read and to change. Changes
    // reach the file through write() only.
    QSettings& store() { return *values; }
    QString fileName() const { return name; }

    // Writes what the caller changed in the store since it was read (or last
    // written) into the file as it is then, in one turn of this program's
    // writes of the file: keys that others wrote meanwhile stay. The store
    // then holds what was written. A file that does not read as settings (NUL
    // bytes, a format error) is read again for a short while; should it stay
    // so, a copy of it is kept beside it under the name keptAside() gives and
    // the operator is told, and the store, as it was read if it was read
    // whole, is written in its place.
    //
    // The file is written where a link named fileName() points (the link
    // stays). True once the file holds the values whole and its folder is
    // flushed. Otherwise false with the reason in `error` (when given), which
    // says whether the file holds what it held before, whole, or the new
    // values not yet flushed to the disk.
    bool write(QString* error);

    // Where the last write kept the unreadable file it replaced; empty when
    // it replaced none.
    QString keptAside() const { return aside; }

  private:
    using Values = QMap<QString, QVariant>;
    struct Read {
        Values values;
        // Why the file does not read as settings; empty when it does (or is missing).
        QString unreadable;
        // Why it could not be read at all.
        QString failed;
        QByteArray bytes;
    };

    static cTimedLock& turnOf(const QString& target);
    Read readFile() const;
    Read readOnce() const;
    void setStore(const Values& wanted);
    bool keepAside(const Read& read, QString* error);

    const QString name;
    const QString target;
    std::unique_ptr<QSettings> values;
    // What the store was made of, to tell the caller's changes by.
    Values readValues;
    bool readWhole = true;
    QString aside;
};
