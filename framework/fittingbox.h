#pragma once
// cFittingBox: a message box that fits the screen. A text taller than the
// screen has room for scrolls in the box, so that the box, its frame and
// its buttons stay on the screen; a box that fits is left as it is.

#include <QMessageBox>

class QLabel;
class QScrollArea;

class cFittingBox : public QMessageBox {
  public:
    explicit cFittingBox(QWidget* parent = nullptr);
    cFittingBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                QWidget* parent = nullptr);

    // What a window manager has put around `window`: null until it has
    // framed the window (and always without one).
    static QMargins framedMargins(const QWidget* window);

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What a window manager adds around the box: its own frame once framed,
    // until then that of another framed window, as boxes are framed alike.
    QMargins frameEstimate() const;

  private:
    void fitText();
    bool putTextIntoArea();
    void unfitText();
    QLabel* textLabel() const;

    // Holds the text while it scrolls; none while the box fits.
    QScrollArea* textArea = nullptr;
    // The box lays its text out anew on every layout request, without wrap
    // at first: the wrap the text had when it was put into the area.
    bool textWraps = false;
    bool fitQueued = false;
};
