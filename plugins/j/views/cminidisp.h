#pragma once
// cMiniDisp: the compact display of one J-series transmitter in the display
// form's list: status icon, name, totaliser, information and output-signal
// boxes and the framed main value.

#include "j3snapshot.h"
#include "steadylabel.h"

#include <QDate>
#include <QFrame>
#include <QPixmap>
#include <QStringList>
#include <QTime>

#include <functional>

class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class cDispFrame;
class cJ3ui;

class cMiniDisp : public QFrame {
    Q_OBJECT

  public:
    cMiniDisp(QWidget* parent, cJ3ui* transmitter);
    ~cMiniDisp() override;

    void mkGui();
    void clearValues();
    void retranslate();
    // The periodic refresh from the transmitter's state.
    void update();
    // The alarm rows shown or hidden, the value colours of the mode.
    void showModeLook(bool dpMode, bool alarmRows);

    QHBoxLayout* miniItemViewHL = nullptr;
    QLabel* icon = nullptr;
    QVBoxLayout* infoVL = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* sn = nullptr;
    QHBoxLayout* hl = nullptr;
    QGroupBox* infoGroupBox = nullptr;
    QFormLayout* infoFormLayout = nullptr;
    QLabel* modeLabel = nullptr;
    QLabel* mode = nullptr;
    QGroupBox* outputSignalsBox = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* mAlabel = nullptr;
    cSteadyLabel* mA = nullptr;
    QLabel* alarmOnLabel = nullptr;
    QHBoxLayout* hl_sw = nullptr;
    QLabel* alarmOn = nullptr;
    QLabel* alarmOffLabel = nullptr;
    QLabel* alarmOff = nullptr;
    QVBoxLayout* miniDispVL = nullptr;
    QLabel* total = nullptr;
    cDispFrame* valueFrame = nullptr;
    QPixmap offlinePixmap;
    QPixmap onlinePixmap;
    QPixmap alarmPixmap;
    QPixmap logPixmap;
    QLabel* QmaxLabel = nullptr;
    QLabel* Qmax = nullptr;
    QLabel* DPmaxLabel = nullptr;
    QLabel* DPmax = nullptr;
    QLabel* PsRangeLabel = nullptr;
    QLabel* PsRange = nullptr;
    QLabel* TrangeLabel = nullptr;
    QLabel* Trange = nullptr;
    QLabel* emptyLabel = nullptr;
    QLabel* lastAlarmLabel = nullptr;
    QLabel* lastAlarm = nullptr;
    cJ3ui* transmitter = nullptr;
    QStringList flowUnitNames;
    QStringList pressureUnitNames;
    bool showTotal = false;

    // Per display, so that every display blinks and follows its mode alone.
    unsigned char lastMode = 255;
    int lastSecond = -1;

    // The second of the wall clock; tests set it to step the blinking.
    std::function<int()> currentSecond;

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Moves and resizes of the widgets around it, which may scroll it into
    // sight.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What a refresh shows, as the transmitter stood at that refresh. A
    // display out of sight (hidden, or scrolled out of the list's view)
    // shows the state of the last refresh when it comes into sight.
    struct sShownState {
        sJ3Snapshot snapshot;
        std::uint8_t qUnit = 0;
        std::uint8_t pUnit = 0;
        std::uint8_t tUnit = 0;
        bool alarm = false;
        bool logToFile = false;
        int second = 0;
        float totalVolume = 0;
        bool showTotal = false;
        std::uint8_t alarmCount = 0;
        QDate alarmDate;
        QTime alarmTime;
        bool sameAs(const sShownState& other) const;
        // What the information box and the alarm rows show.
        bool sameRangesAs(const sShownState& other) const;
        // What the current and the main value show, besides the ranges.
        bool sameReadingAs(const sShownState& other) const;
    };
    sShownState shown;
    bool shownPending = false;
    // What the labels show now; a refresh that would show the same again
    // touches no widget.
    sShownState onScreen;
    bool onScreenValid = false;
    // The blink state and the display's own palette that the blink colours
    // were last set for (key 0: set them at the next second); likewise the
    // colour of the current. Setting a palette again costs a comparison of
    // every colour in it.
    qint64 blinkPaletteKey = 0;
    bool blinkPaletteLit = false;
    qint64 currentPaletteKey = 0;
    bool currentPaletteAlarm = false;
    // The status picture on screen, by its cache key.
    qint64 shownIconKey = 0;

    // Shown and not wholly clipped away by the widgets around it, such as
    // the scroll area of the list: only a display in sight is refreshed.
    bool inSight() const;
    void showIfPendingInSight();
    void showState();
    void showRanges(bool dpMode, bool gasMode, float span, float maxFlow);
    void showReading(bool dpMode, float span, float maxFlow);
    void showIcon(const QPixmap& picture);
};
