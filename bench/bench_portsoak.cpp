// The memory of the running program while adapters come and go.
//
// The real pelvora with J.plg runs as a process on the offscreen platform,
// with a HOME and XDG folders of its own and N stored transmitters, each
// behind a simulated adapter of its own under a fixed device name. Once all
// are identified, K of those adapters are pulled out and plugged in again,
// out of step (each out for --out-ms, back for --in-ms, started a little
// after the one before), nobody answering the error boxes. The resident
// memory of the process (VmRSS) is taken after the warm-up returns and at
// the end; what it grew in between, per return, is what each return keeps.
// On another platform than offscreen (xcb, on an X server) the program's
// boxes are windows that someone else may answer.
//
//   bench_portsoak [--program PATH] [--platform NAME] [--adapters N] [--flapping K]
//                  [--returns R] [--warmup W] [--out-ms MS] [--in-ms MS]

#include "jsim/simulator.h"
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int identificationBoundMs = 180000;

struct Settings {
    QString program;
    QString platform = QStringLiteral("offscreen");
    int adapters = 4;
    int flapping = 3;
    int returns = 300;
    int warmup = 20;
    int outMs = 3000;
    int inMs = 5000;
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident memory of a process in kB, 0 when it has gone.
long residentKb(qint64 pid) {
    for (const QByteArray& line : readFile(QString("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// One simulated adapter with its transmitter, under a name that stays.
class Adapter {
  public:
    Adapter(const QString& link, int address) : link(link), address(address) {}

    bool plugIn() {
        jsim::Options options;
        jsim::TransmitterConfig config;
        config.address = static_cast<std::uint8_t>(address);
        config.serialNumber = 100000u + static_cast<std::uint32_t>(address);
        options.transmitters.push_back(config);
        options.linkPath = link.toStdString();
        options.log = nullptr;
        simulator = std::make_unique<jsim::Simulator>(options);
        std::string error;
        if (simulator->start(&error)) return true;
        std::fprintf(stderr, "bench_portsoak: simulator: %s\n", error.c_str());
        return false;
    }
    void pullOut() { simulator.reset(); }
    bool in() const { return simulator != nullptr; }
    unsigned long requests() const { return simulator ? simulator->statistics().requests : 0; }

    const QString link;
    const int address;

  private:
    std::unique_ptr<jsim::Simulator> simulator;
};

void usage() {
    std::fprintf(stderr,
                 "usage: bench_portsoak [--program PATH] [--platform NAME] [--adapters N] [--flapping K]\n"
                 "                      [--returns R] [--warmup W] [--out-ms MS] [--in-ms MS]\n");
}

bool parse(int argc, char** argv, Settings& s) {
    const std::pair<const char*, int*> numbers[] = {{"--adapters", &s.adapters}, {"--flapping", &s.flapping},
                                                    {"--returns", &s.returns},   {"--warmup", &s.warmup},
                                                    {"--out-ms", &s.outMs},      {"--in-ms", &s.inMs}};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--program") == 0) {
            s.program = QString::fromLocal8Bit(argv[i + 1]);
            continue;
        }
        if (std::strcmp(argv[i], "--platform") == 0) {
            s.platform = QString::fromLocal8Bit(argv[i + 1]);
            continue;
        }
        int* to = nullptr;
        for (const auto& [name, field] : numbers)
            if (std::strcmp(argv[i], name) == 0) to = field;
        if (!to || (*to = std::atoi(argv[i + 1])) <= 0) return false;
    }
    return argc % 2 == 1 && s.flapping <= s.adapters && s.adapters <= 247 && s.warmup < s.returns;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings s;
    s.program = QCoreApplication::applicationDirPath() + "/../bin/pelvora";
    if (!parse(argc, argv, s)) {
        usage();
        return 2;
    }

    QTemporaryDir scratch;
    const QString root = scratch.path();
    programfolder::make(root);

    std::vector<std::unique_ptr<Adapter>> adapters;
    QStringList ids, ports;
    for (int i = 0; i < s.adapters; ++i) {
        adapters.push_back(std::make_unique<Adapter>(QString("%1/ttyJ%2").arg(root).arg(i + 1), i + 1));
        if (!adapters.back()->plugIn()) return 1;
        ids << QString::asprintf("%03d", i + 1);
        ports << adapters.back()->link;
    }
    programfolder::storeTransmitters(root, ids, ports);

    QProcess pelvora;
    programfolder::runIn(pelvora, root, s.platform);
    const QString outPath = root + "/pelvora.out";
    pelvora.setStandardOutputFile(outPath);
    pelvora.setStandardErrorFile(QProcess::nullDevice());
    pelvora.start(s.program, QStringList());
    if (!pelvora.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_portsoak: %s did not start\n", qPrintable(s.program));
        return 1;
    }
    const qint64 pid = pelvora.processId();

    const auto identified = [&] { return readFile(outPath).count(": Updating transmitter setup GUI") >= s.adapters; };
    const auto startDeadline = Clock::now() + std::chrono::milliseconds(identificationBoundMs);
    while (!identified()) {
        if (Clock::now() >= startDeadline || pelvora.state() != QProcess::Running) {
            std::fprintf(stderr, "bench_portsoak: the transmitters were not identified in time\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long startKb = residentKb(pid);

    // Each flapping adapter goes through out and in by its own clock, the
    // next one a share of the cycle later than the one before.
    const auto cycle = std::chrono::milliseconds(s.outMs + s.inMs);
    const auto begin = Clock::now();
    std::vector<Clock::time_point> nextPull;
    for (int k = 0; k < s.flapping; ++k)
        nextPull.push_back(begin + cycle * k / s.flapping);
    std::vector<Clock::time_point> nextPlug(s.flapping, Clock::time_point::max());
    std::vector<unsigned long> requestsAtPlug(s.flapping, 0);
    int returns = 0;
    int unpolledReturns = 0;
    long warmKb = 0;
    double warmSeconds = 0;
    std::printf(
        "bench_portsoak: %d adapters, %d flapping (%d ms out, %d ms in), %d returns, warm-up %d, on %s\n",
        s.adapters, s.flapping, s.outMs, s.inMs, s.returns, s.warmup, qPrintable(s.platform));
    std::printf("  identified: VmRSS %ld kB\n", startKb);
    while (returns < s.returns) {
        if (pelvora.state() != QProcess::Running) {
            std::fprintf(stderr, "bench_portsoak: the program ended\n");
            return 1;
        }
        const auto now = Clock::now();
        for (int k = 0; k < s.flapping; ++k) {
            Adapter& adapter = *adapters[k];
            if (adapter.in() && now >= nextPull[k]) {
                // A return it was never asked on does not count as handled.
                if (nextPlug[k] != Clock::time_point::max() && adapter.requests() <= requestsAtPlug[k])
                    ++unpolledReturns;
                adapter.pullOut();
                nextPlug[k] = now + std::chrono::milliseconds(s.outMs);
            } else if (!adapter.in() && now >= nextPlug[k]) {
                if (!adapter.plugIn()) return 1;
                requestsAtPlug[k] = adapter.requests();
                nextPull[k] = now + std::chrono::milliseconds(s.inMs);
                if (++returns == s.warmup) {
                    warmKb = residentKb(pid);
                    warmSeconds = std::chrono::duration<double>(now - begin).count();
                    std::printf("  after %d returns (%.0f s): VmRSS %ld kB\n", returns, warmSeconds, warmKb);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The last return is given the time to be polled.
    std::this_thread::sleep_for(std::chrono::milliseconds(s.inMs));
    const long endKb = residentKb(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("  after %d returns (%.0f s): VmRSS %ld kB\n", returns, seconds, endKb);
    std::printf("  growth after the warm-up: %+ld kB, %+.1f kB per return; returns never polled: %d\n",
                endKb - warmKb, double(endKb - warmKb) / (returns - s.warmup), unpolledReturns);

    pelvora.terminate();
    if (!pelvora.waitForFinished(30000)) {
        pelvora.kill();
        pelvora.waitForFinished(5000);
    }
    return 0;
}
