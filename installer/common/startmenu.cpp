#include "startmenu.h"

#include "desktopentry.h"
#include "folderhandle.h"
#include "hfileio.h"
#include "hpath.h"
#include "huser.h"
#include "hutils.h"
#include "installererror.h"
#include "smutil.h"
#include "userfilework.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

// The account whose "Current User" menu this process works in.
uid_t menuUser() {
    if (const std::optional<TUserAccount> user = HUser::InvokingUser()) return user->uid;
    return ::geteuid();
}

// The "Current User" Programs folder of an account: the one this process
// works in for the account it works for, else the one below the account's
// home.
QString programsFolderOf(const TUserAccount& account) {
    FolderEnvironment environment = FolderEnvironment::Current();
    if (account.uid != menuUser()) environment = environment.WithHome(account.home);
    return HFile::SpecialFolderPath(HFile::Programs, environment);
}

// The link the user's process would refuse on its way to folder, below
// their Programs folder programs, as it walks there to make or remove
// entries; nothing when it would follow the way (what it cannot reach is
// left to the work itself).
std::optional<TUserFileWork::Failure> refusalOnTheWay(const TUserAccount& user, const QString& programs,
                                                      const QString& folder) {
    TUserFileWork look(user, programs);
    look.CheckFolder(folder);
    if (look.Run() || look.FirstFailure()->cause == TUserFileWork::Failure::Cause::Error) return std::nullopt;
    return look.FirstFailure();
}

// Whether folder lies below programs (not programs itself) once every link
// on the way of both is followed. In the menu of another account than this
// process's, a process of that account looks, as it is the one that removes
// the entries there: below programs by its text, and no link below that.
// Another account's link on its way does not make the entry any less theirs:
// the removal names it.
bool liesBelow(const QString& folder, const QString& programs,
               const std::optional<TUserAccount>& owner = std::nullopt) {
    if (owner && owner->uid != ::geteuid() && HUser::IsRoot()) {
        const std::optional<QByteArray> relative = TPlace::RelativeTo(QDir::cleanPath(folder), programs);
        if (!relative || relative->isEmpty()) return false;
        const std::optional<TUserFileWork::Failure> refused = refusalOnTheWay(*owner, programs, folder);
        return !refused || refused->cause != TUserFileWork::Failure::Cause::LinkBelow;
    }
    const QString resolved = HPath::ResolveExisting(folder);
    const QString base = HPath::ResolveExisting(programs);
    return resolved != base && HPath::IsInside(resolved, base);
}

// Who removes an entry: a process of user, or else this process on handles
// below menuFolder; refusal says why neither may.
struct EntryRemover {
    std::optional<TUserAccount> user;
    QString menuFolder; // the Programs folder that holds the entry; empty for none of this system's
    QString refusal;
    // The account, no longer known, whose menu holds the entry: its folder
    // must be that account's or root's.
    std::optional<uid_t> goneAccount = std::nullopt;
};

// The Programs folder of the "Current User" menu that holds folder below it
// by its text, whatever home that menu is in: that of an account whose home
// is not known any more. Empty where none holds it.
QString programsFolderOfAnyHome(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const FolderEnvironment environment = FolderEnvironment::Current();
    for (QString home = clean; home != QFileInfo(home).path();) {
        home = QFileInfo(home).path();
        const QString programs = HFile::SpecialFolderPath(HFile::Programs, environment.WithHome(home));
        const std::optional<QByteArray> below = TPlace::RelativeTo(clean, programs);
        if (below && !below->isEmpty()) return programs;
    }
    return QString();
}

// An account that no longer exists has no process to remove its entries,
// and none to race root in its folders: root removes them on the handles
// below the Programs folder they lie in.
EntryRemover removerOfGoneAccount(const QString& startDir, uid_t uid) {
    const QString programs = programsFolderOfAnyHome(startDir);
    if (programs.isEmpty())
        return {std::nullopt, QString(),
                QStringLiteral("no account %1 is known, and %2 lies in no account's menu folder")
                    .arg(uid)
                    .arg(startDir)};
    if (!HUser::IsRoot())
        return {std::nullopt, QString(),
                QStringLiteral("no account %1 is known: only the administrator can remove it").arg(uid)};
    return {std::nullopt, programs, QString(), uid};
}

EntryRemover removerOf(const TLink& link, const QString& programsFolder) {
    if (link.account) {
        const std::optional<TUserAccount> owner = HUser::Account(*link.account);
        if (!owner) return removerOfGoneAccount(link.startDir, *link.account);
        const QString programs = programsFolderOf(*owner);
        if (owner->uid == ::geteuid()) return {std::nullopt, programs, QString()};
        if (!HUser::IsRoot())
            return {std::nullopt, QString(),
                    QStringLiteral("it is in the menu of %1: only they or the administrator can remove it")
                        .arg(owner->name)};
        return {owner, programs, QString()};
    }
    if (const std::optional<TUserAccount> user = TUserFileWork::OwnerOf(link.startDir))
        return {user, HFile::SpecialFolderPath(HFile::Programs, FolderEnvironment::Current()), QString()};
    return {std::nullopt, menuFolderHolding(link.startDir, programsFolder), QString()};
}

// The folders that hold an entry's folder below a Programs folder, deepest
// first: those its removal may leave empty.
QStringList foldersAbove(const QString& startDir, const QString& menuFolder) {
    QStringList above;
    const QString top = QDir::cleanPath(menuFolder);
    for (QString folder = QFileInfo(QDir::cleanPath(startDir)).path();
         folder != top && HPath::IsInside(folder, top); folder = QFileInfo(folder).path())
        above << folder;
    return above;
}

// Whether the entry lies in one of the Programs folders, or in that of the
// account it records. An account that is gone keeps its entry: removing it
// tells why it stays.
bool inAMenuOfThisSystem(const TLink& link) {
    if (!link.account) return TStartMenu::ProgramsFolderOf(link.startDir).has_value();
    const std::optional<TUserAccount> owner = HUser::Account(*link.account);
    return !owner || liesBelow(link.startDir, programsFolderOf(*owner), owner);
}

// Where an entry lies as its removal goes: the account it records and its
// folder. Entries of one place are looked at and removed together.
QString placeKey(const TLink& link) {
    return (link.account ? QString::number(*link.account) : QStringLiteral("-")) + QLatin1Char('\n') +
           link.startDir;
}

// Whether nothing stands at path, a link neither: an entry whose file is
// gone is removed already. One that cannot be looked at may be there.
bool isGone(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

// Why an entry that lies in no menu folder of this system stays.
QString outsideEveryMenu(const TLink& link) {
    return QStringLiteral("%1 lies below no menu folder of this system: the entry is left where it is")
        .arg(link.startDir);
}

// Whether the link has a file to write: it is valid and its target is there.
bool hasShortcut(const TLink& link) {
    return HDesktopEntry::IsValid(link) && QFileInfo::exists(link.target);
}

// The entries one process of a user makes or removes: thousands of entries
// cost a few processes, not thousands.
constexpr int entriesAProcess = 1000;

// A folder removed whose removal may not have reached the disk, as the sync
// of the folder that held it (unsynced) failed, why.
TMenuFailure folderRemovalNotSynced(const QString& removed, const QString& unsynced, const QString& why) {
    return {QString(), HFileIO::RemovalNotOnDiskText(removed, why), unsynced};
}

// The entry files of folder go as user, by processes of theirs below
// menuFolder that take entriesAProcess each: each file on its own (what
// fails there leaves the entry), then the folder is synced and removed when
// empty, and each folder above it that this leaves empty, each removal
// synced in the folder that held it.
void deleteAsUser(const TUserAccount& user, const QString& menuFolder, const QString& folder,
                  const QStringList& above, const QStringList& files, TMenuFailures* failures) {
    for (int first = 0; first < files.size(); first += entriesAProcess) {
        const QStringList some = files.mid(first, entriesAProcess);
        const bool last = first + entriesAProcess >= files.size();
        TUserFileWork work(user, menuFolder);
        for (const QString& file : some)
            work.RemoveFile(file);
        if (last) {
            work.SyncFolder(folder);
            work.RemoveEmptyFolder(folder);
            for (const QString& parent : above)
                work.RemoveEmptyFolder(parent);
        }
        work.Run();
        for (int i = 0; i < some.size(); ++i)
            if (!work.StepError(i).isEmpty()) failures->append({some.at(i), work.StepError(i)});
        for (int i = some.size(); last && i < some.size() + 2 + above.size(); ++i) {
            if (work.StepError(i).isEmpty()) continue;
            const QString removed = i == some.size() + 1 ? folder : above.value(i - some.size() - 2);
            if (!work.StepUnsynced(i).isEmpty())
                failures->append(folderRemovalNotSynced(removed, work.StepUnsynced(i), work.StepError(i)));
            else
                failures->append({QString(), work.StepError(i), i == some.size() ? folder : QString()});
            break;
        }
    }
}

// The same by this process, on the handles of the folders below menuFolder:
// a link on the way leaves the entries where they are. The entries of an
// account that is gone go only from a folder of that account or root's.
void deleteHere(const QString& menuFolder, const QString& folder, const QStringList& files,
                std::optional<uid_t> goneAccount, TMenuFailures* failures) {
    const QString path = files.first().left(files.first().lastIndexOf(QLatin1Char('/')));
    QString why;
    std::optional<TFolderHandle> entries = TPlace::Folder(path, menuFolder, false, &why);
    const std::optional<uid_t> owner = entries && goneAccount ? entries->Owner() : std::nullopt;
    const bool notTheirs = goneAccount && entries && (!owner || (*owner != 0 && *owner != *goneAccount));
    if (notTheirs) {
        why = owner ? QStringLiteral("no account %1 is known, and %2 belongs to %3")
                          .arg(*goneAccount)
                          .arg(path, HUser::AccountText(*owner))
                    : QStringLiteral("cannot look at %1: %2").arg(path, HFileIO::ErrorText(errno));
        entries.reset();
    }
    for (const QString& file : files) {
        QString failure = why;
        if (!(entries && entries->RemoveFile(QFile::encodeName(QFileInfo(file).fileName()), &failure)) &&
            HFileIO::IsThere(file))
            failures->append({file, failure});
    }
    if (entries && !entries->Sync(&why)) failures->append({QString(), why, folder});
    // Each removal synced: a power cut brings none of the folders back.
    if (!notTheirs)
        TSmUtil::RemoveEmptyFoldersBelow(
            menuFolder, folder, menuFolder, [failures](const QString& removed, const QString& why) {
                failures->append(folderRemovalNotSynced(removed, QFileInfo(removed).path(), why));
            });
}

// Entries of the menu of the user root works for, made by one process of
// theirs below their Programs folder: each folder once, then the files of
// its entries. What could not be made is told by entry, the folder's
// failure before the file's.
class UserEntries {
  public:
    UserEntries(const TUserAccount& user, const QString& programs) : work(user, programs) {}

    bool IsFull() const { return entries.size() >= entriesAProcess; }

    // The link's folder, and its file where it can be written (a valid
    // link whose target is there).
    void Add(const TLink& link, const QString& product) {
        auto folder = folderSteps.constFind(link.startDir);
        if (folder == folderSteps.cend()) {
            folder = folderSteps.insert(link.startDir, steps++);
            work.MakeFolder(link.startDir);
        }
        Entry entry{HDesktopEntry::FileName(link), *folder, -1};
        if (hasShortcut(link)) {
            work.WriteFile(entry.file, HDesktopEntry::Text(link, product));
            entry.fileStep = steps++;
        }
        entries.append(entry);
    }

    void Make(TMenuFailures* failures) {
        work.Run();
        for (const Entry& entry : qAsConst(entries)) {
            QString failure = work.StepError(entry.folderStep);
            if (failure.isEmpty()) failure = work.StepError(entry.fileStep);
            if (!failure.isEmpty()) failures->append({entry.file, failure});
        }
    }

  private:
    struct Entry {
        QString file;
        int folderStep;
        int fileStep; // -1: nothing to write
    };
    TUserFileWork work;
    QHash<QString, int> folderSteps;
    QVector<Entry> entries;
    int steps = 0;
};
} // namespace

TStartMenu::TStartMenu(const QString& fileName) : TStartMenu(fileName, TIniFile(fileName).Load()) {}

TStartMenu::TStartMenu(const QString& fileName, const TIniText& text) : ini(fileName) {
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
        if (const std::optional<QString> uid = text.Value(Section, itemKey("Uid", n))) {
            bool number = false;
            const uint value = uid->toUInt(&number, 10);
            if (number && value != uint(uid_t(-1))) link.account = uid_t(value);
        }
        links.append(link);
    }
}

void TStartMenu::SetIniFile(const QString& fileName) {
    BindTo(fileName);
    Save();
}

void TStartMenu::Save() {
    TIniText text = ini.Load();
    WriteTo(text);
    ini.Store(text);
}

void TStartMenu::WriteTo(TIniText& text) const {
    static const QRegularExpression itemKeyPattern(
        QStringLiteral("^Item(StartDir|Name|Target|IconPath|IconIndex|Uid)\\d+$"),
        QRegularExpression::CaseInsensitiveOption);
    text.SetValue(Section, QStringLiteral("enable"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    text.SetValue(Section, QStringLiteral("root"), root);
    // Every stored entry goes, also those behind a gap in the numbering.
    text.DeleteKeys(Section, [](const QString& key) { return itemKeyPattern.match(key).hasMatch(); });
    for (int n = 0; n < links.size(); ++n) {
        const TLink& link = links.at(n);
        text.SetValue(Section, itemKey("StartDir", n), link.startDir);
        text.SetValue(Section, itemKey("Name", n), link.name);
        text.SetValue(Section, itemKey("Target", n), link.target);
        text.SetValue(Section, itemKey("IconPath", n), link.iconPath);
        text.SetValue(Section, itemKey("IconIndex", n), QString::number(link.iconIndex));
        if (link.account) text.SetValue(Section, itemKey("Uid", n), QString::number(*link.account));
    }
}

void TStartMenu::AddLink(const QString& startDir, const QString& name, const QString& target,
                         const QString& iconPath, int iconIndex, std::optional<uid_t> account) {
    links.append({startDir, name, target, iconPath, iconIndex, account});
    Save();
}

// The entries of the user root works for are made by processes of theirs,
// entriesAProcess each, following no link but theirs and root's on the way
// to their Programs folder and none below it; this process makes the others.
TMenuFailures TStartMenu::CreateLinks() {
    // A file at an entry's name before its write may be another's.
    QSet<QString> there;
    for (const TLink& link : links)
        if (HFileIO::IsThere(HDesktopEntry::FileName(link))) there.insert(HDesktopEntry::FileName(link));
    TMenuFailures failures;
    QHash<QString, std::optional<TUserAccount>> owners;
    std::optional<UserEntries> userEntries;
    for (const TLink& link : links) {
        auto owner = owners.constFind(link.startDir);
        if (owner == owners.cend())
            owner = owners.insert(link.startDir, TUserFileWork::OwnerOf(link.startDir));
        if (*owner) {
            if (!userEntries)
                userEntries.emplace(**owner,
                                    HFile::SpecialFolderPath(HFile::Programs, FolderEnvironment::Current()));
            userEntries->Add(link, product);
            if (userEntries->IsFull()) {
                userEntries->Make(&failures);
                userEntries.reset();
            }
            continue;
        }
        QString failure;
        if ((!makeFolder(link.startDir, &failure) || !writeShortcutHere(link, &failure)) &&
            !failure.isEmpty())
            failures.append({HDesktopEntry::FileName(link), failure});
    }
    if (userEntries) userEntries->Make(&failures);
    QHash<QString, const TLink*> linkOf;
    for (const TLink& link : links)
        linkOf.insert(HDesktopEntry::FileName(link), &link);
    for (TMenuFailure& failure : failures) {
        const TLink* link = linkOf.value(failure.entry);
        if (link && !there.contains(failure.entry) &&
            HFileIO::ReadPlainFile(failure.entry) == HDesktopEntry::Text(*link, product))
            failure.unsynced = link->startDir;
    }
    return failures;
}

bool TStartMenu::makeFolder(const QString& folder, QString* failure) const {
    if (HFileIO::MakeDirs(folder, programsFolder)) return true;
    *failure = QStringLiteral("cannot make the folder %1").arg(folder);
    return false;
}

bool TStartMenu::CreateShortcut(const TLink& link, QString* failure) {
    std::optional<TUserFileWork> work = TUserFileWork::InMenuOf(link.startDir);
    if (!work) return writeShortcutHere(link, failure);
    if (!hasShortcut(link)) return false;
    work->WriteFile(HDesktopEntry::FileName(link), HDesktopEntry::Text(link, product));
    return work->Run(failure);
}

// Outside the menu of the user root works for, this process writes it.
bool TStartMenu::writeShortcutHere(const TLink& link, QString* failure) const {
    if (!hasShortcut(link)) return false;
    return HFileIO::WriteAtomically(HDesktopEntry::FileName(link), HDesktopEntry::Text(link, product),
                                    HFileIO::PlainFile, failure, programsFolder);
}

// The entries of one folder go together, as one removes them: a process of
// the user removes them all, syncs their folder and removes it when that
// leaves it empty, or this process does so on the folder's handle. Only the
// folder's sync is a write to the disk: removing thousands of entries costs
// one process of the user and one sync a folder.
TMenuFailures TStartMenu::DeleteLinks() {
    struct Folder {
        EntryRemover remover;
        QString folder;
        QStringList above;
        QStringList files;
    };
    TMenuFailures failures;
    QVector<Folder> folders;
    QHash<QString, int> folderOf;
    QHash<QString, EntryRemover> removers;
    for (const TLink& link : links) {
        const QString file = HDesktopEntry::FileName(link);
        if (!HDesktopEntry::NamesAFileInItsFolder(link)) {
            if (!isGone(file))
                failures.append(
                    {file, QStringLiteral("its name \"%1\" names no file in %2: it is left where it is")
                               .arg(link.name, link.startDir)});
            continue;
        }
        const QString place = placeKey(link);
        auto remover = removers.constFind(place);
        if (remover == removers.cend()) remover = removers.insert(place, removerOf(link, programsFolder));
        if (!remover->refusal.isEmpty()) {
            if (!isGone(file)) failures.append({file, remover->refusal});
            continue;
        }
        if (remover->menuFolder.isEmpty()) {
            if (!isGone(file)) failures.append({file, outsideEveryMenu(link)});
            continue;
        }
        auto index = folderOf.constFind(place);
        if (index == folderOf.cend()) {
            index = folderOf.insert(place, folders.size());
            folders.append({*remover, link.startDir, foldersAbove(link.startDir, remover->menuFolder), {}});
        }
        folders[*index].files << file;
    }
    for (const Folder& folder : folders) {
        if (folder.remover.user)
            deleteAsUser(*folder.remover.user, folder.remover.menuFolder, folder.folder, folder.above,
                         folder.files, &failures);
        else
            deleteHere(folder.remover.menuFolder, folder.folder, folder.files, folder.remover.goneAccount,
                       &failures);
    }
    return failures;
}

// An entry in a folder whose sync failed was removed there, but may be back
// after a power cut.
QVector<TLinkLeft> TStartMenu::LinksLeft(const TMenuFailures& failures) const {
    QHash<QString, QString> failedEntries, unsyncedFolders; // each with why
    for (const TMenuFailure& failure : failures) {
        if (!failure.entry.isEmpty()) failedEntries.insert(failure.entry, failure.reason);
        if (!failure.unsynced.isEmpty()) unsyncedFolders.insert(failure.unsynced, failure.reason);
    }
    QVector<TLinkLeft> left;
    for (const TLink& link : links) {
        const auto failed = failedEntries.constFind(HDesktopEntry::FileName(link));
        if (failed != failedEntries.cend())
            left.append({link, *failed, false});
        else if (unsyncedFolders.contains(link.startDir))
            left.append({link,
                         QStringLiteral("its removal may not be on the disk: ") +
                             unsyncedFolders.value(link.startDir),
                         true});
    }
    return left;
}

QString TStartMenu::RequireFolderBelow(const QString& programsFolder, const QString& field,
                                       const QString& what) {
    QString why;
    const QString folder = FolderBelow(programsFolder, field, &why);
    if (!folder.isEmpty()) return folder;
    throw InstallerError(InstallerError::Kind::General,
                         why.isEmpty()
                             ? QStringLiteral("%1 \"%2\" lies outside the Programs folder").arg(what, field)
                             : QStringLiteral("%1 \"%2\" is refused: %3").arg(what, field, why));
}

QString TStartMenu::FolderBelow(const QString& programsFolder, const QString& field, QString* why) {
    QString relative = field;
    while (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')) || relative.endsWith(QLatin1Char('\\')))
        relative.chop(1);
    if (relative.isEmpty()) return programsFolder;
    // The user's own folders are theirs to keep where they like, through
    // links of theirs: their process, which makes the entries, looks at the
    // way as it will walk it, and only a link it would refuse refuses the
    // folder here, by name.
    if (const std::optional<TUserAccount> user = TUserFileWork::OwnerOf(programsFolder)) {
        const QString folder = HPath::JoinedBelow(programsFolder, relative);
        if (folder.isEmpty()) return QString();
        const std::optional<TUserFileWork::Failure> refused = refusalOnTheWay(*user, programsFolder, folder);
        if (!refused) return folder;
        if (why) *why = refused->reason;
        return QString();
    }
    // The entries are made and removed below the Programs folder on handles
    // that follow no link: a folder of the field that is a link is refused
    // here already, as is one that leads outside. A Programs folder that is
    // not there yet (a user's who never had menu entries) holds no link; the
    // first entry makes it.
    const QString folder = HPath::ConfinedFolder(programsFolder, relative);
    const bool noProgramsFolderYet = !HFileIO::IsThere(programsFolder);
    if (folder.isEmpty() || (!noProgramsFolderYet && !HFileIO::IsLinkFreeWay(folder, programsFolder)))
        return QString();
    return folder;
}

void TStartMenu::SetRoot(const QString& folder) {
    root = folder;
    for (TLink& link : links)
        link.startDir = folder;
}

QVector<TLinkLeft> TStartMenu::StillInPlace(const QVector<TLink>& leftAlone) {
    QVector<TLinkLeft> left;
    for (const TLink& link : leftAlone)
        if (!isGone(HDesktopEntry::FileName(link))) left.append({link, outsideEveryMenu(link), false});
    return left;
}

// Each place is looked at once, for all its entries.
TStartMenu TStartMenu::InProgramsFolders(QVector<TLink>* leftAlone) const {
    TStartMenu menu = *this;
    menu.links.clear();
    QHash<QString, bool> inAMenu;
    for (const TLink& link : links) {
        const QString place = placeKey(link);
        auto known = inAMenu.constFind(place);
        if (known == inAMenu.cend()) known = inAMenu.insert(place, inAMenuOfThisSystem(link));
        if (*known)
            menu.links.append(link);
        else if (leftAlone)
            leftAlone->append(link);
    }
    return menu;
}

std::optional<int> TStartMenu::ProgramsFolderOf(const QString& folder) {
    for (int csidl : {HFile::Programs, HFile::CommonPrograms})
        if (liesBelow(folder, HFile::GetSpecialFolder(csidl),
                      csidl == HFile::Programs ? TUserFileWork::OwnerOf(folder) : std::nullopt))
            return csidl;
    return std::nullopt;
}

std::optional<uid_t> TStartMenu::MenuAccountOf(const QString& folder) {
    const QString programs = HFile::SpecialFolderPath(HFile::Programs, FolderEnvironment::Current());
    if (!HPath::IsInside(QDir::cleanPath(folder), programs)) return std::nullopt;
    return menuUser();
}

QString TStartMenu::EntryNames(const QStringList& entries) {
    QStringList names;
    for (const QString& entry : entries)
        names << QFileInfo(entry).fileName();
    return names.join(QStringLiteral(", "));
}
