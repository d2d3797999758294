#pragma once
// cElidedLabel: a one-line label for a text that may be wider than the room
// it is given, such as the path of a serial port. It asks for no more than a
// few characters' width; what does not fit is drawn elided in the middle, so
// that both ends stay readable, and while it is elided the whole text is its
// tool tip. text() is always the whole text.

#include <QLabel>

class cElidedLabel : public QLabel {
    Q_OBJECT
    // The text as it is drawn: the whole text, or the elided one.
    Q_PROPERTY(QString shownText READ shownText)

  public:
    explicit cElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QString shownText() const;
    bool elided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRect textArea() const;
};
