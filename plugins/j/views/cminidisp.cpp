/*
 * Builds and refreshes the compact display of one transmitter: its ranges, output signals, alarm
 * state and a framed CH0 value with a unit box. update() copies the transmitter's state into
 * shown; showState() compares that with onScreen, the state last drawn, and rewrites the texts
 * that differ. Out of sight nothing is drawn: the state is marked pending and drawn when a show,
 * move or resize brings the display into view. Blinking, icon, name and total follow the clock
 * second, while ranges and reading follow their own data. Clearing onScreenValid forces the ranges
 * and the reading to be drawn anew.
 */
#include "cminidisp.h"

#include "cdispframe.h"
#include "cj3ui.h"
#include "derivedvalues.h"
#include "diag.h"
#include "heldvalues.h"
#include "jtr.h"
#include "livelabel.h"
#include "transmittersettings.h"
#include "units.h"
#include "valuedisplayhelpers.h"
#include "wallclock.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRect>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

const QColor alarmRed(225, 58, 62);
// Coefficient 105 is in kelvin while the temperature units convert from degrees Celsius, so it is
// shifted by this before conversion: 288.15 becomes 15.
constexpr float KELVIN_OFFSET = 273.15f;

// A value the transmitter's group neither reads nor is sent shows as "--".
float c(const sTransmitterData& data, int number) {
    return held::coefficient(data, number);
}

using valuedisplay::numberText;
using valuedisplay::withUnit;

// The font is set on each label because a child without its own would inherit the bold one of its
// group box.
template <typename Label = QLabel> Label* makeLabel(QWidget* parent, const char* name, const QFont& font) {
    auto* label = new Label(parent);
    if (name) label->setObjectName(name);
    label->setFont(font);
    return label;
}

// A point size of 0 keeps the application's default size. The weights follow the Qt 5 scale, where
// 50 is normal and 75 is bold.
QFont fontWith(int pointSize, int weight) {
    QFont font;
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

// Both boxes hold five rows of text in a display of a fixed height: with the
// style's spacing the lower rows would be cut.
void fitRowsInFixedHeight(QFormLayout* rows) {
    constexpr int rowSpacing = 1;
    constexpr int topAndBottom = 3;
    rows->setVerticalSpacing(rowSpacing);
    const QMargins m = rows->contentsMargins();
    rows->setContentsMargins(m.left(), topAndBottom, m.right(), topAndBottom);
}

// Label and field go together, so that no caption is left standing without its value.
void setRowVisible(QWidget* label, QWidget* field, bool visible) {
    label->setVisible(visible);
    field->setVisible(visible);
}

} // namespace

// The unit names are collected before mkGui(), which fills the unit box from them in table order.
// showTotal must be set before it as well, as it decides whether the total starts out visible.
cMiniDisp::cMiniDisp(QWidget* parent, cJ3ui* transmitter) : QFrame(parent), transmitter(transmitter) {
    for (const sUnit& unit : flowUnits)
        flowUnitNames << unit.name;
    for (const sUnit& unit : pressureUnits)
        pressureUnitNames << unit.name;
    showTotal = false;
    mkGui();
}

// The tag and the output are still read here, so a transmitter that was given must outlive its
// display. Without one the line goes to stdout.
cMiniDisp::~cMiniDisp() {
    cJ3* t = transmitter;
    const std::string tag = t ? t->tag() : std::string();
    diag::print(t ? t->output() : stdout, "cMiniDisp: Destroying mini display for '%s'\n", tag.c_str());
}

void cMiniDisp::mkGui() {
    // Without a transmitter no widget is built. update() returns for the same reason, but
    // clearValues() and retranslate() use the widgets untested and need a built display.
    if (!transmitter) return;
    resize(528, 180);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setMinimumSize(0, 170);
    setMaximumSize(16777215, 170);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    // The pictures must be loaded before showIcon() is called below. The offline one is shown at
    // the start; later update() greys the display when the transmitter is offline and leaves the
    // picture as it is.
    offlinePixmap = QPixmap(":/Other/Pixmaps/offline22.png");
    onlinePixmap = QPixmap(":/Other/Pixmaps/online22.png");
    alarmPixmap = QPixmap(":/Other/Pixmaps/alarm22.png");
    logPixmap = QPixmap(":/Other/Pixmaps/log22.png");

    const QFont fontA = fontWith(20, 75);
    const QFont fontB = fontWith(0, 75);
    const QFont fontC = fontWith(0, 50);
    const QFont fontD = fontWith(14, 75);

    miniItemViewHL = new QHBoxLayout(this);
    miniItemViewHL->setObjectName("miniItemViewHL");
    miniItemViewHL->setContentsMargins(0, 0, 5, 5);

    icon = new QLabel(this);
    icon->setObjectName("icon");
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    showIcon(offlinePixmap);
    icon->setScaledContents(false);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setMargin(6);
    miniItemViewHL->addWidget(icon);

    infoVL = new QVBoxLayout();
    infoVL->setObjectName("infoVL");
    infoVL->setSpacing(6);
    {
        const QMargins m = infoVL->contentsMargins();
        infoVL->setContentsMargins(m.left(), m.top(), m.right(), 0);
    }
    miniItemViewHL->addLayout(infoVL);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSizeConstraint(QLayout::SetDefaultConstraint);
    sn = makeLabel(this, "sn", fontA);
    sn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalLayout->addWidget(sn);
    // A new text every second.
    total = makeLabel<cLiveLabel>(this, "total", fontD);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setMargin(0);
    total->setVisible(showTotal);
    horizontalLayout->addWidget(total);
    infoVL->addLayout(horizontalLayout);

    hl = new QHBoxLayout();
    hl->setObjectName("hl");
    hl->setSpacing(10);
    {
        const QMargins m = hl->contentsMargins();
        hl->setContentsMargins(m.left(), 0, 0, m.bottom());
    }
    infoVL->addLayout(hl);

    infoGroupBox = new QGroupBox(this);
    infoGroupBox->setObjectName("infoGroupBox");
    infoGroupBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    infoGroupBox->setFont(fontB);
    infoGroupBox->setFlat(false);
    infoFormLayout = new QFormLayout(infoGroupBox);
    infoFormLayout->setObjectName("infoFormLayout");
    infoFormLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fitRowsInFixedHeight(infoFormLayout);
    QmaxLabel = makeLabel(infoGroupBox, "QmaxLabel", fontC);
    Qmax = makeLabel(infoGroupBox, "Qmax", fontC);
    DPmaxLabel = makeLabel(infoGroupBox, "DPmaxLabel", fontC);
    DPmax = makeLabel(infoGroupBox, "DPmax", fontC);
    PsRangeLabel = makeLabel(infoGroupBox, "PsRangeLabel", fontC);
    PsRange = makeLabel(infoGroupBox, "PsRange", fontC);
    TrangeLabel = makeLabel(infoGroupBox, "TrangeLabel", fontC);
    Trange = makeLabel(infoGroupBox, "Trange", fontC);
    modeLabel = makeLabel(infoGroupBox, "modeLabel", fontC);
    mode = makeLabel(infoGroupBox, "mode", fontC);
    infoFormLayout->setWidget(0, QFormLayout::LabelRole, QmaxLabel);
    infoFormLayout->setWidget(0, QFormLayout::FieldRole, Qmax);
    infoFormLayout->setWidget(1, QFormLayout::LabelRole, DPmaxLabel);
    infoFormLayout->setWidget(1, QFormLayout::FieldRole, DPmax);
    // Row 2 is skipped, so the five rows of this box are numbered 0, 1, 3, 4 and 5.
    infoFormLayout->setWidget(3, QFormLayout::LabelRole, PsRangeLabel);
    infoFormLayout->setWidget(3, QFormLayout::FieldRole, PsRange);
    infoFormLayout->setWidget(4, QFormLayout::LabelRole, TrangeLabel);
    infoFormLayout->setWidget(4, QFormLayout::FieldRole, Trange);
    infoFormLayout->setWidget(5, QFormLayout::LabelRole, modeLabel);
    infoFormLayout->setWidget(5, QFormLayout::FieldRole, mode);
    hl->addWidget(infoGroupBox);

    outputSignalsBox = new QGroupBox(this);
    outputSignalsBox->setObjectName("outputSignalsBox");
    outputSignalsBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outputSignalsBox->setFont(fontB);
    formLayout = new QFormLayout(outputSignalsBox);
    formLayout->setObjectName("formLayout");
    fitRowsInFixedHeight(formLayout);
    mAlabel = makeLabel(outputSignalsBox, "mAlabel", fontC);
    mA = makeLabel<cSteadyLabel>(outputSignalsBox, "mA", fontC);
    formLayout->setWidget(0, QFormLayout::LabelRole, mAlabel);
    formLayout->setWidget(0, QFormLayout::FieldRole, mA);
    // A blank row that sets the current apart from the alarm rows below it.
    emptyLabel = new QLabel(outputSignalsBox);
    formLayout->setWidget(1, QFormLayout::LabelRole, emptyLabel);
    alarmOnLabel = makeLabel(outputSignalsBox, "alarmOnLabel", fontC);
    formLayout->setWidget(2, QFormLayout::LabelRole, alarmOnLabel);
    hl_sw = new QHBoxLayout();
    hl_sw->setObjectName("hl_sw");
    hl_sw->setSpacing(10);
    {
        const QMargins m = hl_sw->contentsMargins();
        hl_sw->setContentsMargins(m.left(), 0, 0, m.bottom());
    }
    alarmOn = makeLabel(outputSignalsBox, "alarmOn", fontC);
    hl_sw->addWidget(alarmOn);
    formLayout->setLayout(2, QFormLayout::FieldRole, hl_sw);
    alarmOffLabel = makeLabel(outputSignalsBox, "alarmOffLabel", fontC);
    alarmOff = makeLabel(outputSignalsBox, "alarmOff", fontC);
    formLayout->setWidget(3, QFormLayout::LabelRole, alarmOffLabel);
    formLayout->setWidget(3, QFormLayout::FieldRole, alarmOff);
    lastAlarmLabel = makeLabel(outputSignalsBox, nullptr, fontC);
    lastAlarm = makeLabel(outputSignalsBox, nullptr, fontC);
    lastAlarm->setText("--");
    formLayout->setWidget(4, QFormLayout::LabelRole, lastAlarmLabel);
    formLayout->setWidget(4, QFormLayout::FieldRole, lastAlarm);
    hl->addWidget(outputSignalsBox);

    miniDispVL = new QVBoxLayout();
    miniDispVL->setObjectName("miniDispVL");
    miniDispVL->setSpacing(0);
    valueFrame = new cDispFrame(this, Qt::green, QColor(0, 200, 0), transmitter);
    miniDispVL->addWidget(valueFrame);
    hl->addLayout(miniDispVL);

    // Grey until the refresh finds the transmitter online; the unit box, the
    // alarm rows and the colours follow what is known of it so far.
    setEnabled(false);
    sJ3Snapshot& snapshot = shown.snapshot;
    // The first copy is taken straight into shown, so the right units and colours are there before
    // the first update(). It may fail, which is why valid is tested before the mode or type is
    // read.
    refreshSnapshot(*transmitter, snapshot);
    const bool dpMode = snapshot.valid && snapshot.data.mode() == MODE_DP;
    const bool hasAlarmRows = snapshot.valid && !transmitter->initialising && snapshot.data.type == 1;
    valueFrame->unit->clear();
    valueFrame->unit->addItems(dpMode ? pressureUnitNames : flowUnitNames);
    showModeLook(dpMode, hasAlarmRows);

    retranslate();
    clearValues();
}

// Sets what depends on the mode apart from the texts. It is called while building and then from
// showState() when the mode differs from the last one drawn, so it does not run on each refresh.
void cMiniDisp::showModeLook(bool dpMode, bool alarmRows) {
    for (QWidget* w : {static_cast<QWidget*>(alarmOnLabel), static_cast<QWidget*>(alarmOn),
                       static_cast<QWidget*>(alarmOffLabel), static_cast<QWidget*>(alarmOff),
                       static_cast<QWidget*>(lastAlarmLabel), static_cast<QWidget*>(lastAlarm)})
        w->setVisible(alarmRows);
    if (dpMode)
        valueFrame->setColors(Qt::green, QColor(0, 200, 0));
    else
        valueFrame->setColors(Qt::cyan, QColor(0, 220, 220));
}

// Puts the placeholders back. With onScreenValid cleared, the next update() in sight draws again
// even if the transmitter's state has not changed since.
void cMiniDisp::clearValues() {
    onScreenValid = false;
    for (QLabel* label : {Qmax, DPmax, PsRange, Trange, mode, alarmOn, alarmOff})
        label->setText("--");
    // mA is created as a cSteadyLabel. QLabel::setText is not virtual, so called through the
    // QLabel pointers of the loop above it would be the base version that runs.
    mA->setText("--");
    // The value 0 in a range of 0 to 1 leaves the bar at its lower end without giving it a range
    // of zero width.
    valueFrame->setValue(0.0, 0.0f, 1.0f, QString());
    valueFrame->unitLabel->setText(QString());
    valueFrame->unitLabel->hide();
    valueFrame->setFixedSize(250, 125);
}

void cMiniDisp::retranslate() {
    // The texts of values are translated too: all of them are set anew.
    onScreenValid = false;
    infoGroupBox->setTitle(::tr("Information"));
    QmaxLabel->setText(::tr("Q max:"));
    DPmaxLabel->setText(::tr("DP max:"));
    PsRangeLabel->setText(::tr("P range:"));
    TrangeLabel->setText(::tr("T range:"));
    modeLabel->setText(::tr("Mode:"));
    outputSignalsBox->setTitle(::tr("Output signals"));
    mAlabel->setText(::tr("Current:"));
    alarmOnLabel->setText(::tr("Alarm ON:"));
    alarmOffLabel->setText(::tr("Alarm OFF:"));
    // This placeholder stands until showState() meets a new second and writes the total again.
    total->setText(::tr("Total: --"));
    lastAlarmLabel->setText(::tr("Last alarm:"));
}

// Collects the state first and draws second, so that a hidden display still holds the newest
// state. While the transmitter is offline or initialising the last values stay on screen, greyed.
void cMiniDisp::update() {
    cJ3* t = transmitter;
    if (!t || !t->online || t->initialising) {
        setEnabled(false);
        return;
    }
    // A busy transmitter leaves the last consistent copy in place.
    refreshSnapshot(*t, shown.snapshot);
    // Until a first consistent copy has been taken there is nothing to show, and the display keeps
    // its placeholders.
    if (!shown.snapshot.valid) return;
    // During a transfer of coefficients the display is greyed, but its values go on being
    // refreshed.
    setEnabled(!t->readingCoefficients && !t->writingCoefficients);

    shown.qUnit = t->qUnit;
    shown.pUnit = t->pUnit;
    shown.tUnit = t->tUnit;
    shown.alarm = t->alarm;
    shown.logToFile = t->logToFile;
    // currentSecond, if set, takes the place of the wall clock, so the blinking can be driven from
    // outside.
    shown.second = currentSecond ? currentSecond() : wallClockSecond();
    shown.totalVolume = t->totalVolume;
    shown.showTotal = showTotal;
    shown.alarmCount = t->alarmCount;
    // Date and time are fetched only once there has been an alarm. With a count of 0 the old
    // fields may linger, but showRanges() then writes "--" without reading them.
    if (shown.alarmCount != 0) {
        shown.alarmDate = t->alarmDate();
        shown.alarmTime = t->alarmTime();
    }
    if (inSight()) {
        // The clock second is part of sameAs(), so with nothing else changed showState() still
        // runs once for each new second, which keeps the blinking going.
        if (!onScreenValid || !shown.sameAs(onScreen)) showState();
    } else {
        shownPending = true;
        onScreenValid = false;
        // The blink colours are set anew when the display comes into sight.
        lastSecond = -1;
        blinkPaletteKey = 0;
    }
}

// The cache key identifies the picture's contents, so copies of one pixmap count as the same
// picture.
void cMiniDisp::showIcon(const QPixmap& picture) {
    // Given again, the same picture would still be laid out and repainted
    // every second.
    if (picture.cacheKey() == shownIconKey) return;
    icon->setPixmap(picture);
    shownIconKey = picture.cacheKey();
}

// Carries the display's rectangle up through its parents, clipping it at each. Say it lies 400
// down, 170 high, in a page scrolled up by 300: in the viewport it starts at 100. A viewport 90
// high leaves nothing, one 200 high leaves a strip and the answer is true. Siblings lying on top
// are not considered.
bool cMiniDisp::inSight() const {
    if (!isVisible()) return false;
    QRect area = rect();
    // The walk ends at the window, so each widget handled inside the loop has a parent to read.
    for (const QWidget* w = this; !w->isWindow(); w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget()->rect();
        if (area.isEmpty()) return false;
    }
    return true;
}

void cMiniDisp::showIfPendingInSight() {
    if (shownPending && inSight()) showState();
}

// Pending state is drawn here without asking inSight(), so a display shown in a scrolled-off place
// is filled in too.
void cMiniDisp::showEvent(QShowEvent* event) {
    if (shownPending) showState();
    // Watched from each showing on: the widgets around it may have changed
    // while it was hidden. Installed again, a filter is not doubled. A window
    // with a layout is left out: the layout moves and resizes the widgets in
    // it, which are watched, and the window itself is sent every event
    // posted to it (the refresh ticks among them), each of which would pass
    // every display's filter.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (!w->isWindow() || !w->layout()) w->installEventFilter(this);
    QFrame::showEvent(event);
}

// The filter is installed on the parents only, so the display's own moves and resizes are caught
// in these two handlers.
void cMiniDisp::moveEvent(QMoveEvent* event) {
    showIfPendingInSight();
    QFrame::moveEvent(event);
}

void cMiniDisp::resizeEvent(QResizeEvent* event) {
    showIfPendingInSight();
    QFrame::resizeEvent(event);
}

bool cMiniDisp::eventFilter(QObject* watched, QEvent* event) {
    // Sent before the widgets moved into sight are painted.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) showIfPendingInSight();
    // The base class's answer is returned so that the event still reaches the watched widget;
    // returning true would swallow its moves and resizes.
    return QFrame::eventFilter(watched, event);
}

// Has to cover whatever showRanges() reads: the settings, the three units and the last alarm. A
// new input there that is missing here would leave an old text on the screen.
bool cMiniDisp::sShownState::sameRangesAs(const sShownState& other) const {
    return sameSettingsWithoutNames(snapshot.data, other.snapshot.data) && qUnit == other.qUnit &&
           pUnit == other.pUnit && tUnit == other.tUnit && alarmCount == other.alarmCount &&
           alarmDate == other.alarmDate && alarmTime == other.alarmTime;
}

bool cMiniDisp::sShownState::sameReadingAs(const sShownState& other) const {
    // Of the six readings the display shows only CH0, one in six of those
    // that come in; compared as bytes, a missing reading included.
    return std::memcmp(&snapshot.data.channels[CHANNEL_CH0], &other.snapshot.data.channels[CHANNEL_CH0],
                       sizeof(float)) == 0;
}

// The total is compared as bytes because a NaN is never equal to itself: with == it would force a
// redraw on each update().
bool cMiniDisp::sShownState::sameAs(const sShownState& other) const {
    return sameRangesAs(other) && sameReadingAs(other) &&
           snapshot.serialNumber == other.snapshot.serialNumber &&
           snapshot.address == other.snapshot.address && snapshot.tag == other.snapshot.tag &&
           alarm == other.alarm && logToFile == other.logToFile && second == other.second &&
           std::memcmp(&totalVolume, &other.totalVolume, sizeof totalVolume) == 0 &&
           showTotal == other.showTotal;
}

// Draws shown in three parts: the clock part on a new second, the ranges and the reading when
// their data changed. An alarm that comes in the middle of a second therefore shows from the next
// one.
void cMiniDisp::showState() {
    // Ranges, units and the last alarm change seldom; CH0 about once a
    // second. Texts are worked out only for what changed.
    const bool rangesShown = onScreenValid && shown.sameRangesAs(onScreen);
    // The reading counts as shown only if the ranges are too, because its texts also depend on the
    // units and coefficients.
    const bool readingShown = rangesShown && shown.sameReadingAs(onScreen);
    shownPending = false;
    // Must come after the two comparisons above; copied earlier, the state would be compared with
    // itself and nothing would be redrawn.
    onScreen = shown;
    onScreenValid = true;
    const sTransmitterData& data = shown.snapshot.data;
    const std::uint8_t currentMode = data.mode();
    const bool dpMode = currentMode == MODE_DP;
    const bool gasMode = currentMode == MODE_GAS_FLOW_ABS || currentMode == MODE_GAS_FLOW_NORM;
    const bool hasAlarmRows = data.type == 1;

    if (currentMode != lastMode) {
        showModeLook(dpMode, hasAlarmRows);
        lastMode = currentMode;
        // New colours replace the blink colours of the number and the bar.
        blinkPaletteKey = 0;
    }

    const int second = shown.second;
    if (second != lastSecond) {
        lastSecond = second;
        const bool alarmOnNow = shown.alarm;
        // Lit on even seconds: with the alarm on, second 10 is red with the alarm text and second
        // 11 is normal with the tag.
        const bool lit = alarmOnNow && lastSecond % 2 == 0;
        // The normal colours come from the display's own palette, not from the labels', which may
        // still hold the red of the last blink.
        const QPalette own = palette();
        // Setting a palette causes repaints, so it is done when the blink flips or the display's
        // palette has changed. A key reset to 0 forces it.
        if (blinkPaletteKey != own.cacheKey() || blinkPaletteLit != lit) {
            valueFrame->setAlarm(lit);
            QPalette pal = own;
            // The disabled group is left alone, so a greyed display stays grey during an alarm.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(group, QPalette::Text, lit ? alarmRed : own.color(group, QPalette::Text));
                pal.setColor(group, QPalette::ButtonText, lit ? alarmRed : own.color(group, QPalette::Text));
                pal.setColor(group, QPalette::WindowText,
                             lit ? alarmRed : own.color(group, QPalette::WindowText));
            }
            for (QWidget* w : {static_cast<QWidget*>(sn), static_cast<QWidget*>(alarmOn),
                               static_cast<QWidget*>(valueFrame), static_cast<QWidget*>(total)})
                w->setPalette(pal);
            blinkPaletteKey = own.cacheKey();
            blinkPaletteLit = lit;
        }
        if (alarmOnNow)
            showIcon(lastSecond % 2 == 0 ? alarmPixmap : onlinePixmap);
        else
            showIcon(shown.logToFile ? logPixmap : onlinePixmap);
        if (lit) {
            // An ON level above the OFF level means an alarm on rising values: ON 80 and OFF 70 is
            // high, ON 10 and OFF 20 is low.
            const bool high = derived::alarmOnLevel(data) > derived::alarmOffLevel(data);
            if (dpMode)
                sn->setText(high ? ::tr("HIGH DP ALARM") : ::tr("LOW DP ALARM"));
            else
                sn->setText(high ? ::tr("HIGH FLOW ALARM") : ::tr("LOW FLOW ALARM"));
        } else {
            sn->setText(QString::fromStdString(shown.snapshot.tag));
        }
        // The volume unit goes by the index of the unit in use: the pressure unit's in MODE_DP,
        // the flow unit's otherwise.
        const sUnit& volume = volumeUnit(dpMode ? shown.pUnit : shown.qUnit);
        total->setText(::tr("Total") + ": " + numberText(volume.fromBase(shown.totalVolume)) + " " +
                       volume.name);
        total->setVisible(shown.showTotal);
    }

    const float span = c(data, 91) - c(data, 90);
    const float maxFlow = data.type == 0 ? 100.0f : c(data, 110);
    if (!rangesShown) showRanges(dpMode, gasMode, span, maxFlow);
    // The colour of the current is built from the display's palette, so a palette change redraws
    // the reading even when CH0 is the same.
    if (!readingShown || currentPaletteKey != palette().cacheKey()) showReading(dpMode, span, maxFlow);
}

// Writes the texts that depend on settings and units alone. span and maxFlow come from
// showState(), so that both show methods work with the same figures.
void cMiniDisp::showRanges(bool dpMode, bool gasMode, float span, float maxFlow) {
    const sTransmitterData& data = shown.snapshot.data;
    const sUnit& uq = flowUnit(shown.qUnit);
    const sUnit& up = pressureUnit(shown.pUnit);
    const sUnit& ut = temperatureUnit(shown.tUnit);
    if (data.type == 1) {
        if (dpMode) {
            alarmOn->setText(numberText(up.fromBase(derived::alarmOnLevel(data))) + " " + up.name);
            alarmOff->setText(numberText(up.fromBase(derived::alarmOffLevel(data))) + " " + up.name);
        } else if (gasMode) {
            // Reference pressure and temperature, each in its own unit.
            alarmOn->setText(withUnit(c(data, 106), up));
            alarmOff->setText(withUnit(c(data, 105) - KELVIN_OFFSET, ut));
        } else {
            // The level is scaled from the signal range to flow. With coefficient 90 at 1, a span
            // of 4, coefficient 110 at 200 and coefficient 72 at 4, it is (4 - 1) / 4 * 200 = 150.
            alarmOn->setText(withUnit((c(data, 72) - c(data, 90)) / span * c(data, 110), uq));
            alarmOff->setText(withUnit((c(data, 73) - c(data, 90)) / span * c(data, 110), uq));
        }
        if (shown.alarmCount == 0)
            lastAlarm->setText("--");
        else
            lastAlarm->setText(QLocale::system().toString(shown.alarmDate, QLocale::ShortFormat) + " " +
                               shown.alarmTime.toString("hh:mm:ss"));
    }

    Qmax->setText(withUnit(maxFlow, uq));
    setRowVisible(QmaxLabel, Qmax, !dpMode);

    // With a span of 10 and coefficient 71 at 2, MODE_DP gives 10 / 2 = 5, or coefficient 81 for
    // type 0; the other modes square the quotient and give 25.
    float dpMax;
    if (dpMode)
        dpMax = data.type != 0 ? span / c(data, 71) : c(data, 81);
    else
        dpMax = (span / c(data, 71)) * (span / c(data, 71));
    DPmax->setText(withUnit(dpMax, up));
    PsRange->setText(withUnit(c(data, 81), up));
    // The limits are fixed at -10 and 80 degrees Celsius and only converted: a Fahrenheit unit
    // shows 14..176.
    Trange->setText(numberText(ut.fromBase(-10.0f)) + ".." + numberText(ut.fromBase(80.0f)) + " " + ut.name);
    mode->setText(modeName(data.mode()));
}

// Derives two things from the one CH0 reading: the output current, over the range of coefficients
// 92 and 93, and the framed value, over that of 90 and 91. The two ranges may differ, so neither
// can be worked out from the other.
void cMiniDisp::showReading(bool dpMode, float span, float maxFlow) {
    const sTransmitterData& data = shown.snapshot.data;
    const sUnit& uq = flowUnit(shown.qUnit);
    const sUnit& up = pressureUnit(shown.pUnit);
    const float ch0 = data.channels[CHANNEL_CH0];
    // Brings the range ends to the scale of CH0 by undoing an offset (68) and a gain (69). With 0
    // and 2, ends of 2 and 10 become 1 and 5; a CH0 of 3 lies halfway, and between 4 and 20 mA
    // that gives 12.
    const float lo = (c(data, 92) - c(data, 68)) / c(data, 69);
    const float hi = (c(data, 93) - c(data, 68)) / c(data, 69);
    const float fraction = (ch0 - lo) / (hi - lo);
    float current = c(data, 94) + (c(data, 95) - c(data, 94)) * fraction;
    const bool currentKnown = std::isfinite(current);
    // A missing value or an empty range makes the current NaN or infinite. Without this test an
    // infinity would be clamped to a limit and shown as if it were a real current.
    if (currentKnown) {
        if (current <= 3.7f)
            current = 3.7f;
        else if (current >= 21.0f)
            current = 21.0f;
    }
    // The margin of 0.001 keeps rounding at exactly 4 or 20 mA from turning the text red. The
    // clamped ends, 3.7 and 21, do count as out of range.
    const bool outOfRange = !currentKnown || current < 3.999f || current > 20.001f;
    if (currentPaletteKey != palette().cacheKey() || currentPaletteAlarm != outOfRange) {
        QPalette currentPalette = palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            currentPalette.setColor(group, QPalette::WindowText,
                                    outOfRange ? alarmRed : QColor(Qt::darkGreen));
        mA->setPalette(currentPalette);
        // The key kept is that of the display's palette, not of the changed copy, since it is the
        // display's that the next call compares with.
        currentPaletteKey = palette().cacheKey();
        currentPaletteAlarm = outOfRange;
    }
    mA->setText(currentKnown ? QString::asprintf("%.02f mA", double(current)) : valuedisplay::noValueText());

    // With coefficient 90 at 1, a span of 4 and CH0 at 3 the ratio is 0.5. At 200 for coefficient
    // 110 the flow is 100; in MODE_DP the span cancels out, leaving (3 - 1) / 2 = 1 for a
    // coefficient 71 of 2.
    const float ratio = (ch0 - c(data, 90)) / span;
    if (dpMode)
        valueFrame->setValue(double(up.fromBase(ratio * span / c(data, 71))), up.fromBase(c(data, 80)),
                             up.fromBase(c(data, 81)), QString());
    else
        valueFrame->setValue(double(uq.fromBase(ratio * c(data, 110))), 0.0f, uq.fromBase(maxFlow),
                             QString());
}
