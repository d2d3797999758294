#pragma once
// A reference transmitter for the display tests: a view whose block is
// filled by hand, online and past its initialisation.

#include "cj3ui.h"
#include "j3block.h"

#include <QString>
#include <QStringList>

#include <memory>

// "number=value number=value ..." into the block's coefficients.
inline void setCoefficients(sTransmitterData& data, const QString& list) {
    for (const QString& item : list.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(data, pair[0].toInt(), pair[1].toFloat());
    }
}

// CH0 = 5 of a 0..10 span, with an output of 4..20 mA over CH0 0..10 and
// switching levels 8 and 7.
inline std::unique_ptr<cJ3ui> makeTransmitter(int mode, int type) {
    auto view = std::make_unique<cJ3ui>(nullptr, nullptr, nullptr, nullptr, nullptr, 3, "/dev/ttyUSB0");
    sTransmitterData& data = view->settings.data;
    data.setMode(std::uint8_t(mode));
    data.type = std::uint8_t(type);
    setCoefficients(data, "68=0 69=1 71=1 72=8 73=7 80=0 81=10 90=0 91=10 92=0 93=10 94=4 95=20 "
                          "105=300 106=1.01325 110=100");
    data.channels[CHANNEL_CH0] = 5.0f;
    view->initialising = false;
    view->online = true;
    return view;
}
