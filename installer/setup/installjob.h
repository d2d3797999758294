#pragma once
// One job of the setup window without the window: the software file model,
// the package information and the worker for one install folder, the start
// of a run from the user's choices and the settling of the software file
// after it. The window adds its questions and messages around these steps.

#include "installationlock.h"
#include "softwareupdate.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct TStartChoices {
    QString installPath;
    bool startMenuEnabled = true;
    bool allUsers = true;   // else the current user's Programs folder
    QString startMenuField; // below the Programs folder, "/Hovrik/Demo"
    // The install folder and the folders above it up to this one were made
    // for this run; empty when the install folder was there before.
    QString createdBelow;
};

class TInstallJob {
  public:
    // Update mode when installPath holds a "launcher.ini": the model is read
    // from it; otherwise from the package's "setup.local", with no installed
    // files. The package information is always the package's "setup.local",
    // read here once.
    // With updateAllowed false the folder's "launcher.ini" is left aside:
    // the window never takes another product's installation over.
    TInstallJob(const QString& packageFolder, const QString& installPath, bool updateAllowed = true);
    // The same with "setup.local" as the caller read it once (empty when it
    // could not be read): nothing of the job or its runs reads it again.
    TInstallJob(const QString& packageFolder, const TIniText& package, const QString& installPath,
                bool updateAllowed);
    // Waits for a run in progress and settles it when nobody did.
    ~TInstallJob();

    bool UpdateMode() const { return updateMode; }
    // Whether the software file the model was read from names a start-menu
    // folder of its own ([startmenu] root), rather than leaving the default.
    bool MenuRootStored() const { return menuRootStored; }
    TSoftware& Software() { return *software; }
    TInfoFile& Info() { return *worker->info; }
    TSoftwareUpdate& Worker() { return *worker; }
    QString PackageFile() const;

    // Moves the choices into the job, binds the model to the install
    // folder's "launcher.ini" and starts the worker; the run writes that
    // file once it records the installation, Start writes nothing there.
    // The folder must exist (the window asks before it makes one). Throws
    // InstallerError (an install folder that is no full path, one or a
    // start-menu field the record could not give back, or, as root,
    // one another account could change, menu entries without a folder of
    // their own, a folder in the software file's place, a
    // start-menu field outside the Programs folder or, in the menu of the
    // user root works for, reached through a link their process would not
    // follow, or another run working on the folder); the folder's software
    // file is then as it was. The folder stays locked for other runs until
    // the run is settled.
    void Start(const TStartChoices& choices);
    // After the run has ended: its last log lines are handed over, a run
    // that failed or stopped before its commit point gets the previous
    // "launcher.ini" back (none in install mode) and the folders made for
    // it go again when empty. Returns the run's outcome; None while a run
    // is going.
    TSoftwareUpdate::Outcome Settle();

    // Why the choices name an install folder or a start-menu folder that
    // the installation's record could not give back exactly (a name with a
    // blank at an end, a path too long), naming it; nothing when it could.
    static std::optional<QString> UnrecordableChoice(const QString& installPath,
                                                     const QString& startMenuField);
    // A start-menu field that names no folder below the Programs folder
    // ("", "/", blanks): entries there would mix with every other program's.
    static bool NamesNoMenuFolder(const QString& field);
    // Whether the folder holds an installation: its software file is a
    // plain file, not a link.
    static bool HoldsInstallation(const QString& folder);

  private:
    void restoreSoftwareFile();
    void removeFoldersMadeForRun();

    const QString packageFolder;
    const bool updateMode;
    bool menuRootStored = false;
    std::unique_ptr<TSoftware> software;
    std::unique_ptr<TSoftwareUpdate> worker;
    QString softwareFile;
    QString installPath;
    QString createdBelow;
    std::optional<QByteArray> previousSoftwareFile;
    bool settled = true;
    std::optional<TInstallationLock> runLock;
};
