#pragma once
// cJ3ui: the view of one J-series transmitter. It is the transmitter device
// itself, with the compact and detailed displays that show it, the time-frame
// table of its plots and the slots that the displays and the plug-in's setup
// page drive. The plug-in keeps the views in its transmitter list.

#include "cj3.h"
#include "infotexts.h"
#include "j3snapshot.h"
#include "viewsettings.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <cstdint>

class cDetailDisp;
class cJ3plugin;
class cMainWindow;
class cMiniDisp;
class Ui_display;
class Ui_info;
class Ui_setup;

class cJ3ui : public cJ3 {
    Q_OBJECT

  public:
    cJ3ui(cJ3plugin* plugin, cMainWindow* host, Ui_display* displayForm, Ui_info* infoForm,
          Ui_setup* setupForm, unsigned char address, const char* portName);
    ~cJ3ui() override;

    // The view's own widgets to its own slots (and, while selected, the
    // setup page). Code that sets those widgets itself brackets the change
    // with false ... true so that only the user's changes reach the slots.
    void connectSignals(bool connect);
    // Takes both displays out of the display form and deletes them; the
    // pointers are cleared first, so nothing is deleted twice.
    void removeDisplays();
    // The setup page's edit widgets to the view's unit slots and the
    // plug-in's setting slots.
    void connectCfgGuiSignals(bool connect);
    void readGuiSettingsFromPC();
    void writeGuiSettingsToPC();
    // Sets the keys of `store` that differ from the view settings, unless
    // those were never read for the transmitter; true when it set any.
    // `held` (when given) tells whether the store holds them now (a view
    // without displays, or never read for its transmitter, has none).
    bool putGuiSettingsToPC(QSettings& store, bool* held = nullptr);
    // Fills the plug-in's information form for this transmitter: where it
    // is looked for at once, what its transmitter tells once it has told it.
    void updateInfo();
    // "--" in every value of the information form.
    static void showNoInfo(Ui_info* form);
    // The transmitter as this view knows it: read under its lock, or, while
    // the lock is busy, as read last. What the plug-in shows in the tree,
    // stores and removes is this; `current` (when given) tells whether it
    // was read now. GUI thread.
    sTransmitterIdentity knownIdentity(bool* current = nullptr);

    cJ3plugin* plugin = nullptr;
    Ui_display* displayForm = nullptr;
    Ui_info* infoForm = nullptr;
    Ui_setup* setupForm = nullptr;
    // Tells this view from every other made in this run, also from one made
    // later at the same place in memory.
    const std::uint64_t viewNumber;
    cMiniDisp* miniDisp = nullptr;
    cDetailDisp* detailDisp = nullptr;
    // Index = item index of the four time-frame boxes.
    QStringList timeFrameNames;
    QStringList timeFrameUnits;
    QVector<std::int32_t> timeFrameSamples;
    QVector<std::int32_t> timeFrameUnitMs;
    // The time frame the plots were last set to (-1: none yet); applying the
    // same one again keeps what they show.
    int appliedTimeFrame = -1;
    // The serial number whose view settings the widgets show; they are
    // written back under that one only (GUI thread).
    std::uint32_t guiSettingsSerial = 0;
    // The setup page shows output points (and alarm levels) in percent.
    bool procMode = true;
    bool prevProcMode = false;
    // The information form's copy of the transmitter's block.
    sJ3Snapshot infoSnapshot;
    cInfoTexts infoTexts;

  signals:
    void updateGUIsignal();

  private:
    sTransmitterIdentity lastKnownIdentity;

    // The setup form is the selected transmitter's page: the unit slots of
    // any other view leave it alone, whoever runs them.
    Ui_setup* ownSetupForm() const { return selected ? setupForm : nullptr; }

  private slots:
    void onCH0unitChange(int index);
    void onCH0unitChangeProc(int index);
    void onPunitChange(int index);
    void onPunitChangeProc(int index);
    void onTunitChange(int index);
    void onShowTotalizer(bool checked);
    void onResetTotalizer();
    void onCH0showAlarmON(bool checked);
    void onCH0showAlarmOFF(bool checked);
    void onCH0showMinMax(bool checked);
    void onTshowMinMax(bool checked);
    void onPshowMinMax(bool checked);
    void onPshowP1(bool checked);
    void onPshowP2(bool checked);
    void onDPshowAlarmON(bool checked);
    void onDPshowAlarmOFF(bool checked);
    void onDPshowMinMax(bool checked);
    void onTimeFrameIndexChanged(int index);
    void onTabChanged(int index);
    void onUpdateGUI();

    friend class cJ3plugin;
};
