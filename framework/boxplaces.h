#pragma once
// Where a message box goes among the boxes that stand, on the screen: the
// geometry of it alone, in frames (a window with what a window manager adds).
//
// A box takes a free place if the screen has one left: of the places of a
// grid of boxes its size laid over the screen (boxes alike fill the screen
// that way), the one nearest to where it came up; then any other free place,
// the margins between boxes narrowed where a gap holds the box only so. Only
// on a full screen does it overlap others, where it covers the title of no
// box if it can (cascading below the titles), then as little of a question
// as it can, as a question is what the program waits for.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace boxplaces {

// Between boxes set apart.
constexpr int gap = 8;

// Whether a frame at `place` lies on `screen` (when one is known) and clear
// of every frame in `taken`.
bool isFree(const QRect& place, const QList<QRect>& taken, const QRect& screen);

// The top left for a frame of `size` that came up at `wanted`, among the
// frames of the boxes and of the questions standing. `titleHeight` is the
// strip at the top of each frame that names the box.
QPoint placeFor(const QSize& size, const QPoint& wanted, const QList<QRect>& boxes, const QRect& screen,
                int titleHeight, const QList<QRect>& questions = {});

} // namespace boxplaces
