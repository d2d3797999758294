/*
 * Builds a small software package on disk: program files under swdata, and an uninstaller,
 * language files and the description setup.local under setupdata. The constructor fills the lists
 * of files and links, and the same lists are rendered either as ini sections or as plain lines.
 * Digests are computed whenever text is rendered, so a change to a member shows in the next
 * rendering. write() puts the files out first and the description last, because the description
 * takes the digests of the setupdata files from the disk.
 */
#include "demopackage.h"

#include "sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The quotes keep a path with spaces one word for the shell, so the value itself must not contain
// a single quote.
QByteArray quotedMarker() {
    return "'" + qgetenv("DEMO_MARKER") + "'";
}

// Appends, so the marker file collects the words in the order the scripts ran. The path becomes
// part of the script's text, so DEMO_MARKER must be set before a DemoPackage is constructed.
QByteArray markerScript(const QByteArray& word) {
    return "#!/bin/sh\necho " + word + " >> " + quotedMarker() + "\n";
}

DemoPackage::DemoPackage(const QString& folder, const QString& version) : folder(folder), version(version) {
    // The position in this list is the number in the keys file0, md50 and so on. Only sub/a.dat
    // contains the version, so with the same marker two versions of the package differ in the
    // digest of that one file.
    files = {
        {QStringLiteral("demo"), "#!/bin/sh\nexit 0\n", QString(), true},
        {QStringLiteral("sub/a.dat"), "alpha " + version.toUtf8(), QString(), false},
        {QStringLiteral("sub/deep/b.dat"), "beta", QStringLiteral("-"), false},
        {QStringLiteral("read%20me.txt"), "read me", QString(), false},
        {QStringLiteral("lang/English.txt"), "Hello", QStringLiteral("English"), false},
        {QStringLiteral("lang/Deutsch.txt"), "Hallo", QStringLiteral("Deutsch"), false},
        {QStringLiteral("bin/install.sh"), markerScript("install"), QString(), true},
        {QStringLiteral("bin/update.sh"), markerScript("update"), QString(), true},
        {QStringLiteral("bin/remove.sh"), markerScript("remove"), QString(), true},
        {QStringLiteral("icon.png"), "not really a picture", QString(), false},
    };
    links = {{QStringLiteral("/Hovrik/Demo"), QStringLiteral("Demo"), QStringLiteral("demo"),
              QStringLiteral("icon.png"), 0}};
}

QString DemoPackage::md5(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

// Hashes in blocks of 1 MiB, so a large size needs little memory: 2.5 MiB takes three rounds, the
// last with half a block. A size of 0 gives the digest of empty input.
QString DemoPackage::md5OfZeros(qint64 size) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 left = size; left > 0; left -= zeros.size())
        hash.addData(zeros.constData(), int(std::min<qint64>(left, zeros.size())));
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// Lists files d0, d1 and so on, which are not created here, each with the same well-formed digest.
// Two entries give five lines with the header.
QStringList DemoPackage::filesNotThere(const QString& section, int entries) {
    QStringList lines{QStringLiteral("[%1]").arg(section)};
    const QString digest = md5("not there");
    for (int n = 0; n < entries; ++n)
        lines << QStringLiteral("file%1=d%1").arg(n) << QStringLiteral("md5%1=%2").arg(n).arg(digest);
    return lines;
}

QString DemoPackage::swdataPath(const QString& entry) const {
    QString relative = entry;
    // replace() changes the string in place, hence the copy. The entry read%20me.txt ends up on
    // disk as "read me.txt".
    return folder + QStringLiteral("/swdata/") + relative.replace(QStringLiteral("%20"), QStringLiteral(" "));
}

void DemoPackage::removeFile(const QString& entry) {
    // Stepping back after a removal keeps the entry that moved into the gap from being skipped, so
    // repeated entries go as well.
    for (int i = 0; i < files.size(); ++i)
        if (files.at(i).entry == entry) files.removeAt(i--);
}

QStringList DemoPackage::infoIniLines() const {
    QStringList lines{QStringLiteral("[general]"),
                      QStringLiteral("serverVersion=") + (serverVersion.isEmpty() ? version : serverVersion),
                      QStringLiteral("exeName=") + exeName,
                      QStringLiteral("softwareType=%1").arg(softwareType)};
    // Writes the section header even for an empty list.
    const auto startList = [&lines](const char* section, const QStringList& programs) {
        lines << QStringLiteral("[%1]").arg(QLatin1String(section));
        for (int i = 0; i < programs.size(); ++i)
            lines << QStringLiteral("file%1=%2").arg(i).arg(programs.at(i));
    };
    startList("startAfterInstall", startAfterInstall);
    startList("startAfterUpdate", startAfterUpdate);
    startList("startAfterUninstall", startAfterUninstall);
    // The doubled backslash puts a backslash and an n into the text, so each description stays on
    // one line of the ini file.
    lines << QStringLiteral("[description]") << QStringLiteral("English=The demo software.\\nSecond line.\\n")
          << QStringLiteral("Deutsch=Die Demo-Software.\\n") << QStringLiteral("[releaseNotes]")
          << QStringLiteral("English=Version %1\\n").arg(version);
    if (listFiles) {
        lines << QStringLiteral("[files]");
        for (int i = 0; i < files.size(); ++i) {
            const PackageFile& file = files.at(i);
            // A digest in listedDigests wins over the real one, which lets a package list a digest
            // that its file does not match.
            lines
                << QStringLiteral("file%1=%2").arg(i).arg(file.entry)
                << QStringLiteral("md5%1=%2").arg(i).arg(listedDigests.value(file.entry, md5(file.content)));
            // Keeps the file's own number, so the numbers have gaps: the first language line of
            // the default list is language2=-.
            if (!file.language.isEmpty()) lines << QStringLiteral("language%1=%2").arg(i).arg(file.language);
        }
    }
    lines << QStringLiteral("[startmenu]");
    for (int i = 0; i < links.size(); ++i) {
        const TLink& link = links.at(i);
        lines << QStringLiteral("dir%1=%2").arg(i).arg(link.startDir)
              << QStringLiteral("name%1=%2").arg(i).arg(link.name)
              << QStringLiteral("target%1=%2").arg(i).arg(link.target)
              << QStringLiteral("iconPath%1=%2").arg(i).arg(link.iconPath)
              << QStringLiteral("iconIndex%1=%2").arg(i).arg(link.iconIndex);
    }
    return lines;
}

// This form has no keys, so a value is known by its position alone: two lines for each file and
// five for each link, with an empty line for an empty value. The order within a link differs from
// the ini form, which begins with the folder.
QStringList DemoPackage::infoLineForm() const {
    QStringList lines{version, exeName, QStringLiteral("Version %1\\n").arg(version),
                      QStringLiteral("enableSetup-not"), QStringLiteral("--files--")};
    for (const PackageFile& file : files)
        lines << file.entry << listedDigests.value(file.entry, md5(file.content));
    lines << QStringLiteral("--selif--") << QStringLiteral("--startmenu--");
    for (const TLink& link : links)
        lines << link.name << link.target << link.startDir << link.iconPath
              << QString::number(link.iconIndex);
    lines << QStringLiteral("--unemtrats--");
    return lines;
}

void DemoPackage::write() const {
    writeFile(folder + QStringLiteral("/setupdata/uninstall"), uninstaller, true);
    writeFile(folder + QStringLiteral("/setupdata/English.lang"), "languageName=English\n");
    writeFile(folder + QStringLiteral("/setupdata/Svenska.lang"), "languageName=Svenska\n");
    // An entry in unwritten stays in the lists with its digest but gets no file on disk.
    for (const PackageFile& file : files)
        if (!unwritten.contains(file.entry)) writeFile(swdataPath(file.entry), file.content, file.program);
    writeSetupFile();
}

void DemoPackage::writeSetupFile() const {
    QStringList setup{QStringLiteral("[software]"), QStringLiteral("Name=") + name,
                      QStringLiteral("serverVersion=") + version, QStringLiteral("exename=") + exeName};
    if (!infoFile.isEmpty()) setup << QStringLiteral("infoFile=") + infoFile;
    if (!infoFileV2.isEmpty()) setup << QStringLiteral("infoFileV2=") + infoFileV2;
    setup << infoIniLines();
    if (listSetupFiles) {
        const QDir setupData(folder + QStringLiteral("/setupdata"));
        // Sorted by name with the uninstaller put in front, so after write() into an empty folder
        // file0 is uninstall, file1 English.lang and file2 Svenska.lang. The pattern leaves out
        // setup.local, which therefore never lists itself.
        QStringList names = setupData.entryList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name);
        if (QFileInfo::exists(setupData.filePath(QStringLiteral("uninstall"))))
            names.prepend(QStringLiteral("uninstall"));
        setup << QStringLiteral("[setupdata]");
        for (int i = 0; i < names.size(); ++i)
            setup << QStringLiteral("file%1=%2").arg(i).arg(names.at(i))
                  << QStringLiteral("md5%1=%2").arg(i).arg(md5(readFile(setupData.filePath(names.at(i)))));
    }
    // These come last, so without a header of their own they fall into whichever section was
    // written before them.
    setup << extraSetupLines;
    writeFile(folder + QStringLiteral("/setupdata/setup.local"),
              setup.join(QLatin1Char('\n')).toUtf8() + "\n");
}
