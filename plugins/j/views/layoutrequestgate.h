#pragma once
// cLayoutRequestGate: stands in front of a container that answers every
// layout request by laying out and repainting all of itself, and lets a
// request through only when the size hints that container goes by changed.
// Any label that changes its text deep inside sends a request up the chain
// of layouts, and each layout on the way passes it on whether its own hints
// changed or not: with live values ten times a second.
//   - A scroll area lays out and repaints its frame and both scroll bars; it
//     goes by the scrolled widget's hints (in front of its viewport).
//   - A tab widget lays out its tab bar and pages and repaints itself with
//     the current page and everything on it; it goes by its own hints (its
//     pages' and its tab bar's), its tab bar's and its corner widgets'.
// Resizes, style and font changes reach both by their own events.

#include <QObject>
#include <QSize>

#include <functional>
#include <vector>

class QScrollArea;
class QTabWidget;
class QWidget;

class cLayoutRequestGate : public QObject {
  public:
    // Each installs a gate owned by the container.
    static void install(QScrollArea* area);
    static void install(QTabWidget* tabs);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using tHints = std::function<std::vector<QSize>()>;
    cLayoutRequestGate(QObject* owner, QObject* receiver, tHints hints);
    bool changedSinceLastLook();

    QObject* receiver;
    tHints hints;
    std::vector<QSize> seen;
};
