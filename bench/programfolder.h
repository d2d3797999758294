#pragma once
// The real pelvora run as a process by a benchmark: a folder of its own for
// its home, settings and runtime files, no display, and the transmitters it
// loads at start-up stored in its plug-in's settings.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

namespace programfolder {

inline void make(const QString& root) {
    for (const char* sub : {"home", "config/Varnholt", "run"})
        QDir(root).mkpath(sub);
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The transmitters at bus addresses `ids` ("001"), paired by position with `ports`.
inline void storeTransmitters(const QString& root, const QStringList& ids, const QStringList& ports) {
    QSettings store(root + "/config/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
    store.beginGroup("SETTINGS");
    store.setValue("Auto load ID", ids.join(':'));
    store.setValue("Auto load serial ports", ports.join(':'));
    store.endGroup();
}

// The process runs in `root` with it as its home and settings, offscreen
// unless another platform is named (the environment's display is kept).
inline void runIn(QProcess& process, const QString& root,
                  const QString& platform = QStringLiteral("offscreen")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root + "/home");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("PELVORA_EXTRA_PORTS");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
}

} // namespace programfolder
