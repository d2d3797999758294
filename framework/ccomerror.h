#pragma once
// cComError: the error reporter of a serial port. It turns the last system
// error of the calling thread into a text, logs it on the port's error stream
// and shows it in a message box, except for the quiet codes (no such port,
// access denied, operation aborted) that are only logged. The box waits for
// nobody, and a port shows one box per outage: from its first error until an
// exchange on it works again. Reopening alone does not end it: an adapter
// that is plugged in may fail again before anything went over it. Nor does a
// port show a second box while its first stands: an adapter that keeps
// coming and going, each time working for a while, is logged meanwhile.

#include <atomic>
#include <mutex>
#include <string>

class cSerial;

constexpr int COM_ERROR_TEXT_SIZE = 2048;

class cComError {
  public:
    explicit cComError(cSerial* owner = nullptr);
    virtual ~cComError();
    cComError(const cComError&) = delete;
    cComError& operator=(const cComError&) = delete;

    // Reports the last error of an operation named `what` for the object whose
    // log id is `id`. False when there was no error.
    bool report(unsigned int id, const char* what);

    std::string lastText() const;

    // Errors reported so far: an exchange that adds none found the port working.
    unsigned errorCount() const { return errors; }
    // The owner's port has worked: its next error is a new outage that the
    // user is told about again.
    void endOutage();

    std::atomic<unsigned short> code{0};
    cSerial* owner;

  private:
    void showMessage(const char* message) const;

    mutable std::mutex textMutex;
    char text[COM_ERROR_TEXT_SIZE];
    std::atomic<unsigned> errors{0};
};
