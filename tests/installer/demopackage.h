#pragma once
// A package folder as the installer reads it (setupdata/setup.local,
// setupdata/uninstall, setupdata/*.lang, swdata/...), built by the tests:
// the software Demo with sub-folders, a blank in a name, files for two
// languages and scripts that append to the file DEMO_MARKER names when the
// package is made.

#include "startmenu.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

struct PackageFile {
    QString entry; // as listed: "sub/a.dat", "read%20me.txt"
    QByteArray content;
    QString language;
    bool program = false;
};

class DemoPackage {
  public:
    DemoPackage(const QString& folder, const QString& version);

    void write() const;
    // setup.local alone, with the digests of the uninstaller and language
    // files as they are now: after a test changed them.
    void writeSetupFile() const;
    // The package information in INI form (also the body a server can give).
    QStringList infoIniLines() const;
    QStringList infoLineForm() const;
    QString swdataPath(const QString& entry) const;
    void removeFile(const QString& entry);
    static QString md5(const QByteArray& content);
    // The digest of size zero bytes, as a sparse file of that size holds them.
    static QString md5OfZeros(qint64 size);
    // A list in INI form of files that no package holds: the section's
    // header, then file<n>=d<n> and md5<n>, n from 0; about 1 MB for 18,000.
    static QStringList filesNotThere(const QString& section, int entries);

    QString folder;
    QString version;
    QString name = QStringLiteral("Demo");
    QString exeName = QStringLiteral("demo");
    QVector<PackageFile> files;
    QStringList startAfterInstall{QStringLiteral("bin/install.sh")};
    QStringList startAfterUpdate{QStringLiteral("bin/update.sh")};
    QStringList startAfterUninstall{QStringLiteral("bin/remove.sh")};
    QVector<TLink> links;
    QByteArray uninstaller = QByteArrayLiteral("#!/bin/sh\nexit 0\n"); // setupdata/uninstall
    int softwareType = 0;
    QString serverVersion;      // [general] serverVersion; the version when empty
    bool listFiles = true;      // [files] in setup.local
    bool listSetupFiles = true; // [setupdata] in setup.local
    QString infoFile;           // [software] addresses, written when set
    QString infoFileV2;
    QMap<QString, QString> listedDigests; // entry -> a digest other than the file's
    QStringList unwritten;                // listed, but not put into swdata
    QStringList extraSetupLines;          // appended to setup.local
};

// The marker file as DEMO_MARKER names it now, quoted for a script: its
// path is written into the script, since a program root starts gets none
// of the variables root was given.
QByteArray quotedMarker();
// A package script that appends word to the marker file.
QByteArray markerScript(const QByteArray& word);
