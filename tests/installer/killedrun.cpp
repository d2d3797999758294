// An install run in a program of its own that is killed (SIGKILL) as it
// takes one step on the disk: what a run killed on its way leaves, as a
// power cut or a kill would leave it, for the tests to find.
//   killedrun PACKAGE INSTALL_FOLDER begun|placed FILE
// FILE may hold "*" for any part of a name.
// The run installs for all users with menu entries below /Hovrik/Demo, in
// Svenska. Exit code 0: the step never came and the run ended; 2: the run
// could not be started.

#include "folderhandle.h"
#include "installererror.h"
#include "installjob.h"

#include <QCoreApplication>
#include <QRegExp>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: killedrun PACKAGE INSTALL_FOLDER begun|placed FILE\n");
        return 2;
    }
    const TDiskStep::Kind kind =
        arguments.at(3) == QLatin1String("begun") ? TDiskStep::Kind::FileBegun : TDiskStep::Kind::FilePlaced;
    const QString file = arguments.at(4);
    // A staged copy's folder has a fresh name: "*" stands for it.
    const QRegExp pattern(file, Qt::CaseSensitive, QRegExp::WildcardUnix);
    TDiskSteps::Watch([kind, pattern](const TDiskStep& step) {
        if (step.kind == kind && pattern.exactMatch(step.path)) std::raise(SIGKILL);
    });
    TInstallJob job(arguments.at(1), arguments.at(2));
    job.Software().language = QStringLiteral("Svenska");
    TStartChoices choices;
    choices.installPath = arguments.at(2);
    choices.startMenuField = QStringLiteral("/Hovrik/Demo");
    try {
        job.Start(choices);
    } catch (const InstallerError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 2;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&job] {
        if (job.Worker().RunEnded()) QCoreApplication::quit();
    });
    poll.start(10);
    app.exec();
    job.Settle();
    return 0;
}
