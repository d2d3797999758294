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

QString cJ3plugin::autoLoadIdText(const QString& stored) {
    bool number = false;
    const int id = stored.toInt(&number, 10);
    if (!number || id < 1 || id > 255) return QString();
    return QString::asprintf("%03u", unsigned(id));
}

void cJ3plugin::saveSettings() {
    const QByteArray pluginName = name.toUtf8();
    if (!settingsRead) {
        diag::print(stdout, "%s plugin: Plugin settings not read yet: nothing saved\n",
                    pluginName.constData());
        return;
    }
    diag::print(stdout, "%s plugin: Saving plugin settings\n", pluginName.constData());
    QSettings store(cTransmitterSettingsStore::organisationName(),
                    cTransmitterSettingsStore::applicationName(name));
    store.beginGroup(groupKey);
    store.setValue(logDirectoryKey, uiSetup->logDirPath->text());

    // The port name is the view's own text: its port object may be closed already.
    QStringList ids;
    QStringList ports;
    const int children = treeItem->childCount();
    for (int i = 0; i < children && i < transmitters.size(); ++i) {
        ids << treeItem->child(i)->text(2);
        ports << transmitters[i]->portName;
    }
    // The program may end while the start-up load runs: what it has not
    // loaded yet stays listed for the next start.
    const auto listed = [&ids, &ports](const QString& idText, const QString& port) {
        for (int i = 0; i < ids.size(); ++i)
            if (ids[i] == idText && ports[i] == port) return true;
        return false;
    };
    for (int k = 0; k < autoLoadIDs.size() && k < autoLoadPorts.size(); ++k) {
        const QString idText = autoLoadIdText(autoLoadIDs[k]);
        if (idText.isEmpty() || listed(idText, autoLoadPorts[k])) continue;
        ids << idText;
        ports << autoLoadPorts[k];
    }
    store.setValue(autoLoadIdKey, ids.join(separator));
    store.setValue(autoLoadPortKey, ports.join(separator));
    store.endGroup();
    store.sync();
    diag::print(stdout, "%s plugin: Plugin settings saved  \n", pluginName.constData());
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
    settingsRead = true;
}
