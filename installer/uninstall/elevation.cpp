/*
 * Tests whether this user may write the removal entry and, if not, builds the command that Run
 * executes and waits for.
 */
#include "elevation.h"

#include "huser.h"
#include "smutil.h"
#include "software.h"

#include <QDir>
#include <QFileInfo>

QStringList TElevation::Command(const QString& programFolder, const QString& program) {
    // The record lies one folder up: /opt/app/uninstall gives /opt/app/launcher.ini.
    const QString launcher =
        QFileInfo(QDir::cleanPath(programFolder)).path() + QStringLiteral("/launcher.ini");
    if (!QFileInfo(launcher).isFile()) return {};
    if (TSmUtil::MayWriteUninstallEntry(TSoftware(launcher).name)) return {};
    return HUser::ElevationCommand(program);
}

bool TElevation::Run(const QStringList& command, int* exitCode) {
    // Empty means no elevated copy is to start; exitCode stays untouched.
    if (command.isEmpty()) return false;
    const int code = TSmUtil::ExecuteAndWait(command.first(), command.mid(1), QString());
    // pkexec: 126 the user dismissed the question, 127 no rights given.
    if (code < 0 || code == 126 || code == 127) return false;
    *exitCode = code;
    return true;
}
