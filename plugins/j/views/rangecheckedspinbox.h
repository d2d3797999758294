#pragma once
// cRangeCheckedSpinBox: a number box of the setup form that takes an entry
// only as typed. A plain QDoubleSpinBox drops each key that would take the
// text past its range ("500" in a box up to 150 becomes "50") and each key
// it refuses ("1e9" becomes "19"), trims a blank away ("1 5" becomes "15"),
// and so stores a number nobody typed. This one lets a number outside the
// range be typed, and remembers a refused key (a blank among them) until
// the entry ends or the text is erased. An exponent is a refused key too:
// the number held would not be the one shown ("1e-1" in a box of no
// decimals holds 0.1 and shows "0"). An entry that ends (Enter, the focus
// leaves, an arrow steps) with a refused key, or with a number only begun
// ("-"), leaves the box at the value it had, emits no valueChanged and
// calls `refused` with the reason; one ended by the page going away just
// leaves the value. Thousands separators are refused: these boxes never
// show them. The arrow keys and setValue keep to the range as before. It
// has no meta-object of its own: to the form it is a QDoubleSpinBox.

#include <QDoubleSpinBox>

#include <functional>

class cRangeCheckedSpinBox : public QDoubleSpinBox {
  public:
    enum class eRefusal { none, outOfRange, notANumber, tooManyDecimals };

    explicit cRangeCheckedSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    void stepBy(int steps) override;

    // Called after an entry was refused.
    std::function<void(eRefusal)> refused;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString withoutAffixes(const QString& text) const;
    // The text without prefix, suffix and the spaces around.
    QString numberPart(const QString& text) const;
    // Remembers the first key of a typed entry that the box refused.
    void noteRefusedKey(eRefusal reason) const;
    // `number` is a finite number in the box's locale; its count of decimals.
    bool read(const QString& number, double* value, int* decimalCount) const;
    // `number` has no more decimals than the box shows and lies outside the range.
    bool outsideRange(const QString& number) const;
    eRefusal reasonOfRefusedKey(const QString& number) const;
    // Why the entry as it stands cannot be taken; none when it can.
    eRefusal refusalOfEntry() const;
    // Ends the entry with `endEntry`, the base class's own end; with
    // `tell`, a refused entry is reported.
    void finishEntry(const std::function<void()>& endEntry, bool tell);

    bool typing = false;
    // The first key of this entry that the box refused.
    mutable eRefusal refusedKey = eRefusal::none;
};
