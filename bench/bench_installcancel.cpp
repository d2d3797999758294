// How soon Cancel ends an install run inside a large payload file: a package
// of one large sparse file (no room on the disk for the package, but every
// byte is read, copied and checked), installed into a folder of a temporary
// sandbox. It prints the time of whole runs, then of runs that Cancel ends
// a given time into the file's copy or its check, or as the copy's last
// chunk has been written, how long each took from Cancel to its end.

#include "demopackage.h"
#include "installjob.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
// A whole run without Cancel, in milliseconds: the copy, its check and the
// install of the file, each reaching the disk.
double wholeRun(const DemoPackage& demo, const QString& installPath) {
    QDir(installPath).removeRecursively();
    QDir().mkpath(installPath);
    TInstallJob job(demo.folder, installPath);
    TStartChoices choices;
    choices.installPath = installPath;
    choices.startMenuEnabled = false;
    QElapsedTimer clock;
    clock.start();
    job.Start(choices);
    const QDeadlineTimer bound(600000);
    while (!job.Worker().RunEnded() && !bound.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const bool succeeded = job.Settle() == TSoftwareUpdate::Outcome::Success;
    QDir(installPath).removeRecursively();
    QDir().mkpath(installPath);
    return succeeded ? ms : -1;
}

// Where Cancel comes: afterMs into the copy of the large file or into its
// check, or as the copy's last chunk has been written (the copy then takes
// its place on the disk).
enum class Moment { IntoTheCopy, AtTheCopysEnd, IntoTheCheck };

const char* nameOf(Moment moment) {
    switch (moment) {
    case Moment::IntoTheCopy:
        return "into the copy";
    case Moment::AtTheCopysEnd:
        return "at the copy's last chunk";
    case Moment::IntoTheCheck:
        return "into the check";
    }
    return "";
}

// One run up to Cancel; the milliseconds from Cancel to the run's end, or
// -1 when the run ended before Cancel came.
double cancelled(const DemoPackage& demo, const QString& installPath, qint64 size, Moment moment,
                 int afterMs) {
    TInstallJob job(demo.folder, installPath);
    const QString step = moment == Moment::IntoTheCheck ? QStringLiteral("Validate Download...")
                                                        : QStringLiteral("copy File: /big.dat");
    QElapsedTimer sinceStep;
    job.Worker().log = [&](const QStringList& lines) {
        if (lines.contains(step)) sinceStep.start();
    };
    // The chunks of the staged copy, counted on the worker's thread.
    std::atomic<bool> copying{false};
    std::atomic<qint64> chunks{0};
    std::atomic<bool> lastChunk{false};
    const qint64 allChunks = (size + 65535) / 65536;
    TDiskSteps::Watch([&](const TDiskStep& done) {
        if (done.kind == TDiskStep::Kind::FileBegun) copying = done.path.endsWith(QStringLiteral("/big.dat"));
        if (done.kind == TDiskStep::Kind::ChunkRead && copying && ++chunks == allChunks) lastChunk = true;
    });
    TStartChoices choices;
    choices.installPath = installPath;
    choices.startMenuEnabled = false;
    job.Start(choices);
    const auto due = [&] {
        return moment == Moment::AtTheCopysEnd ? lastChunk.load()
                                               : sinceStep.isValid() && sinceStep.elapsed() >= afterMs;
    };
    const QDeadlineTimer bound(600000);
    double cancelToEndMs = -1;
    while (!job.Worker().RunEnded() && !bound.hasExpired()) {
        QCoreApplication::processEvents();
        if (due()) {
            QElapsedTimer sinceCancel;
            sinceCancel.start();
            job.Worker().SetRunning(false);
            while (!job.Worker().RunEnded() && !bound.hasExpired()) {
                QCoreApplication::processEvents();
                QThread::usleep(200);
            }
            cancelToEndMs = sinceCancel.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(200);
    }
    TDiskSteps::Watch({});
    job.Settle();
    return cancelToEndMs;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 megabytes = 800;
    int tries = 5;
    int afterMs = 500;
    QStringList arguments = app.arguments().mid(1);
    bool usable = arguments.size() % 2 == 0;
    while (usable && !arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        bool number = false;
        const int value = arguments.takeFirst().toInt(&number);
        usable = number && value > 0;
        if (option == "--megabytes")
            megabytes = value;
        else if (option == "--tries")
            tries = value;
        else if (option == "--after")
            afterMs = value;
        else
            usable = false;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: bench_installcancel [--megabytes MB] [--tries N] [--after MS]\n");
        return 2;
    }
    InstallerSandbox sandbox;
    const qint64 size = megabytes << 20;
    DemoPackage demo(sandbox.path("package"), "1.2");
    demo.files = {{"big.dat", QByteArray(), QString(), false}};
    demo.startAfterInstall.clear();
    demo.links.clear();
    demo.unwritten << "big.dat";
    demo.listedDigests["big.dat"] = DemoPackage::md5OfZeros(size);
    demo.write();
    if (!writeSparseFile(demo.swdataPath("big.dat"), size)) {
        std::fprintf(stderr, "cannot write the payload file\n");
        return 1;
    }
    const QString installPath = sandbox.root() + "/install";
    QDir().mkpath(installPath);
    std::printf("payload file of %lld MB, Cancel %d ms into a step\n", megabytes, afterMs);
    for (int i = 0; i < tries; ++i) {
        std::printf("%-26s %8.1f ms\n", "whole run, no Cancel", wholeRun(demo, installPath));
        std::fflush(stdout);
    }
    for (const Moment moment : {Moment::IntoTheCopy, Moment::AtTheCopysEnd, Moment::IntoTheCheck})
        for (int i = 0; i < tries; ++i) {
            std::printf("%-26s Cancel to the run's end: %8.1f ms\n", nameOf(moment),
                        cancelled(demo, installPath, size, moment, afterMs));
            std::fflush(stdout);
        }
    return 0;
}
