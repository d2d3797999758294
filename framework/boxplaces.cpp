#include "boxplaces.h"

#include <algorithm>
#include <optional>
#include <tuple>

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

// On one axis, from `first` up to before `end`.
struct sSpan {
    int first;
    int end;
};

// Where a `length` fits between two edges (of the screen or of frames) that
// leave it less than `gap` on each side: in the middle, the margins as wide
// as the room allows.
QList<int> narrowedStarts(int length, const QList<sSpan>& spans, const std::optional<sSpan>& screen) {
    QList<int> lows;
    QList<int> highs;
    if (screen) {
        lows << screen->first;
        highs << screen->end;
    }
    for (const sSpan& span : spans) {
        lows << span.end;
        highs << span.first;
    }
    QList<int> starts;
    for (int low : lows)
        for (int high : highs) {
            const int room = high - low - length;
            if (room >= 0 && room < 2 * gap) starts << low + room / 2;
        }
    return starts;
}

void sortUnique(QList<int>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Every place where a frame of `size` touches the screen's edge or another
// frame `gap` apart (or sits just below another's title) on both axes. A
// free place can always be slid up and left until it does, so none is
// missed. With `narrowed`, also where a gap holds the frame only with
// narrower margins.
QList<QPoint> edgePlaces(const QSize& size, const QPoint& wanted, const QList<QRect>& taken,
                         const QRect& screen, int titleHeight, bool narrowed) {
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
    if (narrowed) {
        QList<sSpan> across;
        QList<sSpan> down;
        for (const QRect& r : taken) {
            across << sSpan{r.left(), r.right() + 1};
            down << sSpan{r.top(), r.bottom() + 1};
        }
        const bool onScreen = !screen.isEmpty();
        xs << narrowedStarts(size.width(), across,
                             onScreen ? std::optional<sSpan>({screen.left(), screen.right() + 1})
                                      : std::nullopt);
        ys << narrowedStarts(size.height(), down,
                             onScreen ? std::optional<sSpan>({screen.top(), screen.bottom() + 1})
                                      : std::nullopt);
    }
    sortUnique(xs);
    sortUnique(ys);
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

qint64 areaOf(const QRect& r) {
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// What a frame on top covers of those below, the worst first: the titles
// of boxes (the operator finds a box by its title, and raises it there),
// then any of a question.
struct sCovered {
    int boxTitles = 0;
    qint64 boxTitleArea = 0;
    qint64 questionArea = 0;

    bool operator<(const sCovered& other) const {
        return std::tie(boxTitles, boxTitleArea, questionArea) <
               std::tie(other.boxTitles, other.boxTitleArea, other.questionArea);
    }
};

sCovered coveredBy(const QRect& place, const QList<QRect>& boxes, const QList<QRect>& questions,
                   int titleHeight) {
    sCovered covered;
    for (const QRect& r : boxes) {
        const QRect title(r.left(), r.top(), r.width(), std::max(1, titleHeight));
        const qint64 area = areaOf(title & place);
        covered.boxTitles += area > 0 ? 1 : 0;
        covered.boxTitleArea += area;
    }
    for (const QRect& r : questions)
        covered.questionArea += areaOf(r & place);
    return covered;
}

} // namespace

bool isFree(const QRect& place, const QList<QRect>& taken, const QRect& screen) {
    if (!screen.isEmpty() && !screen.contains(place)) return false;
    return std::none_of(taken.begin(), taken.end(), [&place](const QRect& r) { return r.intersects(place); });
}

QPoint placeFor(const QSize& size, const QPoint& wanted, const QList<QRect>& boxes, const QRect& screen,
                int titleHeight, const QList<QRect>& questions) {
    const QList<QRect> taken = boxes + questions;
    const auto firstFree = [&](QList<QPoint> places) -> std::optional<QPoint> {
        sortByDistance(places, wanted);
        for (const QPoint& place : places)
            if (isFree(QRect(place, size), taken, screen)) return place;
        return std::nullopt;
    };
    const QList<QPoint> grid = screen.isEmpty() ? QList<QPoint>() : gridPlaces(size, screen);
    if (const auto place = firstFree(grid)) return *place;
    if (const auto place = firstFree(edgePlaces(size, wanted, taken, screen, titleHeight, false)))
        return *place;
    const QList<QPoint> narrowed = edgePlaces(size, wanted, taken, screen, titleHeight, true);
    if (const auto place = firstFree(narrowed)) return *place;

    // A full screen: of the places on it, the nearest of those that cover
    // least.
    std::optional<std::pair<sCovered, QPoint>> best;
    for (const QPoint& place : grid + narrowed) {
        const QRect frame(place, size);
        if (!screen.isEmpty() && !screen.contains(frame)) continue;
        const sCovered covered = coveredBy(frame, boxes, questions, titleHeight);
        const int distance = (place - wanted).manhattanLength();
        if (!best || covered < best->first ||
            (!(best->first < covered) && distance < (best->second - wanted).manhattanLength()))
            best = std::make_pair(covered, place);
    }
    if (best) return best->second;
    if (screen.isEmpty()) return wanted;
    // A box larger than the screen: its top left on it.
    return QPoint(std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - size.width())),
                  std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - size.height())));
}

} // namespace boxplaces
