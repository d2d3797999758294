#pragma once
// The logs of the install runs a test makes. A test that fails shows the log
// of each of its runs that did not succeed: a run whose outcome was not the
// one the test expected then says what went wrong in it.

#include "softwareupdate.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Has the worker wait, whenever it begins a batch of log lines, until the
// thread that owns it has taken that batch: each batch is one line then, and
// a test that acts on a line (stops the run, changes a file) acts before the
// run goes on. The owner's thread must run its events until the run ends.
void handOverInStep(TSoftwareUpdate& worker);

class RunLogs {
  public:
    // A log receiver for the run about to start (TSoftwareUpdate::log):
    // keeps each line of it.
    std::function<void(const QString&)> Collector();
    // The outcome of the run whose lines were collected last.
    void Ended(TSoftwareUpdate::Outcome outcome);
    // A whole run at once, its lines taken from where the test has them.
    void Keep(TSoftwareUpdate::Outcome outcome, const QStringList& lines);

    // For cleanup(): when the current test failed, the log of each of its
    // runs that did not succeed, on the test's output. The runs are
    // forgotten either way.
    void ShowIfTheTestFailed();

  private:
    struct Run {
        QStringList lines;
        TSoftwareUpdate::Outcome outcome = TSoftwareUpdate::Outcome::None;
        bool ended = false;
    };
    QVector<Run> runs;
};
