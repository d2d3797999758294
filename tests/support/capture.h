#pragma once
// Capture what an object writes to its FILE* streams, or what the process
// writes to its standard output and standard error.

#include <QString>

#include <cstdio>

class QObject;

// A FILE* to hand to an object as its output or error stream.
class StreamCapture {
  public:
    StreamCapture();
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    FILE* file() const { return stream; }
    QString text() const;
    void clear();

  private:
    FILE* stream;
};

// Redirects file descriptor 1 or 2 into a temporary file while it lives.
// What Qt Test and the sanitizers report is not captured when the tests run
// through runTests.
class StdCapture {
  public:
    explicit StdCapture(FILE* which);
    ~StdCapture();
    StdCapture(const StdCapture&) = delete;
    StdCapture& operator=(const StdCapture&) = delete;

    // Everything written so far (the stream is flushed first).
    QString text() const;

  private:
    FILE* which;
    int fd;
    int savedFd;
    FILE* sink;
};

// Runs the tests of `testObject` as QTest::qExec does, with Qt Test's log and
// the sanitizers' reports going to the standard output and error the program
// started with, past any StdCapture: a failure's own message reaches the log.
int runTests(QObject* testObject, int argc, char** argv);
