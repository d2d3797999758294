#include "linequeue.h"

#include <algorithm>

bool TLineQueue::Add(const QString& text, bool progress) {
    std::unique_lock<std::mutex> lock(mutex);
    // A line added past the bound regardless would let the run fill the
    // memory while the taker is busy.
    taken.wait(lock, [this] { return unbounded || characters < Capacity; });
    if (batches.isEmpty()) batches.append(QVector<Line>());
    batches.last().append({text, progress});
    characters += text.size();
    if (told) return false;
    told = true;
    return true;
}

void TLineQueue::Cut() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!batches.isEmpty() && !batches.last().isEmpty()) batches.append(QVector<Line>());
    // The lines after the cut are told anew, after whatever the worker
    // sends the owner at the cut.
    told = false;
}

QVector<TLineQueue::Line> TLineQueue::Take(bool everything, bool* more) {
    QVector<Line> lines;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (everything) {
            for (const QVector<Line>& batch : qAsConst(batches))
                lines += batch;
            batches.clear();
        } else if (!batches.isEmpty()) {
            lines = batches.takeFirst();
        }
        for (const Line& line : qAsConst(lines))
            characters -= line.text.size();
        told = std::any_of(batches.cbegin(), batches.cend(),
                           [](const QVector<Line>& batch) { return !batch.isEmpty(); });
        if (more) *more = told;
    }
    taken.notify_all();
    return lines;
}

void TLineQueue::Unbound() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        unbounded = true;
    }
    taken.notify_all();
}
