#include "wmdisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Starting takes well under a second; only a broken set-up takes this long.
constexpr int startBoundMs = 60000;
constexpr int stepMs = 50;

} // namespace

WmDisplay::WmDisplay(const QSize& size, const QString& folder) : size(size), folder(folder) {}

WmDisplay::~WmDisplay() {
    stop(windowManager);
    stop(server);
}

void WmDisplay::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(startBoundMs)) {
        process.kill();
        process.waitForFinished(startBoundMs);
    }
}

void WmDisplay::endServer() {
    server.kill();
    server.waitForFinished(startBoundMs);
    stop(windowManager);
}

QProcessEnvironment WmDisplay::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "PELVORA_EXTRA_PORTS"})
        environment.remove(name);
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", folder + "/home");
    environment.insert("XDG_CONFIG_HOME", folder + "/config");
    environment.insert("XDG_CACHE_HOME", folder + "/cache");
    environment.insert("XDG_DATA_HOME", folder + "/data");
    environment.insert("XDG_RUNTIME_DIR", folder + "/runtime");
    // Qt's widgets draw without GL: without this the xcb platform loads the
    // machine's GL driver all the same, whose own leaks and faults (Mesa's
    // leaks at exit, from a library unloaded before the leak check) would
    // fail the programs run here under the sanitizers.
    environment.insert("QT_XCB_GL_INTEGRATION", "none");
    // A session bus that is not there: without one named, the D-Bus library
    // tries to start one.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/no-session-bus");
    return environment;
}

bool WmDisplay::start(QString* whyNot) {
    for (const char* sub : {"home", "config", "cache", "data", "runtime"})
        if (!QDir(folder).mkpath(sub)) {
            *whyNot = QString("cannot make %1/%2").arg(folder, sub);
            return false;
        }
    QFile::setPermissions(folder + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return startServer(whyNot) && startWindowManager(whyNot);
}

bool WmDisplay::startServer(QString* whyNot) {
    const QString program = QStandardPaths::findExecutable("Xvfb");
    if (program.isEmpty()) {
        *whyNot = "Xvfb is not installed";
        return false;
    }
    const QString screen = QString("%1x%2x24").arg(size.width()).arg(size.height());
    // The display number it chose comes on standard output once it takes connections.
    server.start(program, {"-displayfd", "1", "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-screen",
                           "0", screen});
    QByteArray number;
    const QDeadlineTimer deadline(startBoundMs);
    while (!number.contains('\n') && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(stepMs);
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        *whyNot = "Xvfb did not start: " + QString::fromLocal8Bit(server.readAllStandardError()).trimmed();
        return false;
    }
    display = ":" + QString::fromLatin1(number.trimmed());
    return true;
}

bool WmDisplay::startWindowManager(QString* whyNot) {
    const QString program = QStandardPaths::findExecutable("openbox");
    if (program.isEmpty()) {
        *whyNot = "openbox is not installed";
        return false;
    }
    // It runs its start-up command once it manages the screen.
    const QString ready = folder + "/window-manager-ready";
    windowManager.setProcessEnvironment(environment());
    windowManager.setWorkingDirectory(folder);
    windowManager.start(program, {"--sm-disable", "--startup", "touch '" + ready + "'"});
    const QDeadlineTimer deadline(startBoundMs);
    while (!QFile::exists(ready) && !deadline.hasExpired() && windowManager.state() != QProcess::NotRunning)
        windowManager.waitForFinished(stepMs);
    if (!QFile::exists(ready)) {
        *whyNot = "openbox did not start: " +
                  QString::fromLocal8Bit(windowManager.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}
