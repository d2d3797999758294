#pragma once
// The requests to end that the system sends a program (SIGTERM from kill and
// at log-out, SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal or
// session goes), turned into a readable file descriptor: the handler only
// writes one byte to a pipe, and the program ends in order from its event
// loop. A write to a pipe whose reader has gone (a pipeline's reader that got
// the same request) fails instead of ending the program before it has saved
// anything: SIGPIPE is caught and dropped. One object at a time; it restores
// the earlier handlers when it goes.

namespace platform {

class TerminationSignals {
  public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up: the signals then
    // keep their earlier effect.
    bool installed() const { return readEnd >= 0; }
    // Readable once one of the signals has arrived; -1 when not installed.
    int descriptor() const { return readEnd; }
    // Empties the pipe; returns the number of the last signal read (0: none).
    int take();

  private:
    int readEnd = -1;
};

} // namespace platform
