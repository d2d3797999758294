#pragma once
// Every installer test runs as root on CI: before anything else it moves the
// installer's root, HOME and the XDG folders into a temporary folder of its own,
// and forgets who ran the test through sudo or pkexec (a test that needs such a
// user names one).

#include "folderhandle.h"
#include "smallfilesystem.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class InstallerSandbox {
  public:
    InstallerSandbox();
    ~InstallerSandbox();
    InstallerSandbox(const InstallerSandbox&) = delete;
    InstallerSandbox& operator=(const InstallerSandbox&) = delete;

    bool isValid() const { return dir.isValid(); }
    // A path below the temporary folder.
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString root() const { return path(QStringLiteral("root")); }
    QString home() const { return path(QStringLiteral("home")); }

    // Lets another user (a program the installer starts as the user who ran
    // it) pass through the temporary folder, and gives them the folder
    // "shared" below it to write into. Returns that folder.
    QString shareWithOtherUsers() const;

    // Makes folder (and what is missing above it) and gives it to the
    // unprivileged account, as a home of theirs is, with the group
    // handedOnGroup and the set-group-ID bit: what is made in it gets that
    // group and passes it on, so a file there of that group was made in
    // place by its owner, not given to them afterwards (a chown sets the
    // account's own group). The temporary folder lets the account pass.
    bool giveToTheUser(const QString& folder) const;

    // The system folders an installation would use without a root that exist
    // now; none may, after a test.
    static QStringList SystemFoldersPresent();

  private:
    QTemporaryDir dir;
};

// Makes a folder (made when missing) the working folder until the end of the
// scope: what a relative path reaches stays in the sandbox.
class WorkingFolder {
  public:
    explicit WorkingFolder(const QString& folder);
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder();

  private:
    const QString previous;
};

// Sets an environment variable, or unsets it for a null value, for as long as
// the object lives.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const QByteArray& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name;
    bool wasSet;
    QByteArray previous;
};

// Files no one may remove or change, root neither (the immutable flag), for
// as long as the object lives or until released: a removal that fails. Where
// the file system or the account cannot set the flag, reason() says why.
class ImmutableFiles {
  public:
    explicit ImmutableFiles(const QStringList& paths);
    ~ImmutableFiles() { release(); }
    ImmutableFiles(const ImmutableFiles&) = delete;
    ImmutableFiles& operator=(const ImmutableFiles&) = delete;

    bool isSet() const { return whyNot.isEmpty(); }
    QString reason() const { return whyNot; }
    // Takes the flag off the files again.
    void release();

  private:
    QStringList set;
    QString whyNot;
};

// The unprivileged account the tests start programs as when they run as root.
constexpr unsigned unprivilegedUid = 65534;
// Another account of the system, for a second user of one installation.
constexpr unsigned otherUnprivilegedUid = 1;
// A group that is not that account's own.
constexpr unsigned handedOnGroup = 100;

// Whether the system has both accounts, unprivilegedUid and
// otherUnprivilegedUid.
bool bothAccountsPresent();
// A uid the system knows no account of, as that of an account deleted since.
unsigned accountlessUid();

// The rows of a test on another user's menu entries: the column
// "openToTheirUser" says whether their menu folder is as they keep it, or
// closed to them too (closeToItsOwner).
void addMenuFolderRows();
// Gives folder and everything below it to the account uid, as a package
// that account unpacked is theirs.
bool handTreeTo(const QString& folder, unsigned uid);
// Takes every write bit off folder: not even its owner may change what is in
// it, root still may.
bool closeToItsOwner(const QString& folder);
// An account as the installer's messages name it: "nobody (uid 65534)", or
// "uid 1234" for one the system does not know.
QString accountText(unsigned uid);

// As root, has the installer work as under sudo for the unprivileged
// account, for the rest of the test program; an ordinary user stays as is.
void actAsUnderSudoWhenRoot();

// The same for as long as the object lives, for the account uid.
class ScopedSudo {
  public:
    explicit ScopedSudo(unsigned uid = unprivilegedUid);

  private:
    const ScopedVariable uid, gid;
};

// Writes a file (and its folders); mode 0755 when program is set.
bool writeFile(const QString& path, const QByteArray& content, bool program = false);
QByteArray readFile(const QString& path);
// Replaces path (its folders made) with a sparse file of size bytes: it
// takes no room on the disk, but a reader that holds it takes all of it.
bool writeSparseFile(const QString& path, qint64 size, bool program = false);
// The most memory this test program has held at once so far, in kB.
long long peakMemoryKb();

// The most memory this test program holds at once from its making on, as
// more than it held then: the system's peak is set back to what is held
// now, so what an earlier test held hides nothing.
class MemoryPeak {
  public:
    MemoryPeak();
    // False where the system would not set its peak back.
    bool isReset() const { return reset; }
    long long growthKb() const;

  private:
    long long heldKb = 0;
    bool reset = false;
};

// The mode bits, the owner and the group of path itself (a link's own, never
// its target's), or -1 when there is nothing at path.
int fileMode(const QString& path);
long long ownerOf(const QString& path);
long long groupOf(const QString& path);

// The variables in a file that "env" wrote.
QMap<QByteArray, QByteArray> environmentIn(const QString& file);
// The names in environment beyond the short list of a clean environment:
// HOME, USER, LOGNAME, SHELL, PATH, the display and language variables,
// XDG_RUNTIME_DIR, and the working folder a shell keeps in PWD.
QStringList beyondCleanEnvironment(const QMap<QByteArray, QByteArray>& environment);

// What desktop-file-validate says about the desktop entry files; empty when
// they pass.
QString desktopEntryComplaints(const QStringList& files);

// The staged copy of a payload file (relative, "sub/a.dat") while a run
// stages or installs from it: below the run's own folder in
// <installFolder>/versions, whose name is fresh. Empty when there is none.
QString stagedCopy(const QString& installFolder, const QString& relative);

// The files below installFolder (relative paths) that its software file
// records: the software file itself, the payload its list names and the
// uninstaller's files its [setupdata] names. Only the software file where
// there is none.
QSet<QString> recordedFiles(const QString& installFolder);

// Every entry below folder, the folder itself included, with its kind, mode,
// owner and content (a link's text): what must stay the same.
QStringList treeState(const QString& folder);

// Swaps each folder for a link to outside and back, over and over on a
// thread of its own, for as long as the object lives: what a user who may
// change those folders could do while root works in them. A folder that is
// missing is passed over until it is there.
class LinkSwapper {
  public:
    LinkSwapper(const QStringList& folders, const QString& outside);
    ~LinkSwapper();
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    // How often a folder was a link so far.
    int swaps() const { return count; }
    // Waits until a folder has been a link once, at most boundMs; false when
    // none was.
    bool waitForASwap(int boundMs) const;

  private:
    void run(const QStringList& folders, const QString& outside);

    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::thread thread;
};

// A descriptor the caller of an installation program left open without
// close-on-exec, as a shell or a program that starts setup may: open on the
// file for as long as the object lives, under a number of the system's
// choice and as descriptor 251 too.
class CanaryDescriptor {
  public:
    explicit CanaryDescriptor(const QString& file);
    ~CanaryDescriptor();
    CanaryDescriptor(const CanaryDescriptor&) = delete;
    CanaryDescriptor& operator=(const CanaryDescriptor&) = delete;

    bool isOpen() const { return fd >= 0 && copy == 251; }

  private:
    int fd = -1;
    int copy = -1;
};

// Shell lines that write what the descriptors of the shell running them
// lead to ("ls -l" of its /proc/<pid>/fd) into listing, for a program the
// installation programs start.
QByteArray descriptorListing(const QString& listing);

// How often each folder is opened as a folder (its own handle, as a walk
// opens the folders on its way) while the object lives, by anyone: the
// folders must be there when it is made.
class FolderOpens {
  public:
    explicit FolderOpens(const QStringList& folders);
    ~FolderOpens();
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    // The count of each folder so far, in the order given; -1 for all where
    // the system cannot watch them or lost count.
    QList<int> counts();

  private:
    int fd = -1;
    QList<int> watches;
    QList<int> opened;
    bool lost = false;
};

// Who opens each of the paths (a file, or a folder opened to be read or
// synced, not merely walked through) while the object lives, by anyone:
// the process id of each open. The paths must be there when it is made.
// Watching needs root's right to (fanotify); where the system refuses,
// reason() says why.
class OpenWatch {
  public:
    explicit OpenWatch(const QStringList& paths);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool isWatching() const { return fd >= 0; }
    QString reason() const { return whyNot; }
    // The process id of every open of path so far, in their order.
    QList<qint64> openers(const QString& path);

  private:
    int fd = -1;
    QString whyNot;
    QStringList paths;
    QList<QPair<quint64, quint64>> identities; // device and inode of each path
    QList<QList<qint64>> opened;
};

// The installer's steps on the disk (TDiskSteps) while the object lives, as
// lines "begun <file>", "placed <file>", "made <folder>" and "synced
// <folder>" in the order they were taken, together with the lines the test
// marks; each step is then handed to onStep on the thread that took it,
// chunk reads and files read whole included.
class DiskStepLog {
  public:
    explicit DiskStepLog(std::function<void(const TDiskStep&)> onStep = {});
    ~DiskStepLog();
    DiskStepLog(const DiskStepLog&) = delete;
    DiskStepLog& operator=(const DiskStepLog&) = delete;

    void mark(const QString& line);
    QStringList lines() const;

  private:
    mutable std::mutex mutex;
    QStringList recorded;
};
