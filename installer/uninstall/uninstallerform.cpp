#include "uninstallerform.h"

#include "desktopentry.h"
#include "folderhandle.h"
#include "hfileio.h"
#include "hpath.h"
#include "huser.h"
#include "hutils.h"
#include "infofile.h"
#include "installationlock.h"
#include "installedfiles.h"
#include "installererror.h"
#include "msgdialog.h"
#include "runleftovers.h"
#include "smutil.h"
#include "software.h"
#include "translator.h"
#include "ui_uninstallerform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Links resolved, as far as the path exists.
QString resolvedFolder(const QString& path) {
    return HPath::ResolveExisting(QDir(path).absolutePath());
}

} // namespace

Tuninstaller_form::Tuninstaller_form(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(new Ui_uninstaller_form), programFolder(QDir::cleanPath(programFolder)),
      installFolder(QFileInfo(QDir::cleanPath(programFolder)).path()) {
    ui->setupUi(this);
    setFixedSize(size());
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(11);
    setFont(tahoma);
    ui->language_combo->setEditText("language_combo");
    languageLabelLeft = ui->TntLabel3->x();
    fitCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(ui->cancel_btn, &QPushButton::clicked, this, &Tuninstaller_form::cancel_btnClick);
    connect(ui->uninstall_btn, &QPushButton::clicked, this, &Tuninstaller_form::uninstall_btnClick);
    connect(ui->language_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Tuninstaller_form::language_comboChange);
    connect(ui->language_combo, &QComboBox::editTextChanged, this, &Tuninstaller_form::language_comboChange);
    ui->TntLabel2->installEventFilter(this);

    FormCreate();
}

Tuninstaller_form::~Tuninstaller_form() {
    delete ui;
}

QString Tuninstaller_form::text(const char* key, const char* english) const {
    return translator->Translate(key, english);
}

void Tuninstaller_form::FormCreate() {
    nothingToRemove = false;
    ui->language_combo->show();
    ui->TntLabel3->show();
    translator = TTranslator::GetInstance();
    translator->SetFolder(programFolder + "/");
    {
        const QSignalBlocker blocker(ui->language_combo);
        for (const TLanguageItem& language : translator->languages)
            ui->language_combo->addItem(language.text, language.key);
    }

    softwareFile = installFolder + "/launcher.ini";
    QString refusal;
    if (!LoadSoftwareInfo(softwareFile, &refusal)) {
        TmsgDialog::ShowMessageDialog(refusal.isEmpty() ? QString("Uninstall-Files not found.") : refusal,
                                      TMsgKind::error, {TMsgButton::ok});
        nothingToRemove = true;
        return;
    }
    QComboBox* combo = ui->language_combo;
    {
        const QSignalBlocker blocker(combo);
        int index = combo->findText(software->language, Qt::MatchFixedString);
        if (index < 0 && combo->count() > 0) index = 0;
        if (index >= 0) combo->setCurrentIndex(index);
    }
    if (combo->count() == 0) {
        combo->clear();
        combo->hide();
        ui->TntLabel3->hide();
    }
    language_comboChange();
}

// False when there is no installation here: no software file, or one that
// records another install folder; refusal then names a software file too
// large to read.
bool Tuninstaller_form::LoadSoftwareInfo(const QString& path, QString* refusal) {
    if (!readRecord(path, refusal)) return false;
    ui->software_label->setText(software->name);
    ui->version_label->setText(software->version);
    for (QLabel* label : {ui->software_label, ui->version_label})
        label->adjustSize();
    // An update without entries keeps those it could not remove recorded.
    const bool entries = software->startMenu.enabled || !software->startMenu.links.isEmpty();
    ui->startMenu_chkbx->setEnabled(entries);
    ui->startMenu_chkbx->setChecked(entries);
    ui->log_memo->clear();
    if (software->setupVersion) {
        log(text("uninstall_Setup", "You can herewith uninstall the downloaded Setup Program."));
        log(QString());
        log(text("ProgramUninstallStartmenu", "The Software itself can only be uninstalled in "
                                              "\"Startmenu->Settings->Control Panel->Software\""));
    }
    return true;
}

// The record as it is now, read once for the model and the programs to
// run; false as for LoadSoftwareInfo.
bool Tuninstaller_form::readRecord(const QString& path, QString* refusal) {
    // A plain file, as its readers take it: a link there records nothing.
    HFileIO::Found found = HFileIO::Found::Nothing;
    qint64 size = -1;
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(path, &found, nullptr, &size);
    if (!bytes) {
        if (found == HFileIO::Found::PlainFile)
            qWarning("uninstall: %s", qPrintable(HFileIO::NotReadText(path, found, size)));
        if (found == HFileIO::Found::PlainFile && HFileIO::IsTooLarge(size))
            *refusal = HFileIO::TooLargeText(path, size, text(HFileIO::TooLargeKey, HFileIO::TooLargeForm));
        return false;
    }
    const TIniText record = TIniText::FromBytes(*bytes);
    auto read = std::make_unique<TSoftware>(path, record);
    if (resolvedFolder(read->installPath) != resolvedFolder(installFolder)) return false;
    software = std::move(read);
    recordBytes = *bytes;
    info = TInfoFile::FromIniText(record);
    return true;
}

void Tuninstaller_form::TranslateCaptions() {
    ui->TntGroupBox1->setTitle(text("software", "Software"));
    ui->TntLabel1->setText(text("name", "Name") + ":");
    ui->TntLabel2->setText(text("version", "Version") + ":");
    ui->TntLabel3->setText(text("language", "Language") + ":");
    ui->TntGroupBox2->setTitle(text("uninstall", "Uninstall"));
    ui->startMenu_chkbx->setText(text("startMenu", "Startmenu"));
    ui->configFiles_chkbx->setText(text("allFilesInDirectory", "All Files in this Directory"));
    ui->cancel_btn->setText(text("cancel", "Cancel"));
    ui->uninstall_btn->setText(text("uninstall", "Uninstall"));
    fitCaptions();
}

// Labels take the size of their text; the language label stays clear of its
// combo box. Check boxes grow when their text needs more room.
void Tuninstaller_form::fitCaptions() {
    ui->TntLabel3->move(languageLabelLeft, ui->TntLabel3->y());
    for (QLabel* label : {ui->TntLabel1, ui->TntLabel2, ui->TntLabel3})
        label->adjustSize();
    const int room = ui->language_combo->x() - 4;
    if (ui->TntLabel3->geometry().right() > room)
        ui->TntLabel3->move(room - ui->TntLabel3->width(), ui->TntLabel3->y());
    for (QCheckBox* box : {ui->startMenu_chkbx, ui->configFiles_chkbx})
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
}

void Tuninstaller_form::language_comboChange() {
    const QComboBox* combo = ui->language_combo;
    const int index = combo->currentIndex();
    // Text typed into the field selects no entry.
    if (index < 0 || combo->currentText() != combo->itemText(index)) return;
    translator->SetLanguage(combo->itemData(index).toString());
    TranslateCaptions();
}

void Tuninstaller_form::TntLabel2DblClick() {
    log("Uninstaller Version: 1.3");
}

void Tuninstaller_form::cancel_btnClick() {
    close();
}

void Tuninstaller_form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (nothingToRemove) QTimer::singleShot(0, this, &QWidget::close);
}

void Tuninstaller_form::closeEvent(QCloseEvent* event) {
    if (removing)
        event->ignore();
    else
        event->accept();
}

bool Tuninstaller_form::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->TntLabel2 && event->type() == QEvent::MouseButtonDblClick) TntLabel2DblClick();
    return QWidget::eventFilter(watched, event);
}

// While a removal goes on the newest lines show at least every tenth of a
// second, together: painting the window for each line took longer than
// removing its file.
void Tuninstaller_form::log(const QString& line) {
    unshownLines << line;
    if (!removing || !sinceShown.isValid() || sinceShown.hasExpired(100)) showLog();
}

void Tuninstaller_form::showLog() {
    if (unshownLines.isEmpty()) return;
    ui->log_memo->appendPlainText(unshownLines.join('\n'));
    unshownLines.clear();
    ui->log_memo->repaint();
    sinceShown.start();
}

void Tuninstaller_form::setRemoving(bool on) {
    if (!on) showLog();
    removing = on;
    ui->uninstall_btn->setEnabled(!on);
    ui->cancel_btn->setEnabled(!on);
}

void Tuninstaller_form::uninstall_btnClick() {
    if (!software || removing) return;
    if (const std::optional<QString> refusal = HFileIO::RefusalForRoot(installFolder)) {
        TmsgDialog::ShowMessageDialog(*refusal, TMsgKind::error, {TMsgButton::ok});
        return;
    }
    QString entryRefused;
    if (!TSmUtil::MayWriteUninstallEntry(software->name, &entryRefused)) {
        TmsgDialog::ShowMessageDialog(
            TSmUtil::EntryRefusalText(entryRefused,
                                      text(TSmUtil::RightsNeededKey, TSmUtil::RightsNeededForm)),
            TMsgKind::error, {TMsgButton::ok});
        return;
    }
    // Held to the end: no setup and no other uninstaller works on the
    // folder meanwhile, and the sweep below meets no live run's files.
    QString holder, lockError;
    bool inTheWay = false;
    std::optional<TInstallationLock> lock =
        TInstallationLock::Take(installFolder, &holder, &lockError, &inTheWay);
    if (!lock) {
        // The box is an error box already: its text does not say so again.
        if (!holder.isEmpty())
            lockError = TInstallationLock::BusyText(
                holder, text(TInstallationLock::BusyKey, TInstallationLock::BusyForm));
        else if (inTheWay)
            lockError = TInstallationLock::InTheWayText(
                lockError, installFolder,
                text(TInstallationLock::InTheWayKey, TInstallationLock::InTheWayForm));
        TmsgDialog::ShowMessageDialog(lockError, TMsgKind::error, {TMsgButton::ok});
        return;
    }
    // A run that held the folder before may have changed the record or
    // removed the installation since the window read it.
    QString refusal;
    if (!readRecord(softwareFile, &refusal)) {
        TmsgDialog::ShowMessageDialog(refusal.isEmpty() ? QString("Uninstall-Files not found.") : refusal,
                                      TMsgKind::error, {TMsgButton::ok});
        close();
        return;
    }
    setRemoving(true);
    removalsNotOnDisk.clear();
    // What an install run killed on its way left goes first: it is neither
    // the installation's nor the user's. What it kept aside goes too, and
    // nothing is put back over the uninstaller that runs.
    for (const QString& line : TRunLeftovers::Sweep(
             installFolder, {software->name, software->startMenu.links, {}, software->files}))
        log(line);
    const bool allFiles = ui->configFiles_chkbx->isChecked() && allFilesConfirmed();
    log(text("removeSoftware", "Remove Software") + "...");
    runUninstallPrograms();
    QVector<TFileLeft> filesLeft = deleteInstalledFiles();
    // What stays of the staged copies stays recorded as any file left. A
    // folder that holds a special folder is not emptied file by file either.
    const QString versions = installFolder + "/versions";
    if (!TSmUtil::DeleteDirTree(versions, installFolder) &&
        HFileIO::KindAt(versions) == HFileIO::Found::Folder && !TSmUtil::IsProtectedFolder(versions))
        filesLeft += filesThatStayIn(versions, {});
    QVector<TLinkLeft> entriesLeft;
    if (ui->startMenu_chkbx->isChecked()) {
        log(text("removeStartmenu", "Remove Startmenu") + "...");
        entriesLeft = deleteMenuEntries();
    }
    if (filesLeft.isEmpty() && entriesLeft.isEmpty() && allFiles) {
        log(text("removeConfigFiles", "Remove Config-Files") + "...");
        filesLeft = deleteAllBut({"launcher.ini", "uninstall", TInstallationLock::FileName});
    }
    if (filesLeft.isEmpty() && entriesLeft.isEmpty())
        removeRecords(allFiles, &*lock);
    else
        keepRecordOf(filesLeft, entriesLeft);
    setRemoving(false);
    close();
}

// Every file and menu entry is gone: the records go, the removal entry
// last, for until then the uninstaller can be started again from it. With
// "All Files" the uninstaller's folder goes between the two; where a file
// of it stays, the record comes back naming it, as any file left. Each
// removal reaches the disk before the next, and all before "Finished.".
void Tuninstaller_form::removeRecords(bool allFiles, TInstallationLock* lock) {
    QString error;
    const std::optional<TPlace> record = TPlace::Of(softwareFile, installFolder, &error);
    bool removed = record && record->folder.RemoveFile(record->name, &error);
    if (removed && allFiles) {
        const QVector<TFileLeft> left = deleteAllBut({TInstallationLock::FileName});
        if (!left.isEmpty()) {
            if (HFileIO::WriteAtomically(softwareFile, recordBytes, HFileIO::PlainFile, &error,
                                         installFolder)) {
                keepRecordOf(left, {});
                return;
            }
            for (const TFileLeft& file : left)
                log("Not removed: " + file.path + ": " + file.why);
            removed = false;
        }
    }
    QString why;
    if (removed && !record->folder.Sync(&why)) {
        removalsNotOnDisk << HFileIO::RemovalNotOnDiskText(softwareFile, why);
        log("Error: " + why);
    }
    removed = removed && TSmUtil::DeleteUninstallKey(software->name, &error);
    // Nothing of the installation is left: the lock's file need not keep
    // the folder.
    lock->RemoveFile();
    TSmUtil::RemoveEmptyFolder(installFolder);
    TSoftware::RemoveEmptyVendorFolder(installFolder);
    syncWhatIsLeftOfTheInstallFolder();
    if (!removed || !removalsNotOnDisk.isEmpty()) {
        QStringList reasons = removalsNotOnDisk;
        if (!removed) {
            log("Error: " + error);
            reasons.prepend(error);
        }
        showLog();
        TmsgDialog::ShowMessageDialog(
            text("uninstallNotComplete", "The uninstall is not complete: %1").arg(reasons.join('\n')),
            TMsgKind::error, {TMsgButton::ok});
        return;
    }
    log(text("finished", "Finished") + "...");
    showLog();
    TmsgDialog::ShowMessageDialog(text("finished", "Finished") + ".", TMsgKind::information,
                                  {TMsgButton::ok});
}

// The removals of the lock file, the install folder and its maker's folder
// reach the disk: the deepest folder of the install folder's way that is
// left is synced.
void Tuninstaller_form::syncWhatIsLeftOfTheInstallFolder() {
    QString removed = installFolder + '/' + TInstallationLock::FileName;
    QString folder = installFolder;
    while (HFileIO::KindAt(folder) == HFileIO::Found::Nothing && QFileInfo(folder).path() != folder) {
        removed = folder;
        folder = QFileInfo(folder).path();
    }
    QString why;
    const std::optional<TFolderHandle> left = TFolderHandle::Open(folder, false, &why);
    if (left && left->Sync(&why)) return;
    removalsNotOnDisk << HFileIO::RemovalNotOnDiskText(removed, why);
    log("Error: " + why);
}

// Removes everything in the install folder but the names kept. Returns the
// files that stay, each with why.
QVector<Tuninstaller_form::TFileLeft> Tuninstaller_form::deleteAllBut(const QSet<QByteArray>& kept) {
    QString why;
    if (TSmUtil::IsProtectedFolder(installFolder)) why = "a special folder is never emptied";
    const std::optional<TFolderHandle> folder =
        why.isEmpty() ? TPlace::Folder(installFolder, QString(), false, &why) : std::nullopt;
    const std::optional<QList<QByteArray>> names = folder ? folder->Names(&why) : std::nullopt;
    if (!names) {
        log("Error: not emptied: " + installFolder + ": " + why);
        return {};
    }
    for (const QByteArray& name : *names)
        if (!kept.contains(name)) folder->RemoveTree(name);
    return filesThatStayIn(installFolder, kept);
}

// What stays below folder (the install folder or one in it) after its
// removal, but what lies below the install folder's names kept, is tried
// once more, one by one, for the reason: the files that stay, each with why.
QVector<Tuninstaller_form::TFileLeft> Tuninstaller_form::filesThatStayIn(const QString& folder,
                                                                         const QSet<QByteArray>& kept) {
    QString why;
    QVector<TFileLeft> left;
    const QDir top(installFolder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString relative = top.relativeFilePath(entry.filePath());
        if ((entry.isDir() && !entry.isSymLink()) ||
            kept.contains(QFile::encodeName(relative.section('/', 0, 0))))
            continue;
        if (!HFileIO::RemoveFile(entry.filePath(), installFolder, &why))
            left.append({"/" + relative, entry.filePath(), why});
    }
    return left;
}

// Files or menu entries may still be in place: the record names exactly
// those, and it, the uninstaller and the removal entry stay, so that the
// next run removes the rest. Those removed where the sync of their folder
// failed are told apart: they are gone unless a power cut brings them back.
void Tuninstaller_form::keepRecordOf(const QVector<TFileLeft>& files, const QVector<TLinkLeft>& entries) {
    QStringList recorded, notRemoved, notOnDisk;
    for (const TFileLeft& file : files) {
        recorded << file.entry;
        (file.removed ? notOnDisk : notRemoved) << file.path;
        log(QString(file.removed ? "Removed, stays recorded: " : "Not removed, stays recorded: ") +
            file.path + ": " + file.why);
    }
    QStringList entriesNotRemoved, entriesNotOnDisk;
    for (const TLinkLeft& entry : entries) {
        const QString file = HDesktopEntry::FileName(entry.link);
        (entry.removed ? entriesNotOnDisk : entriesNotRemoved)
            << QFileInfo(file).fileName() + ": " + entry.why;
        log(QString(entry.removed ? "Start-menu entry removed, stays recorded: "
                                  : "Start-menu entry not removed, stays recorded: ") +
            file + ": " + entry.why);
    }
    try {
        software->files = recorded;
        TIniText record = software->IniFile().Load();
        software->WriteFilesTo(record);
        software->startMenu.WriteTo(record);
        software->IniFile().Store(record);
    } catch (const InstallerError& error) {
        log("Error: " + error.message() + ": the record still names every file and entry it named");
    }
    const QVector<QPair<QString, QStringList>> groups{
        {text("filesNotRemoved",
              "These files could not be removed. They stay recorded, and the next uninstall removes them:"),
         notRemoved},
        {text("filesRemovalNotOnDisk", "These files were removed, but their removal may not have reached the "
                                       "disk. They stay recorded, and the next uninstall removes them if "
                                       "they are back:"),
         notOnDisk},
        {text("startMenuEntriesStayRecorded", "These start-menu entries could not be removed. They stay "
                                              "recorded, and the next uninstall removes them:"),
         entriesNotRemoved},
        {text("startMenuEntriesRemovalNotOnDisk",
              "These start-menu entries were removed, but their removal may not have reached the disk. They "
              "stay recorded, and the next uninstall removes them if they are back:"),
         entriesNotOnDisk}};
    QStringList told;
    for (const auto& group : groups)
        if (!group.second.isEmpty()) told << group.first + '\n' + listed(group.second);
    showLog();
    TmsgDialog::ShowMessageDialog(told.join("\n\n"), TMsgKind::error, {TMsgButton::ok});
}

// A few names for a box, the rest counted: the log names each with why.
QString Tuninstaller_form::listed(const QStringList& names) const {
    constexpr int named = 10;
    QString list = names.mid(0, named).join('\n');
    if (names.size() > named)
        list += '\n' + text("moreInTheLog", "and %1 more, named in the log").arg(names.size() - named);
    return list;
}

// Only programs of this installation, run from the uninstaller's folder (as
// root with none of the variables root was given); the window keeps
// painting while each one runs.
void Tuninstaller_form::runUninstallPrograms() {
    const QString folder = resolvedFolder(installFolder);
    for (const QString& entry : info->startAfterUninstall) {
        const QString program = HPath::ConfinedJoin(installFolder, entry);
        const QFileInfo programInfo(program);
        if (program.isEmpty() || !programInfo.isFile() || !programInfo.isExecutable() ||
            !HPath::IsInside(programInfo.canonicalFilePath(), folder))
            continue;
        QString why;
        TSmUtil::ExecuteAndWait(
            programInfo.absoluteFilePath(), {}, programFolder, [] { QCoreApplication::processEvents(); },
            HUser::RootProgramEnvironment(), &why);
        if (!why.isEmpty()) log("Not started: " + entry + ": " + why);
    }
}

// The software file is data: an entry that leads out of the install folder
// is reported and left alone. Returns the files that may still be there:
// those that could not be removed, and those whose removal did not reach
// the disk (the sync of their folder failed): after a power cut they could
// be back. The folders the files leave go as far up as each is left empty.
QVector<Tuninstaller_form::TFileLeft> Tuninstaller_form::deleteInstalledFiles() {
    TInstalledFiles installed(installFolder);
    QVector<TFileLeft> taken; // each with why it may still be there, if it may
    for (const QString& entry : software->files) {
        const QString file = installed.PathOf(entry);
        if (file.isEmpty()) {
            log("Not inside the install folder, left alone: " + entry);
            continue;
        }
        log(text("deleteFile", "Delete File") + ": " + file);
        QString why;
        // A file whose folder is gone already is no more there either.
        if (installed.Remove(file, &why) || !HFileIO::IsThere(file)) why.clear();
        taken.append({entry, file, why});
    }
    installed.RemoveEmptiedFolders();
    // On the disk before the software file that names them goes.
    for (const QString& folder : installed.Sync())
        log("Error: cannot sync " + folder);
    QVector<TFileLeft> left;
    for (TFileLeft& file : taken) {
        if (file.why.isEmpty()) {
            const QString unsynced = installed.NotOnDisk(file.path);
            if (!unsynced.isEmpty()) {
                file.why = "its removal may not be on the disk: " + unsynced;
                file.removed = true;
            }
        }
        if (!file.why.isEmpty()) left.append(file);
    }
    return left;
}

// Only menu entries below one of the Programs folders, or below that of the
// account they record, are taken away; the others, and those whose name is
// none of a file in their folder, stay recorded while they may be in place.
// Returns the entries that may stay, which are then the menu's only links,
// as the record is to name them.
QVector<TLinkLeft> Tuninstaller_form::deleteMenuEntries() {
    QVector<TLink> outside;
    TStartMenu menu = software->startMenu.InProgramsFolders(&outside);
    const TMenuFailures failures = menu.DeleteLinks();
    for (const TMenuFailure& failure : failures)
        log("Error: " + failure.reason);
    QVector<TLinkLeft> left = menu.LinksLeft(failures);
    left += TStartMenu::StillInPlace(outside);
    // A folder removed, but not for sure on the disk: the end says so.
    for (const TMenuFailure& failure : failures)
        if (failure.entry.isEmpty() && !failure.unsynced.isEmpty()) removalsNotOnDisk << failure.reason;
    software->startMenu.links.clear();
    for (const TLinkLeft& entry : left)
        software->startMenu.links << entry.link;
    return left;
}

// Files below the install folder that the installation did not put there:
// what the program or the user wrote, and what was there before. Links are
// counted, never followed.
int Tuninstaller_form::filesNotInstalled() const {
    QSet<QString> installed{"launcher.ini", "uninstall/uninstall", TInstallationLock::FileName};
    for (const QString& entry : software->files)
        installed.insert(QDir::cleanPath(entry.startsWith('/') ? entry.mid(1) : entry));
    const QDir folder(installFolder);
    int count = 0;
    QDirIterator it(installFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isDir() && !entry.isSymLink()) continue;
        const QString relative = folder.relativeFilePath(entry.filePath());
        // Staged copies and the uninstaller's language files are the installer's too.
        const bool staged = relative.startsWith("versions/");
        const bool language = QFileInfo(relative).path() == "uninstall" && entry.suffix() == "lang";
        if (!staged && !language && !installed.contains(relative)) ++count;
    }
    return count;
}

// "All Files in this Directory" deletes what the installation did not
// install only when the user says so, once, knowing how much it is.
bool Tuninstaller_form::allFilesConfirmed() {
    const int others = filesNotInstalled();
    if (others == 0) return true;
    return TmsgDialog::ShowMessageDialog(text("deleteFilesNotInstalled",
                                              "%1 File(s) in this Directory were not installed with this "
                                              "Software. Delete them too?")
                                             .arg(others),
                                         TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes}) == mrYes;
}
