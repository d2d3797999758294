#include "installjob.h"

#include "hfileio.h"
#include "hutils.h"
#include "installererror.h"
#include "smutil.h"

#include <QDir>
#include <QFile>

namespace {
QString launcherFile(const QString& folder) {
    return folder + QStringLiteral("/launcher.ini");
}

QString packageFileIn(const QString& packageFolder) {
    return packageFolder + QStringLiteral("/setupdata/setup.local");
}
} // namespace

TInstallJob::TInstallJob(const QString& packageFolder, const QString& installPath, bool updateAllowed)
    : TInstallJob(packageFolder, TIniFile(packageFileIn(packageFolder)).Load(), installPath, updateAllowed) {}

TInstallJob::TInstallJob(const QString& packageFolder, const TIniText& package, const QString& installPath,
                         bool updateAllowed)
    : packageFolder(packageFolder), updateMode(updateAllowed && HoldsInstallation(installPath)) {
    const QString fileName = updateMode ? launcherFile(installPath) : PackageFile();
    const TIniText text = updateMode ? TIniFile(fileName).Load() : package;
    software = std::make_unique<TSoftware>(fileName, text);
    menuRootStored = text.ReadString(TStartMenu::Section, QStringLiteral("root"), QStringLiteral("-")) !=
                     QLatin1String("-");
    // A package's own fileName and Item keys name nothing that is installed
    // here, no file and no menu entry.
    if (!updateMode) {
        software->files.clear();
        software->startMenu.links.clear();
    }
    worker = std::make_unique<TSoftwareUpdate>(software.get(), packageFolder);
    worker->package = package;
    worker->info = TInfoFile::FromIniText(package);
    software->exeName = worker->info->exeName;
}

TInstallJob::~TInstallJob() {
    worker->Stop();
    Settle();
}

QString TInstallJob::PackageFile() const {
    return packageFileIn(packageFolder);
}

std::optional<QString> TInstallJob::UnrecordableChoice(const QString& installPath,
                                                       const QString& startMenuField) {
    QString why = TSoftwareUpdate::WhyNotRecordable(installPath);
    if (!why.isEmpty()) return QStringLiteral("The install folder \"%1\" %2").arg(installPath, why);
    why = TSoftwareUpdate::WhyNotRecordable(startMenuField);
    if (!why.isEmpty()) return QStringLiteral("The start-menu folder \"%1\" %2").arg(startMenuField, why);
    return std::nullopt;
}

bool TInstallJob::NamesNoMenuFolder(const QString& field) {
    for (const QChar c : field)
        if (c != QLatin1Char('/') && c != QLatin1Char('\\') && !c.isSpace()) return false;
    return true;
}

// An installation's software file is a plain file: a link planted in its
// place is neither read as one nor brought back after a failed run. It is
// looked at on its folder's handle, as it is read.
bool TInstallJob::HoldsInstallation(const QString& folder) {
    return HFileIO::KindAt(launcherFile(folder)) == HFileIO::Found::PlainFile;
}

void TInstallJob::Start(const TStartChoices& choices) {
    if (!QDir::isAbsolutePath(choices.installPath))
        throw InstallerError(
            InstallerError::Kind::General,
            QStringLiteral("The install folder \"%1\" is no full path").arg(choices.installPath));
    if (choices.startMenuEnabled && NamesNoMenuFolder(choices.startMenuField))
        throw InstallerError(InstallerError::Kind::General,
                             QStringLiteral("No start-menu folder was chosen for the menu entries"));
    QString path = QDir::cleanPath(choices.installPath);
    if (const std::optional<QString> refusal = UnrecordableChoice(path, choices.startMenuField))
        throw InstallerError(InstallerError::Kind::General, *refusal);
    // Checked again on the folder as it is now, before anything is read or
    // written: one made in a sticky folder since the window's check could
    // be another account's.
    if (const std::optional<QString> refusal = HFileIO::RefusalForRoot(path))
        throw InstallerError(InstallerError::Kind::General, *refusal);
    // Held until the run is settled: an uninstaller or another setup started
    // meanwhile leaves the folder, this run's staging included, alone.
    QString holder, lockError;
    bool inTheWay = false;
    runLock = TInstallationLock::Take(path, &holder, &lockError, &inTheWay);
    if (!runLock)
        throw InstallerError(InstallerError::Kind::General,
                             !holder.isEmpty() ? TInstallationLock::BusyText(holder)
                             : inTheWay        ? TInstallationLock::InTheWayText(lockError, path)
                                               : lockError);
    installPath = path;
    createdBelow = choices.createdBelow.isEmpty() ? QString() : QDir::cleanPath(choices.createdBelow);
    softwareFile = launcherFile(path);
    HFileIO::Found found;
    qint64 size = -1;
    previousSoftwareFile = HFileIO::ReadPlainFile(softwareFile, &found, nullptr, &size);
    if (!previousSoftwareFile && found == HFileIO::Found::PlainFile) {
        runLock.reset();
        throw InstallerError(InstallerError::Kind::IniWrite,
                             HFileIO::IsTooLarge(size)
                                 ? HFileIO::TooLargeText(softwareFile, size)
                                 : QStringLiteral("Unable to read %1").arg(softwareFile));
    }
    try {
        // The software file of this folder is written whole once the run
        // records the installation; written now it would only have to be
        // put back after a run that fails before then.
        if (software->fileName == softwareFile)
            software->installPath = path;
        else
            worker->SetInstallPath(path);
        TStartMenu& menu = software->startMenu;
        menu.enabled = choices.startMenuEnabled;
        // A Programs folder that is missing is made once entries go into it.
        const QString programs =
            HFile::GetSpecialFolder(choices.allUsers ? HFile::CommonPrograms : HFile::Programs);
        if (HFile::MayWriteOrMake(programs)) menu.programsFolder = programs;
        // Without entries an empty field chooses nothing. The recorded
        // entries keep their folders either way: the run deletes them where
        // they are, and a run that fails before that keeps them recorded
        // there.
        worker->menuFolderChoice.clear();
        if (!NamesNoMenuFolder(choices.startMenuField)) {
            menu.root = TStartMenu::RequireFolderBelow(menu.programsFolder, choices.startMenuField,
                                                       QStringLiteral("The start-menu folder"));
            worker->menuFolderChoice = choices.startMenuField;
        }
        software->BindTo(softwareFile);
        // Written only once the run records the installation; a folder in
        // its place, which no write replaces, is refused now.
        if (found == HFileIO::Found::Folder)
            throw InstallerError(InstallerError::Kind::IniWrite,
                                 QStringLiteral("Unable to write to %1").arg(softwareFile));
    } catch (const InstallerError&) {
        restoreSoftwareFile();
        runLock.reset();
        removeFoldersMadeForRun();
        throw;
    }
    settled = false;
    worker->Start();
}

TSoftwareUpdate::Outcome TInstallJob::Settle() {
    if (!worker->RunEnded()) return TSoftwareUpdate::Outcome::None;
    worker->DeliverLines();
    // The lock's file goes with the lock, before the folders made for the
    // run, which are removed only when empty.
    const bool takeBack = !settled && !worker->committed();
    if (takeBack) restoreSoftwareFile();
    settled = true;
    runLock.reset();
    if (takeBack) removeFoldersMadeForRun();
    return worker->outcome();
}

// Deepest first, as long as each is empty; the folder that was there stays.
void TInstallJob::removeFoldersMadeForRun() {
    if (!createdBelow.isEmpty()) TSmUtil::RemoveEmptyFoldersBelow(createdBelow, installPath);
}

// Only a file the run changed is put back: one it left alone is not
// written again.
void TInstallJob::restoreSoftwareFile() {
    HFileIO::Found found;
    const std::optional<QByteArray> now = HFileIO::ReadPlainFile(softwareFile, &found);
    if (previousSoftwareFile) {
        if (now != previousSoftwareFile)
            HFileIO::WriteAtomically(softwareFile, *previousSoftwareFile, HFileIO::PlainFile);
    } else if (found != HFileIO::Found::Nothing) {
        HFileIO::RemoveFile(softwareFile);
    }
}
