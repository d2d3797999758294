// Figures of the whole program as an operator runs it.
//
// CPU: the real pelvora with J.plg started as a process on the offscreen
// platform, with a HOME and XDG folders of its own, N transmitters on paced
// simulated buses put into its auto-load settings. Once they are identified
// and a settle time has passed, the CPU time of the process over a window is
// set against the window (percent of one core, from /proc/<pid>/stat), and
// the bus exchanges the simulators answered in it against the wire limit and
// against the pace the polling thread and the transaction thread keep.
//
// Plots: the real host window with J.plg loaded in this process. Each
// transmitter's four plots are filled to the "1 day" window (864,000 samples
// a curve) while its display is hidden; then the time from selecting it in
// the tree to the first completed paint of its plot, and from switching its
// detailed display to another full plot tab to that plot's first paint.
//
//   bench_app [--program PATH] [--seconds S] [--settle S] [--repeat R]
//             [--cases 0,1,4,4x,16,16x] [--threads] [--no-cpu] [--no-plot]
//             [--keep-failed]
// A case "Nx" gives every transmitter a bus of its own; "N" puts all on one.
//
// Next to each case stands its floor: the CPU of a process that keeps only
// the pacing the program must keep and does nothing else: the window's 10 ms
// refresh tick (only while something is selected, which the auto-load makes
// happen once a transmitter is loaded, and then handed to the GUI thread),
// the plug-in's three 100 ms timers, and for every exchange the polling
// thread's wait and pause, the port thread's one sleep before the frame and
// one wait for the reply.

#include "busframe.h"
#include "cdetaildisp.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandtable.h"
#include "cplot.h"
#include "jsim/simulator.h"
#include "programfolder.h"
#include "pluginlist.h"
#include "programentry.h"
#include "ui_cmainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <qwt_plot_canvas.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int baud = 9600;
constexpr double bitsPerByte = 10.0;
// The polling thread's pause after each reading of a transmitter that is
// not selected, and the transaction thread's one sleep before each start.
constexpr int pauseMs = 200;
constexpr int startSleepMs = 1;
constexpr int identificationBoundMs = 180000;
// A simulated bus should keep its time as a real line does, whatever else
// the machine runs: its threads run at this niceness where that is allowed.
constexpr int busNiceness = -10;
constexpr int dayWindow = 864000;
constexpr int dayIndex = 14;

void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool processEventsUntil(const std::function<bool()>& done, int boundMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        processEventsFor(20);
    }
    return true;
}

// The steady traffic is one channel reading after another: the adapter's
// echo of the request, then the reply, then the port's gap.
struct WireBudget {
    int echoBytes = 0;
    int replyBytes = 0;
    int gapMs = 0;

    static WireBudget channelReading() {
        const sCommand& row = commandTable[CMD_READ_CH0_FLOAT];
        const ByteVector frame = buildRequestFrame(1, row.functionCode, row.requestData, row.requestLength);
        WireBudget b;
        b.echoBytes = int(frame.size());
        b.replyBytes = int(expectedReceiveCount(frame.size(), row.replyLength)) - b.echoBytes;
        b.gapMs = timingClassFor(row.functionCode).gapMs;
        return b;
    }
    double lineMs() const { return (echoBytes + replyBytes) * bitsPerByte * 1000.0 / baud; }
    // Bytes and the gap alone.
    double wirePerSecond() const { return 1000.0 / (lineMs() + gapMs); }
    // The gap as the transaction thread keeps it: the delay, then one more sleep.
    double slotMs() const { return lineMs() + gapMs + startSleepMs; }
    // One bus with `n` transmitters that each pause after every reading.
    double pacePerSecond(int n) const {
        return std::min(1000.0 / slotMs(), n * 1000.0 / (pauseMs + slotMs()));
    }
};

struct BenchCase {
    int transmitters = 0;
    bool ownBuses = false;
    QString name() const {
        if (transmitters == 0) return QStringLiteral("no transmitter");
        if (transmitters == 1) return QStringLiteral("1 transmitter");
        return QString::asprintf("%d transmitters, %s", transmitters, ownBuses ? "a bus each" : "one bus");
    }
};

struct CpuSample {
    double seconds = 0;
    std::map<QString, double> threadSeconds;
};

double ticksPerSecond() {
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return ticks;
}

// utime + stime of a /proc stat line, and the command name in brackets.
bool parseStat(const QByteArray& line, double* seconds, QString* name) {
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open) return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13) return false;
    *seconds = (fields[11].toDouble() + fields[12].toDouble()) / ticksPerSecond();
    if (name) *name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
    return true;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

CpuSample cpuOf(qint64 pid) {
    CpuSample s;
    parseStat(readFile(QString("/proc/%1/stat").arg(pid)), &s.seconds, nullptr);
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        double seconds = 0;
        QString name;
        if (parseStat(readFile(tasks.filePath(tid + "/stat")), &seconds, &name))
            s.threadSeconds[name + " " + tid] = seconds;
    }
    return s;
}

struct CaseResult {
    bool ok = false;
    double cpuPercent = 0;
    double exchangesPerSecond = 0;
    double wireLimit = 0;
    double paceLimit = 0;
    unsigned long faults = 0;
    // From the start of the program until every transmitter was identified.
    double identifySeconds = 0;
    double identifyCpuPercent = 0;
    std::vector<std::pair<double, QString>> threads;
};

// The program runs at the ordinary niceness, not at the buses'.
class ProgramProcess : public QProcess {
  protected:
    void setupChildProcess() override { setpriority(PRIO_PROCESS, 0, 0); }
};

bool keepFailed = false;

CaseResult runCase(const QString& program, const BenchCase& benchCase, double settleSeconds, double windowSeconds,
                   const WireBudget& wire) {
    CaseResult result;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return result;
    struct KeepOnFailure {
        QTemporaryDir& dir;
        const CaseResult& result;
        ~KeepOnFailure() {
            if (result.ok || !keepFailed) return;
            dir.setAutoRemove(false);
            std::fprintf(stderr, "bench_app: kept %s\n", qPrintable(dir.path()));
        }
    } keep{scratch, result};
    const QString root = scratch.path();
    programfolder::make(root);

    std::vector<std::unique_ptr<jsim::Simulator>> buses;
    const int busCount = benchCase.transmitters == 0 ? 0 : benchCase.ownBuses ? benchCase.transmitters : 1;
    QStringList ids;
    QStringList ports;
    for (int b = 0; b < busCount; ++b) {
        jsim::Options options;
        options.paceBaud = baud;
        options.log = stderr;
        const int first = benchCase.ownBuses ? b : 0;
        const int last = benchCase.ownBuses ? b + 1 : benchCase.transmitters;
        for (int i = first; i < last; ++i) {
            jsim::TransmitterConfig config;
            config.address = static_cast<std::uint8_t>(i + 1);
            config.serialNumber = 100001u + static_cast<std::uint32_t>(i);
            options.transmitters.push_back(config);
        }
        buses.push_back(std::make_unique<jsim::Simulator>(options));
        std::string error;
        if (!buses.back()->start(&error)) {
            std::fprintf(stderr, "bench_app: simulator: %s\n", error.c_str());
            return result;
        }
        for (int i = first; i < last; ++i) {
            ids << QString::asprintf("%03d", i + 1);
            ports << QString::fromStdString(buses.back()->devicePath());
        }
    }
    programfolder::storeTransmitters(root, ids, ports);

    ProgramProcess pelvora;
    programfolder::runIn(pelvora, root);
    const QString outPath = root + "/pelvora.out";
    pelvora.setStandardOutputFile(outPath);
    pelvora.setStandardErrorFile(root + "/pelvora.err");
    const auto launched = Clock::now();
    pelvora.start(program, QStringList());
    if (!pelvora.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_app: %s did not start\n", qPrintable(program));
        return result;
    }
    const qint64 pid = pelvora.processId();

    // The plug-in is loaded, and every transmitter has reached the end of its
    // identification (its setup-page update).
    // A transmitter that gave up (a reply that came too late on a machine
    // short of time) spoils the run.
    bool gaveUp = false;
    const auto started = [&] {
        const QByteArray out = readFile(outPath);
        gaveUp = out.contains("A fatal error has occurred, giving up");
        return gaveUp || (out.contains("J plugin: Loading plugin settings") &&
                          out.count(": Updating transmitter setup GUI") >= benchCase.transmitters);
    };
    if (!processEventsUntil(started, identificationBoundMs) || gaveUp) {
        std::fprintf(stderr, "bench_app: %s: %s\n", qPrintable(benchCase.name()),
                     gaveUp ? "a transmitter gave up" : "not started and identified in time");
    } else {
        result.identifySeconds = std::chrono::duration<double>(Clock::now() - launched).count();
        result.identifyCpuPercent = cpuOf(pid).seconds * 100.0 / result.identifySeconds;
        processEventsFor(int(settleSeconds * 1000));
        unsigned long repliesBefore = 0;
        unsigned long faultsBefore = 0;
        for (auto& bus : buses) {
            const jsim::Statistics s = bus->statistics();
            repliesBefore += s.replies;
            faultsBefore += s.unanswered + s.discardedBytes;
        }
        const CpuSample before = cpuOf(pid);
        const auto begin = Clock::now();
        processEventsFor(int(windowSeconds * 1000));
        const CpuSample after = cpuOf(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        unsigned long repliesAfter = 0;
        unsigned long faultsAfter = 0;
        for (auto& bus : buses) {
            const jsim::Statistics s = bus->statistics();
            repliesAfter += s.replies;
            faultsAfter += s.unanswered + s.discardedBytes;
        }
        result.ok = pelvora.state() == QProcess::Running &&
                    !readFile(outPath).contains("A fatal error has occurred, giving up");
        result.cpuPercent = (after.seconds - before.seconds) * 100.0 / seconds;
        result.exchangesPerSecond = double(repliesAfter - repliesBefore) / seconds;
        result.faults = faultsAfter - faultsBefore;
        for (int b = 0; b < busCount; ++b) {
            const int n = benchCase.ownBuses ? 1 : benchCase.transmitters;
            result.wireLimit += wire.wirePerSecond();
            result.paceLimit += wire.pacePerSecond(n);
        }
        for (const auto& [name, s] : after.threadSeconds) {
            const auto was = before.threadSeconds.find(name);
            const double used = s - (was == before.threadSeconds.end() ? 0.0 : was->second);
            result.threads.emplace_back(used * 100.0 / seconds, name);
        }
        std::sort(result.threads.rbegin(), result.threads.rend());
    }

    pelvora.terminate();
    if (!pelvora.waitForFinished(30000)) {
        pelvora.kill();
        pelvora.waitForFinished(5000);
    }
    return result;
}

// The pacing of one case with nothing done at each step: what waking up
// when the program must costs on this machine. Its threads never end; the
// parent kills the process.
int runPacingOnly(int transmitters, bool ownBuses, const WireBudget& wire) {
    using std::chrono::milliseconds;
    QObject receiver;
    // The refresh tick runs, and reaches the GUI thread, only while a plug-in
    // is selected; the auto-load makes a loaded transmitter's item current.
    if (transmitters > 0)
        std::thread([&] {
            for (;;) {
                std::this_thread::sleep_for(milliseconds(10));
                QMetaObject::invokeMethod(&receiver, [] {}, Qt::QueuedConnection);
            }
        }).detach();
    QTimer timers[3];
    for (QTimer& t : timers) {
        QObject::connect(&t, &QTimer::timeout, [] {});
        t.start(100);
    }

    struct Bus {
        std::mutex m;
        std::condition_variable queued;
        std::deque<std::promise<void>*> requests;
    };
    const int busCount = transmitters == 0 ? 0 : ownBuses ? transmitters : 1;
    std::vector<std::unique_ptr<Bus>> buses;
    const auto line = std::chrono::microseconds(static_cast<long long>(wire.lineMs() * 1000));
    for (int b = 0; b < busCount; ++b) {
        buses.push_back(std::make_unique<Bus>());
        Bus* port = buses.back().get();
        std::thread([port, line] {
            std::unique_lock<std::mutex> lk(port->m);
            for (;;) {
                port->queued.wait(lk, [port] { return !port->requests.empty(); });
                std::promise<void>* done = port->requests.front();
                port->requests.pop_front();
                lk.unlock();
                // The one sleep before a frame, then one wait for the echo and reply.
                std::this_thread::sleep_for(milliseconds(startSleepMs));
                std::this_thread::sleep_for(line);
                done->set_value();
                lk.lock();
            }
        }).detach();
    }
    for (int i = 0; i < transmitters; ++i) {
        Bus* port = buses[static_cast<size_t>(ownBuses ? i : 0)].get();
        std::thread([port] {
            for (;;) {
                std::promise<void> done;
                std::future<void> result = done.get_future();
                {
                    std::lock_guard<std::mutex> lk(port->m);
                    port->requests.push_back(&done);
                }
                port->queued.notify_one();
                result.wait();
                std::this_thread::sleep_for(milliseconds(pauseMs));
            }
        }).detach();
    }
    std::_Exit(QCoreApplication::exec());
}

// The CPU of the pacing alone for one case, over the same window.
double pacingFloor(const BenchCase& benchCase, double settleSeconds, double windowSeconds) {
    ProgramProcess floorProcess;
    floorProcess.setStandardOutputFile(QProcess::nullDevice());
    floorProcess.setStandardErrorFile(QProcess::nullDevice());
    floorProcess.start(QCoreApplication::applicationFilePath(),
                       {"--pacing-only", QString::number(benchCase.transmitters), benchCase.ownBuses ? "x" : "-"});
    if (!floorProcess.waitForStarted(10000)) return -1;
    processEventsFor(int(settleSeconds * 1000));
    const CpuSample before = cpuOf(floorProcess.processId());
    const auto begin = Clock::now();
    processEventsFor(int(windowSeconds * 1000));
    const CpuSample after = cpuOf(floorProcess.processId());
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    floorProcess.kill();
    floorProcess.waitForFinished(10000);
    return (after.seconds - before.seconds) * 100.0 / seconds;
}

// ---- plots in this process ----

// Times the first completed paint of one widget after a start mark.
class PaintClock : public QObject {
  public:
    explicit PaintClock(QWidget* watched) : watched(watched) { watched->installEventFilter(this); }
    ~PaintClock() override {
        if (watched) watched->removeEventFilter(this);
    }
    void start() {
        painted = false;
        timer.start();
    }
    bool painted = false;
    double ms = 0;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object != watched || event->type() != QEvent::Paint || painted || !timer.isValid()) return false;
        // Paint now, so that the mark falls after the painting itself.
        const double before = timer.nsecsElapsed() / 1e6;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        ms = timer.nsecsElapsed() / 1e6;
        paintMs = ms - before;
        painted = true;
        return true;
    }

  public:
    double paintMs = 0;

  private:
    QPointer<QWidget> watched;
    QElapsedTimer timer;
};

// The graphs that carry measured values; the others are range and alarm lines.
const std::vector<std::vector<int>> measuredGraphs = {{4}, {4}, {2}, {2, 3}};

// Fills every graph to the window, ending where the view's own samples end,
// so that the view goes on from there.
void fillDay(cDetailDisp* display) {
    cPlot* plots[] = {display->CH0plot, display->DPplot, display->Tplot, display->Pplot};
    for (int p = 0; p < 4; ++p) {
        cPlot* plot = plots[p];
        for (int g = 0; g < plot->graphCount(); ++g) {
            const cSampleRing& ring = plot->graphs[size_t(g)].series->ring;
            const double lastX = ring.empty() ? 0.0 : ring.time(ring.size() - 1);
            const double lastY = ring.empty() ? 1.0 : ring.value(ring.size() - 1);
            const bool measured =
                std::find(measuredGraphs[p].begin(), measuredGraphs[p].end(), g) != measuredGraphs[p].end();
            plot->clearGraph(g);
            for (int k = 0; k < dayWindow; ++k) {
                const double x = lastX - double(dayWindow - 1 - k) * 100.0;
                const double y =
                    measured ? lastY * (1.0 + 0.2 * std::sin(k / 4000.0) + 0.01 * (k % 13)) : lastY;
                plot->addSample(g, x, y, false);
            }
        }
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool runPlots(int transmitters, FILE* figures) {
    QTemporaryDir programDir;
    QDir(programDir.path()).mkpath("plugins");
    if (!QFile::copy(J_PLUGIN_FILE, programDir.path() + "/plugins/J.plg")) return false;

    jsim::Options options;
    options.log = stderr;
    for (int i = 0; i < transmitters; ++i) {
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(i + 1);
        config.serialNumber = 200001u + static_cast<std::uint32_t>(i);
        options.transmitters.push_back(config);
    }
    jsim::Simulator bus(options);
    std::string error;
    if (!bus.start(&error)) {
        std::fprintf(stderr, "bench_app: simulator: %s\n", error.c_str());
        return false;
    }
    {
        QStringList ids;
        QStringList ports;
        for (int i = 0; i < transmitters; ++i) {
            ids << QString::asprintf("%03d", i + 1);
            ports << QString::fromStdString(bus.devicePath());
        }
        QSettings store("Varnholt", "Pelvora J plugin");
        store.clear();
        store.beginGroup("SETTINGS");
        store.setValue("Auto load ID", ids.join(':'));
        store.setValue("Auto load serial ports", ports.join(':'));
        store.endGroup();
    }

    FILE* sink = std::fopen("/dev/null", "w");
    auto window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", sink, sink);
    window->resize(1280, 860);
    window->show();
    startWindowThreads(*window);

    const auto plugin = [] {
        return pluginList.isEmpty() ? nullptr : static_cast<cJ3plugin*>(pluginList[0].handler.instance);
    };
    const auto allPolling = [&] {
        cJ3plugin* p = plugin();
        if (!p || p->loading || !p->autoLoadIDs.isEmpty() || p->transmitters.size() != transmitters)
            return false;
        return std::all_of(p->transmitters.begin(), p->transmitters.end(),
                           [](cJ3ui* v) { return v->online && !v->initialising && v->detailDisp; });
    };
    bool ok = processEventsUntil(allPolling, identificationBoundMs);
    QTreeWidget* tree = window->ui->pluginTree;
    std::vector<double> selectMs;
    std::vector<double> tabMs;
    // Of these, the plot canvas's own paint.
    std::vector<double> selectPaintMs;
    std::vector<double> tabPaintMs;
    int notFull = 0;
    if (ok) {
        tree->setCurrentItem(tree->topLevelItem(0));
        // The plug-in refreshes every view after each load, and a refresh
        // applies the time frame anew, which empties the plots: the fill
        // waits until the views have kept their samples for a while.
        const auto settled = [&](int samples) {
            return std::all_of(plugin()->transmitters.begin(), plugin()->transmitters.end(), [&](cJ3ui* v) {
                return v->detailDisp->CH0plot->graphs[4].series->ring.size() >= samples;
            });
        };
        ok = processEventsUntil([&] { return settled(30); }, identificationBoundMs);
        // Every transmitter comes up on its first plot tab.
        for (int i = 0; i < transmitters; ++i) {
            cJ3ui* view = plugin()->transmitters[i];
            view->detailDisp->ui->CH0TimeFrame->setCurrentIndex(dayIndex);
            view->detailDisp->ui->tabWidget->setCurrentIndex(1);
        }
        ok = ok && processEventsUntil([&] { return settled(10); }, identificationBoundMs);
    }
    if (ok) {
        QElapsedTimer fill;
        fill.start();
        for (cJ3ui* view : plugin()->transmitters)
            fillDay(view->detailDisp);
        std::fprintf(figures,
                     "plots: %d transmitters filled to \"1 day\" (17 curves of %d samples each) in %.1f s\n",
                     transmitters, dayWindow, fill.nsecsElapsed() / 1e9);
        std::fflush(figures);
        processEventsFor(500);
        const auto full = [](const cPlot* plot) {
            return std::all_of(plot->graphs.begin(), plot->graphs.end(), [](const cPlot::sGraph& g) {
                return g.series->ring.size() == g.series->ring.capacity();
            });
        };

        // Selecting a transmitter shows its first plot; then each further plot tab in turn.
        for (int i = 0; i < transmitters; ++i) {
            cJ3ui* view = plugin()->transmitters[i];
            cDetailDisp* display = view->detailDisp;
            if (full(display->CH0plot)) {
                PaintClock clock(display->CH0plot->canvas());
                clock.start();
                tree->setCurrentItem(view->treeItem);
                if (processEventsUntil([&] { return clock.painted; }, 60000)) {
                    selectMs.push_back(clock.ms);
                    selectPaintMs.push_back(clock.paintMs);
                }
            } else {
                ++notFull;
                tree->setCurrentItem(view->treeItem);
            }
            processEventsFor(300);
            const std::pair<int, cPlot*> tabs[] = {
                {2, display->DPplot}, {3, display->Tplot}, {4, display->Pplot}};
            for (const auto& [tab, plot] : tabs) {
                if (!full(plot)) {
                    ++notFull;
                    continue;
                }
                PaintClock clock(plot->canvas());
                clock.start();
                display->ui->tabWidget->setCurrentIndex(tab);
                if (processEventsUntil([&] { return clock.painted; }, 60000)) {
                    tabMs.push_back(clock.ms);
                    tabPaintMs.push_back(clock.paintMs);
                }
                processEventsFor(300);
            }
            tree->setCurrentItem(tree->topLevelItem(0));
            processEventsFor(300);
        }
    }
    if (!ok) std::fprintf(stderr, "bench_app: plot transmitters not identified\n");

    auto line = [&](const char* what, const std::vector<double>& ms, const std::vector<double>& paintMs) {
        if (ms.empty()) return;
        std::fprintf(figures,
                     "%s: median %.1f ms, max %.1f ms over %zu (goal <= 50 ms); the plot's own paint: median "
                     "%.1f ms\n",
                     what, median(ms), *std::max_element(ms.begin(), ms.end()), ms.size(), median(paintMs));
    };
    line("select a transmitter with full \"1 day\" plots -> first paint of its plot", selectMs,
         selectPaintMs);
    line("switch to a full plot tab -> first paint of its plot", tabMs, tabPaintMs);
    if (notFull)
        std::fprintf(figures, "(%d plots were emptied before they could be shown and were left out)\n",
                     notFull);
    std::fflush(figures);

    window->mainThread.stopAndWait();
    window->clearPlugins();
    window.reset();
    bus.stop();
    std::fclose(sink);
    return ok && !selectMs.empty() && !tabMs.empty();
}

void usage() {
    std::fprintf(stderr, "usage: bench_app [--program PATH] [--seconds S] [--settle S] [--repeat R]\n"
                         "                 [--cases 0,1,4,4x,16,16x] [--threads] [--no-cpu] [--no-plot]\n"
                         "                 [--keep-failed]\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--pacing-only") == 0) {
        QCoreApplication app(argc, argv);
        return runPacingOnly(std::atoi(argv[2]), std::strcmp(argv[3], "x") == 0,
                             WireBudget::channelReading());
    }
    QString program;
    double windowSeconds = 20.0;
    double settleSeconds = 5.0;
    int repeat = 1;
    bool threads = false;
    bool cpu = true;
    bool plots = true;
    QString caseList = "0,1,4,4x,16,16x";
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--program") == 0 && hasValue)
            program = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue)
            windowSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--settle") == 0 && hasValue)
            settleSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue)
            repeat = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cases") == 0 && hasValue)
            caseList = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = true;
        else if (std::strcmp(argv[i], "--keep-failed") == 0)
            keepFailed = true;
        else if (std::strcmp(argv[i], "--no-cpu") == 0)
            cpu = false;
        else if (std::strcmp(argv[i], "--no-plot") == 0)
            plots = false;
        else {
            usage();
            return 2;
        }
    }
    if (!(windowSeconds >= 1.0 && windowSeconds <= 3600.0) || settleSeconds < 0 || repeat < 1 ||
        repeat > 50) {
        usage();
        return 2;
    }
    std::vector<BenchCase> cases;
    for (const QString& item : caseList.split(',', Qt::SkipEmptyParts)) {
        BenchCase benchCase;
        QString text = item.trimmed();
        benchCase.ownBuses = text.endsWith('x');
        if (benchCase.ownBuses) text.chop(1);
        bool number = false;
        benchCase.transmitters = text.toInt(&number);
        if (!number || benchCase.transmitters < 0 || benchCase.transmitters > 247) {
            usage();
            return 2;
        }
        cases.push_back(benchCase);
    }

    // This process's own settings stay in a folder of its own.
    QTemporaryDir configDir;
    if (!configDir.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    qputenv("HOME", configDir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (program.isEmpty()) program = QCoreApplication::applicationDirPath() + "/../bin/pelvora";

    // The figures keep standard output to themselves; the in-process host's
    // start and stop lines join the diagnostics on standard error.
    std::fflush(stdout);
    const int figuresFd = dup(STDOUT_FILENO);
    FILE* figures = figuresFd >= 0 ? fdopen(figuresFd, "w") : nullptr;
    if (!figures || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;

    setpriority(PRIO_PROCESS, 0, busNiceness);
    bool allOk = true;
    if (cpu) {
        const WireBudget wire = WireBudget::channelReading();
        std::fprintf(
            figures,
            "bench_app: %s; %.0f s settle, %.0f s window, %d run(s) a case\n"
            "channel reading: echo %d + reply %d bytes at %d baud = %.2f ms, gap %d ms -> wire limit "
            "%.1f/s a bus;\n  with the transaction thread's extra %d ms sleep %.1f/s a bus, and "
            "%d ms pause after each reading of a transmitter not selected\n",
            qPrintable(program), settleSeconds, windowSeconds, repeat, wire.echoBytes, wire.replyBytes, baud,
            wire.lineMs(), wire.gapMs, wire.wirePerSecond(), startSleepMs, 1000.0 / wire.slotMs(), pauseMs);
        std::fflush(figures);
        for (const BenchCase& benchCase : cases) {
            std::vector<double> cpuRuns;
            std::vector<double> rateRuns;
            std::vector<double> floorRuns;
            std::vector<double> identifyRuns;
            std::vector<double> identifyCpuRuns;
            CaseResult last;
            int failed = 0;
            for (int r = 0; r < repeat; ++r) {
                CaseResult result = runCase(program, benchCase, settleSeconds, windowSeconds, wire);
                if (!result.ok) {
                    // Tried again, a few times, before the run counts as lost.
                    if (++failed <= 2 * repeat) --r;
                    continue;
                }
                if (result.faults) allOk = false;
                cpuRuns.push_back(result.cpuPercent);
                rateRuns.push_back(result.exchangesPerSecond);
                floorRuns.push_back(pacingFloor(benchCase, settleSeconds, windowSeconds));
                identifyRuns.push_back(result.identifySeconds);
                identifyCpuRuns.push_back(result.identifyCpuPercent);
                last = result;
            }
            if (cpuRuns.empty()) {
                std::fprintf(figures, "%-28s run failed (see standard error)\n", qPrintable(benchCase.name()));
                std::fflush(figures);
                continue;
            }
            if (failed) std::fprintf(figures, "(%d run(s) of this case spoilt and repeated)\n", failed);
            if (int(cpuRuns.size()) < repeat) allOk = false;
            const auto [cpuLow, cpuHigh] = std::minmax_element(cpuRuns.begin(), cpuRuns.end());
            const auto [floorLow, floorHigh] = std::minmax_element(floorRuns.begin(), floorRuns.end());
            std::fprintf(figures,
                         "%-28s CPU %6.2f %% of one core (runs %.2f..%.2f; floor %.2f, runs %.2f..%.2f)",
                         qPrintable(benchCase.name()), median(cpuRuns), *cpuLow, *cpuHigh, median(floorRuns),
                         *floorLow, *floorHigh);
            if (benchCase.transmitters > 0) {
                const double rate = median(rateRuns);
                const double lower = std::min(last.wireLimit, last.paceLimit);
                std::fprintf(
                    figures,
                    "; %.1f exchanges/s, wire limit %.1f/s, pace limit %.1f/s: %.1f %% of the lower%s", rate,
                    last.wireLimit, last.paceLimit, rate * 100.0 / lower,
                    last.faults ? "; requests unanswered or garbled" : "");
                std::fprintf(figures, "; start-up until identified %.1f s at CPU %.2f %%", median(identifyRuns),
                             median(identifyCpuRuns));
            }
            std::fprintf(figures, "\n");
            if (threads)
                for (size_t t = 0; t < last.threads.size() && t < 8; ++t)
                    if (last.threads[t].first >= 0.05)
                        std::fprintf(figures, "    %6.2f %%  %s\n", last.threads[t].first,
                                     qPrintable(last.threads[t].second));
            std::fflush(figures);
        }
    }
    // The window of the plot figures runs as the program would.
    setpriority(PRIO_PROCESS, 0, 0);
    if (plots && !runPlots(6, figures)) allOk = false;
    std::fclose(figures);
    return allOk ? 0 : 1;
}
