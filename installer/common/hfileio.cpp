/*
 * Turns each path into an open folder handle and a name in it (TPlace::Of), then lets the handle
 * read, write, copy, move or remove by that name, so that a check and the work after it meet the
 * same folder. Sizes, modes and digests are taken from the opened file, not from its path again.
 * The install folder is made by a walk that asks a visitor about the folders on its way; as root
 * that visitor refuses those another account could change. Failures come back as false, an empty
 * text or nothing, with the reason in error where the caller gave one.
 */
#include "hfileio.h"

#include "folderhandle.h"
#include "huser.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QVector>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {
// error may be null: a caller that does not want the reason leaves it out.
void tell(QString* error, const QString& text) {
    if (error) *error = text;
}

// Read in both directions: modeOf turns permissions into a mode, PlainFilePermissions a mode into
// permissions. The User flags of Qt have no row, so they add nothing to a mode: PlainFile comes
// out as 0400 + 0200 + 0040 + 0004 = 0644.
const std::pair<QFileDevice::Permission, mode_t> modeBits[] = {
    {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
    {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
    {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
};

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    for (const auto& bit : modeBits)
        if (permissions & bit.first) mode |= bit.second;
    return mode;
}

// The upper case is part of the contract: copyOpened compares digests as texts, so a digest in
// lower case would not match.
QString hexDigest(const QCryptographicHash& hash) {
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// "the group users (gid 100)", or the number alone for a group the system
// does not know.
QString groupText(gid_t gid) {
    // found->gr_name points into buffer, so the name is copied into the text before returning. An
    // entry too long for the buffer makes the call fail, and the number alone is told. Both values
    // go into one arg call, so a "%2" within a name is not taken for a place marker.
    group entry;
    group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("the group %1 (gid %2)")
            .arg(QString::fromLocal8Bit(found->gr_name), QString::number(gid));
    return QStringLiteral("the group gid %1").arg(gid);
}

// One entry of the list in the order the attribute stores it: 2 bytes of tag, 2 of permissions, 4
// of id. The id is a user for ACL_USER and a group for ACL_GROUP; for the other tags it names no
// account.
struct AccessEntry {
    quint16 tag;
    quint16 permissions;
    quint32 id;
};

// The folder's access list as the system keeps it beside the mode bits;
// empty when it has none beyond them.
QVector<AccessEntry> accessList(int folderFd) {
    static const char name[] = "system.posix_acl_access";
    // Asked with no buffer, the call only tells the size. An error, such as a file system without
    // access lists, counts as no list. A list that grows before the second call no longer fits, so
    // that call fails and the result is empty too.
    const ssize_t size = ::fgetxattr(folderFd, name, nullptr, 0);
    if (size <= 0) return {};
    QByteArray bytes(int(size), Qt::Uninitialized);
    const ssize_t got = ::fgetxattr(folderFd, name, bytes.data(), size_t(bytes.size()));
    const int header = int(sizeof(posix_acl_xattr_header));
    const int entrySize = int(sizeof(posix_acl_xattr_entry));
    // Only a whole list of the known version is taken apart. The header has 4 bytes and an entry
    // 8, so five entries make 44 bytes and (44 - 4) % 8 is 0; any remainder would let the loop
    // read past the end.
    if (got < header || (got - header) % entrySize != 0 ||
        qFromLittleEndian<quint32>(bytes.constData()) != POSIX_ACL_XATTR_VERSION)
        return {};
    QVector<AccessEntry> entries;
    for (int at = header; at < int(got); at += entrySize) {
        // The attribute is little-endian on every machine, hence the conversion of each field
        // instead of a cast to AccessEntry.
        const char* entry = bytes.constData() + at;
        entries.append({qFromLittleEndian<quint16>(entry), qFromLittleEndian<quint16>(entry + 2),
                        qFromLittleEndian<quint32>(entry + 4)});
    }
    return entries;
}

// "a", "b", "c" become "a, b and c"; a single name stays as it is and no names give an empty text.
QString listed(const QStringList& names) {
    if (names.size() < 2) return names.join(QString());
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// Why a folder whose group or others may write counts as one another account
// can change. With an access list the group bits of the mode are the list's
// mask: what the list grants each account says who may write.
QString writableBy(int folderFd, const struct stat& status, const QString& folder) {
    const QVector<AccessEntry> list = accessList(folderFd);
    // The mask is looked up in a pass of its own, because it limits entries that stand before it
    // in the list. Without a mask entry the full value stays and limits nothing.
    quint16 mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (const AccessEntry& entry : list)
        if (entry.tag == ACL_MASK) mask = entry.permissions;
    QStringList named;
    // The mode's group bit speaks for the group only when there is no list. With mode 0775, a mask
    // of rwx, the group at r-x and user 1000 at rwx, the bit is set though the group may not
    // write: only user 1000 is named.
    bool groupWrites = list.isEmpty() && (status.st_mode & S_IWGRP);
    for (const AccessEntry& entry : list) {
        // An entry grants writing only if the mask allows it as well. Others are not picked up
        // here, since the mode's own bit, looked at below, tells about them.
        if (!(entry.permissions & mask & ACL_WRITE)) continue;
        if (entry.tag == ACL_USER) named << HUser::AccountText(entry.id);
        if (entry.tag == ACL_GROUP) named << groupText(entry.id);
        if (entry.tag == ACL_GROUP_OBJ) groupWrites = true;
    }
    QStringList writers = named;
    if (groupWrites) writers << QStringLiteral("its group (gid %1)").arg(status.st_gid);
    if (status.st_mode & S_IWOTH) writers << QStringLiteral("others");
    if (!named.isEmpty())
        return QStringLiteral("%1 has an access list that lets %2 write in it").arg(folder, listed(writers));
    // Reached when the mask has the write bit but no entry makes use of it: the caller refuses on
    // the mode alone, so the text says only "may".
    if (writers.isEmpty())
        return QStringLiteral("%1 has an access list that may let another account write in it").arg(folder);
    return QStringLiteral("%1 is writable by %2").arg(folder, listed(writers));
}

// Shared by the check before a copy and the one after it, so both refusals read the same.
QString changedSize(const QString& file, qint64 measured, qint64 now) {
    return QStringLiteral("%1 has changed since it was measured: it had %2 bytes, now %3")
        .arg(file, QString::number(measured), QString::number(now));
}

// Passes a folder on the way that no other account can change, and tells
// why not in why for one it refuses.
TFolderHandle::VisitOpen onlyRootMayChange(QString* why) {
    // The visitor keeps the pointer, not the text, so the caller's why must outlive the walk.
    // Returning false ends the walk at this folder.
    return [why](int folderFd, const struct stat& status, const QString& reached, bool last) {
        // The owner comes first: another owner could change the mode at any time, so its present
        // bits would prove nothing.
        if (status.st_uid != 0) {
            *why = QStringLiteral("%1 belongs to %2, not to root")
                       .arg(reached, HUser::AccountText(status.st_uid));
            return false;
        }
        // The mode covers access lists too, as their mask stands in the group bits: no entry for
        // another user or group can grant writing while S_IWGRP is clear. The sticky bit keeps
        // others from replacing what is there but not from adding names, so 1777 passes on the way
        // and is refused as the last folder.
        if (!(status.st_mode & (S_IWGRP | S_IWOTH)) || (!last && (status.st_mode & S_ISVTX))) return true;
        *why = writableBy(folderFd, status, reached);
        return false;
    };
}

// Short: the message box keeps its size.
QString refusalText(const QString& why) {
    return QStringLiteral("Install-Path refused: %1.").arg(why);
}
} // namespace

// An empty why after a failed walk means that the visitor refused no folder and the walk ended for
// another reason, such as a missing folder. That counts as a refusal as well, with the walk's own
// error as its text.
std::optional<QString> HFileIO::RefusalForRoot(const QString& folder) {
    if (!HUser::IsRoot()) return std::nullopt;
    QString why;
    QString error;
    if (TFolderHandle::VisitWayOpen(folder, onlyRootMayChange(&why), &error)) return std::nullopt;
    return refusalText(why.isEmpty() ? error : why);
}

HFileIO::FolderMaking HFileIO::MakeInstallFolder(const QString& path) {
    FolderMaking outcome;
    const QString clean = QDir::cleanPath(path);
    // A path refused here keeps the result FolderMaking starts with, Failed.
    if (path.isEmpty() || !QDir::isAbsolutePath(clean)) {
        outcome.why = QStringLiteral("%1 is no full path").arg(path);
        return outcome;
    }
    QString why;
    QString error;
    int made = 0;
    const bool root = HUser::IsRoot();
    // Root's visitor runs within the walk that makes the folders, so each one is judged on its
    // handle before anything is made in it. For an ordinary user the empty visitor checks nothing.
    if (TFolderHandle::OpenMaking(clean, root ? onlyRootMayChange(&why) : TFolderHandle::VisitOpen(), &made,
                                  &error)) {
        outcome.result = FolderMaking::Result::Made;
        // Goes up one level for each folder made: with /opt/a/b and made at 2, "/opt/a/b/../.." is
        // cleaned to /opt, the deepest folder that was there before.
        if (made > 0) outcome.madeBelow = QDir::cleanPath(clean + QStringLiteral("/..").repeated(made));
        return outcome;
    }
    // A link another account made is refused on the way, not by visit.
    const std::optional<QString> refusal =
        !why.isEmpty() ? std::optional<QString>(refusalText(why)) : RefusalForRoot(clean);
    // RefusalForRoot gives nothing to a process that is not root, so an ordinary user's failure
    // ends as Failed with the walk's error.
    outcome.result = refusal ? FolderMaking::Result::Refused : FolderMaking::Result::Failed;
    outcome.why = refusal ? *refusal : error;
    return outcome;
}

// The handle is opened only to have the missing levels made, and is closed again at once. An empty
// path is refused before any walk.
bool HFileIO::MakeDirs(const QString& path, const QString& within) {
    return !path.isEmpty() && TPlace::Folder(path, within, true).has_value();
}

QString HFileIO::MakeFreshFolder(const QString& folder, const QString& stem, const QString& within,
                                 QString* error) {
    // Unlike MakeDirs this passes false: folder itself must be there already. The new folder is
    // made on the handle, and the path returned is put together from the caller's text for folder.
    const std::optional<TFolderHandle> parent = TPlace::Folder(folder, within, false, error);
    const std::optional<QByteArray> name =
        parent ? parent->MakeFreshFolder(QFile::encodeName(stem), error) : std::nullopt;
    return name ? folder + QLatin1Char('/') + QFile::decodeName(*name) : QString();
}

bool HFileIO::IsLinkFreeWay(const QString& folder, const QString& within, QString* error) {
    // Two separate questions: first by text whether folder lies below within, then on the disk
    // whether a level between them is a link. RelativeTo gives no reason, so the first refusal is
    // worded here.
    const std::optional<QByteArray> relative = TPlace::RelativeTo(folder, within);
    if (!relative) {
        tell(error, QStringLiteral("%1 does not lie below %2").arg(folder, within));
        return false;
    }
    const std::optional<TFolderHandle> base = TFolderHandle::Open(within, false, error);
    return base && base->IsLinkFreeBelow(*relative, error);
}

bool HFileIO::WriteAtomically(const QString& path, const QByteArray& bytes,
                              QFileDevice::Permissions permissions, QString* error, const QString& within) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    return place && place->folder.Write(place->name, bytes, modeOf(permissions), error);
}

bool HFileIO::WriteAtomicallyInRootsFolder(const QString& path, const QByteArray& bytes,
                                           QFileDevice::Permissions permissions, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, QString(), error);
    if (!place) return false;
    mode_t mode = modeOf(permissions);
    if (HUser::IsRoot()) {
        // Asked of the handle that the write below uses: the folder judged is the one written to,
        // even if its path leads elsewhere by then.
        if (!place->folder.IsRootsAlone()) {
            tell(error, QStringLiteral("cannot write %1: its folder is not root's alone").arg(path));
            return false;
        }
        // Takes the write bits of group and others away whatever the caller asked for: 0664
        // becomes 0644 and 0775 becomes 0755.
        mode &= ~mode_t(S_IWGRP | S_IWOTH);
    }
    return place->folder.Write(place->name, bytes, mode, error);
}

bool HFileIO::MayWriteInRootsFolder(const QString& path) {
    // True for an ordinary user without a look at the path: it says only that this rule does not
    // stand in the way, not that the write will succeed.
    if (!HUser::IsRoot()) return true;
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    return place && place->folder.IsRootsAlone();
}

namespace {
// The copy of the plain file opened as in (named source) to name in the
// folder to (named target), as HFileIO::CopyFile describes it.
bool copyOpened(const TFd& in, const QString& source, const TFolderHandle& to, const QByteArray& name,
                const QString& target, QString* error, const HFileIO::StopCheck& stopped, const QString& md5,
                qint64 size) {
    // The source is known here only by its descriptor; source and target serve the texts of
    // errors.
    struct stat status;
    if (::fstat(in.get(), &status) != 0) {
        tell(error, QStringLiteral("cannot read %1: %2").arg(source, HFileIO::ErrorText(errno)));
        return false;
    }
    // Measured on the file opened: a name swapped since is the new file's.
    if (size >= 0 && qint64(status.st_size) != size) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3")
                        .arg(source, target, changedSize(source, size, qint64(status.st_size))));
        return false;
    }
    // One execute bit is enough, whoever it is for: a source of 0700 is copied as 0755, one of
    // 0640 as 0644.
    const bool program = status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 copied = 0;
    TFolderHandle::CopyWatch watch;
    watch.stopped = stopped;
    if (size >= 0) watch.limit = size;
    // With neither digest nor size there is nothing to check, so both callbacks stay empty. They
    // hold references to the locals above, which live until Copy below has returned.
    if (!md5.isEmpty() || size >= 0) {
        watch.written = [&hash, &copied, &md5](const char* data, size_t chunk) {
            copied += qint64(chunk);
            if (!md5.isEmpty()) hash.addData(data, int(chunk));
        };
        // The last word on the copy before it takes target's place: false refuses it, and the
        // reason goes out through mismatch.
        watch.accepted = [&](QString* mismatch) {
            // Grown (or cut short) while it was read: what was copied is not
            // the file that was measured.
            if (size >= 0) {
                struct stat now;
                const bool measured = ::fstat(in.get(), &now) == 0;
                // Checks both the file's size now and the bytes counted. For a file measured at
                // 100, a size now of 150 is told as 150; if it still has 100 but only 60 were
                // copied, 60 is told. The count is also told when the file cannot be measured
                // again.
                if (!measured || qint64(now.st_size) != size || copied != size) {
                    *mismatch = changedSize(
                        source, size, measured && qint64(now.st_size) != size ? qint64(now.st_size) : copied);
                    return false;
                }
            }
            if (md5.isEmpty()) return true;
            // The digest is over the bytes handed to written, not over a second read of the
            // source, which might differ by then.
            const QString digest = hexDigest(hash);
            *mismatch = QStringLiteral("the bytes copied have the digest %1, not %2").arg(digest, md5);
            return digest == md5;
        };
    }
    QString why;
    // The mode is chosen afresh from the two fixed ones, so special bits or odd permissions of the
    // source do not reach the copy.
    if (!to.Copy(in.get(), name, modeOf(program ? HFileIO::ProgramFile : HFileIO::PlainFile), &why, watch)) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, why));
        return false;
    }
    return true;
}

// Only Nothing is told as missing. A link, a folder or a device is there, and so is called no
// plain file.
QString unreadText(const QString& source, TFolderHandle::Kind found) {
    return QStringLiteral("cannot read %1: %2")
        .arg(source, found == TFolderHandle::Kind::Nothing ? QStringLiteral("no such file")
                                                           : QStringLiteral("no plain file"));
}
} // namespace

bool HFileIO::CopyFile(const QString& source, const QString& target, QString* error, const QString& within,
                       const StopCheck& stopped, const QString& md5, qint64 size) {
    QString why;
    Found found = Found::Nothing;
    // within binds the target alone: the source is opened as a folder named without that limit. It
    // is opened first, so an unreadable source is told before the target's folder is looked at.
    const std::optional<TPlace> from = TPlace::Of(source, QString(), &why);
    const TFd in = from ? from->folder.OpenPlainFile(from->name, &found) : TFd();
    if (!in.isOpen()) {
        // Without from the folder was not reached and why tells the reason; with it the folder is
        // open, and found tells what stands at the name.
        tell(error, from ? unreadText(source, found) : QStringLiteral("cannot read %1: %2").arg(source, why));
        return false;
    }
    const std::optional<TPlace> to = TPlace::Of(target, within, &why);
    if (!to) {
        tell(error, QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, why));
        return false;
    }
    return copyOpened(in, source, to->folder, to->name, target, error, stopped, md5, size);
}

bool HFileIO::CopyFile(const TFolderHandle& from, const QByteArray& sourceName, const TFolderHandle& to,
                       const QByteArray& targetName, QString* error, const StopCheck& stopped,
                       const QString& md5, qint64 size) {
    // The path is put together for error texts only; the file is opened by its name on the handle.
    const QString source = from.PathOf(sourceName);
    Found found = Found::Nothing;
    const TFd in = from.OpenPlainFile(sourceName, &found);
    if (!in.isOpen()) {
        tell(error, unreadText(source, found));
        return false;
    }
    return copyOpened(in, source, to, targetName, to.PathOf(targetName), error, stopped, md5, size);
}

bool HFileIO::IsThere(const QString& path) {
    const QFileInfo info(path);
    // exists follows a link and so is false for a dangling one; isSymLink looks at the link itself
    // and adds that case.
    return info.exists() || info.isSymLink();
}

bool HFileIO::RemoveFile(const QString& path, const QString& within, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    return place && place->folder.RemoveFile(place->name, error);
}

bool HFileIO::MoveOver(const QString& path, const QString& target, const QString& within, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    if (!place) return false;
    // Only target's file name goes to the handle, so a target in another folder would land in
    // path's folder instead. The folders are compared as texts: two spellings of one folder count
    // as different.
    if (QFileInfo(target).path() != QFileInfo(path).path()) {
        tell(error, QStringLiteral("%1 is not in the folder of %2").arg(target, path));
        return false;
    }
    return place->folder.MoveOver(place->name, QFile::encodeName(QFileInfo(target).fileName()), error);
}

QString HFileIO::KeepAside(const QString& path, const QString& within, QString* error) {
    const std::optional<TPlace> place = TPlace::Of(path, within, error);
    // The second name is chosen by the handle. The path returned joins it to the folder of path as
    // the caller wrote it, in the form PutBack takes.
    const std::optional<QByteArray> aside =
        place ? place->folder.KeepAside(place->name, error) : std::nullopt;
    return aside ? QFileInfo(path).path() + QLatin1Char('/') + QFile::decodeName(*aside) : QString();
}

bool HFileIO::PutBack(const QString& aside, const QString& path, const QString& within) {
    const std::optional<TPlace> place = TPlace::Of(path, within);
    // Only the file name of aside is used and looked up in the folder of path, so aside must be a
    // name KeepAside gave for that same path.
    return place && place->folder.PutBack(QFile::encodeName(QFileInfo(aside).fileName()), place->name);
}

std::optional<QByteArray> HFileIO::ReadPlainFile(const QString& path, Found* found, bool* program,
                                                 qint64* size) {
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    // Kept in a local since the caller's found may be null, and starting at Nothing, which is then
    // the answer when the folder cannot be reached.
    Found seen = Found::Nothing;
    const TFd fd = place ? place->folder.OpenPlainFile(place->name, &seen) : TFd();
    if (found) *found = seen;
    struct stat status;
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    // Both are filled before the size is judged, so a caller can name the size of a file refused
    // as too large.
    if (program) *program = status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    if (size) *size = qint64(status.st_size);
    // Measured on the file opened, before a byte of it is held: a large
    // (even sparse) file in a package would otherwise take the memory.
    if (IsTooLarge(qint64(status.st_size))) return std::nullopt;
    // Told after the checks and before the first byte: a file refused by its measured size is not
    // reported as read.
    TDiskSteps::Tell(TDiskStep::Kind::FileRead, path);
    QByteArray content;
    // One byte more than allowed is asked for. A file of exactly 67108864 bytes is still accepted,
    // while byte 67108865 shows that it grew past the bound, and the reading goes no further.
    const int failure = ReadChunksUpTo(fd.get(), MaxWholeRead + 1, [&content](const char* data, size_t got) {
        content.append(data, int(got));
        return true;
    });
    // Grown past the bound since it was measured: not read either, and
    // named with the size it has now (at least what was read of it).
    if (IsTooLarge(content.size())) {
        // The larger of the two numbers is told: the file may have shrunk again since, and a size
        // below the bound would contradict the refusal.
        if (size)
            *size = ::fstat(fd.get(), &status) == 0 ? std::max(qint64(status.st_size), qint64(content.size()))
                                                    : content.size();
        return std::nullopt;
    }
    // Part of a file is not handed out after a read error. found then says PlainFile, for which
    // NotReadText, given a size within the bound, writes "cannot read".
    if (failure != 0) return std::nullopt;
    return content;
}

std::optional<qint64> HFileIO::PlainFileSize(const QString& path, Found* found) {
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    const TFd fd = place ? place->folder.OpenPlainFile(place->name, found) : TFd();
    // With no folder reached OpenPlainFile was not called, so found is filled here.
    if (!place && found) *found = Found::Nothing;
    struct stat status;
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    return qint64(status.st_size);
}

std::optional<QFileDevice::Permissions> HFileIO::PlainFilePermissions(const QString& path) {
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    const TFd fd = place ? place->folder.OpenPlainFile(place->name) : TFd();
    struct stat status;
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    // Only the nine bits of modeBits are carried over. The User flags are not set, so the result
    // for a file of 0644 is not equal to PlainFile, which has them; compare single flags or use
    // HasExecuteBit.
    QFileDevice::Permissions permissions;
    for (const auto& bit : modeBits)
        if (status.st_mode & bit.second) permissions |= bit.first;
    return permissions;
}

HFileIO::Found HFileIO::KindAt(const QString& path) {
    const std::optional<TPlace> place = TPlace::Of(path, QString());
    // Nothing stands for two cases here, an empty place and a folder that could not be reached; a
    // caller cannot tell them apart.
    return place ? place->folder.KindOf(place->name) : Found::Nothing;
}

QString HFileIO::TooLargeText(const QString& path, qint64 size, const QString& form) {
    // form must hold %1, %2 and %3 for path, size and bound. One arg call fills all three, so a
    // percent sign within the path does no harm.
    return form.arg(path, QString::number(size), QString::number(MaxWholeRead));
}

QString HFileIO::NotReadText(const QString& path, Found found, qint64 size) {
    switch (found) {
    case Found::Link:
        return QStringLiteral("%1 is a link: not read").arg(path);
    case Found::Nothing:
        return QStringLiteral("%1 is not there").arg(path);
    case Found::Folder:
        return QStringLiteral("%1 is a folder: not read").arg(path);
    case Found::Other:
        return QStringLiteral("%1 is no plain file: not read").arg(path);
    case Found::PlainFile:
        // With the default size of -1 this does not hold, and a plain file falls through to the
        // general text below, as does one that failed while it was read.
        if (IsTooLarge(size)) return TooLargeText(path, size);
        break;
    }
    return QStringLiteral("cannot read %1").arg(path);
}

QString HFileIO::RemovalNotOnDiskText(const QString& removed, const QString& why) {
    return QStringLiteral("the removal of %1 may not be on the disk: %2").arg(removed, why);
}

QString HFileIO::ErrorText(int errorCode) {
    // The system's text comes in the encoding of the locale, not as UTF-8 in every case, hence
    // fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

QString HFileIO::Md5Digest(const QString& path, const QString& within, const StopCheck& stopped) {
    const std::optional<TPlace> place = TPlace::Of(path, within);
    // An empty text stands for a folder not reached just as for a file not read; no reason is
    // kept.
    return place ? Md5Digest(place->folder, place->name, stopped) : QString();
}

QString HFileIO::Md5Digest(const TFolderHandle& folder, const QByteArray& name, const StopCheck& stopped) {
    const TFd fd = folder.OpenPlainFile(name);
    if (!fd.isOpen()) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool stop = false;
    const int failure = ReadChunks(fd.get(), [&](const char* data, size_t size) {
        hash.addData(data, int(size));
        // Asked after each chunk has been added. An empty stopped is tested first, because calling
        // an empty std::function throws.
        stop = stopped && stopped();
        return !stop;
    });
    // stop is looked at besides failure, so that the digest of only a part of the file is not
    // taken for that of the whole.
    if (failure != 0 || stop) return QString();
    return hexDigest(hash);
}

// Written by hexDigest like the digests of files, so the two can be compared as texts. Empty bytes
// have a digest of 32 digits as well: here an empty text does not occur as a sign of failure.
QString HFileIO::Md5OfBytes(const QByteArray& bytes) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(bytes);
    return hexDigest(hash);
}
