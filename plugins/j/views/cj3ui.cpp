#include "cj3ui.h"

#include "cj3plugin.h"
#include "derivedvalues.h"
#include "diag.h"
#include "transmittersettings.h"
#include "ui_info.h"
#include "ui_setup.h"
#include "units.h"
#include "valuedisplayhelpers.h"

#include <cmath>

cJ3ui::cJ3ui(cJ3plugin* plugin, cMainWindow* host, Ui_display* displayForm, Ui_info* infoForm,
             Ui_setup* setupForm, unsigned char address, const char* portName)
    : cJ3(plugin, host, address, portName, "J 000000"), plugin(plugin), displayForm(displayForm),
      infoForm(infoForm), setupForm(setupForm) {}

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
    if (!plugin || !setupForm) return;
    // The plug-in's setting slots are private to it: they are reached by
    // their meta-object names.
    struct sLink {
        QObject* sender;
        const char* signal;
        const char* slot;
    };
    const Ui_setup* ui = setupForm;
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
            QObject::connect(link.sender, link.signal, plugin, link.slot, Qt::UniqueConnection);
        else
            QObject::disconnect(link.sender, link.signal, plugin, link.slot);
    }
}

void cJ3ui::readGuiSettingsFromPC() {
    diag::print(output(), "%s: Reading transmitter GUI settings from PC\n", tag().c_str());
}

void cJ3ui::writeGuiSettingsToPC() {
    diag::print(output(), "cJ3ui '%s': Writing transmitter GUI settings to PC\n", tag().c_str());
}

using valuedisplay::numberText;

void cJ3ui::updateInfo() {
    if (!infoForm) return;
    refreshSnapshot(*this, infoSnapshot);
    Ui_info* ui = infoForm;
    if (!infoSnapshot.valid) {
        for (QLabel* label : {ui->SN, ui->Class, ui->version, ui->Qmax, ui->DPmax, ui->Prange, ui->Trange,
                              ui->MBid, ui->port, ui->mode})
            label->setText("--");
        return;
    }
    const sTransmitterData& data = infoSnapshot.data;
    const sUnit& uq = flowUnit(qUnit);
    const sUnit& up = pressureUnit(pUnit);
    const sUnit& ut = temperatureUnit(tUnit);
    const std::uint8_t currentMode = data.mode();

    ui->SN->setText(QString::asprintf("%06u", unsigned(infoSnapshot.serialNumber)));
    ui->Class->setText(QString::asprintf("%d.%02d", data.deviceClass, data.group));
    ui->version->setText(QString::asprintf("%d.%02d", data.version >> 8, data.version & 0xFF));
    const float maxFlow = data.type != 0 ? coefficientValue(data, 110) : 100.0f;
    ui->Qmax->setText(numberText(uq.fromBase(maxFlow)) + " " + uq.name);
    ui->DPmax->setText(numberText(up.fromBase(derived::fullScale(data))) + " " + up.name);
    ui->Prange->setText(numberText(up.fromBase(coefficientValue(data, 80))) + ".." +
                        numberText(up.fromBase(coefficientValue(data, 81))) + " " + up.name);
    ui->Trange->setText(numberText(ut.fromBase(-10.0f)) + ".." + numberText(ut.fromBase(80.0f)) + " " +
                        ut.name);
    ui->MBid->setText(QString::asprintf("%03d", infoSnapshot.address));
    ui->port->setText(infoSnapshot.portName.isEmpty() ? QStringLiteral("--") : infoSnapshot.portName);
    ui->mode->setText(::modeName(currentMode));
    const bool showMaxFlow = currentMode != MODE_DP;
    ui->QmaxLabel->setVisible(showMaxFlow);
    ui->Qmax->setVisible(showMaxFlow);
}

void cJ3ui::onUpdateGUI() {}
