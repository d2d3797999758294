#pragma once
// The step on the disk a helper program acts at, as its arguments name it:
// "begun" or "placed", and the file, which may hold "*" for any part of a
// name (a staged copy's folder has a fresh name).

#include "folderhandle.h"

#include <QRegExp>
#include <QString>

class DiskStepAt {
  public:
    DiskStepAt(const QString& kind, const QString& file)
        : kind(kind == QLatin1String("begun") ? TDiskStep::Kind::FileBegun : TDiskStep::Kind::FilePlaced),
          pattern(file, Qt::CaseSensitive, QRegExp::WildcardUnix) {}

    bool matches(const TDiskStep& step) const { return step.kind == kind && pattern.exactMatch(step.path); }

  private:
    TDiskStep::Kind kind;
    QRegExp pattern;
};
