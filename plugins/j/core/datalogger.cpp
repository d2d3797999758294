// The data logger: one text file per transmitter in the plug-in's log folder,
// and the plug-in page of the setup with the logger's table and the folder.
#include "cj3plugin.h"

#include "cj3ui.h"
#include "diag.h"
#include "ui_setup.h"

#include <QFileInfo>
#include <QLabel>

#include <cstdio>

void cJ3plugin::closeDataLog(cJ3ui* transmitter) {
    if (!transmitter || !transmitter->logFile) return;
    std::fclose(transmitter->logFile);
    transmitter->logFile = nullptr;
    const QString path =
        QFileInfo(uiSetup->logDirPath->text() + "/" + QString::fromStdString(transmitter->tag()) + ".txt")
            .absoluteFilePath();
    diag::print(outStream(), "%s plugin: Closed data log file '%s'\n", name.toUtf8().constData(),
                path.toUtf8().constData());
}

void cJ3plugin::loggerTimerTimeout() {}
void cJ3plugin::enterSetup() {}
void cJ3plugin::addLogTableRow(cJ3ui*, int) {}
void cJ3plugin::clearLogTable(int) {}
void cJ3plugin::onChLogDir() {}
void cJ3plugin::onLogSelected(bool) {}
void cJ3plugin::onLogIntervalChanged(int) {}
