// How long a mode change holds the GUI thread: the plug-in's changeMode waits
// for each of its writes. A selected transmitter of group 20 and type 3 on
// the simulator paced at 9600 baud is changed from "Gas flow (norm)" to DP:
// coefficient 110, coefficient 71 and configuration parameter 2, three
// writes one after the other. Each run starts a fresh simulator and view.
//   bench_modechange [--runs N]

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "jsim/simulator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int baud = 9600;
constexpr int identificationBoundMs = 120000;
// One polling round at the selected pace before the change.
constexpr int settleMs = 500;

using Clock = std::chrono::steady_clock;

struct RunResult {
    bool ok = false;
    double ms = 0.0;
};

RunResult runOnce(FILE* sink) {
    RunResult result;
    jsim::Options options;
    options.paceBaud = baud;
    jsim::TransmitterConfig config;
    config.address = 1;
    config.group = 20;
    config.version = 0x0D11;
    config.mode = 12;
    options.transmitters.push_back(config);
    jsim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "bench_modechange: simulator: %s\n", error.c_str());
        return result;
    }

    QTemporaryDir programDir;
    cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", sink, sink);
    auto plugin = std::make_unique<cJ3plugin>(&window, "J");
    auto* view = new cJ3ui(plugin.get(), &window, plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup, 1,
                           sim.devicePath().c_str());
    plugin->transmitters.append(view);
    view->startHandler(THREAD_HANDLER, view, "");
    if (!QTest::qWaitFor([view] { return !view->initialising && view->online; }, identificationBoundMs)) {
        std::fprintf(stderr, "bench_modechange: transmitter not identified within %d s\n",
                     identificationBoundMs / 1000);
        view->stopAndWait();
        return result;
    }
    plugin->selected = view;
    view->selected = true;
    QTest::qWait(settleMs);

    const auto begin = Clock::now();
    const bool changed = plugin->changeMode(view, MODE_DP);
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    result.ok = changed && sim.transmitter(0).mode() == MODE_DP;
    view->stopAndWait();
    plugin.reset();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_modechange [--runs N]\n");
            return 2;
        }
    }
    if (runs < 1 || runs > 100) return 2;

    QTemporaryDir configDir;
    if (!configDir.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // The figures keep standard output to themselves; the threads' lines go
    // to standard error.
    std::fflush(stdout);
    const int figuresFd = dup(STDOUT_FILENO);
    FILE* figures = figuresFd >= 0 ? fdopen(figuresFd, "w") : nullptr;
    FILE* sink = std::fopen("/dev/null", "w");
    if (!figures || !sink || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;

    std::fprintf(figures,
                 "bench_modechange: jsim paced at %d baud, group 20, type 3, selected; changeMode from "
                 "\"Gas flow (norm)\" to DP (three writes), %d runs\n",
                 baud, runs);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = runOnce(sink);
        if (!r.ok) {
            std::fprintf(figures, "run %d: the mode was not changed (see standard error)\n", i + 1);
            std::fflush(figures);
            return 1;
        }
        std::fprintf(figures, "run %d: GUI thread held %.1f ms\n", i + 1, r.ms);
        std::fflush(figures);
        times.push_back(r.ms);
    }
    std::sort(times.begin(), times.end());
    std::fprintf(figures, "min %.1f ms, median %.1f ms, max %.1f ms (target: at most 1000 ms)\n",
                 times.front(), times[times.size() / 2], times.back());
    return 0;
}
