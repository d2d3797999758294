#pragma once
// A package information file: version, program, start lists, texts per
// language, payload files with their digests and shortcuts, in INI form or in
// the older line form. The caller fills lines, then parses the form it expects.

#include "inifile.h"
#include "languagelines.h"
#include "startmenu.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

struct TDownloadFile {
    QString file;     // relative to the payload folder, "/" between folders, "%20" for a blank
    QString md5;      // 32 upper-case hexadecimal digits
    QString language; // "" or "-": every language
    quint8 fileType = 0;
    QString localPath; // set by the install run: "/" + path relative to the install folder
};

class TInfoFile {
  public:
    TInfoFile(const QString& infoFile, const QString& infoFileV2)
        : infoFile(infoFile), infoFileV2(infoFileV2) {}

    // Asked between the entries of every list a parse reads.
    using StopCheck = std::function<bool()>;

    // Both parse lines in memory. ParseLines throws a Parse InstallerError for
    // a shortcut cut short or an icon index that is no number; what was read
    // before stays. Once stopped() says so, either throws a Stopped
    // InstallerError.
    void ParseIni(const StopCheck& stopped = {});
    // The same over a text already parsed; lines stay as they are.
    void ParseIni(const TIniText& text, const StopCheck& stopped = {});
    void ParseLines(const StopCheck& stopped = {});
    QStringList GetReleaseNotes(const QString& language) const;
    // A local file in INI form ("setup.local", "launcher.ini"), read and
    // parsed; a missing file gives the defaults, and so does anything but a
    // plain file there (a link is not followed).
    static std::unique_ptr<TInfoFile> FromIniFile(const QString& path);
    // The same from the file's text, read once by the caller.
    static std::unique_ptr<TInfoFile> FromIniText(const TIniText& text);

    const QString infoFile;
    const QString infoFileV2;
    QStringList lines;
    QString serverVersion;
    bool setupVersion = false;
    QString exeName;
    int softwareType = 0;
    QStringList startAfterInstall;
    QStringList startAfterUpdate;
    QStringList startAfterUninstall;
    TLanguageTexts descriptions;
    TLanguageTexts releaseNotes;
    QVector<TDownloadFile> files;
    // The installer's own files that go into the install folder (the
    // uninstaller and the language files), by their names in "setupdata",
    // with their digests: section [setupdata], keys as in [files].
    QVector<TDownloadFile> setupFiles;
    QVector<TLink> links;
};
