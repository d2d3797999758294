#pragma once

#include <string>

namespace jsim {

// The simulator's end of a pseudo-terminal: the master side, with the
// device path a serial-port user opens. It keeps a descriptor of the slave
// side open for its whole life, so the master never reads a hang-up while
// the program under test has its port closed.
class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open(std::string* error);
    void close();

    int master() const { return master_; }
    const std::string& devicePath() const { return path_; }

    // Readable when someone closed the device. A real serial port forgets
    // its exclusive mode (TIOCEXCL) on the last close; a pseudo-terminal
    // keeps it for as long as the master is open, which would lock every
    // later open of a user without privileges out.
    int closeWatch() const { return watch_; }
    void forgetExclusiveMode();

  private:
    int master_ = -1;
    int slave_ = -1;
    int watch_ = -1;
    std::string path_;
};

} // namespace jsim
