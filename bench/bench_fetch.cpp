// The installer's fetch of package information against the answers of a
// hostile loopback server: how long each fetch takes to end, how it ends,
// and how far the process's peak memory rises above what it held before.

#include "httpclient.h"
#include "httpserver.h"
#include "installererror.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

#include <malloc.h>

namespace {
struct Case {
    const char* name;
    std::function<void(LoopbackHttpServer&)> serve;
};

void runCase(const Case& item, int deadlineMs) {
    LoopbackHttpServer server;
    item.serve(server);
    THttpClient client;
    client.timeoutMs = deadlineMs;
    // What earlier cases freed goes back to the system, so that this case's
    // use of it shows as a rise.
    ::malloc_trim(0);
    const MemoryPeak peak;
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    try {
        outcome = QStringLiteral("%1 bytes").arg(client.Get(server.url("/info.ini")).size());
    } catch (const InstallerError& error) {
        outcome = error.typeName();
    }
    std::printf("%-34s %7lld ms  peak +%6lld kB%s  %s\n", item.name, clock.elapsed(), peak.growthKb(),
                peak.isReset() ? "" : " (peak not reset)", qPrintable(outcome));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int deadlineMs = 30000;
    // A part of a case's name runs only the cases that have it, for a heap
    // profiler to see one case alone.
    QString only;
    QStringList arguments = app.arguments().mid(1);
    bool usable = true;
    while (usable && arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == "--deadline")
            deadlineMs = value.toInt();
        else if (option == "--only")
            only = value;
        else
            usable = false;
    }
    if (!usable || !arguments.isEmpty() || deadlineMs <= 0) {
        std::fprintf(stderr, "usage: bench_fetch [--deadline MS] [--only PART-OF-A-CASE-NAME]\n");
        return 2;
    }
    using Hostile = LoopbackHttpServer::Hostile;
    const QByteArray info = QByteArray("[general]\nserverVersion=1.2\n").repeated(40);
    const QByteArray justUnderTheBound(int(THttpClient::MaxAnswer) - 1024, 'x');
    const Case cases[] = {
        {"whole answer of 1 kB", [&](LoopbackHttpServer& s) { s.answer("/info.ini", 200, info); }},
        {"whole answer of 1 MiB less 1 kB",
         [&](LoopbackHttpServer& s) { s.answer("/info.ini", 200, justUnderTheBound); }},
        {"400,000 header lines",
         [](LoopbackHttpServer& s) { s.answerHostile("/info.ini", Hostile::HeaderLines); }},
        {"one endless header line",
         [](LoopbackHttpServer& s) { s.answerHostile("/info.ini", Hostile::EndlessHeaderLine); }},
        {"status line at a byte a second",
         [](LoopbackHttpServer& s) { s.answerHostile("/info.ini", Hostile::SlowStatusLine); }},
        {"endless body", [](LoopbackHttpServer& s) { s.answerEndlessly("/info.ini"); }},
        {"endless deflated body", [](LoopbackHttpServer& s) { s.answerEndlessly("/info.ini", true); }},
        {"300,000 declared, 100 sent",
         [](LoopbackHttpServer& s) { s.answerCutShort("/info.ini", QByteArray(100, 'a'), 300000); }},
        {"chunked without the last chunk",
         [&](LoopbackHttpServer& s) { s.answerCutShort("/info.ini", info, 0); }},
    };
    std::printf("deadline %d ms\n", deadlineMs);
    for (const Case& item : cases)
        if (QString::fromUtf8(item.name).contains(only)) runCase(item, deadlineMs);
    return 0;
}
