// How long Save on the setup page keeps the GUI thread: a factory Save of a
// group-20 transmitter on a simulated bus paced at 9600 baud, through a real
// host window on the offscreen platform. Save waits for the configuration
// write and for the first coefficient of the write schedule; each round
// starts with a new bus and transmitter.
//   bench_setupaccept [rounds]

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "jsim/simulator.h"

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

// One factory Save; the milliseconds acceptSetup took, or -1.
double factorySave(FILE* sink) {
    jsim::Options options;
    jsim::TransmitterConfig config;
    config.address = 7;
    config.group = 20;
    options.transmitters.push_back(config);
    options.paceBaud = 9600;
    jsim::Simulator sim(options);
    if (!sim.start()) return -1;

    QTemporaryDir programDir;
    cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", sink, sink);
    // Reopening the setup needs the host's plug-in list, which is not here.
    QObject::disconnect(&window, &cMainWindow::showPlgSetupSignal, &window, &cMainWindow::onPluginSetup);
    auto plugin = std::make_unique<cJ3plugin>(&window, "J");
    window.findChild<QTreeWidget*>("pluginTree")->addTopLevelItem(plugin->treeItem);
    plugin->init();

    sAddRecord record;
    record.address = config.address;
    const std::string path = sim.devicePath();
    std::memcpy(record.name, path.c_str(), path.size() + 1);
    record.length = static_cast<unsigned char>(path.size() + 1);
    plugin->addDevGui(&record);
    cJ3ui* view = plugin->transmitters.last();
    double ms = -1;
    if (processEventsUntil([view] { return !view->initialising && view->online; }, identificationBoundMs)) {
        plugin->mkTreeItems();
        plugin->holdPendingSetup(config.serialNumber, false, true);
        plugin->pluginSetup->show();
        plugin->selectDevice(view->treeItem);
        plugin->enterSetup();
        QElapsedTimer timer;
        timer.start();
        plugin->acceptSetup();
        ms = timer.nsecsElapsed() / 1e6;
        // Until the schedule is written, so that the round ends in a known state.
        processEventsUntil([view] { return !view->writingCoefficients && !view->initialising; },
                           identificationBoundMs);
    }
    plugin->stopAndWait();
    plugin->shutdown();
    plugin.reset();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir configDir;
    qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    FILE* sink = std::fopen("/dev/null", "w");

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
    std::fclose(sink);
    return 0;
}
