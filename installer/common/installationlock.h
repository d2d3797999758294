#pragma once
// One run at a time on an installation: setup and the uninstaller each hold
// an exclusive flock on the installation's lock file while they work on it.
// The file is root's, in the install folder (which only root may change),
// and no other account may open it: no one else can hold its lock and keep
// the runs out. A run that ends in any way, killed or not, lets go of it
// with its last descriptor, so no killed run keeps the next one out, and
// the sweep of a killed run's leftovers never meets the files of one that
// is going. The run that held it takes the file away as it ends; a run
// that opened it just before finds its name gone once it holds the lock,
// and takes the lock of the file there now.

#include "folderhandle.h"

#include <QString>

#include <optional>

class TInstallationLock {
  public:
    // The lock file's name in the install folder: the installation's own,
    // as launcher.ini is.
    static constexpr const char* FileName = ".lock";

    // The lock on folder's lock file, made (mode 0600, no link followed)
    // where it is missing, taken without waiting. Nothing where another run
    // holds it, holder then naming that run ("uninstall, process 1234"), or
    // where the file cannot be made, opened or locked, or is no plain file
    // that only this account may open, error then saying why; inTheWay then
    // says whether something else stands at the lock file's name (a folder,
    // a link, a file another account could open): no run can go until it is
    // removed.
    static std::optional<TInstallationLock> Take(const QString& folder, QString* holder, QString* error,
                                                 bool* inTheWay = nullptr);

    TInstallationLock(TInstallationLock&&) noexcept = default;
    TInstallationLock& operator=(TInstallationLock&&) noexcept = default;
    // Removes the lock file, then lets go of the lock.
    ~TInstallationLock();

    // Takes the lock file's name away now, holding the lock on: the
    // install folder can be removed while the run still holds it.
    void RemoveFile();

    // What the refused run says, holder put in: a window passes it through
    // its translator under BusyKey, setup's errors keep the English BusyForm.
    static QString BusyText(const QString& holder, const QString& form = BusyForm);
    static constexpr const char* BusyKey = "installationBusy";
    static constexpr const char* BusyForm =
        "Another run works on this installation now (%1). Try again once it has ended.";
    // The same for what stands in the way at the lock file's name in folder,
    // error (from Take) put in.
    static QString InTheWayText(const QString& error, const QString& folder,
                                const QString& form = InTheWayForm);
    static constexpr const char* InTheWayKey = "lockFileInTheWay";
    static constexpr const char* InTheWayForm =
        "%1. No run of setup or the uninstaller can work on this installation while it is there: "
        "removing %2 lets them run again.";

  private:
    TInstallationLock(TFd folder, TFd file) : folder(std::move(folder)), file(std::move(file)) {}

    TFd folder;
    TFd file;
};
