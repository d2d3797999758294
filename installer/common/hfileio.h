#pragma once
// Folder creation, file copies and digests as the installation tools need
// them: folders 0755, files 0644 or 0755, every write replacing atomically
// and on the disk, with its folder, when the call returns.
// Root's own writes and removals go through here onto folder handles
// (TFolderHandle); in the menu folder of the user root works for, a process
// of that user does the work instead (TUserFileWork).

#include "folderhandle.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

class HFileIO {
  public:
    // Where within is given, every call below works inside that folder: the
    // path must lie below it by its text, and each level from within down
    // is opened from the one above without following a link (a link there
    // is refused, also one planted meanwhile). Without it the path's folder
    // is opened as a folder the administrator named (TFolderHandle::Open).

    // Creates the folder and every missing parent, each with mode 0755.
    // True when a folder of that path exists afterwards.
    static bool MakeDirs(const QString& path, const QString& within = QString());

    // Makes a new folder in folder (TFolderHandle::MakeFreshFolder), for
    // work of the run's own that no other name there can meet: its path,
    // or an empty text with the reason in error.
    static QString MakeFreshFolder(const QString& folder, const QString& stem, const QString& within,
                                   QString* error = nullptr);

    // Whether folder lies below within and no level from within down to it
    // is a link: what MakeDirs and the writes below it would refuse. Nothing
    // is made.
    static bool IsLinkFreeWay(const QString& folder, const QString& within, QString* error = nullptr);

    // As root, the refusal of a folder whose way another account could
    // change, so that it could swap what root checks, installs or runs
    // there: a text that names the first folder from "/" down to folder
    // (links followed as TFolderHandle::Open follows them) that is not
    // root's or that its group or others may write, and why (the accounts
    // an access list lets write are named as such). A root-owned folder
    // with the sticky bit, as /tmp, passes above folder itself: no one else
    // can remove or replace what root has in it. A link that ends the path
    // is the folder it leads to, whatever its text (".", "/"). Nothing when
    // no other account can change the way, and always for a process that is
    // not root.
    static std::optional<QString> RefusalForRoot(const QString& folder);

    // What MakeInstallFolder did.
    struct FolderMaking {
        enum class Result { Made, Refused, Failed };
        Result result = Result::Failed;
        // Refused: RefusalForRoot's text for the folder refused; Failed:
        // why the folder could not be made.
        QString why;
        // Made: the deepest folder of path that was there, when this call
        // made any (the folders below it down to path are new); else empty.
        QString madeBelow;
    };
    // Makes the install folder at the full path and the folders missing
    // above it, each with mode 0755 by mkdirat on the handle of the folder
    // above it. As root each folder on the way is checked on its handle as
    // RefusalForRoot checks it, right before the next level is opened or
    // made from it: nothing is made inside a folder another account could
    // change, also not in one that became so after an earlier check. When
    // the folder is not there afterwards, what this call made is removed
    // again.
    static FolderMaking MakeInstallFolder(const QString& path);

    // Asked between the chunks of a long read: true ends the work there.
    using StopCheck = std::function<bool()>;

    // Copies source over target: whatever is at target, a link included, is
    // replaced and never written through. The source must be a plain file,
    // no link. The copy gets 0755 when the source has an execute bit, else
    // 0644. With md5 given the bytes copied must have that digest (as
    // Md5Digest writes it) before the copy takes target's place: the digest
    // checks exactly what is installed. With size given the source must
    // hold exactly so many bytes, when it is opened and when the copy ends,
    // and no more are read: a file another account grows or swaps after it
    // was measured is refused, by its name, without filling the disk. On
    // failure, or when stopped says so, returns false and tells why in
    // error; target is then as it was, unless only the sync of its folder
    // failed (TFolderHandle::Write).
    static bool CopyFile(const QString& source, const QString& target, QString* error = nullptr,
                         const QString& within = QString(), const StopCheck& stopped = {},
                         const QString& md5 = QString(), qint64 size = -1);
    // The same from sourceName in the open folder from to targetName in the
    // open folder to: a run that copies many files walks to each folder once.
    static bool CopyFile(const TFolderHandle& from, const QByteArray& sourceName, const TFolderHandle& to,
                         const QByteArray& targetName, QString* error = nullptr,
                         const StopCheck& stopped = {}, const QString& md5 = QString(), qint64 size = -1);

    // Replaces path with bytes in one step, the same way.
    static bool WriteAtomically(const QString& path, const QByteArray& bytes,
                                QFileDevice::Permissions permissions, QString* error = nullptr,
                                const QString& within = QString());

    // The same without within, but as root only into a folder of root's that
    // neither its group nor others may write in, as the folder opened for
    // the write shows, and as a file they may not write either: what root
    // writes elsewhere another account could change before root reads it
    // again. An ordinary user's write is not restricted.
    static bool WriteAtomicallyInRootsFolder(const QString& path, const QByteArray& bytes,
                                             QFileDevice::Permissions permissions, QString* error = nullptr);
    // Whether that write would go to path now, its folder looked at as the
    // write opens it: what would not be written need not be read first.
    static bool MayWriteInRootsFolder(const QString& path);

    // Gives what stands at path (a folder too) the path target in the same
    // folder, replacing what stands there (TFolderHandle::MoveOver).
    static bool MoveOver(const QString& path, const QString& target, const QString& within,
                         QString* error = nullptr);

    // Whether anything stands at path, a link (also a dangling one) included.
    static bool IsThere(const QString& path);
    // Removes the file or link at path (never what a link points to, never
    // a folder). True when nothing is there afterwards.
    static bool RemoveFile(const QString& path, const QString& within = QString(), QString* error = nullptr);

    // Keeps the file or link at path under a second, hidden name beside it
    // while a new file replaces it (TFolderHandle::KeepAside): the second
    // name's path, or an empty text with the reason in error.
    static QString KeepAside(const QString& path, const QString& within, QString* error = nullptr);
    // Puts what KeepAside kept at aside back at path, replacing what is
    // there.
    static bool PutBack(const QString& aside, const QString& path, const QString& within);

    // What a read that follows no link finds at a path.
    using Found = TFolderHandle::Kind;
    // The most bytes a file read whole into memory may hold: far above any
    // package or installation file the tools read so (a package file or
    // the uninstaller is a few hundred kB), far below what would strain the
    // memory. The payload is copied in chunks and has no such bound.
    static constexpr qint64 MaxWholeRead = qint64(64) << 20;
    // The bytes of the plain file at path, read on the opened file: a link
    // there is not followed (even one planted after a check), and a pipe or
    // device is not waited on. A file of more than MaxWholeRead bytes is not
    // read at all, nor one that grows past it while it is read. Nothing when
    // no plain file could be read; found then tells what stands there.
    // program tells whether the file read has an execute bit; size, where a
    // plain file was opened, how many bytes it has (also one too large, and
    // one grown past the bound: as it is after the read).
    static std::optional<QByteArray> ReadPlainFile(const QString& path, Found* found = nullptr,
                                                   bool* program = nullptr, qint64* size = nullptr);

    // The size of the plain file at path, measured on the file as
    // ReadPlainFile opens it, without reading a byte of it; nothing where
    // no plain file is, found then telling what stands there.
    static std::optional<qint64> PlainFileSize(const QString& path, Found* found = nullptr);
    // The permissions of the plain file at path, looked at on the file as
    // ReadPlainFile opens it; nothing where no plain file is.
    static std::optional<QFileDevice::Permissions> PlainFilePermissions(const QString& path);
    // What stands at path itself (a link is not followed), its folder
    // reached as ReadPlainFile reaches it; Nothing also where that folder
    // cannot be reached.
    static Found KindAt(const QString& path);
    // Why what stands at path (found) was not read, naming it: "... is a
    // link: not read"; for a plain file of size bytes, more than
    // MaxWholeRead, TooLargeText.
    static QString NotReadText(const QString& path, Found found, qint64 size = -1);
    // Whether a plain file of size bytes is too large to be read whole.
    static bool IsTooLarge(qint64 size) { return size > MaxWholeRead; }
    // The refusal of a file too large to read, naming it and its size, in
    // the form given: the windows pass it through their translator under
    // TooLargeKey, the logs keep the English TooLargeForm.
    static QString TooLargeText(const QString& path, qint64 size, const QString& form = TooLargeForm);
    static constexpr const char* TooLargeKey = "fileTooLarge";
    static constexpr const char* TooLargeForm = "%1 is too large: it has %2 bytes, and no file of more "
                                                "than %3 bytes is read";

    // Why a removal that was done may be undone by a power cut: the sync of
    // the folder that held what was removed failed, why.
    static QString RemovalNotOnDiskText(const QString& removed, const QString& why);

    // The system's text for an errno value.
    static QString ErrorText(int errorCode);

    // The MD5 digest of the plain file's bytes as 32 upper-case hexadecimal
    // digits, or an empty text when no plain file can be read there (a link
    // is not followed) or stopped says so.
    static QString Md5Digest(const QString& path, const QString& within = QString(),
                             const StopCheck& stopped = {});
    // The same for the plain file at name in an open folder.
    static QString Md5Digest(const TFolderHandle& folder, const QByteArray& name,
                             const StopCheck& stopped = {});
    // The same over bytes in memory.
    static QString Md5OfBytes(const QByteArray& bytes);

    static constexpr QFileDevice::Permissions PlainFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    static constexpr QFileDevice::Permissions ProgramFile = PlainFile | QFileDevice::ExeOwner |
                                                            QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                                            QFileDevice::ExeOther;
    // Whether a file of these permissions is a program: any execute bit
    // makes its installed copy a ProgramFile.
    static bool HasExecuteBit(QFileDevice::Permissions permissions) {
        return permissions & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
};
