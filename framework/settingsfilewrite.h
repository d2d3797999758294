#pragma once
// Writing a settings file on a disk that may refuse it. Qt's own write can
// rename a cut (even empty) file over the one stored before and still report
// success, when the disk takes its lock file but not the new content.

#include <QSettings>
#include <QString>

// Writes the settings of `store` to its file and flushes the file's folder.
// The file stored before is kept under a second name until the new one reads
// back with every key and value of the store; when it does not, or the disk
// refuses, the old file is put back and false is returned with the reason in
// `error`. The store then holds either its changes still to write (Qt
// refused them) or what the file put back holds (Qt took a cut file for
// written): a caller that tries again sets its values again.
bool writeSettingsFileWhole(QSettings& store, QString* error);
