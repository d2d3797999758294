#include "cj3ui.h"

#include "cj3plugin.h"
#include "diag.h"
#include "ui_setup.h"

cJ3ui::cJ3ui(cJ3plugin* plugin, cMainWindow* host, Ui_display* display, Ui_info* info, Ui_setup* setup,
             unsigned char busAddress, const char* portName)
    : cJ3(plugin, host, busAddress, portName, "J 000000"), owner(plugin), uiDisplay(display), uiInfo(info),
      uiSetup(setup) {}

cJ3ui::~cJ3ui() {
    stopAndWait();
    diag::print(output(), "cJ3ui '%s': Destroyed\n", tag().c_str());
}

void cJ3ui::connectSignals(bool connect) {
    (void)connect;
}

void cJ3ui::connectCfgGuiSignals(bool connect) {
    diag::print(output(), "cJ3ui '%s': %s cfg GUI signals\n", tag().c_str(),
                connect ? "Connecting" : "Disconnecting");
    if (!owner || !uiSetup) return;
    // The plug-in's setting slots are private to it: they are reached by
    // their meta-object names.
    struct sLink {
        QObject* sender;
        const char* signal;
        const char* slot;
    };
    const Ui_setup* ui = uiSetup;
    const sLink links[] = {
        {ui->Qmax, SIGNAL(valueChanged(double)), SLOT(onQmaxChanged(double))},
        {ui->DPmax, SIGNAL(valueChanged(double)), SLOT(onDPmaxChanged(double))},
        {ui->dropOut, SIGNAL(valueChanged(double)), SLOT(onDropOutChanged(double))},
        {ui->mA4, SIGNAL(valueChanged(double)), SLOT(on4mAchanged(double))},
        {ui->mA20, SIGNAL(valueChanged(double)), SLOT(on20mAchanged(double))},
        {ui->AlarmON, SIGNAL(valueChanged(double)), SLOT(onAlarmONchanged(double))},
        {ui->alarmOFF, SIGNAL(valueChanged(double)), SLOT(onAlarmOFFchanged(double))},
        {ui->filter, SIGNAL(currentIndexChanged(int)), SLOT(onFilterChanged(int))},
        {ui->filter, SIGNAL(currentIndexChanged(int)), SLOT(onLPfilterChanged(int))},
        {ui->P1P2toFactoryDefaults, SIGNAL(clicked()), SLOT(onResetP2FactoryDefaults())},
        {ui->zeroP1P2, SIGNAL(clicked()), SLOT(onZeroP1P2())},
        {ui->factoryDefaults, SIGNAL(toggled(bool)), SLOT(onFactoryDefaultsToggled(bool))},
        {ui->cusomDefaults, SIGNAL(toggled(bool)), SLOT(onCustomDefaultsToggled(bool))},
        {ui->tag, SIGNAL(textChanged(QString)), SLOT(onTagChanged(QString))},
        {ui->NTP, SIGNAL(clicked(bool)), SLOT(onNTPclicked(bool))},
        {ui->STP, SIGNAL(clicked(bool)), SLOT(onSTPclicked(bool))},
        {ui->CTP, SIGNAL(clicked(bool)), SLOT(onCTPclicked(bool))},
    };
    for (const sLink& link : links) {
        if (connect)
            QObject::connect(link.sender, link.signal, owner, link.slot, Qt::UniqueConnection);
        else
            QObject::disconnect(link.sender, link.signal, owner, link.slot);
    }
}

void cJ3ui::readGuiSettingsFromPC() {
    diag::print(output(), "%s: Reading transmitter GUI settings from PC\n", tag().c_str());
}

void cJ3ui::writeGuiSettingsToPC() {
    diag::print(output(), "cJ3ui '%s': Writing transmitter GUI settings to PC\n", tag().c_str());
}
