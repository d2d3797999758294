#pragma once
// An ordinary user who starts the uninstaller (from the menu) may not remove
// the installation. Where pkexec is installed the uninstaller then starts
// itself again with the administrator's rights, on the same display, and the
// user's copy only waits for it. Without pkexec, or when the rights are not
// given, the user's copy shows its window, which tells what it needs.

#include <QString>
#include <QStringList>

class TElevation {
  public:
    // The command that runs program, the uninstaller in programFolder, with
    // the rights it lacks; empty when it has them, finds no installation to
    // remove, or cannot be given them.
    static QStringList Command(const QString& programFolder, const QString& program);
    // Runs the command and waits for its end. True when the elevated
    // uninstaller ran, with its exit code; false when pkexec gave no rights.
    static bool Run(const QStringList& command, int* exitCode);
};
