// The memory of the error boxes of adapters, answered one after another.
//
// Each box is told from a work thread, as a serial port's reporter tells it,
// titled and keyed by its port (K ports in turn), and answered with Ok once
// it has been painted, as an operator would. The heap in use (glibc's count
// over all arenas) and the resident memory (VmRSS) are taken after the
// warm-up boxes and at the end; what they grew per box is what each box
// answered keeps. The platform is the environment's: on an X server
// (xvfb-run, QT_QPA_PLATFORM=xcb) the style shows icons on the buttons,
// which the offscreen platform's does not.
//
//   bench_portboxes [--boxes N] [--ports K] [--warmup W]

#include "userprompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace {

constexpr int shownBoundMs = 30000;

struct Settings {
    int boxes = 1000;
    int ports = 3;
    int warmup = 50;
};

long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

long heapBytes() { return long(mallinfo2().uordblks); }

QMessageBox* shownBox(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window))
            if (box->isVisible() && box->windowTitle() == title) return box;
    return nullptr;
}

// Tells the box of `port`'s outage and answers it; false when it did not show in time.
bool tellAndAnswer(const QString& port) {
    userprompt::Request request;
    request.icon = userprompt::Critical;
    request.title = "ERROR: " + port;
    request.text = "Flush TX/RX buffers\nError code 5: Input/output error";
    request.buttons = QMessageBox::Ok;
    std::thread([&request, &port] { userprompt::tell(request, port); }).join();
    QElapsedTimer waited;
    waited.start();
    QMessageBox* box = nullptr;
    while (!(box = shownBox(request.title))) {
        if (waited.elapsed() > shownBoundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Painted as the operator sees it before he answers.
    box->repaint();
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

bool parse(int argc, char** argv, Settings& s) {
    const std::pair<const char*, int*> numbers[] = {
        {"--boxes", &s.boxes}, {"--ports", &s.ports}, {"--warmup", &s.warmup}};
    for (int i = 1; i + 1 < argc; i += 2) {
        int* to = nullptr;
        for (const auto& [name, field] : numbers)
            if (std::strcmp(argv[i], name) == 0) to = field;
        if (!to || (*to = std::atoi(argv[i + 1])) <= 0) return false;
    }
    return argc % 2 == 1 && s.warmup < s.boxes;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr, "usage: bench_portboxes [--boxes N] [--ports K] [--warmup W]\n");
        return 2;
    }
    std::printf("bench_portboxes: %d boxes of %d ports on %s, warm-up %d\n", s.boxes, s.ports,
                qPrintable(QGuiApplication::platformName()), s.warmup);
    long warmHeap = 0, warmKb = 0;
    for (int i = 0; i < s.boxes; ++i) {
        if (!tellAndAnswer(QString("/dev/ttyUSB%1").arg(i % s.ports))) {
            std::fprintf(stderr, "bench_portboxes: box %d did not show\n", i + 1);
            return 1;
        }
        if (i + 1 == s.warmup) {
            warmHeap = heapBytes();
            warmKb = residentKb();
            std::printf("  after %d boxes: heap %.1f kB, VmRSS %ld kB\n", i + 1, warmHeap / 1024.0, warmKb);
        }
    }
    const long endHeap = heapBytes(), endKb = residentKb();
    const int counted = s.boxes - s.warmup;
    std::printf("  after %d boxes: heap %.1f kB, VmRSS %ld kB\n", s.boxes, endHeap / 1024.0, endKb);
    std::printf(
        "  growth after the warm-up: heap %+.1f kB (%+.2f kB a box), VmRSS %+ld kB (%+.2f kB a box)\n",
        (endHeap - warmHeap) / 1024.0, (endHeap - warmHeap) / 1024.0 / counted, endKb - warmKb,
        double(endKb - warmKb) / counted);
    return 0;
}
