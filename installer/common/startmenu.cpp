#include "startmenu.h"

#include "desktopentry.h"
#include "hfileio.h"
#include "hpath.h"
#include "hutils.h"
#include "smutil.h"
#include "software.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QString TStartMenu::Section = QStringLiteral("startmenu");

namespace {
QString itemKey(const char* field, int n) {
    return QStringLiteral("Item%1%2").arg(QLatin1String(field)).arg(n);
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

void TStartMenu::CreateLinks() {
    for (const TLink& link : links) {
        if (HUser::MakeDirsFor(link.startDir, owner, programsFolder)) CreateShortcut(link);
    }
}

bool TStartMenu::CreateShortcut(const TLink& link) {
    if (!HDesktopEntry::IsValid(link) || !QFileInfo::exists(link.target)) return false;
    const QString file = HDesktopEntry::FileName(link);
    if (!HFileIO::WriteAtomically(file, HDesktopEntry::Text(link, product), HFileIO::PlainFile)) return false;
    return !owner || HUser::GiveTo(file, *owner);
}

void TStartMenu::DeleteLinks() {
    for (const TLink& link : links) {
        if (!HDesktopEntry::IsValid(link)) continue;
        const QString file = HDesktopEntry::FileName(link);
        if (QFileInfo(file).exists() || QFileInfo(file).isSymLink()) QFile::remove(file);
        if (TSmUtil::IsDirEmpty(link.startDir)) QDir().rmdir(link.startDir);
        if (ProgramsFolderOf(QFileInfo(link.startDir).path()))
            TSoftware::RemoveEmptyVendorFolder(link.startDir);
    }
}

QString TStartMenu::FolderBelow(const QString& programsFolder, const QString& field) {
    QString relative = field;
    while (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')) || relative.endsWith(QLatin1Char('\\')))
        relative.chop(1);
    // The folder's own name is followed too: the entries are written inside it.
    return relative.isEmpty() ? programsFolder : HPath::ConfinedFolder(programsFolder, relative);
}

void TStartMenu::SetRoot(const QString& folder) {
    root = folder;
    for (TLink& link : links)
        link.startDir = folder;
}

TStartMenu TStartMenu::LinksIn(int csidl) const {
    TStartMenu menu = *this;
    menu.programsFolder = HFile::GetSpecialFolder(csidl);
    menu.owner = OwnerOf(menu.programsFolder);
    menu.links.clear();
    for (const TLink& link : links)
        if (ProgramsFolderOf(link.startDir) == csidl) menu.links.append(link);
    return menu;
}

std::optional<TUserAccount> TStartMenu::OwnerOf(const QString& programsFolder) {
    if (programsFolder != HFile::GetSpecialFolder(HFile::Programs)) return std::nullopt;
    return HUser::InvokingUser();
}

std::optional<int> TStartMenu::ProgramsFolderOf(const QString& folder) {
    const QString resolved = HPath::ResolveExisting(QDir::cleanPath(folder));
    for (int csidl : {HFile::Programs, HFile::CommonPrograms}) {
        const QString programs = HPath::ResolveExisting(HFile::GetSpecialFolder(csidl));
        if (resolved != programs && HPath::IsInside(resolved, programs)) return csidl;
    }
    return std::nullopt;
}
