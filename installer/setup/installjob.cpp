#include "installjob.h"

#include "hfileio.h"
#include "huser.h"
#include "hutils.h"
#include "installererror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString launcherFile(const QString& folder) {
    return folder + QStringLiteral("/launcher.ini");
}
} // namespace

TInstallJob::TInstallJob(const QString& packageFolder, const QString& installPath, bool updateAllowed)
    : packageFolder(packageFolder),
      updateMode(updateAllowed && QFileInfo(launcherFile(installPath)).isFile()) {
    software = std::make_unique<TSoftware>(updateMode ? launcherFile(installPath) : PackageFile());
    // A package's own fileName keys name nothing that is installed here.
    if (!updateMode) software->files.clear();
    worker = std::make_unique<TSoftwareUpdate>(software.get(), packageFolder);
    worker->info = TInfoFile::FromIniFile(PackageFile());
    software->exeName = worker->info->exeName;
}

TInstallJob::~TInstallJob() {
    worker->Stop();
    Settle();
}

QString TInstallJob::PackageFile() const {
    return packageFolder + QStringLiteral("/setupdata/setup.local");
}

void TInstallJob::Start(const TStartChoices& choices) {
    QString path = QDir::cleanPath(choices.installPath);
    softwareFile = launcherFile(path);
    previousSoftwareFile.reset();
    QFile previous(softwareFile);
    if (previous.exists()) {
        if (!previous.open(QIODevice::ReadOnly))
            throw InstallerError(InstallerError::Kind::IniWrite,
                                 QStringLiteral("Unable to read %1").arg(softwareFile));
        previousSoftwareFile = previous.readAll();
    }
    try {
        worker->SetInstallPath(path);
        TStartMenu& menu = software->startMenu;
        menu.enabled = choices.startMenuEnabled;
        const QString programs =
            HFile::GetSpecialFolder(choices.allUsers ? HFile::CommonPrograms : HFile::Programs);
        if (HFile::HasAccess(HFile::GenericWrite, programs)) menu.programsFolder = programs;
        // Entries in the current user's menu are theirs, also when root
        // makes them for them.
        menu.owner = menu.programsFolder == HFile::GetSpecialFolder(HFile::Programs) ? HUser::InvokingUser()
                                                                                     : std::nullopt;
        const QString root = TStartMenu::FolderBelow(menu.programsFolder, choices.startMenuField);
        if (root.isEmpty())
            throw InstallerError(
                InstallerError::Kind::General,
                QStringLiteral("The start-menu folder \"%1\" lies outside the Programs folder")
                    .arg(choices.startMenuField));
        menu.SetRoot(root);
        for (TLink& link : worker->info->links)
            link.startDir = choices.startMenuField;
        software->SetIniFile(softwareFile);
    } catch (const InstallerError&) {
        restoreSoftwareFile();
        throw;
    }
    settled = false;
    worker->Start();
}

TSoftwareUpdate::Outcome TInstallJob::Settle() {
    if (!worker->RunEnded()) return TSoftwareUpdate::Outcome::None;
    if (!settled && !worker->committed()) restoreSoftwareFile();
    settled = true;
    return worker->outcome();
}

void TInstallJob::restoreSoftwareFile() {
    if (previousSoftwareFile)
        HFileIO::WriteAtomically(softwareFile, *previousSoftwareFile, HFileIO::PlainFile);
    else
        QFile::remove(softwareFile);
}
