#include "sandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

InstallerSandbox::InstallerSandbox() {
    QDir(dir.path()).mkpath(QStringLiteral("root"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
    qputenv("INSTALLER_ROOT", QFile::encodeName(root()));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
    for (const char* variable : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"})
        qunsetenv(variable);
}

QString InstallerSandbox::shareWithOtherUsers() const {
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
    const QString shared = path(QStringLiteral("shared"));
    QDir().mkpath(shared);
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    return shared;
}

bool InstallerSandbox::giveToTheUser(const QString& folder) const {
    shareWithOtherUsers();
    const QByteArray name = QFile::encodeName(folder);
    return QDir().mkpath(folder) && ::chown(name.constData(), unprivilegedUid, handedOnGroup) == 0 &&
           ::chmod(name.constData(), 02755) == 0;
}

QStringList InstallerSandbox::SystemFoldersPresent() {
    QStringList present;
    for (const char* folder : {"/opt/Hovrik", "/var/lib/hovrik", "/usr/local/share/applications/Hovrik"})
        if (QFileInfo::exists(QLatin1String(folder))) present << QLatin1String(folder);
    return present;
}

void actAsUnderSudoWhenRoot() {
    if (::geteuid() != 0) return;
    qputenv("SUDO_UID", QByteArray::number(unprivilegedUid));
    qputenv("SUDO_GID", QByteArray::number(unprivilegedUid));
}

ScopedSudo::ScopedSudo()
    : uid("SUDO_UID", QByteArray::number(unprivilegedUid)),
      gid("SUDO_GID", QByteArray::number(unprivilegedUid)) {}

WorkingFolder::WorkingFolder(const QString& folder) : previous(QDir::currentPath()) {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(previous);
}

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

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fileMode(const QString& path) {
    struct stat status;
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

FolderSwapper::FolderSwapper(const QString& folder, const QString& linkTarget)
    : folder(QFile::encodeName(folder)), away(QFile::encodeName(folder + QStringLiteral(".away"))),
      target(QFile::encodeName(linkTarget)) {
    swapper = std::thread([this] {
        while (!stop.load()) {
            if (::rename(this->folder.constData(), away.constData()) == 0) {
                if (::symlink(target.constData(), this->folder.constData()) == 0) {
                    ++count;
                    std::this_thread::yield();
                    ::unlink(this->folder.constData());
                }
                ::rename(away.constData(), this->folder.constData());
            }
            std::this_thread::yield();
        }
    });
    const QDeadlineTimer bound(60000);
    while (count.load() == 0 && !bound.hasExpired())
        std::this_thread::yield();
}

FolderSwapper::~FolderSwapper() {
    stop = true;
    swapper.join();
}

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

QString desktopEntryComplaints(const QStringList& files) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), files);
    if (!validator.waitForStarted(60000))
        return QStringLiteral(
            "desktop-file-validate (desktop-file-utils) cannot be started: run scripts/deps");
    if (!validator.waitForFinished(60000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString said = QString::fromUtf8(validator.readAll());
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("desktop-file-validate failed") : said;
    return said;
}
