// The data logger writing real files in a temporary folder for transmitters
// whose blocks the test fills, the data-logger table of the setup page, and
// the choice of the log folder. The logger's clock is the test's, so each
// tick's result is known without waiting.

#include "appendonly.h"
#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "commandqueue.h"
#include "datalog.h"
#include "devicefixture.h"
#include "filewatch.h"
#include "folderquestion.h"
#include "jforms.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"
#include "userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QtTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

QDateTime clockNow;
QDateTime testClock() {
    return clockNow;
}

QList<userprompt::Request> prompts;
// What happens while the user reads a box.
std::function<void()> whileShown;
QMessageBox::StandardButton recordPrompt(const userprompt::Request& request) {
    prompts << request;
    if (whileShown) std::exchange(whileShown, nullptr)();
    return QMessageBox::Ok;
}

QString folderAnswer;
int folderQuestions = 0;
QString answerFolder(const folderquestion::Request&) {
    ++folderQuestions;
    return folderAnswer;
}

// A view whose thread only idles, so that it counts as running while the
// test sets its values.
class cIdleView : public cJ3ui {
  public:
    using cJ3ui::cJ3ui;
    ~cIdleView() override { stopAndWait(); }
    void start() { startHandler(THREAD_HANDLER, nullptr, ""); }

  protected:
    void threadHandler(void*) override {
        while (running)
            sleepUnlessStopped(10);
    }
};

// Counts the editors a table's view releases itself.
class EditorReleases : public QStyledItemDelegate {
  public:
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        ++count;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    mutable int count = 0;
};

void setCoefficients(sTransmitterData& data, const QString& list) {
    for (const QString& item : list.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(data, pair[0].toInt(), pair[1].toFloat());
    }
}

QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList result = QString::fromUtf8(file.readAll()).split('\n');
    if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
    return result;
}

const QStringList headerLines = {
    "#", "# Date and Time \tflow rate\tDP\t\tTemperature\tP1 static\tP2 static\tmA signal\tAcc volume", "#"};

QString stamp(const QDateTime& at) {
    return QLocale::system().toString(at.date(), QLocale::ShortFormat) + " " + at.toString("hh:mm:ss");
}

// A transmitter at address 7 polled over a pseudo-terminal, the only one in
// the plug-in's list, with its table row and the plug-in watching its
// settings writes; out of the list when it goes.
struct PolledOnBus {
    StreamCapture simLog;
    std::unique_ptr<jsim::Simulator> sim;
    std::unique_ptr<cJ3ui> view;
    cJ3plugin* plugin;

    PolledOnBus(cJ3plugin* plugin, cMainWindow* host, std::uint32_t serialNumber,
                std::function<void(int)> pause)
        : plugin(plugin) {
        jsim::TransmitterConfig config;
        config.address = 7;
        config.serialNumber = serialNumber;
        jsim::Options options;
        options.transmitters.push_back(config);
        options.log = simLog.file();
        options.linkPath = portlink::next();
        sim = std::make_unique<jsim::Simulator>(options);
        if (!sim->start()) return;
        view = std::make_unique<cJ3ui>(plugin, host, plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup, 7,
                                       sim->linkPath().c_str());
        view->pollPause = std::move(pause);
        // The simulator may answer late on a loaded machine: not a lost transmitter.
        view->leastReplyTimeoutMs = 1500;
        plugin->transmitters.append(view.get());
        plugin->addLogTableRow(view.get(), 0);
        // Before its thread starts, which reads them, as the plug-in adds a view.
        plugin->watchSettingsWrites(view.get());
        view->startHandler(THREAD_HANDLER, view.get(), "");
    }
    ~PolledOnBus() {
        if (!view) return;
        plugin->closeDataLog(view.get());
        plugin->transmitters.clear();
    }
    bool started() const { return view != nullptr; }
};

} // namespace

class TestDataLogger : public QObject {
    Q_OBJECT

  public:
    TestDataLogger() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    std::vector<std::unique_ptr<cIdleView>> views;

    QString logDir() const { return work->path() + "/logs"; }
    QString log() const { return host->out.text(); }

    // `count` running transmitters in the plug-in's list, with their rows,
    // in mode 1 with CH0 at the middle of a 0..10 span.
    void make(int count) {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        plugin->loggerTimer->stop();
        QVERIFY(QDir().mkpath(logDir()));
        plugin->uiSetup->logDirPath->setText(logDir());
        for (int i = 0; i < count; ++i)
            addView(i);
    }
    // The i-th transmitter's view, running, at the end of the list and of
    // the table; a second one for the same i stands for the transmitter
    // back after a loss.
    cIdleView* addView(int i) {
        auto view = std::make_unique<cIdleView>(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                                plugin->uiSetup, i + 1, "/dev/null");
        view->setTag(QString("J %1").arg(100001 + i, 6, 10, QChar('0')).toStdString());
        view->settings.serialNumber = 100001u + unsigned(i);
        sTransmitterData& data = view->settings.data;
        data.setMode(MODE_DP);
        data.type = 1;
        setCoefficients(data, "68=0 69=1 71=5 90=0 91=10 92=0 93=10 94=4 95=20 110=100");
        data.channels[CHANNEL_CH0] = 5.0f;
        view->initialising = false;
        view->readingsCurrent = true;
        view->start();
        plugin->transmitters.append(view.get());
        plugin->addLogTableRow(view.get(), plugin->uiSetup->logTable->rowCount());
        views.push_back(std::move(view));
        return views.back().get();
    }
    cIdleView* view(int i) const { return views[std::size_t(i)].get(); }
    QString fileOf(int i) const { return logDir() + "/" + QString::fromStdString(view(i)->tag()) + ".txt"; }
    void tickAt(const QDateTime& at) {
        clockNow = at;
        plugin->loggerTimerTimeout();
    }
    // Ticks 100 ms after the last of these, from the test's start.
    QDateTime nextTick;
    void tickAgain() {
        tickAt(nextTick);
        nextTick = nextTick.addMSecs(100);
    }
    QCheckBox* checkBox(int row) const {
        QWidget* cell = plugin->uiSetup->logTable->cellWidget(row, 0);
        return cell ? qobject_cast<QCheckBox*>(cell->layout()->itemAt(1)->widget()) : nullptr;
    }
    QComboBox* intervalBox(int row) const {
        return qobject_cast<QComboBox*>(plugin->uiSetup->logTable->cellWidget(row, 1));
    }
    static QDateTime at(const QString& time) {
        return QDateTime(QDate(2026, 3, 14), QTime::fromString(time, "hh:mm:ss.zzz"));
    }

  private slots:
    void initTestCase() {
        datalog::setClock(&testClock);
        userprompt::setAnswerer(&recordPrompt);
        folderquestion::setAnswerer(&answerFolder);
    }

    void init() {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        prompts.clear();
        folderAnswer.clear();
        folderQuestions = 0;
        QSettings("Varnholt", "Pelvora J plugin").remove("SETTINGS");
        clockNow = at("10:00:00.000");
        nextTick = clockNow;
    }

    void cleanup() {
        whileShown = nullptr;
        if (plugin) {
            for (cJ3ui* t : plugin->transmitters)
                plugin->closeDataLog(t);
            plugin->transmitters.clear();
        }
        plugin.reset();
        views.clear();
        host.reset();
        work.reset();
    }

    // The first record comes on the tick that opens a new file, below its
    // three header lines; each column from the transmitter's block.
    void firstRecordBelowTheHeader_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<QVector<float>>("channels"); // CH0, P1, P2, TOB1, TOB2
        QTest::addColumn<float>("volume");
        QTest::addColumn<QStringList>("values");

        const QString dp = "68=0 69=1 71=5 90=0 91=10 92=0 93=10 94=4 95=20";
        QTest::newRow("DP mid range") << 1 << dp << QVector<float>{5, 1.5f, 0.25f, 20, 30} << 12.5f
                                      << QStringList{"2.000000", "1.000000",  "25.000000", "1.500000",
                                                     "0.250000", "12.000000", "12.500000"};
        QTest::newRow("current held at 3.7 mA")
            << 1 << dp << QVector<float>{-1, 0, 0, 0, 0} << 0.f
            << QStringList{"-0.400000", "-0.200000", "0.000000", "0.000000",
                           "0.000000",  "3.700000",  "0.000000"};
        QTest::newRow("current held at 21 mA") << 1 << dp << QVector<float>{11, 0, 0, 0, 0} << 0.f
                                               << QStringList{"4.400000", "2.200000",  "0.000000", "0.000000",
                                                              "0.000000", "21.000000", "0.000000"};
        QTest::newRow("flow: DP from P1 and P2")
            << 5 << dp + " 110=300" << QVector<float>{2.5f, 3, 1.25f, -10, 10} << 7.f
            << QStringList{"75.000000", "1.750000", "0.000000", "3.000000",
                           "1.250000",  "8.000000", "7.000000"};
    }
    void firstRecordBelowTheHeader() {
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        QFETCH(QVector<float>, channels);
        QFETCH(float, volume);
        QFETCH(QStringList, values);
        make(1);
        sTransmitterData& data = view(0)->settings.data;
        data.setMode(std::uint8_t(mode));
        setCoefficients(data, coefficients);
        const int order[] = {CHANNEL_CH0, CHANNEL_P1, CHANNEL_P2, CHANNEL_TOB1, CHANNEL_TOB2};
        for (int i = 0; i < 5; ++i)
            data.channels[order[i]] = channels[i];
        data.channels[CHANNEL_T] = 99.f;
        view(0)->totalVolume = volume;
        view(0)->logToFile = true;

        tickAt(at("10:00:00.000"));
        QVERIFY(view(0)->logFile);
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.size(), 4);
        QCOMPARE(written.mid(0, 3), headerLines);
        QCOMPARE(written[3], stamp(clockNow) + "\t" + values.join('\t'));
        QVERIFY(log().contains(QString("J plugin: Opened data log file '%1' for writing\n")
                                   .arg(QFileInfo(fileOf(0)).absoluteFilePath())));
    }

    // Ticks every 100 ms would all look alike: the ones that matter are the
    // last before the interval ends and the first at its end.
    void recordsAtTheChosenInterval_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QVector<int>>("records"); // after each tick

        QTest::newRow("1 s") << 1 << QStringList{"10:00:00.000", "10:00:00.100", "10:00:00.999",
                                                 "10:00:01.000", "10:00:01.999", "10:00:02.000"}
                             << QVector<int>{1, 1, 1, 2, 2, 3};
        QTest::newRow("1 min") << 6 << QStringList{"10:00:00.000", "10:00:59.999", "10:01:00.000"}
                               << QVector<int>{1, 1, 2};
        QTest::newRow("1 h") << 11 << QStringList{"10:00:00.000", "10:59:59.900", "11:00:00.000"}
                             << QVector<int>{1, 1, 2};
        QTest::newRow("index out of range: 100 ms")
            << 17 << QStringList{"10:00:00.000", "10:00:00.099", "10:00:00.100"} << QVector<int>{1, 1, 2};
        QTest::newRow("unset last record counts as midnight")
            << 1 << QStringList{"00:00:00.500", "00:00:00.900", "00:00:01.000"} << QVector<int>{0, 0, 1};
        QTest::newRow("past midnight counts as elapsed")
            << 7 << QStringList{"23:59:59.000", "00:00:00.100"} << QVector<int>{1, 2};
        QTest::newRow("clock set back counts as elapsed")
            << 3 << QStringList{"12:00:00.000", "11:00:00.000", "11:00:01.000"} << QVector<int>{1, 2, 2};
    }
    void recordsAtTheChosenInterval() {
        QFETCH(int, interval);
        QFETCH(QStringList, ticks);
        QFETCH(QVector<int>, records);
        make(1);
        view(0)->logIntervalIndex = interval;
        view(0)->logToFile = true;
        for (int i = 0; i < ticks.size(); ++i) {
            tickAt(at(ticks[i]));
            QCOMPARE(lines(fileOf(0)).size() - headerLines.size(), records[i]);
        }
    }

    void initialisingTransmitterWritesNoRecord() {
        make(1);
        view(0)->initialising = true;
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        QCOMPARE(lines(fileOf(0)), headerLines);
        view(0)->initialising = false;
        tickAt(at("10:00:00.100"));
        QCOMPARE(lines(fileOf(0)).size(), 4);
    }

    // Switched off, the file is closed; switched on again, records follow
    // the old ones without a second header, the first one interval after the
    // last record.
    void switchedOnAgainAppends() {
        make(1);
        view(0)->logIntervalIndex = 2;
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        view(0)->logToFile = false;
        tickAt(at("10:00:00.100"));
        QVERIFY(!view(0)->logFile);
        QVERIFY(log().contains(QString("J plugin: Closed data log file '%1'\n").arg(fileOf(0))));

        view(0)->logToFile = true;
        tickAt(at("10:00:04.900"));
        QVERIFY(view(0)->logFile);
        QCOMPARE(lines(fileOf(0)).size(), 4);
        tickAt(at("10:00:05.000"));
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.size(), 5);
        QCOMPARE(written.mid(0, 3), headerLines);
        QVERIFY(written[3].startsWith(stamp(at("10:00:00.000")) + "\t"));
        QVERIFY(written[4].startsWith(stamp(at("10:00:05.000")) + "\t"));
        QCOMPARE(log().count("Opened data log file"), 2);
    }

    void closedWhenTheThreadStops() {
        make(2);
        view(0)->logToFile = true;
        view(1)->logToFile = true;
        tickAt(at("10:00:00.000"));
        view(1)->stopAndWait();
        tickAt(at("10:00:00.100"));
        QVERIFY(view(0)->logFile);
        QVERIFY(!view(1)->logFile);
        QVERIFY(log().contains(QString("J plugin: Closed data log file '%1'\n").arg(fileOf(1))));
        QVERIFY(!log().contains(fileOf(0) + "'\n"));
    }

    void closedWhenThePluginShutsDown() {
        make(2);
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        QVERIFY(view(0)->logFile);
        plugin->shutdown();
        QVERIFY(!view(0)->logFile);
        QCOMPARE(log().count("Closed data log file"), 1);
        QVERIFY(log().contains(QString("J plugin: Closed data log file '%1'\n").arg(fileOf(0))));
        // Its record is on disk, not only in a buffer that the stream dropped.
        QCOMPARE(lines(fileOf(0)).size(), 4);
    }

    // The user's tag is part of the name: whatever it holds, the file lies
    // in the log folder, and nothing is written beside it.
    void tagStaysInTheFolder_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("file");
        QTest::newRow("slash") << "J 000001 (a/b)"
                               << "J 000001 (a_b).txt";
        QTest::newRow("parent folders") << "../../escape"
                                        << ".._.._escape.txt";
        QTest::newRow("backslash") << "..\\x"
                                   << ".._x.txt";
        QTest::newRow("control characters") << QString("tab\there\nnul") + QChar(0) + "end"
                                            << "tab_here_nul_end.txt";
        QTest::newRow("dots only") << ".."
                                   << "...txt";
        QTest::newRow("non-ASCII") << "Kühler Ø2"
                                   << "Kühler Ø2.txt";
    }
    void tagStaysInTheFolder() {
        QFETCH(QString, tag);
        QFETCH(QString, file);
        make(1);
        view(0)->setTag(tag.toStdString());
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        QVERIFY(view(0)->logFile);
        QCOMPARE(QDir(logDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{file});
        QCOMPARE(QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"logs"});
        QCOMPARE(lines(logDir() + "/" + file).size(), 4);
    }

    // A tag given while the transmitter logs names the file of its next
    // record: each file holds whole records under its own header.
    void newTagTakesTheNextRecord() {
        make(1);
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        const QString before = fileOf(0);
        view(0)->setTag("J 100001 (Pump 2)");
        tickAt(at("10:00:00.100"));
        QCOMPARE(fileOf(0), logDir() + "/J 100001 (Pump 2).txt");
        QVERIFY(log().contains(QString("J plugin: Closed data log file '%1'\n").arg(before)));
        const QStringList old = lines(before);
        const QStringList renamed = lines(fileOf(0));
        QCOMPARE(old.size(), 4);
        QVERIFY(old[3].startsWith(stamp(at("10:00:00.000")) + "\t"));
        QCOMPARE(renamed.size(), 4);
        QCOMPARE(renamed.mid(0, 3), headerLines);
        QCOMPARE(renamed[3].section('\t', 1), old[3].section('\t', 1));
        plugin->closeDataLog(view(0));
        QVERIFY(log().contains(QString("J plugin: Closed data log file '%1'\n").arg(fileOf(0))));
    }

    // Until a folder is chosen the label reads "--": no file anywhere.
    void noFolderNoFile() {
        make(1);
        plugin->uiSetup->logDirPath->setText("--");
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        QVERIFY(!view(0)->logFile);
        QVERIFY(!log().contains("Opened data log file"));
    }

    // The process may run with a locale whose decimal sign is ",".
    void decimalPointWhateverTheLocale_data() {
        QTest::addColumn<QStringList>("locales");
        QTest::newRow("C") << QStringList{"C"};
        QTest::newRow("German") << QStringList{"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
    }
    void decimalPointWhateverTheLocale() {
        QFETCH(QStringList, locales);
        QByteArray chosen;
        for (const QString& name : locales)
            if (std::setlocale(LC_NUMERIC, name.toLatin1().constData())) {
                chosen = name.toLatin1();
                break;
            }
        if (chosen.isEmpty()) QSKIP("the locale is not installed");
        struct Restore {
            ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
        } restore;
        char sample[16];
        std::snprintf(sample, sizeof sample, "%.1f", 1.5);
        QCOMPARE(QByteArray(sample), QByteArray(chosen == "C" ? "1.5" : "1,5"));

        make(1);
        view(0)->settings.data.channels[CHANNEL_P1] = 1.5f;
        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.size(), 4);
        const QStringList fields = written[3].split('\t');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields[1], QString("2.000000"));
        QCOMPARE(fields[4], QString("1.500000"));
        QCOMPARE(fields[6], QString("12.000000"));
    }

    // Each row: a centred check box in a cell at most 50 pixels wide, the
    // twelve intervals, and the tag centred; stale rows go first.
    void rowsOfTheTable() {
        make(3);
        view(1)->logToFile = true;
        view(1)->logIntervalIndex = 4;
        view(2)->logIntervalIndex = 12;
        plugin->enterSetup();

        QTableWidget* table = plugin->uiSetup->logTable;
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnWidth(0), 50);
        const QStringList intervals = {"100 ms", "1 s",   "5 s",    "10 s",   "20 s",   "30 s",
                                       "1 min",  "5 min", "10 min", "20 min", "30 min", "1 h"};
        for (int row = 0; row < 3; ++row) {
            QWidget* cell = table->cellWidget(row, 0);
            QVERIFY(cell);
            QVERIFY(cell->maximumWidth() <= 50);
            QHBoxLayout* layout = qobject_cast<QHBoxLayout*>(cell->layout());
            QVERIFY(layout);
            QCOMPARE(layout->count(), 3);
            QVERIFY(layout->itemAt(0)->spacerItem());
            QVERIFY(layout->itemAt(2)->spacerItem());
            QCOMPARE(layout->spacing(), 6);
            QCOMPARE(layout->contentsMargins().top(), 1);
            QCheckBox* check = checkBox(row);
            QVERIFY(check);
            QCOMPARE(check->toolTip(), QString("Select to log from transmitter"));
            QCOMPARE(check->isChecked(), row == 1);

            QComboBox* box = intervalBox(row);
            QVERIFY(box);
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            QCOMPARE(texts, intervals);

            QTableWidgetItem* item = table->item(row, 2);
            QVERIFY(item);
            QCOMPARE(item->text(), QString::fromStdString(view(row)->tag()));
            QCOMPARE(item->textAlignment(), 0x84);
        }
        QCOMPARE(intervalBox(0)->currentIndex(), 0);
        QCOMPARE(intervalBox(1)->currentIndex(), 4);
        // A stored index outside the table reads as the first entry.
        QCOMPARE(intervalBox(2)->currentIndex(), 0);
        QCOMPARE(view(2)->logIntervalIndex.load(), 0);
        QVERIFY(prompts.isEmpty());
    }

    // A row goes without its widgets in it, however the table loses it: a
    // widget that leaves with its row is released by the table's view as an
    // editor, and the view keeps it listed until the table goes. The table
    // is rebuilt whenever a transmitter comes back, for weeks.
    void rowsGoWithoutTheirWidgets() {
        make(3);
        QTableWidget* table = plugin->uiSetup->logTable;
        EditorReleases releases;
        table->setItemDelegate(&releases);
        const auto restore = qScopeGuard([table] { table->setItemDelegate(nullptr); });
        int removed = 0;
        connect(table->model(), &QAbstractItemModel::rowsRemoved, &releases,
                [&removed](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        plugin->enterSetup();
        plugin->clearLogTable(1);
        QCOMPARE(removed, 4);
        QCOMPARE(releases.count, 0);
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(checkBox(1) && intervalBox(1));
    }

    // The second row's widgets act on the second transmitter alone, once
    // per change however often the table was rebuilt.
    void secondRowSwitchesTheSecondTransmitter() {
        make(3);
        plugin->enterSetup();
        plugin->enterSetup();

        checkBox(1)->setChecked(true);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].icon, userprompt::Information);
        QCOMPARE(prompts[0].title, QString::fromStdString(view(1)->tag()) + ": Question");
        QCOMPARE(prompts[0].text,
                 "Starting logging data from this transmitter to log file.\nLog directory: " + logDir());
        QCOMPARE(prompts[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!view(0)->logToFile);
        QVERIFY(view(1)->logToFile);
        QVERIFY(!view(2)->logToFile);

        intervalBox(1)->setCurrentIndex(7);
        QCOMPARE(view(0)->logIntervalIndex.load(), 0);
        QCOMPARE(view(1)->logIntervalIndex.load(), 7);
        QCOMPARE(view(2)->logIntervalIndex.load(), 0);

        // Switching off asks nothing.
        checkBox(1)->setChecked(false);
        QCOMPARE(prompts.size(), 1);
        QVERIFY(!view(1)->logToFile);
    }

    // The box that logging starts with waits for the user, and the
    // transmitter may be lost meanwhile: its view is gone, and the user is
    // told that nothing was done.
    void transmitterLostWhileLoggingIsConfirmed() {
        make(2);
        QSignalSpy popups(host->get(), &cMainWindow::popupSignal);
        whileShown = [this] {
            plugin->transmitters.removeAll(view(1));
            views[1].reset();
        };
        checkBox(1)->setChecked(true);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].value(1).toString(), QString("J 100002: Warning"));
        QCOMPARE(popups[0].value(2).toString(),
                 QString("The transmitter was lost after this was started: nothing was done"));
        QVERIFY(!view(0)->logToFile);
    }

    // The rows are shown afresh while the box that logging starts with
    // waits (another transmitter has read its stored settings): the ticked
    // box stays ticked, as its transmitter logs.
    void rowsShownAfreshWhileLoggingIsConfirmed() {
        make(2);
        whileShown = [this] { plugin->mkSetupGui(); };
        checkBox(1)->setChecked(true);
        QCOMPARE(prompts.size(), 1);
        QVERIFY(view(1)->logToFile);
        QVERIFY(checkBox(1)->isChecked());
        QVERIFY(!checkBox(0)->isChecked());
    }

    // A row whose view was deleted acts on none, also on a view made later
    // in the very place of the deleted one.
    void rowOfADeletedViewActsOnNone() {
        make(1);
        static std::aligned_storage_t<sizeof(cIdleView), alignof(cIdleView)> place;
        const auto madeInPlace = [this] {
            auto* view = new (&place) cIdleView(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                                plugin->uiSetup, 2, "/dev/null");
            plugin->transmitters.append(view);
            return view;
        };
        const auto destroy = [this](cIdleView* view) {
            plugin->transmitters.removeAll(view);
            view->~cIdleView();
        };
        cIdleView* gone = madeInPlace();
        plugin->addLogTableRow(gone, 1);
        destroy(gone);
        cIdleView* next = madeInPlace();
        const auto destroyNext = qScopeGuard([&] { destroy(next); });
        checkBox(1)->setChecked(true);
        intervalBox(1)->setCurrentIndex(7);
        QVERIFY(prompts.isEmpty());
        QVERIFY(!next->logToFile);
        QCOMPARE(next->logIntervalIndex.load(), 0);
    }

    // Rows the page could not add while the plug-in was busy wait for the
    // next entry; the records of their transmitters do not.
    void transmittersWithoutRowsStillLog() {
        make(3);
        for (int i = 0; i < 3; ++i)
            view(i)->logToFile = true;
        QVERIFY(plugin->lock(1000));
        plugin->enterSetup();
        plugin->unlock();
        QCOMPARE(plugin->uiSetup->logTable->rowCount(), 0);
        tickAt(at("10:00:00.000"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines(fileOf(i)).size() - headerLines.size(), 1);
    }

    // A transmitter that waits to be identified again, its thread's tag
    // still "J 000000", is named in its row as the tree names it.
    void waitingTransmitterRowKeepsItsName_data() {
        QTest::addColumn<QString>("userTag");
        QTest::addColumn<QString>("named");
        QTest::newRow("own tag") << "Pump 2"
                                 << "J 100009 (Pump 2)";
        QTest::newRow("serial number as its tag") << "100009"
                                                  << "J 100009";
    }
    void waitingTransmitterRowKeepsItsName() {
        QFETCH(QString, userTag);
        QFETCH(QString, named);
        make(1);
        cIdleView waiting(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup, 9,
                          "/dev/null");
        QCOMPARE(QString::fromStdString(waiting.tag()), QString("J 000000"));
        waiting.settings.serialNumber = 100009;
        waiting.setUserTag(userTag);
        plugin->addLogTableRow(&waiting, 1);
        QCOMPARE(plugin->uiSetup->logTable->item(1, 2)->text(), named);
        QCOMPARE(plugin->uiSetup->logTable->item(0, 2)->text(), QString("J 100001"));
        plugin->clearLogTable(1);
    }

    void clearingARow() {
        make(3);
        QTableWidget* table = plugin->uiSetup->logTable;
        plugin->clearLogTable(3);
        plugin->clearLogTable(-1);
        QCOMPARE(table->rowCount(), 3);
        plugin->clearLogTable(1);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 2)->text(), QString::fromStdString(view(0)->tag()));
        QCOMPARE(table->item(1, 2)->text(), QString::fromStdString(view(2)->tag()));
        plugin->addLogTableRow(nullptr, 2);
        QCOMPARE(table->rowCount(), 2);
    }

    void enterSetupShowsThePluginPage() {
        make(1);
        plugin->uiSetup->transmitter->show();
        plugin->uiSetup->plugin->hide();
        host->out.clear();
        plugin->enterSetup();
        QVERIFY(log().startsWith("J plugin: Entering setup\n"));
        QVERIFY(plugin->uiSetup->transmitter->isHidden());
        QVERIFY(!plugin->uiSetup->plugin->isHidden());
        QDialogButtonBox* buttons = nullptr;
        for (auto* box : host->get()->findChildren<QDialogButtonBox*>("buttonBox"))
            if (box->window() == host->get()) buttons = box;
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Close));
        QVERIFY(prompts.isEmpty());
        QCOMPARE(folderQuestions, 0);
    }

    // With a transmitter selected its page is shown; where its settings come
    // from decides whether it reads them afresh.
    void enterSetupShowsTheTransmitterPage_data() {
        QTest::addColumn<bool>("settingsPending");
        QTest::addColumn<bool>("factorySetup");
        QTest::addColumn<bool>("reread");
        QTest::addColumn<bool>("noteShown");
        QTest::addColumn<bool>("pendingAfter");
        QTest::newRow("from the transmitter") << false << false << true << false << false;
        QTest::newRow("from a file") << true << false << false << true << false;
        QTest::newRow("factory setup") << false << true << false << true << false;
        QTest::newRow("factory setup from a file") << true << true << false << true << true;
    }
    void enterSetupShowsTheTransmitterPage() {
        QFETCH(bool, settingsPending);
        QFETCH(bool, factorySetup);
        QFETCH(bool, reread);
        QFETCH(bool, noteShown);
        QFETCH(bool, pendingAfter);
        make(2);
        plugin->selected = view(1);
        plugin->holdPendingSetup(view(1)->settings.serialNumber, settingsPending, factorySetup);
        plugin->settingsCopy->settings.address = 9;
        plugin->uiSetup->factoryDefaults->setChecked(true);
        plugin->enterSetup();

        QVERIFY(plugin->uiSetup->plugin->isHidden());
        QVERIFY(!plugin->uiSetup->transmitter->isHidden());
        QCOMPARE(!plugin->uiSetup->note->isHidden(), noteShown);
        QVERIFY(plugin->uiSetup->cusomDefaults->isChecked());
        QVERIFY(!plugin->uiSetup->factoryDefaults->isChecked());
        QCOMPARE(bool(view(1)->factorySetup), factorySetup);
        QCOMPARE(bool(plugin->settingsPending), pendingAfter);
        QCOMPARE(int(plugin->settingsCopy->settings.address), factorySetup ? 1 : 9);
        sCommandSlot* queued = view(1)->commandRing.take();
        QCOMPARE(queued != nullptr, reread);
        if (queued) QCOMPARE(int(queued->command), 251);
        QVERIFY(!view(0)->commandRing.take());
        plugin->selected = nullptr;
    }

    // A folder that is gone is reported, then the user is asked for one.
    void enterSetupAsksForAMissingFolder_data() {
        QTest::addColumn<QString>("folder"); // "%w": the work folder
        QTest::newRow("gone") << "%w/gone";
        QTest::newRow("first start") << "--";
        QTest::newRow("relative") << ".";
    }
    void enterSetupAsksForAMissingFolder() {
        QFETCH(QString, folder);
        make(1);
        plugin->uiSetup->logDirPath->setText(folder.replace("%w", work->path()));
        const QString chosen = work->path() + "/chosen";
        QVERIFY(QDir().mkpath(chosen));
        folderAnswer = chosen;
        plugin->enterSetup();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].icon, userprompt::Critical);
        QCOMPARE(prompts[0].title, QString("J: Critical"));
        QCOMPARE(prompts[0].text, QString("Log directory not valid!\nPlease, choose a valid log directory"));
        QCOMPARE(folderQuestions, 1);
        QCOMPARE(plugin->uiSetup->logDirPath->text(), chosen);
        QCOMPARE(plugin->uiSetup->logTable->rowCount(), 1);
    }

    void chooseLogFolder_data() {
        QTest::addColumn<QString>("answer"); // relative to the work folder; "-" cancels
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("taken");
        QTest::newRow("cancelled") << "-"
                                   << "" << false;
        QTest::newRow("missing") << "missing"
                                 << "Directory does not exist: " << false;
        QTest::newRow("a file") << "plain.txt"
                                << "Directory does not exist: " << false;
        QTest::newRow("writable") << "fresh"
                                  << "" << true;
        // Taken all the same, and said.
        QTest::newRow("settings on a full disk") << "fresh"
                                                 << "" << true;
    }
    void chooseLogFolder() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, taken);
        const QString settingsFolder = configDir.path() + "/Varnholt";
        std::unique_ptr<SmallFileSystem> fullSettings;
        if (QTest::currentDataTag() == QLatin1String("settings on a full disk")) {
            fullSettings = std::make_unique<SmallFileSystem>(settingsFolder, "size=64k");
            if (!fullSettings->isMounted()) QSKIP(qPrintable("No full disk here: " + fullSettings->reason()));
            QVERIFY(fullSettings->fillLeaving(settingsFolder + "/filler", 0));
        }
        make(2);
        QVERIFY(QDir().mkpath(work->path() + "/fresh"));
        QFile plain(work->path() + "/plain.txt");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Ticked as the operator ticks them, each confirmed in a box.
        checkBox(0)->setChecked(true);
        checkBox(1)->setChecked(true);
        QCOMPARE(prompts.size(), 2);
        prompts.clear();
        tickAt(at("10:00:00.000"));
        QVERIFY(view(0)->logFile);

        folderAnswer = answer == "-" ? QString() : work->path() + "/" + answer;
        plugin->uiSetup->chLogDir->click();
        QCOMPARE(folderQuestions, 1);
        if (fullSettings) {
            QCOMPARE(prompts.size(), 1);
            QCOMPARE(prompts[0].icon, userprompt::Warning);
            QCOMPARE(prompts[0].title, QString("Pelvora: Warning"));
            QCOMPARE(prompts[0].text,
                     "The log directory could not be stored in " + settingsFolder +
                         "/Pelvora J plugin.conf: the new content could not be written beside "
                         "it; the file keeps what it held before. It is stored again when "
                         "the program ends.");
        } else if (message.isEmpty()) {
            QVERIFY(prompts.isEmpty());
        } else {
            QCOMPARE(prompts.size(), 1);
            QCOMPARE(prompts[0].icon, userprompt::Critical);
            QCOMPARE(prompts[0].title, QString("Pelvora: Critical"));
            QCOMPARE(prompts[0].text, message + folderAnswer);
        }
        QCOMPARE(plugin->uiSetup->logDirPath->text(), taken ? folderAnswer : logDir());
        QCOMPARE(bool(view(0)->logToFile), !taken);
        QCOMPARE(bool(view(1)->logToFile), !taken);
        // The page shows what is logged, without being opened again.
        QCOMPARE(checkBox(0)->isChecked(), !taken);
        QCOMPARE(checkBox(1)->isChecked(), !taken);
        QSettings store("Varnholt", "Pelvora J plugin");
        if (fullSettings)
            QVERIFY(!QFileInfo::exists(store.fileName()));
        else
            QCOMPARE(store.value("SETTINGS/Log directory path").toString(), taken ? folderAnswer : QString());

        // The files of the old folder close on the next tick; none opens in the new one.
        tickAt(at("10:00:00.100"));
        QCOMPARE(view(0)->logFile == nullptr, taken);
        if (taken) {
            QVERIFY(QDir(folderAnswer).isEmpty());
            store.remove("SETTINGS");
        }
    }

    // A transmitter polled over a pseudo-terminal: no record until its first
    // round of readings is in, then the simulator's values; its file closes
    // when its thread ends.
    void polledTransmitter() {
        make(0);
        PolledOnBus bus(plugin.get(), host->get(), 424242, [](int) {});
        QVERIFY(bus.started());
        cJ3ui* polled = bus.view.get();
        // The polling thread reads the stored logging choice while it starts.
        QTRY_VERIFY_WITH_TIMEOUT(polled->tag() == "J 424242" && !polled->initialising, 30000);
        polled->logToFile = true;
        const QString path = logDir() + "/J 424242.txt";

        tickAt(at("10:00:00.000"));
        const QStringList written = lines(path);
        QCOMPARE(written.size(), 4);
        const QStringList fields = written[3].split('\t');
        QCOMPARE(fields.size(), 8);
        // The simulated temperatures stay between 22 and 26 degrees; the
        // output current lies within its limits.
        const double temperature = fields[3].toDouble();
        QVERIFY2(temperature > 22.0 && temperature < 26.0, qPrintable(written[3]));
        const double current = fields[6].toDouble();
        QVERIFY2(current >= 3.7 && current <= 21.0, qPrintable(written[3]));

        polled->stopAndWait();
        tickAt(at("10:00:00.100"));
        QVERIFY(!polled->logFile);
        QVERIFY(log().contains("J plugin: Closed data log file '" + path + "'\n"));
    }

    // A transmitter polled step by step: its polling thread halts at every
    // pause, and the logger ticks meanwhile. Records hold only readings of a
    // whole round; once the transmitter falls silent none comes, neither while
    // it retries nor in the pause after it has given up.
    void recordsOnlyOfCurrentReadings() {
        make(0);
        QSettings("Varnholt", "Pelvora J plugin").setValue("Transmitter 424243/Log data to file", true);
        std::mutex stepMutex;
        std::condition_variable stepped;
        int pauses = 0;
        int released = 0;
        bool halting = true;
        PolledOnBus bus(plugin.get(), host->get(), 424243, [&](int) {
            std::unique_lock<std::mutex> lock(stepMutex);
            const int mine = ++pauses;
            stepped.notify_all();
            stepped.wait_for(lock, std::chrono::seconds(60), [&] { return !halting || released >= mine; });
        });
        QVERIFY(bus.started());
        cJ3ui* polled = bus.view.get();
        const auto releaseAll = qScopeGuard([&] {
            std::lock_guard<std::mutex> lock(stepMutex);
            halting = false;
            stepped.notify_all();
        });
        const QString path = logDir() + "/J 424243.txt";

        // Waits for the next pause of the polling thread (false once it has
        // ended) and ticks the logger 100 ms later; `release` lets the thread go on.
        QDateTime clock = at("10:00:00.000");
        auto halted = [&] {
            {
                // The thread's end wakes nobody: it is looked for now and then.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                std::unique_lock<std::mutex> lock(stepMutex);
                while (pauses == released && !polled->stopped && std::chrono::steady_clock::now() < deadline)
                    stepped.wait_for(lock, std::chrono::milliseconds(20));
                if (pauses == released) return false;
            }
            clock = clock.addMSecs(100);
            tickAt(clock);
            return true;
        };
        auto release = [&] {
            std::lock_guard<std::mutex> lock(stepMutex);
            ++released;
            stepped.notify_all();
        };

        for (int steps = 0; steps < 500 && lines(path).size() < headerLines.size() + 3; ++steps) {
            QVERIFY(halted());
            if (lines(path).size() < headerLines.size() + 3) release();
        }
        const QStringList records = lines(path).mid(headerLines.size());
        QCOMPARE(records.size(), 3);
        for (const QString& record : records) {
            const QStringList fields = record.split('\t');
            QCOMPARE(fields.size(), 8);
            // The simulated temperatures stay between 22 and 26 degrees: a
            // record before the round was in would show less.
            const double temperature = fields[3].toDouble();
            QVERIFY2(temperature > 22.0 && temperature < 26.0, qPrintable(record));
            QVERIFY2(fields[4].toDouble() > 1.0, qPrintable(record));
        }

        // Silent from the next exchange on, while the thread is halted.
        jsim::Faults silent;
        silent.silentAddress = 7;
        bus.sim->setFaults(silent);
        release();
        bool gaveUp = false;
        for (int steps = 1; steps < 500 && halted(); ++steps) {
            gaveUp = gaveUp || !polled->online;
            QVERIFY2(lines(path).mid(headerLines.size()) == records,
                     qPrintable(QString("step %1 after the silence: %2").arg(steps).arg(lines(path).last())));
            release();
        }
        QVERIFY(bus.sim->statistics().unanswered > 0);
        QVERIFY(gaveUp);
        QTRY_VERIFY_WITH_TIMEOUT(polled->stopped, 30000);
    }

    // A transmitter added while the page is open (the host rebuilds no page
    // then) gets its row before its thread has read its stored choice: the
    // row shows that choice once it is read.
    void rowShowsTheStoredChoiceOnceRead() {
        make(0);
        {
            QSettings store("Varnholt", "Pelvora J plugin");
            store.remove("Transmitter 424245");
            store.setValue("Transmitter 424245/Log data to file", true);
            store.setValue("Transmitter 424245/Log interval index", 4);
        }
        PolledOnBus bus(plugin.get(), host->get(), 424245, [](int) {});
        QVERIFY(bus.started());
        cJ3ui* polled = bus.view.get();
        QTRY_VERIFY_WITH_TIMEOUT(polled->tag() == "J 424245" && !polled->initialising, 30000);
        QVERIFY(polled->logToFile);
        QCOMPARE(polled->logIntervalIndex.load(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(checkBox(0)->isChecked(), 10000);
        QCOMPARE(intervalBox(0)->currentIndex(), 4);
        QVERIFY(prompts.isEmpty());
    }

    // What the operator chooses stays the transmitter's: reading its stored
    // settings again, as opening its setup asks for, neither switches its
    // logging nor changes its interval, unit or tag behind the page. Also
    // when the settings disk is full and refuses the choice (it is written
    // once there is room, and only then said stored), and when the file on
    // FAT has the same size and time as the one read before.
    void pageChoiceOutlastsReadingTheStoredSettings_data() {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("storedLogging"); // before the choice
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("logging");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("tag");
        // What the file holds once it is written.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString tag = "Inlet A";
        for (const QString disk : {"plain", "full", "FAT"}) {
            const auto row = [&disk](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString(name) + ", " + disk + " disk")) << disk;
            };
            if (disk != "FAT") {
                row("ticked") << false << "tick" << true << 0 << 0 << tag << "Log data to file"
                              << "true";
                row("unticked") << true << "untick" << false << 0 << 0 << tag << "Log data to file"
                                << "false";
                row("another folder") << true << "folder" << false << 0 << 0 << tag << "Log data to file"
                                      << "false";
            }
            row("interval chosen") << false << "interval" << false << 7 << 0 << tag << "Log interval index"
                                   << "7";
            if (disk == "plain") continue;
            row("unit chosen") << false << "unit" << false << 0 << 2 << tag << "P unit"
                               << "2";
            row("tag given") << false << "tag" << false << 0 << 0 << "Inlet B"
                             << "User tag"
                             << "Inlet B";
        }
    }
    void pageChoiceOutlastsReadingTheStoredSettings() {
        QFETCH(QString, disk);
        QFETCH(bool, storedLogging);
        QFETCH(QString, choice);
        QFETCH(bool, logging);
        QFETCH(int, interval);
        QFETCH(int, unit);
        QFETCH(QString, tag);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString folder = configDir.path() + "/Varnholt";
        const QString file = folder + "/Pelvora J plugin.conf";
        std::unique_ptr<SmallFileSystem> small;
        std::unique_ptr<FatFileSystem> fat;
        if (disk == "full") {
            small = std::make_unique<SmallFileSystem>(folder, "size=64k");
            if (!small->isMounted()) QSKIP(qPrintable("No full disk here: " + small->reason()));
        } else if (disk == "FAT") {
            // Mounted on an empty folder only.
            QVERIFY(QDir(folder).removeRecursively());
            fat = std::make_unique<FatFileSystem>(work->path() + "/settings.img", folder, 1024);
            if (!fat->isMounted()) QSKIP(qPrintable("No FAT file system here: " + fat->reason()));
        }
        make(0);
        {
            QSettings store(file, QSettings::IniFormat);
            store.remove("Transmitter 424244");
            store.beginGroup("Transmitter 424244");
            // Every key, so that a choice changes the file's size only with its length.
            store.setValue("User tag", "Inlet A");
            for (const char* key : {"Q unit", "P unit", "T unit", "Log interval index"})
                store.setValue(key, 0);
            store.setValue("Show totalizer", true);
            store.setValue("Log data to file", storedLogging);
            store.endGroup();
        }
        // As at a start: the plug-in writes its file once it has read it.
        plugin->loadSettings();
        plugin->uiSetup->logDirPath->setText(logDir());
        PolledOnBus bus(plugin.get(), host->get(), 424244, [](int) {});
        QVERIFY(bus.started());
        cJ3ui* polled = bus.view.get();
        QTRY_VERIFY_WITH_TIMEOUT(polled->tag() == "J 424244 (Inlet A)" && !polled->initialising, 30000);
        QCOMPARE(bool(polled->logToFile), storedLogging);
        // As opening and leaving its setup does.
        const QString reading = ": Reading transmitter settings from PC\n";
        const auto identifyAgain = [&] {
            const int reads = log().count(reading);
            constexpr unsigned char identify = 251;
            QVERIFY(queueCommand(polled, identify, nullptr, 0, false, 0));
            QTRY_VERIFY_WITH_TIMEOUT(log().count(reading) > reads && !polled->initialising, 30000);
        };
        // The operator opens the page and chooses; the file read last is the
        // one the choice changes.
        plugin->enterSetup();
        identifyAgain();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(checkBox(0)->isChecked(), storedLogging);
        if (small) QVERIFY(small->fillLeaving(folder + "/filler", 0));
        const QDateTime readTime = QFileInfo(file).lastModified();
        if (choice == "tick") {
            checkBox(0)->setChecked(true);
        } else if (choice == "untick") {
            checkBox(0)->setChecked(false);
        } else if (choice == "interval") {
            intervalBox(0)->setCurrentIndex(7);
        } else if (choice == "unit") {
            // As the unit box does.
            QVERIFY(QMetaObject::invokeMethod(polled, "onPunitChange", Qt::DirectConnection, Q_ARG(int, 2)));
        } else if (choice == "tag") {
            polled->setUserTag("Inlet B");
            polled->writeSettingsToPC();
        } else {
            QVERIFY(QDir().mkpath(work->path() + "/fresh"));
            folderAnswer = work->path() + "/fresh";
            plugin->uiSetup->chLogDir->click();
        }
        const auto chosen = [&] {
            QCOMPARE(bool(polled->logToFile), logging);
            QCOMPARE(polled->logIntervalIndex.load(), interval);
            QCOMPARE(int(polled->pUnit), unit);
            QCOMPARE(polled->userTag(), tag);
        };
        chosen();
        if (QTest::currentTestFailed()) return;
        const auto told = [](const QString& title) {
            int count = 0;
            for (const userprompt::Request& prompt : prompts)
                count += prompt.title == title;
            return count;
        };
        QCOMPARE(told("J plugin: Settings not stored"), small ? 1 : 0);
        // Written within the same two seconds as the file read before: on
        // FAT it has the same size and time.
        if (fat) {
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.setFileTime(readTime, QFileDevice::FileModificationTime),
                     qPrintable(written.errorString()));
        }

        identifyAgain();
        if (QTest::currentTestFailed()) return;
        chosen();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(checkBox(0)->isChecked(), logging);
        QCOMPARE(intervalBox(0)->currentIndex(), interval);

        QTemporaryDir copies;
        cSettingsOnDisk onDisk(file, copies.path());
        if (small) {
            QCOMPARE(told("J plugin: Settings stored"), 0);
            QVERIFY(QFile::remove(folder + "/filler"));
            QTRY_COMPARE_WITH_TIMEOUT(told("J plugin: Settings stored"), 1, 30000);
            QVERIFY2(prompts.last().text.contains("Stored: the tag, units and display settings of J 424244"),
                     qPrintable(prompts.last().text));
        }
        QCOMPARE(onDisk.values({"Transmitter 424244/" + key}), value);
        chosen();
        if (QTest::currentTestFailed()) return;
    }

    // Whatever lies at the file's path that is no regular file is neither
    // written through nor waited on; the user hears of it once, and logging
    // starts as soon as the path is free.
    void unusablePathIsReportedOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to another file") << "link";
        QTest::newRow("folder") << "folder";
    }
    void unusablePathIsReportedOnce() {
        QFETCH(QString, kind);
        make(1);
        const QString path = fileOf(0);
        const QString target = work->path() + "/elsewhere.txt";
        {
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(target, path));
        else
            QVERIFY(QDir().mkpath(path));

        view(0)->logToFile = true;
        tickAt(at("10:00:00.000"));
        tickAt(at("10:00:00.100"));
        QVERIFY(!view(0)->logFile);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].title, QString("J 100001: Data logger"));
        QVERIFY2(prompts[0].text.startsWith("Cannot open the data log file " + path + ": "),
                 qPrintable(prompts[0].text));
        QCOMPARE(QFileInfo(target).size(), 0);

        if (kind == "folder")
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        tickAt(at("10:00:00.200"));
        QVERIFY(view(0)->logFile);
        QCOMPARE(lines(path).size(), 4);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(QFileInfo(target).size(), 0);
    }

    // A disk that fills up takes part of a record at most: the part is cut
    // off again, the records it refuses are left out whole and said once,
    // and logging goes on in the same file once there is room.
    void fullDiskLeavesOnlyWholeRecords() {
        const SmallFileSystem disk(logDir(), "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        make(1);
        view(0)->logToFile = true;
        tickAgain();
        const QStringList first = lines(fileOf(0));
        QCOMPARE(first.size(), 4);
        const QString values = first[3].section('\t', 1);
        QVERIFY(disk.fillLeaving(logDir() + "/filler", 0));
        // The file's last page takes records until it is full.
        for (int tick = 0; tick < 1000 && prompts.isEmpty(); ++tick)
            tickAgain();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].title, QString("J 100001: Data logger"));
        QCOMPARE(prompts[0].text, "Cannot write to the data log file " + fileOf(0) +
                                      ": No space left on device\nRecords are left out until it can be "
                                      "written again.");
        const int beforeRoom = lines(fileOf(0)).size();
        for (int tick = 0; tick < 5; ++tick)
            tickAgain();
        QCOMPARE(lines(fileOf(0)).size(), beforeRoom);

        QVERIFY(QFile::remove(logDir() + "/filler"));
        for (int tick = 0; tick < 3; ++tick)
            tickAgain();
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.size(), beforeRoom + 3);
        QCOMPARE(written.mid(0, 3), headerLines);
        for (const QString& line : written.mid(3))
            QCOMPARE(line.section('\t', 1), values);
        QCOMPARE(written.last(), stamp(nextTick.addMSecs(-100)) + "\t" + values);
        QCOMPARE(prompts.size(), 1);
    }

    // The disk fills in the middle of a record in a file that may only grow
    // (append-only), so the part it took cannot be cut off: no record joins
    // that part, also once there is room, nor from the view the transmitter
    // has once back after a loss; the message says why; records follow
    // whole once the part can be cut.
    void tornRecordIsNotJoined_data() {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("same view") << false;
        QTest::newRow("transmitter back as a new view") << true;
    }
    void tornRecordIsNotJoined() {
        QFETCH(bool, comesBack);
        const SmallFileSystem disk(logDir(), "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        make(1);
        view(0)->logToFile = true;
        tickAgain();
        if (!setAppendOnly(fileOf(0), true))
            QSKIP(qPrintable(QString("A file cannot be made append-only here: ") + std::strerror(errno)));
        const auto writable = qScopeGuard([this] { setAppendOnly(fileOf(0), false); });
        QVERIFY(disk.fillLeaving(logDir() + "/filler", 0));
        for (int tick = 0; tick < 1000 && prompts.isEmpty(); ++tick)
            tickAgain();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, "Cannot write to the data log file " + fileOf(0) +
                                      ": No space left on device, and a part stays: Operation not permitted\n"
                                      "Records are left out until it can be written again.");
        const qint64 tornSize = QFileInfo(fileOf(0)).size();
        if (comesBack) {
            // Its old view's thread ends and its file closes; the new view logs.
            view(0)->stopAndWait();
            tickAgain();
            QVERIFY(!view(0)->logFile);
            plugin->transmitters.removeAll(view(0));
            addView(0)->logToFile = true;
        }
        QVERIFY(QFile::remove(logDir() + "/filler"));
        for (int tick = 0; tick < 3; ++tick)
            tickAgain();
        QCOMPARE(QFileInfo(fileOf(0)).size(), tornSize);
        QCOMPARE(prompts.size(), comesBack ? 2 : 1);
        if (comesBack)
            QCOMPARE(prompts[1].text,
                     "Cannot write to the data log file " + fileOf(0) +
                         ": a part of an earlier text stays at its end and cannot be cut off: "
                         "Operation not permitted\nRecords are left out until it can be "
                         "written again.");
        QVERIFY(
            log().contains("J 100001: Not written to the data log file: No space left on device, and a part "
                           "stays: Operation not permitted\n"));

        QVERIFY(setAppendOnly(fileOf(0), false));
        tickAgain();
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.mid(0, 3), headerLines);
        const QString values = written[3].section('\t', 1);
        for (const QString& line : written.mid(3))
            QCOMPARE(line.section('\t', 1), values);
        QCOMPARE(written.last(), stamp(nextTick.addMSecs(-100)) + "\t" + values);
        QVERIFY(log().contains("J 100001: Data log file written again\n"));
    }

    // A new file the disk takes no header of is made again once there is
    // room, header first.
    void fullDiskBeforeTheHeader() {
        const SmallFileSystem disk(logDir(), "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        make(1);
        view(0)->logToFile = true;
        QVERIFY(disk.fillLeaving(logDir() + "/filler", 0));
        tickAt(at("10:00:00.000"));
        tickAt(at("10:00:00.100"));
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, "Cannot write to the data log file " + fileOf(0) +
                                      ": No space left on device\nRecords are left out until it can be "
                                      "written again.");
        QVERIFY(!QFileInfo::exists(fileOf(0)));

        QVERIFY(QFile::remove(logDir() + "/filler"));
        tickAt(at("10:00:00.200"));
        const QStringList written = lines(fileOf(0));
        QCOMPARE(written.size(), 4);
        QCOMPARE(written.mid(0, 3), headerLines);
        QVERIFY(written[3].startsWith(stamp(clockNow) + "\t"));
        QCOMPARE(prompts.size(), 1);
    }

    // A choice the full settings disk refused outlasts its view: the
    // transmitter loaded again as a new view (after a lost connection, say)
    // has it, and once there is room it is stored and said stored.
    void choiceOwedByAViewThatWentReachesTheNext() {
        const QString folder = configDir.path() + "/Varnholt";
        const QString file = folder + "/Pelvora J plugin.conf";
        const SmallFileSystem small(folder, "size=64k");
        if (!small.isMounted()) QSKIP(qPrintable("No full disk here: " + small.reason()));
        make(0);
        QSettings("Varnholt", "Pelvora J plugin").setValue("Transmitter 424244/Log interval index", 0);
        plugin->loadSettings();
        plugin->uiSetup->logDirPath->setText(logDir());
        PolledOnBus first(plugin.get(), host->get(), 424244, [](int) {});
        QVERIFY(first.started());
        QTRY_VERIFY_WITH_TIMEOUT(first.view->tag() == "J 424244" && !first.view->initialising, 30000);
        plugin->enterSetup();
        QVERIFY(small.fillLeaving(folder + "/filler", 0));
        intervalBox(0)->setCurrentIndex(7);
        QCOMPARE(first.view->logIntervalIndex.load(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 30000);
        QCOMPARE(prompts[0].title, QString("J plugin: Settings not stored"));

        // Its connection ends and the plug-in takes its view away.
        first.view->stopAndWait();
        first.view->online = false;
        QPointer<cJ3ui> gone = first.view.release();
        plugin->rmDevGui(nullptr);
        QVERIFY(!plugin->transmitters.contains(gone.data()));
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);

        PolledOnBus next(plugin.get(), host->get(), 424244, [](int) {});
        QVERIFY(next.started());
        QTRY_VERIFY_WITH_TIMEOUT(next.view->tag() == "J 424244" && !next.view->initialising, 30000);
        QCOMPARE(next.view->logIntervalIndex.load(), 7);
        plugin->showLogChoices();
        QCOMPARE(intervalBox(0)->currentIndex(), 7);

        QVERIFY(QFile::remove(folder + "/filler"));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.last().title == "J plugin: Settings stored", 30000);
        QVERIFY2(prompts.last().text.contains("the tag, units and display settings of J 424244"),
                 qPrintable(prompts.last().text));
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(file, copies.path());
        QCOMPARE(onDisk.values({"Transmitter 424244/Log interval index"}), QString("7"));
        QCOMPARE(next.view->logIntervalIndex.load(), 7);
    }

    // Another folder stops every transmitter's logging and is stored in one
    // write of the settings file, not in one for each transmitter.
    void anotherFolderIsStoredInOneWrite() {
        make(9);
        for (int i = 0; i < 9; ++i) {
            view(i)->readSettingsFromPC();
            view(i)->logToFile = true;
        }
        const QString folder = configDir.path() + "/Varnholt";
        QVERIFY(QDir().mkpath(folder));
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_TO) >= 0);
        QVERIFY(QDir().mkpath(work->path() + "/fresh"));
        folderAnswer = work->path() + "/fresh";
        plugin->uiSetup->chLogDir->click();

        int replaced = 0;
        alignas(inotify_event) char events[64 * (sizeof(inotify_event) + 256)];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                replaced += event->len > 0 && QString::fromUtf8(event->name) == "Pelvora J plugin.conf";
                at += sizeof(inotify_event) + event->len;
            }
        QCOMPARE(replaced, 1);
        QVERIFY(prompts.isEmpty());
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(folder + "/Pelvora J plugin.conf", copies.path());
        QCOMPARE(onDisk.values({"SETTINGS/Log directory path", "Transmitter 100001/Log data to file",
                                "Transmitter 100009/Log data to file"}),
                 work->path() + "/fresh false false");
        for (int i = 0; i < 9; ++i)
            QVERIFY(!view(i)->logToFile);
    }

    // A settings file that does not read as settings is kept aside when a
    // transmitter's choice is written, the operator is told where, and
    // everything the plug-in holds is written into the new file: the log
    // folder, and every transmitter's settings, not only the one chosen.
    void unreadableSettingsFileIsWrittenWhole() {
        const QString folder = configDir.path() + "/Varnholt";
        const QString file = folder + "/Pelvora J plugin.conf";
        QVERIFY(QDir(folder).removeRecursively());
        make(2);
        plugin->loadSettings();
        plugin->uiSetup->logDirPath->setText(logDir());
        for (int i = 0; i < 2; ++i) {
            plugin->watchSettingsWrites(view(i));
            view(i)->readSettingsFromPC();
        }
        view(1)->logIntervalIndex = 5;
        view(1)->writeSettingsToPC();
        const QByteArray unreadable(QFileInfo(file).size(), '\0');
        {
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(broken.write(unreadable), qint64(unreadable.size()));
        }
        view(0)->qUnit = 2;
        view(0)->writeSettingsToPC();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].title, QString("Settings file not readable"));
        const QStringList kept = QDir(folder).entryList({"Pelvora J plugin.conf.unreadable-*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(prompts[0].text.contains(folder + "/" + kept[0]), qPrintable(prompts[0].text));
        QCOMPARE(fileContents(folder + "/" + kept[0]), unreadable);

        QTemporaryDir copies;
        cSettingsOnDisk onDisk(file, copies.path());
        const QStringList keys = {"SETTINGS/Log directory path", "Transmitter 100001/Q unit",
                                  "Transmitter 100002/Log interval index"};
        QTRY_COMPARE_WITH_TIMEOUT(onDisk.values(keys), logDir() + " 2 5", 30000);
        QCOMPARE(prompts.size(), 1);
    }

    void readOnlyFolderIsRefused() {
        make(1);
        const QString folder = work->path() + "/readonly";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(folder).isWritable()) QSKIP("this user may write into a read-only folder (root)");
        folderAnswer = folder;
        plugin->uiSetup->chLogDir->click();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, "Directory is not writable: " + folder);
        QCOMPARE(plugin->uiSetup->logDirPath->text(), logDir());
    }
};

PELVORA_TEST_MAIN_GUI(TestDataLogger)
#include "tst_datalogger.moc"
