#pragma once
// The software file: "setup.local" in a package describes what is to be
// installed, "launcher.ini" in an install folder records an installation.
// One layout serves both; the object holds its values and writes them back.

#include "inifile.h"
#include "languagelines.h"
#include "startmenu.h"

#include <QString>
#include <QStringList>

struct TProxySettings {
    bool basicAuthentication = true;
    QString server;
    int port = 0;
    QString username;
    // Read where the package author put it; never written by the tools.
    QString password;
};

class TSoftware {
  public:
    // Reads the file with its defaults; the file need not exist.
    explicit TSoftware(const QString& fileName);
    // The same from the file's text, read once by the caller.
    TSoftware(const QString& fileName, const TIniText& text);

    // Binds the object and its start menu to another file and writes
    // everything into it; fileName stays as it was.
    void SetIniFile(const QString& fileName);
    // The same without writing: the next Save writes everything there, in
    // the order SetIniFile would have.
    void BindTo(const QString& fileName);
    // Writes every value except serverVersion, the installed files and the
    // proxy password, in one rewrite of the file.
    void Save();
    // The file's text with what Save writes put in; nothing is stored.
    TIniText Composed() const;
    // Appends an installed file ("/sub/a.dat") and stores it at once.
    void AddFile(const QString& path);
    // Records exactly these installed files, in one rewrite of the file:
    // a run records thousands at once. The keys of an earlier list go, also
    // those behind a gap in it.
    void RecordFiles(const QStringList& paths);
    // The installed files into text, which is not stored.
    void WriteFilesTo(TIniText& text) const;
    // Deletes an installed file, its folder when left empty, its key and its
    // entry. False, with nothing changed, for a path that is not recorded or
    // would lie outside the install folder.
    bool RemoveFile(const QString& path);
    QStringList GetDescription(const QString& language) const;

    // Removes the maker's folder above a folder that was taken away, when
    // that left it empty (never a link, never a folder that still holds
    // something); in the menu folder of the user root works for, a process
    // of theirs removes it, and what it could not do goes to failures. True
    // when it was removed.
    static bool RemoveEmptyVendorFolder(const QString& removed, QStringList* failures = nullptr);

    const TIniFile& IniFile() const { return ini; }

    QString name;
    QString serverVersion;
    QString exeName;
    QString infoFile;
    QString infoFileV2;
    bool setupVersion = false;
    int softwareType = 0;
    QString version;     // "0" nothing installed, "-1" a failed run
    QString installPath; // without a trailing "/"
    QString language;
    QStringList files; // installed files, each "/" + path relative to installPath
    TLanguageTexts descriptions;
    bool proxyEnabled = false;
    TProxySettings proxy;
    TStartMenu startMenu;
    const QString fileName;

    static const QString NoPath;       // "error: no Path": no address set
    static const QString VendorFolder; // "Hovrik"
    // The name of a software file without one; the window proposes its
    // folder under the same name, so that a second run finds it as its own.
    static const QString DefaultName; // "unknown"

  private:
    void compose(TIniText& text, bool startMenuFirst) const;

    TIniFile ini;
};
