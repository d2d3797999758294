#pragma once
// A bus on a pseudo-terminal: the port under test opens portName(), a link in
// the test's own folder that goes with the bus, and a peer thread on the
// other end plays a bus device. For every request it echoes the request (the
// RS-485 adapter hands back every byte the PC sends) and then acts out the
// next scripted step, or the default step when the script is used up.

#include "pseudoterminal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<unsigned char>;

class PtyBus {
  public:
    enum class Behaviour {
        Answer, // echo, then the reply at once
        Silent, // neither echo nor reply
        Late,   // echo, then the reply after delayMs
        Held,   // echo, then the reply once releaseHeld() lets it go
        HangUp, // unplug the line instead of answering
    };
    struct Step {
        Behaviour behaviour = Behaviour::Answer;
        Bytes reply;
        int delayMs = 0;
    };
    // Makes a reply from the request; replaces a step's reply bytes when set.
    using Responder = std::function<Bytes(const Bytes& request)>;

    PtyBus();
    ~PtyBus();
    PtyBus(const PtyBus&) = delete;
    PtyBus& operator=(const PtyBus&) = delete;

    bool isOpen() const { return opened; }
    std::string portName() const { return link; }

    void script(std::initializer_list<Step> steps);
    void setDefault(const Step& step);
    void setResponder(Responder responder);
    void setEcho(bool on) { echo = on; }
    // A request is complete after this many bytes (0: after a short pause on the line).
    void setRequestLength(size_t length) { requestLength = length; }
    // A stalled peer reads nothing, so the line backs up. Returns once the
    // peer has taken the change (false: not within 30 s), so that no read it
    // had begun still takes what is written next.
    bool setStalled(bool on);

    // A held line takes nothing more from the port (XOFF, lowered CTS).
    bool holdLine(bool on) { return pty.holdSlaveOutput(on); }

    // Unplugs the line now; returns once it is done.
    bool hangUp();
    bool lineUp() const { return pty.masterOpen(); }

    std::vector<Bytes> requests() const;
    bool waitForRequests(size_t count, int timeoutMs) const;

    // Lets a held reply go; returns once it is written (false: none within the bound).
    bool releaseHeld(int timeoutMs);

  private:
    void run();
    bool readRequest(Bytes& request);
    Step nextStep();
    bool sleepUnlessStopped(int ms);
    void wake();
    void takeStall(bool on);

    platform::PseudoTerminal pty;
    std::string link;
    bool opened = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> hangUpWanted{false};
    std::atomic<bool> echo{true};
    std::atomic<size_t> requestLength{0};

    mutable std::mutex m;
    mutable std::condition_variable changed;
    std::deque<Step> steps;
    Step fallback;
    Responder responder;
    std::vector<Bytes> seen;
    bool heldReleased = false;
    bool heldWritten = false;
    bool stallTaken = false;

    std::thread peer;
};
