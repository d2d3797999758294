#include "huser.h"

#include "hfileio.h"
#include "huserchild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <grp.h>
#include <linux/close_range.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

// A whole decimal number of an environment variable; nothing when unset or
// anything else.
std::optional<quint32> numberVariable(const char* name) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty() || value.size() > 10) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    bool ok = false;
    const quint32 number = value.toUInt(&ok, 10);
    if (!ok || number == quint32(-1)) return std::nullopt;
    return number;
}

std::vector<gid_t> groupsOf(const QByteArray& name, gid_t gid) {
    int count = 32;
    std::vector<gid_t> groups(count);
    for (int attempt = 0; attempt < 4; ++attempt) {
        int found = count;
        if (::getgrouplist(name.constData(), gid, groups.data(), &found) >= 0) {
            groups.resize(found);
            return groups;
        }
        count = found > count ? found : count * 2;
        groups.resize(count);
    }
    return {gid};
}

using Step = HUserChild::Step;

// Everything the child needs, made before the fork: after it only
// async-signal-safe calls may run.
struct ChildPlan {
    ChildPlan() = default;
    // argv and envp point into the bytes: a plan stays where it was made.
    ChildPlan(const ChildPlan&) = delete;
    ChildPlan& operator=(const ChildPlan&) = delete;

    bool changeIdentity = false;
    TUserAccount user;
    QByteArray folder;
    std::vector<QByteArray> argumentBytes;
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

[[noreturn]] void failChild(int reportFd, Step step) {
    HUserChild::Report(reportFd, step);
    ::_exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan, int reportFd) {
    if (!HUserChild::ResetSignals()) failChild(reportFd, Step::Signals);
    if (::setsid() < 0) failChild(reportFd, Step::Session);
    if (plan.changeIdentity) {
        if (const std::optional<Step> failed = HUserChild::BecomeUser(plan.user))
            failChild(reportFd, *failed);
        if (::chdir(plan.folder.constData()) != 0 && ::chdir("/") != 0) failChild(reportFd, Step::Folder);
        // A process of the user's that kept the administrator's terminal
        // could read what is typed there next.
        if (!HUserChild::StreamsToNull(reportFd)) failChild(reportFd, Step::Streams);
    }
    // No descriptor of the installer reaches the program: where they cannot
    // be closed it does not start.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) failChild(reportFd, Step::Descriptors);
    ::execve(plan.argv.front(), plan.argv.data(), plan.envp.data());
    failChild(reportFd, Step::Exec);
}

// Whether a program started for another account gets this variable of ours:
// what reaches the user's display and speaks their language.
bool passedToTheUser(const QByteArray& name) {
    static const char* const passed[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE"};
    for (const char* listed : passed)
        if (name == listed) return true;
    return name.startsWith("LC_");
}

// The environment of a program started for another account: its names, home
// and shell from the password database, a standard PATH, the display and
// language, and the account's runtime folder where the system made one.
// Nothing else of root's: not its settings folders, bus address, library or
// plug-in paths, nor what sudo and the installer set.
std::vector<QByteArray> environmentOf(const TUserAccount& user, const QByteArray& home) {
    const QByteArray name = QFile::encodeName(user.name);
    std::vector<QByteArray> variables{
        "HOME=" + home,
        "USER=" + name,
        "LOGNAME=" + name,
        "SHELL=" + (user.shell.isEmpty() ? QByteArray("/bin/sh") : QFile::encodeName(user.shell)),
        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games",
    };
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        if (passedToTheUser(variable.left(variable.indexOf('=')))) variables.push_back(variable);
    }
    const QByteArray runtime = "/run/user/" + QByteArray::number(user.uid);
    struct stat status;
    if (::lstat(runtime.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user.uid)
        variables.push_back("XDG_RUNTIME_DIR=" + runtime);
    return variables;
}

void makePlan(ChildPlan& plan, const TUserAccount& user, const QString& program,
              const QStringList& arguments) {
    plan.changeIdentity = user.uid != ::geteuid() || user.uid != ::getuid() || user.gid != ::getegid();
    plan.user = user;
    plan.folder = QFile::encodeName(user.home.isEmpty() ? QStringLiteral("/") : user.home);

    plan.argumentBytes.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        plan.argumentBytes.push_back(argument.toLocal8Bit());
    if (plan.changeIdentity) {
        plan.environmentBytes = environmentOf(user, plan.folder);
    } else {
        for (char** entry = environ; entry && *entry; ++entry)
            plan.environmentBytes.push_back(QByteArray(*entry));
    }
    for (QByteArray& argument : plan.argumentBytes)
        plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);
    for (QByteArray& variable : plan.environmentBytes)
        plan.envp.push_back(variable.data());
    plan.envp.push_back(nullptr);
}

// Waits for the report of the detached child: nothing (the pipe closes on
// exec) or what failed. The exec comes at once; the bound only guards the wait.
std::optional<HUserChild::Failure> readReport(int fd) {
    constexpr int boundMs = 30000;
    pollfd poller{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&poller, 1, boundMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return HUserChild::Failure{int(Step::Exec), ETIMEDOUT};
    HUserChild::Failure failure{};
    ssize_t got;
    do
        got = ::read(fd, &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    if (got != ssize_t(sizeof failure)) return HUserChild::Failure{int(Step::Exec), EIO};
    return failure;
}

// The invoking user's account as last looked up. Made with the program,
// not by the first run that asks: a run going on while the program is made
// to exit ends it before the destructors of what was made until the run
// began (TRunExit), not of what the run itself made.
struct InvokingAccount {
    std::mutex mutex;
    std::optional<std::pair<quint32, std::optional<gid_t>>> lookedUpFor;
    std::optional<TUserAccount> found;
};
InvokingAccount invokingAccount;

} // namespace

bool HUser::IsRoot() {
    return ::geteuid() == 0;
}

std::optional<TUserAccount> HUser::Account(uid_t uid, std::optional<gid_t> gid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    int result;
    while ((result = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (result != 0 || !found) return std::nullopt;
    TUserAccount account;
    account.uid = found->pw_uid;
    account.gid = gid ? *gid : found->pw_gid;
    account.name = QFile::decodeName(found->pw_name);
    account.home = QFile::decodeName(found->pw_dir);
    account.shell = QFile::decodeName(found->pw_shell);
    account.groups = groupsOf(QByteArray(found->pw_name), account.gid);
    return account;
}

QString HUser::AccountText(uid_t uid) {
    const std::optional<TUserAccount> account = Account(uid);
    return account ? QStringLiteral("%1 (uid %2)").arg(account->name, QString::number(uid))
                   : QStringLiteral("uid %1").arg(uid);
}

std::optional<TUserAccount> HUser::InvokingUser() {
    if (!IsRoot()) return std::nullopt;
    // sudo sets its variables anew on every call and keeps an older
    // PKEXEC_UID under -E, so it speaks for the latest step.
    std::optional<quint32> uid = numberVariable("SUDO_UID");
    std::optional<gid_t> gid;
    if (uid) {
        if (const std::optional<quint32> sudoGid = numberVariable("SUDO_GID")) gid = *sudoGid;
    } else if (!qEnvironmentVariableIsSet("SUDO_UID")) {
        uid = numberVariable("PKEXEC_UID");
    }
    if (!uid || *uid == 0) return std::nullopt;
    // Every folder of a run asks for this account, thousands of times for a
    // menu of many entries: the password and group files are read once for
    // the same uid and gid.
    InvokingAccount& cache = invokingAccount;
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.lookedUpFor || *cache.lookedUpFor != std::make_pair(*uid, gid)) {
        cache.found = Account(*uid, gid);
        cache.lookedUpFor = std::make_pair(*uid, gid);
    }
    return cache.found;
}

std::optional<TUserAccount> HUser::ProgramUser() {
    if (IsRoot()) return InvokingUser();
    if (std::optional<TUserAccount> own = Account(::getuid(), ::getgid())) return own;
    // A user the database does not know is still the one running here.
    TUserAccount own;
    own.uid = ::getuid();
    own.gid = ::getgid();
    own.home = QDir::homePath();
    return own;
}

bool HUser::StartDetached(const TUserAccount& user, const QString& program, const QStringList& arguments,
                          QString* error) {
    const auto tell = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (program.isEmpty()) return tell(QStringLiteral("no program"));
    ChildPlan plan;
    makePlan(plan, user, program, arguments);
    if (plan.changeIdentity && (!IsRoot() || user.uid == 0))
        return tell(QStringLiteral("cannot start %1 as user %2").arg(program, QString::number(user.uid)));

    int report;
    const pid_t child = HUserChild::ForkWithReport(&report);
    if (child < 0) return tell(HFileIO::ErrorText(errno));
    if (child == 0) {
        // A second fork (the one safe after a fork, without atfork
        // handlers): the program is nobody's child here and is reaped by the
        // system when it ends.
        const pid_t grandchild = ::_Fork();
        if (grandchild < 0) failChild(report, Step::Fork);
        if (grandchild > 0) ::_exit(0);
        runChild(plan, report);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::optional<HUserChild::Failure> failure = readReport(report);
    ::close(report);
    if (!failure) return true;
    return tell(
        QStringLiteral("%1 while %2: %3")
            .arg(program, HUserChild::StepText(Step(failure->step)), HFileIO::ErrorText(failure->error)));
}

std::optional<std::vector<QByteArray>> HUser::RootProgramEnvironment() {
    if (!IsRoot()) return std::nullopt;
    TUserAccount root;
    root.home = QStringLiteral("/");
    if (const std::optional<TUserAccount> known = Account(0)) root = *known;
    return environmentOf(root, QFile::encodeName(root.home.isEmpty() ? QStringLiteral("/") : root.home));
}

QStringList HUser::ElevationCommand(const QString& program) {
    if (IsRoot() || qEnvironmentVariableIsSet("PKEXEC_UID")) return {};
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) return {};
    QStringList command{pkexec, QStringLiteral("/usr/bin/env")};
    // Only what the window needs to open on the user's display: nothing else
    // of the user's environment reaches the program that runs as root.
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        if (qEnvironmentVariableIsSet(name))
            command << QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name);
        else if (qstrcmp(name, "XAUTHORITY") == 0 && QFileInfo(QDir::homePath() + "/.Xauthority").isFile())
            command << QStringLiteral("XAUTHORITY=") + QDir::homePath() + QStringLiteral("/.Xauthority");
    }
    return command << program;
}
