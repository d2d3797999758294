#pragma once
// A display that goes while a program looks it over. An X display number of
// the test's own, on an abstract socket as the test's X server has: its one
// connection is passed on to that server until the program asks for its
// first atom (Qt's X11 platform does so right after the server's set-up),
// and then both ends are closed, as when the server ends at that moment.

#include <QString>

#include <atomic>
#include <thread>

class BreakingDisplay {
  public:
    // `serverDisplay`: the test's X server, ":N" on its abstract socket.
    explicit BreakingDisplay(const QString& serverDisplay);
    ~BreakingDisplay();
    BreakingDisplay(const BreakingDisplay&) = delete;
    BreakingDisplay& operator=(const BreakingDisplay&) = delete;

    // False, saying why, when no display number could be taken.
    bool listen(QString* whyNot);
    // ":M", for DISPLAY.
    QString display() const { return QString(":%1").arg(number); }
    // The connection was closed at the first atom request.
    bool broken() const { return brokenAtAtoms; }

  private:
    void serve();
    // Passes bytes on until the first atom request; true when it came.
    bool relay(int client, int server);

    const QString serverDisplay;
    int number = -1;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> brokenAtAtoms{false};
    std::thread server;
};
