#pragma once
// cDetailDisp: the detailed display of one J-series transmitter: the tab
// form with an overview of nine value boxes and one tab per channel, each
// with its value frame, time plot and output-signal texts.

#include "detailtabsform.h"
#include "j3snapshot.h"

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>

class cDataDisp;
class cDispFrame;
class cJ3ui;
class cPlot;

// The figures a refresh shows and plots, worked out from one state.
struct sDetailFigures {
    std::uint8_t mode = 0;
    bool dpMode = false;
    bool flowMode = false;
    float R = 0;
    float FQ = 0;
    float MAIN = 0;
    float p1 = 0;
    float p2 = 0;
    float fullScale = 0;
    float alarmOn = 0;
    float alarmOff = 0;
    float DPV = 0;
    float TAVG = 0;
    float DPON = 0;
    float DPOFF = 0;
    float D = 0;
    float TD = 0;
    float MA = 0;
    bool currentKnown = false;
};

class cDetailDisp : public QWidget {
    Q_OBJECT

  public:
    cDetailDisp(QWidget* parent, cJ3ui* transmitter);
    ~cDetailDisp() override;

    // Its least size: the window grows for what a view would like, and
    // grows for a transmitter's only as far as it needs, as it always did.
    QSize sizeHint() const override;

    // The periodic refresh from the transmitter's state.
    void update();
    void updateAlarmLines();
    void clearValues();
    void fillUnitBoxes();

    Ui_detailTabs* ui = nullptr;
    cDispFrame* CH0disp = nullptr;
    cDispFrame* DPdisp = nullptr;
    cDispFrame* Tdisp = nullptr;
    cDispFrame* P1disp = nullptr;
    cDispFrame* P2disp = nullptr;
    cPlot* CH0plot = nullptr;
    cPlot* DPplot = nullptr;
    cPlot* Tplot = nullptr;
    cPlot* Pplot = nullptr;
    cJ3ui* transmitter = nullptr;
    cDataDisp* P1box = nullptr;
    cDataDisp* P2box = nullptr;
    cDataDisp* DPbox = nullptr;
    cDataDisp* Tbox = nullptr;
    cDataDisp* CH0box = nullptr;
    cDataDisp* analogOutBox = nullptr;
    cDataDisp* turndownBox = nullptr;
    cDataDisp* minFlowBox = nullptr;
    cDataDisp* TPcoeffBox = nullptr;
    QStringList flowUnitList;
    QStringList pressureUnitList;
    QStringList volumeUnitList;
    QStringList temperatureUnitList;

    // Per display, so that every display blinks and follows its mode alone.
    unsigned char lastMode = 255;
    int lastBlinkSecond = -1;
    // The last consistent copy of the transmitter's block and tag.
    sJ3Snapshot snapshot;

    // The second of the wall clock; tests set it to step the blinking.
    std::function<int()> currentSecond;

    // Sample counts of CH0plot, DPplot, Tplot and Pplot; the time of a
    // sample is its count times the 100 ms tick. Wide enough for a run of
    // any length: 32 bits of milliseconds wrap after 49.7 days.
    std::uint64_t sampleCount[4] = {0, 0, 0, 0};

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What a refresh shows, as the transmitter stood at that refresh. A
    // display out of sight only feeds its plots; it shows the state of the
    // last refresh when it comes into sight.
    struct sShownState {
        sTransmitterData data{};
        // Worked out from `data` once, while it stays the same: the block
        // changes a few times a second, the refresh comes ten times.
        sDetailFigures figures;
        bool figuresValid = false;
        std::uint8_t qUnit = 0;
        std::uint8_t pUnit = 0;
        std::uint8_t tUnit = 0;
        bool alarm = false;
        int second = 0;
        float totalVolume = 0;
        std::uint8_t alarmCount = 0;
        QDate alarmDate;
        QTime alarmTime;
    };
    sShownState shown;
    bool shownPending = false;

    void showState();
    void feedPlot(int plotIndex, std::initializer_list<double> values, bool busy);
    void showAsText(cDataDisp* box, const QString& first, const QString& second);
};
