// Polling figures: N transmitters (1, 2, 4, 8) on one bus of the simulator
// paced at 9600 baud, each polled by its own cJ3 through a real host window on
// the offscreen platform. Once all are identified, the exchanges the
// simulator answers in a fixed window are counted and set against the wire
// limit of the steady traffic (channel readings), together with the CPU time
// of the whole process (the simulator runs in it too).
//   bench_polling [--seconds S] [--selected]
// --selected marks every transmitter as selected in the view, so that each
// polls at the fast pace and the bus, not the pace, sets the limit.

#include "busframe.h"
#include "cj3.h"
#include "cmainwindow.h"
#include "commandtable.h"
#include "jsim/simulator.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int baud = 9600;
constexpr double bitsPerByte = 10.0;
// The polling thread's pause after each reading: slow for a transmitter
// that is not selected, fast for the selected one.
constexpr int slowPauseMs = 200;
constexpr int fastPauseMs = 50;
constexpr int identificationBoundMs = 120000;

using Clock = std::chrono::steady_clock;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Keeps the window's queued signals flowing while the transmitters work.
bool processEventsUntil(const std::function<bool()>& done, int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QEventLoop idle;
        QTimer::singleShot(5, &idle, &QEventLoop::quit);
        idle.exec();
    }
    return true;
}

void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The steady traffic is one channel reading after another. On the half-duplex
// line the adapter hears its own request as it goes out, so the echo takes no
// bit times of its own; the reply follows, then the port's gap.
struct WireBudget {
    int requestBytes = 0;
    int replyBytes = 0;
    int gapMs = 0;

    static WireBudget channelReading() {
        const sCommand& row = commandTable[CMD_READ_CH0_FLOAT];
        const ByteVector frame = buildRequestFrame(1, row.functionCode, row.requestData, row.requestLength);
        WireBudget b;
        b.requestBytes = int(frame.size());
        b.replyBytes = int(expectedReceiveCount(frame.size(), row.replyLength)) - b.requestBytes;
        b.gapMs = timingClassFor(row.functionCode).gapMs;
        return b;
    }
    double lineMs() const { return (requestBytes + replyBytes) * bitsPerByte * 1000.0 / baud; }
    double exchangeMs() const { return lineMs() + gapMs; }
    double limitPerSecond() const { return 1000.0 / exchangeMs(); }
};

struct RunResult {
    bool ok = false;
    double exchangesPerSecond = 0.0;
    double cpuMsPerSecond = 0.0;
    unsigned long unanswered = 0;
    unsigned long discardedBytes = 0;
};

RunResult runBus(int transmitterCount, int windowMs, bool selected, FILE* sink) {
    RunResult result;
    jsim::Options options;
    options.paceBaud = baud;
    for (int i = 0; i < transmitterCount; ++i) {
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(i + 1);
        config.serialNumber = 100001u + static_cast<std::uint32_t>(i);
        options.transmitters.push_back(config);
    }
    jsim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "bench_polling: simulator: %s\n", error.c_str());
        return result;
    }

    QTemporaryDir programDir;
    cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", sink, sink);
    std::vector<std::unique_ptr<cJ3>> devices;
    for (int i = 0; i < transmitterCount; ++i) {
        devices.push_back(std::make_unique<cJ3>(nullptr, &window, static_cast<unsigned char>(i + 1),
                                                sim.devicePath().c_str(), "J 000000"));
        devices.back()->startHandler(THREAD_HANDLER, devices.back().get(), "");
    }

    const auto allPolling = [&] {
        return std::all_of(devices.begin(), devices.end(),
                           [](const std::unique_ptr<cJ3>& d) { return !d->initialising && d->online; });
    };
    if (!processEventsUntil(allPolling, identificationBoundMs)) {
        std::fprintf(stderr, "bench_polling: %d transmitters not all identified within %d s\n",
                     transmitterCount, identificationBoundMs / 1000);
        return result;
    }
    for (auto& d : devices)
        d->selected = selected;
    // One round at the new pace before counting.
    processEventsFor(2 * (selected ? fastPauseMs : slowPauseMs) + 100);

    const jsim::Statistics before = sim.statistics();
    const double cpuBefore = processCpuSeconds();
    const auto begin = Clock::now();
    processEventsFor(windowMs);
    const jsim::Statistics after = sim.statistics();
    const double cpuAfter = processCpuSeconds();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    result.ok = std::all_of(devices.begin(), devices.end(),
                            [](const std::unique_ptr<cJ3>& d) { return d->online && d->running; });
    result.exchangesPerSecond = double(after.replies - before.replies) / seconds;
    result.cpuMsPerSecond = (cpuAfter - cpuBefore) * 1000.0 / seconds;
    result.unanswered = after.unanswered - before.unanswered;
    result.discardedBytes = after.discardedBytes - before.discardedBytes;

    devices.clear();
    processEventsFor(50);
    return result;
}

void usage() {
    std::fprintf(stderr, "usage: bench_polling [--seconds S] [--selected]\n");
}

} // namespace

int main(int argc, char** argv) {
    double windowSeconds = 10.0;
    bool selected = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            windowSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--selected") == 0) {
            selected = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!(windowSeconds >= 0.5 && windowSeconds <= 3600.0)) {
        usage();
        return 2;
    }

    // The offscreen platform, and settings kept away from the user's own.
    QTemporaryDir configDir;
    if (!configDir.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // The figures keep standard output to themselves: the threads' own
    // start and stop lines, which some write to standard output whatever
    // stream they are given later, join the diagnostics on standard error.
    std::fflush(stdout);
    const int figuresFd = dup(STDOUT_FILENO);
    FILE* figures = figuresFd >= 0 ? fdopen(figuresFd, "w") : nullptr;
    FILE* sink = std::fopen("/dev/null", "w");
    if (!figures || !sink || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;

    const WireBudget wire = WireBudget::channelReading();
    const int pauseMs = selected ? fastPauseMs : slowPauseMs;
    std::fprintf(figures,
                 "bench_polling: jsim paced at %d baud (%.0f bits a byte), %.1f s window a run, "
                 "transmitters %s (%d ms pause after each reading)\n",
                 baud, bitsPerByte, windowSeconds, selected ? "selected" : "not selected", pauseMs);
    std::fprintf(figures,
                 "channel reading on the line: request %d bytes (its echo in the same bit times) + reply %d "
                 "bytes = %.2f ms, + gap %d ms -> wire limit %.1f exchanges/s\n",
                 wire.requestBytes, wire.replyBytes, wire.lineMs(), wire.gapMs, wire.limitPerSecond());
    std::fflush(figures);

    bool allOk = true;
    for (int n : {1, 2, 4, 8}) {
        const RunResult r = runBus(n, int(windowSeconds * 1000.0), selected, sink);
        if (!r.ok) {
            std::fprintf(figures, "N=%d: run failed (see standard error)\n", n);
            std::fflush(figures);
            allOk = false;
            continue;
        }
        const double paceCeiling =
            std::min(wire.limitPerSecond(), n * 1000.0 / (pauseMs + wire.exchangeMs()));
        std::fprintf(figures,
                     "N=%d: %6.2f exchanges/s, wire limit %.1f/s, ratio %.3f (pace ceiling %.1f/s); "
                     "CPU %.1f ms/s (%.2f %% of one core)%s\n",
                     n, r.exchangesPerSecond, wire.limitPerSecond(),
                     r.exchangesPerSecond / wire.limitPerSecond(), paceCeiling, r.cpuMsPerSecond,
                     r.cpuMsPerSecond / 10.0,
                     r.unanswered || r.discardedBytes ? "; requests unanswered or garbled" : "");
        std::fflush(figures);
        if (r.unanswered || r.discardedBytes) allOk = false;
    }
    std::fclose(sink);
    std::fclose(figures);
    return allOk ? 0 : 1;
}
