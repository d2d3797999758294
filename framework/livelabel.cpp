#include "livelabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>

namespace {

// Wide enough for any one-line text a label shows; the width does not change
// the size of a text that is not wrapped.
const QRect measuringRect(0, 0, 2000, 2000);

} // namespace

cLiveLabel::cLiveLabel(QWidget* parent) : QLabel(parent) {}

cLiveLabel::~cLiveLabel() = default;

bool cLiveLabel::sLayoutKey::operator==(const sLayoutKey& other) const {
    return alignment == other.alignment && margin == other.margin && indent == other.indent &&
           contents == other.contents && frameStyle == other.frameStyle && lineWidth == other.lineWidth &&
           midLineWidth == other.midLineWidth && font == other.font;
}

cLiveLabel::sLayoutKey cLiveLabel::layoutKey() const {
    return sLayoutKey{font(),       alignment(), margin(),      indent(), contentsMargins(),
                      frameStyle(), lineWidth(), midLineWidth()};
}

bool cLiveLabel::measuredOnce() const {
    const QString& shown = text();
    if (shown.isEmpty() || wordWrap() || buddy()) return false;
    switch (textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(shown);
    default:
        return false;
    }
}

QSize cLiveLabel::measure(const QString& text) const {
    // The same measurement a label makes of a plain text, once.
    const int flags = int(alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    return fontMetrics().boundingRect(measuringRect, flags, text).size();
}

void cLiveLabel::setUpTwin(Qt::TextFormat format, bool wrap) const {
    if (!twin) twin = std::make_unique<QLabel>();
    twin->setFont(font());
    twin->setTextFormat(format);
    twin->setWordWrap(wrap);
    twin->setAlignment(alignment());
    twin->setMargin(margin());
    twin->setIndent(indent());
    twin->setFrameStyle(frameStyle());
    twin->setLineWidth(lineWidth());
    twin->setMidLineWidth(midLineWidth());
    // A frame is drawn inside the contents margins, which therefore hold its
    // width already: they are set after it.
    twin->setContentsMargins(contentsMargins());
    twin->setText(text());
}

void cLiveLabel::calibrate() const {
    calibratedFor = layoutKey();
    setUpTwin(Qt::PlainText, false);
    measuredText = twin->text();
    measured = measure(measuredText);
    around = twin->sizeHint() - measured;
    calibrated = true;
}

QSize cLiveLabel::textSize() const {
    if (measuredOnce()) return measuredSize();
    // The twin is set up otherwise now: it is set up again when needed.
    calibrated = false;
    setUpTwin(textFormat(), wordWrap());
    return twin->sizeHint();
}

QSize cLiveLabel::measuredSize() const {
    ensurePolished();
    if (!calibrated || !(calibratedFor == layoutKey())) calibrate();
    if (measuredText != text()) {
        measuredText = text();
        measured = measure(measuredText);
    }
    return measured + around;
}

QSize cLiveLabel::sizeHint() const {
    if (!measuredOnce()) return QLabel::sizeHint();
    return measuredSize().expandedTo(minimumSize());
}

QSize cLiveLabel::minimumSizeHint() const {
    if (!measuredOnce()) return QLabel::minimumSizeHint();
    // A text that is not wrapped needs its whole size.
    return measuredSize().expandedTo(minimumSize());
}

void cLiveLabel::measuresChanged() {}

void cLiveLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        calibrated = false;
        measuresChanged();
        break;
    default:
        break;
    }
}
