#pragma once
// What the X server itself says about the program's windows, which Qt does
// not know: which windows lie above a window, and which one has the keyboard.
// A connection of its own to the display in DISPLAY.

#include <QList>
#include <QRect>
#include <QtGlobal>

struct xcb_connection_t;

class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool connected() const { return connection != nullptr; }
    // Whether no window stacked above the top-level window that holds
    // `window` (its frame under a window manager) covers any of it.
    bool uncovered(quint32 window);
    // Which of `windows` lies in the top-level window that has the keyboard,
    // -1 for none: one look at the server for all of them, as the keyboard
    // may move between two.
    int withKeyboard(const QList<quint32>& windows);
    // Gives `window` the keyboard, as a window manager does for a click.
    void giveKeyboard(quint32 window);
    // Where the top-level window that holds `window` (its frame under a
    // window manager) lies on the screen.
    QRect frameOf(quint32 window);

  private:
    quint32 topLevelOf(quint32 window);
    QRect geometryOf(quint32 window);
    bool shows(quint32 window);

    xcb_connection_t* connection = nullptr;
    quint32 root = 0;
};
