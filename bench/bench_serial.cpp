// Serial-port figures: exchanges per second over a pseudo-terminal whose peer
// answers at once, and the median exchange time. A pseudo-terminal has no baud
// pacing, so this is the software cost of one exchange (queue, write, drain,
// read, collect), including the transaction thread's minimum gap of 1 ms.
//   bench_serial [exchanges]

#include "cserial.h"
#include "ptybus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    FILE* sink = std::fopen("/dev/null", "w");

    // A J-series float read: 8-byte frame, 9-byte reply, echoed by the adapter.
    const Bytes frame{0x05, 0x03, 0x00, 0x08, 0x00, 0x02, 0x45, 0x8C};
    const Bytes reply{0x05, 0x03, 0x04, 0x41, 0x20, 0x00, 0x00, 0xC1, 0x2D};
    PtyBus bus;
    if (!bus.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal available\n");
        return 1;
    }
    bus.setRequestLength(frame.size());
    bus.setDefault({PtyBus::Behaviour::Answer, reply, 0});

    cSerial port("BENCH", sink, sink);
    if (!port.open(bus.portName())) {
        std::fprintf(stderr, "cannot open %s\n", bus.portName().c_str());
        return 1;
    }
    const unsigned short expected = static_cast<unsigned short>(frame.size() + reply.size());

    std::vector<double> us;
    us.reserve(size_t(exchanges));
    int complete = 0;
    Bytes rx;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < exchanges; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned char status = port.transactionVec(frame, rx, expected, 1, 2, 100, nullptr, 0);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (status == TRANSACTION_OK && rx.size() == expected) ++complete;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    port.close();

    std::sort(us.begin(), us.end());
    std::printf("serial exchange over a pseudo-terminal (%d exchanges, %d complete): %.0f exchanges/s, "
                "median %.1f us, p99 %.1f us\n",
                exchanges, complete, exchanges / seconds, us[us.size() / 2], us[size_t(us.size() * 0.99)]);
    std::fclose(sink);
    return complete == exchanges ? 0 : 1;
}
