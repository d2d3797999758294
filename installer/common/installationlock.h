#pragma once
// One run at a time on an installation: setup and the uninstaller each hold
// an exclusive flock on the install folder itself while they work on it. A
// run that ends in any way, killed or not, lets go of it with its last
// descriptor, so no killed run keeps the next one out, and the sweep of a
// killed run's leftovers never meets the files of one that is going.
// Nothing is made for it: the folder is opened as TFolderHandle reaches it.

#include "folderhandle.h"

#include <QString>

#include <optional>

class TInstallationLock {
  public:
    // The lock on folder, taken without waiting. Nothing where another run
    // holds it, holder then naming that run ("uninstall, process 1234"), or
    // where the folder cannot be opened or locked, error then saying why.
    static std::optional<TInstallationLock> Take(const QString& folder, QString* holder, QString* error);

    // What the refused run says, holder put in: a window passes it through
    // its translator under BusyKey, setup's errors keep the English BusyForm.
    static QString BusyText(const QString& holder, const QString& form = BusyForm);
    static constexpr const char* BusyKey = "installationBusy";
    static constexpr const char* BusyForm =
        "Another run works on this installation now (%1). Try again once it has ended.";

  private:
    explicit TInstallationLock(TFd fd) : fd(std::move(fd)) {}

    TFd fd;
};
