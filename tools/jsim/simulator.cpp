/*
 * Plays a serial bus on a pseudo-terminal from one background thread. run() polls the terminal,
 * echoes the bytes it receives, feeds them to a FrameReader and passes each complete request to
 * handle(). That decides between silence, refusal and a real answer while it holds mutex_, then
 * waits and sends with the mutex released. Transmitters, faults and statistics are shared with
 * calling threads through that mutex. stopping_ and the wake pipe cut waits short, so stop() can
 * join the thread before it closes the descriptors the thread uses.
 */
#include "jsim/simulator.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jsim {

namespace {

using Clock = std::chrono::steady_clock;

// A request counts as complete when the line has been quiet this long.
constexpr int idleMs = 20;
// How often a held reply looks whether it may go out.
constexpr int heldLookMs = 5;

constexpr std::uint8_t writeCoefficientFunction = 0x1F;
constexpr std::uint8_t addressFunction = 0x42;
constexpr std::uint8_t configWriteFunction = 0x65;

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    // vsnprintf cuts the text at 159 characters and still terminates it, so an overlong result is
    // shortened, not overrun.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// What a request that changes a transmitter asks for, in words; empty for
// any other request. The lengths are those the transmitters accept.
std::string writeRequest(const Frame& request) {
    const Bytes& d = request.data;
    switch (request.functionCode) {
    case writeCoefficientFunction:
        // The length is tested before any byte is read. Data 41 3F 80 00 00 gives "coefficient 065
        // = 1": the number, then a big-endian float.
        return d.size() == 5 ? formatted("coefficient %03u = %g", d[0], double(readFloat(&d[1]))) : "";
    case 0x21:
        // The index sits in the high four bits: a second byte of 0x32 is reported as index 3.
        return d.size() == 2 ? formatted("low-pass filter index %u", d[1] >> 4) : "";
    case 0x42:
        // A zero asks for the present address and changes nothing, so it gives no text.
        return d.size() == 1 && d[0] != 0 ? formatted("address %03u", d[0]) : "";
    case 0x5F:
        if (d.size() == 1) return formatted("zero point of sensor %u", d[0]);
        return d.size() == 5 ? formatted("zero point of sensor %u at %g bar", d[0], double(readFloat(&d[1])))
                             : "";
    case configWriteFunction:
        return d.size() == 6 ? formatted("configuration %u = %02X %02X %02X %02X %02X", d[0], d[1], d[2],
                                         d[3], d[4], d[5])
                             : "";
    default:
        return "";
    }
}

bool isAddressChange(const Frame& request) {
    return request.functionCode == addressFunction && request.data.size() == 1 && request.data[0] != 0;
}

// Goes by the parameter number alone, so a write that repeats the present mode matches too.
bool isModeWrite(const Frame& request) {
    return request.functionCode == configWriteFunction && !request.data.empty() && request.data[0] == 2;
}

// The length test lets handle() read data[0] as the coefficient number without checking again.
bool isCoefficientWrite(const Frame& request) {
    return request.functionCode == writeCoefficientFunction && request.data.size() == 5;
}

} // namespace

// There is at least one transmitter afterwards, and the vector is not resized again, so pointers
// and indexes into it stay valid.
Simulator::Simulator(Options options) : options_(std::move(options)) {
    if (options_.transmitters.empty()) options_.transmitters.push_back(TransmitterConfig{});
    if (!options_.log) options_.log = stderr;
    for (const auto& config : options_.transmitters)
        transmitters_.emplace_back(config);
    // Both vectors run parallel to transmitters_. A default time point is the clock's epoch, which
    // lies in the past, so nobody begins as restarting.
    heard_.assign(transmitters_.size(), 0);
    restartingUntil_.assign(transmitters_.size(), Clock::time_point());
    // This is the live copy; setFaults() replaces it and leaves options_ as given.
    faults_ = options_.faults;
}

Simulator::~Simulator() {
    stop();
}

// Sets up terminal, link, log and pipe in turn, and the thread last, so the thread finds
// everything in place. A call while running changes nothing and succeeds.
bool Simulator::start(std::string* error) {
    if (running()) return true;
    const auto failed = [&](const std::string& why) {
        // An empty reason means that the failed step was handed `error` itself, so its text is
        // kept. Other reasons are built from errno before stop() makes calls that could overwrite
        // it.
        if (error && !why.empty()) *error = why;
        // Gives back whatever was set up so far.
        stop();
        return false;
    };
    if (!pty_.open(error)) return failed(std::string());
    if (!options_.linkPath.empty() && !makeLink(error)) return failed(std::string());
    // Append mode keeps the entries of earlier runs, and "e" keeps the descriptor out of programs
    // started with exec.
    if (!options_.writeLogPath.empty() && !(writeLog_ = std::fopen(options_.writeLogPath.c_str(), "ae")))
        return failed(options_.writeLogPath + ": " + std::strerror(errno));
    // Non-blocking, so that the write in stop() cannot hang on a full pipe.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return failed(std::string("pipe: ") + std::strerror(errno));
    // An earlier stop() leaves this true, and run() would then end at once.
    stopping_ = false;
    // Zero point of seconds(), which drives both the simulated readings and the log times; set
    // before the thread can read it.
    epoch_ = Clock::now();
    thread_ = std::thread(&Simulator::run, this);
    return true;
}

// Also cleans up after a start() that failed halfway, and runs again from the destructor.
// Descriptors and log are therefore reset once closed.
void Simulator::stop() {
    if (thread_.joinable()) {
        // The flag is set before the byte is written, so a thread woken by the pipe sees it.
        // Nobody reads the byte, so later polls of the pipe return at once as well.
        stopping_ = true;
        const char wake = 1;
        if (write(wake_[1], &wake, 1) < 0) {
            // The pipe is full, so the thread is woken already.
        }
        // Everything released below is used by the thread, so it must have ended first.
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Comes before the terminal is closed, because the link's target is compared with the device
    // path.
    removeLink();
    pty_.close();
    if (writeLog_) std::fclose(writeLog_);
    writeLog_ = nullptr;
}

std::string Simulator::devicePath() const {
    return pty_.devicePath();
}

std::vector<TransmitterState> Simulator::transmitters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TransmitterState> states;
    for (const auto& t : transmitters_)
        states.push_back(t.state());
    return states;
}

TransmitterState Simulator::transmitter(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // at() throws std::out_of_range for an index with no transmitter.
    return transmitters_.at(index).state();
}

Statistics Simulator::statistics() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statistics_;
}

// Returns a copy taken under the lock. The mutex is not recursive, so code that already holds it
// must read faults_ directly.
Faults Simulator::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

// Request counts and tries run on across a change; they are not started afresh for the new faults.
void Simulator::setFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

double Simulator::seconds() const {
    return std::chrono::duration<double>(Clock::now() - epoch_).count();
}

bool Simulator::makeLink(std::string* error) {
    const std::string& link = options_.linkPath;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone is still found and replaced.
    if (lstat(link.c_str(), &st) == 0) {
        // Only a link left behind by an earlier run is replaced; a file of
        // any other kind is not ours to remove.
        if (!S_ISLNK(st.st_mode)) {
            if (error) *error = link + ": exists and is not a symbolic link";
            return false;
        }
        if (unlink(link.c_str()) != 0) {
            if (error) *error = link + ": " + std::strerror(errno);
            return false;
        }
    }
    if (symlink(pty_.devicePath().c_str(), link.c_str()) != 0) {
        if (error) *error = link + ": " + std::strerror(errno);
        return false;
    }
    // Set only once the link is our own, so that removeLink() leaves alone whatever made
    // makeLink() fail.
    linked_ = true;
    return true;
}

void Simulator::removeLink() {
    if (!linked_) return;
    linked_ = false;
    char target[PATH_MAX];
    // readlink does not terminate the text, hence the byte kept free for the zero.
    const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    target[n] = '\0';
    // Someone may have pointed the link elsewhere meanwhile; leave it then.
    if (pty_.devicePath() == target) unlink(options_.linkPath.c_str());
}

void Simulator::run() {
    // A line's bytes keep their slots: a paced byte is not put off by the
    // 50 µs the system may otherwise add to a sleep.
    if (options_.paceBaud != 0) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    FrameReader reader;
    std::uint8_t buffer[512];
    unsigned long discardedBefore = 0;
    while (!stopping_) {
        pollfd fds[3] = {{pty_.master(), POLLIN, 0}, {wake_[0], POLLIN, 0}, {pty_.closeWatch(), POLLIN, 0}};
        // With part of a request pending, a timeout means the line was quiet for 20 ms and the
        // request is over. Otherwise the timeout merely starts another round.
        const int ready = poll(fds, 3, reader.pending() ? idleMs : 200);
        if (stopping_) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(options_.log, "jsim: poll: %s\n", std::strerror(errno));
            std::fflush(options_.log);
            break;
        }
        if (fds[2].revents & POLLIN) pty_.forgetExclusiveMode();
        if (ready == 0) {
            // takeIdle() treats the silence as the end of a request; next() then takes what is
            // complete behind it before the silence is applied again.
            while (auto request = reader.takeIdle()) {
                handle(*request);
                while (auto more = reader.next())
                    handle(*more);
            }
        } else if (fds[0].revents & POLLIN) {
            const ssize_t n = read(pty_.master(), buffer, sizeof buffer);
            if (n > 0) {
                const Bytes received(buffer, buffer + n);
                if (options_.verbose) logBytes("bus", received);
                // The echo goes out before the bytes are parsed, so it precedes the reply on the
                // line. With pacing, this call lasts as long as the bytes take.
                if (!faults().noEcho) send(received, false);
                reader.feed(buffer, static_cast<std::size_t>(n));
                while (auto request = reader.next())
                    handle(*request);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // Such an error could return at once in every round, so the thread rests a little.
                waitUntil(Clock::now() + std::chrono::milliseconds(10));
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave descriptor is held; do not spin.
            waitUntil(Clock::now() + std::chrono::milliseconds(10));
        }
        // The reader starts anew with each start() while statistics_ carries on, so only the
        // difference since the last look is added.
        if (reader.discardedBytes() != discardedBefore) {
            std::lock_guard<std::mutex> lock(mutex_);
            statistics_.discardedBytes += reader.discardedBytes() - discardedBefore;
            discardedBefore = reader.discardedBytes();
        }
    }
}

// Needs mutex_ held. With a duplicate address the first transmitter answers, and a real match goes
// before the 250 rule.
Transmitter* Simulator::responder(std::uint8_t address) {
    for (auto& t : transmitters_)
        if (t.address() == address) return &t;
    // Non-bus mode: a transmitter alone on its line answers address 250.
    if (address == 250 && transmitters_.size() == 1) return &transmitters_.front();
    return nullptr;
}

// Decides everything under the lock but waits and sends without it, so that other threads can read
// the state or lift a fault meanwhile.
void Simulator::handle(const Frame& request) {
    Bytes reply;
    unsigned latencyMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const unsigned long number = ++statistics_.requests;
        Transmitter* t = responder(request.address);
        const bool coefficientWrite = isCoefficientWrite(request);
        // Called before silence is decided, so requests silenced for another reason, or sent to an
        // empty address, count as tries too.
        const bool tryUnanswered = unansweredTry(request);
        const std::size_t index = t ? std::size_t(t - transmitters_.data()) : 0;
        // The count rises with every request that finds its transmitter. With silentFirstRequests
        // at 2, requests 1 and 2 are silent and request 3 is not.
        const bool starting = t && ++heard_[index] <= faults_.silentFirstRequests;
        const bool restarting = t && Clock::now() < restartingUntil_[index];
        const bool silenced = tryUnanswered || starting || restarting ||
                              (faults_.silentFromRequest != 0 && number >= faults_.silentFromRequest) ||
                              faults_.silentAddress == request.address ||
                              faults_.silentFunctions.count(request.functionCode) != 0 ||
                              (faults_.unheardAddressChanges && isAddressChange(request)) ||
                              (coefficientWrite && faults_.silentCoefficients.count(request.data[0]) != 0);
        // A silenced request never reaches answer(), so a write lost this way changes nothing in
        // the transmitter.
        if (!t || silenced) {
            logWrite(request, t ? "no answer (silenced)" : "no answer (no transmitter there)");
            ++statistics_.unanswered;
            if (options_.verbose) {
                std::fprintf(options_.log, "jsim: request %lu to address %u: %s\n", number, request.address,
                             t ? "silenced" : "no transmitter there");
                std::fflush(options_.log);
            }
            return;
        }
        // Taken before answer(), which may change the address: the reply to an address change
        // carries the old one. A request to 250 is answered under the transmitter's own address.
        const std::uint8_t from = t->address();
        auto forced = faults_.exceptions.find(request.functionCode);
        bool refused = forced != faults_.exceptions.end();
        // An exception forced for the whole function code goes before one for a single
        // coefficient.
        if (!refused && coefficientWrite) {
            forced = faults_.refusedCoefficients.find(request.data[0]);
            refused = forced != faults_.refusedCoefficients.end();
        }
        // A forced refusal does not ask the transmitter, so nothing is stored or counted there.
        const Answer answer = refused ? Answer::error(forced->second)
                                      : t->answer(request.functionCode, request.data, seconds());
        logWrite(request, answer.exception ? formatted("refused (error %u)", answer.errorCode) : "taken");
        // The silence runs from this moment, before any latency; the reply to this write still
        // goes out.
        if (isModeWrite(request) && !answer.exception && faults_.restartSilenceMs != 0)
            restartingUntil_[index] = Clock::now() + std::chrono::milliseconds(faults_.restartSilenceMs);
        Frame out;
        out.address = from;
        // An exception sets the top bit of the code and carries one error byte: a refused 0x1F
        // comes back as 0x9F.
        out.functionCode =
            answer.exception ? static_cast<std::uint8_t>(request.functionCode | 0x80) : request.functionCode;
        out.data = answer.exception ? Bytes{answer.errorCode} : answer.data;
        reply = encodeFrame(out);
        const unsigned long replyNumber = ++statistics_.replies;
        const bool spoiled = faults_.spoiledAddressChanges && isAddressChange(request) && !answer.exception;
        // With badCrcEvery at 3, replies 3, 6 and 9 are spoiled. Whatever the request changed
        // stays changed.
        if (spoiled || (faults_.badCrcEvery != 0 && replyNumber % faults_.badCrcEvery == 0)) {
            reply.back() ^= 0xFF;
            ++statistics_.corruptedReplies;
        }
        latencyMs = faults_.latencyMs;
    }
    // waitUntil() gives false when the simulator stops; the reply is then dropped, though already
    // counted.
    if (latencyMs != 0 && !waitUntil(Clock::now() + std::chrono::milliseconds(latencyMs))) return;
    // Asks for a fresh copy of the faults every 5 ms, so setFaults() can release the reply. Until
    // then this thread neither echoes nor reads.
    while (faults().heldFunctions.count(request.functionCode) != 0)
        if (!waitUntil(Clock::now() + std::chrono::milliseconds(heldLookMs))) return;
    if (options_.verbose) logBytes("reply", reply);
    send(reply, true);
}

// Must be called exactly once for each request, with mutex_ held, because the call itself counts.
bool Simulator::unansweredTry(const Frame& request) {
    Tries& tries = tries_[request.address];
    // A new entry has a count of 0, so the first request gives 1 whichever way this comparison
    // goes.
    const bool again =
        request.functionCode == tries.request.functionCode && request.data == tries.request.data;
    tries.count = again ? tries.count + 1 : 1;
    tries.request = request;
    const auto own = faults_.answeredTryOf.find(request.functionCode);
    // With n at 3, counts 1 and 2 go unanswered; the third and further repeats are answered. A
    // function code's own number replaces the general one, even when smaller.
    return tries.count < (own != faults_.answeredTryOf.end() ? own->second : faults_.answeredTry);
}

// Returns true at the deadline and false once the simulator is stopping, when callers give up what
// they were doing.
bool Simulator::waitUntil(Clock::time_point deadline) {
    for (;;) {
        if (stopping_) return false;
        const auto now = Clock::now();
        if (now >= deadline) return true;
        const auto left = deadline - now;
        // Poll can be woken by the pipe but counts whole milliseconds, so it stops short: with
        // 10.4 ms left it sleeps 9, and the exact sleep below covers the rest.
        if (left > std::chrono::milliseconds(2)) {
            pollfd wake{wake_[0], POLLIN, 0};
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() - 1;
            poll(&wake, 1, static_cast<int>(ms));
        } else {
            std::this_thread::sleep_until(deadline);
        }
    }
}

void Simulator::send(const Bytes& bytes, bool isReply) {
    if (options_.paceBaud == 0) {
        writeAll(bytes.data(), bytes.size());
        return;
    }
    // Ten bit times a byte: start bit, eight data bits, stop bit. A receiver
    // has a byte once its stop bit is in, not when its start bit begins.
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / options_.paceBaud);
    // A reply follows the echo of its request without a gap: it starts when
    // the line is free by the clock, not when this thread woke up late from
    // sending the echo.
    const auto now = Clock::now();
    // At 9600 baud a byte takes about 1.04 ms. A reply ready 0.3 ms after the echo ended is dated
    // back to that end; one ready 5 ms later starts now.
    const auto begin = isReply && now - lineFree_ < byteTime ? lineFree_ : now;
    lineFree_ = begin + byteTime * static_cast<long long>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each deadline is counted from the beginning, not from the byte before, so small delays
        // do not add up.
        if (!waitUntil(begin + byteTime * static_cast<long long>(i + 1))) return;
        if (!writeAll(&bytes[i], 1)) return;
    }
}

bool Simulator::writeAll(const std::uint8_t* bytes, std::size_t length) {
    // Not reset by progress: one call waits at most 20 times 50 ms, about a second in all.
    int stalls = 0;
    while (length > 0) {
        const ssize_t n = write(pty_.master(), bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // Nobody reads the line and its buffer is full: wait a little, then
        // drop the rest as a real line would.
        if (++stalls > 20 || stopping_) return false;
        pollfd out{pty_.master(), POLLOUT, 0};
        poll(&out, 1, 50);
    }
    return true;
}

// Needs no lock for the file, which is opened before the thread starts and closed after it ends.
void Simulator::logWrite(const Frame& request, const std::string& outcome) {
    if (!writeLog_) return;
    const std::string what = writeRequest(request);
    // Reads, and writes of a length not accepted, have no text and leave no line.
    if (what.empty()) return;
    std::fprintf(writeLog_, "%9.3f s  address %03u  %s: %s\n", seconds(), request.address, what.c_str(),
                 outcome.c_str());
    // Flushed line by line, so the log can be followed while the simulator runs.
    std::fflush(writeLog_);
}

void Simulator::logBytes(const char* direction, const Bytes& bytes) {
    std::fprintf(options_.log, "jsim: %-5s", direction);
    for (std::uint8_t b : bytes)
        std::fprintf(options_.log, " %02X", b);
    std::fprintf(options_.log, "\n");
    std::fflush(options_.log);
}

} // namespace jsim
