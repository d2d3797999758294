#pragma once
// A transmitter view on real forms, as the plug-in builds it: the display,
// information and setup forms, the view's compact and detailed displays, its
// time-frame tables and boxes, and the unit boxes filled for its mode. Parts
// that the view's constructor already made are taken as they are.

#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3ui.h"
#include "cminidisp.h"
#include "ui_display.h"
#include "ui_info.h"
#include "ui_setup.h"
#include "units.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <memory>

struct sTimeFrame {
    const char* label;
    const char* word;
    int samples;
    int unitMs;
};

inline const sTimeFrame timeFrames[15] = {
    {"10 s", "s", 100, 1000},        {"30 s", "s", 300, 1000},        {"1 min", "min", 600, 60000},
    {"2 min", "min", 1200, 60000},   {"5 min", "min", 3000, 60000},   {"10 min", "min", 6000, 60000},
    {"20 min", "min", 12000, 60000}, {"30 min", "min", 18000, 60000}, {"40 min", "min", 24000, 60000},
    {"50 min", "min", 30000, 60000}, {"1 h", "h", 36000, 3600000},    {"2 h", "h", 72000, 3600000},
    {"5 h", "h", 180000, 3600000},   {"10 h", "h", 360000, 3600000},  {"1 day", "day", 864000, 86400000},
};

template <typename Table> QStringList unitNames(const Table& table, bool percentFirst = false) {
    QStringList names;
    if (percentFirst) names << "%";
    for (const sUnit& unit : table)
        names << unit.name;
    return names;
}

inline void refill(QComboBox* box, const QStringList& entries, int current) {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(current);
}

class cViewOnForms {
  public:
    // The view is made by `make` with the three forms; then it gets its mode
    // and whatever a plug-in would have given it by now.
    template <typename Make> cViewOnForms(int mode, Make make) {
        displayForm.setupUi(&displayWidget);
        infoForm.setupUi(&infoWidget);
        setupForm.setupUi(&setupWidget);
        view = make(&displayForm, &infoForm, &setupForm);
        view->settings.data.setMode(static_cast<std::uint8_t>(mode));
        complete(mode);
    }
    // Displays that the fixture made go first: they use their view to the end.
    ~cViewOnForms() {
        if (ownDisplays) {
            delete view->miniDisp;
            delete view->detailDisp;
            view->miniDisp = nullptr;
            view->detailDisp = nullptr;
        }
        view.reset();
    }

    cJ3ui* operator->() const { return view.get(); }
    cJ3ui* get() const { return view.get(); }
    Ui_detailTabs* tabs() const { return view->detailDisp->ui; }
    // The detailed display where the user sees it: a refresh sets its texts.
    void bringDetailIntoSight() {
        displayWidget.show();
        displayForm.detailedView->show();
        view->detailDisp->show();
    }

    QWidget displayWidget;
    QWidget infoWidget;
    QWidget setupWidget;
    Ui_display displayForm;
    Ui_info infoForm;
    Ui_setup setupForm;

  private:
    void complete(int mode) {
        if (!view->detailDisp) {
            ownDisplays = true;
            view->miniDisp = new cMiniDisp(displayForm.miniViewWidget, view.get());
            view->detailDisp = new cDetailDisp(displayForm.detailedView, view.get());
        }
        if (view->timeFrameSamples.isEmpty()) {
            for (const sTimeFrame& frame : timeFrames) {
                view->timeFrameNames << QCoreApplication::translate("QObject", frame.label);
                view->timeFrameUnits << QCoreApplication::translate("QObject", frame.word);
                view->timeFrameSamples << frame.samples;
                view->timeFrameUnitMs << frame.unitMs;
            }
            for (QComboBox* box :
                 {tabs()->CH0TimeFrame, tabs()->DPtimeFrame, tabs()->TtimeFrame, tabs()->PtimeFrame})
                refill(box, view->timeFrameNames, 0);
        }
        // The unit boxes as the plug-in fills them once the mode is known.
        view->detailDisp->fillUnitBoxes();
        const bool dp = mode == MODE_DP;
        const QStringList ch0Units = dp ? unitNames(pressureUnits) : unitNames(flowUnits);
        refill(view->miniDisp->valueFrame->unit, ch0Units, 0);
        for (QComboBox* box : {setupForm.P1unit, setupForm.P2unit, setupForm.PmaxUnit, setupForm.DPunit,
                               setupForm.DropOutUnit})
            refill(box, unitNames(pressureUnits), 0);
        refill(setupForm.QmaxUnit, unitNames(flowUnits), 0);
        const QStringList percentFirst = dp ? unitNames(pressureUnits, true) : unitNames(flowUnits, true);
        refill(setupForm.mA4unit, percentFirst, 0);
        refill(setupForm.mA20unit, percentFirst, 0);
        const bool gas = mode == MODE_GAS_FLOW_ABS || mode == MODE_GAS_FLOW_NORM;
        refill(setupForm.alarmONunit, gas ? unitNames(pressureUnits) : percentFirst, 0);
        refill(setupForm.alarmOFFunit, gas ? unitNames(temperatureUnits) : percentFirst, 0);
    }

    std::unique_ptr<cJ3ui> view;
    bool ownDisplays = false;
};
