#pragma once
// cScrollSizeGate: stands in front of a scroll area's viewport and lets a
// layout request through only when the scrolled widget's size hints changed.
// Any label that changes its text deep inside the scrolled widget sends a
// request up to the viewport, and the scroll area answers each one by laying
// out and repainting its frame and both scroll bars, ten times a second with
// the compact displays' live values. What the scroll area does with a request
// depends only on those hints; resizes reach it by their own events.

#include <QObject>
#include <QSize>

class QScrollArea;
class QWidget;

class cScrollSizeGate : public QObject {
  public:
    // Installs itself on the area's viewport, owned by the area.
    static void install(QScrollArea* area);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit cScrollSizeGate(QScrollArea* area);
    bool changedSinceLastLook();

    struct sSizes {
        QSize hint;
        QSize minimumHint;
        QSize minimum;
        QSize maximum;
    };
    QScrollArea* area;
    sSizes seen;
};
