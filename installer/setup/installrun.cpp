// One install or update run of the worker: clear what a run killed on its
// way left, check the package's files and that they fit, stage and verify
// the uninstaller's files and the payload, then (the commit point) place
// the uninstaller, record the installation as unfinished and register it for
// removal, replace the previous installation, run the package's programs,
// rebuild the shortcuts and record the installation as done. Every run ends
// with "Finished..." and done, whatever goes wrong on the way; only a run
// that succeeded keeps the payload it staged.

#include "softwareupdate.h"

#include "desktopentry.h"
#include "foldercache.h"
#include "folderhandle.h"
#include "hdiskroom.h"
#include "hfileio.h"
#include "hpath.h"
#include "huser.h"
#include "installationlock.h"
#include "installedfiles.h"
#include "installererror.h"
#include "runexit.h"
#include "runleftovers.h"
#include "smutil.h"
#include "userfilework.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

namespace {
QString withoutLeadingSlash(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// A path from the package or the software file joined to its folder; a
// path that is no plain relative one, an escape, or a link on the way the
// writes would refuse, ends the run before anything is copied, saying which.
QString confined(TConfinedPaths& paths, const QString& base, const QString& relative, const QString& what) {
    const QString path = paths.Join(base, relative);
    if (!path.isEmpty()) return path;
    const QString why = HPath::WhyNoPlainRelativePath(relative);
    throw InstallerError(
        InstallerError::Kind::General,
        why.isEmpty() ? QStringLiteral("%1 \"%2\" lies outside its folder").arg(what, relative)
                      : QStringLiteral("%1 \"%2\" is no plain relative path: %3").arg(what, relative, why));
}

// The software file, the runs' lock file and the folders of the uninstaller
// and the staged versions are the installation's own: no payload file goes
// there.
bool isInstallersOwn(const QString& relative) {
    for (const QString& own : {QStringLiteral("uninstall"), QStringLiteral("versions")})
        if (relative == own || relative.startsWith(own + QLatin1Char('/'))) return true;
    return relative == QLatin1String("launcher.ini") || relative == QLatin1String(TInstallationLock::FileName);
}

QByteArray nameOf(const QString& path) {
    return QFile::encodeName(QFileInfo(path).fileName());
}

// Copies source to target as HFileIO::CopyFile does, each reached through
// the folders its cache keeps open: the sources as the administrator named
// them (sourceWithin empty) or below sourceWithin, the targets below within,
// their folder made where makeFolder says so.
bool copyThrough(TFolderCache& sources, const QString& sourceWithin, const QString& source,
                 TFolderCache& targets, const QString& within, const QString& target, bool makeFolder,
                 QString* error, const HFileIO::StopCheck& stopped = {}, const QString& md5 = QString(),
                 qint64 size = -1) {
    QString why;
    const std::optional<TFolderHandle> from =
        sources.Folder(QFileInfo(source).path(), sourceWithin, false, &why);
    if (!from) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, why);
        return false;
    }
    const std::optional<TFolderHandle> to =
        targets.Folder(QFileInfo(target).path(), within, makeFolder, &why);
    if (!to) {
        *error = QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, why);
        return false;
    }
    return HFileIO::CopyFile(*from, nameOf(source), *to, nameOf(target), error, stopped, md5, size);
}

// A menu entry's file with the account whose menu holds it: one entry of
// the record each.
QString entryOfAccount(const TLink& link) {
    return (link.account ? QString::number(*link.account) : QStringLiteral("-")) + QLatin1Char(' ') +
           HDesktopEntry::FileName(link);
}

bool isProgramFile(const QFileInfo& info) {
    return info.isFile() && !info.isSymLink() && HFileIO::HasExecuteBit(info.permissions());
}

// Takes the keys of a numbered list out of the section (stems such as
// "file|md5", each followed by its number): an earlier list may be longer.
void deleteListKeys(TIniText* record, const QString& section, const QString& stems) {
    const QRegularExpression listKey(QStringLiteral("^(%1)\\d+$").arg(stems),
                                     QRegularExpression::CaseInsensitiveOption);
    record->DeleteKeys(section, [&listKey](const QString& key) { return listKey.match(key).hasMatch(); });
}
} // namespace

// Its reader trims blanks around a value and keeps no more than
// TIniText::MaxValueLength characters of it.
QString TSoftwareUpdate::WhyNotRecordable(const QString& path) {
    if (path.size() > TIniText::MaxValueLength)
        return QStringLiteral("is longer than its record keeps (%1 characters)")
            .arg(TIniText::MaxValueLength);
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (name.front().isSpace() || name.back().isSpace())
            return QStringLiteral(
                "has a name that begins or ends with a blank, which its record cannot keep");
    return QString();
}

QString TSoftwareUpdate::versionFolder() const {
    return software->installPath + QStringLiteral("/versions/") + info->serverVersion;
}

QString TSoftwareUpdate::uninstallerPath() const {
    return software->installPath + QStringLiteral("/uninstall/uninstall");
}

void TSoftwareUpdate::Execute() {
    {
        // Cleared before done: a stop is never refused for the last run's commit.
        std::lock_guard<std::mutex> lock(commitMutex);
        commitPassed = false;
    }
    // In this order, which RunEnded relies on.
    done = false;
    startPending = false;
    failed = false;
    faultBeyondDigests = false;
    entriesNotMade.clear();
    entriesNotSynced.clear();
    menuFoldersNotSynced.clear();
    entriesNotRemoved.clear();
    infoError.reset();
    payloadStaging.clear();
    stagedFolders.clear();
    confinedPaths = TConfinedPaths();
    setOutcome(Outcome::None);
    try {
        sweepLeftovers();
        if (!obtainPayloadList()) {
            // A fetch Cancel ended stops the run; it has not failed.
            if (running) fail();
        } else {
            software->setupVersion = info->setupVersion;
            applyMenuFolderChoice();
            takeEachFileOnce();
            checkPaths();
            checkSetupFiles();
            if (!failed) {
                checkRoom();
                stageSetupFiles();
            }
            if (!failed) stagePayload();
        }
        if (passCommitPoint()) {
            setOutcome(Outcome::Success);
            lines.Cut();
            emit commitPointPassed();
            installNewVersion();
        } else {
            // A run that was stopped says so, also after an error.
            decideEnd(Outcome::Failed);
        }
    } catch (const Stopped&) {
        decideEnd(Outcome::Aborted);
    } catch (const std::exception& error) {
        Log(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        fail();
        if (commitPassed)
            failAfterCommit();
        else
            decideEnd(Outcome::Failed);
    }
    try {
        removeOneTimeFiles();
        if (outcome() == Outcome::Success) registerForRemoval();
    } catch (const std::exception& error) {
        Log(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        fail();
        failAfterCommit();
    }
    removeSetupStaging();
    if (outcome() != Outcome::Success) removeStaging();
    nameMenuEntriesLeft();
    Log(QStringLiteral("Finished..."));
    TRunExit::Ended();
    done = true;
}

// Decided under the lock a stop takes: either the stop comes first and the
// run does not commit, or the run commits and the stop is refused.
bool TSoftwareUpdate::passCommitPoint() {
    std::lock_guard<std::mutex> lock(commitMutex);
    if (failed || !running) return false;
    commitPassed = true;
    endDecided = true;
    return true;
}

// The end of a run that did not pass its commit point, decided under the
// same lock: a stop that came first makes it a stopped run, and one that
// comes later is refused, so that the log and the window tell one end.
void TSoftwareUpdate::decideEnd(Outcome unlessStopped) {
    std::lock_guard<std::mutex> lock(commitMutex);
    setOutcome(running ? unlessStopped : Outcome::Aborted);
    endDecided = true;
}

void TSoftwareUpdate::fail() {
    failed = true;
    faultBeyondDigests = true;
}

void TSoftwareUpdate::failOnDigest() {
    failed = true;
}

void TSoftwareUpdate::endIfStopped() const {
    if (!running) throw Stopped();
}

// The chosen folder takes the place of the one the package's entries share,
// its menu folder: an entry in a folder below that one keeps it below the
// chosen one. Also on package information fetched since the choice was made.
void TSoftwareUpdate::applyMenuFolderChoice() {
    if (menuFolderChoice.isEmpty() || info->links.isEmpty()) return;
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    QVector<QStringList> names;
    for (const TLink& link : qAsConst(info->links))
        names.append(link.startDir.split(separator, Qt::SkipEmptyParts));
    int shared = names.first().size();
    for (const QStringList& folder : qAsConst(names)) {
        int same = 0;
        while (same < shared && same < folder.size() && folder.at(same) == names.first().at(same))
            ++same;
        shared = same;
    }
    QString chosen = menuFolderChoice;
    while (chosen.endsWith(QLatin1Char('/')) || chosen.endsWith(QLatin1Char('\\')))
        chosen.chop(1);
    for (int i = 0; i < info->links.size(); ++i) {
        const QStringList below = names.at(i).mid(shared);
        info->links[i].startDir =
            below.isEmpty() ? menuFolderChoice : chosen + QLatin1Char('/') + below.join(QLatin1Char('/'));
    }
}

bool TSoftwareUpdate::obtainPayloadList() {
    if (!info->files.isEmpty()) return true;
    const bool noAddress = (software->infoFileV2.isEmpty() || software->infoFileV2 == TSoftware::NoPath) &&
                           (software->infoFile.isEmpty() || software->infoFile == TSoftware::NoPath);
    if (noAddress) {
        failForNoFiles(QStringLiteral("the package lists no files and names no address to fetch them from"),
                       exeFolder + QStringLiteral("/setupdata/setup.local"));
        return false;
    }
    bool fetchFailed = false;
    LoadInfo(&fetchFailed);
    if (fetchFailed || !running) return false;
    if (info->files.isEmpty()) {
        failForNoFiles(QStringLiteral("the package information lists no files"),
                       THttpClient::ShownAddress(infoAddress()));
        return false;
    }
    return true;
}

// A path listed again, in any spelling that installs to it, is taken once:
// its copy and its check would give the same again, only as often as it is
// listed. The same digest again is said in one line for the path; another
// digest for it is a contradiction that ends the run before anything is
// copied. An entry for another language does not keep a file from being
// installed where one for this language lists it too.
void TSoftwareUpdate::takeEachFileOnce() {
    QHash<QString, int> taken;
    QVector<TDownloadFile> once;
    QVector<int> times;
    for (const TDownloadFile& file : qAsConst(info->files)) {
        endIfStopped();
        const QString local = LocalPath(file.file);
        const auto earlier = taken.constFind(local);
        if (earlier == taken.cend()) {
            taken.insert(local, once.size());
            once.append(file);
            times.append(1);
            continue;
        }
        TDownloadFile& first = once[*earlier];
        if (first.md5.compare(file.md5, Qt::CaseInsensitive) != 0)
            throw InstallerError(InstallerError::Kind::General,
                                 QStringLiteral("the package lists %1 with two digests, %2 and %3")
                                     .arg(local, first.md5, file.md5));
        ++times[*earlier];
        if (!installsHere(first) && installsHere(file)) first.language = file.language;
    }
    for (int i = 0; i < once.size(); ++i)
        if (times.at(i) > 1)
            Log(QStringLiteral("Listed %1 times, taken once: %2")
                    .arg(times.at(i))
                    .arg(LocalPath(once.at(i).file)));
    info->files = once;
}

// The window names the shortcut and tells why in its language.
void TSoftwareUpdate::refuseShortcut(InstallerError::Kind kind, const QString& name, const QString& why) {
    infoError = InstallerError(kind, QStringLiteral("the shortcut \"%1\" %2").arg(name, why), name);
    throw *infoError;
}

// The window tells it in its language, naming where the list came from.
void TSoftwareUpdate::failForNoFiles(const QString& why, const QString& from) {
    infoError = InstallerError(InstallerError::Kind::NoFiles, why, from);
    Log(QStringLiteral("Error: ") + why);
}

void TSoftwareUpdate::checkPaths() {
    if (!QDir::isAbsolutePath(software->installPath))
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("the install folder \"%1\" is no absolute path").arg(software->installPath));
    if (!HPath::IsSafeSegment(info->serverVersion))
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("the package version \"%1\" is no folder name").arg(info->serverVersion));
    const QString payload = exeFolder + QStringLiteral("/swdata");
    // What the run writes lies in the install folder once every link on the
    // way is followed: the staged and the installed payload, the uninstaller.
    const QString staging = QStringLiteral("versions/") + info->serverVersion + QLatin1Char('/');
    for (const TDownloadFile& file : info->files) {
        endIfStopped();
        const QString local = LocalPath(file.file);
        const QString unrecordable = WhyNotRecordable(local);
        if (!unrecordable.isEmpty())
            throw InstallerError(InstallerError::Kind::General,
                                 QStringLiteral("the payload file \"%1\" %2").arg(local, unrecordable));
        const QString relative = withoutLeadingSlash(local);
        confined(confinedPaths, payload, relative, QStringLiteral("the payload file"));
        if (isInstallersOwn(relative))
            throw InstallerError(
                InstallerError::Kind::General,
                QStringLiteral("the payload file \"%1\" would take the place of the installation's own files")
                    .arg(local));
        confined(confinedPaths, software->installPath, staging + relative,
                 QStringLiteral("the payload file"));
        confined(confinedPaths, software->installPath, relative, QStringLiteral("the payload file"));
    }
    confined(confinedPaths, software->installPath, QStringLiteral("uninstall/uninstall"),
             QStringLiteral("the uninstaller"));
    for (const QStringList* list :
         {&info->startAfterInstall, &info->startAfterUpdate, &info->startAfterUninstall})
        for (const QString& program : *list) {
            endIfStopped();
            confined(confinedPaths, software->installPath, program, QStringLiteral("the program"));
        }
    // Each shortcut folder is looked at once: in a user's menu, a process
    // of theirs looks.
    QSet<QString> shortcutFolders;
    for (const TLink& link : info->links) {
        endIfStopped();
        // Its name is its entry's file name, which the uninstaller would not
        // remove either. Refused also without menu entries: the package is
        // faulty, and the next run that makes entries would meet it.
        if (!HPath::IsSafeSegment(link.name))
            refuseShortcut(InstallerError::Kind::ShortcutName, link.name,
                           QStringLiteral("has no name a menu entry's file can have"));
        const QString unrecordable = WhyNotRecordable(link.name);
        if (!unrecordable.isEmpty())
            refuseShortcut(InstallerError::Kind::UnrecordableShortcutName, link.name, unrecordable);
        if (!shortcutFolders.contains(link.startDir)) {
            TStartMenu::RequireFolderBelow(software->startMenu.programsFolder, link.startDir,
                                           QStringLiteral("the shortcut folder"));
            shortcutFolders.insert(link.startDir);
        }
        confined(confinedPaths, software->installPath, link.target, QStringLiteral("the shortcut target"));
        if (!link.iconPath.isEmpty())
            confined(confinedPaths, software->installPath, link.iconPath,
                     QStringLiteral("the shortcut icon"));
    }
    for (const QString& file : software->files) {
        endIfStopped();
        confined(confinedPaths, software->installPath, withoutLeadingSlash(file),
                 QStringLiteral("the installed file"));
    }
}

// A stop is honoured between the chunks of a copy or of its check. The
// package's folders and those of the staging are each reached once. The
// staging folder has a fresh name the sweep of a killed run knows: a run
// killed here leaves nothing that the next run does not clear.
void TSoftwareUpdate::stagePayload() {
    payloadStaging = freshStagingFolder();
    QString error;
    const HFileIO::StopCheck stopped = [this] { return !running; };
    TFolderCache sources;
    TFolderCache staging;
    for (TDownloadFile& file : info->files) {
        if (!running) break;
        const QString local = LocalPath(file.file);
        const QString staged = confinedPaths.Join(payloadStaging, withoutLeadingSlash(local));
        const QString folder = QFileInfo(staged).path();
        Progress(QStringLiteral("copy File: ") + local);
        file.localPath = local;
        // No more than the room was counted for: a file grown or swapped
        // since is refused before it can fill the disk. The folders below
        // the fresh staging folder are made on the way, and go with it.
        const bool copied = copyThrough(sources, QString(), exeFolder + QStringLiteral("/swdata") + local,
                                        staging, software->installPath, staged, true, &error, stopped,
                                        QString(), measuredSizes.value(local));
        if (!running) break;
        if (!copied) {
            fail();
            Log(QStringLiteral("Error: ") + error);
            continue;
        }
        Progress(QStringLiteral("Validate Download..."));
        const std::optional<TFolderHandle> stagedIn = staging.Folder(folder, software->installPath, false);
        const QString digest = stagedIn ? HFileIO::Md5Digest(*stagedIn, nameOf(staged), stopped) : QString();
        if (!running) break;
        if (digest == file.md5) {
            Progress(QStringLiteral("OK"));
        } else {
            failOnDigest();
            Log(staged + QStringLiteral(" ->") + digest +
                QStringLiteral("\nHash-Values is not correct. Try again!"));
        }
    }
}

// A staging folder of a fresh name below versions/, whose name the sweep of
// a killed run's leftovers knows.
QString TSoftwareUpdate::freshStagingFolder() {
    const QString versions = software->installPath + QStringLiteral("/versions");
    QString error;
    QString folder;
    if (makeStagingFolder(versions))
        folder =
            HFileIO::MakeFreshFolder(versions, TRunLeftovers::StagingStem, software->installPath, &error);
    if (folder.isEmpty())
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("Create Directory: unable to create a folder in %1: %2").arg(versions, error));
    return folder;
}

// Makes a folder above the staging and remembers each folder it made.
bool TSoftwareUpdate::makeStagingFolder(const QString& folder) {
    const QString existing = HPath::DeepestExisting(folder);
    QStringList made;
    for (QString step = folder; step != existing && HPath::IsInside(step, existing);
         step = QFileInfo(step).path())
        made.prepend(step);
    for (const QString& step : qAsConst(made))
        if (!stagedFolders.contains(step)) stagedFolders << step;
    return HFileIO::MakeDirs(folder, software->installPath);
}

// What the run will write into the install folder's file system must fit
// there before the first copy: past the commit point a full disk would
// leave half an installation. The staged and the installed copies of the
// payload and of the uninstaller and its language files each take whole
// blocks, and a block per file more for folders and the growing software
// file; the previous installation's files make room before the new ones are
// installed. The payload files' sizes are kept: the staging copies no more
// than that.
void TSoftwareUpdate::checkRoom() {
    const std::optional<HDiskRoom> room = HDiskRoom::Of(software->installPath);
    if (!room)
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("cannot tell the free room on the file system of %1").arg(software->installPath));
    qint64 staged = 0;
    qint64 installed = 0;
    qint64 files = 0;
    measuredSizes.clear();
    for (const TDownloadFile& file : info->files) {
        endIfStopped();
        const QString local = LocalPath(file.file);
        const qint64 measured = QFileInfo(exeFolder + QStringLiteral("/swdata") + local).size();
        measuredSizes.insert(local, measured);
        const qint64 size = room->Taking(measured);
        staged += size;
        ++files;
        if (installsHere(file)) {
            installed += size;
            ++files;
        }
    }
    for (const TSetupFile& file : setupFiles) {
        staged += 2 * room->Taking(file.size);
        files += 2;
    }
    qint64 freed = 0;
    for (const QString& file : software->files) {
        endIfStopped();
        freed += room->FreedByRemoving(confinedPaths.Join(software->installPath, withoutLeadingSlash(file)));
    }
    const qint64 made = files + 16;
    const qint64 needed = staged + std::max<qint64>(0, installed - freed) + made * room->BlockSize();
    const auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); };
    if (needed > room->FreeBytes())
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("the file system of %1 has %2 MB free, the installation needs %3 MB")
                .arg(software->installPath, megabytes(room->FreeBytes()), megabytes(needed)));
    if (room->FreeFiles() >= 0 && made > room->FreeFiles())
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("the file system of %1 can take %2 more files, the installation makes up to %3")
                .arg(software->installPath, QString::number(room->FreeFiles()), QString::number(made)));
}

void TSoftwareUpdate::installNewVersion() {
    // Decided before the software file says "-1".
    const bool firstInstallation =
        software->version == QLatin1String("-1") || software->version == QLatin1String("0");
    const QStringList earlier = software->files;
    recordUnfinished();
    const QStringList left = removeEarlierFiles(earlier);
    QSet<QString> installed;
    QStringList placed;
    installPayload(&installed, &placed);
    // What is in place now, in one write: the uninstaller finds no file
    // that could not be placed.
    const QSet<QString> stay(left.cbegin(), left.cend());
    QStringList recorded = left;
    for (const QString& file : qAsConst(placed))
        if (!stay.contains(file)) recorded << file;
    software->RecordFiles(recorded);
    runPrograms(installed, firstInstallation);
    rebuildLinks();
    if (outcome() == Outcome::Success) keepStaging();
    if (outcome() != Outcome::Success) {
        failAfterCommit();
        return;
    }
    software->version = info->serverVersion;
    software->Save();
}

// Before anything of the previous installation goes, the folder holds one
// the uninstaller removes completely, whatever fails later: the uninstaller,
// the software file saying version "-1" with the uninstall programs and
// every file that may be in place until the run has ended (the previous
// installation's and those this run installs), and the removal entry that
// offers the uninstaller, each placed whole and in this order: no record
// names an uninstaller that is not there, and no entry offers one that finds
// no software file. A failure here takes away again what this step placed,
// puts back what it replaced and removes the folders it made, and the run
// ends as one that failed before its commit point: a first installation
// leaves nothing of itself, an earlier installation stays as it was, its
// uninstaller and its records included.
void TSoftwareUpdate::recordUnfinished() {
    const QString entryFile = TSmUtil::UninstallEntryFile(software->name);
    const std::optional<QByteArray> entryBefore =
        entryFile.isEmpty() ? std::nullopt : HFileIO::ReadPlainFile(entryFile);
    const QString store = QFileInfo(entryFile).path();
    const QString storeFolderThere = HPath::DeepestExisting(store);
    const QString versionBefore = software->version;
    const QStringList filesBefore = software->files;
    TPlacedUninstaller placed;
    try {
        placeUninstaller(&placed);
        if (info->softwareType != 1) {
            software->version = QStringLiteral("-1");
            software->files = filesBefore + arrivingFiles(filesBefore);
            TIniText record = software->Composed();
            software->WriteFilesTo(record);
            addUninstallPrograms(&record);
            addUninstallerFiles(&record);
            software->IniFile().Store(record);
            registerForRemoval();
        }
    } catch (const std::exception&) {
        // An entry whose write failed only in the sync of its folder is in
        // place: it goes with the uninstaller it offers.
        HFileIO::Found entryNow = HFileIO::Found::Nothing;
        if (!entryFile.isEmpty() && HFileIO::ReadPlainFile(entryFile, &entryNow) != entryBefore) {
            if (entryBefore)
                HFileIO::WriteAtomically(entryFile, *entryBefore, HFileIO::PlainFile);
            else if (entryNow == HFileIO::Found::PlainFile)
                HFileIO::RemoveFile(entryFile);
        }
        if (!entryFile.isEmpty()) TSmUtil::RemoveEmptyFoldersBelow(storeFolderThere, store);
        takeBackUninstaller(placed);
        software->version = versionBefore;
        software->files = filesBefore;
        {
            std::lock_guard<std::mutex> lock(commitMutex);
            commitPassed = false;
        }
        throw;
    }
    // What the new uninstaller replaced serves nothing now.
    for (const TKeptFile& kept : placed.kept) {
        QString error;
        if (!HFileIO::RemoveFile(kept.aside, software->installPath, &error))
            Log(QStringLiteral("Error: ") + kept.aside + QStringLiteral(" is left: ") + error);
    }
}

bool TSoftwareUpdate::installsHere(const TDownloadFile& file) const {
    return file.language.isEmpty() || file.language == QLatin1String("-") ||
           file.language == software->language;
}

// The files this run installs that the record does not name yet.
QStringList TSoftwareUpdate::arrivingFiles(const QStringList& recorded) const {
    QSet<QString> named(recorded.cbegin(), recorded.cend());
    QStringList arriving;
    for (const TDownloadFile& file : info->files)
        if (installsHere(file) && !named.contains(file.localPath)) {
            named.insert(file.localPath);
            arriving << file.localPath;
        }
    return arriving;
}

// The previous installation's files go, the last recorded first, each
// folder reached once. Returns those that may still be there: one that
// would lie outside the install folder, or that could not be removed, stays
// recorded for the uninstaller, and so does one whose removal did not reach
// the disk (its folder's sync failed): after a power cut it could be back.
QStringList TSoftwareUpdate::removeEarlierFiles(const QStringList& earlier) {
    TInstalledFiles files(software->installPath);
    QVector<bool> stays(earlier.size(), false);
    QVector<QString> paths(earlier.size());
    for (int i = earlier.size() - 1; i >= 0; --i) {
        const QString path = paths[i] = files.PathOf(earlier.at(i));
        stays[i] = path.isEmpty() || (!files.Remove(path) && HFileIO::IsThere(path));
    }
    files.RemoveEmptiedFolders();
    const QStringList unsynced = files.Sync();
    for (const QString& folder : unsynced) {
        Log(QStringLiteral("Error: cannot sync %1: the files removed there stay recorded").arg(folder));
        fail();
        setOutcome(Outcome::Failed);
    }
    QStringList left;
    for (int i = 0; i < earlier.size(); ++i)
        if (stays.at(i) || !files.NotOnDisk(paths.at(i)).isEmpty()) left << earlier.at(i);
    return left;
}

void TSoftwareUpdate::installPayload(QSet<QString>* installed, QStringList* placed) {
    TFolderCache staging;
    TFolderCache installFolders;
    for (const TDownloadFile& file : info->files) {
        if (!installsHere(file)) continue;
        const QString relative = withoutLeadingSlash(file.localPath);
        const QString target = confinedPaths.Join(software->installPath, relative);
        QString error;
        // The staged copy is checked again on the bytes that go into place:
        // what changed since its check does not get in.
        if (copyThrough(staging, software->installPath, confinedPaths.Join(payloadStaging, relative),
                        installFolders, software->installPath, target, true, &error, {}, file.md5)) {
            installed->insert(target);
            *placed << file.localPath;
        } else {
            // A copy that failed after it took the target's place (its
            // folder's sync) leaves the file there: it stays recorded, as
            // anything standing at the target may be this run's.
            if (HFileIO::KindAt(target) == HFileIO::Found::PlainFile) *placed << file.localPath;
            Log(QStringLiteral("Error: ") + error);
            fail();
            setOutcome(Outcome::Failed);
        }
    }
}

void TSoftwareUpdate::runPrograms(const QSet<QString>& installed, bool firstInstallation) {
    for (const QString& program : firstInstallation ? info->startAfterInstall : info->startAfterUpdate) {
        const QString path = HPath::ConfinedJoin(software->installPath, program);
        const QFileInfo file(path);
        if (!file.exists()) continue;
        // Only what this run installed from the package is run, nothing that
        // merely lies in the folder.
        if (!installed.contains(path) || !isProgramFile(file)) {
            Log(QStringLiteral("Not started: ") + program +
                QStringLiteral(" is no program file of this package"));
            continue;
        }
        // As root, with none of the variables root was given.
        QString why;
        TSmUtil::ExecuteAndWait(path, QStringList(), QString(), {}, HUser::RootProgramEnvironment(), &why);
        if (!why.isEmpty()) Log(QStringLiteral("Not started: ") + program + QStringLiteral(": ") + why);
    }
}

void TSoftwareUpdate::checkSetupFiles() {
    setupFiles.clear();
    if (!running) return;
    const QString setupData = exeFolder + QStringLiteral("/setupdata");
    const std::unique_ptr<TInfoFile> listing = TInfoFile::FromIniText(package);
    // Listed on the folder's handle, each name as it stands: a link or a
    // pipe there is the package's too, and its read below refuses it by name.
    QStringList names;
    const std::optional<TFolderHandle> folder = TFolderHandle::Open(setupData, false);
    if (folder && folder->KindOf("uninstall") != TFolderHandle::Kind::Nothing)
        names << QStringLiteral("uninstall");
    QStringList languages;
    for (const QByteArray& entry :
         folder ? folder->Names().value_or(QList<QByteArray>()) : QList<QByteArray>()) {
        const QString name = QFile::decodeName(entry);
        if (!name.startsWith(QLatin1Char('.')) &&
            name.endsWith(QStringLiteral(".lang"), Qt::CaseInsensitive) &&
            folder->KindOf(entry) != TFolderHandle::Kind::Folder)
            languages << name;
    }
    std::sort(languages.begin(), languages.end());
    names << languages;
    // The digest of each name where the package lists it, the first one
    // where it lists a name twice.
    QHash<QString, QString> digests;
    const QSet<QString> inTheFolder(names.cbegin(), names.cend());
    for (const TDownloadFile& listed : listing->setupFiles) {
        if (digests.contains(listed.file)) continue;
        digests.insert(listed.file, listed.md5);
        if (!inTheFolder.contains(listed.file)) names << listed.file;
    }
    for (const QString& name : names) {
        endIfStopped();
        const auto listed = digests.constFind(name);
        const QString path = setupData + QLatin1Char('/') + name;
        HFileIO::Found found = HFileIO::Found::Nothing;
        std::optional<qint64> size;
        QString problem;
        // The files are measured as the payload is: no link followed, no
        // pipe waited on, and none larger than a file read whole may be (the
        // uninstaller reads its language files so); one that is not taken is
        // named as what it is, listed or not. A package without the digests
        // is refused: an unchecked uninstaller could fail just when the user
        // wants to remove the program.
        if (!HPath::IsSafeSegment(name))
            problem = QStringLiteral("\"%1\" is no file name").arg(name);
        else if (!(size = HFileIO::PlainFileSize(path, &found)) || HFileIO::IsTooLarge(*size))
            problem = HFileIO::NotReadText(path, found, size.value_or(-1));
        else if (listed == digests.cend())
            problem = QStringLiteral("%1 has no digest in the package").arg(path);
        if (!problem.isEmpty()) {
            fail();
            Log(QStringLiteral("Error: ") + problem);
            continue;
        }
        setupFiles.append({name, *size, *listed});
    }
}

// Each file is checked as it is copied into a staged copy of root's, in a
// folder of the run's own in the install folder's staging, and is placed
// from there: the run holds none of them whole, however many there are, and
// the bytes checked are the bytes placed. No more is read of a file than
// was measured. A stop is honoured between the chunks.
void TSoftwareUpdate::stageSetupFiles() {
    if (setupFiles.isEmpty() || !running) return;
    setupStaging = freshStagingFolder();
    QString error;
    const HFileIO::StopCheck stopped = [this] { return !running; };
    for (const TSetupFile& file : setupFiles) {
        const QString source = exeFolder + QStringLiteral("/setupdata/") + file.name;
        const QString staged = setupStaging + QLatin1Char('/') + file.name;
        const bool copied =
            HFileIO::CopyFile(source, staged, &error, software->installPath, stopped, QString(), file.size);
        const QString digest =
            copied ? HFileIO::Md5Digest(staged, software->installPath, stopped) : QString();
        if (!running) return;
        if (!copied) {
            fail();
            Log(QStringLiteral("Error: ") + error);
        } else if (digest != file.md5) {
            failOnDigest();
            Log(source + QStringLiteral(" ->") + digest +
                QStringLiteral("\nHash-Values is not correct. Try again!"));
        }
    }
}

// The staged copies serve only the run that made them.
void TSoftwareUpdate::removeSetupStaging() {
    if (!setupStaging.isEmpty()) TSmUtil::DeleteDirTree(setupStaging, software->installPath);
    setupStaging.clear();
}

// What a run killed on its way left is cleared before this run works in the
// folder. A file it kept while it replaced it goes back only where it is
// the uninstaller the record was written with: a run that had recorded its
// installation, or that ended, placed the uninstaller its record needs.
void TSoftwareUpdate::sweepLeftovers() {
    const QString recordFile = software->installPath + QStringLiteral("/launcher.ini");
    TRunLeftovers::Record record{software->name, {}, {}, {}};
    if (const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(recordFile)) {
        const TIniText text = TIniText::FromBytes(*bytes);
        record.menuEntries = TStartMenu(recordFile, text).links;
        record.uninstaller = TInfoFile::FromIniText(text)->setupFiles;
        record.files = TSoftware(recordFile, text).files;
    }
    for (const QString& line : TRunLeftovers::Sweep(software->installPath, record))
        Log(line);
}

void TSoftwareUpdate::placeUninstaller(TPlacedUninstaller* placed) {
    const QString folder = software->installPath + QStringLiteral("/uninstall");
    const bool folderThere = HFileIO::IsThere(folder);
    if (!HFileIO::MakeDirs(folder, software->installPath))
        throw InstallerError(InstallerError::Kind::General,
                             QStringLiteral("unable to create %1").arg(folder));
    if (!folderThere) placed->folder = folder;
    // The bytes that were checked are the bytes that are written, checked
    // again as they are copied from the staged copy. What was there is kept
    // until the records are in place, to be put back if they cannot be.
    for (const TSetupFile& file : setupFiles) {
        const QString path = folder + QLatin1Char('/') + file.name;
        QString error;
        if (HFileIO::IsThere(path)) {
            const QString aside = HFileIO::KeepAside(path, software->installPath, &error);
            if (aside.isEmpty()) throw InstallerError(InstallerError::Kind::General, error);
            placed->kept.append({path, aside});
        } else {
            // Also one whose folder's sync fails below: it may be in place.
            placed->files << path;
        }
        if (!HFileIO::CopyFile(setupStaging + QLatin1Char('/') + file.name, path, &error,
                               software->installPath, {}, file.md5))
            throw InstallerError(InstallerError::Kind::General, error);
    }
}

// The files placed go, those replaced come back, and a folder made for them
// goes when that leaves it empty.
void TSoftwareUpdate::takeBackUninstaller(const TPlacedUninstaller& placed) {
    for (auto file = placed.files.crbegin(); file != placed.files.crend(); ++file)
        HFileIO::RemoveFile(*file, software->installPath);
    for (const TKeptFile& kept : placed.kept)
        if (!HFileIO::PutBack(kept.aside, kept.path, software->installPath))
            Log(QStringLiteral("Error: ") + kept.path + QStringLiteral(" could not be put back from ") +
                kept.aside);
    if (!placed.folder.isEmpty()) TSmUtil::RemoveEmptyFolder(placed.folder, software->installPath);
}

void TSoftwareUpdate::rebuildLinks() {
    TStartMenu& menu = software->startMenu;
    const QVector<TLink> notRemoved = deleteRecordedLinks();
    // The deleted shortcuts are forgotten, so that updates do not pile them
    // up; those still in place stay recorded, also without new entries.
    menu.links.clear();
    if (!menu.enabled) {
        menu.links = notRemoved;
        menu.Save();
        return;
    }
    const QString installPath = software->installPath;
    // A program file is no icon on this system: the uninstaller's entry shows
    // the product's picture, the first one a package shortcut names.
    QString uninstallIcon = uninstallerPath();
    for (const TLink& link : info->links) {
        if (!HDesktopEntry::IsImage(link.iconPath)) continue;
        uninstallIcon = HPath::ConfinedJoin(installPath, link.iconPath);
        break;
    }
    // Each entry records whose menu it is in, so that it goes as that
    // account whoever updates or removes the installation later.
    TStartMenu made = menu;
    made.product = software->name;
    made.links.append({menu.root, QStringLiteral("Uninstall"), uninstallerPath(), uninstallIcon, 0,
                       TStartMenu::MenuAccountOf(menu.root)});
    Log(QStringLiteral("Create Start-Menu..."));
    QHash<QString, QString> folders;
    for (const TLink& link : info->links) {
        auto below = folders.constFind(link.startDir);
        if (below == folders.cend())
            below =
                folders.insert(link.startDir, TStartMenu::FolderBelow(menu.programsFolder, link.startDir));
        const QString& folder = *below;
        made.links.append(
            {folder, link.name, HPath::ConfinedJoin(installPath, link.target),
             link.iconPath.isEmpty() ? QString() : HPath::ConfinedJoin(installPath, link.iconPath),
             link.iconIndex, TStartMenu::MenuAccountOf(folder)});
    }
    // The new entries and the old ones this run could not remove are all
    // recorded in one write, before the first entry is made: a run cut off
    // while it makes them leaves none in place unrecorded. An old entry
    // stays recorded with its account, also where this run makes one of the
    // same file for another: whoever removes the installation later tries
    // again as its owner.
    menu.links = made.links;
    QSet<QString> recorded;
    for (const TLink& link : qAsConst(made.links))
        recorded.insert(entryOfAccount(link));
    for (const TLink& old : notRemoved)
        if (!recorded.contains(entryOfAccount(old))) menu.links.append(old);
    try {
        menu.Save();
    } catch (const std::exception&) {
        // The earlier entries are gone by now: the end of the run names the
        // new ones it does not make.
        for (const TLink& link : qAsConst(made.links))
            entriesNotMade << HDesktopEntry::FileName(link);
        throw;
    }
    menu.product = software->name;
    // The Programs folder is made only now that entries go into it; a
    // user's own is made by their process with the first entry.
    QString why;
    if (!TUserFileWork::OwnerOf(menu.programsFolder) &&
        !TPlace::Folder(menu.programsFolder, QString(), true, &why))
        logMenuFailures(
            {{QString(), why, HFileIO::IsThere(menu.programsFolder) ? menu.programsFolder : QString()}},
            &entriesNotMade);
    logMenuFailures(made.CreateLinks(), &entriesNotMade);
}

// A menu entry that could not be made or removed does not fail the run;
// the end of the run names it.
void TSoftwareUpdate::logMenuFailures(const TMenuFailures& failures, QStringList* entries) {
    for (const TMenuFailure& failure : failures) {
        Log(QStringLiteral("Error: ") + failure.reason);
        if (failure.unsynced.isEmpty()) {
            if (!failure.entry.isEmpty()) entries->append(failure.entry);
            continue;
        }
        if (!menuFoldersNotSynced.contains(failure.unsynced)) menuFoldersNotSynced << failure.unsynced;
        if (!failure.entry.isEmpty()) entriesNotSynced << failure.entry;
    }
}

// Each recorded entry goes from the menu it was made in, as that menu's
// owner, whatever menu this run chose. One in no Programs folder is none of
// this system's menus and is left alone, recorded while it may be there.
QVector<TLink> TSoftwareUpdate::deleteRecordedLinks() {
    QVector<TLink> leftAlone;
    TStartMenu menu = software->startMenu.InProgramsFolders(&leftAlone);
    const TMenuFailures failures = menu.DeleteLinks();
    logMenuFailures(failures, &entriesNotRemoved);
    for (const TLink& link : leftAlone)
        Log(QStringLiteral("Not in a Programs folder, left alone: ") + HDesktopEntry::FileName(link));
    // Entries removed from a folder whose sync failed may be back after a
    // power cut: they stay recorded too.
    QVector<TLink> notRemoved;
    for (const TLinkLeft& left : menu.LinksLeft(failures))
        notRemoved.append(left.link);
    for (const TLinkLeft& left : TStartMenu::StillInPlace(leftAlone))
        notRemoved.append(left.link);
    return notRemoved;
}

void TSoftwareUpdate::nameMenuEntriesLeft() {
    for (const QString& entry : entriesNotRemoved)
        Log(QStringLiteral("Start-menu entry not removed: ") + entry);
    for (const QString& entry : entriesNotMade)
        Log(QStringLiteral("Start-menu entry not made: ") + entry);
    for (const QString& entry : entriesNotSynced)
        Log(QStringLiteral("Start-menu entry made, but its folder could not be synced: ") + entry);
    for (const QString& folder : menuFoldersNotSynced)
        Log(QStringLiteral("Start-menu folder not synced: ") + folder);
}

void TSoftwareUpdate::addUninstallPrograms(TIniText* record) const {
    const QString section = QStringLiteral("startAfterUninstall");
    deleteListKeys(record, section, QStringLiteral("file"));
    for (int i = 0; i < info->startAfterUninstall.size(); ++i)
        record->SetValue(section, QStringLiteral("file%1").arg(i), info->startAfterUninstall.at(i));
}

// Listed as a package lists them: a later run tells by their digests a file
// a killed run kept aside from the one this record needs.
void TSoftwareUpdate::addUninstallerFiles(TIniText* record) const {
    const QString section = QStringLiteral("setupdata");
    deleteListKeys(record, section, QStringLiteral("file|md5|language|fileType"));
    for (int i = 0; i < setupFiles.size(); ++i) {
        record->SetValue(section, QStringLiteral("file%1").arg(i), setupFiles.at(i).name);
        record->SetValue(section, QStringLiteral("md5%1").arg(i), setupFiles.at(i).md5);
    }
}

void TSoftwareUpdate::removeOneTimeFiles() {
    if (info->softwareType != 1) return;
    TSmUtil::DeleteDirTree(software->installPath + QStringLiteral("/versions"), software->installPath);
    HFileIO::RemoveFile(software->installPath + QStringLiteral("/launcher.ini"), software->installPath);
}

// All values in one replacement of the entry: a power cut finds it as it
// was or whole.
void TSoftwareUpdate::registerForRemoval() {
    if (software->exeName == QLatin1String("Launcher.exe") || info->softwareType == 1) return;
    const QString& name = software->name;
    const QString& path = software->installPath;
    std::vector<TSmUtil::UninstallValue> values{{QStringLiteral("DisplayName"), name, TSmUtil::String}};
    if (QFileInfo(uninstallerPath()).isFile())
        values.push_back({QStringLiteral("UninstallString"), uninstallerPath(), TSmUtil::ExpandString});
    values.insert(values.end(), {{QStringLiteral("DisplayIcon"), path + QLatin1Char('/') + software->exeName,
                                  TSmUtil::String},
                                 {QStringLiteral("DisplayVersion"), software->version, TSmUtil::String},
                                 {QStringLiteral("InstallLocation"), path, TSmUtil::String},
                                 {QStringLiteral("NoModify"), QStringLiteral("1"), TSmUtil::Dword},
                                 {QStringLiteral("NoRepair"), QStringLiteral("1"), TSmUtil::Dword},
                                 {QStringLiteral("URLInfoAbout"), MakerWebAddress, TSmUtil::String},
                                 {QStringLiteral("HelpLink"), MakerWebAddress, TSmUtil::String}});
    if (!TSmUtil::WriteUninstallValues(name, values))
        throw InstallerError(InstallerError::Kind::General,
                             QStringLiteral("unable to write the removal entry of %1").arg(name));
}

void TSoftwareUpdate::failAfterCommit() {
    setOutcome(Outcome::Failed);
    // The files that are in place stay recorded for the uninstaller.
    if (info->softwareType == 1) return;
    software->version = QStringLiteral("-1");
    try {
        software->Save();
    } catch (const std::exception& error) {
        Log(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        return;
    }
    // The removal entry, where there is one, tells the same version as the
    // software file.
    if (QFileInfo(TSmUtil::UninstallEntryFile(software->name)).isFile())
        TSmUtil::WriteUninstallValue(software->name, QStringLiteral("DisplayVersion"), software->version,
                                     TSmUtil::String);
}

// The staged copies of a run that did not succeed serve nothing, also where
// it failed after its commit point (what it installed is in place by then).
// Only what the run made goes, its staging folder, then the folders above it
// it made, deepest first: an earlier run's staged copies stay.
void TSoftwareUpdate::removeStaging() {
    if (!payloadStaging.isEmpty()) TSmUtil::DeleteDirTree(payloadStaging, software->installPath);
    payloadStaging.clear();
    for (auto folder = stagedFolders.crbegin(); folder != stagedFolders.crend(); ++folder)
        TSmUtil::RemoveEmptyFolder(*folder, software->installPath);
}

// The payload the run installed from stays staged as its version's, in
// place of an earlier staging of the same version.
void TSoftwareUpdate::keepStaging() {
    QString error;
    if (!HFileIO::MoveOver(payloadStaging, versionFolder(), software->installPath, &error)) {
        Log(QStringLiteral("Error: ") + error);
        fail();
        setOutcome(Outcome::Failed);
        return;
    }
    payloadStaging.clear();
}
