#include "startmenu.h"

#include "desktopentry.h"
#include "folderhandle.h"
#include "hfileio.h"
#include "hpath.h"
#include "hutils.h"
#include "smutil.h"
#include "software.h"
#include "userfilework.h"

#include <QFileInfo>
#include <QRegularExpression>

const QString TStartMenu::Section = QStringLiteral("startmenu");

namespace {
QString itemKey(const char* field, int n) {
    return QStringLiteral("Item%1%2").arg(QLatin1String(field)).arg(n);
}

// The Programs folder whose entries are in folder, by the folder's text:
// the one the menu works in, or either one of this system; empty when it
// lies in none of them. Entries are removed only below it.
QString menuFolderHolding(const QString& folder, const QString& programsFolder) {
    const FolderEnvironment environment = FolderEnvironment::Current();
    for (const QString& programs : {programsFolder, HFile::SpecialFolderPath(HFile::Programs, environment),
                                    HFile::SpecialFolderPath(HFile::CommonPrograms, environment)})
        if (TPlace::RelativeTo(folder, programs)) return programs;
    return QString();
}
} // namespace

TStartMenu::TStartMenu(const QString& fileName) : ini(fileName) {
    const TIniText text = ini.Load();
    root = text.ReadString(Section, QStringLiteral("root"), QStringLiteral("-"));
    enabled = text.ReadBool(Section, QStringLiteral("enable"), false);
    programsFolder = HFile::GetSpecialFolder(HFile::Programs);
    const QString unset = QStringLiteral("-");
    for (int n = 0;; ++n) {
        TLink link;
        link.startDir = text.ReadString(Section, itemKey("StartDir", n), unset);
        if (link.startDir == unset) break;
        link.name = text.ReadString(Section, itemKey("Name", n), unset);
        link.target = text.ReadString(Section, itemKey("Target", n), unset);
        link.iconPath = text.ReadString(Section, itemKey("IconPath", n), unset);
        link.iconIndex = text.ReadInteger(Section, itemKey("IconIndex", n), 0);
        links.append(link);
    }
}

void TStartMenu::SetIniFile(const QString& fileName) {
    ini = TIniFile(fileName);
    Save();
}

void TStartMenu::Save() {
    static const QRegularExpression itemKeyPattern(
        QStringLiteral("^Item(StartDir|Name|Target|IconPath|IconIndex)\\d+$"),
        QRegularExpression::CaseInsensitiveOption);
    TIniText text = ini.Load();
    text.SetValue(Section, QStringLiteral("enable"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    text.SetValue(Section, QStringLiteral("root"), root);
    // Every stored entry goes, also those behind a gap in the numbering.
    for (const QString& key : text.Keys(Section))
        if (itemKeyPattern.match(key).hasMatch()) text.DeleteKey(Section, key);
    if (enabled) {
        for (int n = 0; n < links.size(); ++n) {
            const TLink& link = links.at(n);
            text.SetValue(Section, itemKey("StartDir", n), link.startDir);
            text.SetValue(Section, itemKey("Name", n), link.name);
            text.SetValue(Section, itemKey("Target", n), link.target);
            text.SetValue(Section, itemKey("IconPath", n), link.iconPath);
            text.SetValue(Section, itemKey("IconIndex", n), QString::number(link.iconIndex));
        }
    }
    ini.Store(text);
}

void TStartMenu::AddLink(const QString& startDir, const QString& name, const QString& target,
                         const QString& iconPath, int iconIndex) {
    links.append({startDir, name, target, iconPath, iconIndex});
    Save();
}

QStringList TStartMenu::CreateLinks() {
    QStringList failures;
    for (const TLink& link : links) {
        if (makeFolder(link.startDir, &failures)) CreateShortcut(link, &failures);
    }
    return failures;
}

bool TStartMenu::makeFolder(const QString& folder, QStringList* failures) const {
    const std::optional<TUserAccount> user = TUserFileWork::OwnerOf(folder);
    if (!user) return HFileIO::MakeDirs(folder, programsFolder);
    if (!HPath::LeadsInside(folder, programsFolder)) return false;
    TUserFileWork work(*user);
    work.MakeFolder(folder);
    return work.Run(failures);
}

bool TStartMenu::CreateShortcut(const TLink& link, QStringList* failures) {
    if (!HDesktopEntry::IsValid(link) || !QFileInfo::exists(link.target)) return false;
    const QString file = HDesktopEntry::FileName(link);
    const QByteArray text = HDesktopEntry::Text(link, product);
    if (const std::optional<TUserAccount> user = TUserFileWork::OwnerOf(link.startDir)) {
        TUserFileWork work(*user);
        work.WriteFile(file, text);
        return work.Run(failures);
    }
    return HFileIO::WriteAtomically(file, text, HFileIO::PlainFile, nullptr, programsFolder);
}

QStringList TStartMenu::DeleteLinks() {
    QStringList failures;
    for (const TLink& link : links) {
        if (!HDesktopEntry::IsValid(link)) continue;
        const QString file = HDesktopEntry::FileName(link);
        if (const std::optional<TUserAccount> user = TUserFileWork::OwnerOf(link.startDir)) {
            TUserFileWork work(*user);
            work.RemoveFile(file);
            work.RemoveEmptyFolder(link.startDir);
            work.Run(&failures);
        } else {
            const QString base = menuFolderHolding(link.startDir, programsFolder);
            if (base.isEmpty()) continue;
            HFileIO::RemoveFile(file, base);
            TSmUtil::RemoveEmptyFolder(link.startDir, base);
        }
        if (ProgramsFolderOf(QFileInfo(link.startDir).path()))
            TSoftware::RemoveEmptyVendorFolder(link.startDir, &failures);
    }
    return failures;
}

QString TStartMenu::FolderBelow(const QString& programsFolder, const QString& field) {
    QString relative = field;
    while (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')) || relative.endsWith(QLatin1Char('\\')))
        relative.chop(1);
    if (relative.isEmpty()) return programsFolder;
    // The entries are made and removed below the Programs folder on handles
    // that follow no link: a folder of the field that is a link is refused
    // here already, as is one that leads outside. A Programs folder that is
    // not there yet (a user's who never had menu entries) holds no link; the
    // first entry makes it.
    const QString folder = HPath::ConfinedFolder(programsFolder, relative);
    const QFileInfo programs(programsFolder);
    const bool noProgramsFolderYet = !programs.exists() && !programs.isSymLink();
    if (folder.isEmpty() || (!noProgramsFolderYet && !HFileIO::IsLinkFreeWay(folder, programsFolder)))
        return QString();
    return folder;
}

void TStartMenu::SetRoot(const QString& folder) {
    root = folder;
    for (TLink& link : links)
        link.startDir = folder;
}

TStartMenu TStartMenu::InProgramsFolders(QVector<TLink>* leftAlone) const {
    TStartMenu menu = *this;
    menu.links.clear();
    for (const TLink& link : links) {
        if (ProgramsFolderOf(link.startDir))
            menu.links.append(link);
        else if (leftAlone)
            leftAlone->append(link);
    }
    return menu;
}

std::optional<int> TStartMenu::ProgramsFolderOf(const QString& folder) {
    const QString resolved = HPath::ResolveExisting(folder);
    for (int csidl : {HFile::Programs, HFile::CommonPrograms}) {
        const QString programs = HPath::ResolveExisting(HFile::GetSpecialFolder(csidl));
        if (resolved != programs && HPath::IsInside(resolved, programs)) return csidl;
    }
    return std::nullopt;
}
