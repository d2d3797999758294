/*
 * Collects the log lines of each install run and prints those of the unsuccessful ones when the
 * test failed. Collector() opens an entry and Ended() closes the last one, so runs collected this
 * way must follow one another; Keep() adds a finished entry in one go. ShowIfTheTestFailed()
 * empties the list for the next test.
 */
#include "runlogs.h"

#include <QtTest>

namespace {
QString outcomeText(TSoftwareUpdate::Outcome outcome) {
    switch (outcome) {
    case TSoftwareUpdate::Outcome::None:
        return QStringLiteral("no outcome (the run did not end)");
    case TSoftwareUpdate::Outcome::Success:
        return QStringLiteral("Success");
    case TSoftwareUpdate::Outcome::Failed:
        return QStringLiteral("Failed");
    case TSoftwareUpdate::Outcome::Aborted:
        return QStringLiteral("Aborted");
    }
    return QString();
}
} // namespace

void handOverInStep(TSoftwareUpdate& worker) {
    // Connected after the worker's own queued connection: the batch is
    // taken before the empty call returns.
    QObject::connect(
        &worker, &TSoftwareUpdate::linesWaiting, &worker,
        [&worker] {
            // On the owner's own thread the blocking call would wait for itself and deadlock, so
            // only another thread waits.
            if (QThread::currentThread() != worker.thread())
                QMetaObject::invokeMethod(
                    &worker, [] {}, Qt::BlockingQueuedConnection);
        },
        Qt::DirectConnection);
}

std::function<void(const QString&)> RunLogs::Collector() {
    runs.append(Run());
    // Holds the index and not a reference, since a later append may move the entries. The function
    // must not be called once runs has been cleared.
    const int index = runs.size() - 1;
    // Called on the thread that owns the worker, the test's own.
    return [this, index](const QString& line) { runs[index].lines << line; };
}

void RunLogs::Ended(TSoftwareUpdate::Outcome outcome) {
    if (runs.isEmpty()) return;
    runs.last().outcome = outcome;
    runs.last().ended = true;
}

void RunLogs::Keep(TSoftwareUpdate::Outcome outcome, const QStringList& lines) {
    runs.append({lines, outcome, true});
}

void RunLogs::ShowIfTheTestFailed() {
    if (QTest::currentTestFailed()) {
        for (int n = 0; n < runs.size(); ++n) {
            const Run& run = runs.at(n);
            if (run.ended && run.outcome == TSoftwareUpdate::Outcome::Success) continue;
            qInfo("run %d of this test: %s", n + 1,
                  qPrintable(run.ended ? outcomeText(run.outcome) : QStringLiteral("not told its outcome")));
            for (const QString& line : run.lines)
                qInfo("  %s", qPrintable(line));
        }
    }
    runs.clear();
}
