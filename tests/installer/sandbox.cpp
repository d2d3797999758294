#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

InstallerSandbox::InstallerSandbox() {
    QDir(dir.path()).mkpath(QStringLiteral("root"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir.path()).mkpath(QStringLiteral("home/.config"));
    qputenv("INSTALLER_ROOT", QFile::encodeName(root()));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/.config"))));
}

QStringList InstallerSandbox::SystemFoldersPresent() {
    QStringList present;
    for (const char* folder : {"/opt/Hovrik", "/var/lib/hovrik", "/usr/local/share/applications/Hovrik"})
        if (QFileInfo::exists(QLatin1String(folder))) present << QLatin1String(folder);
    return present;
}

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
