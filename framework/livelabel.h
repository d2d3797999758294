#pragma once
// cLiveLabel: a label for a plain text that changes many times a second, such
// as a reading. A label measures every new text three times over for its
// size hints (its size, its minimum size and its height for one line), and
// layouts ask for them after each change. This one measures a new text once
// and adds what the label puts around it, taken from a plain label set up the
// same way; that is worked out again only when the font, the style, the
// alignment or the margins change. Its size hints are those of a plain label
// with the same text, so layouts place it exactly alike. Texts that a plain
// label lays out in other ways (word wrap, rich text, a mnemonic for a buddy,
// no text at all) are left to the plain label's own measurement.

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <memory>

class cLiveLabel : public QLabel {
  public:
    explicit cLiveLabel(QWidget* parent = nullptr);
    ~cLiveLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    // The size hint the text needs, whatever the label's minimum size.
    QSize textSize() const;
    // Called when the font, the style or the contents margins have changed,
    // and with them the size of every text.
    virtual void measuresChanged();
    void changeEvent(QEvent* event) override;

  private:
    struct sLayoutKey {
        QFont font;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        int frameStyle = 0;
        int lineWidth = 0;
        int midLineWidth = 0;
        bool operator==(const sLayoutKey& other) const;
    };
    sLayoutKey layoutKey() const;
    bool measuredOnce() const;
    // textSize() of a text that is measured once.
    QSize measuredSize() const;
    QSize measure(const QString& text) const;
    void setUpTwin(Qt::TextFormat format, bool wrap) const;
    void calibrate() const;

    // A plain label without a minimum size, set up as this one: what it adds
    // around a text is what this one adds.
    mutable std::unique_ptr<QLabel> twin;
    mutable bool calibrated = false;
    mutable sLayoutKey calibratedFor;
    mutable QSize around;
    mutable QString measuredText;
    mutable QSize measured;
};
