#pragma once
// cRangeCheckedSpinBox: a number box of the setup form that refuses a typed
// number outside its range instead of cutting it. A plain QDoubleSpinBox
// drops each key that would take the text past its range ("500" in a box up
// to 150 becomes "50") and so stores a number nobody typed. This one lets
// such a number be typed; when the entry ends (Enter, or the focus leaves)
// the box keeps the value it had, emits no valueChanged, and calls
// `outOfRange`. The arrow keys and setValue keep to the range as before.
// It has no meta-object of its own: to the form it is a QDoubleSpinBox.

#include <QDoubleSpinBox>

#include <functional>

class cRangeCheckedSpinBox : public QDoubleSpinBox {
  public:
    explicit cRangeCheckedSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;

    // Called after an entry outside the range was refused.
    std::function<void()> outOfRange;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // `text` is a whole number, with no more decimals than the box shows,
    // that lies outside the range.
    bool outsideRange(const QString& text) const;
    void refuseAfter(const std::function<void()>& endEntry);
};
