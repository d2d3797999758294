#pragma once
// The plug-in's display and setup forms on plain widgets, as the plug-in
// builds them, and views made on them for a transmitter in a given mode.

#include "cj3ui.h"
#include "j3block.h"
#include "jforms.h"

#include <QWidget>

#include <cstdint>
#include <memory>

struct ViewForms {
    QWidget displayWidget;
    QWidget infoWidget;
    QWidget setupWidget;
    Ui_display display;
    Ui_info info;
    Ui_setup setup;

    ViewForms() {
        display.setupUi(&displayWidget);
        info.setupUi(&infoWidget);
        setup.setupUi(&setupWidget);
    }

    std::unique_ptr<cJ3ui> makeView(int mode = 255, int type = 0, std::uint32_t serialNumber = 0) {
        auto view = std::make_unique<cJ3ui>(nullptr, nullptr, &display, &info, &setup, 3, "/dev/ttyUSB0");
        view->settings.data.setMode(std::uint8_t(mode));
        view->settings.data.type = std::uint8_t(type);
        view->settings.serialNumber = serialNumber;
        // As once its stored settings were read: it may write them back.
        view->pcSettingsSerial = serialNumber;
        view->guiSettingsSerial = serialNumber;
        return view;
    }
};
