// The settings folder refuses writes (a file stands where the folder should
// be, which stops root too) when the operator changes the address of a
// transmitter or removes it. The program tells it in a box naming what is not
// stored, says at the end what it ends without, and ends without a signal;
// with the folder back before the end, the file gets the change and the lock
// goes. The program (its whole main, J.plg loaded from its folder) runs as a
// process of its own, with one simulated transmitter, 654321 at 8, on a
// pseudo-terminal. Settings files linked into a full disk, and a settings
// folder on FAT, keep a whole file whatever moment the program is killed at,
// and are written only with what the operator changed.

#include "capture.h"
#include "filewatch.h"
#include "jsim/simulator.h"
#include "lockfree.h"
#include "programhome.h"
#include "settingsondisk.h"
#include "smallfilesystem.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace {

// A start with its transmitter, a change and the end: only a fault takes this long.
constexpr int boundMs = 120000;

} // namespace

class TestUnwritableSettings : public QObject {
    Q_OBJECT

  private:
    StreamCapture simulatorLog;
    // What the program printed: told whole when a case fails.
    QString output;

    // What the program printed so far, read while waiting for `found`.
    static bool waitFor(QProcess& program, QString& output, const std::function<bool()>& found) {
        return QTest::qWaitFor(
                   [&] {
                       output += QString::fromUtf8(program.readAll());
                       return found() || program.state() != QProcess::Running;
                   },
                   boundMs) &&
               found();
    }
    static bool waitForLine(QProcess& program, QString& output, const QStringList& parts) {
        return waitFor(program, output, [&output, &parts] {
            for (const QString& line : output.split('\n')) {
                bool all = true;
                for (const QString& part : parts)
                    all = all && line.contains(part);
                if (all) return true;
            }
            return false;
        });
    }

    // `one` and `other` change places in one step.
    static bool exchange(const QString& one, const QString& other) {
        return ::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD,
                           QFile::encodeName(other).constData(), RENAME_EXCHANGE) == 0;
    }

    // The simulated transmitter 654321 at `address` on the device `port`.
    std::unique_ptr<jsim::Simulator> startBus(const QString& port, int address) {
        jsim::Options options;
        jsim::TransmitterConfig transmitter;
        transmitter.address = std::uint8_t(address);
        transmitter.serialNumber = 654321;
        transmitter.mode = 1;
        options.transmitters = {transmitter};
        options.linkPath = port.toStdString();
        options.log = simulatorLog.file();
        auto bus = std::make_unique<jsim::Simulator>(options);
        if (!bus->start()) bus.reset();
        return bus;
    }

    static void storeTransmitter(const QString& pluginFile, const QString& port) {
        QSettings stored(pluginFile, QSettings::IniFormat);
        stored.setValue("SETTINGS/Auto load ID", "008");
        stored.setValue("SETTINGS/Auto load serial ports", port);
        stored.setValue("SETTINGS/Log directory path", "/var/log/pumps");
    }

    // The driven program moves the transmitter to `address`. A change it
    // tells was not made (the transmitter gave up a late reply just then,
    // on a loaded machine) is asked again, as the operator would; a change
    // told not made again and again is a fault.
    bool changedAddress(QProcess& program, const QString& address) {
        for (int tries = 0; tries < 5; ++tries) {
            const int done = output.count("DONE change");
            const int notMade = output.count("NOTMADE change");
            program.write("change " + address.toUtf8() + "\n");
            if (!waitFor(program, output, [&] {
                    return output.count("DONE change") > done || output.count("NOTMADE change") > notMade;
                }))
                return false;
            if (output.count("DONE change") > done) return true;
        }
        return false;
    }

    // Starts the program and waits until it has read the transmitter's own
    // settings, after it has found it.
    bool startFindingTransmitter(QProcess& program, const QString& home) {
        if (!prepareProgramHome(program, home)) return false;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(DRIVEN_PELVORA, QStringList());
        return program.waitForStarted(boundMs) &&
               waitForLine(program, output, {"654321", "Reading transmitter settings from PC"});
    }

    // ... and until the transmitter's own group is in the file.
    bool startUntilTransmitterStored(QProcess& program, const QString& home, cSettingsOnDisk& onDisk) {
        return startFindingTransmitter(program, home) && waitFor(program, output, [&onDisk] {
                   return !onDisk.values({"Transmitter 654321/User tag"}).isEmpty();
               });
    }

    // The output from `mark` on holds `first` and, after it, `then`.
    bool waitAfter(QProcess& program, int mark, const QString& first, const QString& then = QString()) {
        return waitFor(program, output, [&] {
            const int at = output.indexOf(first, mark);
            return at >= 0 && (then.isEmpty() || output.indexOf(then, at + first.size()) >= 0);
        });
    }

    // Sends `line` and waits for its "DONE" line (or, for a setup page the
    // program closed first, its "CLOSED" line); the output it printed from
    // then on starts at `mark`.
    bool command(QProcess& program, const QString& line, int* mark = nullptr) {
        const int from = output.size();
        if (mark) *mark = from;
        program.write(line.toUtf8() + '\n');
        const QString word = line.section(' ', 0, 0);
        return waitFor(program, output,
                       [&] {
                           return output.indexOf("DONE " + word, from) >= 0 ||
                                  output.indexOf("CLOSED " + word, from) >= 0;
                       }) &&
               output.indexOf("DONE " + word, from) >= 0;
    }

    // The first transmitter's tree text and its overview's unit, as "STATE text|unit".
    QString state(QProcess& program) {
        const int from = output.size();
        program.write("state\n");
        if (!waitAfter(program, from, "STATE ", "\n")) return QString();
        const int at = output.indexOf("STATE ", from);
        return output.mid(at, output.indexOf('\n', at) - at);
    }

    // On a busy machine the simulator may answer later than the program
    // waits: it takes the transmitter for lost, closes its setup page
    // unsaved, and finds it again. The operator then tries again.
    bool lostSince(int mark) const {
        return output.indexOf("its setup was closed and nothing was written", mark) >= 0 ||
               output.indexOf("Settings were not saved", mark) >= 0;
    }

    // Opens the transmitter's setup page, waits until the page shows what
    // entering it read back from the transmitter (edits made before that
    // would be replaced by it), and does `step` there.
    bool onSetupPage(QProcess& program, const QString& step) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            int mark = 0;
            if (!command(program, "setup", &mark)) return false;
            const QString readAgain = ": Updating transmitter setup GUI\n";
            const QString built = " plugin: Updating setup GUI with transmitter settings";
            const auto shown = [&] {
                const int at = output.indexOf(readAgain, mark);
                return at >= 0 && output.indexOf(built, at + readAgain.size()) >= 0;
            };
            if (!waitFor(program, output, [&] { return shown() || lostSince(mark); })) return false;
            if (!lostSince(mark) && command(program, step) && !lostSince(mark)) return true;
            // Closed or not saved: tried again only for a loss told in a box.
            if (!waitFor(program, output, [&] { return lostSince(mark); })) return false;
        }
        return false;
    }

    // Opens the setup page and leaves it with Discard, and waits until the
    // transmitter, identified again, has read its stored settings and ended
    // its identification.
    bool throughSetupPage(QProcess& program) {
        return onSetupPage(program, "discard") &&
               waitAfter(program, output.lastIndexOf("DONE discard"),
                         ": Reading transmitter settings from PC\n", ": Updating transmitter setup GUI\n");
    }

    // A settings folder on FAT that stores transmitter 654321 (tagged
    // "Inlet A") at 8 on the simulated port, there.
    struct OnFat {
        explicit OnFat(TestUnwritableSettings* test)
            : fat(home.path() + "/settings.img", home.path() + "/config/Varnholt", 1024),
              pluginFile(home.path() + "/config/Varnholt/Pelvora J plugin.conf") {
            if (!fat.isMounted()) return;
            const QString port = home.path() + "/ttyJ1";
            bus = test->startBus(port, 8);
            storeTransmitter(pluginFile, port);
            QSettings stored(pluginFile, QSettings::IniFormat);
            stored.setValue("Transmitter 654321/User tag", "Inlet A");
        }
        QTemporaryDir home;
        const FatFileSystem fat;
        const QString pluginFile;
        std::unique_ptr<jsim::Simulator> bus;
    };

    // Starts the program on the FAT settings folder and waits until the
    // start-up load is over (see settingsOnFat).
    bool startSettled(QProcess& program, const QString& home) {
        return startFindingTransmitter(program, home) && waitFor(program, output, [this] {
                   // The view's tag names the stored tag, if any.
                   return output.count(QRegularExpression("cJ3ui 'J 654321[^']*': Selected time frame")) >= 2;
               });
    }

    bool quit(QProcess& program) {
        program.write("quit\n");
        const bool ended = program.waitForFinished(boundMs);
        output += QString::fromUtf8(program.readAll());
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

  private slots:
    void init() { output.clear(); }
    void cleanup() {
        if (QTest::currentTestFailed()) std::fprintf(stderr, "%s", qPrintable(output));
    }

    void endsInOrderWithWhatIsNotStoredTold_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("notStored");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("folderBack");
        QTest::addColumn<QString>("storedId");
        const QStringList change{"J 654321 at ", "address 009"};
        const QStringList removal{"removal of the transmitter at address 008"};
        QTest::newRow("change, Quit") << "change 9" << change << "quit" << false << QString();
        QTest::newRow("change, SIGTERM") << "change 9" << change << "SIGTERM" << false << QString();
        QTest::newRow("remove, Quit") << "remove" << removal << "quit" << false << QString();
        QTest::newRow("remove, SIGTERM") << "remove" << removal << "SIGTERM" << false << QString();
        QTest::newRow("change, folder back, Quit") << "change 9" << change << "quit" << true << "009";
        QTest::newRow("remove, folder back, SIGTERM") << "remove" << removal << "SIGTERM" << true << "";
    }
    void endsInOrderWithWhatIsNotStoredTold() {
        QFETCH(QString, action);
        QFETCH(QStringList, notStored);
        QFETCH(QString, end);
        QFETCH(bool, folderBack);
        QFETCH(QString, storedId);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString port = home.path() + "/ttyJ1";
        jsim::Options options;
        jsim::TransmitterConfig transmitter;
        transmitter.address = 8;
        transmitter.serialNumber = 654321;
        transmitter.mode = 1;
        options.transmitters = {transmitter};
        options.linkPath = port.toStdString();
        options.log = simulatorLog.file();
        jsim::Simulator bus(options);
        QVERIFY(bus.start());

        const QString folder = home.path() + "/config/Varnholt";
        const QString pluginFile = folder + "/Pelvora J plugin.conf";
        {
            QSettings stored(pluginFile, QSettings::IniFormat);
            stored.setValue("SETTINGS/Auto load ID", "008");
            stored.setValue("SETTINGS/Auto load serial ports", port);
        }
        QProcess program;
        QVERIFY(prepareProgramHome(program, home.path()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(DRIVEN_PELVORA, QStringList());
        QVERIFY(program.waitForStarted(boundMs));

        // Once the transmitter is loaded, its settings and then its view's
        // are written, each on its own: the outage begins after both.
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(pluginFile, copies.path());
        QVERIFY2(waitFor(program, output,
                         [&onDisk] {
                             return !onDisk.values({"Transmitter 654321/User tag"}).isEmpty() &&
                                    !onDisk.values({"Transmitter 654321/Time window"}).isEmpty();
                         }),
                 "see the output below");
        // The file takes the folder's place in one step, and gives it back
        // so: a write of the program never finds the folder missing, which
        // it would make anew.
        const QString away = folder + ".away";
        QFile blocker(away);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const bool outage = exchange(folder, away);
        QVERIFY2(outage, std::strerror(errno));

        program.write(action.toUtf8() + '\n');
        QVERIFY2(waitForLine(program, output, {"DONE " + action.section(' ', 0, 0)}), "see the output below");
        QVERIFY2(
            waitForLine(program, output, QStringList{"PROMPT J plugin: Settings not stored|"} + notStored),
            "see the output below");
        QVERIFY(!output.contains("PROMPT J plugin: Settings stored|"));

        if (folderBack) {
            const bool back = exchange(away, folder);
            QVERIFY2(back, std::strerror(errno));
            QVERIFY(QFile::remove(away));
            QVERIFY2(
                waitForLine(program, output, QStringList{"PROMPT J plugin: Settings stored|"} + notStored),
                "see the output below");
        }

        if (end == "quit")
            program.write("quit\n");
        else
            QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY2(program.waitForFinished(boundMs), "see the output below");
        output += QString::fromUtf8(program.readAll());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(output.contains("cMainWindow: Bye!\n"), "see the output below");

        // At the end a box would hold the program: it is said in the log.
        const QStringList endsWithout =
            QStringList{"J plugin: Settings not stored: The plugin ends without these settings stored:"} +
            notStored;
        if (!folderBack) {
            QVERIFY2(waitForLine(program, output, endsWithout), "see the output below");
            return;
        }
        QVERIFY2(!output.contains("The plugin ends without these settings stored"), "see the output below");
        QCOMPARE(onDisk.values({"SETTINGS/Auto load ID"}), storedId);
        QVERIFY(lockIsFree(folder + "/Pelvora.lock"));
    }

    // Both settings files are links into a full disk when the operator
    // changes the address; the program is killed at a moment of the write.
    // The files the links lead to stay whole and as they were, the links
    // stay links, and the next start, with room, finds the transmitter.
    void linkedFilesOnAFullDiskStayWhole_data() {
        QTest::addColumn<QString>("killAt");
        QTest::newRow("killed as the change is asked") << "";
        QTest::newRow("killed as the change is shown") << "DONE change";
        QTest::newRow("killed once it is told as not stored") << "PROMPT J plugin: Settings not stored|";
    }
    void linkedFilesOnAFullDiskStayWhole() {
        QFETCH(QString, killAt);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString disk = home.path() + "/dotfiles";
        const SmallFileSystem small(disk, "size=64k");
        if (!small.isMounted()) QSKIP(qPrintable("No full disk here: " + small.reason()));
        const QString port = home.path() + "/ttyJ1";
        std::unique_ptr<jsim::Simulator> bus = startBus(port, 8);
        QVERIFY(bus);
        const QString folder = home.path() + "/config/Varnholt";
        QVERIFY(QDir().mkpath(folder));
        const QStringList names = {"Pelvora J plugin.conf", "Pelvora.conf"};
        for (const QString& name : names)
            QVERIFY(QFile::link(disk + "/" + name, folder + "/" + name));
        const QString pluginFile = disk + "/Pelvora J plugin.conf";
        storeTransmitter(pluginFile, port);

        QProcess program;
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(pluginFile, copies.path());
        QVERIFY2(startUntilTransmitterStored(program, home.path(), onDisk), "see the output below");
        QVERIFY2(waitForLine(program, output, {"Writing transmitter GUI settings to PC"}),
                 "see the output below");
        const QByteArray before = fileContents(pluginFile);
        QVERIFY(small.fillLeaving(disk + "/filler", 0));
        {
            FileWatch watch(pluginFile);
            program.write("change 9\n");
            if (!killAt.isEmpty()) QVERIFY2(waitForLine(program, output, {killAt}), "see the output below");
            QCOMPARE(::kill(pid_t(program.processId()), SIGKILL), 0);
            QVERIFY(program.waitForFinished(boundMs));
            QCOMPARE(watch.finish(), QSet<QByteArray>{before});
        }
        for (const QString& name : names)
            QVERIFY2(QFileInfo(folder + "/" + name).isSymLink(), qPrintable(name));

        // With room again the transmitter, where the file says it is, is found.
        QVERIFY(QFile::remove(disk + "/filler"));
        const QString stored = onDisk.values({"SETTINGS/Auto load ID"});
        QVERIFY2(stored == "008" || stored == "009", qPrintable(stored));
        bus.reset();
        bus = startBus(port, stored.toInt());
        QVERIFY(bus);
        QProcess again;
        output.clear();
        QVERIFY2(startFindingTransmitter(again, home.path()), "see the output below");
        again.write("quit\n");
        QVERIFY2(again.waitForFinished(boundMs), "see the output below");
        output += QString::fromUtf8(again.readAll());
        QCOMPARE(again.exitCode(), 0);
        for (const QString& name : names)
            QVERIFY2(QFileInfo(folder + "/" + name).isSymLink(), qPrintable(name));
        QCOMPARE(onDisk.values({"SETTINGS/Log directory path"}), QString("/var/log/pumps"));
    }

    // The settings folder is on FAT, where no hard link can be made: the
    // transmitter's settings and its new address are stored without a word
    // of failure, also through twenty changes in a row (a file just renamed
    // into place may read as NUL bytes there for a moment, which no write
    // may take for an empty file), and nothing is written while nothing
    // changes.
    void settingsOnFat() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.path() + "/config/Varnholt";
        const FatFileSystem fat(home.path() + "/settings.img", folder, 1024);
        if (!fat.isMounted()) QSKIP(qPrintable("No FAT file system here: " + fat.reason()));
        const QString port = home.path() + "/ttyJ1";
        std::unique_ptr<jsim::Simulator> bus = startBus(port, 8);
        QVERIFY(bus);
        const QString pluginFile = folder + "/Pelvora J plugin.conf";
        storeTransmitter(pluginFile, port);

        QProcess program;
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(pluginFile, copies.path());
        QVERIFY2(startFindingTransmitter(program, home.path()), "see the output below");
        QVERIFY2(waitForLine(program, output, {"Writing transmitter GUI settings to PC"}),
                 "see the output below");
        // The start-up load ends by showing the view again, which may store
        // its units: its last step, the time frame, is shown once when the
        // view is made and once more then.
        QVERIFY2(waitFor(program, output,
                         [this] { return output.count("cJ3ui 'J 654321': Selected time frame") >= 2; }),
                 "see the output below");
        // Another program reads the file all the while (a file manager, a
        // backup of the stick): on FAT through FUSE that is when a read right
        // after a rename finds NUL bytes.
        FileWatch otherReader(pluginFile);
        for (int change = 1; change <= 20; ++change) {
            const QString address = change % 2 ? "009" : "008";
            QVERIFY2(changedAddress(program, address),
                     qPrintable(QString("change %1 to %2: see the output below").arg(change).arg(address)));
            // FAT frees a replaced file's clusters at once, so a read during a
            // write may find anything: the new address is waited for once seen.
            bool changed = false;
            QVERIFY2(waitFor(program, output,
                             [&onDisk, &changed, &address] {
                                 // The first entry: the list keeps the order they were added in.
                                 changed =
                                     changed ||
                                     onDisk.values({"SETTINGS/Auto load ID"}).section(':', 0, 0) == address;
                                 return changed;
                             }),
                     qPrintable(QString("change %1 to %2: see the output below").arg(change).arg(address)));
            // The rest of the file stays through every change.
            bool whole = false;
            QVERIFY2(waitFor(program, output,
                             [&onDisk, &whole] {
                                 whole =
                                     whole ||
                                     (onDisk.values({"SETTINGS/Log directory path"}) == "/var/log/pumps" &&
                                      !onDisk.values({"SETTINGS/Auto load serial ports"}).isEmpty());
                                 return whole;
                             }),
                     qPrintable(QString("change %1: see the output below").arg(change)));
        }
        otherReader.finish();
        // Nothing changes now: ten seconds without a write of the file.
        const QByteArray stored = fileContents(pluginFile);
        const QDateTime written = QFileInfo(pluginFile).lastModified();
        QTest::qWait(10000);
        QCOMPARE(QFileInfo(pluginFile).lastModified(), written);
        QCOMPARE(fileContents(pluginFile), stored);

        QVERIFY2(!output.contains("not stored") && !output.contains("could not"), "see the output below");
        program.write("quit\n");
        QVERIFY2(program.waitForFinished(boundMs), "see the output below");
        output += QString::fromUtf8(program.readAll());
        QVERIFY2(!output.contains("not stored") && !output.contains("could not"), "see the output below");
        QCOMPARE(onDisk.values({"SETTINGS/Auto load ID", "SETTINGS/Log directory path"}),
                 QString("008 /var/log/pumps"));
    }

    // On FAT a Custom tag of the stored one's length, typed on the setup
    // page and Saved, leaves a file of the size and (to two seconds) the
    // time of the one read just before: each of three such tags stays in the
    // file and the tree through the Save's own read-back, and after a restart.
    void sameLengthTagsSavedOnFatStay() {
        const OnFat place(this);
        if (!place.fat.isMounted()) QSKIP(qPrintable("No FAT file system here: " + place.fat.reason()));
        QVERIFY(place.bus);
        QProcess program;
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(place.pluginFile, copies.path());
        QVERIFY2(startSettled(program, place.home.path()), "see the output below");
        const QString tagKey = "Transmitter 654321/User tag";
        QCOMPARE(onDisk.values({tagKey}), QString("Inlet A"));
        for (const QString tag : {"Inlet B", "Inlet C", "Inlet D"}) {
            QVERIFY2(onSetupPage(program, "tag " + tag), "see the output below");
            const int saved = output.lastIndexOf("DONE tag");
            QVERIFY2(waitFor(program, output, [&] { return onDisk.values({tagKey}) == tag; }),
                     qPrintable("see the output below; the file holds " + onDisk.values({tagKey})));
            // The hold is what is asserted: a read-back that took the old
            // file would put the old tag back in the tree and the file
            // within it. A copy made as the file is renamed into place may
            // find nothing in it.
            const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(15);
            while (QDateTime::currentDateTimeUtc() < end) {
                QTest::qWait(250);
                const QString stored = onDisk.values({tagKey});
                QVERIFY2(stored == tag || stored.isEmpty(),
                         qPrintable("the file's " + tag + " became " + stored + "; see the output below"));
                const QString shown = state(program).section('|', 0, 0);
                QVERIFY2(shown == "STATE " + tag,
                         qPrintable("the tree's " + tag + " became " + shown + "; see the output below"));
            }
            // The Save reads its settings back, within the hold or after it.
            QVERIFY2(waitAfter(program, saved, ": Reading transmitter settings from PC\n"),
                     "see the output below");
            QCOMPARE(state(program).section('|', 0, 0), "STATE " + tag);
            QCOMPARE(onDisk.values({tagKey}), tag);
        }
        QVERIFY2(!output.contains("not stored") && !output.contains("could not"), "see the output below");
        QVERIFY2(quit(program), "see the output below");

        QProcess again;
        output.clear();
        QVERIFY2(startSettled(again, place.home.path()), "see the output below");
        QCOMPARE(state(again).section('|', 0, 0), QString("STATE Inlet D"));
        QVERIFY2(quit(again), "see the output below");
        QCOMPARE(onDisk.values({tagKey}), QString("Inlet D"));
    }

    // On FAT the unit box turned two notches at once writes the file twice
    // in a moment: the unit stays on the page and in the file once the
    // transmitter's setup page is opened and left, which reads its stored
    // settings again.
    void unitTurnedOnFatStaysThroughTheSetupPage() {
        const OnFat place(this);
        if (!place.fat.isMounted()) QSKIP(qPrintable("No FAT file system here: " + place.fat.reason()));
        QVERIFY(place.bus);
        QProcess program;
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(place.pluginFile, copies.path());
        QVERIFY2(startSettled(program, place.home.path()), "see the output below");
        const QString unitKey = "Transmitter 654321/P unit";
        QCOMPARE(onDisk.values({unitKey}), QString("0"));
        // Two notches write the file twice within a second: on FAT the
        // second write leaves it with the first one's size and time.
        QVERIFY2(command(program, "unit 2"), "see the output below");
        QVERIFY2(output.contains("DONE unit 2\n"), "see the output below");
        QVERIFY2(waitFor(program, output, [&] { return onDisk.values({unitKey}) == "2"; }),
                 "see the output below");

        QVERIFY2(throughSetupPage(program), "see the output below");
        QCOMPARE(state(program).section('|', 1), QString("2"));
        QCOMPARE(onDisk.values({unitKey}), QString("2"));
        QVERIFY2(!output.contains("not stored") && !output.contains("could not"), "see the output below");
        QVERIFY2(quit(program), "see the output below");
        QCOMPARE(onDisk.values({unitKey}), QString("2"));
    }
};

PELVORA_TEST_MAIN_CORE(TestUnwritableSettings)

#include "tst_unwritablesettings.moc"
