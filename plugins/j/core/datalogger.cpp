// The data logger: one text file per transmitter in the plug-in's log folder,
// and the data-logger table of the plug-in's setup page.
#include "cj3plugin.h"

#include "appendfile.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "datalog.h"
#include "diag.h"
#include "reentryguard.h"
#include "settingsfilewrite.h"
#include "transmittersettings.h"
#include "ui_setup.h"
#include "userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTableWidget>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int logColumnWidth = 50;

QCheckBox* rowCheckBox(QTableWidget* table, int row) {
    QWidget* cell = table->cellWidget(row, 0);
    if (!cell || !cell->layout()) return nullptr;
    QLayoutItem* item = cell->layout()->itemAt(1);
    return item ? qobject_cast<QCheckBox*>(item->widget()) : nullptr;
}

QComboBox* rowIntervalBox(QTableWidget* table, int row) {
    return qobject_cast<QComboBox*>(table->cellWidget(row, 1));
}

// Each row's boxes name the view they belong to, whatever the row's place,
// by its number: a view made later may take a deleted one's place in memory.
const char* const rowViewProperty = "logRowView";

void markRowOf(QWidget* box, const cJ3ui* view) {
    box->setProperty(rowViewProperty, QVariant::fromValue(qulonglong(view->viewNumber)));
}

// 0: no view; views are numbered from 1.
std::uint64_t rowViewOf(const QObject* box) {
    return box ? box->property(rowViewProperty).toULongLong() : 0;
}

// The row's boxes show the transmitter's choice without acting on it. An
// index outside the table counts as its first entry.
void showLogChoice(cJ3ui* transmitter, QCheckBox* check, QComboBox* intervals) {
    const QSignalBlocker quietCheck(check);
    const QSignalBlocker quietIntervals(intervals);
    check->setChecked(transmitter->logToFile);
    if (transmitter->logIntervalIndex < 0 || transmitter->logIntervalIndex >= intervals->count())
        transmitter->logIntervalIndex = 0;
    intervals->setCurrentIndex(transmitter->logIntervalIndex);
}

} // namespace

void cJ3plugin::closeDataLog(cJ3ui* transmitter) {
    if (!transmitter || !transmitter->logFile) return;
    std::fclose(transmitter->logFile);
    transmitter->logFile = nullptr;
    diag::print(outStream(), "%s plugin: Closed data log file '%s'\n", name.toUtf8().constData(),
                transmitter->logFilePath.toUtf8().constData());
}

bool cJ3plugin::openDataLog(cJ3ui* transmitter, const QString& folder) {
    const QString path = datalog::filePath(folder, QString::fromStdString(transmitter->tag()));
    if (path.isEmpty()) return false;
    bool created = false;
    std::string error;
    transmitter->logFile = platform::openAppendFile(QFile::encodeName(path).toStdString(), &created, &error);
    if (!transmitter->logFile) {
        // Tried again on every tick, but said once.
        if (!transmitter->logOpenFailureTold) {
            transmitter->logOpenFailureTold = true;
            tellDataLogFault(transmitter, trFormat("Cannot open the data log file %s: %s",
                                                   {path, QString::fromLocal8Bit(error.c_str())}));
        }
        return false;
    }
    transmitter->logOpenFailureTold = false;
    transmitter->logFilePath = path;
    diag::print(outStream(), "%s plugin: Opened data log file '%s' for writing\n", name.toUtf8().constData(),
                path.toUtf8().constData());
    if (created && !appendToDataLog(transmitter, datalog::header())) {
        // Made again with its header once the disk takes it.
        closeDataLog(transmitter);
        QFile::remove(path);
        return false;
    }
    return true;
}

bool cJ3plugin::appendToDataLog(cJ3ui* transmitter, const QByteArray& text) {
    std::string error;
    platform::TornTail& torn = logTornTails[transmitter->logFilePath];
    const bool appended = platform::appendWhole(transmitter->logFile, text.toStdString(), torn, &error);
    if (torn.from < 0) logTornTails.remove(transmitter->logFilePath);
    if (appended) {
        if (transmitter->logWriteFailureTold)
            diag::print(outStream(), "%s: Data log file written again\n", transmitter->tag().c_str());
        transmitter->logWriteFailureTold = false;
        return true;
    }
    // Dropped records are said once, until one is written again.
    if (!transmitter->logWriteFailureTold) {
        transmitter->logWriteFailureTold = true;
        diag::print(outStream(), "%s: Not written to the data log file: %s\n", transmitter->tag().c_str(),
                    error.c_str());
        tellDataLogFault(transmitter,
                         trFormat("Cannot write to the data log file %s: %s\nRecords are left out until it "
                                  "can be written again.",
                                  {transmitter->logFilePath, QString::fromLocal8Bit(error.c_str())}));
    }
    return false;
}

void cJ3plugin::tellDataLogFault(cJ3ui* transmitter, const QString& text) {
    userprompt::Request request;
    request.icon = userprompt::Warning;
    request.title = QString::fromStdString(transmitter->tag()) + QStringLiteral(": ") + ::tr("Data logger");
    request.text = text;
    userprompt::tell(request);
}

void cJ3plugin::loggerTimerTimeout() {
    // Every transmitter, with or without its row: a row the setup page could
    // not add while the plug-in was busy must not silence its log.
    const QString folder = uiSetup->logDirPath->text();
    for (cJ3ui* t : transmitters) {
        if (!t) continue;
        if (!t->running || !t->logToFile) {
            closeDataLog(t);
            t->logOpenFailureTold = false;
            t->logWriteFailureTold = false;
            continue;
        }
        // A new tag names a new file: the next record goes there.
        if (t->logFile && t->logFilePath != datalog::filePath(folder, QString::fromStdString(t->tag())))
            closeDataLog(t);
        if (!t->logFile && !openDataLog(t, folder)) continue;
        // Only values read since the transmitter was identified, while its
        // exchanges succeed: never a record of nothing or of frozen values.
        if (t->initialising || !t->readingsCurrent) continue;
        const QDateTime now = datalog::now();
        if (!datalog::isDue(t->lastLogTime, now.time(), t->logIntervalIndex)) continue;
        // The polling thread changes the block under the lock: a busy lock
        // puts the record off to the next tick rather than write torn values.
        if (!t->tryLock()) continue;
        const sTransmitterData data = t->settings.data;
        t->unlock();
        // A record the disk refuses is left out whole; the next one is due
        // at the next interval as ever.
        appendToDataLog(t, datalog::record(now, data, t->totalVolume));
        t->lastLogTime = now.time();
    }
}

void cJ3plugin::addLogTableRow(cJ3ui* transmitter, int row) {
    if (!transmitter) return;
    QTableWidget* table = uiSetup->logTable;

    auto* item = new QTableWidgetItem;
    auto* check = new QCheckBox;
    auto* intervals = new QComboBox;
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout;

    check->setToolTip(::tr("Select to log from transmitter"));
    intervals->clear();
    intervals->addItems(datalog::intervalTexts());
    showLogChoice(transmitter, check, intervals);

    // Named as in the tree: one waiting to be identified again is still the
    // transmitter it was, where its thread's tag says "000000" until then.
    const std::uint32_t serialNumber = transmitter->knownIdentity().serialNumber;
    const QString userTag = transmitter->userTag();
    const std::string name = serialNumber != 0 && !userTag.isEmpty()
                                 ? transmitterThreadTag(transmitter->pluginName(), serialNumber, userTag)
                                 : transmitter->tag();
    item->setText(QString::fromStdString(name));
    item->setTextAlignment(Qt::AlignCenter);

    layout->setSpacing(6);
    int left, top, right, bottom;
    layout->getContentsMargins(&left, &top, &right, &bottom);
    layout->setContentsMargins(left, 1, right, bottom);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(check);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cell->setLayout(layout);
    cell->setMaximumWidth(logColumnWidth);

    table->setRowCount(table->rowCount() + 1);
    table->setCellWidget(row, 0, cell);
    table->setCellWidget(row, 1, intervals);
    table->setItem(row, 2, item);
    table->setColumnWidth(0, logColumnWidth);

    markRowOf(check, transmitter);
    markRowOf(intervals, transmitter);
    connect(check, &QCheckBox::toggled, this, &cJ3plugin::onLogSelected);
    connect(intervals, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &cJ3plugin::onLogIntervalChanged);
}

bool cJ3plugin::stopAllLogging(const QString& folder, QString* fileName, QString* error) {
    // One write of the file for all: the GUI thread waits for it.
    cSettingsFile file(cTransmitterSettingsStore::organisationName(),
                       cTransmitterSettingsStore::applicationName(name));
    file.store().setValue(QStringLiteral("SETTINGS/Log directory path"), folder);
    QVector<cJ3ui*> held;
    QVector<cJ3ui*> busy;
    for (cJ3ui* transmitter : transmitters) {
        transmitter->logToFile = false;
        bool pcHeld = false;
        transmitter->putSettingsToPC(file.store(), &pcHeld);
        (pcHeld ? held : busy).append(transmitter);
    }
    *fileName = file.fileName();
    const bool written = file.write(error);
    if (written && !file.keptAside().isEmpty()) writeAllSettingsAgain();
    if (!written)
        for (cJ3ui* transmitter : held)
            transmitter->settingsWriteFailed(transmitter->pcSettingsSerial, file.fileName(), *error);
    // Busy, or never read: each on its own, as it would be otherwise.
    for (cJ3ui* transmitter : busy)
        transmitter->writeSettingsToPC();
    QTableWidget* table = uiSetup->logTable;
    for (int row = 0; row < table->rowCount(); ++row)
        if (QCheckBox* check = rowCheckBox(table, row)) {
            const QSignalBlocker quiet(check);
            check->setChecked(false);
        }
    return written;
}

void cJ3plugin::showLogChoices() {
    QTableWidget* table = uiSetup->logTable;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCheckBox* check = rowCheckBox(table, row);
        QComboBox* intervals = rowIntervalBox(table, row);
        cJ3ui* view = logRowView(check);
        if (check && intervals && view) showLogChoice(view, check, intervals);
    }
}

void cJ3plugin::clearLogTable(int row) {
    QTableWidget* table = uiSetup->logTable;
    if (row < 0 || row >= table->rowCount()) return;
    if (QCheckBox* check = rowCheckBox(table, row))
        disconnect(check, &QCheckBox::toggled, this, &cJ3plugin::onLogSelected);
    if (QComboBox* intervals = rowIntervalBox(table, row))
        disconnect(intervals, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &cJ3plugin::onLogIntervalChanged);
    // Taken out before the row goes: the table's view keeps a widget that
    // leaves with its row in its list of cell widgets until the table goes,
    // and the table is rebuilt whenever a transmitter comes back.
    table->removeCellWidget(row, 0);
    table->removeCellWidget(row, 1);
    table->removeRow(row);
}

cJ3ui* cJ3plugin::logRowView(const QObject* box) const {
    for (cJ3ui* view : transmitters)
        if (rowViewOf(box) == view->viewNumber) return view;
    return nullptr;
}

int cJ3plugin::logRowOf(const cJ3ui* view) const {
    QTableWidget* table = uiSetup->logTable;
    for (int row = 0; view && row < table->rowCount(); ++row)
        if (rowViewOf(rowCheckBox(table, row)) == view->viewNumber) return row;
    return -1;
}

void cJ3plugin::onLogSelected(bool checked) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    cJ3ui* const t = logRowView(sender());
    if (!t) return;
    const sActionTarget started = actionTargetOf(t);
    if (checked) {
        userprompt::Request request;
        request.icon = userprompt::Information;
        request.title = QString::fromStdString(t->tag()) + QStringLiteral(": ") + ::tr("Question");
        request.text = ::tr("Starting logging data from this transmitter to log file.\nLog directory: ") +
                       uiSetup->logDirPath->text();
        request.buttons = QMessageBox::Ok;
        request.parent = hostWindow;
        userprompt::ask(request);
        // The box waited for the user: the view may be gone by now.
        if (!started.view || !transmitters.contains(started.view)) {
            targetView(started, "Warning");
            return;
        }
    }
    t->logToFile = checked;
    // Stored at once, as a unit is: the transmitter reads its stored choice
    // again whenever it is identified again (its setup opened, say).
    t->writeSettingsToPC();
    // The rows may have been shown afresh while the box waited.
    showLogChoices();
}

void cJ3plugin::onLogIntervalChanged(int index) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;

    cJ3ui* const t = logRowView(sender());
    if (!t) return;
    t->logIntervalIndex = index;
    t->writeSettingsToPC();
}
