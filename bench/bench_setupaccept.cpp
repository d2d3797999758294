// Save on the setup page of a group-20 transmitter on a simulated bus paced
// at 9600 baud, through a real host window on the offscreen platform; each
// round starts with a new bus and transmitter.
//   bench_setupaccept [rounds]             how long a factory Save keeps the
//                                          GUI thread: Save waits for the
//                                          configuration write and for the
//                                          first coefficient of the schedule
//   bench_setupaccept --schedule [rounds]  how long a Save's whole write
//                                          schedule keeps the host locked,
//                                          also with its exchanges retried,
//                                          against the time a quit waits

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "jsim/simulator.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int identificationBoundMs = 120000;
// Longer than any schedule can keep going by itself.
constexpr int scheduleBoundMs = 900000;
constexpr std::uint8_t writeCoefficientFunction = 0x1F;
constexpr std::uint8_t writeFilterFunction = 0x21;
constexpr std::uint8_t readCoefficientFunction = 0x1E;
// A write schedule's coefficients and its filter.
constexpr unsigned long scheduleWrites = 17;

bool processEventsUntil(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QEventLoop idle;
        QTimer::singleShot(5, &idle, &QEventLoop::quit);
        idle.exec();
    }
    return true;
}

// Group-20 transmitters from address 7 on, on one bus paced at 9600 baud,
// with the host window and the plug-in; once opened, all are identified and
// the setup page of the first is entered.
class cPacedSetup {
  public:
    cPacedSetup(FILE* sink, int transmitters)
        : sim(busOptions(transmitters)), window(nullptr, qApp, programPath(), sink, sink) {}
    cPacedSetup(const cPacedSetup&) = delete;
    cPacedSetup& operator=(const cPacedSetup&) = delete;
    ~cPacedSetup() {
        if (!plugin) return;
        plugin->stopAndWait();
        plugin->shutdown();
    }

    // False when a transmitter was not identified.
    bool open(bool factory) {
        if (!sim.start()) return false;
        // Reopening the setup needs the host's plug-in list, which is not here.
        QObject::disconnect(&window, &cMainWindow::showPlgSetupSignal, &window, &cMainWindow::onPluginSetup);
        QObject::connect(&window, &cMainWindow::popupSignal, &window,
                         [this](int, QString, QString text, int, int, int) {
                             scheduleCut = scheduleCut || text.startsWith("Saving was cut short");
                         });
        plugin = std::make_unique<cJ3plugin>(&window, "J");
        window.findChild<QTreeWidget*>("pluginTree")->addTopLevelItem(plugin->treeItem);
        plugin->init();

        // One after the other: identified all at once, they would queue
        // their reads on the paced line for longer than a read may wait.
        const std::string path = sim.devicePath();
        for (const jsim::TransmitterState& transmitter : sim.transmitters()) {
            sAddRecord record;
            record.address = transmitter.address;
            std::memcpy(record.name, path.c_str(), path.size() + 1);
            record.length = static_cast<unsigned char>(path.size() + 1);
            plugin->addDevGui(&record);
            cJ3ui* added = plugin->transmitters.last();
            if (!processEventsUntil([added] { return !added->initialising && added->online; },
                                    identificationBoundMs))
                return false;
        }
        const QVector<cJ3ui*> views = plugin->transmitters;
        // Each is still polled: none gave up while the others were added.
        if (!std::all_of(views.begin(), views.end(), [](const cJ3ui* v) { return v->online.load(); }))
            return false;
        view = views.first();
        plugin->mkTreeItems();
        if (factory) plugin->holdPendingSetup(firstSerialNumber, false, true);
        plugin->pluginSetup->show();
        plugin->selectDevice(view->treeItem);
        plugin->enterSetup();
        return true;
    }

    jsim::Simulator sim;
    QTemporaryDir programDir;
    cMainWindow window;
    std::unique_ptr<cJ3plugin> plugin;
    cJ3ui* view = nullptr;
    bool scheduleCut = false;

  private:
    static constexpr std::uint8_t firstAddress = 7;
    static constexpr std::uint32_t firstSerialNumber = 123456;

    static jsim::Options busOptions(int transmitters) {
        jsim::Options options;
        for (int i = 0; i < transmitters; ++i) {
            jsim::TransmitterConfig config;
            config.address = static_cast<std::uint8_t>(firstAddress + i);
            config.serialNumber = firstSerialNumber + static_cast<std::uint32_t>(i);
            config.group = 20;
            options.transmitters.push_back(config);
        }
        options.paceBaud = 9600;
        return options;
    }
    QString programPath() const { return programDir.path() + "/pelvora"; }
};

// One factory Save; the milliseconds acceptSetup took, or -1.
double factorySave(FILE* sink) {
    cPacedSetup setup(sink, 1);
    if (!setup.open(true)) return -1;
    QElapsedTimer timer;
    timer.start();
    setup.plugin->acceptSetup();
    const double ms = timer.nsecsElapsed() / 1e6;
    // Until the schedule is written, so that the round ends in a known state.
    cJ3ui* view = setup.view;
    processEventsUntil([view] { return !view->writingCoefficients && !view->initialising; },
                       identificationBoundMs);
    return ms;
}

int factorySaves(int rounds, FILE* sink) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const double ms = factorySave(sink);
        if (ms < 0) {
            std::fprintf(stderr, "round %d: the transmitter was not identified\n", round + 1);
            return 1;
        }
        std::printf("round %d: factory Save kept the GUI thread %.1f ms\n", round + 1, ms);
        std::fflush(stdout);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "factory Save, group 20, 9600 baud: min %.1f ms, median %.1f ms, max %.1f ms (target 1000 ms)\n",
        times.front(), times[times.size() / 2], times.back());
    return 0;
}

// A bus that misbehaves while the schedule runs.
struct sScheduleCase {
    const char* name;
    jsim::Faults faults;
    int transmitters; // on the bus, polled all the while
};

// A request whose reply does not come is tried again by the polling cycle,
// 4 tries in all; a coefficient read while the transmitter is read back is
// not: its failure ends the transmitter. The cases give the schedule's
// writes, and then every other request as well, the last try that still
// succeeds.
std::vector<sScheduleCase> scheduleCases() {
    jsim::Faults writesRetried;
    writesRetried.answeredTryOf = {{writeCoefficientFunction, 4}, {writeFilterFunction, 4}};
    jsim::Faults allRetried;
    allRetried.answeredTry = 4;
    allRetried.answeredTryOf = {{readCoefficientFunction, 1}};
    return {{"no retries", {}, 1},
            {"each write answered at its 4th try", writesRetried, 1},
            {"each request answered at its 4th try, coefficient reads at once", allRetried, 1},
            {"no retries, 16 transmitters on the bus", {}, 16},
            {"each request answered at its 4th try, coefficient reads at once, 16 transmitters on the bus",
             allRetried, 16}};
}

// How one Save's schedule went: the milliseconds from Save until the host
// was let go (negative: not measured, for the reason given), and whether it
// ended whole (every write taken, not reported cut short). Cut short, the
// transmitter gave up: that too lets the host go by itself.
struct sScheduleHold {
    double ms = -1;
    bool whole = false;
    const char* failure = nullptr;
};

// One Save whose schedule runs on a bus that misbehaves as `c` says. A
// write that fails and is retried is reported as it fails, whatever its
// retry brings, so only the report of a cut schedule counts.
sScheduleHold scheduleHold(const sScheduleCase& c, FILE* sink) {
    sScheduleHold hold;
    cPacedSetup setup(sink, c.transmitters);
    if (!setup.open(false)) {
        hold.failure = "a transmitter was not identified";
        return hold;
    }
    const unsigned long writesBefore = setup.sim.transmitter(0).writes;
    setup.sim.setFaults(c.faults);
    QAction* hostAction = setup.window.setupAction;
    QElapsedTimer timer;
    timer.start();
    setup.plugin->acceptSetup();
    if (hostAction->isEnabled()) {
        hold.failure = "Save did not lock the host";
    } else if (!processEventsUntil([hostAction] { return hostAction->isEnabled(); }, scheduleBoundMs)) {
        hold.failure = "the host was not let go";
    } else {
        hold.ms = timer.nsecsElapsed() / 1e6;
        hold.whole = setup.sim.transmitter(0).writes - writesBefore == scheduleWrites && !setup.scheduleCut;
    }
    return hold;
}

int scheduleHolds(int rounds, FILE* sink) {
    double slowest = 0;
    for (const sScheduleCase& c : scheduleCases()) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const sScheduleHold hold = scheduleHold(c, sink);
            if (hold.failure) {
                std::fprintf(stderr, "%s, round %d: %s\n", c.name, round + 1, hold.failure);
                return 1;
            }
            std::printf("%s, round %d: the host was locked %.1f s%s\n", c.name, round + 1, hold.ms / 1000,
                        hold.whole ? "" : " (the schedule was cut short)");
            std::fflush(stdout);
            times.push_back(hold.ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: min %.1f s, median %.1f s, max %.1f s\n", c.name, times.front() / 1000,
                    times[times.size() / 2] / 1000, times.back() / 1000);
        slowest = std::max(slowest, times.back());
    }
    const double bound = cMainWindow::heldWorkWaitMs;
    std::printf("slowest schedule %.1f s; a quit waits at most %.0f s for it (%s)\n", slowest / 1000,
                bound / 1000, slowest < bound ? "enough" : "TOO SHORT");
    return slowest < bound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool schedule = argc > 1 && std::strcmp(argv[1], "--schedule") == 0;
    const int roundsArgument = schedule ? 2 : 1;
    const int rounds = argc > roundsArgument ? std::max(1, std::atoi(argv[roundsArgument])) : 3;
    QTemporaryDir configDir;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    FILE* sink = std::fopen("/dev/null", "w");
    const int status = schedule ? scheduleHolds(rounds, sink) : factorySaves(rounds, sink);
    std::fclose(sink);
    return status;
}
