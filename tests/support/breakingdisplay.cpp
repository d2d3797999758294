/*
 * Relays one X client to a real X server and hangs up on both at the client's first InternAtom
 * request. listen() binds a number and starts the thread running serve(), which accepts a client,
 * connects upstream and stays in relay() until that returns. The destructor's stopping flag,
 * looked at between polls, ends either wait; relay()'s result reaches the test through
 * brokenAtAtoms. listen() has to succeed before display() gives a usable name.
 */
#include "breakingdisplay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Display numbers far above those X servers pick for themselves.
constexpr int firstNumber = 700;
constexpr int lastNumber = 999;
// Each wait looks again this often for the end of the test.
constexpr int lookMs = 100;
constexpr std::uint8_t internAtom = 16;

// The first byte of sun_path stays zero, which makes the name abstract. The length must end with
// the name, since trailing zeros would count as part of it: display 700 has a 19-character name,
// so 2 + 1 + 19 = 22.
sockaddr_un abstractAddress(int display, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

bool writeAll(int fd, const std::uint8_t* bytes, size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the test process. send() may take fewer bytes than given, hence the loop.
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

size_t padded(size_t length) {
    // Rounds up to a multiple of 4: 18 becomes 20, 20 stays 20.
    return (length + 3) & ~size_t(3);
}

} // namespace

BreakingDisplay::BreakingDisplay(const QString& serverDisplay) : serverDisplay(serverDisplay) {}

BreakingDisplay::~BreakingDisplay() {
    stopping = true;
    // The thread polls the listener, so it is joined before that descriptor is closed.
    if (server.joinable()) server.join();
    if (listener >= 0) ::close(listener);
}

bool BreakingDisplay::listen(QString* whyNot) {
    for (int candidate = firstNumber; candidate <= lastNumber && listener < 0; ++candidate) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        socklen_t length = 0;
        const sockaddr_un address = abstractAddress(candidate, &length);
        // bind() fails on a number already taken, and the next one is tried.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 1) == 0) {
            listener = fd;
            number = candidate;
        } else {
            ::close(fd);
        }
    }
    if (listener < 0) {
        *whyNot = QString("no display number from %1 to %2 is free").arg(firstNumber).arg(lastNumber);
        return false;
    }
    // Started last, so that the thread finds listener already set.
    server = std::thread([this] { serve(); });
    return true;
}

void BreakingDisplay::serve() {
    int client = -1;
    while (client < 0 && !stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, lookMs) > 0) client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = abstractAddress(serverDisplay.mid(1).toInt(), &length);
    // The result is stored before the client's end is closed: once the program sees its connection
    // drop, broken() already answers.
    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        brokenAtAtoms = relay(client, upstream);
    if (upstream >= 0) ::close(upstream);
    ::close(client);
}

bool BreakingDisplay::relay(int client, int upstream) {
    // The program's bytes are passed on request by request: the set-up
    // first, then X requests, whose length counts 4-byte units (0: a
    // 32-bit length follows, once big requests are on).
    std::vector<std::uint8_t> pending;
    bool setUp = false;
    bool littleEndian = true;
    auto number16 = [&](size_t at) {
        return littleEndian ? unsigned(pending[at]) | unsigned(pending[at + 1]) << 8
                            : unsigned(pending[at]) << 8 | unsigned(pending[at + 1]);
    };
    auto number32 = [&](size_t at) {
        return littleEndian ? number16(at) | size_t(number16(at + 2)) << 16
                            : size_t(number16(at)) << 16 | number16(at + 2);
    };
    std::uint8_t chunk[65536];
    while (!stopping) {
        pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(ends, 2, lookMs) <= 0) continue;
        if (ends[1].revents) {
            const ssize_t got = ::recv(upstream, chunk, sizeof chunk, 0);
            if (got <= 0 || !writeAll(client, chunk, size_t(got))) return false;
        }
        if (!ends[0].revents) continue;
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        pending.insert(pending.end(), chunk, chunk + got);
        for (;;) {
            size_t whole = 0;
            if (!setUp) {
                if (pending.size() < 12) break;
                littleEndian = pending[0] == 'l';
                // A 12-byte header, then the authorization name and data, each padded: lengths 18
                // and 16 make 12 + 20 + 16 = 48.
                whole = 12 + padded(number16(6)) + padded(number16(8));
            } else {
                if (pending.size() < 4) break;
                // Returns before forwarding, so the server never gets this request; those ahead of
                // it in the buffer have gone out.
                if (pending[0] == internAtom) return true;
                const size_t units = number16(2);
                if (units == 0 && pending.size() < 8) break;
                whole = 4 * (units != 0 ? units : number32(4));
            }
            // An incomplete request waits in pending for the next recv(). A zero length would
            // erase nothing and loop forever.
            if (whole == 0 || pending.size() < whole) break;
            if (!writeAll(upstream, pending.data(), whole)) return false;
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(whole));
            setUp = true;
        }
    }
    return false;
}
