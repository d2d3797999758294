// An install run in a program of its own that is killed (SIGKILL) as it
// takes one step on the disk: what a run killed on its way leaves, as a
// power cut or a kill would leave it, for the tests to find.
//   killedrun PACKAGE INSTALL_FOLDER begun|placed FILE
// FILE may hold "*" for any part of a name.
// The run installs for all users with menu entries below /Hovrik/Demo, in
// Svenska. Exit code 0: the step never came and the run ended; 2: the run
// could not be started.

#include "diskstepat.h"
#include "installererror.h"
#include "installjob.h"

#include <QCoreApplication>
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
    const DiskStepAt at(arguments.at(3), arguments.at(4));
    TDiskSteps::Watch([at](const TDiskStep& step) {
        if (at.matches(step)) std::raise(SIGKILL);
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
