// How long setup's window takes over a run of a package whose information
// lists many files the package does not hold (about 1 MB of it for 18,000):
// in its payload list from a loopback server, or in the list of the
// uninstaller's files in setup.local. The run looks for every one, names each
// in the window's log and fails. For each case it prints the time from Start
// to the run's end and the lines the log then holds.

#include "demopackage.h"
#include "formsupport.h"
#include "httpserver.h"
#include "msgdialog.h"
#include "sandbox.h"
#include "updateform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>

namespace {
// One run of the window; -1 when it did not end within ten minutes.
double runMs(InstallerSandbox& sandbox, const QString& section, int entries, int* lines) {
    static int count = 0;
    LoopbackHttpServer server;
    DemoPackage demo(sandbox.path(QStringLiteral("packages/%1").arg(++count)), "1.2");
    if (section == "files") {
        demo.listFiles = false;
        demo.infoFileV2 = server.url("/info.ini");
        server.answer(
            "/info.ini", 200,
            (demo.infoIniLines() + DemoPackage::filesNotThere(section, entries)).join('\n').toUtf8());
    } else {
        demo.listSetupFiles = false;
        demo.extraSetupLines = DemoPackage::filesNotThere(section, entries);
    }
    demo.write();
    const QString installPath = sandbox.root() + "/programfiles/Hovrik/Demo";
    QDir(installPath).removeRecursively();
    QDir().mkpath(installPath);
    Tupdate_form form(demo.folder);
    form.show();
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>(form, "start_btn")->click();
    const bool ended = runEventsUntil([&form] { return form.job()->Worker().RunEnded(); }, 600000);
    const double ms = clock.nsecsElapsed() / 1e6;
    *lines = child<QPlainTextEdit>(form, "log_memo")->blockCount();
    return ended ? ms : -1;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application: the sandbox moves HOME and the XDG folders.
    InstallerSandbox sandbox;
    QApplication app(argc, argv);
    int entries = 18000;
    int runs = 3;
    QStringList arguments = app.arguments().mid(1);
    bool usable = arguments.size() % 2 == 0;
    while (usable && !arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        bool number = false;
        const int value = arguments.takeFirst().toInt(&number);
        usable = number && value > 0;
        if (option == "--entries")
            entries = value;
        else if (option == "--runs")
            runs = value;
        else
            usable = false;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: bench_listedfiles [--entries N] [--runs N]\n");
        return 2;
    }
    // The message at the end of each run is answered at once.
    TmsgDialog::setAnswerer([](const QString&, TMsgKind, const QVector<TMsgButton>&) { return int(mrOk); });
    for (const QString& section : {QStringLiteral("files"), QStringLiteral("setupdata")})
        for (int run = 0; run < runs; ++run) {
            int lines = 0;
            const double ms = runMs(sandbox, section, entries, &lines);
            std::printf("[%-9s] %6d entries: %9.1f ms to the run's end, %6d log lines\n", qPrintable(section),
                        entries, ms, lines);
            std::fflush(stdout);
        }
    return 0;
}
