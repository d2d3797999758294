// The installer's small helpers: tokenizer, slashes, folders, programs, the
// removal store, the folder map, paths from data, digests, and the user a
// root installer works for.

#include "hfileio.h"
#include "hpath.h"
#include "huser.h"
#include "hutils.h"
#include "inifile.h"
#include "installationlock.h"
#include "sandbox.h"
#include "smallfilesystem.h"
#include "smutil.h"
#include "startmenu.h"
#include "stringtokenizer.h"
#include "syncfault.h"
#include "testmain.h"
#include "userfilework.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <optional>
#include <pwd.h>
#include <set>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// The bytes of the open file that the system still has to write to the disk
// (its pages dirty or being written), as cachestat(2) counts them; nothing
// where the system has no such call (before Linux 6.5).
std::optional<qint64> bytesNotYetOnTheDisk(int fd) {
    // The two fields form the argument block that the call reads, so their order and width must
    // stay. Offset 0 with length 0 asks about the whole file.
    struct Range {
        quint64 offset = 0;
        quint64 length = 0; // to the end of the file
    } range;
    // The system writes these five counters in this order. Only dirty and writeback are used, but
    // the other three must stay so that each number lands in its field.
    struct Counts {
        quint64 cached, dirty, writeback, evicted, recentlyEvicted;
    } counts{};
    constexpr long cachestatCall = 451; // the same number on every architecture
    // A failure of another kind gives nothing too, so the caller cannot mistake an error for a
    // count of zero and skips its check.
    if (::syscall(cachestatCall, fd, &range, &counts, 0) != 0) return std::nullopt;
    // The counters are in pages. With pages of 4096 bytes, three dirty ones and one being written
    // make 4 * 4096 = 16384 bytes.
    return qint64(counts.dirty + counts.writeback) * ::sysconf(_SC_PAGESIZE);
}

// Runs work on a thread of its own on which, and in every process it forks,
// close_range fails with EPERM, as under a filter that refuses the call (a
// container's, say). False when the system takes no such filter; the rest
// of the test program is not filtered either way.
bool runWhereCloseRangeFails(const std::function<void()>& work) {
    // Written on the new thread and read here after join, which orders the two accesses.
    bool filtered = false;
    // A filter cannot be taken off again, so it is put on a thread that ends with the work. The
    // thread is joined before the method returns, which keeps the references it captured valid.
    std::thread([&] {
        // Loads the number of the system call and compares it with close_range. On a match the
        // jump skips nothing and reaches the line that answers EPERM; otherwise it skips one
        // instruction and reaches the line that allows the call.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // The length counts instructions, not bytes.
        const sock_fprog program{sizeof filter / sizeof *filter, filter};
        // Both hold for the calling thread only.
        filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
                   ::syscall(SYS_close_range, ~0U, ~0U, 0U) != 0 && errno == EPERM;
        // The condition above ends with a trial call for the range from ~0U to ~0U. No process has
        // a descriptor with that number, so nothing would be closed were the filter not at work,
        // and EPERM shows that it is.
        if (filtered) work();
    }).join();
    return filtered;
}

} // namespace

// Tests of the installer's helpers, from text functions up to work done as another user. All share
// one sandbox, so tests that leave files behind use folders of their own, often named after the
// data row or a running count. Many need root, because they hand files to another account or start
// processes as that account; run by anyone else they skip. Where a test changes the umask, a
// standard stream or the installer root by hand, it puts the old state back before it checks
// results, since a failed check leaves the method at once.
class TestInstallHelpers : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;

    // "the group users (gid 100)", as the refusal names a group.
    static QString groupText(unsigned gid) {
        // The group database may not know the number; the text then carries the number alone.
        const group* entry = ::getgrgid(gid);
        return entry ? QString("the group %1 (gid %2)").arg(QString::fromLocal8Bit(entry->gr_name)).arg(gid)
                     : QString("the group gid %1").arg(gid);
    }

    // Gives the folder an access list as setfacl would: the owner rwx, one
    // named entry ("u:65534:rwx", "g:100:r-x"), the group r-x, the mask
    // and others r-x. False with errno set when the system refuses it.
    static bool setAccessList(const QByteArray& path, const QString& named, const QString& mask) {
        // Turns three characters into permission bits: "r-x" gives 4 + 0 + 1 = 5. The text must
        // have all three places, since each is read without a look at its length.
        const auto permissions = [](const QString& text) {
            return quint16((text.at(0) == 'r' ? 4 : 0) | (text.at(1) == 'w' ? 2 : 0) |
                           (text.at(2) == 'x' ? 1 : 0));
        };
        const QStringList parts = named.split(':');
        // Entries for the owner, the group, the mask and others name no account; this value fills
        // their id field.
        const quint32 undefined = 0xFFFFFFFF;
        // Decides the tag of the named entry: 0x02 for a user, 0x08 for a group.
        const bool user = parts.at(0) == "u";
        // Sorted below into the order the system keeps: owner, users, group,
        // groups, mask, others.
        QVector<std::tuple<quint16, quint16, quint32>> entries{
            {0x01, 7, undefined}, {user ? 0x02 : 0x08, permissions(parts.at(2)), parts.at(1).toUInt()},
            {0x04, 5, undefined}, {0x10, permissions(mask), undefined},
            {0x20, 5, undefined},
        };
        // The attribute begins with a four-byte version number, 2, and all its numbers are
        // little-endian whatever the machine.
        QByteArray bytes(4, '\0');
        qToLittleEndian<quint32>(2, bytes.data());
        // The tag numbers rise in the order the system wants, so sorting by tag is enough. A named
        // group (0x08) moves behind the owning group (0x04), while a named user (0x02) stays in
        // front of it.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        for (const auto& entry : entries) {
            // An entry takes eight bytes: tag in two, permissions in two, id in four. Five entries
            // after the four-byte head make 44 bytes in all.
            char field[8];
            qToLittleEndian<quint16>(std::get<0>(entry), field);
            qToLittleEndian<quint16>(std::get<1>(entry), field + 2);
            qToLittleEndian<quint32>(std::get<2>(entry), field + 4);
            bytes.append(field, 8);
        }
        return ::setxattr(path.constData(), "system.posix_acl_access", bytes.constData(),
                          size_t(bytes.size()), 0) == 0;
    }

    // base/bytes holds the one-byte text "\xff", not UTF-8; base/"\xff"
    // leads to outside: bytes/x is outside/x.
    static void plantLinksWithBytes(const QString& base, const QString& outside) {
        // The links are made with system calls on raw bytes, as the byte 0xFF would not survive a
        // way through QString. The results are not looked at: rows that share one base come here
        // again when the links already exist.
        const QByteArray folder = QFile::encodeName(base);
        ::symlink("\xff", (folder + "/bytes").constData());
        ::symlink(QFile::encodeName(outside).constData(), (folder + "/\xff").constData());
    }

    QString script(const QString& name, const QByteArray& body, bool program = true) {
        const QString path = sandbox.path(QStringLiteral("scripts/") + name);
        writeFile(path, "#!/bin/sh\n" + body, program);
        return path;
    }

    // Sets up a way below base, step by step: "mkdir a/b", "chown a" (to the
    // unprivileged account), "lchown a", "chmod a 1777", "link a target",
    // "file a". False, naming the step, when one fails.
    static bool buildWay(const QString& base, const QStringList& steps, QString* failed) {
        // The steps run in the given order, which matters: a link must exist before lchown can
        // hand it over, and a folder before chmod or chown can change it.
        for (const QString& step : steps) {
            // Words are split at single blanks, so no path in a step may contain one. The second
            // word is read for each verb and must be there.
            const QStringList words = step.split(' ');
            const QByteArray path = QFile::encodeName(base + "/" + words.at(1));
            const QString& verb = words.at(0);
            // Stays false for a verb that none of the lines below knows, so a misspelt step is
            // reported as failed instead of being passed over.
            bool done = false;
            if (verb == "mkdir") done = QDir().mkpath(base + "/" + words.at(1));
            // chown goes through a link to what it points at, while lchown below changes the link
            // itself. The rows about links made by another user depend on the second.
            if (verb == "chown") done = ::chown(path.constData(), unprivilegedUid, unprivilegedUid) == 0;
            if (verb == "lchown") done = ::lchown(path.constData(), unprivilegedUid, unprivilegedUid) == 0;
            // The mode is read as octal: "1777" is the sticky bit with rwx for everyone.
            if (verb == "chmod")
                done = ::chmod(path.constData(), mode_t(words.at(2).toUInt(nullptr, 8))) == 0;
            // The target is taken below base, too, and written as a full path. textlink instead
            // stores its word unchanged, which is how links with the text "." or ".." are made.
            if (verb == "link") done = QFile::link(base + "/" + words.at(2), base + "/" + words.at(1));
            if (verb == "file") done = writeFile(base + "/" + words.at(1), "in the way");
            if (verb == "textlink") done = ::symlink(words.at(2).toUtf8().constData(), path.constData()) == 0;
            if (verb == "acl") {
                // The list is written to the path named by the second word; the third word is the
                // named entry and the fourth the mask.
                done = setAccessList(path, words.at(2), words.at(3));
                // An empty step tells the caller to skip: nothing to test here.
                if (!done && errno == EOPNOTSUPP) {
                    // The file system keeps no access lists. The cleared text sets this case apart
                    // from a step that failed, which is returned by its name.
                    failed->clear();
                    return false;
                }
            }
            if (!done) {
                *failed = step;
                return false;
            }
        }
        return true;
    }

  private slots:
    // Qt Test runs this first and runs no test when it fails, so the other methods may rely on a
    // usable sandbox.
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    // Runs after the last test. An empty list means that none of the folders it looks for on the
    // real system is there, so nothing has been written past the sandbox.
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void tokenizer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiters");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("dotted version") << "1.0.5"
                                        << "." << QStringList{"1", "0", "5"};
        QTest::newRow("trailing delimiter") << "1.0.5."
                                            << "." << QStringList{"1", "0", "5"};
        // Delimiters next to each other give no empty token, and neither does one at the start or
        // the end.
        QTest::newRow("run of delimiters") << "1..0"
                                           << "." << QStringList{"1", "0"};
        QTest::newRow("last one-character token") << "a/b"
                                                  << "/" << QStringList{"a", "b"};
        QTest::newRow("empty text") << ""
                                    << "." << QStringList{};
        QTest::newRow("only delimiters") << "..//."
                                         << "./" << QStringList{};
        // With no delimiters there is nothing to split at, so the text comes back as one token,
        // its dot and blank included.
        QTest::newRow("no delimiters") << "a.b c"
                                       << "" << QStringList{"a.b c"};
        // The second text is a set of characters, not a word: a semicolon and a blank each end a
        // token on their own.
        QTest::newRow("several delimiter characters") << " a;b ;c"
                                                      << "; " << QStringList{"a", "b", "c"};
    }
    // A lock whose file is no plain file that only this account may open
    // is refused, saying why: another account that could open it could
    // hold it. What stands in the way at its name is told apart from a
    // lock file that could not be made: removing it lets runs go.
    void installationLockFileOthersCouldOpenIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why"); // after "cannot ", %1 the lock file
        QTest::addColumn<bool>("inTheWay");
        // The %1 stays open here, because the path of the lock file is known only in the test,
        // which fills it in.
        const QString otherwise = "lock %1: it is no plain file that this account alone may open";
        QTest::newRow("readable by others") << "0644" << otherwise << true;
        QTest::newRow("another account's") << "other owner" << otherwise << true;
        QTest::newRow("a pipe") << "pipe" << otherwise << true;
        // A folder is refused when it is opened, before any look at its owner or mode, so the
        // reason is the system's own text for EISDIR.
        QTest::newRow("a folder") << "folder"
                                  << "open %1: " + QString::fromLocal8Bit(std::strerror(EISDIR)) << true;
        // The link leads to a file that would pass by itself, empty, with mode 0600 and this
        // account's. What is refused is the link.
        QTest::newRow("a link to a file of its own") << "link"
                                                     << "open %1: it is a symbolic link" << true;
        // Nothing there to remove: the folder's file system takes no new file.
        QTest::newRow("no inode left")
            << "full"
            << "open %1: " + QString::fromLocal8Bit(std::strerror(ENOSPC)) << false;
    }
    void installationLockFileOthersCouldOpenIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QFETCH(bool, inTheWay);
        if (kind == "other owner" && ::geteuid() != 0)
            QSKIP("needs root to give the file to another account");
        // Each row gets a folder of its own, so what one row plants is not in the way of the next.
        const QString folder = sandbox.path("locked-" + QString(QTest::currentDataTag()));
        const QString file = folder + "/" + TInstallationLock::FileName;
        QVERIFY(QDir().mkpath(folder));
        // Declared out here so that the small file system lasts until the end of the test and not
        // just to the end of the block below.
        std::optional<SmallFileSystem> full;
        if (kind == "full") {
            // Its own folder takes the one inode it has.
            full.emplace(folder, "size=64k,nr_inodes=1");
            if (!full->isMounted()) QSKIP(qPrintable("no file system of its own here: " + full->reason()));
        }
        if (kind == "folder") QVERIFY(QDir().mkpath(file));
        if (kind == "0644" || kind == "other owner") {
            QVERIFY(writeFile(file, QByteArray()));
            // Sets the mode by chmod, which the umask does not touch. The row with another owner
            // gets 0600, so that only its owner is wrong.
            QVERIFY(::chmod(QFile::encodeName(file).constData(), kind == "0644" ? 0644 : 0600) == 0);
        }
        if (kind == "other owner")
            QVERIFY(::chown(QFile::encodeName(file).constData(), unprivilegedUid, unprivilegedUid) == 0);
        if (kind == "pipe") QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        if (kind == "link") {
            const QString target = sandbox.path("own-lock");
            QVERIFY(writeFile(target, QByteArray()));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
            QVERIFY(QFile::link(target, file));
        }
        QString holder, error;
        // Starts as the opposite of what the row expects. The comparison at the end then holds
        // only if Take has set the flag itself.
        bool told = !inTheWay;
        QVERIFY(!TInstallationLock::Take(folder, &holder, &error, &told));
        // An empty holder with an error text means refused. A lock that is merely taken shows the
        // reverse, as the next test checks.
        QCOMPARE(holder, QString());
        QCOMPARE(error, "cannot " + why.arg(file));
        QCOMPARE(told, inTheWay);
    }

    // A lock kept by a process that did not take it (the taker forked and
    // ended) names no program that is not at work: it says what is known.
    void installationLockWhoseTakerIsGone() {
        const QString folder = sandbox.path("lock-taker-gone");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray file = QFile::encodeName(folder + "/" + TInstallationLock::FileName);
        // The pipe keeps the lock's last holder alive: it waits on the read end until this process
        // closes the write end.
        int hold[2];
        QVERIFY(::pipe2(hold, O_CLOEXEC) == 0);
        // Two forks are needed: the first child takes the lock and ends, the second inherits the
        // locked descriptor and stays.
        const pid_t taker = ::fork();
        if (taker == 0) {
            // System calls only: the test program has threads.
            const int fd = ::open(file.constData(), O_RDONLY | O_CREAT, 0600);
            // flock belongs to the open file, not to the process. The lock therefore lasts while
            // the second child holds its inherited descriptor, though the process that took it has
            // ended.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            // The second child first closes its own copy of the write end; with that open, its
            // read would not end when the test closes the other one. At the end of the pipe the
            // read gives 0 and the loop stops; it is only repeated after a signal.
            if (::fork() == 0) {
                ::close(hold[1]);
                char byte;
                while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
                }
                ::_exit(0);
            }
            ::_exit(0);
        }
        ::close(hold[0]);
        int status = -1;
        // Waits for the taker, so its process is gone when Take looks at the lock. Status 0 also
        // proves that the lock was taken, for a failed open or flock ends with 1.
        QCOMPARE(::waitpid(taker, &status, 0), taker);
        QCOMPARE(status, 0);
        QString holder, error;
        // Only the outcome is kept here. The pipe is closed before it is judged, so that a failed
        // check does not leave the keeper waiting.
        const bool taken = TInstallationLock::Take(folder, &holder, &error).has_value();
        ::close(hold[1]);
        QVERIFY(!taken);
        // A lock that is held is no error: the error text stays empty and the holder text says who
        // has it.
        QCOMPARE(error, QString());
        QCOMPARE(holder, QString("a run of setup or the uninstaller whose process is not known"));
        // Its keeper gone, the lock is free, and its file goes with it.
        QTRY_VERIFY_WITH_TIMEOUT(TInstallationLock::Take(folder, &holder, &error).has_value(), 60000);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(file)));
    }

    void tokenizer() {
        QFETCH(QString, text);
        QFETCH(QString, delimiters);
        QFETCH(QStringList, tokens);
        TStringTokenizer tokenizer = NewTokenizer(text, delimiters);
        QStringList found;
        // HasMoreTokens must not announce a token that NextToken cannot give; a false promise
        // would put an empty entry into the list.
        while (tokenizer.HasMoreTokens())
            found << tokenizer.NextToken();
        QCOMPARE(found, tokens);
        // Asking beyond the end is allowed and gives an empty string, also the second time.
        QVERIFY(!tokenizer.HasMoreTokens());
        QCOMPARE(tokenizer.NextToken(), QString());
        QCOMPARE(tokenizer.NextToken(), QString());
    }

    // Positions count from 1, so that 0 can mean not found: the first b in "abcb" is at 2.
    void indexOfChar_data() {
        QTest::addColumn<QChar>("character");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("first of two") << QChar('b') << "abcb" << 2;
        QTest::newRow("first character") << QChar('a') << "abc" << 1;
        QTest::newRow("absent") << QChar('x') << "abc" << 0;
        QTest::newRow("empty text") << QChar('a') << "" << 0;
        QTest::newRow("case counts") << QChar('A') << "abc" << 0;
    }
    void indexOfChar() {
        QFETCH(QChar, character);
        QFETCH(QString, text);
        QFETCH(int, position);
        QCOMPARE(IndexOfChar(character, text), position);
    }

    // Both kinds are exchanged in one pass. Two replacements one after the other would turn the
    // slashes made by the first back again.
    void swapSlashes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("swapped");
        QTest::newRow("both kinds") << "a/b\\c"
                                    << "a\\b/c";
        QTest::newRow("no slashes") << "abc"
                                    << "abc";
        QTest::newRow("empty") << ""
                               << "";
    }
    void swapSlashes() {
        QFETCH(QString, text);
        QFETCH(QString, swapped);
        QCOMPARE(TSmUtil::SwapSlashes(text), swapped);
    }

    void isDirEmpty() {
        const QString base = sandbox.path(QStringLiteral("empty-test"));
        QVERIFY(QDir().mkpath(base + "/empty"));
        // A sub-folder counts as content, even an empty one, and so does a hidden file. A folder
        // that does not exist is not called empty.
        QVERIFY(QDir().mkpath(base + "/holds-folder/sub"));
        QVERIFY(writeFile(base + "/holds-hidden/.hidden", "x"));
        QVERIFY(TSmUtil::IsDirEmpty(base + "/empty"));
        QVERIFY(!TSmUtil::IsDirEmpty(base + "/holds-folder"));
        QVERIFY(!TSmUtil::IsDirEmpty(base + "/holds-hidden"));
        QVERIFY(!TSmUtil::IsDirEmpty(base + "/missing"));
    }

    // Only an empty folder of its own: never through a link, never a
    // special folder.
    void removeEmptyFolder() {
        const QString base = sandbox.path(QStringLiteral("remove-empty"));
        QVERIFY(QDir().mkpath(base + "/empty"));
        QVERIFY(writeFile(base + "/holds-hidden/.hidden", "x"));
        QVERIFY(QDir().mkpath(base + "/target"));
        // The folder behind the link is empty and could be removed itself, so the refusal below
        // can only be about the link.
        QVERIFY(QFile::link(base + "/target", base + "/link"));
        QVERIFY(TSmUtil::RemoveEmptyFolder(base + "/empty"));
        QVERIFY(!QFileInfo::exists(base + "/empty"));
        QVERIFY(!TSmUtil::RemoveEmptyFolder(base + "/holds-hidden"));
        QVERIFY(!TSmUtil::RemoveEmptyFolder(base + "/link"));
        QVERIFY(QFileInfo(base + "/link").isSymLink());
        QVERIFY(QFileInfo(base + "/target").isDir());
        QVERIFY(!TSmUtil::RemoveEmptyFolder(base + "/missing"));
        // The folder of the common Programs entries is made empty on purpose: it meets the
        // condition for removal and must still stay.
        QVERIFY(QDir().mkpath(sandbox.root() + "/programs-common"));
        QVERIFY(!TSmUtil::RemoveEmptyFolder(sandbox.root() + "/programs-common"));
        QVERIFY(QFileInfo(sandbox.root() + "/programs-common").isDir());
    }

    // A program that does not start says why.
    void executeAndWait_data() {
        // The result -1 stands both for a program that did not start and for one a signal ended.
        // Only the error text tells them apart: it is empty once the program has started.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("why"); // empty: it started
        const QByteArray shell = "#!/bin/sh\n";
        QTest::newRow("exit code 3") << "three" << shell + "exit 3\n" << true << 3 << "";
        QTest::newRow("exit code 0") << "zero" << shell + "exit 0\n" << true << 0 << "";
        QTest::newRow("not executable") << "plain" << shell + "exit 0\n"
                                        << false << -1 << "it is no executable file";
        // The shell kills itself, so the start succeeded and there is no exit code to hand on.
        QTest::newRow("killed by a signal") << "killed" << shell + "kill -KILL $$\n" << true << -1 << "";
        QTest::newRow("missing file") << "" << QByteArray() << false << -1 << "it is no executable file";
        // The file itself is there and executable. What the system does not find is the
        // interpreter in its first line, so its message speaks of a missing file.
        QTest::newRow("missing interpreter")
            << "orphan" << QByteArray("#!/no/such/shell\n") << true << -1 << "No such file or directory";
    }
    void executeAndWait() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, program);
        QFETCH(int, result);
        QFETCH(QString, why);
        // An empty name stands for a file that is not written; the path then points to nothing.
        const QString file = sandbox.path("scripts/" + (name.isEmpty() ? QString("missing") : name));
        if (!name.isEmpty()) QVERIFY(writeFile(file, content, program));
        QString error;
        QCOMPARE(TSmUtil::ExecuteAndWait(file, {}, QString(), {}, std::nullopt, &error), result);
        QCOMPARE(error, why);
    }

    void executeAndWaitPassesArgumentsEnvironmentAndFolder() {
        const QString out = sandbox.path("scripts/out.txt");
        // The script writes its first argument, a variable and its folder into the file named by
        // its second argument. The first argument holds a semicolon, blanks and $(...), which
        // would come out changed if a shell had read the command line on the way.
        const QString program =
            script("report", "printf '%s|%s|%s' \"$1\" \"$INSTALLER_TEST_VALUE\" \"$(pwd)\" > \"$2\"\n");
        qputenv("INSTALLER_TEST_VALUE", "passed on");
        const QString folder = sandbox.path("scripts");
        QCOMPARE(TSmUtil::ExecuteAndWait(program, {"one word; $(no shell)", out}, folder), 0);
        // Compared with the canonical path, since the shell may print its folder with the links on
        // the way resolved.
        QCOMPARE(QString::fromUtf8(readFile(out)),
                 QStringLiteral("one word; $(no shell)|passed on|%1").arg(QDir(folder).canonicalPath()));
    }

    void executeAndWaitKeepsTheCallersEventsGoing() {
        // The program ends only once a timer of this thread has fired.
        const QString flag = sandbox.path("scripts/flag");
        // Waits for the flag in steps of 0.05 s, at most 1200 of them, which is about 60 s. The
        // last test sets the exit code: 0 if the flag came, 1 if the time ran out.
        const QString program =
            script("waiter", "i=0\nwhile [ ! -e \"$1\" ] && [ $i -lt 1200 ]; do sleep 0.05; "
                             "i=$((i+1)); done\n[ -e \"$1\" ]\n");
        QTimer timer;
        timer.setSingleShot(true);
        // The handler runs only when this thread handles events, which during the wait happens in
        // the callback below. Were the callback not called, the flag would not appear and the
        // program would end with 1.
        connect(&timer, &QTimer::timeout, [&] { writeFile(flag, "set"); });
        timer.start(100);
        int pumps = 0;
        const int result = TSmUtil::ExecuteAndWait(program, {flag}, QString(), [&] {
            ++pumps;
            QCoreApplication::processEvents();
        });
        QCOMPARE(result, 0);
        QVERIFY(pumps > 0);
    }

    // A value is stored as a word for its kind, a colon and the text. The rows that are refused
    // expect an empty result, the default that the last comparison reads when the key is not
    // there.
    void removalStoreKinds_data() {
        QTest::addColumn<quint8>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("stored");
        QTest::newRow("string") << quint8(TSmUtil::String) << "Demo 1" << true << "sz:Demo 1";
        QTest::newRow("expandable string")
            << quint8(TSmUtil::ExpandString) << "/x/uninstall" << true << "expand_sz:/x/uninstall";
        QTest::newRow("dword") << quint8(TSmUtil::Dword) << "1" << true << "dword:1";
        // A dword must be a number; the text is checked before anything is written.
        QTest::newRow("dword that is no number") << quint8(TSmUtil::Dword) << "x" << false << "";
        QTest::newRow("unknown kind") << quint8(4) << "1" << false << "";
        // The entry is a file of lines, so this value would add a second key, NoModify, if it were
        // written as it is.
        QTest::newRow("line break in the value") << quint8(TSmUtil::String) << "a\nNoModify=0" << false << "";
    }
    void removalStoreKinds() {
        QFETCH(quint8, kind);
        QFETCH(QString, value);
        QFETCH(bool, written);
        QFETCH(QString, stored);
        // Each row writes an entry of its own, named after its tag with the blanks taken out, so
        // no row finds a value another one left.
        const QString name = QStringLiteral("Kinds%1").arg(QTest::currentDataTag()).remove(' ');
        QCOMPARE(TSmUtil::WriteUninstallValue(name, "Value", value, kind), written);
        const QString file = TSmUtil::UninstallEntryFile(name);
        QCOMPARE(file, sandbox.root() + "/uninstall-store/" + name + ".ini");
        QCOMPARE(TIniFile(file).ReadString("entry", "Value", ""), stored);
    }

    void removalStoreRewritesInPlace() {
        QVERIFY(TSmUtil::WriteUninstallValue("Demo", "DisplayName", "Demo", TSmUtil::String));
        QVERIFY(TSmUtil::WriteUninstallValue("Demo", "DisplayVersion", "1.2", TSmUtil::String));
        // The name is written again after the version. The file must show the new name still in
        // the first line, and once only.
        QVERIFY(TSmUtil::WriteUninstallValue("Demo", "DisplayName", "Demo again", TSmUtil::String));
        QCOMPARE(readFile(TSmUtil::UninstallEntryFile("Demo")),
                 QByteArray("[entry]\nDisplayName=sz:Demo again\nDisplayVersion=sz:1.2\n"));
        QVERIFY(TSmUtil::DeleteUninstallKey("Demo"));
        QVERIFY(!QFile::exists(TSmUtil::UninstallEntryFile("Demo")));
        // Deleting an entry that was not written succeeds as well, so a caller need not look for
        // it first.
        QVERIFY2(TSmUtil::DeleteUninstallKey("NeverWritten"), "a missing entry can be created and deleted");
    }

    // A link planted as an entry is removed, never written or created through.
    void removalEntryLinkIsNeverFollowed_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("link to nothing") << true;
    }
    void removalEntryLinkIsNeverFollowed() {
        QFETCH(bool, dangling);
        // The file outside the store that the planted link leads to. In the dangling row it is not
        // written, and it must not come into being either.
        const QString victim = sandbox.path(QStringLiteral("entry-victim/%1").arg(QTest::currentDataTag()));
        if (!dangling) QVERIFY(writeFile(victim, "precious"));
        const QString entry = TSmUtil::UninstallEntryFile("Planted");
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(QFile::link(victim, entry));
        // Deleting must take away the link itself. exists follows a link and says no for a
        // dangling one, so the check of isSymLink is needed beside it.
        QVERIFY(TSmUtil::DeleteUninstallKey("Planted"));
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(!QFileInfo::exists(entry));
        QCOMPARE(QFileInfo::exists(victim), !dangling);
        if (!dangling) QCOMPARE(readFile(victim), QByteArray("precious"));

        // The link is planted a second time, now for the write, which must leave a plain file in
        // its place.
        QVERIFY(QFile::link(victim, entry));
        QVERIFY(TSmUtil::WriteUninstallValue("Planted", "DisplayName", "Planted", TSmUtil::String));
        QVERIFY(!QFileInfo(entry).isSymLink());
        QCOMPARE(QFileInfo::exists(victim), !dangling);
        if (!dangling) QCOMPARE(readFile(victim), QByteArray("precious"));
        QVERIFY(TSmUtil::DeleteUninstallKey("Planted"));
    }

    void removalStoreRefusesUnsafeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/../../etc";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("control character") << "a\tb";
    }
    // Writing and deleting both refuse such a name, and the path made for it is empty, so no
    // caller gets a path that leaves the store.
    void removalStoreRefusesUnsafeNames() {
        QFETCH(QString, name);
        QVERIFY(!TSmUtil::WriteUninstallValue(name, "DisplayName", "x", TSmUtil::String));
        QVERIFY(!TSmUtil::DeleteUninstallKey(name));
        QCOMPARE(TSmUtil::UninstallEntryFile(name), QString());
    }

    void removalStoreThatCannotBeMade() {
        // The root is switched by hand and set back before the two results are checked, as a
        // failed check would otherwise leave later tests in the blocked root.
        const QByteArray saved = qgetenv("INSTALLER_ROOT");
        const QString blocked = sandbox.path("blocked-root");
        // Writing this file also makes the root folder above it. The store's name is then taken by
        // a plain file, and no folder can be made there.
        QVERIFY(writeFile(blocked + "/uninstall-store", "a file where the store should be"));
        qputenv("INSTALLER_ROOT", QFile::encodeName(blocked));
        const bool written = TSmUtil::WriteUninstallValue("Demo", "DisplayName", "Demo", TSmUtil::String);
        const bool deleted = TSmUtil::DeleteUninstallKey("Demo");
        qputenv("INSTALLER_ROOT", saved);
        QVERIFY(!written);
        QVERIFY(!deleted);
    }

    // Each number is looked up twice: with an installer root, where the folder lies below it, and
    // without one, where it comes from the home, the XDG folders or a fixed system path. A number
    // outside the map gives FolderNotFound in both cases.
    void folderMap_data() {
        QTest::addColumn<int>("csidl");
        QTest::addColumn<QString>("rooted");
        QTest::addColumn<QString>("system");
        QTest::newRow("desktop") << 0 << "/r/desktop"
                                 << "/h/Desktop";
        QTest::newRow("programs") << 2 << "/r/programs"
                                  << "/h/data/applications";
        QTest::newRow("common programs") << 23 << "/r/programs-common"
                                         << "/usr/local/share/applications";
        QTest::newRow("application data") << 26 << "/r/appdata"
                                          << "/h/config";
        QTest::newRow("local application data") << 28 << "/r/localappdata"
                                                << "/h/data";
        QTest::newRow("common application data") << 35 << "/r/commonappdata"
                                                 << "/var/lib";
        QTest::newRow("program files") << 38 << "/r/programfiles"
                                       << "/opt";
        QTest::newRow("not served") << 5 << HFile::FolderNotFound << HFile::FolderNotFound;
    }
    void folderMap() {
        QFETCH(int, csidl);
        QFETCH(QString, rooted);
        QFETCH(QString, system);
        // The environment is filled in by hand, so the result does not depend on the variables of
        // the test run.
        FolderEnvironment environment;
        environment.home = "/h";
        environment.dataHome = "/h/data";
        environment.configHome = "/h/config";
        environment.desktop = "/h/Desktop";
        QCOMPARE(HFile::SpecialFolderPath(csidl, environment), system);
        // Setting the root is the only change between the two comparisons, which shows that it
        // outweighs the home and the data folders.
        environment.root = "/r";
        QCOMPARE(HFile::SpecialFolderPath(csidl, environment), rooted);
    }

    void removalStoreFolder() {
        FolderEnvironment environment;
        QCOMPARE(HFile::UninstallStoreFolder(environment), QStringLiteral("/var/lib/hovrik/uninstall"));
        environment.root = "/r";
        QCOMPARE(HFile::UninstallStoreFolder(environment), QStringLiteral("/r/uninstall-store"));
    }

    void specialFoldersFollowTheRoot() {
        QCOMPARE(HFile::GetSpecialFolder(HFile::ProgramFiles), sandbox.root() + "/programfiles");
        QCOMPARE(HFile::GetSpecialFolder(7), HFile::FolderNotFound);
        // A look-up makes nothing: a run makes a Programs folder once it
        // puts entries into it.
        const QString root = sandbox.path("look-up-root");
        const ScopedVariable lookUpRoot("INSTALLER_ROOT", QFile::encodeName(root));
        for (int csidl : {HFile::Programs, HFile::CommonPrograms}) {
            const QString folder = HFile::GetSpecialFolder(csidl);
            // One prefix covers both folders, "programs" and "programs-common".
            QVERIFY2(folder.startsWith(root + "/programs"), qPrintable(folder));
            QVERIFY2(!QFileInfo::exists(folder), "a Programs folder is not made by its look-up");
        }
    }

    // Only the listed versions have a code; others on the same platform give 0, such as 4.20 on
    // platform 1 or 6.2 on platform 2. The service pack matters for 4.10, where the letter after
    // the blank parts 98 from 98 SE.
    void windowsVersion_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("servicePack");
        QTest::addColumn<int>("code");
        QTest::newRow("95") << 1 << 4 << 0 << "" << 1;
        QTest::newRow("98") << 1 << 4 << 10 << " B" << 2;
        QTest::newRow("98 SE") << 1 << 4 << 10 << " A" << 3;
        QTest::newRow("Me") << 1 << 4 << 90 << "" << 5;
        QTest::newRow("other 9x") << 1 << 4 << 20 << "" << 0;
        QTest::newRow("NT 3.51") << 2 << 3 << 51 << "" << 4;
        QTest::newRow("NT 4") << 2 << 4 << 0 << "" << 4;
        QTest::newRow("2000") << 2 << 5 << 0 << "" << 6;
        QTest::newRow("XP") << 2 << 5 << 1 << "" << 7;
        QTest::newRow("NT 5.2") << 2 << 5 << 2 << "" << 0;
        QTest::newRow("Vista") << 2 << 6 << 0 << "" << 8;
        QTest::newRow("7") << 2 << 6 << 1 << "" << 9;
        QTest::newRow("NT 6.2") << 2 << 6 << 2 << "" << 0;
        QTest::newRow("NT 10.0") << 2 << 10 << 0 << "" << 0;
        QTest::newRow("other platform") << 3 << 6 << 1 << "" << 0;
    }
    void windowsVersion() {
        QFETCH(int, platform);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, servicePack);
        QFETCH(int, code);
        QCOMPARE(int(HOS::VersionCode(platform, major, minor, servicePack)), code);
        // Asked about the running system instead of given numbers, the answer is 0.
        QCOMPARE(int(HOS::GetWindowsVersion()), 0);
    }

    // The application data folder is preferred and the shared one serves only when the first does
    // not exist. Where the first exists but the sub-folder cannot be made in it, the result is a
    // refusal, although the shared folder is there too.
    void dataFolder_data() {
        QTest::addColumn<bool>("appData");
        QTest::addColumn<bool>("commonAppData");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("application data") << true << true << false << "appdata/hovrikinstaller";
        QTest::newRow("shared data when the other is missing")
            << false << true << false << "commonappdata/hovrikinstaller";
        QTest::newRow("neither") << false << false << false << "";
        QTest::newRow("sub-folder cannot be made") << true << true << true << "";
    }
    void dataFolder() {
        QFETCH(bool, appData);
        QFETCH(bool, commonAppData);
        QFETCH(bool, blocked);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("INSTALLER_ROOT");
        const QString root = sandbox.path(QStringLiteral("data-%1").arg(QTest::currentDataTag()).remove(' '));
        QVERIFY(QDir().mkpath(root));
        if (appData) QVERIFY(QDir().mkpath(root + "/appdata"));
        if (commonAppData) QVERIFY(QDir().mkpath(root + "/commonappdata"));
        // A plain file takes the name of the sub-folder, so making that folder fails whatever
        // rights the test has; file modes alone would not stop root.
        if (blocked) QVERIFY(writeFile(root + "/appdata/hovrikinstaller", "a file in the way"));
        qputenv("INSTALLER_ROOT", QFile::encodeName(root));
        const QString folder = HFile::GetDataFolder("local", "/hovrikinstaller");
        // Set back before the comparisons, for the same reason as in removalStoreThatCannotBeMade.
        qputenv("INSTALLER_ROOT", saved);
        QCOMPARE(folder, expected.isEmpty() ? HFile::AccessDenied : root + "/" + expected);
        if (!expected.isEmpty()) QVERIFY(QFileInfo(folder).isDir());
    }

    void hasAccess() {
        QVERIFY(HFile::HasAccess(HFile::GenericWrite, sandbox.root()));
        // A path that does not exist and an empty one count as no access; neither is made to find
        // out.
        QVERIFY(!HFile::HasAccess(HFile::GenericWrite, sandbox.path("missing")));
        QVERIFY(!HFile::HasAccess(HFile::GenericWrite, QString()));
    }

    // The joined text is given from the base on; an empty one means refused. Backslashes are
    // turned into slashes first, so "a\..\..\x" is judged like "a/../../x".
    void confinement_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("joined");
        QTest::newRow("sub-folder") << "sub/a.dat"
                                    << "/sub/a.dat";
        QTest::newRow("backslashes") << "sub\\a.dat"
                                     << "/sub/a.dat";
        QTest::newRow("blank in a name") << "read me.txt"
                                         << "/read me.txt";
        QTest::newRow("parent") << "../x"
                                << "";
        QTest::newRow("absolute") << "/etc/x"
                                  << "";
        // One step down and two up end above the base. The look of the start of the path alone
        // would miss it.
        QTest::newRow("back out of a sub-folder") << "a/../../x"
                                                  << "";
        QTest::newRow("drive form") << "C:x"
                                    << "";
        QTest::newRow("backslash parents") << "a\\..\\..\\x"
                                           << "";
        QTest::newRow("backslash absolute") << "\\etc\\x"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
        // An empty name between two slashes is refused as well, though the system itself would
        // read "a//b" as "a/b".
        QTest::newRow("empty name") << "a//b"
                                    << "";
        QTest::newRow("dot") << "./a"
                             << "";
        QTest::newRow("control character") << "a\nb"
                                           << "";
        QTest::newRow("link out of the folder") << "out/passwd"
                                                << "";
        QTest::newRow("link to a missing folder outside") << "gone/passwd"
                                                          << "";
        QTest::newRow("link that goes back out through a linked folder") << "back/passwd"
                                                                         << "";
        // The link points to itself. The look-up must come to an end and refuse, not go round.
        QTest::newRow("links in a circle") << "circle/passwd"
                                           << "";
        QTest::newRow("link that stays inside") << "in/a.dat"
                                                << "/in/a.dat";
        QTest::newRow("link whose text is not UTF-8") << "bytes/passwd"
                                                      << "";
        // Root follows no link another user made, not even one that stays inside.
        QTest::newRow("link another user made that stays inside") << "theirs/a.dat"
                                                                  << "";
    }
    void confinement() {
        QFETCH(QString, relative);
        QFETCH(QString, joined);
        // The rows share this folder, so from the second row on the links are there already and
        // making them again fails; their results are therefore not checked.
        const QString base = sandbox.path("confined");
        QVERIFY(QDir().mkpath(base + "/sub"));
        QFile::link(sandbox.path("outside"), base + "/out");
        QFile::link(sandbox.path("outside/missing"), base + "/gone");
        // out/.. is the folder above outside, though the text names base.
        QFile::link("out/..", base + "/back");
        QFile::link("circle", base + "/circle");
        QFile::link("sub", base + "/in");
        QFile::link("sub", base + "/theirs");
        // Only this row hands its link to the other account, which takes root. The link leads to
        // "sub" and so stays inside: its owner is the one ground for refusal.
        if (relative.startsWith("theirs/")) {
            if (::geteuid() != 0) QSKIP("needs root, to give a link to another user");
            QCOMPARE(
                ::lchown(QFile::encodeName(base + "/theirs").constData(), unprivilegedUid, unprivilegedUid),
                0);
            QCOMPARE(HPath::ResolveExisting(base + "/" + relative), QString());
        }
        plantLinksWithBytes(base, sandbox.path("outside"));
        QVERIFY(QDir().mkpath(sandbox.path("outside")));
        QCOMPARE(HPath::ConfinedJoin(base, relative), joined.isEmpty() ? QString() : base + joined);
        // The value for a folder that was not found is no base to join to; the result is null
        // whatever the relative path is.
        QCOMPARE(HPath::ConfinedJoin(HFile::FolderNotFound, relative), QString());
    }

    // The confinement answers are the system's: a link's text counts as
    // bytes, and ".." goes up from where the links before it led.
    void confinementAsTheSystemSeesIt_data() {
        // These rows ask where a path leads, not whether its text is allowed. That is why
        // "sub/../x" counts as inside here, although ConfinedJoin refuses text with a parent step.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain folder") << "sub/x" << true;
        QTest::newRow("parent of a plain folder") << "sub/../x" << true;
        QTest::newRow("through a link whose text is not UTF-8") << "bytes/x" << false;
        // By its text the path is base/x. The system goes through the link to outside/deep first,
        // and the parent of that is outside, so x lies outside.
        QTest::newRow("parent of a link out") << "deep/../x" << false;
    }
    void confinementAsTheSystemSeesIt() {
        QFETCH(QString, relative);
        QFETCH(bool, inside);
        const QString folder = sandbox.path("system-view");
        const QString base = folder + "/base";
        const QString outside = folder + "/outside";
        QVERIFY(QDir().mkpath(base + "/sub"));
        QVERIFY(QDir().mkpath(outside + "/deep"));
        QFile::link(outside + "/deep", base + "/deep");
        plantLinksWithBytes(base, outside);
        QCOMPARE(HPath::LeadsInside(base + "/" + relative, base), inside);
        // The file x exists nowhere, so ResolveExisting has to follow the part of the way that is
        // there and keep the rest. The result must start with the outside folder just when the
        // path leads out.
        QCOMPARE(HPath::ResolveExisting(base + "/" + relative).startsWith(outside + "/"), !inside);
        // Left out for rows with a parent step, where the outcome would depend on the text and not
        // on where the links lead.
        if (!relative.contains("..")) QCOMPARE(HPath::ConfinedFolder(base, relative).isEmpty(), !inside);
    }

    // The digests are in upper case, the form the comparison needs. An empty file has a digest
    // like any other, whereas a file that is missing gives an empty string.
    void md5_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("abc") << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72";
    }
    void md5() {
        QFETCH(QByteArray, content);
        QFETCH(QString, digest);
        const QString file = sandbox.path("digest.bin");
        QVERIFY(writeFile(file, content));
        QCOMPARE(HFileIO::Md5Digest(file), digest);
        QCOMPARE(HFileIO::Md5Digest(sandbox.path("no-such-file")), QString());
    }

    void md5OfBytes() {
        QCOMPARE(HFileIO::Md5OfBytes("abc"), QString("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(HFileIO::Md5OfBytes(QByteArray()), QString("D41D8CD98F00B204E9800998ECF8427E"));
    }

    void copiesAndFoldersGetFixedModes() {
        // With this umask a folder made with mode 0755 would end up as 0700, and a file with 0644
        // as 0600. The expected modes come out only if they are set on purpose.
        const mode_t saved = ::umask(077);
        const QString folder = sandbox.path("modes/a/b");
        const bool made = HFileIO::MakeDirs(folder);
        QVERIFY(writeFile(sandbox.path("modes/plain.src"), "x"));
        QVERIFY(writeFile(sandbox.path("modes/program.src"), "x", true));
        // The two copies go through the same call. Whether the result is 0644 or 0755 depends on
        // the source, one written as a plain file and the other as a program.
        const bool plain = HFileIO::CopyFile(sandbox.path("modes/plain.src"), folder + "/plain");
        const bool program = HFileIO::CopyFile(sandbox.path("modes/program.src"), folder + "/program");
        ::umask(saved);
        QVERIFY(made && plain && program);
        QCOMPARE(fileMode(sandbox.path("modes/a")), 0755);
        QCOMPARE(fileMode(folder), 0755);
        QCOMPARE(fileMode(folder + "/plain"), 0644);
        QCOMPARE(fileMode(folder + "/program"), 0755);
        QString error;
        QVERIFY(!HFileIO::CopyFile(sandbox.path("modes/none"), folder + "/none", &error));
        QVERIFY2(error.contains("modes/none"), qPrintable(error));
    }

    // A large copy reaches the disk while it is written, not all at its end:
    // once its last chunk is written, little of it is left for the sync
    // that puts it in place. A stop asked for between chunks is then not
    // held by seconds of that sync.
    void largeCopyReachesTheDiskAsItIsWritten() {
        const QString folder = sandbox.path("write-behind");
        // 128 MiB, that is 134217728 bytes. A quarter of it, 33554432 bytes, may still wait for
        // the disk once the last chunk is written.
        const qint64 size = qint64(128) << 20;
        // The source is sparse: it reads as zeros and takes next to no room, and the bytes to
        // write come from the copy alone.
        QVERIFY(writeSparseFile(folder + "/source", size));
        struct statfs system;
        QVERIFY(::statfs(QFile::encodeName(folder).constData(), &system) == 0);
        if (system.f_type == TMPFS_MAGIC)
            QSKIP("the temporary folder is in memory: there is no disk to reach");
        // The copy's file under its unplaced name, opened at its first chunk.
        int copy = -1;
        // Makes sure the count is taken once, at the first question after the file has its full
        // size. A later question would find fewer bytes left and hide what the test looks for.
        bool whole = false;
        std::optional<qint64> leftAtTheEnd;
        // The copy asks this between its chunks whether to stop. The answer is no each time; the
        // question is used as a chance to look at the half-made file.
        const HFileIO::StopCheck lookAtTheCopy = [&] {
            // The copy has a name of its own until it is put in place, so it is found as the one
            // entry, hidden or not, whose name contains "target". The descriptor stays valid when
            // the file gets its final name.
            if (copy < 0) {
                const QStringList unplaced =
                    QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("target");
                if (unplaced.size() == 1)
                    copy = ::open(QFile::encodeName(folder + "/" + unplaced.first()).constData(),
                                  O_RDONLY | O_CLOEXEC);
            }
            struct stat status;
            // The file has grown to its full size, so the last chunk is written, but the copy has
            // not yet come back from its closing sync.
            if (!whole && copy >= 0 && ::fstat(copy, &status) == 0 && status.st_size == size) {
                whole = true;
                leftAtTheEnd = bytesNotYetOnTheDisk(copy);
            }
            return false;
        };
        QString error;
        const bool copied =
            HFileIO::CopyFile(folder + "/source", folder + "/target", &error, QString(), lookAtTheCopy);
        if (copy >= 0) ::close(copy);
        QVERIFY2(copied, qPrintable(error));
        // Without this the test would pass even if the look had found no file at all.
        QVERIFY2(whole, "the copy's last chunk was not seen");
        // An empty count here means that the system gave none: the check above has made sure that
        // the moment to count did come.
        if (!leftAtTheEnd) QSKIP("the system cannot count a file's pages not yet on the disk (cachestat)");
        QVERIFY2(
            *leftAtTheEnd <= size / 4,
            qPrintable(QStringLiteral("%1 of %2 bytes not yet on the disk").arg(*leftAtTheEnd).arg(size)));
    }

    // A link at the target is replaced, never written through and never
    // given the new file's mode.
    void writesReplaceALinkAtTheTarget_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<int>("mode");
        QTest::newRow("copy of a plain file") << "plain" << false << 0644;
        QTest::newRow("copy of a program") << "program" << false << 0755;
        QTest::newRow("write") << "write" << false << 0644;
        QTest::newRow("copy over a link to nothing") << "plain" << true << 0644;
        QTest::newRow("write over a link to nothing") << "write" << true << 0644;
    }
    void writesReplaceALinkAtTheTarget() {
        QFETCH(QString, how);
        QFETCH(bool, dangling);
        QFETCH(int, mode);
        const QString folder = sandbox.path(QStringLiteral("planted/%1").arg(QTest::currentDataTag()));
        const QString victim = folder + "/outside/victim.txt";
        QVERIFY(writeFile(victim, "precious"));
        // Mode 0600 differs from both modes the rows expect at the target. A mode set through the
        // link would show at once.
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(writeFile(folder + "/source", "new content", how == "program"));
        const QString target = folder + "/install/target";
        QVERIFY(QDir().mkpath(folder + "/install"));
        // In the dangling rows the target of the link is not there; a write that followed the link
        // would create none.txt, which is checked below.
        QVERIFY(QFile::link(dangling ? folder + "/outside/none.txt" : victim, target));

        QString error;
        const bool written = how == "write"
                                 ? HFileIO::WriteAtomically(target, "new content", HFileIO::PlainFile, &error)
                                 : HFileIO::CopyFile(folder + "/source", target, &error);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(readFile(victim), QByteArray("precious"));
        QCOMPARE(fileMode(victim), 0600);
        QVERIFY(!QFileInfo::exists(folder + "/outside/none.txt"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(readFile(target), QByteArray("new content"));
        QCOMPARE(fileMode(target), mode);
        // Hidden entries are listed too, so a file left over under a temporary name would be seen.
        QCOMPARE(QDir(folder + "/install").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"target"});
    }

    void refusedWriteLeavesNothingBehind() {
        const QString folder = sandbox.path("refused-write");
        // A folder stands at the target's name, which a file cannot replace. The error must name
        // that path.
        QVERIFY(QDir().mkpath(folder + "/target"));
        QString error;
        QVERIFY(!HFileIO::WriteAtomically(folder + "/target", "x", HFileIO::PlainFile, &error));
        QVERIFY2(error.contains(folder + "/target"), qPrintable(error));
        // The folder above the file is missing. A write does not make it, and "missing" must not
        // appear in the list below.
        QVERIFY(!HFileIO::WriteAtomically(folder + "/missing/file", "x", HFileIO::PlainFile));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"target"});
        QVERIFY(QFileInfo(folder + "/target").isDir());
    }

    // Folders are made only where a link on the way does not lead them out.
    void foldersStayWithinTheirFolder_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("made");
        QTest::newRow("plain folders") << "a/b" << true;
        // Writes follow no link at all below their folder.
        QTest::newRow("through a link that stays inside") << "in/b" << false;
        QTest::newRow("through a link out") << "out/b" << false;
        QTest::newRow("through a link to a missing folder outside") << "gone/b" << false;
        QTest::newRow("through a link whose text is not UTF-8") << "bytes/b" << false;
    }
    void foldersStayWithinTheirFolder() {
        QFETCH(QString, relative);
        QFETCH(bool, made);
        const QString folder = sandbox.path(QStringLiteral("within/%1").arg(QTest::currentDataTag()));
        const QString base = folder + "/base";
        // Five ways below one base: a plain one, a link that stays inside, one that leads out, one
        // to a folder that is not there, and one whose text is no UTF-8.
        QVERIFY(QDir().mkpath(base + "/sub"));
        QVERIFY(QDir().mkpath(folder + "/outside"));
        QVERIFY(QFile::link(base + "/sub", base + "/in"));
        QVERIFY(QFile::link(folder + "/outside", base + "/out"));
        QVERIFY(QFile::link(folder + "/outside/gone", base + "/gone"));
        plantLinksWithBytes(base, folder + "/outside");
        // Given the base as second argument, the call follows no link below it. The write and the
        // copy further down get the same base and must agree with it, so one column serves the
        // three of them.
        QCOMPARE(HFileIO::MakeDirs(base + "/" + relative, base), made);
        QCOMPARE(QFileInfo(base + "/" + relative).isDir(), made);
        const QString file = base + "/" + relative + "/file";
        QCOMPARE(HFileIO::WriteAtomically(file, "x", HFileIO::PlainFile, nullptr, base), made);
        QVERIFY(writeFile(folder + "/source", "x"));
        QCOMPARE(HFileIO::CopyFile(folder + "/source", file + "-copy", nullptr, base), made);
        // Whatever the row, nothing may have been made in the outside folder.
        QCOMPARE(QDir(folder + "/outside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Removals below a folder reach nothing through a link: the link's
    // target stays, also where the link stays inside.
    void removalsStayWithinTheirFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("removed");
        QTest::newRow("plain file") << "file"
                                    << "sub/kept.txt" << true;
        QTest::newRow("file through a link out") << "file"
                                                 << "out/victim.txt" << false;
        QTest::newRow("file through a link whose text is not UTF-8") << "file"
                                                                     << "bytes/victim.txt" << false;
        QTest::newRow("file through a link that stays inside") << "file"
                                                               << "in/kept.txt" << false;
        // "deep" leads to outside/deep, whose parent is outside, where a victim.txt does lie. A
        // removal that followed the system's reading of the path would reach it.
        QTest::newRow("file behind the parent of a link") << "file"
                                                          << "deep/../victim.txt" << false;
        QTest::newRow("plain tree") << "tree"
                                    << "sub" << true;
        QTest::newRow("tree through a link out") << "tree"
                                                 << "out/deep" << false;
        // The path ends in the link. Removed as a tree, the link goes and what it points to stays.
        QTest::newRow("the link itself, as a tree") << "tree"
                                                    << "out" << true;
        QTest::newRow("empty folder through a link out") << "folder"
                                                         << "out/empty" << false;
        // Here the link itself is named as well, but RemoveEmptyFolder takes real folders only,
        // although the folder behind the link is empty.
        QTest::newRow("empty folder that is a link") << "folder"
                                                     << "empty" << false;
    }
    void removalsStayWithinTheirFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, relative);
        QFETCH(bool, removed);
        const QString folder = sandbox.path(QStringLiteral("removals/%1").arg(QTest::currentDataTag()));
        const QString base = folder + "/base";
        const QString outside = folder + "/outside";
        QVERIFY(writeFile(base + "/sub/kept.txt", "kept"));
        QVERIFY(writeFile(outside + "/victim.txt", "precious"));
        QVERIFY(writeFile(outside + "/deep/victim.txt", "precious"));
        QVERIFY(QDir().mkpath(outside + "/empty"));
        QVERIFY(QFile::link(outside, base + "/out"));
        QVERIFY(QFile::link(outside + "/deep", base + "/deep"));
        QVERIFY(QFile::link(outside + "/empty", base + "/empty"));
        QVERIFY(QFile::link("sub", base + "/in"));
        plantLinksWithBytes(base, outside);
        // The state of the outside folder is taken before the call and compared after it, in each
        // row, whether the removal succeeded or not.
        const QStringList before = treeState(outside);
        const QString path = base + "/" + relative;
        // The row's kind picks the call; each gets the base as the folder it must not leave.
        const bool done = kind == "file"   ? HFileIO::RemoveFile(path, base)
                          : kind == "tree" ? TSmUtil::DeleteDirTree(path, base)
                                           : TSmUtil::RemoveEmptyFolder(path, base);
        QCOMPARE(done, removed);
        QCOMPARE(treeState(outside), before);
        // exists alone would also be false for a link that leads to nothing, so the link itself is
        // asked about separately.
        if (removed) QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
    }

    // A name holding a NUL byte names nothing on this system: every entry of
    // the folder-handle layer refuses it, none takes it for the name up to
    // the NUL.
    void namesWithANulByteAreRefused_data() {
        QTest::addColumn<QString>("call");
        // The row's tag is the name of the call as well, and the test looks it up in its map. A
        // name without an entry there would give an empty function, and calling that throws.
        for (const char* call : {"remove file", "remove empty folder", "remove tree", "write", "copy",
                                 "open plain file", "kind", "folder below", "folder below, made",
                                 "link-free way below", "folder by its path", "remove file by its path"})
            QTest::newRow(call) << call;
    }
    void namesWithANulByteAreRefused() {
        QFETCH(QString, call);
        const QString folder = sandbox.path(QStringLiteral("nul/%1").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(folder + "/victim.txt", "precious"));
        QVERIFY(writeFile(folder + "/victim.d/kept.txt", "kept"));
        QVERIFY(QDir().mkpath(folder + "/empty.d"));
        QVERIFY(writeFile(folder + "/source", "evil"));
        const QStringList before = treeState(folder);
        // A string of one NUL character. Written within a literal, it would end the text at that
        // place.
        const QString nul(QChar(0));
        // Up to the NUL, the name is that of a real file. Code that hands it on as a C string
        // would find victim.txt and remove or overwrite it.
        const QByteArray file = QFile::encodeName("victim.txt" + nul + ".bak");
        const QByteArray tree = QFile::encodeName("victim.d" + nul + ".bak");
        const QByteArray empty = QFile::encodeName("empty.d" + nul + ".bak");
        // 10 characters, the NUL and 4 more make 15. This shows that the encoding kept the NUL,
        // without which the rows would prove nothing.
        QCOMPARE(file.size(), 15);
        const std::optional<TFolderHandle> handle = TFolderHandle::Open(folder, false);
        QVERIFY(handle);
        using Kind = TFolderHandle::Kind;
        // Each function returns true when the call has accepted the name, so the same check, that
        // it is false, serves them all.
        const QMap<QString, std::function<bool()>> calls{
            {"remove file", [&] { return handle->RemoveFile(file); }},
            {"remove empty folder", [&] { return handle->RemoveEmptyFolder(empty); }},
            {"remove tree", [&] { return handle->RemoveTree(tree); }},
            {"write", [&] { return handle->Write(file, "evil", 0644); }},
            {"copy", [&] { return handle->Copy(handle->OpenPlainFile("source").get(), file, 0644); }},
            {"open plain file",
             [&] {
                 // Starts as a kind that would be wrong. The call must both return no open file
                 // and set the kind to Nothing.
                 Kind found = Kind::PlainFile;
                 return handle->OpenPlainFile(file, &found).isOpen() || found != Kind::Nothing;
             }},
            {"kind", [&] { return handle->KindOf(tree) != Kind::Nothing; }},
            {"folder below", [&] { return handle->Below(tree, false).has_value(); }},
            {"folder below, made", [&] { return handle->Below(empty + "/made", true).has_value(); }},
            {"link-free way below", [&] { return handle->IsLinkFreeBelow(tree + "/missing"); }},
            {"folder by its path",
             [&] { return TFolderHandle::Open(folder + "/victim.d" + nul + ".bak", false).has_value(); }},
            {"remove file by its path",
             [&] { return HFileIO::RemoveFile(folder + "/victim.txt" + nul + ".bak"); }},
        };
        QVERIFY2(!calls.value(call)(), "the name was taken");
        QCOMPARE(treeState(folder), before);
    }

    // A folder named by its path is opened following only links that root
    // (this process's user) made; one another user made is refused, for
    // they could point it anywhere.
    void namedFolderFollowsOnlyOwnLinks() {
        if (::geteuid() != 0) QSKIP("needs root, to give a link to another user");
        const QString folder = sandbox.path("named");
        QVERIFY(QDir().mkpath(folder + "/real"));
        // Both links lead to the same folder and differ only in who owns them, so a difference in
        // the outcome comes from the owner.
        QVERIFY(QFile::link(folder + "/real", folder + "/own"));
        QVERIFY(QFile::link(folder + "/real", folder + "/others"));
        QVERIFY(::lchown(QFile::encodeName(folder + "/others").constData(), unprivilegedUid,
                         unprivilegedUid) == 0);
        QVERIFY(HFileIO::WriteAtomically(folder + "/own/by-root", "x", HFileIO::PlainFile));
        QString error;
        QVERIFY(!HFileIO::WriteAtomically(folder + "/others/by-user", "x", HFileIO::PlainFile, &error));
        QVERIFY2(error.contains("another user"), qPrintable(error));
        QVERIFY(!HFileIO::MakeDirs(folder + "/others/sub"));
        // by-root exists by now and could be reached through the link; the list below shows that
        // it is still there.
        QVERIFY(!HFileIO::RemoveFile(folder + "/others/by-root"));
        QCOMPARE(QDir(folder + "/real").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"by-root"});
    }

    // Root works only in a folder no other account can change: every folder
    // from "/" down to it root's and writable by root alone, as the system
    // reaches it through links. A root-owned sticky folder serves above the
    // folder itself. The check makes nothing.
    void refusalForRoot_data() {
        // Steps as buildWay takes them, the folder asked about, and the reason, in which "@"
        // stands for the folder of the row, whose path is not known here.
        QTest::addColumn<QStringList>("steps"); // below a folder of the test's own
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason"); // "@" for that folder; empty: accepted
        const QString user = " belongs to " + accountText(unprivilegedUid) + ", not to root";
        QTest::newRow("root's folders") << QStringList{"mkdir a/b/c"} << "a/b/c"
                                        << "";
        QTest::newRow("root's folders, the last ones missing") << QStringList{"mkdir a"} << "a/b/c"
                                                               << "";
        QTest::newRow("a folder on the way another user's")
            << QStringList{"mkdir a/b/c", "chown a"} << "a/b/c"
            << "@/a" + user;
        QTest::newRow("the folder itself another user's")
            << QStringList{"mkdir a/b/c", "chown a/b/c"} << "a/b/c"
            << "@/a/b/c" + user;
        QTest::newRow("a group-writable folder on the way")
            << QStringList{"mkdir a/b/c", "chmod a 775"} << "a/b/c"
            << "@/a is writable by its group (gid 0)";
        // Mode 757 gives write to others but not to the group, so the text names only others.
        QTest::newRow("an other-writable folder on the way")
            << QStringList{"mkdir a/b/c", "chmod a/b 757"} << "a/b/c"
            << "@/a/b is writable by others";
        // In a sticky folder anyone may add entries, but only an entry's owner, the folder's owner
        // or root may rename or remove it. What root makes there cannot be swapped by another
        // account.
        QTest::newRow("a sticky folder, the rest missing")
            << QStringList{"mkdir a", "chmod a 1777"} << "a/b/c"
            << "";
        QTest::newRow("a sticky folder, the rest root's")
            << QStringList{"mkdir a/b/c", "chmod a 1777"} << "a/b/c"
            << "";
        // The sticky folder passes, but the folder found in it is not root's; its owner can change
        // what lies below.
        QTest::newRow("a sticky folder, the next another user's")
            << QStringList{"mkdir a/b/c", "chmod a 1777", "chown a/b"} << "a/b/c"
            << "@/a/b" + user;
        // The allowance ends at the folder itself: entries of others could lie among the installed
        // files.
        QTest::newRow("a sticky folder as the folder itself")
            << QStringList{"mkdir a/b/c", "chmod a/b/c 1777"} << "a/b/c"
            << "@/a/b/c is writable by its group (gid 0) and others";
        QTest::newRow("a sticky folder another user's")
            << QStringList{"mkdir a/b", "chmod a 1777", "chown a"} << "a/b"
            << "@/a" + user;
        QTest::newRow("root's link to root's folders") << QStringList{"mkdir real/c", "link a real"} << "a/c"
                                                       << "";
        QTest::newRow("root's link to a folder another user's")
            << QStringList{"mkdir theirs/c", "chown theirs", "link a theirs"} << "a/c"
            << "@/theirs" + user;
        QTest::newRow("a link another user made")
            << QStringList{"mkdir real/c", "link a real", "lchown a"} << "a/c"
            << "cannot open @/a/c: \"a\" is a link another user made";
        // A link that ends the path is the folder it leads to, whatever its text.
        const QString sticky = "@/a is writable by its group (gid 0) and others";
        QTest::newRow("root's link \".\" ending the path")
            << QStringList{"mkdir a", "chmod a 1777", "textlink a/here ."} << "a/here" << sticky;
        QTest::newRow("root's link \"./\" ending the path")
            << QStringList{"mkdir a", "chmod a 1777", "textlink a/here ./"} << "a/here" << sticky;
        QTest::newRow("root's link \"..\" ending the path")
            << QStringList{"mkdir a/b", "chmod a 1777", "textlink a/b/up .."} << "a/b/up" << sticky;
        // The link leads to "/", which is root's and writable by root alone, so this one is
        // accepted although it lies in a sticky folder.
        QTest::newRow("root's link \"/.\" ending the path")
            << QStringList{"mkdir a", "chmod a 1777", "textlink a/top /."} << "a/top"
            << "";
        // The same link, but with a name after it: the sticky folder is now only on the way, where
        // it is allowed.
        QTest::newRow("root's link \".\" on the way below a sticky folder")
            << QStringList{"mkdir a/b", "chmod a 1777", "textlink a/here ."} << "a/here/b"
            << "";
        // With an access list the group bits are its mask: the refusal says
        // whom the list lets write.
        QTest::newRow("an access list that lets another user write")
            << QStringList{"mkdir a/b", "acl a u:65534:rwx rwx"} << "a/b"
            << "@/a has an access list that lets " + accountText(unprivilegedUid) + " write in it";
        QTest::newRow("an access list that lets a group write")
            << QStringList{"mkdir a/b", "acl a/b g:100:rwx rwx"} << "a/b"
            << "@/a/b has an access list that lets " + groupText(handedOnGroup) + " write in it";
        // The named user has r-x, so no entry lets anyone else write, yet the mask leaves room for
        // it. The folder is refused with a reason that names no one.
        QTest::newRow("an access list whose mask alone allows writing")
            << QStringList{"mkdir a/b", "acl a u:65534:r-x rwx"} << "a/b"
            << "@/a has an access list that may let another account write in it";
        // What counts is the entry cut by the mask: rwx and r-x together give r-x, so the user
        // cannot write and the folder passes.
        QTest::newRow("an access list whose mask allows no writing")
            << QStringList{"mkdir a/b", "acl a u:65534:rwx r-x"} << "a/b"
            << "";
    }
    void refusalForRoot() {
        QFETCH(QStringList, steps);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        if (::geteuid() != 0) QSKIP("needs root");
        // Kept across the rows, so each builds its way in a folder of its own.
        static int count = 0;
        const QString base = sandbox.path(QStringLiteral("way/%1").arg(++count));
        QVERIFY(QDir().mkpath(base));
        QString failed;
        if (!buildWay(base, steps, &failed)) {
            // buildWay clears the text when the file system keeps no access lists. That is a
            // reason to skip, while a named step is a failure of the set-up.
            if (failed.isEmpty()) QSKIP("the file system keeps no access lists");
            QFAIL(qPrintable(failed));
        }
        const QStringList before = treeState(base);
        const QString path = base + "/" + folder;
        const std::optional<QString> refusal = HFileIO::RefusalForRoot(path);
        // Compared before the answer is judged: the look must leave the folders as they were,
        // whether it accepts them or not.
        QCOMPARE(treeState(base), before);
        if (reason.isEmpty()) {
            QVERIFY2(!refusal, qPrintable(refusal.value_or(QString())));
            return;
        }
        QVERIFY(refusal);
        // The reason from the row is put into the full sentence the user sees, with its opening
        // words and the closing full stop.
        QCOMPARE(*refusal, "Install-Path refused: " + QString(reason).replace("@", base) + ".");
    }

    // Root makes a missing install folder one level at a time, each on the
    // handle of the folder above it, which is checked on that handle right
    // before as the refusal checks it: nothing is made inside a folder
    // another account could change. A refusal names the folder; a refused
    // or failed attempt leaves nothing of what it made.
    void installFolderIsMadeOnCheckedFolders_data() {
        QTest::addColumn<QStringList>("steps"); // below a folder of the test's own, as buildWay takes them
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("outcome"); // "made below @/x", "made", "refused: why" or "failed"
        const QString user = " belongs to " + accountText(unprivilegedUid) + ", not to root";
        QTest::newRow("root's folders, the last ones missing") << QStringList{"mkdir a"} << "a/b/c"
                                                               << "made below @/a";
        QTest::newRow("root's folders, all there") << QStringList{"mkdir a/b/c"} << "a/b/c"
                                                   << "made";
        QTest::newRow("a sticky folder, the rest missing")
            << QStringList{"mkdir a", "chmod a 1777"} << "a/b/c"
            << "made below @/a";
        QTest::newRow("a sticky folder, the next another user's")
            << QStringList{"mkdir a/b", "chmod a 1777", "chown a/b"} << "a/b/c"
            << "refused: @/a/b" + user;
        QTest::newRow("a sticky folder, the folder itself another user's")
            << QStringList{"mkdir a/b", "chmod a 1777", "chown a/b"} << "a/b"
            << "refused: @/a/b" + user;
        QTest::newRow("another user's folder, the rest missing")
            << QStringList{"mkdir a", "chown a"} << "a/b/c"
            << "refused: @/a" + user;
        QTest::newRow("a group-writable folder, the rest missing")
            << QStringList{"mkdir a", "chmod a 775"} << "a/b/c"
            << "refused: @/a is writable by its group (gid 0)";
        QTest::newRow("a link another user made")
            << QStringList{"mkdir real", "link a real", "lchown a"} << "a/c"
            << "refused: cannot open @/a/c: \"a\" is a link another user made";
        // A name may have NAME_MAX characters, and this one has one more. The folders a and b can
        // be made before it fails, and they must be gone again afterwards.
        QTest::newRow("a name too long below folders it made")
            << QStringList() << "a/b/" + QString(NAME_MAX + 1, 'x') << "failed";
        QTest::newRow("a file in the way") << QStringList{"file a"} << "a/b"
                                           << "failed";
    }
    void installFolderIsMadeOnCheckedFolders() {
        QFETCH(QStringList, steps);
        QFETCH(QString, folder);
        QFETCH(QString, outcome);
        if (::geteuid() != 0) QSKIP("needs root");
        static int count = 0;
        const QString base = sandbox.path(QStringLiteral("making/%1").arg(++count));
        QVERIFY(QDir().mkpath(base));
        QString failed;
        QVERIFY2(buildWay(base, steps, &failed), qPrintable(failed));
        const QStringList before = treeState(base);
        // As in copiesAndFoldersGetFixedModes, a strict umask shows whether the mode 0755 is set
        // on purpose.
        const mode_t saved = ::umask(077);
        const HFileIO::FolderMaking made = HFileIO::MakeInstallFolder(base + "/" + folder);
        ::umask(saved);
        const QString expected = QString(outcome).replace("@", base);
        using Result = HFileIO::FolderMaking::Result;
        if (outcome.startsWith("made")) {
            QVERIFY2(made.result == Result::Made, qPrintable(made.why));
            // Cuts "made below " off to get the folder below which new ones were made. For the
            // plain "made" the cut lies beyond the end of the text and gives an empty string,
            // which stands for nothing made.
            QCOMPARE(made.madeBelow, expected.mid(QString("made below ").size()));
            QVERIFY(QFileInfo(base + "/" + folder).isDir());
            if (made.madeBelow.isEmpty()) QCOMPARE(treeState(base), before);
            // Walks up from the install folder to the one that was there before, which is not
            // checked itself. For a/b/c made below a, it looks at c and b and stops at a. With
            // nothing made the loop is not entered.
            for (QString level = base + "/" + folder; !made.madeBelow.isEmpty() && level != made.madeBelow;
                 level = QFileInfo(level).path()) {
                QCOMPARE(ownerOf(level), 0LL);
                QCOMPARE(fileMode(level), 0755);
            }
            return;
        }
        // Holds for both a refusal and a failure, so it stands before the two are told apart.
        QCOMPARE(treeState(base), before);
        if (outcome == "failed") {
            QVERIFY(made.result == Result::Failed);
            QVERIFY2(!made.why.isEmpty(), "the failure is told");
            return;
        }
        QVERIFY2(made.result == Result::Refused, qPrintable(made.why));
        QCOMPARE(made.why, "Install-Path refused: " + expected.mid(QString("refused: ").size()) + ".");
    }

    // Root knows the user behind it from sudo or pkexec; no one else does.
    void invokingUser_data() {
        // Sets the three variables and says which account must come out. A null value stands for a
        // variable that is not set, which is not the same as one set to nothing.
        QTest::addColumn<QByteArray>("sudoUid");
        QTest::addColumn<QByteArray>("sudoGid");
        QTest::addColumn<QByteArray>("pkexecUid");
        QTest::addColumn<int>("uid"); // -1: no one
        QTest::addColumn<int>("gid"); // -1: the database's
        const QByteArray unset;
        const QByteArray nobody = QByteArray::number(unprivilegedUid);
        QTest::newRow("sudo") << nobody << QByteArray("100") << unset << int(unprivilegedUid) << 100;
        QTest::newRow("sudo without a group") << nobody << unset << unset << int(unprivilegedUid) << -1;
        QTest::newRow("pkexec") << unset << unset << nobody << int(unprivilegedUid) << -1;
        // With both present, the user named by sudo wins and the one in PKEXEC_UID is not looked
        // at.
        QTest::newRow("sudo after pkexec")
            << nobody << nobody << QByteArray("1") << int(unprivilegedUid) << int(unprivilegedUid);
        // Root behind sudo means that there is no other user. The search ends there and does not
        // go on to the value of PKEXEC_UID, which does name one.
        QTest::newRow("sudo by root") << QByteArray("0") << QByteArray("0") << nobody << -1 << -1;
        QTest::newRow("pkexec by root") << unset << unset << QByteArray("0") << -1 << -1;
        // The whole text must be a number; 65534 with a letter after it is not read up to the
        // letter.
        QTest::newRow("no number") << QByteArray("65534x") << unset << unset << -1 << -1;
        QTest::newRow("unknown to the database") << QByteArray("3999999999") << unset << unset << -1 << -1;
        QTest::newRow("no one") << unset << unset << unset << -1 << -1;
    }
    void invokingUser() {
        QFETCH(QByteArray, sudoUid);
        QFETCH(QByteArray, sudoGid);
        QFETCH(QByteArray, pkexecUid);
        QFETCH(int, uid);
        QFETCH(int, gid);
        const ScopedVariable sudo("SUDO_UID", sudoUid), sudoGroup("SUDO_GID", sudoGid),
            pkexec("PKEXEC_UID", pkexecUid);
        const std::optional<TUserAccount> user = HUser::InvokingUser();
        const std::optional<TUserAccount> programUser = HUser::ProgramUser();
        // Without root the variables count for nothing, since anyone can set them: there is no
        // invoking user, and programs run as the account itself.
        if (::geteuid() != 0) {
            QVERIFY(!user);
            QVERIFY(programUser);
            QCOMPARE(programUser->uid, ::getuid());
            return;
        }
        // For root the two answers agree: with no user behind it, there is no account to start a
        // program as.
        if (uid < 0) {
            QVERIFY(!user);
            QVERIFY2(!programUser, "root starts nothing for no one");
            return;
        }
        const passwd* entry = ::getpwuid(uid);
        if (!entry) QSKIP("the system has no user 65534");
        QVERIFY(user);
        QCOMPARE(user->uid, uid_t(uid));
        // The group from sudo is used where there is one, else the group the account database
        // gives.
        QCOMPARE(user->gid, gid < 0 ? entry->pw_gid : gid_t(gid));
        QCOMPARE(user->name, QString::fromLocal8Bit(entry->pw_name));
        QCOMPARE(user->home, QString::fromLocal8Bit(entry->pw_dir));
        // The main group must also be among the groups, however it was chosen.
        QVERIFY(std::find(user->groups.begin(), user->groups.end(), user->gid) != user->groups.end());
        QVERIFY(programUser);
        QCOMPARE(programUser->uid, user->uid);
    }

    // Under sudo the current user's menu lies in that user's home, not in the
    // HOME or XDG folders root was handed.
    void menuFolderOfTheInvokingUser_data() {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QByteArray>("configHome");
        QTest::newRow("no XDG folders") << QByteArray() << QByteArray();
        QTest::newRow("root's XDG folders")
            << QByteArray("/root/.local/share") << QByteArray("/root/.config");
        // Even folders that exist for this test and are named in the environment are not used, as
        // they belong to the process and not to the user behind it.
        QTest::newRow("XDG folders of the sandbox")
            << QFile::encodeName(sandbox.path("data")) << QFile::encodeName(sandbox.path("config"));
    }
    void menuFolderOfTheInvokingUser() {
        QFETCH(QByteArray, dataHome);
        QFETCH(QByteArray, configHome);
        if (::geteuid() != 0) QSKIP("needs root");
        const passwd* entry = ::getpwuid(unprivilegedUid);
        if (!entry) QSKIP("the system has no user 65534");
        const QString home = QString::fromLocal8Bit(entry->pw_dir);
        // The installer root is taken out, for with it the folders would be looked up below that
        // root and the user's home would not matter.
        const ScopedVariable sudo("SUDO_UID", QByteArray::number(unprivilegedUid)),
            root("INSTALLER_ROOT", {}), data("XDG_DATA_HOME", dataHome),
            config("XDG_CONFIG_HOME", configHome);
        const FolderEnvironment environment = FolderEnvironment::Current();
        QCOMPARE(HFile::SpecialFolderPath(HFile::Programs, environment), home + "/.local/share/applications");
        QCOMPARE(HFile::SpecialFolderPath(HFile::AppData, environment), home + "/.config");
        // The home this process runs with stays protected, even while the menu is looked for in
        // another one.
        QVERIFY(HFile::ProtectedFolders().contains(sandbox.home()));
    }

    // Without an installer root, the entries of an account deleted since lie
    // in the menu folder of a home no account names any more: root removes
    // them there, with the folders they leave empty below it, where that
    // home was kept; where the home went with them, there is nothing to
    // remove. An entry in no home's menu folder stays, named, while its file
    // is there.
    void entriesOfADeletedAccountInItsHome_data() {
        // The first part of the folder tells the rows apart: "homes/deleted" has the shape of a
        // home with its menu folder, "elsewhere" has not.
        QTest::addColumn<QString>("folder"); // of the entries, below the sandbox
        QTest::addColumn<bool>("present");   // their files
        QTest::addColumn<QString>("refusal");
        QTest::newRow("its home kept") << "homes/deleted/.local/share/applications/Hovrik/Demo" << true << "";
        QTest::newRow("its home removed")
            << "homes/deleted/.local/share/applications/Hovrik/Demo" << false << "";
        QTest::newRow("in no home's menu folder")
            << "elsewhere/Hovrik/Demo" << true
            << "no account {uid} is known, and {folder} lies in no account's "
               "menu folder";
        QTest::newRow("in no home's menu folder, gone") << "elsewhere/Hovrik/Demo" << false << "";
    }
    void entriesOfADeletedAccountInItsHome() {
        QFETCH(QString, folder);
        QFETCH(bool, present);
        QFETCH(QString, refusal);
        if (::geteuid() != 0) QSKIP("needs root");
        // A number that no account has, so the home can only be recognised by the path of the
        // entry, not by a look-up.
        const unsigned deleted = accountlessUid();
        const ScopedVariable root("INSTALLER_ROOT", {});
        const QString row = sandbox.path("deleted/" + QString(QTest::currentDataTag()));
        const QString entries = row + "/" + folder;
        // The first folder below the row's own, "homes" or "elsewhere"; all below it is handed to
        // the deleted account's number.
        const QString top = row + "/" + folder.section('/', 0, 0);
        TStartMenu menu(row + "/launcher.ini");
        for (const QString name : {"Demo", "Uninstall"}) {
            // Two shortcuts in one folder: the folder is empty only once both are gone, and a
            // refusal must be told for each.
            menu.links.append({entries, name, "/opt/Hovrik/Demo/demo", QString(), 0, deleted});
            if (present) QVERIFY(writeFile(entries + "/" + name + ".desktop", "[Desktop Entry]\n"));
        }
        if (present) QVERIFY(handTreeTo(top, deleted));
        const TMenuFailures failures = menu.DeleteLinks();
        if (refusal.isEmpty()) {
            QCOMPARE(failures.size(), 0);
            const QString applications = row + "/homes/deleted/.local/share/applications";
            // The applications folder itself stays, while Hovrik and Demo below it go. Where the
            // files were not there, nothing was made, and the folder must not have come into
            // being.
            QCOMPARE(QFileInfo::exists(applications), present && folder.startsWith("homes"));
            if (QFileInfo::exists(applications))
                QCOMPARE(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                         QStringList());
            return;
        }
        // The places for the number and the folder are filled here, as neither is known when the
        // rows are made.
        refusal.replace("{uid}", QString::number(deleted)).replace("{folder}", entries);
        QCOMPARE(failures.size(), 2);
        for (const TMenuFailure& failure : failures) {
            QCOMPARE(failure.reason, refusal);
            // An entry that is refused must still lie where it was: the failure names a file the
            // administrator can find.
            QVERIFY2(QFileInfo::exists(failure.entry), qPrintable(failure.entry));
        }
    }

    // A program the user would run starts as that user: uid, gid, every
    // group of the account, their home and names; its arguments pass as they
    // are.
    void startDetachedAsTheUser_data() {
        QTest::addColumn<int>("gid"); // -1: the database's
        QTest::newRow("the database's group") << -1;
        QTest::newRow("the group sudo names") << 100;
    }
    void startDetachedAsTheUser() {
        QFETCH(int, gid);
        if (::geteuid() != 0) QSKIP("needs root");
        // The row gives either no group, so that the account's own is used, or one named from
        // outside, as sudo does.
        const std::optional<TUserAccount> user =
            HUser::Account(unprivilegedUid, gid < 0 ? std::nullopt : std::optional<gid_t>(gid));
        if (!user) QSKIP("the system has no user 65534");
        const QString out = sandbox.shareWithOtherUsers() + "/identity-" + QString::number(gid);
        // Writes to a name ending in .part and renames it when done. The file therefore appears
        // under its own name complete, and the wait below cannot read half of it.
        const QString helper = script("identity.sh", "{ id -u; id -g; id -G; echo \"$HOME\"; echo \"$USER\"; "
                                                     "echo \"$LOGNAME\"; pwd; echo \"$1\"; } > \"$2.part\"\n"
                                                     "mv \"$2.part\" \"$2\"\n");
        QString error;
        QVERIFY2(HUser::StartDetached(*user, helper, {"one word; $(no shell)", out}, &error),
                 qPrintable(error));
        // StartDetached does not wait for the program, so its result is awaited here.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 60000);
        const QStringList lines = QString::fromLocal8Bit(readFile(out)).split('\n');
        // The script prints eight lines, and the last line end leaves an empty ninth piece when
        // the text is split.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(0), QString::number(unprivilegedUid));
        QCOMPARE(lines.at(1), QString::number(user->gid));
        // Compared as sets, because the order in which the groups are printed does not matter.
        std::set<QString> groups;
        for (gid_t group : user->groups)
            groups.insert(QString::number(group));
        const QStringList shown = lines.at(2).split(' ');
        QCOMPARE(std::set<QString>(shown.begin(), shown.end()), groups);
        QCOMPARE(lines.at(3), user->home);
        QCOMPARE(lines.at(4), user->name);
        QCOMPARE(lines.at(5), user->name);
        // The program starts in the user's home, or in "/" when that folder does not exist.
        QCOMPARE(lines.at(6), QFileInfo(user->home).isDir() ? user->home : QString("/"));
        QCOMPARE(lines.at(7), QString("one word; $(no shell)"));
        QCOMPARE(ownerOf(out), (long long)unprivilegedUid);
    }

    // A start that fails tells so, and runs nothing.
    void startDetachedFailures() {
        QString error;
        // Root needs another account to start the program as; anyone else uses their own.
        const std::optional<TUserAccount> self =
            ::geteuid() == 0 ? HUser::Account(unprivilegedUid) : HUser::ProgramUser();
        if (!self) QSKIP("the system has no user 65534");
        QVERIFY(!HUser::StartDetached(*self, sandbox.path("no-such-program"), {}, &error));
        QVERIFY2(error.contains("No such file"), qPrintable(error));
        if (::geteuid() != 0) return;
        // Root's own program, which the user may not run.
        const QString closed = script("closed.sh", "exit 0\n");
        QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        sandbox.shareWithOtherUsers();
        QVERIFY(!HUser::StartDetached(*self, closed, {}, &error));
        QVERIFY2(error.contains("Permission denied"), qPrintable(error));
        // An account with the number 0 is turned down even when root asks: the call is there to
        // give root's rights up.
        TUserAccount root = *self;
        root.uid = 0;
        root.gid = 1;
        QVERIFY(!HUser::StartDetached(root, closed, {}, &error));
    }

    // Where the descriptors a process was given cannot be closed, the
    // processes made for the user do nothing: the program is not started
    // and the file work not done, and each says why.
    void nothingRunsWhereDescriptorsCannotBeClosed() {
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString program = script("started.sh", "exit 0\n");
        sandbox.shareWithOtherUsers();
        const QString theirs = sandbox.path("work/closing");
        QVERIFY(sandbox.giveToTheUser(theirs));
        // Both start as true, so that false after the run shows that the calls were made and
        // failed.
        bool started = true;
        bool worked = true;
        QString startError, workError;
        // The filter holds for the processes forked from this thread as well, which is where the
        // descriptors are closed. The error texts are carried out of the thread and checked only
        // after it has ended.
        const bool filtered = runWhereCloseRangeFails([&] {
            started = HUser::StartDetached(*user, program, {}, &startError);
            TUserFileWork work(*user);
            work.WriteFile(theirs + "/entry.desktop", "entry");
            worked = work.Run(&workError);
        });
        // Nothing was tried in this case, so the flags still say true and must not be judged.
        if (!filtered) QSKIP("the system takes no filter of system calls here");
        QVERIFY(!started);
        QCOMPARE(startError,
                 program + " while closing the descriptors it was given: Operation not permitted");
        QVERIFY(!worked);
        QCOMPARE(workError, "as " + user->name +
                                ": cannot become the user while closing the descriptors it was given: "
                                "Operation not permitted");
        // The reported failure alone would not show that the step was left undone; the empty
        // folder does.
        QCOMPARE(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // What a program started for the user finds in its environment: their
    // names, home and shell, a standard PATH, the display and the language;
    // nothing else of root's.
    void startedProgramEnvironment_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");    // set in this process
        QTest::addColumn<QByteArray>("expected"); // in the program's; null: not there
        const passwd* entry = ::getpwuid(unprivilegedUid);
        const QByteArray home = entry ? QByteArray(entry->pw_dir) : QByteArray();
        const QByteArray name = entry ? QByteArray(entry->pw_name) : QByteArray();
        const QByteArray shell = entry ? QByteArray(entry->pw_shell) : QByteArray();
        const QByteArray runtime = "/run/user/" + QByteArray::number(unprivilegedUid);
        // The runtime folder is handed on only if it is there, is a real folder and belongs to the
        // user. Which of the two cases holds depends on the machine, so the expectation is worked
        // out here. lstat does not follow a link.
        struct stat status;
        const bool ownRuntime = ::lstat(runtime.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
                                status.st_uid == unprivilegedUid;
        // A null value means that the variable must be missing, as against one that is there and
        // empty.
        const QByteArray gone;
        QTest::newRow("HOME of the account") << QByteArray("HOME") << QByteArray("/root") << home;
        QTest::newRow("USER of the account") << QByteArray("USER") << QByteArray("root") << name;
        QTest::newRow("LOGNAME of the account") << QByteArray("LOGNAME") << QByteArray("root") << name;
        QTest::newRow("SHELL of the account") << QByteArray("SHELL") << QByteArray("/bin/bash") << shell;
        QTest::newRow("a standard PATH")
            << QByteArray("PATH") << QByteArray("/root/bin:/usr/sbin:/usr/bin")
            << QByteArray("/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games");
        for (const char* passed :
             {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE", "LC_ALL", "LC_TIME"}) {
            // Each of these gets a value of its own, which must arrive unchanged.
            const QByteArray value = QByteArray(passed) + "-value";
            QTest::addRow("%s passed on", passed) << QByteArray(passed) << value << value;
        }
        QTest::newRow("XDG_RUNTIME_DIR only the account's")
            << QByteArray("XDG_RUNTIME_DIR") << QByteArray("/run/user/0") << (ownRuntime ? runtime : gone);
        // Variables that point to root's own folders, libraries or session. A program of the
        // user's that got them would read or write in the wrong place.
        for (const char* dropped :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS",
              "LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM", "MAIL", "SUDO_USER", "SUDO_COMMAND",
              "SUDO_UID", "PKEXEC_UID", "INSTALLER_ROOT", "TERM"})
            QTest::addRow("%s dropped", dropped) << QByteArray(dropped) << QByteArray("/root/value") << gone;
    }
    void startedProgramEnvironment() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString out = sandbox.shareWithOtherUsers() + "/environment-" + QString::fromLatin1(name);
        const QString dumper = script("environment.sh", "env > \"$1.part\"\nmv \"$1.part\" \"$1\"\n");
        {
            // Set only around the start. The new process gets its environment then, so the wait
            // below needs the variable no longer.
            const ScopedVariable variable(name.constData(), value);
            QString error;
            QVERIFY2(HUser::StartDetached(*user, dumper, {out}, &error), qPrintable(error));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 60000);
        const QMap<QByteArray, QByteArray> seen = environmentIn(out);
        QCOMPARE(seen.value(name), expected);
        // value gives an empty result for a missing name too, so whether the name is there is
        // asked on its own.
        QCOMPARE(seen.contains(name), !expected.isNull());
        // Beside the variable of the row, nothing else may have come through.
        QCOMPARE(beyondCleanEnvironment(seen), QStringList());
    }

    // Root's terminal (the administrator's, under sudo) does not reach a
    // program started for the user: it could read what is typed there next.
    void startedProgramGetsNoneOfRootsTerminal() {
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        // A pseudo-terminal stands in for the administrator's. O_NOCTTY keeps it from becoming the
        // controlling terminal of the test. The other end can be opened only after grantpt and
        // unlockpt.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // ptsname returns a buffer of its own that a later call may overwrite, so the name is
        // copied.
        const QByteArray terminal = ::ptsname(master);
        const QString out = sandbox.shareWithOtherUsers() + "/streams";
        // Asks for the streams of $$, the script itself. Within $(...) the output is a pipe to the
        // script, so asking for the streams of the process that runs there would show that pipe.
        const QString lister =
            script("streams.sh", "in=$(readlink /proc/$$/fd/0)\nout=$(readlink /proc/$$/fd/1)\n"
                                 "err=$(readlink /proc/$$/fd/2)\n"
                                 "printf '%s\\n' \"$in\" \"$out\" \"$err\" > \"$1.part\"\n"
                                 "mv \"$1.part\" \"$1\"\n");
        QString error;
        bool started = false;
        {
            const int slave = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(slave >= 0);
            int saved[3];
            for (int fd = 0; fd < 3; ++fd) {
                // Each stream is saved under a number above 2, so it does not land on one still to
                // be replaced, and is marked to close in started programs. The copy dup2 makes is
                // not so marked and would be inherited.
                saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
                ::dup2(slave, fd);
            }
            started = HUser::StartDetached(*user, lister, {out}, &error);
            // The real streams come back before the first check, so that its message reaches the
            // test's output.
            for (int fd = 0; fd < 3; ++fd) {
                ::dup2(saved[fd], fd);
                ::close(saved[fd]);
            }
            ::close(slave);
        }
        QVERIFY2(started, qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 60000);
        ::close(master);
        QCOMPARE(QString::fromLocal8Bit(readFile(out)).split('\n', Qt::SkipEmptyParts),
                 QStringList({"/dev/null", "/dev/null", "/dev/null"}));
    }

    // File work in the user's folder runs in a process of the user: what it
    // makes is theirs, it replaces a link rather than writing through it,
    // and what the user may not do fails and is told, the other steps done.
    void userFileWorkRunsAsTheUser() {
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString theirs = sandbox.path("work/theirs");
        QVERIFY(sandbox.giveToTheUser(theirs));
        // This folder belongs to root and takes no new entries from the user; it also holds the
        // file that the planted link leads to.
        const QString roots = sandbox.path("work/roots");
        QVERIFY(writeFile(roots + "/kept.txt", "root's"));
        QVERIFY(QFile::link(roots + "/kept.txt", theirs + "/linked.desktop"));
        for (const QString& file : {theirs + "/old/old.desktop", theirs + "/full/other.desktop"}) {
            QVERIFY(writeFile(file, "old"));
            // The folder and the file are both handed over, since removing a file takes write
            // access to the folder it lies in.
            for (const QString& path : {QFileInfo(file).path(), file})
                QCOMPARE(::chown(QFile::encodeName(path).constData(), unprivilegedUid, unprivilegedUid), 0);
        }

        // The steps are only collected here; they run, in this order, with the call of Run.
        TUserFileWork work(*user);
        work.MakeFolder(theirs + "/a/b");
        work.WriteFile(theirs + "/a/b/entry.desktop", "entry");
        work.WriteFile(theirs + "/linked.desktop", "new");
        // The one step the user has no right to. Steps stand before and after it, and the checks
        // below show that both sides were done.
        work.MakeFolder(roots + "/refused");
        work.RemoveFile(theirs + "/old/old.desktop");
        work.RemoveEmptyFolder(theirs + "/old");
        // A file that is already gone and a folder that is not empty are no failures: the error
        // text below speaks of the refused folder alone.
        work.RemoveFile(theirs + "/never-there.desktop");
        work.RemoveEmptyFolder(theirs + "/full");
        QString error;
        QVERIFY(!work.Run(&error));
        QCOMPARE(error,
                 "as " + user->name + ": cannot make the folder " + roots + "/refused: Permission denied");

        for (const QString& made : {theirs + "/a", theirs + "/a/b"}) {
            QVERIFY2(ownerOf(made) == unprivilegedUid && groupOf(made) == handedOnGroup, qPrintable(made));
            // Only the nine permission bits are compared. A folder may take over others, such as
            // the set-group-ID bit, from the one above it.
            QCOMPARE(fileMode(made) & 0777, 0755);
        }
        QCOMPARE(readFile(theirs + "/a/b/entry.desktop"), QByteArray("entry"));
        QCOMPARE(ownerOf(theirs + "/a/b/entry.desktop"), (long long)unprivilegedUid);
        QCOMPARE(fileMode(theirs + "/a/b/entry.desktop"), 0644);
        QVERIFY(!QFileInfo(theirs + "/linked.desktop").isSymLink());
        QCOMPARE(readFile(theirs + "/linked.desktop"), QByteArray("new"));
        QCOMPARE(readFile(roots + "/kept.txt"), QByteArray("root's"));
        QVERIFY(!QFileInfo::exists(roots + "/refused"));
        QVERIFY(!QFileInfo::exists(theirs + "/old"));
        QCOMPARE(readFile(theirs + "/full/other.desktop"), QByteArray("old"));
        // One entry alone, hidden ones counted, so no temporary file was left by the write.
        QCOMPARE(QDir(theirs + "/a/b").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"entry.desktop"});
    }

    // Working within their Programs folder, the user's process follows the
    // links they or root made on the way to it, as the system would for
    // them; a link another account made it follows nowhere, and below that
    // folder none: nothing is made or written through such a link, and the
    // refusal names it and who made it.
    void userFileWorkFollowsOnlyTheirAndRootsLinks_data() {
        QTest::addColumn<int>("linkOwner");
        QTest::addColumn<bool>("belowWithin"); // the link lies below the folder the work is within
        QTest::addColumn<QString>("refusal");  // empty: followed
        QTest::newRow("their own link to their folder") << int(unprivilegedUid) << false << QString();
        QTest::newRow("root's link to their folder") << 0 << false << QString();
        QTest::newRow("another account's link to their folder")
            << int(otherUnprivilegedUid) << false
            << QString("{link} is a link that {owner} made, which is not followed");
        QTest::newRow("their own link below their folder")
            << int(unprivilegedUid) << true
            << QString("{link} is a link that {owner} made, and no link below {folder} is followed");
    }
    void userFileWorkFollowsOnlyTheirAndRootsLinks() {
        QFETCH(int, linkOwner);
        QFETCH(bool, belowWithin);
        QFETCH(QString, refusal);
        if (::geteuid() != 0) QSKIP("needs root");
        if (!bothAccountsPresent()) QSKIP("the system lacks one of the two accounts");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        QVERIFY(user);
        // The rows differ in owner and place of the link, so each needs folders of its own.
        static int count = 0;
        const QString base = sandbox.path(QStringLiteral("links/%1").arg(++count));
        const QString elsewhere = base + "/elsewhere";
        const QString programs = base + "/programs";
        QVERIFY(sandbox.giveToTheUser(elsewhere));
        if (belowWithin) QVERIFY(sandbox.giveToTheUser(programs));
        // The link is either the Programs folder itself, which is on the way to the work, or the
        // Hovrik folder in it, which is below the folder the work is kept within.
        const QString link = belowWithin ? programs + "/Hovrik" : programs;
        QVERIFY(QFile::link(elsewhere, link));
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), uid_t(linkOwner), gid_t(linkOwner)), 0);

        // A look first, as Start takes one, then the work.
        TUserFileWork look(*user, programs);
        // Checks the way without making anything. It must come to the same answer as the real work
        // below, since a run decides by it whether to begin.
        look.CheckFolder(programs + "/Hovrik/Demo");
        QCOMPARE(look.Run(), refusal.isEmpty());
        TUserFileWork work(*user, programs);
        work.MakeFolder(programs + "/Hovrik/Demo");
        work.WriteFile(programs + "/Hovrik/Demo/Demo.desktop", "entry");
        QString error;
        const bool done = work.Run(&error);
        if (refusal.isEmpty()) {
            QVERIFY2(done, qPrintable(error));
            // Followed through the link, the entry lies in the other folder, and it belongs to the
            // user whoever made the link.
            const QString entry = elsewhere + "/Hovrik/Demo/Demo.desktop";
            QCOMPARE(readFile(entry), QByteArray("entry"));
            QCOMPARE(ownerOf(entry), (long long)unprivilegedUid);
            return;
        }
        const QString why = QString(refusal)
                                .replace("{link}", link)
                                .replace("{owner}", accountText(uint(linkOwner)))
                                .replace("{folder}", programs);
        // The look and the work give the same reason; the work puts in front of it who tried and
        // what could not be done.
        QCOMPARE(look.FirstFailure()->reason, why);
        QVERIFY(!done);
        // The error is that of the first step. The write after it cannot succeed either, but it is
        // not the one told.
        QCOMPARE(error, "as " + user->name + ": cannot make the folder " + programs + "/Hovrik/Demo: " + why);
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The user's process takes its steps on the disk in the order root's
    // own writes take them: each folder it makes is synced with the folder
    // that holds it, and a file it places is on the disk before it takes
    // its name, then its folder is synced; a folder it removes is synced out
    // of the folder that held it. Each step is told as it was taken.
    void userFileWorkStepsReachTheDiskInOrder() {
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString theirs = sandbox.path("ordered/theirs");
        QVERIFY(sandbox.giveToTheUser(theirs));
        QVERIFY(writeFile(theirs + "/old.desktop", "old"));
        QCOMPARE(
            ::chown(QFile::encodeName(theirs + "/old.desktop").constData(), unprivilegedUid, unprivilegedUid),
            0);
        QVERIFY(QDir().mkpath(theirs + "/gone/empty"));
        QVERIFY(handTreeTo(theirs + "/gone", unprivilegedUid));
        // Made after the set-up, so that the steps in it are those of the work alone.
        const DiskStepLog steps;
        TUserFileWork work(*user);
        work.MakeFolder(theirs + "/a/b");
        work.WriteFile(theirs + "/a/b/entry.desktop", "entry");
        work.WriteFile(theirs + "/old.desktop", "new");
        work.RemoveEmptyFolder(theirs + "/gone/empty");
        work.RemoveEmptyFolder(theirs + "/gone");
        QString error;
        QVERIFY2(work.Run(&error), qPrintable(error));
        // For a/b each folder is made and the one above it synced before the next. A placed file
        // is followed by the sync of its folder. A removal shows only as the sync of the folder
        // that held the entry: "gone" for "empty", then the user's folder for "gone".
        QCOMPARE(steps.lines(), QStringList({
                                    "made " + theirs + "/a",
                                    "synced " + theirs,
                                    "made " + theirs + "/a/b",
                                    "synced " + theirs + "/a",
                                    "placed " + theirs + "/a/b/entry.desktop",
                                    "synced " + theirs + "/a/b",
                                    "placed " + theirs + "/old.desktop",
                                    "synced " + theirs,
                                    "synced " + theirs + "/gone",
                                    "synced " + theirs,
                                }));
        QVERIFY(!QFileInfo::exists(theirs + "/gone"));
        QCOMPARE(readFile(theirs + "/old.desktop"), QByteArray("new"));
    }

    // The user's process is bounded by its silence, not by its batch: on a
    // slow disk a batch that takes many times the bound is done whole, as
    // each step is reported in time. One that falls silent is killed; what
    // it reported done stays done, and the rest is told as not done, why.
    void userFileWorkBoundsTheSilence_data() {
        // The bound, the delay of a sync, the number of syncs that are still fast, the entries to
        // write and how many of them must be done.
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<int>("syncMs");    // what each sync takes longer
        QTest::addColumn<int>("fastSyncs"); // the syncs before that
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("done");
        // 40 entries of two syncs each take 8 s or more.
        QTest::newRow("a slow disk") << 4000 << 100 << 0 << 40 << 40;
        // Six fast syncs are enough for three entries. The seventh takes 600 s, so the process is
        // silent past its bound of 2 s while it works on the fourth entry.
        QTest::newRow("a sync that hangs after three entries") << 2000 << 600000 << 6 << 10 << 3;
    }
    void userFileWorkBoundsTheSilence() {
        QFETCH(int, boundMs);
        QFETCH(int, syncMs);
        QFETCH(int, fastSyncs);
        QFETCH(int, entries);
        QFETCH(int, done);
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString theirs = sandbox.path(QStringLiteral("silence/%1").arg(QTest::currentDataTag()));
        QVERIFY(sandbox.giveToTheUser(theirs));
        const auto entry = [&](int n) { return theirs + QStringLiteral("/entry%1.desktop").arg(n); };
        TUserFileWork work(*user);
        work.SetSilenceBound(boundMs);
        for (int n = 0; n < entries; ++n)
            work.WriteFile(entry(n), "entry");
        bool ran = false;
        {
            // The delay lasts only for the block, so that the checks after it run at normal speed.
            const SyncDelay slowDisk(syncMs, fastSyncs);
            ran = work.Run();
        }
        QCOMPARE(ran, done == entries);
        // The text gives the bound in whole seconds: 2000 ms becomes "2 s".
        const QString silent =
            QStringLiteral("as %1: the process reported nothing for %2 s before it could write ")
                .arg(user->name, QString::number(boundMs / 1000));
        for (int n = 0; n < entries; ++n) {
            // Steps are numbered from 0 in the order they were added. Those not done carry the
            // same reason, each with its own path, and their files must not be there: a file gets
            // its name only after its content is synced.
            QCOMPARE(work.StepError(n), n < done ? QString() : silent + entry(n));
            QCOMPARE(QFileInfo::exists(entry(n)), n < done);
        }
    }

    // Root's standard streams (the administrator's terminal, under sudo) do
    // not reach the user's file work: its input, output and error are
    // /dev/null. Here each stream in turn is a folder of the user's, which
    // the process would reach through the stream.
    void userFileWorkGetsNoneOfRootsStreams_data() {
        QTest::addColumn<int>("stream");
        QTest::newRow("input") << 0;
        QTest::newRow("output") << 1;
        QTest::newRow("error") << 2;
    }
    void userFileWorkGetsNoneOfRootsStreams() {
        QFETCH(int, stream);
        if (::geteuid() != 0) QSKIP("needs root");
        const std::optional<TUserAccount> user = HUser::Account(unprivilegedUid);
        if (!user) QSKIP("the system has no user 65534");
        const QString theirs = sandbox.path(QStringLiteral("streams/%1").arg(stream));
        QVERIFY(sandbox.giveToTheUser(theirs));
        // This path goes through the process's own descriptor. If the stream were handed on,
        // "through" would be made in the user's folder, which is what the test looks for.
        const QString throughStream = QStringLiteral("/proc/self/fd/%1/through").arg(stream);
        TUserFileWork work(*user);
        // An ordinary step first. It proves that the process ran and could work, so that the
        // failure of the second step tells something.
        work.MakeFolder(theirs + "/done");
        work.MakeFolder(throughStream);
        const TFd folder(::open(QFile::encodeName(theirs).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(folder.isOpen());
        // The stream is kept under a number above 2 and put back before the checks, so their
        // messages can be seen even in the rows for output and error.
        const int saved = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
        QVERIFY(saved >= 0);
        ::dup2(folder.get(), stream);
        QString error;
        const bool done = work.Run(&error);
        ::dup2(saved, stream);
        ::close(saved);
        QVERIFY2(QFileInfo(theirs + "/done").isDir(), qPrintable(error));
        QVERIFY2(!QFileInfo::exists(theirs + "/through"), "the user's process had the stream");
        QVERIFY(!done);
        // The stream is /dev/null in the process, which is no folder, so the way through it ends
        // with the system's text for that.
        QCOMPARE(error,
                 "as " + user->name + ": cannot make the folder " + throughStream + ": Not a directory");
    }

    // Root never asks for more rights, nor does a program pkexec started.
    void noElevationForRoot() {
        // With this variable set the answer is the same whether or not the test runs as root, so
        // nothing has to be skipped.
        const ScopedVariable pkexec("PKEXEC_UID", "1000");
        QCOMPARE(HUser::ElevationCommand("/opt/x/uninstall"), QStringList());
    }

    void deleteDirTreeNeverFollowsLinks() {
        const QString tree = sandbox.path("tree");
        QVERIFY(writeFile(tree + "/a/b/c.txt", "c"));
        QVERIFY(writeFile(tree + "/.hidden", "h"));
        QVERIFY(writeFile(sandbox.path("kept/precious.txt"), "keep me"));
        // A link inside the tree to a folder outside it. The link must go with the tree, and the
        // file behind it must stay.
        QVERIFY(QFile::link(sandbox.path("kept"), tree + "/a/link"));
        QVERIFY(TSmUtil::DeleteDirTree(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(readFile(sandbox.path("kept/precious.txt")), QByteArray("keep me"));
        // The tree is gone by now; removing it again is reported as not done.
        QVERIFY(!TSmUtil::DeleteDirTree(tree));
    }

    void deleteDirTreeRefuses_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("file-system root") << "/";
        QTest::newRow("home") << sandbox.home();
        // This folder holds the home, so deleting it would take the home along, although its own
        // path is on no list.
        QTest::newRow("above home") << sandbox.path(".");
        QTest::newRow("program files") << sandbox.root() + "/programfiles";
        // The slash at the end must not hide that this is the Programs folder.
        QTest::newRow("programs") << sandbox.root() + "/programs/";
        // The system's own folders are refused as well, even while an installer root is set and
        // the special folders are looked up below it.
        QTest::newRow("system program files") << "/opt";
        QTest::newRow("system data") << "/var/lib";
    }
    void deleteDirTreeRefuses() {
        QFETCH(QString, folder);
        // Two files that a deletion of the wrong folder would take along, one in the program
        // folder and one in the home. Both must still be there after the refusal.
        const QString marker = sandbox.root() + "/programfiles/marker";
        QVERIFY(writeFile(marker, "m"));
        QVERIFY(writeFile(sandbox.home() + "/marker", "m"));
        QVERIFY(!TSmUtil::DeleteDirTree(folder));
        QVERIFY(QFile::exists(marker));
        QVERIFY(QFile::exists(sandbox.home() + "/marker"));
    }
};

PELVORA_TEST_MAIN_CORE(TestInstallHelpers)
#include "tst_installhelpers.moc"
