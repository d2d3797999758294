/*
 * Plays the device end of a pseudo-terminal on one peer thread, which takes a request, records it,
 * picks a step and acts it out. The test's threads steer it through atomic flags and through
 * fields guarded by `m`. One condition variable carries news both ways, so a waiter checks its own
 * condition on each wake-up. A hang-up is requested by a flag and carried out on the peer thread,
 * between its requests.
 */
#include "ptybus.h"

#include "portlink.h"

#include <unistd.h>

#include <chrono>

namespace {
constexpr int lookMs = 10;
// Bytes of one write may reach the master in more than one piece.
constexpr int pieceGapMs = 5;
constexpr int wholeRequestMs = 200;
} // namespace

PtyBus::PtyBus() {
    fallback.behaviour = Behaviour::Silent;
    if (pty.open()) link = portlink::next();
    // An empty link means that the pseudo-terminal or the folder failed. `opened` also tells the
    // destructor that there is a link to remove.
    opened = !link.empty() && symlink(pty.slavePath().c_str(), link.c_str()) == 0;
    if (opened) peer = std::thread([this] { run(); });
}

PtyBus::~PtyBus() {
    // The flag comes before the wake-up, so a peer waiting on a delay or a held reply sees it and
    // leaves; the join then ends its use of the members.
    stopping = true;
    wake();
    if (peer.joinable()) peer.join();
    // Before the pseudo-terminal goes: its number is free for another then.
    if (opened) unlink(link.c_str());
}

void PtyBus::script(std::initializer_list<Step> list) {
    std::lock_guard<std::mutex> g(m);
    steps.insert(steps.end(), list.begin(), list.end());
}

void PtyBus::setDefault(const Step& step) {
    std::lock_guard<std::mutex> g(m);
    fallback = step;
}

void PtyBus::setResponder(Responder r) {
    std::lock_guard<std::mutex> g(m);
    responder = std::move(r);
}

// The peer confirms at the top of its loop. One that is waiting in a held step cannot, so this
// gives false after 30 s unless the reply is released.
bool PtyBus::setStalled(bool on) {
    stalled = on;
    std::unique_lock<std::mutex> lk(m);
    changed.notify_all();
    return changed.wait_for(lk, std::chrono::seconds(30), [&] { return stallTaken == on; });
}

void PtyBus::takeStall(bool on) {
    {
        std::lock_guard<std::mutex> g(m);
        if (stallTaken == on) return;
        stallTaken = on;
    }
    changed.notify_all();
}

// Waiters check their condition under the lock, so a change made outside it
// is announced under it too; otherwise the wake-up could fall between their
// check and their wait.
void PtyBus::wake() {
    { std::lock_guard<std::mutex> g(m); }
    changed.notify_all();
}

bool PtyBus::hangUp() {
    hangUpWanted = true;
    wake();
    std::unique_lock<std::mutex> lk(m);
    return changed.wait_for(lk, std::chrono::seconds(5), [this] { return !pty.masterOpen(); });
}

std::vector<Bytes> PtyBus::requests() const {
    std::lock_guard<std::mutex> g(m);
    return seen;
}

// Counts from the start of the bus, as `seen` is not cleared: after two requests, waiting for one
// more takes a count of 3.
bool PtyBus::waitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(m);
    return changed.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return seen.size() >= count; });
}

bool PtyBus::releaseHeld(int timeoutMs) {
    std::unique_lock<std::mutex> lk(m);
    // Stays set until a held step takes it, so a release that comes before its request still
    // counts.
    heldReleased = true;
    changed.notify_all();
    return changed.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return heldWritten; });
}

// True when the whole time passed, false when a stop or a hang-up cut it short.
bool PtyBus::sleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lk(m);
    return !changed.wait_for(lk, std::chrono::milliseconds(ms),
                             [this] { return stopping.load() || hangUpWanted.load(); });
}

PtyBus::Step PtyBus::nextStep() {
    std::lock_guard<std::mutex> g(m);
    Step step = fallback;
    if (!steps.empty()) {
        step = steps.front();
        steps.pop_front();
    }
    return step;
}

// With a length of 8, pieces of 5 and 3 bytes make one request. With 0, the first gap ends it.
// After 200 ms whatever has come is returned, even if short.
bool PtyBus::readRequest(Bytes& request) {
    unsigned char chunk[4096];
    const int n = pty.read(chunk, sizeof chunk, lookMs);
    if (n <= 0) return false;
    request.assign(chunk, chunk + n);
    const size_t wanted = requestLength;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wholeRequestMs);
    while (!stopping) {
        if (wanted != 0 && request.size() >= wanted) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        const int more = pty.read(chunk, sizeof chunk, wanted != 0 ? lookMs : pieceGapMs);
        if (more < 0) break;
        if (more == 0 && wanted == 0) break;
        request.insert(request.end(), chunk, chunk + more);
    }
    return true;
}

void PtyBus::run() {
    Bytes request;
    while (!stopping) {
        if (hangUpWanted) {
            pty.closeMaster();
            // Left set, it would cut short each later sleep and close the master again on every
            // pass.
            hangUpWanted = false;
            wake();
            continue;
        }
        // After a hang-up the thread idles here until the destructor stops it, still confirming
        // stalls.
        if (stalled || !pty.masterOpen()) {
            takeStall(stalled);
            sleepUnlessStopped(lookMs);
            continue;
        }
        takeStall(false);
        if (!readRequest(request)) continue;
        // Copied under the lock but called without it, so a responder may itself call methods that
        // lock `m`, such as script().
        Responder r;
        {
            std::lock_guard<std::mutex> g(m);
            seen.push_back(request);
            r = responder;
        }
        changed.notify_all();

        Step step = nextStep();
        if (step.behaviour == Behaviour::Silent) continue;
        if (step.behaviour == Behaviour::HangUp) {
            pty.closeMaster();
            wake();
            continue;
        }
        if (echo) pty.write(request.data(), request.size());
        const Bytes reply = r ? r(request) : step.reply;
        if (step.behaviour == Behaviour::Late && !sleepUnlessStopped(step.delayMs)) continue;
        if (step.behaviour == Behaviour::Held) {
            std::unique_lock<std::mutex> lk(m);
            changed.wait(lk, [this] { return heldReleased || stopping.load(); });
            // Used up here, so the next held step waits for a release of its own.
            heldReleased = false;
            if (stopping) continue;
        }
        pty.write(reply.data(), reply.size());
        if (step.behaviour == Behaviour::Held) {
            std::lock_guard<std::mutex> g(m);
            heldWritten = true;
        }
        changed.notify_all();
    }
}
