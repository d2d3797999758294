#pragma once

#include "jsim/frame.h"
#include "jsim/pseudoterminal.h"
#include "jsim/transmitter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace jsim {

// Ways the bus can misbehave. All can be changed while the simulator runs.
struct Faults {
    unsigned long silentFromRequest = 0;    // from this request on (counted from 1) nobody answers; 0: off
    int silentAddress = -1;                 // requests to this address get no answer; -1: off
    std::set<std::uint8_t> silentFunctions; // requests with these function codes get no answer
    unsigned long badCrcEvery = 0;          // every n-th reply carries a wrong CRC; 0: off
    bool noEcho = false;                    // the adapter does not give the request back
    std::map<std::uint8_t, std::uint8_t> exceptions; // function code -> error code of an exception reply
    unsigned latencyMs = 0;                          // added before every reply
    // Replies to these function codes are held back until the code is taken
    // out again (the request itself is answered then, not dropped).
    std::set<std::uint8_t> heldFunctions;
    // Writes of these coefficient numbers (function code 0x1F) get no answer.
    std::set<std::uint8_t> silentCoefficients;
    // Writes of these coefficient numbers get an exception reply with the
    // error code given, and are not stored.
    std::map<std::uint8_t, std::uint8_t> refusedCoefficients;
    // A request is answered only at its n-th try (the same request to an
    // address again, with no other request to that address in between, is a
    // try; the tries before get no answer): n is `answeredTry`, or for the
    // function codes it names `answeredTryOf`. 0 and 1: at once.
    unsigned answeredTry = 0;
    std::map<std::uint8_t, unsigned> answeredTryOf;
    // Each transmitter leaves the first n requests to it unanswered, counted
    // from the simulator's start (a bus whose power comes back after its
    // adapter, a transmitter still starting up); 0: off.
    unsigned long silentFirstRequests = 0;
    // Replies to an address change (0x42 with a new address) carry a wrong
    // CRC, as noise would leave them; the change itself is made.
    bool spoiledAddressChanges = false;
    // An address change is lost on the line: neither made nor answered. The
    // address read (0x42 with 0) is answered as usual.
    bool unheardAddressChanges = false;
    // A transmitter that takes a write of configuration parameter 2 (a new
    // mode) restarts: it answers the write, then nothing for this long (ms;
    // 0: it answers on).
    unsigned restartSilenceMs = 0;
};

struct Options {
    std::vector<TransmitterConfig> transmitters; // empty: one with the defaults
    Faults faults;
    unsigned paceBaud = 0;    // write at this line speed (10 bits a byte); 0: as fast as possible
    std::string linkPath;     // optional symbolic link to the device
    bool verbose = false;     // one line per request and reply on `log`
    std::FILE* log = nullptr; // null: standard error
    // One line per write request and what became of it, appended to this
    // file; empty: none.
    std::string writeLogPath;
};

struct Statistics {
    unsigned long requests = 0; // requests with a correct CRC
    unsigned long replies = 0;
    unsigned long unanswered = 0;       // no transmitter there, or silenced
    unsigned long corruptedReplies = 0; // sent with a wrong CRC on purpose, or spoiled
    unsigned long discardedBytes = 0;   // noise and requests with a wrong CRC
};

// A bus of simulated J-series transmitters behind a pseudo-terminal. It
// plays the RS-485 adapter (which gives every request back) and the
// transmitters (which answer requests to their addresses). It runs on a
// thread of its own; its state may be read from any thread.
class Simulator {
  public:
    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return thread_.joinable(); }

    std::string devicePath() const;
    std::string linkPath() const { return options_.linkPath; }

    std::vector<TransmitterState> transmitters() const;
    TransmitterState transmitter(std::size_t index) const;
    Statistics statistics() const;
    Faults faults() const;
    void setFaults(const Faults& faults);

  private:
    void run();
    void handle(const Frame& request);
    Transmitter* responder(std::uint8_t address);
    double seconds() const;
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    void send(const Bytes& bytes, bool isReply);
    bool writeAll(const std::uint8_t* bytes, std::size_t length);
    void logBytes(const char* direction, const Bytes& bytes);
    void logWrite(const Frame& request, const std::string& outcome);
    bool makeLink(std::string* error);
    void removeLink();
    // Counts the tries of `request`; true while it is to go unanswered.
    bool unansweredTry(const Frame& request);

    Options options_;
    PseudoTerminal pty_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int wake_[2] = {-1, -1};
    std::chrono::steady_clock::time_point epoch_;
    // When the last paced send leaves the line free; the simulator's thread only.
    std::chrono::steady_clock::time_point lineFree_;
    bool linked_ = false;
    std::FILE* writeLog_ = nullptr;

    // The last request to an address and how many times in a row it came.
    struct Tries {
        Frame request;
        unsigned count = 0;
    };

    mutable std::mutex mutex_; // guards the six below
    std::vector<Transmitter> transmitters_;
    Faults faults_;
    Statistics statistics_;
    std::map<std::uint8_t, Tries> tries_; // by address
    // Requests that reached each transmitter, by its index in transmitters_.
    std::vector<unsigned long> heard_;
    // Until when each transmitter restarts, by its index in transmitters_.
    std::vector<std::chrono::steady_clock::time_point> restartingUntil_;
};

} // namespace jsim
