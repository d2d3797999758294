// One transmitter's four time plots at the "1 day" window: 864,000 samples
// into every curve, then the memory this added and the time one refresh of
// the visible plot takes, as the view's 100 ms tick would run it.

#include "cplot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDayWindow = 864000;

long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One refresh of the view: a sample into every curve of every plot.
void addTick(std::vector<cPlot*>& plots, long long tick) {
    const double x = tick * 100.0;
    for (cPlot* p : plots)
        for (int g = 0; g < p->graphCount(); ++g)
            p->addSample(g, x, 50.0 + 40.0 * std::sin(tick / 3000.0 + g) + (tick % 7) * 0.1, false);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The plots write to it until they go with the tabs: it is closed after them.
    const std::unique_ptr<FILE, int (*)(FILE*)> quiet(std::fopen("/dev/null", "w"), &std::fclose);
    FILE* devnull = quiet.get();

    QTabWidget tabs;
    tabs.resize(1000, 600);
    tabs.show();
    QApplication::processEvents();

    const long before = residentKiB();
    std::vector<cPlot*> plots;
    const int graphCounts[] = {5, 5, 3, 4};
    const char* titles[] = {"CH0", "Differential pressure", "Temperature", "Static pressures"};
    for (int i = 0; i < 4; ++i) {
        auto* p = new cPlot(nullptr, devnull, std::string("T1 ") + titles[i]);
        p->setupGraphs(graphCounts[i]);
        p->mkGrid(Qt::darkGray);
        for (int g = 0; g < graphCounts[i]; ++g) {
            p->setCurveColor(g, QColor::fromHsv(g * 60, 255, 200));
            p->setGraphScale(g, 3600000.0, 1.0, 0.0);
        }
        p->setWindowSize(kDayWindow);
        tabs.addTab(p, titles[i]);
        plots.push_back(p);
    }
    QApplication::processEvents();

    QElapsedTimer fill;
    fill.start();
    long long tick = 0;
    for (; tick < kDayWindow; ++tick)
        addTick(plots, tick);
    const double fillMs = fill.nsecsElapsed() / 1e6;
    const long after = residentKiB();

    // The visible plot is the first tab's; each round is one view tick.
    std::vector<double> refreshMs;
    std::vector<double> addMs;
    for (int round = 0; round < 20; ++round, ++tick) {
        QElapsedTimer t;
        t.start();
        addTick(plots, tick);
        addMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        for (cPlot* p : plots)
            p->refresh();
        refreshMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(refreshMs.begin(), refreshMs.end());
    std::sort(addMs.begin(), addMs.end());

    long long kept = 0;
    for (cPlot* p : plots)
        for (const cPlot::sGraph& g : p->graphs)
            kept += g.series->ring.size();
    std::printf("curves: 17, samples kept: %lld (%d per curve)\n", kept, kDayWindow);
    std::printf("memory added per transmitter: %.1f MB (%.2f bytes per sample; target <= 64 MB)\n",
                (after - before) / 1024.0, (after - before) * 1024.0 / static_cast<double>(kept));
    std::printf("filling the window: %.0f ms for %d ticks\n", fillMs, kDayWindow);
    std::printf("one tick's 17 samples: median %.3f ms, max %.3f ms\n", addMs[addMs.size() / 2],
                addMs.back());
    std::printf("refresh of the visible plot: median %.2f ms, max %.2f ms (target <= 20 ms)\n",
                refreshMs[refreshMs.size() / 2], refreshMs.back());
    return 0;
}
