/*
 * Holds what one INI file records of an installed program and writes changes back to it. The
 * constructor fills the members from one loaded text, with defaults for what is missing. Save and
 * SetIniFile write members through compose, which leaves out the file list; AddFile, RecordFiles
 * and RemoveFile store that list themselves, under keys numbered from 0 without a gap. Composed
 * and WriteFilesTo only work on a text, so a caller can put both into one store.
 */
#include "software.h"

#include "hfileio.h"
#include "hpath.h"
#include "hutils.h"
#include "smutil.h"
#include "userfilework.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QString TSoftware::NoPath = QStringLiteral("error: no Path");
const QString TSoftware::VendorFolder = QStringLiteral("Hovrik");
const QString TSoftware::DefaultName = QStringLiteral("unknown");

namespace {
const QString softwareSection = QStringLiteral("software");
const QString localSection = QStringLiteral("localVersion");
const QString descriptionSection = QStringLiteral("description");
const QString proxySection = QStringLiteral("proxy");

QString fileKey(int n) {
    return QStringLiteral("fileName%1").arg(n);
}
QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// Loads the file once and hands the text on, so the start menu and the other members are read from
// the same state of it.
TSoftware::TSoftware(const QString& fileName) : TSoftware(fileName, TIniFile(fileName).Load()) {}

TSoftware::TSoftware(const QString& fileName, const TIniText& text)
    : startMenu(fileName, text), fileName(fileName), ini(fileName) {
    version = text.ReadString(localSection, QStringLiteral("version"), QStringLiteral("0"));
    installPath = text.ReadString(localSection, QStringLiteral("installPath"), QStringLiteral("-"));
    serverVersion = text.ReadString(softwareSection, QStringLiteral("serverVersion"), QStringLiteral("0"));
    exeName = text.ReadString(softwareSection, QStringLiteral("exename"), QStringLiteral("-"));
    name = text.ReadString(softwareSection, QStringLiteral("Name"), DefaultName);
    infoFile = text.ReadString(softwareSection, QStringLiteral("infoFile"), NoPath);
    infoFileV2 = text.ReadString(softwareSection, QStringLiteral("infoFileV2"), NoPath);
    setupVersion = text.ReadBool(softwareSection, QStringLiteral("setupVersion"), false);
    softwareType = text.ReadInteger(softwareSection, QStringLiteral("softwaretype"), 0);
    language = text.ReadString(localSection, QStringLiteral("language"), QString());
    descriptions = HLanguageLines::Read(text, descriptionSection);

    proxyEnabled = text.ReadBool(proxySection, QStringLiteral("enabled"), false);
    proxy.basicAuthentication = text.ReadBool(proxySection, QStringLiteral("basicAuthentication"), true);
    proxy.server = text.ReadString(proxySection, QStringLiteral("server"), QString());
    proxy.port = text.ReadInteger(proxySection, QStringLiteral("port"), 0);
    proxy.username = text.ReadString(proxySection, QStringLiteral("username"), QString());
    proxy.password = text.ReadString(proxySection, QStringLiteral("password"), QString());

    // Needs the name read above. With the name "Foo" and no installPath, the folder becomes
    // /Hovrik/Foo below the program files folder; a "-" in the file counts as unset just like a
    // missing key.
    const QString defaultFolder = QLatin1Char('/') + VendorFolder + QLatin1Char('/') + name;
    if (installPath == QLatin1String("-"))
        installPath = HFile::GetSpecialFolder(HFile::ProgramFiles) + defaultFolder;
    if (startMenu.root == QLatin1String("-"))
        startMenu.SetRoot(HFile::GetSpecialFolder(HFile::Programs) + defaultFolder);

    const QString finished = QStringLiteral("finished");
    for (int n = 0;; ++n) {
        // A missing key reads as "finished" and ends the list: with fileName0, fileName1 and
        // fileName3 in the file, only the first two are read.
        const QString file = text.ReadString(localSection, fileKey(n), finished);
        if (file == finished) break;
        files << file;
    }
}

void TSoftware::SetIniFile(const QString& fileName) {
    BindTo(fileName);
    // The file may already exist: its text is loaded first and keeps the keys that compose does
    // not set. The list in files is not written here.
    TIniText text = ini.Load();
    compose(text, true);
    ini.Store(text);
}

void TSoftware::BindTo(const QString& fileName) {
    // The start menu is bound to the file separately, so both must move together, or the two would
    // work on different files.
    ini = TIniFile(fileName);
    startMenu.BindTo(fileName);
}

void TSoftware::Save() {
    ini.Store(Composed());
}

TIniText TSoftware::Composed() const {
    TIniText text = ini.Load();
    // A file without sections gets them in the order SetIniFile gives a
    // new file, the start menu's first.
    compose(text, text.Sections().isEmpty());
    return text;
}

// A missing section is added at the end: the start menu's before the
// others' or after them.
void TSoftware::compose(TIniText& text, bool startMenuFirst) const {
    if (startMenuFirst) startMenu.WriteTo(text);
    // The order of these lines decides the order in which missing sections are added: software
    // first, then localVersion, description and proxy.
    text.SetValue(softwareSection, QStringLiteral("Name"), name);
    text.SetValue(localSection, QStringLiteral("version"), version);
    text.SetValue(localSection, QStringLiteral("installPath"), installPath);
    text.SetValue(localSection, QStringLiteral("language"), language);
    text.SetValue(softwareSection, QStringLiteral("exename"), exeName);
    text.SetValue(softwareSection, QStringLiteral("infoFile"), infoFile);
    text.SetValue(softwareSection, QStringLiteral("infoFileV2"), infoFileV2);
    text.SetValue(softwareSection, QStringLiteral("setupVersion"), flag(setupVersion));
    text.SetValue(softwareSection, QStringLiteral("softwaretype"), QString::number(softwareType));
    for (const TLanguageLines& description : descriptions)
        text.SetValue(descriptionSection, description.language, HLanguageLines::Join(description.lines));
    text.SetValue(proxySection, QStringLiteral("enabled"), flag(proxyEnabled));
    text.SetValue(proxySection, QStringLiteral("basicAuthentication"), flag(proxy.basicAuthentication));
    text.SetValue(proxySection, QStringLiteral("server"), proxy.server);
    text.SetValue(proxySection, QStringLiteral("port"), QString::number(proxy.port));
    text.SetValue(proxySection, QStringLiteral("username"), proxy.username);
    if (!startMenuFirst) startMenu.WriteTo(text);
}

void TSoftware::AddFile(const QString& path) {
    files << path;
    // The list has grown already, so the third file is written as fileName2.
    ini.WriteString(localSection, fileKey(files.size() - 1), path);
}

void TSoftware::RecordFiles(const QStringList& paths) {
    files = paths;
    TIniText text = ini.Load();
    WriteFilesTo(text);
    ini.Store(text);
}

void TSoftware::WriteFilesTo(TIniText& text) const {
    static const QRegularExpression fileKeyPattern(QStringLiteral("^fileName\\d+$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // Old keys go first: if five files were recorded and three are now, a leftover fileName3 and
    // fileName4 would be read as installed files again.
    text.DeleteKeys(localSection, [](const QString& key) { return fileKeyPattern.match(key).hasMatch(); });
    for (int n = 0; n < files.size(); ++n)
        text.SetValue(localSection, fileKey(n), files.at(n));
}

bool TSoftware::RemoveFile(const QString& path) {
    // Names that differ in case only are two files.
    const int k = files.indexOf(path);
    if (k < 0) return false;
    QString relative = files.at(k);
    // A path recorded as "/sub/a.dat" is joined as "sub/a.dat". One that ConfinedJoin refuses
    // gives false, and the list and the disk stay as they are.
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    const QString file = HPath::ConfinedJoin(installPath, relative);
    if (file.isEmpty()) return false;

    // Removed on handles below the install folder: a link on the way leaves
    // the file where it is.
    HFileIO::RemoveFile(file, installPath);
    // Comes after the file's removal, since the file may have been the last thing in the folder.
    // Passing installPath as the limit keeps the install folder itself.
    TSmUtil::RemoveEmptyFolder(QFileInfo(file).path(), installPath);
    // The reader stops at the first missing number: the entries after it
    // move up, in one rewrite.
    QStringList rest = files;
    // With a, b and c recorded, removing b leaves fileName0 for a and fileName1 for c.
    rest.removeAt(k);
    RecordFiles(rest);
    return true;
}

QStringList TSoftware::GetDescription(const QString& language) const {
    return HLanguageLines::Find(descriptions, language);
}

bool TSoftware::RemoveEmptyVendorFolder(const QString& removed, QStringList* failures) {
    if (HFileIO::IsThere(removed)) return false;
    const QString maker = QFileInfo(removed).path();
    const QFileInfo makerInfo(maker);
    // Only a parent with the vendor's name is taken, so one chosen freely, such as /opt/tools for
    // /opt/tools/Foo, stays.
    if (makerInfo.fileName() != VendorFolder || !makerInfo.isDir()) return false;
    // Where InMenuOf gives a work object, the removal is carried out by Run, which also gets
    // failures; otherwise it is done directly and failures stays untouched.
    if (std::optional<TUserFileWork> work = TUserFileWork::InMenuOf(maker)) {
        work->RemoveEmptyFolder(maker);
        return work->Run(failures);
    }
    return TSmUtil::RemoveEmptyFolder(maker);
}
