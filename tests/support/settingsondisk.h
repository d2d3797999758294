#pragma once
// A settings file as it is on the disk, with no Save or quit in between:
// read through a copy under a new name each time, since a settings object of
// this process would answer for the file itself from what it holds.

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <utility>

class cSettingsOnDisk {
  public:
    cSettingsOnDisk(QString file, QString copyFolder)
        : file(std::move(file)), copyFolder(std::move(copyFolder)) {}

    // The values of `keys` now, joined by " ".
    QString values(const QStringList& keys) {
        copy = copyFolder + QString("/on-disk-%1.conf").arg(++copies);
        QFile::copy(file, copy);
        const QSettings read(copy, QSettings::IniFormat);
        QStringList found;
        for (const QString& key : keys)
            found << read.value(key).toString();
        return found.join(' ');
    }
    // The copy last read: what a crash would have left then.
    QString lastCopy() const { return copy; }

  private:
    QString file;
    QString copyFolder;
    QString copy;
    int copies = 0;
};
