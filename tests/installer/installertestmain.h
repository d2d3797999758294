#pragma once
// Entry point of the installation programs' tests. Before anything else runs,
// the installer's root, the home folder and the XDG folders move into one
// temporary folder: CI runs as root, and nothing may reach the real /opt,
// /var/lib or the user's menus.

#include "testmain.h"

#include <QTemporaryDir>

#include <cstdlib>

inline bool redirectInstallerFolders(const QTemporaryDir& root) {
    if (!root.isValid()) return false;
    const QByteArray path = root.path().toUtf8();
    for (const char* name : {"INSTALLER_ROOT", "HOME"}) ::setenv(name, path.constData(), 1);
    ::setenv("XDG_DATA_HOME", (path + "/data").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
    return true;
}

#define INSTALLER_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char** argv) {                                                                          \
        QTemporaryDir installerTestRoot;                                                                       \
        if (!redirectInstallerFolders(installerTestRoot)) return 1;                                            \
        QApplication app(argc, argv);                                                                          \
        std::setlocale(LC_NUMERIC, "C");                                                                       \
        TestObject tc;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }
