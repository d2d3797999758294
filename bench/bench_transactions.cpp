// Transaction-thread figures: how long an empty transaction takes from queuing
// to its collected result, how often its requester sleeps and what the process
// spends on it, and what idle transaction threads cost in CPU time.
//   bench_transactions [exchanges] [idle-seconds]

#include "cthread.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

FILE* figures = stdout;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void queueToResult(int exchanges) {
    FILE* sink = std::fopen("/dev/null", "w");
    cThread thread("BENCH", sink, sink);
    thread.startHandler(THREAD_TRANSACTION, nullptr, "");
    std::vector<double> us;
    us.reserve(size_t(exchanges));
    // A requester should sleep once per exchange: woken by its result, not
    // again by a lock the waking thread still holds.
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const double cpu0 = processCpuSeconds();
    unsigned char reply[TRANSACTION_DATA_SIZE];
    for (int i = 0; i < exchanges; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const int ticket = thread.addTransaction("x", 1, 0);
        unsigned short length = 0;
        thread.getOutput(static_cast<unsigned short>(ticket), reply, &length);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const double cpu = processCpuSeconds() - cpu0;
    thread.stopAndWait();
    std::sort(us.begin(), us.end());
    std::fprintf(figures, "empty transaction, queue to result (%d exchanges): median %.1f us, p99 %.1f us\n", exchanges,
                us[us.size() / 2], us[size_t(us.size() * 0.99)]);
    std::fprintf(figures,
                 "  the requester sleeps %.2f times per exchange; the process spends %.1f us CPU on it\n",
                 double(after.ru_nvcsw - before.ru_nvcsw) / exchanges, cpu / exchanges * 1e6);
    std::fclose(sink);
}

void idleCost(int threads, double seconds) {
    FILE* sink = std::fopen("/dev/null", "w");
    std::vector<std::unique_ptr<cThread>> pool;
    for (int i = 0; i < threads; ++i) {
        pool.push_back(std::make_unique<cThread>("IDLE", sink, sink));
        pool.back()->startHandler(THREAD_TRANSACTION, nullptr, "");
    }
    const double cpu0 = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = processCpuSeconds() - cpu0;
    std::fprintf(figures, "%3d idle transaction threads: %.2f ms CPU per second (%.3f ms per thread)\n", threads,
                cpu / seconds * 1000.0, cpu / seconds * 1000.0 / threads);
    for (auto& t : pool) t->stopAndWait();
    pool.clear();
    std::fclose(sink);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 2000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    // Threads print their start and stop lines to the standard streams; keep
    // only the figures on the console.
    figures = fdopen(dup(fileno(stdout)), "w");
    setvbuf(figures, nullptr, _IOLBF, 0);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;
    queueToResult(exchanges);
    for (int n : {1, 10, 50}) idleCost(n, seconds);
    return 0;
}
