#pragma once
// cOverviewArea: the scroll area of the transmitters' overview. It scrolls
// the list up and down, but asks for the width its rows need, so that the
// window around it widens for them instead of hiding them behind a scroll
// bar of its own, and would like their height, which the window gives it
// where the screen has room.

#include <QScrollArea>

class cOverviewArea : public QScrollArea {
    Q_OBJECT

  public:
    explicit cOverviewArea(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    bool viewportEvent(QEvent* event) override;
};
