#pragma once
// The install worker: a thread that performs one install or update run per
// Start while the window stays responsive. Log lines are queued for the
// thread that owns the worker, which takes them in batches; the run does
// not wait for them.

#include "confinedpaths.h"
#include "httpclient.h"
#include "infofile.h"
#include "inifile.h"
#include "installererror.h"
#include "linequeue.h"
#include "software.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TSoftwareUpdate : public QThread {
    Q_OBJECT

  public:
    // Fixed at the run's commit point, before anything of the previous
    // installation is removed: Failed and Aborted before it leave that
    // installation as it was. Only an error can turn Success into Failed.
    enum class Outcome { None, Success, Failed, Aborted };

    // packageFolder holds setupdata/ and swdata/. The thread starts and waits.
    TSoftwareUpdate(TSoftware* software, const QString& packageFolder, QObject* parent = nullptr);
    // Stop, then free.
    ~TSoftwareUpdate() override;
    // Clears running, lets a run in progress reach its end (handing its log
    // lines over meanwhile) and ends the thread; every line it logged has
    // been handed over then.
    void Stop();

    // One run; only while done.
    void Start();
    // False asks a run to stop at its next check and logs "Aborted", after
    // every line the run queued before, its progress too; the run's progress
    // queued later is not shown. From its commit point on a run goes to its
    // end, and once a run has decided how it ends it is not stopped either: a
    // stop is refused then (false returned, nothing logged).
    bool SetRunning(bool value);
    // Hands every line the run has logged so far to log now, on the owner's
    // thread: once a run has ended, all of its lines.
    void DeliverLines();
    // Sets and stores [localVersion] installPath; a refused write is ignored.
    // As root the path is stored only where root alone can change the file:
    // a package folder a user unpacked keeps its "setup.local" as it was
    // (the installation's "launcher.ini" records the path all the same), for
    // a file of root's there would be one the user's folder lets others
    // change before root reads it again.
    void SetInstallPath(const QString& path);
    // Fetches and parses the package information the software file names
    // and puts it in info's place, only once it was read whole: after a
    // failure or a stop info is as it was. -100 when nothing was received
    // or a stop came first, else CompareVersions(version, the package's).
    // fetchFailed tells whether a fetch or parse error was logged. A stop
    // ends the fetch within a fraction of a second and the parse at its
    // next entry, with nothing logged.
    // Throws a Conversion InstallerError for a version part that is no
    // number; info is then as it was too.
    int LoadInfo(bool* fetchFailed = nullptr);

    // 1 when b is newer than a, -1 when a is newer, 0 when equal as far as
    // b's parts go. Throws a Conversion InstallerError for a part it has to
    // read that is no whole number.
    static int CompareVersions(const QString& a, const QString& b);
    static QStringList SplitVersion(const QString& version);
    // A package entry as a path below the install folder: "/" in front,
    // "\" read as "/", "%20" as a blank.
    static QString LocalPath(const QString& entry);
    // Why the installation's record could not give path back exactly as it
    // is, or an empty text.
    static QString WhyNotRecordable(const QString& path);

    // No run is going or about to begin: done also holds between Start and
    // the first step of the run it asked for. startPending is read first: a
    // run that begins clears done before startPending, so a look that falls
    // between the two writes never takes a run that has just begun for one
    // that has ended.
    bool RunEnded() const { return !startPending && done; }
    Outcome outcome() const { return static_cast<Outcome>(runOutcome.load()); }
    // Whether the last run passed its commit point and kept it: a run that
    // could not place its records takes them back and counts as one that
    // did not.
    bool committed() const { return commitPassed; }
    // The menu entries the last run could not make or remove, after it ended.
    QStringList MenuEntriesLeft() const { return entriesNotRemoved + entriesNotMade; }
    // The menu folders whose sync failed in the last run, after it ended:
    // what it made or removed there may not survive a power cut.
    QStringList MenuFoldersNotSynced() const { return menuFoldersNotSynced; }

    TSoftware* const software;
    std::unique_ptr<TInfoFile> info;
    // The package's own file, setupdata/setup.local, as the job read it
    // once: the digests of the uninstaller and its language files and the
    // proxy password come from it, not from package information a fetch
    // put in info's place. Empty: none of them.
    TIniText package;
    const QString exeFolder;
    // Receives the log lines on the owner's thread, a batch at a time, in
    // their order; lines are dropped when unset.
    std::function<void(const QStringList& lines)> log;
    THttpClient http;
    // The menu folder chosen for the package's entries, which takes the
    // place of the folder they share in the package information, whatever
    // that is: the folders below that one stay below the chosen one. Empty
    // keeps the package's folders. Set only while done.
    QString menuFolderChoice;
    // Why the last run got no package information it could use (its fetch
    // or parse failed, it lists no files or names a shortcut no menu entry
    // can have), for the window to tell in its language; empty when it did.
    // Read once the run has ended.
    std::optional<InstallerError> infoError;
    std::atomic<bool> running{true};
    std::atomic<bool> done{true};
    std::atomic<bool> failed{false};
    // Whether the last run failed on staged copies whose digests did not
    // match and on nothing else, which the window tells as information; it
    // tells any other failure as an error. Read once the run has ended.
    bool FailedOnDigestsAlone() const { return failed && !faultBeyondDigests; }

    static const QString MakerWebAddress;

  signals:
    // A batch of log lines begins to wait for the owner's thread, which
    // takes it through a queued connection; emitted on the thread that logs.
    void linesWaiting();
    // The run passed its commit point (emitted on the worker's thread; its
    // later lines come to the owner's thread after this signal).
    void commitPointPassed();

  protected:
    void run() override;

  private:
    // Thrown by a step before the commit point that heard a stop: the run
    // ends there, as stopped.
    struct Stopped {};
    // Asked by those steps for each entry of what a package lists.
    void endIfStopped() const;
    // Marks the run as failed: on a digest that did not match, or on
    // anything else.
    void failOnDigest();
    void fail();

    void Execute();
    // The package information is fetched in INI form when the software file
    // names an address for it, else in line form.
    bool infoInIniForm() const;
    QString infoAddress() const;
    static QStringList answerLines(const QByteArray& body, const QString& address);
    void reportInfoError(const InstallerError& error);
    bool passCommitPoint();
    void decideEnd(Outcome unlessStopped);
    bool obtainPayloadList();
    void applyMenuFolderChoice();
    void failForNoFiles(const QString& why, const QString& from);
    [[noreturn]] void refuseShortcut(InstallerError::Kind kind, const QString& name, const QString& why);
    void takeEachFileOnce();
    void checkPaths();
    void checkRoom();
    void stagePayload();
    QString freshStagingFolder();
    bool makeStagingFolder(const QString& folder);
    void checkSetupFiles();
    void stageSetupFiles();
    void removeSetupStaging();
    void sweepLeftovers();
    void installNewVersion();
    void recordUnfinished();
    bool installsHere(const TDownloadFile& file) const;
    QStringList arrivingFiles(const QStringList& recorded) const;
    QStringList removeEarlierFiles(const QStringList& earlier);
    void installPayload(QSet<QString>* installed, QStringList* placed);
    void runPrograms(const QSet<QString>& installed, bool firstInstallation);
    // A file that was there before a new one replaced it, kept at aside.
    struct TKeptFile {
        QString path;
        QString aside;
    };
    // What placeUninstaller made that was not there before, and what it
    // replaced.
    struct TPlacedUninstaller {
        QString folder;
        QStringList files;
        QVector<TKeptFile> kept;
    };
    void placeUninstaller(TPlacedUninstaller* placed);
    void takeBackUninstaller(const TPlacedUninstaller& placed);
    void rebuildLinks();
    // Deletes the recorded menu entries; returns those that could not be
    // removed, which stay recorded for a later update or the uninstaller.
    QVector<TLink> deleteRecordedLinks();
    void logMenuFailures(const TMenuFailures& failures, QStringList* entries);
    void nameMenuEntriesLeft();
    void addUninstallPrograms(TIniText* record) const;
    void addUninstallerFiles(TIniText* record) const;
    void registerForRemoval();
    void removeOneTimeFiles();
    void failAfterCommit();
    void removeStaging();
    void keepStaging();

    void Log(const QString& text);
    void Progress(const QString& text);
    void handOver(const QString& text, bool progress);
    void AddLogLine(const QString& text);
    // Hands over what was queued: the first batch, or every line; the lines
    // of progress only while running, or withProgress.
    void takeLines(bool everything, bool withProgress = false);
    void show(const QVector<TLineQueue::Line>& lines, bool withProgress = false);
    void setOutcome(Outcome value) { runOutcome = static_cast<int>(value); }
    QString versionFolder() const;
    QString uninstallerPath() const;

    // The uninstaller and the language files for the install folder,
    // measured in the package, then staged and checked against the
    // package's digests before the commit point.
    struct TSetupFile {
        QString name;
        qint64 size = 0;
        QString md5;
    };
    QVector<TSetupFile> setupFiles;
    // The folder of their staged copies, below <install>/versions; empty
    // while the run has none.
    QString setupStaging;
    // The size of each payload file (by its path below swdata/) when the
    // room was counted.
    QHash<QString, qint64> measuredSizes;

    // The run's joins of package paths to their folders, each folder's way
    // looked at once.
    TConfinedPaths confinedPaths;
    TIniFile iniFile;
    std::atomic<int> runOutcome{static_cast<int>(Outcome::None)};
    std::atomic<bool> commitPassed{false};
    std::atomic<bool> startPending{false};
    std::atomic<bool> faultBeyondDigests{false};
    // The folder the payload is staged in, under a fresh name below
    // <install>/versions that the sweep of a killed run clears; it takes
    // the version's name once the run has installed from it. Empty while
    // the run has none.
    QString payloadStaging;
    // The folders above it the run made (<install>/versions), in the order
    // it made them: a run that does not succeed takes them away when empty.
    QStringList stagedFolders;
    // The menu entries this run could not remove or make.
    QStringList entriesNotRemoved;
    QStringList entriesNotMade;
    // The entries it made whose folder's sync failed, and those folders.
    QStringList entriesNotSynced;
    QStringList menuFoldersNotSynced;
    // Orders the commit decision against a stop from the owner's thread.
    std::mutex commitMutex;
    // The last run has decided how it ends (under commitMutex): a stop
    // comes too late.
    bool endDecided = false;

    std::mutex stateMutex;
    std::condition_variable wake;
    bool startRequested = false;
    bool quitRequested = false;

    TLineQueue lines;
    // Owner's thread only: a delivery is under way (log may stop the run).
    bool delivering = false;
};
