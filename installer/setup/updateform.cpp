#include "updateform.h"

#include "hfileio.h"
#include "hpath.h"
#include "httpclient.h"
#include "huser.h"
#include "hutils.h"
#include "installationlock.h"
#include "installererror.h"
#include "msgdialog.h"
#include "runleftovers.h"
#include "smutil.h"
#include "translator.h"
#include "ui_updateform.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {

QString launcherFile(const QString& folder) {
    return folder + "/launcher.ini";
}

QString browseForFolder(QWidget* parent, const QString& caption, const QString& root) {
    return QFileDialog::getExistingDirectory(parent, caption, root, QFileDialog::ShowDirsOnly);
}

Tupdate_form::FolderBrowser& folderBrowser() {
    static Tupdate_form::FolderBrowser browser = browseForFolder;
    return browser;
}

// The rest of path below folder ("/Hovrik/Demo"), or nothing when path does
// not lie below it.
std::optional<QString> pathBelow(const QString& path, const QString& folder) {
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    if (cleanPath == cleanFolder) return QString();
    const QString prefix = cleanFolder.endsWith('/') ? cleanFolder : cleanFolder + '/';
    if (!cleanPath.startsWith(prefix)) return std::nullopt;
    return cleanPath.mid(prefix.size() - 1);
}

struct StartMenuPlace {
    QString field;
    bool allUsers = false;
};

// A start-menu folder as the field shows it: below whichever Programs folder
// really holds it, which also tells the radio buttons whose menu it is.
std::optional<StartMenuPlace> startMenuPlace(const QString& folder) {
    if (auto rest = pathBelow(folder, HFile::GetSpecialFolder(HFile::Programs)))
        return StartMenuPlace{*rest, false};
    if (auto rest = pathBelow(folder, HFile::GetSpecialFolder(HFile::CommonPrograms)))
        return StartMenuPlace{*rest, true};
    return std::nullopt;
}

// A name from the package as a box can show it: control characters
// written out, a long one cut.
QString shownName(const QString& name) {
    constexpr int shown = 60;
    QString text;
    for (const QChar c : name.left(shown))
        text += c.category() == QChar::Other_Control
                    ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                    : QString(c);
    return name.size() > shown ? text + QStringLiteral("...") : text;
}

// Links resolved, as far as the path exists.
QString resolvedFolder(const QString& path) {
    return HPath::ResolveExisting(QDir(path).absolutePath());
}

// Everything in a folder, hidden entries and links included.
QFileInfoList entriesOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A folder itself, no link to one.
bool isFolder(const QFileInfo& entry) {
    return !entry.isSymLink() && entry.isDir();
}

// What an uninstall leaves without "All Files": the uninstaller and its
// language files, which this run puts there anew.
bool holdsOnlyUninstallerFiles(const QString& folder) {
    for (const QFileInfo& file : entriesOf(folder))
        if (file.isSymLink() || !file.isFile() || (file.fileName() != "uninstall" && file.suffix() != "lang"))
            return false;
    return true;
}

// What a run killed as it staged leaves in versions/: folders of its staged
// copies, which this run's sweep clears.
bool holdsOnlyKilledStagings(const QString& folder) {
    for (const QFileInfo& entry : entriesOf(folder))
        if (!isFolder(entry) || !entry.fileName().startsWith(TRunLeftovers::StagingStem)) return false;
    return true;
}

// Nothing but the folder uninstall/ an uninstall leaves, the folder
// versions/ with what a killed run left there and the lock file of a killed
// run.
bool holdsOnlyWhatRunsLeave(const QString& folder) {
    for (const QFileInfo& entry : entriesOf(folder)) {
        const QString name = entry.fileName();
        const bool lockFile =
            name == TInstallationLock::FileName && entry.isFile() && !entry.isSymLink() && entry.size() == 0;
        const bool left =
            lockFile ||
            (isFolder(entry) && ((name == "uninstall" && holdsOnlyUninstallerFiles(entry.filePath())) ||
                                 (name == "versions" && holdsOnlyKilledStagings(entry.filePath()))));
        if (!left) return false;
    }
    return true;
}

} // namespace

Tupdate_form::Tupdate_form(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(new Ui_update_form), programFolder(QDir::cleanPath(programFolder)) {
    ui->setupUi(this);
    setFixedSize(size());
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // Until the package has been read the path field looks like a caption.
    QPalette face = ui->installPath_edit->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    ui->installPath_edit->setPalette(face);
    ui->language_combo->setEditText("language_combo");
    fitCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    finish_timer.setInterval(1000);
    connect(&finish_timer, &QTimer::timeout, this, &Tupdate_form::finish_timerTimer);
    connect(ui->select_btn, &QPushButton::clicked, this, &Tupdate_form::select_btnClick);
    connect(ui->selectStartMenu_btn, &QPushButton::clicked, this, &Tupdate_form::selectStartMenu_btnClick);
    connect(ui->startMenu_chkbx, &QCheckBox::toggled, this, &Tupdate_form::startMenu_chkbxClick);
    connect(ui->cancel_btn, &QPushButton::clicked, this, &Tupdate_form::cancel_btnClick);
    connect(ui->start_btn, &QPushButton::clicked, this, &Tupdate_form::start_btnClick);
    // Choosing an entry and typing into the field both change the language.
    connect(ui->language_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Tupdate_form::language_comboChange);
    connect(ui->language_combo, &QComboBox::editTextChanged, this, &Tupdate_form::language_comboChange);
    ui->TntLabel1->installEventFilter(this);
    ui->installPath_edit->installEventFilter(this);

    FormCreate();
}

Tupdate_form::~Tupdate_form() {
    finish_timer.stop();
    // The worker lets a run in progress end and still hands over its lines.
    currentJob.reset();
    delete ui;
}

void Tupdate_form::setFolderBrowser(FolderBrowser browser) {
    folderBrowser() = browser ? std::move(browser) : browseForFolder;
}

QString Tupdate_form::packageFile() const {
    return programFolder + "/setupdata/setup.local";
}

QString Tupdate_form::packageName() const {
    return package.ReadString("software", "Name", TSoftware::DefaultName);
}

void Tupdate_form::FormCreate() {
    translator = TTranslator::GetInstance();
    translator->SetFolder(programFolder + "/setupdata/");
    // Read as every package file is: a plain file, no link followed, and
    // once, whatever is looked up in it later.
    HFileIO::Found found = HFileIO::Found::Nothing;
    qint64 size = -1;
    const std::optional<QByteArray> bytes = HFileIO::ReadPlainFile(packageFile(), &found, nullptr, &size);
    package = bytes ? TIniText::FromBytes(*bytes) : TIniText();
    // The name becomes a folder and the removal entry's file name.
    if (!bytes || !HPath::IsSafeSegment(packageName())) {
        QString message = translator->Translate(
            "setupInformationFails", "Setup-Information is not valid. Please download the File again.");
        if (!bytes) qWarning("setup: %s", qPrintable(HFileIO::NotReadText(packageFile(), found, size)));
        if (!bytes && HFileIO::IsTooLarge(size))
            message += "\n" + HFileIO::TooLargeText(
                                  packageFile(), size,
                                  translator->Translate(HFileIO::TooLargeKey, HFileIO::TooLargeForm));
        TmsgDialog::ShowMessageDialog(message, TMsgKind::information, {TMsgButton::ok});
        return;
    }
    packageUsable = true;

    ui->installPath_edit->setText(HFile::GetSpecialFolder(HFile::ProgramFiles) + "/" +
                                  TSoftware::VendorFolder + "/" + packageName());
    PrepareSession();
    ui->log_memo->clear();
    ui->select_btn->setEnabled(true);
    ui->installPath_edit->setEnabled(true);
    ui->installPath_edit->setPalette(QPalette());

    {
        const QSignalBlocker blocker(ui->language_combo);
        QComboBox* combo = ui->language_combo;
        for (const TLanguageItem& language : translator->languages)
            combo->addItem(language.text, language.key);
        for (const TLanguageLines& description : currentJob->Software().descriptions)
            if (combo->findText(description.language, Qt::MatchFixedString) < 0)
                combo->addItem(description.language);
        int index = combo->findText(currentJob->Software().language, Qt::MatchFixedString);
        if (index < 0 && combo->count() > 0) index = 0;
        if (index >= 0) combo->setCurrentIndex(index);
    }

    ui->log_memo->clear();
    ui->selectStartMenu_btn->setEnabled(true);
    ui->startMenu_chkbx->setEnabled(true);
    ui->startMenu_chkbx->setChecked(true);
    startMenu_chkbxClick();
    setStartControlsEnabled(true);

    if (currentJob->Info().setupVersion) {
        ui->startMenu_chkbx->setChecked(false);
        for (QWidget* w :
             {static_cast<QWidget*>(ui->startMenu_chkbx), static_cast<QWidget*>(ui->startMenu_edit),
              static_cast<QWidget*>(ui->selectStartMenu_btn)})
            w->hide();
        const QString installPath = currentJob->Software().installPath;
        if (!installPath.contains("_Installer")) {
            ui->installPath_edit->setText(installPath + "_Installer");
            PrepareSession();
        }
    }
    language_comboChange();
}

void Tupdate_form::PrepareSession() {
    const QString path = ui->installPath_edit->text();
    currentJob.reset();
    // Another product's installation is never taken over as an update of
    // this one; Start refuses its folder.
    const QString named = TIniFile(launcherFile(path)).ReadString("software", "Name", packageName());
    currentJob = std::make_unique<TInstallJob>(programFolder, package, path, named == packageName());
    TSoftware& software = currentJob->Software();
    if (currentJob->UpdateMode())
        setWindowTitle(translator->Translate("update", "Update"));
    else
        setWindowTitle(translator->Translate("installation", "Installation") + " -- " + software.name + " " +
                       software.serverVersion);
    // A batch in one append: a line at a time would cost the window more
    // than the run's work.
    currentJob->Worker().log = [this](const QStringList& lines) { log(lines.join('\n')); };
    // From the commit point on the run goes to its end: nothing to cancel.
    connect(&currentJob->Worker(), &TSoftwareUpdate::commitPointPassed, this,
            [this] { ui->cancel_btn->setEnabled(false); });

    // A root the software file names shows below its Programs folder, with
    // its radio button; a root the file leaves open is the default folder.
    const std::optional<StartMenuPlace> place =
        currentJob->MenuRootStored() ? startMenuPlace(software.startMenu.root) : std::nullopt;
    if (place) {
        ui->startMenu_edit->setText(place->field);
        (place->allUsers ? ui->allUser_rdio : ui->currentUser_rdio)->setChecked(true);
    } else {
        ui->startMenu_edit->setText("/" + TSoftware::VendorFolder + "/" + software.name);
    }
}

void Tupdate_form::TranslateCaptions() {
    const auto text = [this](const char* key, const char* english) {
        return translator->Translate(key, english);
    };
    ui->TntLabel1->setText(text("installPath", "Install-Path") + ":");
    ui->startMenu_chkbx->setText(text("createStartmenuEntriesIn", "Create Startmenu-Entries in") + ":");
    ui->TntLabel2->setText(text("language", "Language"));
    ui->select_btn->setText(text("select", "Select"));
    ui->selectStartMenu_btn->setText(text("select", "Select"));
    ui->cancel_btn->setText(text("cancel", "Cancel"));
    ui->start_btn->setText(text("start", "Start"));
    ui->currentUser_rdio->setText(text("currentUser", "Current User"));
    ui->allUser_rdio->setText(text("allUser", "All User"));
    fitCaptions();
}

// Labels take the size of their text, and a check box or radio button grows
// when its text needs more room than the form gives it.
void Tupdate_form::fitCaptions() {
    for (QLabel* label : {ui->TntLabel1, ui->TntLabel2})
        label->adjustSize();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->startMenu_chkbx),
                                    static_cast<QAbstractButton*>(ui->currentUser_rdio),
                                    static_cast<QAbstractButton*>(ui->allUser_rdio)})
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
}

int Tupdate_form::selectedLanguage() const {
    const QComboBox* combo = ui->language_combo;
    const int index = combo->currentIndex();
    // Text typed into the field selects no entry.
    if (index < 0 || combo->currentText() != combo->itemText(index)) return -1;
    return index;
}

void Tupdate_form::language_comboChange() {
    if (!currentJob) return;
    ui->log_memo->clear();
    TSoftware& software = currentJob->Software();
    const TInfoFile& info = currentJob->Info();
    const int index = selectedLanguage();
    software.language = index >= 0 ? ui->language_combo->itemText(index) : QString();
    if (!info.descriptions.isEmpty()) {
        log(translator->Translate("software", "Software") + " " + software.name);
        for (const QString& line : software.GetDescription(software.language))
            log(line);
        log(QString());
    }
    log(translator->Translate("releaseNotes", "Release-Notes") + " " + info.serverVersion + " :");
    for (const QString& line : info.GetReleaseNotes(software.language))
        log(line);
    log(QString());
    // Language files offered in the package that were not read, by name.
    for (const QString& refusal : translator->refused)
        log(refusal);
    // The description is read from its first line.
    ui->log_memo->moveCursor(QTextCursor::Start);
    if (index < 0) return;
    const QVariant file = ui->language_combo->itemData(index);
    if (!file.isValid()) return;
    translator->SetLanguage(file.toString());
    TranslateCaptions();
}

void Tupdate_form::installPath_editExit() {
    // Disabling the field at Start moves the focus too: that is no new folder.
    if (!ui->installPath_edit->isEnabled() || runInProgress) return;
    PrepareSession();
}

void Tupdate_form::select_btnClick() {
    const QString chosen = folderBrowser()(
        this, translator->Translate("selectInstallDir", "Select the Install-Directory"), QString());
    if (!chosen.isEmpty()) {
        QString folder = QDir::cleanPath(chosen);
        if (folder == "/") folder.clear();
        QString path = folder + "/" + currentJob->Software().name;
        if (currentJob->Info().setupVersion) path += "_Installer";
        ui->installPath_edit->setText(path);
    }
    PrepareSession();
}

void Tupdate_form::selectStartMenu_btnClick() {
    const QString chosen =
        folderBrowser()(this, translator->Translate("selectStartMenuDir", "Select the Startmenu-Directory"),
                        currentJob->Software().startMenu.programsFolder);
    if (chosen.isEmpty()) return;
    // Menu entries only work below one of the two Programs folders.
    if (const std::optional<StartMenuPlace> place = startMenuPlace(chosen)) {
        ui->startMenu_edit->setText(place->field);
        (place->allUsers ? ui->allUser_rdio : ui->currentUser_rdio)->setChecked(true);
    }
}

void Tupdate_form::startMenu_chkbxClick() {
    const bool on = ui->startMenu_chkbx->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(ui->startMenu_edit), static_cast<QWidget*>(ui->selectStartMenu_btn),
          static_cast<QWidget*>(ui->currentUser_rdio), static_cast<QWidget*>(ui->allUser_rdio)})
        w->setEnabled(on);
}

void Tupdate_form::TntLabel1DblClick() {
    log("Uninstaller Version: 1.2");
}

void Tupdate_form::cancel_btnClick() {
    if (runInProgress)
        currentJob->Worker().SetRunning(false);
    else
        close();
}

void Tupdate_form::closeEvent(QCloseEvent* event) {
    // Closing during a run is Cancel: the window closes once the run has
    // ended and its outcome has been told.
    if (runInProgress) {
        if (!closeAfterRun) {
            closeAfterRun = true;
            currentJob->Worker().SetRunning(false);
        }
        event->ignore();
        return;
    }
    event->accept();
}

bool Tupdate_form::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->TntLabel1 && event->type() == QEvent::MouseButtonDblClick) TntLabel1DblClick();
    if (watched == ui->installPath_edit && event->type() == QEvent::FocusOut) installPath_editExit();
    return QWidget::eventFilter(watched, event);
}

// The newest line stays in view, so a run's progress can be followed.
void Tupdate_form::log(const QString& line) {
    ui->log_memo->appendPlainText(line);
    ui->log_memo->moveCursor(QTextCursor::End);
}

void Tupdate_form::setStartControlsEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(ui->start_btn), static_cast<QWidget*>(ui->language_combo),
                       static_cast<QWidget*>(ui->TntLabel2)})
        w->setEnabled(enabled);
}

void Tupdate_form::setChoiceControlsEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(ui->select_btn), static_cast<QWidget*>(ui->installPath_edit),
                       static_cast<QWidget*>(ui->startMenu_chkbx), static_cast<QWidget*>(ui->startMenu_edit),
                       static_cast<QWidget*>(ui->currentUser_rdio), static_cast<QWidget*>(ui->allUser_rdio),
                       static_cast<QWidget*>(ui->selectStartMenu_btn)})
        w->setEnabled(enabled);
}

// Whether the removal store can take this software's entry. Nothing is
// written: the entry is made once, by a successful run.
bool Tupdate_form::rightsTestPasses(QString* why) const {
    return TSmUtil::MayWriteUninstallEntry(currentJob->Software().name, why);
}

// Choices that cannot work are refused before anything is made.
bool Tupdate_form::choicesAreValid(const QString& path) {
    const auto refuse = [this](const char* key, const char* english) {
        TmsgDialog::ShowMessageDialog(translator->Translate(key, english), TMsgKind::information,
                                      {TMsgButton::ok});
        return false;
    };
    // A relative path would be taken from setup's working folder.
    if (!path.isEmpty() && !QDir::isAbsolutePath(path))
        return refuse("installPathNotAbsolute",
                      "The Install-Path must be a full path, beginning with \"/\".");
    // No entries is said with the check box; an empty folder would put them
    // straight into the Programs folder, among every other program's.
    if (ui->startMenu_chkbx->isChecked() && TInstallJob::NamesNoMenuFolder(ui->startMenu_edit->text()))
        return refuse("startMenuDirEmpty",
                      "Please choose a Startmenu-Directory, or do not create Startmenu-Entries.");
    return true;
}

bool Tupdate_form::acceptInstallFolder(const QString& path) {
    const auto text = [this](const char* key, const char* english) {
        return translator->Translate(key, english);
    };
    installFolderMadeBelow.clear();
    // Before the folder is made or anything is written in it.
    std::optional<QString> refusal = TInstallJob::UnrecordableChoice(path, ui->startMenu_edit->text());
    if (!refusal && !path.isEmpty()) refusal = HFileIO::RefusalForRoot(path);
    if (refusal) {
        TmsgDialog::ShowMessageDialog(*refusal, TMsgKind::error, {TMsgButton::ok});
        return false;
    }
    if (!QFileInfo(path).isDir()) {
        const int answer = TmsgDialog::ShowMessageDialog(
            text("dirdoesNotExistsCreate", "Directory does not exists! Do you want to create it?"),
            TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes});
        if (answer != mrYes) return false;
        // The way is checked again as the folders are made: while the
        // question was open another account may have made one of them.
        const HFileIO::FolderMaking made = HFileIO::MakeInstallFolder(path);
        if (made.result == HFileIO::FolderMaking::Result::Refused) {
            TmsgDialog::ShowMessageDialog(made.why, TMsgKind::error, {TMsgButton::ok});
            return false;
        }
        if (made.result != HFileIO::FolderMaking::Result::Made) {
            TmsgDialog::ShowMessageDialog(text("failedToCreateDir", "Failed to create the Directory."),
                                          TMsgKind::information, {TMsgButton::ok});
            return false;
        }
        installFolderMadeBelow = made.madeBelow;
        return true;
    }
    if (resolvedFolder(path) == resolvedFolder(programFolder)) {
        TmsgDialog::ShowMessageDialog(
            text("InstallPathInstaller",
                 "The Install-Path has can not be the same like the Directory of the Installer!"),
            TMsgKind::information, {TMsgButton::ok});
        return false;
    }
    const QString name = packageName();
    if (TIniFile(launcherFile(path)).ReadString("software", "Name", name) != name) {
        TmsgDialog::ShowMessageDialog(
            text("otherSoftwareUsingPath",
                 "Another Software is using this Install-Path. Please choose another path."),
            TMsgKind::information, {TMsgButton::ok});
        return false;
    }
    // Other files in the folder would be the installation's from now on (and
    // "All Files in this Directory" would delete them with it).
    if (!TInstallJob::HoldsInstallation(path) && !TSmUtil::IsDirEmpty(path) &&
        !holdsOnlyWhatRunsLeave(path)) {
        const int answer = TmsgDialog::ShowMessageDialog(
            text("dirNotEmptyUseAnyway", "This Directory is not empty and holds no installation of this "
                                         "Software. Install into it anyway?"),
            TMsgKind::confirmation, {TMsgButton::no, TMsgButton::yes});
        if (answer != mrYes) return false;
    }
    return true;
}

void Tupdate_form::start_btnClick() {
    QString entryRefused;
    if (!rightsTestPasses(&entryRefused)) {
        TmsgDialog::ShowMessageDialog(
            TSmUtil::EntryRefusalText(
                entryRefused, translator->Translate(TSmUtil::RightsNeededKey, TSmUtil::RightsNeededForm)),
            TMsgKind::error, {TMsgButton::ok});
        return;
    }
    setStartControlsEnabled(false);
    const QString path = ui->installPath_edit->text();
    if (!choicesAreValid(path) || !acceptInstallFolder(path)) {
        setStartControlsEnabled(true);
        return;
    }
    setChoiceControlsEnabled(false);

    TStartChoices choices;
    choices.installPath = path;
    choices.startMenuEnabled = ui->startMenu_chkbx->isChecked();
    choices.allUsers = !ui->currentUser_rdio->isChecked();
    choices.startMenuField = ui->startMenu_edit->text();
    choices.createdBelow = installFolderMadeBelow;
    try {
        currentJob->Start(choices);
    } catch (const InstallerError& error) {
        TmsgDialog::ShowMessageDialog(error.message(), TMsgKind::error, {TMsgButton::ok});
        setChoiceControlsEnabled(true);
        startMenu_chkbxClick();
        setStartControlsEnabled(true);
        return;
    }
    runInProgress = true;
    finish_timer.start();
}

void Tupdate_form::finish_timerTimer() {
    if (!currentJob->Worker().RunEnded()) return;
    finish_timer.stop();
    // The run's last lines before what the window tells of its end.
    currentJob->Worker().DeliverLines();
    runInProgress = false;
    for (QWidget* w : {static_cast<QWidget*>(ui->select_btn), static_cast<QWidget*>(ui->installPath_edit),
                       static_cast<QWidget*>(ui->cancel_btn), static_cast<QWidget*>(ui->start_btn),
                       static_cast<QWidget*>(ui->language_combo), static_cast<QWidget*>(ui->TntLabel2),
                       static_cast<QWidget*>(ui->startMenu_chkbx), static_cast<QWidget*>(ui->startMenu_edit),
                       static_cast<QWidget*>(ui->currentUser_rdio), static_cast<QWidget*>(ui->allUser_rdio)})
        w->setEnabled(true);
    collectOutcome();
}

void Tupdate_form::collectOutcome() {
    const auto tell = [this](const char* key, const char* english) {
        TmsgDialog::ShowMessageDialog(translator->Translate(key, english), TMsgKind::information,
                                      {TMsgButton::ok});
    };
    switch (currentJob->Worker().outcome()) {
    case TSoftwareUpdate::Outcome::Success:
        currentJob->Settle();
        tellMenuEntriesLeft();
        // A run whose menu changes may not last has not finished them.
        if (!tellMenuFoldersNotSynced()) offerStart();
        closeAfterRun = false;
        close();
        return;
    case TSoftwareUpdate::Outcome::Aborted:
        tell("downloadAborted", "Download aborted!");
        currentJob->Settle();
        break;
    case TSoftwareUpdate::Outcome::Failed:
    case TSoftwareUpdate::Outcome::None:
        currentJob->Settle();
        tellMenuEntriesLeft();
        tellFailure();
        break;
    }
    if (closeAfterRun) close();
}

// A run that failed says so as an error, naming an answer too large to
// read or one that lists no files and the address that sent it. Only a run
// whose sole faults were digests that did not match is told as
// information.
void Tupdate_form::tellFailure() {
    QString message = translator->Translate("errorDownloading", "Error while Downloading!");
    const TSoftwareUpdate& worker = currentJob->Worker();
    const std::optional<InstallerError>& infoError = worker.infoError;
    const InstallerError::Kind kind = infoError ? infoError->kind() : InstallerError::Kind::General;
    if (kind == InstallerError::Kind::TooLarge)
        message += "\n" + THttpClient::TooLargeText(
                              infoError->subject(),
                              translator->Translate(THttpClient::TooLargeKey, THttpClient::TooLargeForm));
    if (kind == InstallerError::Kind::HeaderTooLarge)
        message += "\n" + THttpClient::HeaderTooLargeText(
                              infoError->subject(), translator->Translate(THttpClient::HeaderTooLargeKey,
                                                                          THttpClient::HeaderTooLargeForm));
    if (kind == InstallerError::Kind::NoFiles)
        message +=
            "\n" +
            translator->Translate("packageListsNoFiles", "The package information from %1 lists no files.")
                .arg(infoError->subject());
    if (kind == InstallerError::Kind::ShortcutName)
        message += "\n" + translator
                              ->Translate("shortcutNameRefused",
                                          "The package's shortcut \"%1\" has a name no menu entry's file can "
                                          "have: empty, \".\", \"..\", or with a \"/\", a \"\\\" or a "
                                          "control character.")
                              .arg(shownName(infoError->subject()));
    if (kind == InstallerError::Kind::UnrecordableShortcutName)
        message +=
            "\n" + translator
                       ->Translate("shortcutNameUnrecordable",
                                   "The package's shortcut \"%1\" has a name the installation's "
                                   "record cannot keep: one that begins or ends with a blank, or has "
                                   "more than %2 characters.")
                       .arg(shownName(infoError->subject()), QString::number(TIniText::MaxValueLength));
    TmsgDialog::ShowMessageDialog(
        message, worker.FailedOnDigestsAlone() ? TMsgKind::information : TMsgKind::error, {TMsgButton::ok});
}

// A run that could not make or remove a menu entry says which before it
// says how it ended; the log above names their folders.
void Tupdate_form::tellMenuEntriesLeft() {
    const QStringList entries = currentJob->Worker().MenuEntriesLeft();
    if (entries.isEmpty()) return;
    TmsgDialog::ShowMessageDialog(
        translator->Translate("startMenuEntriesLeft",
                              "These start-menu entries could not be made or removed:") +
            "\n" + TStartMenu::EntryNames(entries),
        TMsgKind::warning, {TMsgButton::ok});
}

// Names the menu folders whose sync failed, if any: whether it did.
bool Tupdate_form::tellMenuFoldersNotSynced() {
    const QStringList folders = currentJob->Worker().MenuFoldersNotSynced();
    if (folders.isEmpty()) return false;
    TmsgDialog::ShowMessageDialog(
        translator->Translate("startMenuFoldersNotSynced",
                              "These start-menu folders could not be synced to the disk: their entries "
                              "may not survive a power cut.") +
            "\n" + folders.join('\n'),
        TMsgKind::error, {TMsgButton::ok});
    return true;
}

void Tupdate_form::offerStart() {
    const TSoftware& software = currentJob->Software();
    const auto ask = [this](const char* key, const char* english) {
        return TmsgDialog::ShowMessageDialog(translator->Translate(key, english), TMsgKind::confirmation,
                                             {TMsgButton::yes, TMsgButton::no});
    };
    // What the user would run runs as that user: as root, the one who
    // started setup through sudo or pkexec. With no one known root starts
    // nothing and only tells that the run is over.
    const std::optional<TUserAccount> user = HUser::ProgramUser();
    if (!user) {
        TmsgDialog::ShowMessageDialog(translator->Translate("finished", "Finished") + ".",
                                      TMsgKind::information, {TMsgButton::ok});
        return;
    }
    // Only a program file of this installation, started without a shell.
    const QString program =
        software.exeName.isEmpty() ? QString() : HPath::ConfinedJoin(software.installPath, software.exeName);
    const QFileInfo programInfo(program);
    const bool startable =
        currentJob->Info().softwareType == 0 && !program.isEmpty() && programInfo.isFile() &&
        programInfo.isExecutable() &&
        HPath::IsInside(programInfo.canonicalFilePath(), resolvedFolder(software.installPath));
    QString error;
    if (startable) {
        if (ask("finishedStartSoftware", "Finished! Do you want to start the Software?") == mrYes &&
            !HUser::StartDetached(*user, programInfo.absoluteFilePath(), {}, &error))
            qWarning("setup: %s", qPrintable(error));
        return;
    }
    if (ask("finishedOpenDir", "Finished! Do you want to open the Install-Directoy?") != mrYes) return;
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (QFileInfo(software.installPath).isDir() && !opener.isEmpty() &&
        !HUser::StartDetached(*user, opener, {software.installPath + "/"}, &error))
        qWarning("setup: %s", qPrintable(error));
}
