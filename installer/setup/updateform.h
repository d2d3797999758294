#pragma once
// Tupdate_form: the window of setup. It proposes the install folder, the
// start-menu folder and the language, shows the package's description and
// release notes, starts the install worker on one job and collects the run's
// outcome once a second.

#include "installjob.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TTranslator;
class Ui_update_form;

class Tupdate_form : public QWidget {
    Q_OBJECT

  public:
    // programFolder is the package folder: setupdata/ and swdata/ lie in it.
    explicit Tupdate_form(const QString& programFolder, QWidget* parent = nullptr);
    ~Tupdate_form() override;

    // False when the package folder has no usable setup.local: the user has
    // been told, and the program ends without showing the window.
    bool packageFound() const { return packageUsable; }

    // Picks a folder; an empty text when the user cancels. Tests answer here.
    using FolderBrowser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& root)>;
    static void setFolderBrowser(FolderBrowser browser);

    // The job the window works on; absent only when the package is unusable.
    TInstallJob* job() const { return currentJob.get(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void installPath_editExit();
    void select_btnClick();
    void selectStartMenu_btnClick();
    void startMenu_chkbxClick();
    void language_comboChange();
    void TntLabel1DblClick();
    void cancel_btnClick();
    void start_btnClick();
    void finish_timerTimer();

  private:
    void FormCreate();
    void PrepareSession();
    void TranslateCaptions();
    void fitCaptions();

    QString packageFile() const;
    QString packageName() const;
    // why: see TSmUtil::MayWriteUninstallEntry.
    bool rightsTestPasses(QString* why) const;
    bool choicesAreValid(const QString& path);
    bool acceptInstallFolder(const QString& path);
    void setStartControlsEnabled(bool enabled);
    void setChoiceControlsEnabled(bool enabled);
    void log(const QString& line);
    int selectedLanguage() const;
    void collectOutcome();
    void tellFailure();
    void tellMenuEntriesLeft();
    bool tellMenuFoldersNotSynced();
    void offerStart();

    Ui_update_form* ui = nullptr;
    TTranslator* translator = nullptr;
    std::unique_ptr<TInstallJob> currentJob;
    QTimer finish_timer;
    const QString programFolder;
    // The package's setup.local, read once when the window starts: its
    // name and every job's model and package information come from it.
    TIniText package;
    bool packageUsable = false;
    bool runInProgress = false;
    bool closeAfterRun = false;
    // Where Start made the install folder: the folder that was there.
    QString installFolderMadeBelow;
};
