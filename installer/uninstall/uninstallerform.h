#pragma once
// Tuninstaller_form: the window of uninstall. It finds the installation
// through launcher.ini in the folder above its own, shows its name and
// version and removes it: removal entry, uninstall programs, installed
// files, staged versions, menu entries and, on request, the whole folder.

#include "startmenu.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class TInfoFile;
class TInstallationLock;
class TSoftware;
class TTranslator;
class Ui_uninstaller_form;

class Tuninstaller_form : public QWidget {
    Q_OBJECT

  public:
    // programFolder is the uninstaller's own folder, <install>/uninstall.
    explicit Tuninstaller_form(const QString& programFolder, QWidget* parent = nullptr);
    ~Tuninstaller_form() override;

    // No installation was found (the user has been told): the window closes
    // as soon as it is shown.
    bool closeOnShow() const { return nothingToRemove; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void cancel_btnClick();
    void language_comboChange();
    void TntLabel2DblClick();
    void uninstall_btnClick();

  private:
    void FormCreate();
    bool LoadSoftwareInfo(const QString& path, QString* refusal);
    bool readRecord(const QString& path, QString* refusal);
    void TranslateCaptions();
    void fitCaptions();

    QString text(const char* key, const char* english) const;
    void log(const QString& line);
    void showLog();
    // A recorded file that may still be in place after the removal, and why.
    struct TFileLeft {
        QString entry;
        QString path;
        QString why;
        bool removed = false; // removed, but the removal may not be on the disk
    };
    void runUninstallPrograms();
    QVector<TFileLeft> deleteInstalledFiles();
    void keepRecordOf(const QVector<TFileLeft>& files, const QVector<TLinkLeft>& entries);
    QString listed(const QStringList& names) const;
    QVector<TFileLeft> deleteAllBut(const QSet<QByteArray>& kept);
    QVector<TFileLeft> filesThatStayIn(const QString& folder, const QSet<QByteArray>& kept);
    void removeRecords(bool allFiles, TInstallationLock* lock);
    void syncWhatIsLeftOfTheInstallFolder();
    QVector<TLinkLeft> deleteMenuEntries();
    int filesNotInstalled() const;
    bool allFilesConfirmed();
    void setRemoving(bool on);

    Ui_uninstaller_form* ui = nullptr;
    TTranslator* translator = nullptr;
    std::unique_ptr<TSoftware> software;
    std::unique_ptr<TInfoFile> info;
    const QString programFolder;
    const QString installFolder;
    QString softwareFile;
    QByteArray recordBytes; // the software file as read for the removal
    int languageLabelLeft = 0;
    bool nothingToRemove = false;
    bool removing = false;
    // Logged and not yet in the window, and since when the window shows
    // the newest lines.
    QStringList unshownLines;
    QElapsedTimer sinceShown;
    // Removals of this run that may not have reached the disk, each with
    // why: the run does not say it has finished.
    QStringList removalsNotOnDisk;
};
