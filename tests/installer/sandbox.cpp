/*
 * Gives the installer's tests a disk tree and an environment of their own, builds the files and
 * folders they start from, and observes what a run did to them. The sandbox comes first, the file
 * helpers fill it, and functions such as treeState and ownerOf read the result back. Scoped
 * objects change the disk or the process and undo that in their destructors, so they must end
 * before the sandbox does, in the reverse order of their making. The watchers gather events while
 * the installer works and hand them out when asked.
 */
#include "sandbox.h"

#include "inifile.h"
#include "software.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

InstallerSandbox::InstallerSandbox() {
    QDir(dir.path()).mkpath(QStringLiteral("root"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
    // These settings hold for the whole process and the destructor leaves them in place, so they
    // name a removed folder once the sandbox is gone.
    qputenv("INSTALLER_ROOT", QFile::encodeName(root()));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
    for (const char* variable : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        qunsetenv(variable);
}

namespace {
// Called by nftw for each entry. FTW_DEPTH reports a folder after its content, as FTW_DP, so rmdir
// finds it empty. The result is 0 even when a removal failed, because any other value would end
// the walk and leave the rest of the tree behind.
int removeEntry(const char* path, const struct stat*, int kind, struct FTW*) {
    if (kind == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}
} // namespace

// QTemporaryDir cannot remove a name that is not UTF-8, as some tests make:
// the tree goes here by its bytes, links removed and never followed.
InstallerSandbox::~InstallerSandbox() {
    // FTW_MOUNT keeps the walk on the temporary folder's own file system, so the content of one
    // mounted below it is not deleted.
    if (dir.isValid())
        ::nftw(QFile::encodeName(dir.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

QString InstallerSandbox::shareWithOtherUsers() const {
    // Mode 0711: others may pass through to a path they know but cannot list the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
    const QString shared = path(QStringLiteral("shared"));
    QDir().mkpath(shared);
    // Set after mkpath, because the umask would take write bits off a folder as it is made; this
    // gives 0777 whatever the umask is.
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    return shared;
}

// Only folder itself changes hands; parents that mkpath makes stay with the caller. Giving a
// folder to another account needs root, so for an ordinary user the result is false.
bool InstallerSandbox::giveToTheUser(const QString& folder) const {
    shareWithOtherUsers();
    const QByteArray name = QFile::encodeName(folder);
    return QDir().mkpath(folder) && ::chown(name.constData(), unprivilegedUid, handedOnGroup) == 0 &&
           ::chmod(name.constData(), 02755) == 0;
}

QStringList InstallerSandbox::SystemFoldersPresent() {
    QStringList present;
    // Looked up under the real root: QFileInfo takes no notice of INSTALLER_ROOT, so this finds
    // what escaped the sandbox.
    for (const char* folder : {"/opt/Hovrik", "/var/lib/hovrik", "/usr/local/share/applications/Hovrik"})
        if (QFileInfo::exists(QLatin1String(folder))) present << QLatin1String(folder);
    return present;
}

QString accountText(unsigned uid) {
    const passwd* account = ::getpwuid(uid);
    return account ? QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(account->pw_name)).arg(uid)
                   : QStringLiteral("uid %1").arg(uid);
}

void actAsUnderSudoWhenRoot() {
    if (::geteuid() != 0) return;
    qputenv("SUDO_UID", QByteArray::number(unprivilegedUid));
    qputenv("SUDO_GID", QByteArray::number(unprivilegedUid));
}

bool bothAccountsPresent() {
    return ::getpwuid(unprivilegedUid) && ::getpwuid(otherUnprivilegedUid);
}

// Counts up from 4000000 to the first uid without an account: if 4000000 and 4000001 are taken,
// the result is 4000002.
unsigned accountlessUid() {
    unsigned uid = 4000000;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

void addMenuFolderRows() {
    QTest::addColumn<bool>("openToTheirUser");
    QTest::newRow("their menu folder as they keep it") << true;
    QTest::newRow("their menu folder closed to them too") << false;
}

// The paths are collected before the first change of owner, so the walk is over by then. lchown
// changes a link itself and not its target, and the group gets the same number as the uid. The
// first failure ends it with false, and entries already handed over stay so.
bool handTreeTo(const QString& folder, unsigned uid) {
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        if (::lchown(QFile::encodeName(path).constData(), uid, uid) != 0) return false;
    return true;
}

bool closeToItsOwner(const QString& folder) {
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// Inside the initialisers uid means the parameter, not the member of that name, so both variables
// get the same number.
ScopedSudo::ScopedSudo(unsigned uid)
    : uid("SUDO_UID", QByteArray::number(uid)), gid("SUDO_GID", QByteArray::number(uid)) {}

// The old folder is noted before the change. A relative folder is resolved against it, by mkpath
// and setCurrent alike.
WorkingFolder::WorkingFolder(const QString& folder) : previous(QDir::currentPath()) {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(previous);
}

// Makes missing parents, replaces any content and then sets the mode outright, 0644 or 0755, so
// that the umask has no say in it. A short write gives false and leaves the partial file there.
bool writeFile(const QString& path, const QByteArray& content, bool program) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    QFileDevice::Permissions mode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (program) mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return file.setPermissions(mode);
}

// A file that is missing or cannot be read gives the same empty result as an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeSparseFile(const QString& path, qint64 size, bool program) {
    if (!writeFile(path, QByteArray(), program)) return false;
    QFile file(path);
    // Growing the empty file leaves a hole that reads as zeros; the mode writeFile set stays.
    return file.resize(size);
}

long long peakMemoryKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in kB and covers the process from its start, so it never falls; MemoryPeak
    // measures from a later point.
    return usage.ru_maxrss;
}

namespace {
// A "Vm…:" line of this process's status, in kB; -1 when it is missing.
long long statusKb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

MemoryPeak::MemoryPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs asks the kernel to set the peak, VmHWM, back to the present size. It
    // has to come before heldKb is read, which is the base growthKb() subtracts.
    reset = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
    refs.close();
    heldKb = statusKb("VmRSS");
    // A write that was accepted is not proof enough, so the peak is compared with what is held.
    // The 1024 kB allow for growth between the two readings: with 50000 held, a peak of 50800
    // passes and one of 90000 does not.
    reset = reset && heldKb >= 0 && statusKb("VmHWM") <= heldKb + 1024;
}

// With 50000 kB held at the start and a peak of 82000 since, this gives 32000. The figure means
// nothing unless isReset() is true.
long long MemoryPeak::growthKb() const {
    return statusKb("VmHWM") - heldKb;
}

int fileMode(const QString& path) {
    struct stat status;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits beside the nine permission bits
    // and drops the file type, so a set-group-ID folder gives 02755 and not 0755.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

long long ownerOf(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (long long)status.st_uid : -1;
}

long long groupOf(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (long long)status.st_gid : -1;
}

// Both the old value and whether there was one are read before the change, so that a variable set
// to an empty text is restored as that and not unset. Only the pointer to the name is kept: the
// text must outlive the object, as a literal does.
ScopedVariable::ScopedVariable(const char* name, const QByteArray& value)
    : name(name), wasSet(qEnvironmentVariableIsSet(name)), previous(qgetenv(name)) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedVariable::~ScopedVariable() {
    if (wasSet)
        qputenv(name, previous);
    else
        qunsetenv(name);
}

QMap<QByteArray, QByteArray> environmentIn(const QString& file) {
    QMap<QByteArray, QByteArray> variables;
    for (const QByteArray& line : readFile(file).split('\n')) {
        const int equals = line.indexOf('=');
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". Lines without "=" or with
        // nothing before it are passed over.
        if (equals > 0) variables.insert(line.left(equals), line.mid(equals + 1));
    }
    return variables;
}

QStringList beyondCleanEnvironment(const QMap<QByteArray, QByteArray>& environment) {
    static const QSet<QByteArray> listed{"HOME", "USER",     "LOGNAME",         "SHELL",
                                         "PATH", "DISPLAY",  "XAUTHORITY",      "WAYLAND_DISPLAY",
                                         "LANG", "LANGUAGE", "XDG_RUNTIME_DIR", "PWD"};
    QStringList beyond;
    for (const QByteArray& name : environment.keys())
        if (!listed.contains(name) && !name.startsWith("LC_")) beyond << QString::fromLatin1(name);
    return beyond;
}

QString desktopEntryComplaints(const QStringList& files) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), files);
    // A missing tool gives a text too, so that it cannot pass for entries without complaints.
    if (!validator.waitForStarted(60000))
        return QStringLiteral(
            "desktop-file-validate (desktop-file-utils) cannot be started: run scripts/deps");
    if (!validator.waitForFinished(60000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString said = QString::fromUtf8(validator.readAll());
    // A failure without output still gets a text, since an empty result means the entries passed.
    // Output that comes with exit code 0 is returned as well.
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("desktop-file-validate failed") : said;
    return said;
}

QString stagedCopy(const QString& installFolder, const QString& relative) {
    const QDir versions(installFolder + "/versions");
    // The folder's name is not known beforehand, so it is found by its prefix; QDir::Hidden is
    // needed because that begins with a dot. The first folder that holds the file wins.
    for (const QString& name : versions.entryList({".setupdata-*"}, QDir::Dirs | QDir::Hidden)) {
        const QString path = versions.filePath(name + "/" + relative);
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

QSet<QString> recordedFiles(const QString& installFolder) {
    const QString launcher = installFolder + QStringLiteral("/launcher.ini");
    QSet<QString> recorded{QStringLiteral("launcher.ini")};
    if (!QFileInfo::exists(launcher)) return recorded;
    for (const QString& entry : TSoftware(launcher).files)
        recorded.insert(entry.mid(1));
    const TIniFile ini(launcher);
    // The keys are numbered from file0 without gaps: the first missing or empty one ends the list,
    // so with file0, file1 and file3 the last is not read.
    for (int n = 0;; ++n) {
        const QString file =
            ini.ReadString(QStringLiteral("setupdata"), QStringLiteral("file%1").arg(n), QString());
        if (file.isEmpty()) break;
        recorded.insert(QStringLiteral("uninstall/") + file);
    }
    return recorded;
}

// Makes one line for each entry, so two states can be compared as lists. A file "a" of mode 0644
// owned by root that holds "hi" becomes "a 100644 0:0 6869": the octal mode includes the file
// type, and hex keeps any content on one line.
QStringList treeState(const QString& folder) {
    QStringList state;
    const auto describe = [&state, &folder](const QString& path) {
        struct stat status;
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &status) != 0) return;
        QByteArray content;
        if (S_ISLNK(status.st_mode))
            content = QFile::encodeName(QFileInfo(path).symLinkTarget());
        else if (S_ISREG(status.st_mode))
            content = readFile(path);
        state << QStringLiteral("%1 %2 %3:%4 %5")
                     .arg(QDir(folder).relativeFilePath(path))
                     .arg(status.st_mode, 0, 8)
                     .arg(status.st_uid)
                     .arg(status.st_gid)
                     .arg(QString::fromLatin1(content.toHex()));
    };
    describe(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        describe(it.next());
    // The iterator promises no order, so without sorting two equal trees could differ.
    state.sort();
    return state;
}

LinkSwapper::LinkSwapper(const QStringList& folders, const QString& outside)
    : thread([this, folders, outside] { run(folders, outside); }) {}

// Joining waits for run() to undo its last swap and remove its links, so the folders are at rest
// before the tree is compared or deleted.
LinkSwapper::~LinkSwapper() {
    stop = true;
    thread.join();
}

// Swaps made before the call count too, so it returns at once if there has been one.
bool LinkSwapper::waitForASwap(int boundMs) const {
    const QDeadlineTimer bound(boundMs);
    while (count == 0 && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return count > 0;
}

namespace {
bool isKind(const QByteArray& path, mode_t kind) {
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && (status.st_mode & S_IFMT) == kind;
}

// The folder by its own path, no link on the way: a swap the run made
// impossible to undo leaves a link above it, and the swapper must not then
// work outside itself.
bool isFolderOfItsOwn(const QByteArray& path) {
    char resolved[PATH_MAX];
    // With "/t/a" turned into a link to "/out", "/t/a/b" resolves to "/out/b" and is refused. The
    // path must therefore be given in resolved form: one with ".." or a link in it never matches.
    return isKind(path, S_IFDIR) && ::realpath(path.constData(), resolved) && path == resolved;
}

// Both names must exist and lie on one file system. On failure neither has changed.
bool exchange(const QByteArray& one, const QByteArray& other) {
    return ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE) == 0;
}
} // namespace

void LinkSwapper::run(const QStringList& folders, const QString& outside) {
    const QByteArray target = QFile::encodeName(outside);
    std::vector<QByteArray> names, links;
    for (const QString& folder : folders) {
        names.push_back(QFile::encodeName(folder));
        // The link stands beside its folder, "/t/a.swap-link" for "/t/a", which keeps both names
        // on one file system. The entries at one index of names, links and swapped belong
        // together, and outer folders must come before those inside them.
        links.push_back(QFile::encodeName(folder + QStringLiteral(".swap-link")));
    }
    // Every folder is a link about half of the time: as long as the folders
    // take to be looked at while they are folders. The deepest ones turn
    // first and back last, while the folders above them are still folders.
    // One atomic exchange each way: each folder is always there under one of
    // its two names.
    std::vector<bool> swapped(names.size());
    while (!stop) {
        const auto looking = std::chrono::steady_clock::now();
        for (size_t i = 0; i < names.size(); ++i) {
            swapped[i] = isFolderOfItsOwn(names[i]);
            // From the second round on the link is usually still there and symlink fails, which
            // does no harm: the exchange uses whatever has that name.
            if (swapped[i]) ::symlink(target.constData(), links[i].constData());
        }
        const auto looked = std::chrono::steady_clock::now();
        for (size_t i = names.size(); i-- > 0;) {
            swapped[i] = swapped[i] && exchange(names[i], links[i]);
            if (swapped[i]) ++count;
        }
        // Keeps the links for as long as the first loop took: if looking took 40 microseconds, so
        // does this wait. It yields instead of sleeping, as a sleep could last far longer than
        // that.
        while (!stop && std::chrono::steady_clock::now() - looked < looked - looking)
            ::sched_yield();
        for (size_t i = 0; i < names.size(); ++i)
            if (swapped[i]) exchange(names[i], links[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Puts right a swap back that failed in the loop, and only when the folder really is under
        // the link's name. After that just links are unlinked, never a folder.
        if (isKind(names[i], S_IFLNK) && isKind(links[i], S_IFDIR)) exchange(names[i], links[i]);
        for (const QByteArray& path : {names[i], links[i]})
            if (isKind(path, S_IFLNK)) ::unlink(path.constData());
    }
}

namespace {
// Has to be called straight after the failed call, before another can change errno.
QString systemError(const char* call) {
    return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

namespace {
// Sets or clears the immutable flag of the file at path; an empty text or
// why not.
QString setImmutable(const QString& path, bool on) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return systemError("open");
    int flags = 0;
    QString why;
    // The present flags are read first because the set call replaces them all; the file's other
    // flags are kept.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        why = systemError("FS_IOC_GETFLAGS");
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) why = systemError("FS_IOC_SETFLAGS");
    }
    ::close(fd);
    return why;
}
} // namespace

ImmutableFiles::ImmutableFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        whyNot = setImmutable(path, true);
        if (!whyNot.isEmpty()) {
            whyNot = path + QStringLiteral(": ") + whyNot;
            // Stops at the first file that fails. Those before it are in set already, so release()
            // still frees them although isSet() is false.
            return;
        }
        set << path;
    }
}

// Has to happen before the sandbox is removed, as an immutable file cannot be unlinked. Clearing
// the list makes a second call, such as the destructor's, do nothing.
void ImmutableFiles::release() {
    for (const QString& path : qAsConst(set))
        setImmutable(path, false);
    set.clear();
}

OpenWatch::OpenWatch(const QStringList& paths)
    : fd(::fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC | FAN_UNLIMITED_QUEUE,
                         O_RDONLY | O_CLOEXEC)),
      paths(paths) {
    if (fd < 0) whyNot = systemError("fanotify_init");
    for (const QString& path : paths) {
        const QByteArray name = QFile::encodeName(path);
        struct stat status {};
        if (fd >= 0 &&
            (::stat(name.constData(), &status) != 0 ||
             ::fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN | FAN_ONDIR, AT_FDCWD, name.constData()) != 0)) {
            // The reason is taken before close, which may change errno. With fd at -1 the
            // remaining paths are not marked, yet each still gets its entries below, so the
            // indexes keep matching paths.
            whyNot = systemError("fanotify_mark");
            ::close(fd);
            fd = -1;
        }
        identities << qMakePair(quint64(status.st_dev), quint64(status.st_ino));
        opened << QList<qint64>();
    }
}

OpenWatch::~OpenWatch() {
    if (fd >= 0) ::close(fd);
}

// Empties the queue and sorts the events of all paths into opened, so a later call for another
// path still finds those read here. A path that was not given to the constructor gets an empty
// list.
QList<qint64> OpenWatch::openers(const QString& path) {
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd < 0) continue;
            struct stat status {};
            // An event carries an open descriptor and no path, so the file is recognised by device
            // and inode. If two of the paths are one file, the first gets all its opens.
            if (::fstat(event->fd, &status) == 0) {
                const int index =
                    identities.indexOf(qMakePair(quint64(status.st_dev), quint64(status.st_ino)));
                if (index >= 0) opened[index] << qint64(event->pid);
            }
            ::close(event->fd);
        }
    }
    return opened.value(paths.indexOf(path));
}

DiskStepLog::DiskStepLog(std::function<void(const TDiskStep&)> onStep) {
    TDiskSteps::Watch([this, onStep](const TDiskStep& step) {
        switch (step.kind) {
        case TDiskStep::Kind::FileBegun:
            mark(QStringLiteral("begun ") + step.path);
            break;
        case TDiskStep::Kind::FilePlaced:
            mark(QStringLiteral("placed ") + step.path);
            break;
        case TDiskStep::Kind::FolderMade:
            mark(QStringLiteral("made ") + step.path);
            break;
        case TDiskStep::Kind::FolderSynced:
            mark(QStringLiteral("synced ") + step.path);
            break;
        case TDiskStep::Kind::ChunkRead:
        case TDiskStep::Kind::FileRead:
            break;
        }
        // Runs after mark() has let go of the mutex, so onStep may call mark() or lines() itself
        // without a deadlock.
        if (onStep) onStep(step);
    });
}

DiskStepLog::~DiskStepLog() {
    TDiskSteps::Watch({});
}

void DiskStepLog::mark(const QString& line) {
    std::lock_guard<std::mutex> lock(mutex);
    recorded << line;
}

QStringList DiskStepLog::lines() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

CanaryDescriptor::CanaryDescriptor(const QString& file) {
    writeFile(file, "canary");
    fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    // The open leaves out O_CLOEXEC and dup2 never passes that flag on, so started programs
    // inherit both. Whatever was open as 251 is closed by this.
    if (fd >= 0) copy = ::dup2(fd, 251);
}

CanaryDescriptor::~CanaryDescriptor() {
    if (copy >= 0) ::close(copy);
    if (fd >= 0) ::close(fd);
}

QByteArray descriptorListing(const QString& listing) {
    const QByteArray quoted = "'" + QFile::encodeName(listing) + "'";
    // The listing is written under another name and then renamed, so a test waiting for the file
    // never sees half of it. "$$" is the shell's own process id even though ls runs as its child.
    // The path must not contain a single quote.
    return "ls -l /proc/$$/fd/ > " + quoted + ".part && mv " + quoted + ".part " + quoted + "\n";
}

FolderOpens::FolderOpens(const QStringList& folders) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const QString& folder : folders) {
        const int watch =
            fd < 0 ? -1 : ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_OPEN);
        // One folder that cannot be watched makes every count unknown, but it still gets its
        // entries, so the indexes match the order given.
        lost = lost || watch < 0;
        watches << watch;
        opened << 0;
    }
}

FolderOpens::~FolderOpens() {
    if (fd >= 0) ::close(fd);
}

QList<int> FolderOpens::counts() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: the 16-byte header is followed by len bytes of name, so one
            // with len 16 moves on by 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // After an overflow events are missing for good, so lost is never reset and later
            // calls give -1 as well.
            lost = lost || (event->mask & IN_Q_OVERFLOW);
            // The folder itself, not a name in it.
            const int index = watches.indexOf(event->wd);
            if (index >= 0 && event->len == 0 && (event->mask & IN_OPEN)) ++opened[index];
        }
    }
    if (!lost) return opened;
    QList<int> unknown;
    for (int n = 0; n < opened.size(); ++n)
        unknown << -1;
    return unknown;
}
