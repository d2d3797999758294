#include "boxplaces.h"

#include <algorithm>
#include <limits>

namespace boxplaces {

namespace {

// How many boxes of `length` fit side by side into `room`, and the first
// place and the step between them: the gap between them as wide as the room
// left allows, up to `gap`, and the row centred in the room.
struct sRow {
    int count;
    int first;
    int step;
};
sRow rowOf(int length, int start, int room) {
    const int count = std::max(1, room / std::max(1, length));
    const int between = count > 1 ? std::min(gap, (room - count * length) / (count - 1)) : 0;
    return {count, start + (room - count * length - (count - 1) * between) / 2, length + between};
}

// The places of boxes of `size` laid side by side over the screen, the grid
// centred on it.
QList<QPoint> gridPlaces(const QSize& size, const QRect& screen) {
    const sRow columns = rowOf(size.width(), screen.left(), screen.width());
    const sRow rows = rowOf(size.height(), screen.top(), screen.height());
    QList<QPoint> places;
    for (int row = 0; row < rows.count; ++row)
        for (int column = 0; column < columns.count; ++column)
            places << QPoint(columns.first + column * columns.step, rows.first + row * rows.step);
    return places;
}

// Every place where a frame of `size` touches the screen's edge or another
// frame (or sits just below another's title) on both axes. A free place can
// always be slid up and left until it does, so none is missed.
QList<QPoint> edgePlaces(const QSize& size, const QPoint& wanted, const QList<QRect>& taken,
                         const QRect& screen, int titleHeight) {
    QList<int> xs{wanted.x()};
    QList<int> ys{wanted.y()};
    if (!screen.isEmpty()) {
        xs << screen.left() << screen.right() + 1 - size.width();
        ys << screen.top() << screen.bottom() + 1 - size.height();
    }
    for (const QRect& r : taken) {
        xs << r.left() << r.right() + 1 + gap << r.left() - gap - size.width() << r.right() + 1 - size.width()
           << r.left() + titleHeight;
        ys << r.top() << r.bottom() + 1 + gap << r.top() - gap - size.height()
           << r.bottom() + 1 - size.height() << r.top() + titleHeight;
    }
    QList<QPoint> places;
    for (int x : xs)
        for (int y : ys)
            places << QPoint(x, y);
    return places;
}

void sortByDistance(QList<QPoint>& places, const QPoint& wanted) {
    std::stable_sort(places.begin(), places.end(), [&wanted](const QPoint& a, const QPoint& b) {
        return (a - wanted).manhattanLength() < (b - wanted).manhattanLength();
    });
}

QRect titleOf(const QRect& frame, int titleHeight) {
    return QRect(frame.left(), frame.top(), frame.width(), std::max(1, titleHeight));
}

// How much of the others' titles a frame at `place` would cover: how many,
// then how much of them.
std::pair<int, qint64> titlesCovered(const QRect& place, const QList<QRect>& taken, int titleHeight) {
    int count = 0;
    qint64 area = 0;
    for (const QRect& r : taken) {
        const QRect covered = titleOf(r, titleHeight) & place;
        if (covered.isEmpty()) continue;
        ++count;
        area += qint64(covered.width()) * covered.height();
    }
    return {count, area};
}

} // namespace

bool isFree(const QRect& place, const QList<QRect>& taken, const QRect& screen) {
    if (!screen.isEmpty() && !screen.contains(place)) return false;
    return std::none_of(taken.begin(), taken.end(), [&place](const QRect& r) { return r.intersects(place); });
}

QPoint placeFor(const QSize& size, const QPoint& wanted, const QList<QRect>& taken, const QRect& screen,
                int titleHeight) {
    QList<QPoint> grid = screen.isEmpty() ? QList<QPoint>() : gridPlaces(size, screen);
    sortByDistance(grid, wanted);
    for (const QPoint& place : grid)
        if (isFree(QRect(place, size), taken, screen)) return place;
    QList<QPoint> edges = edgePlaces(size, wanted, taken, screen, titleHeight);
    sortByDistance(edges, wanted);
    for (const QPoint& place : edges)
        if (isFree(QRect(place, size), taken, screen)) return place;

    // A full screen: the place on it that hides the least of the others' titles.
    QList<QPoint> all = grid + edges;
    sortByDistance(all, wanted);
    QPoint best = wanted;
    std::pair<int, qint64> least{std::numeric_limits<int>::max(), 0};
    for (const QPoint& place : all) {
        const QRect frame(place, size);
        if (!screen.isEmpty() && !screen.contains(frame)) continue;
        const auto covered = titlesCovered(frame, taken, titleHeight);
        if (covered < least) {
            least = covered;
            best = place;
        }
    }
    if (least.first != std::numeric_limits<int>::max() || screen.isEmpty()) return best;
    // A box larger than the screen: its top left on it.
    return QPoint(std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - size.width())),
                  std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - size.height())));
}

} // namespace boxplaces
