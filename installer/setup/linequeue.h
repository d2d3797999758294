#pragma once
// The log lines of a run on their way from the worker's thread to the
// thread that shows them. The worker adds each line without waiting for
// that thread, which takes them in batches, in their order, when it can: a
// line at a time, each waiting for the window, cost more than the run's own
// work. A cut ends a batch, so that what the owner does between two batches
// (a signal it was sent meanwhile) comes between their lines.

#include <QString>
#include <QVector>

#include <condition_variable>
#include <mutex>

class TLineQueue {
  public:
    struct Line {
        QString text;
        bool progress = false;
    };

    // Appends a line to the last batch. True when the taker is to be told:
    // no batch it was told of is waiting. While the queue holds Capacity
    // characters it waits until the taker has taken lines, or the queue has
    // been unbounded.
    bool Add(const QString& text, bool progress);
    // What is added from now on goes into a batch of its own.
    void Cut();
    // The first batch, or with everything all lines, in their order. more
    // tells whether lines are left behind a cut: the taker is told again.
    QVector<Line> Take(bool everything, bool* more = nullptr);
    // Add waits no more from now on: the taker takes every line until the
    // worker has ended.
    void Unbound();

    // Far more than a window shows at once, far less than would strain the
    // memory.
    static constexpr qint64 Capacity = qint64(1) << 22;

  private:
    std::mutex mutex;
    std::condition_variable taken;
    QVector<QVector<Line>> batches;
    qint64 characters = 0;
    bool told = false;
    bool unbounded = false;
};
