#pragma once
// cJ3ui: the view of one J-series transmitter. It is the transmitter device
// itself, with the widgets that show it and the setup-page connections that
// edit it. The plug-in keeps the views in its transmitter list.

#include "cj3.h"
#include "j3snapshot.h"

#include <QObject>

class QWidget;
class cJ3plugin;
class cMainWindow;
class Ui_display;
class Ui_info;
class Ui_setup;

class cJ3ui : public cJ3 {
    Q_OBJECT

  public:
    cJ3ui(cJ3plugin* plugin, cMainWindow* host, Ui_display* display, Ui_info* info, Ui_setup* setup,
          unsigned char busAddress, const char* portName);
    ~cJ3ui() override;

    // The view's own widgets to its own slots.
    void connectSignals(bool connect);
    // The setup page's edit widgets to the plug-in's setting slots.
    void connectCfgGuiSignals(bool connect);
    void readGuiSettingsFromPC();
    void writeGuiSettingsToPC();
    // Fills the plug-in's information form for this transmitter.
    void updateInfo();

    cJ3plugin* owner = nullptr;
    Ui_display* uiDisplay = nullptr;
    Ui_info* uiInfo = nullptr;
    Ui_setup* uiSetup = nullptr;
    // The compact display in the display form's list and the detailed one
    // shown for the selected transmitter; none until the displays are made.
    QWidget* miniDisp = nullptr;
    QWidget* detailDisp = nullptr;
    // Set only for the view of the transmitter selected in the host's tree.
    unsigned char isSelected = 0;
    // The information form's copy of the transmitter's block.
    sJ3Snapshot infoSnapshot;

  signals:
    void updateGUIsignal();
};
