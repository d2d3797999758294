#pragma once
// A run of the program as a process of its own, kept to a temporary folder:
// `home` is its home, and holds its settings and runtime folders.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline bool prepareProgramHome(QProcess& program, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_RUNTIME_DIR", home + "/runtime");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("PELVORA_EXTRA_PORTS");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home);
    return QDir(home).mkpath("runtime") &&
           QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
