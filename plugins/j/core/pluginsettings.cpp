// The plug-in's own settings: the log folder and the transmitters to load
// at start-up (bus addresses and ports, paired by position).

#include "cj3plugin.h"

#include "cj3ui.h"
#include "commandqueue.h"
#include "diag.h"
#include "settingsfilewrite.h"
#include "settingsretry.h"
#include "transmittersettings.h"
#include "ui_setup.h"
#include "userprompt.h"
#include "viewsettings.h"

#include <QSet>
#include <QSettings>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {
const QString groupKey = QStringLiteral("SETTINGS");
const QString logDirectoryKey = QStringLiteral("Log directory path");
const QString autoLoadIdKey = QStringLiteral("Auto load ID");
const QString autoLoadPortKey = QStringLiteral("Auto load serial ports");
const QString autoLoadUnconfirmedKey = QStringLiteral("Auto load unconfirmed ID");
const QString separator = QStringLiteral(":");
const QChar unconfirmedSeparator = QLatin1Char('/');
} // namespace

QString cJ3plugin::autoLoadIdText(const QString& stored) {
    bool number = false;
    const int id = stored.toInt(&number, 10);
    if (!number || id < 1 || id > 255) return QString();
    return QString::asprintf("%03u", unsigned(id));
}

QString cJ3plugin::unconfirmedAddressText(cJ3ui* view) {
    const std::uint8_t address = view->alternativeAddress;
    if (address == 0) return QString();
    // Without its serial number another transmitter there could be taken for it.
    const sTransmitterIdentity identity = view->knownIdentity();
    if (identity.serialNumber == 0) return QString();
    return QString::asprintf("%03u/%06u", unsigned(address), unsigned(identity.serialNumber));
}

bool cJ3plugin::readUnconfirmedAddress(const QString& text, std::uint8_t* address,
                                       std::uint32_t* serialNumber) {
    const QStringList parts = text.split(unconfirmedSeparator);
    if (parts.size() != 2) return false;
    bool addressRead = false;
    bool serialRead = false;
    const int a = parts[0].toInt(&addressRead, 10);
    const unsigned long serial = parts[1].toULong(&serialRead, 10);
    if (!addressRead || !serialRead || a < 1 || a >= NON_BUS_ADDRESS || serial == 0 || serial > 0xFFFFFFFFul)
        return false;
    *address = static_cast<std::uint8_t>(a);
    *serialNumber = static_cast<std::uint32_t>(serial);
    return true;
}

bool cJ3plugin::belongsStored(const cJ3ui* view, const sStoredTransmitter& entry) {
    return view->stored || entry.serialNumber != 0;
}

QVector<cJ3plugin::sStoredTransmitter> cJ3plugin::storedList(bool* current) {
    // Each as its view knows it. One added by hand is kept once it has told
    // its serial number; one the user removed is not, whatever its thread
    // still does.
    QVector<sStoredTransmitter> list;
    const auto add = [&list](const sStoredTransmitter& entry) {
        for (const sStoredTransmitter& listed : list)
            if (listed.idText == entry.idText && listed.port == entry.port) return;
        list.append(entry);
    };
    for (cJ3ui* view : transmitters) {
        bool read = true;
        const sStoredTransmitter entry = storedEntryOf(view, &read);
        if (current && !read) *current = false;
        if (!view->removed && belongsStored(view, entry)) add(entry);
    }
    // A transmitter on its way back has no view for the moment.
    for (const sStoredTransmitter& returning : returningTransmitters)
        if (!returning.removed) add(returning);
    // The program may end while the start-up load runs: what it has not
    // loaded yet stays listed for the next start. What it made a view of
    // is that view's, at its address now (it may have moved) or removed.
    QSet<int> loadedRanks;
    for (const cJ3ui* view : transmitters)
        if (view->stored) loadedRanks.insert(view->storedRank);
    for (int k = 0; k < autoLoadIDs.size() && k < autoLoadPorts.size(); ++k) {
        const QString idText = autoLoadIdText(autoLoadIDs[k]);
        sStoredTransmitter entry{idText, autoLoadPorts[k], autoLoadUnconfirmed.value(k)};
        entry.rank = autoLoadRanks.value(k, k);
        if (!idText.isEmpty() && !loadedRanks.contains(entry.rank)) add(entry);
    }
    // Adapters pulled and put back bring their transmitters back last: the
    // list keeps the operator's order all the same.
    std::stable_sort(list.begin(), list.end(), [](const sStoredTransmitter& a, const sStoredTransmitter& b) {
        return a.rank < b.rank;
    });
    return list;
}

void cJ3plugin::writeStoredList(QSettings& store, const QVector<sStoredTransmitter>& list) {
    QStringList ids;
    QStringList ports;
    QStringList unconfirmed;
    for (const sStoredTransmitter& entry : list) {
        ids << entry.idText;
        ports << entry.port;
        unconfirmed << entry.unconfirmed;
    }
    store.setValue(autoLoadIdKey, ids.join(separator));
    store.setValue(autoLoadPortKey, ports.join(separator));
    // Only while a change of address waits to be confirmed.
    if (unconfirmed.join(QString()).isEmpty())
        store.remove(autoLoadUnconfirmedKey);
    else
        store.setValue(autoLoadUnconfirmedKey, unconfirmed.join(separator));
}

QStringList cJ3plugin::storedListLines(const QVector<sStoredTransmitter>& list) {
    QStringList lines;
    for (const sStoredTransmitter& entry : list)
        lines << entry.idText + separator + entry.port + separator + entry.unconfirmed;
    lines.sort();
    return lines;
}

void cJ3plugin::requestStoredListWrite() {
    if (storedListWriteQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { storeTransmitterList(); }, Qt::QueuedConnection);
}

bool cJ3plugin::storeTransmitterList(bool evenUnchanged, QString* reason) {
    storedListWriteQueued = false;
    if (!settingsRead) return true;
    bool current = true;
    const QVector<sStoredTransmitter> list = storedList(&current);
    // A view busy now counted as it was read last: it is asked again.
    if (!current) settingsRetry->later();
    const QStringList lines = storedListLines(list);
    const bool everything = rewriteAllSettings.exchange(false);
    // What a failed write left unwritten goes with this one.
    if (lines == storedListOnDisk && !settingsRetry->failing() && !everything && !evenUnchanged)
        return true;
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(name));
    QSettings& store = file.store();
    store.beginGroup(groupKey);
    if (everything) store.setValue(logDirectoryKey, uiSetup->logDirPath->text());
    writeStoredList(store, list);
    store.endGroup();
    // What a failed write set is not in the file: it is set again, as the
    // operator chose it.
    QStringList held{storedListLabel()};
    QVector<QPair<cJ3ui*, unsigned>> owed;
    // Those of views gone meanwhile first: a view of the same transmitter
    // holds what the operator chose since.
    QMap<QString, QVariant> goneViewsOwe;
    {
        std::lock_guard<std::mutex> guard(owedOfGoneViewsMutex);
        goneViewsOwe = owedOfGoneViews;
        held += owedLabelsOfGoneViews;
    }
    for (auto value = goneViewsOwe.cbegin(); value != goneViewsOwe.cend(); ++value)
        store.setValue(value.key(), value.value());
    if (settingsRetry->failing() || everything) held += putAllViewSettings(store, &owed);
    QString error;
    if (!file.write(&error)) {
        if (everything) rewriteAllSettings = true;
        if (lines != storedListOnDisk)
            settingsRetry->failed(storedListLabel(), storedListChange(list), file.fileName(), error);
        else
            settingsRetry->later();
        if (reason) *reason = error;
        return false;
    }
    storedListOnDisk = lines;
    settleOwedSettings(owed);
    {
        // Those kept since (a refused write of a view that went meanwhile) stay.
        std::lock_guard<std::mutex> guard(owedOfGoneViewsMutex);
        for (auto value = goneViewsOwe.cbegin(); value != goneViewsOwe.cend(); ++value)
            if (owedOfGoneViews.value(value.key()) == value.value()) owedOfGoneViews.remove(value.key());
        if (owedOfGoneViews.isEmpty()) owedLabelsOfGoneViews.clear();
    }
    settingsRetry->written(file.fileName(), held);
    if (!everything && !file.keptAside().isEmpty()) writeAllSettingsAgain();
    // A view that owes its settings and was busy now is asked again.
    for (cJ3ui* view : transmitters)
        if (view->settingsOwed != 0 && !held.contains(settingsLabel(view->pcSettingsSerial)))
            settingsRetry->later();
    return true;
}

QString cJ3plugin::settingsLabel(std::uint32_t serialNumber) const {
    return trFormat("The settings of %s",
                    {name + QLatin1Char(' ') + cTransmitterSettingsStore::serialText(serialNumber)});
}

QStringList cJ3plugin::putAllViewSettings(QSettings& store, QVector<QPair<cJ3ui*, unsigned>>* owed) {
    QStringList held;
    for (cJ3ui* view : transmitters) {
        // Taken before the values: a write refused after them keeps its debt.
        const unsigned refused = view->settingsOwed;
        const std::uint32_t serialNumber = view->pcSettingsSerial;
        bool pcHeld = false;
        bool viewHeld = false;
        view->putSettingsToPC(store, &pcHeld);
        view->putGuiSettingsToPC(store, &viewHeld);
        if (!pcHeld || !viewHeld) continue;
        held << settingsLabel(serialNumber);
        if (refused != 0) owed->append({view, refused});
    }
    return held;
}

void cJ3plugin::keepOwedSettings(cJ3ui* view) {
    if (view->settingsOwed == 0) return;
    // A store that no file stands behind takes the view's keys.
    cSettingsFile scratch(QStringLiteral("/dev/null/owed"));
    bool pcHeld = false;
    bool viewHeld = false;
    view->putSettingsToPC(scratch.store(), &pcHeld);
    view->putGuiSettingsToPC(scratch.store(), &viewHeld);
    std::lock_guard<std::mutex> guard(owedOfGoneViewsMutex);
    for (const QString& key : scratch.store().allKeys())
        owedOfGoneViews.insert(key, scratch.store().value(key));
    if (pcHeld && viewHeld) owedLabelsOfGoneViews << settingsLabel(view->pcSettingsSerial);
}

void cJ3plugin::settleOwedSettings(const QVector<QPair<cJ3ui*, unsigned>>& owed) {
    for (const auto& entry : owed) {
        unsigned refused = entry.second;
        entry.first->settingsOwed.compare_exchange_strong(refused, 0);
    }
}

QString cJ3plugin::storedListLabel() {
    return ::tr("The stored transmitters");
}

QString cJ3plugin::storedListChange(const QVector<sStoredTransmitter>& list) const {
    // Lines of the file that the list no longer has, and entries the file
    // does not have yet; an entry and a line on the same port are one
    // transmitter whose address changed.
    QStringList gone = storedListOnDisk;
    QVector<sStoredTransmitter> added;
    for (const sStoredTransmitter& entry : list) {
        const QStringList line = storedListLines({entry});
        if (!gone.removeOne(line.first())) added.append(entry);
    }
    QStringList changes;
    for (const sStoredTransmitter& entry : added) {
        const QString who =
            entry.serialNumber != 0
                ? name + QLatin1Char(' ') + cTransmitterSettingsStore::serialText(entry.serialNumber)
                : ::tr("the transmitter");
        int before = -1;
        for (int k = 0; k < gone.size() && before < 0; ++k)
            if (gone[k].section(separator, 1, 1) == entry.port) before = k;
        const QString stored = before >= 0 ? gone.takeAt(before).section(separator, 0, 0) : QString();
        std::uint8_t unconfirmed = 0;
        std::uint32_t serialNumber = 0;
        if (readUnconfirmedAddress(entry.unconfirmed, &unconfirmed, &serialNumber))
            changes << trFormat(
                "%s at address %s or at its new address %s on %s",
                {who, entry.idText, autoLoadIdText(QString::number(unconfirmed)), entry.port});
        else if (!stored.isEmpty() && stored != entry.idText)
            changes << trFormat("%s at its new address %s on %s (stored: %s)",
                                {who, entry.idText, entry.port, stored});
        else
            changes << trFormat("%s at address %s on %s", {who, entry.idText, entry.port});
    }
    for (const QString& line : gone)
        changes << trFormat("the removal of the transmitter at address %s on %s",
                            {line.section(separator, 0, 0), line.section(separator, 1, 1)});
    return changes.join(QStringLiteral(", "));
}

void cJ3plugin::saveSettings() {
    const QByteArray pluginName = name.toUtf8();
    if (!settingsRead) {
        diag::print(stdout, "%s plugin: Plugin settings not read yet: nothing saved\n",
                    pluginName.constData());
        return;
    }
    diag::print(stdout, "%s plugin: Saving plugin settings\n", pluginName.constData());
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(name));
    QSettings& store = file.store();
    store.beginGroup(groupKey);
    store.setValue(logDirectoryKey, uiSetup->logDirPath->text());
    const QVector<sStoredTransmitter> list = storedList();
    writeStoredList(store, list);
    store.endGroup();
    QString error;
    // A save the disk refused is no save.
    if (!file.write(&error)) {
        diag::print(errStream(), "%s plugin: The plugin settings could not be written to '%s' (%s)\n",
                    pluginName.constData(), file.fileName().toUtf8().constData(), error.toUtf8().constData());
        const QStringList lines = storedListLines(list);
        if (lines != storedListOnDisk)
            settingsRetry->failed(storedListLabel(), storedListChange(list), file.fileName(), error);
        return;
    }
    storedListOnDisk = storedListLines(list);
    settingsRetry->written(file.fileName(), {storedListLabel()});
    if (!file.keptAside().isEmpty()) writeAllSettingsAgain();
    diag::print(stdout, "%s plugin: Plugin settings saved  \n", pluginName.constData());
}

void cJ3plugin::tellWhatIsNotStored() {
    if (!settingsRetry->failing()) return;
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = name + QStringLiteral(" plugin: ") + ::tr("Settings not stored");
    request.text = trFormat("The plugin ends without these settings stored: %s.",
                            {settingsRetry->notStored().join(QStringLiteral("; "))});
    // At the quit this goes to the log: a box would keep the program from ending.
    userprompt::tell(request);
}

void cJ3plugin::loadSettings() {
    diag::print(stdout, "%s plugin: Loading plugin settings\n", name.toUtf8().constData());
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(name));
    QSettings& store = file.store();
    store.beginGroup(groupKey);
    uiSetup->logDirPath->setText(store.value(logDirectoryKey, QStringLiteral("--")).toString());
    autoLoadIDs = store.value(autoLoadIdKey, QString()).toString().split(separator, Qt::KeepEmptyParts);
    autoLoadPorts = store.value(autoLoadPortKey, QString()).toString().split(separator, Qt::KeepEmptyParts);
    autoLoadUnconfirmed =
        store.value(autoLoadUnconfirmedKey, QString()).toString().split(separator, Qt::KeepEmptyParts);
    store.endGroup();
    autoLoadRanks.clear();
    for (int k = 0; k < autoLoadIDs.size(); ++k)
        autoLoadRanks << k;
    nextStoredRank = autoLoadIDs.size();
    settingsRead = true;
    // No view is made yet: the list is the file's.
    storedListOnDisk = storedListLines(storedList());
}
