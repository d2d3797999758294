// The plug-in's own settings: the log folder and the transmitters to load
// at start-up (bus addresses and ports, paired by position).

#include "cj3plugin.h"

#include "cj3ui.h"
#include "diag.h"
#include "transmittersettings.h"
#include "ui_setup.h"

#include <QSettings>
#include <QTreeWidgetItem>

namespace {
const QString groupKey = QStringLiteral("SETTINGS");
const QString logDirectoryKey = QStringLiteral("Log directory path");
const QString autoLoadIdKey = QStringLiteral("Auto load ID");
const QString autoLoadPortKey = QStringLiteral("Auto load serial ports");
const QString separator = QStringLiteral(":");
} // namespace

void cJ3plugin::saveSettings() {
    diag::print(stdout, "%s plugin: Saving plugin settings\n", name.toUtf8().constData());
    QSettings store(cTransmitterSettingsStore::organisationName(),
                    cTransmitterSettingsStore::applicationName(name));
    store.beginGroup(groupKey);
    store.setValue(logDirectoryKey, uiSetup->logDirPath->text());

    // The port name is the view's own text: its port object may be closed already.
    QString ids;
    QString ports;
    const int children = treeItem->childCount();
    for (int i = 0; i < children && i < transmitters.size(); ++i) {
        ids += treeItem->child(i)->text(2);
        ports += transmitters[i]->portName;
        if (i != children - 1) {
            ids += separator;
            ports += separator;
        }
    }
    store.setValue(autoLoadIdKey, ids);
    store.setValue(autoLoadPortKey, ports);
    store.endGroup();
    store.sync();
    diag::print(stdout, "%s plugin: Plugin settings saved  \n", name.toUtf8().constData());
}

void cJ3plugin::loadSettings() {
    diag::print(stdout, "%s plugin: Loading plugin settings\n", name.toUtf8().constData());
    QSettings store(cTransmitterSettingsStore::organisationName(),
                    cTransmitterSettingsStore::applicationName(name));
    store.beginGroup(groupKey);
    uiSetup->logDirPath->setText(store.value(logDirectoryKey, QStringLiteral("--")).toString());
    autoLoadIDs = store.value(autoLoadIdKey, QString()).toString().split(separator, Qt::KeepEmptyParts);
    autoLoadPorts = store.value(autoLoadPortKey, QString()).toString().split(separator, Qt::KeepEmptyParts);
    store.endGroup();
}
