#pragma once
// A pseudo-terminal pair that plays the far end of a serial line: the slave
// side is a port the system can open by its path, the master side is the line
// as a bus device sees it. Used by the test bus and the benchmarks.
//
// While no slave descriptor is open the master reports a hang-up and its
// reads fail, so the pair keeps one slave descriptor of its own (never read).

#include <atomic>
#include <cstddef>
#include <string>

namespace platform {

class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a raw master and its slave; false when the system has no ptys left.
    bool open();
    std::string slavePath() const { return path; }

    // Bytes from the line: waits up to `timeoutMs` for the first one, returns
    // the count read, 0 when nothing came, -1 when the master is closed or failed.
    int read(unsigned char* data, size_t max, int timeoutMs);
    bool write(const unsigned char* data, size_t length);

    // A held line takes no more bytes from the slave side, as a device that
    // sent XOFF or lowered CTS.
    bool holdSlaveOutput(bool on);

    // Unplugs the line: the slave side sees a hang-up from now on.
    void closeMaster();
    bool masterOpen() const { return master.load() >= 0; }

  private:
    std::atomic<int> master{-1};
    int heldSlave = -1;
    std::string path;
};

} // namespace platform
