#pragma once
// Counts the layout requests that reach the object it filters: each one is a
// layout pass of that widget and, from there, of the layouts around it.

#include <QEvent>
#include <QObject>

class tLayoutRequestCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};
