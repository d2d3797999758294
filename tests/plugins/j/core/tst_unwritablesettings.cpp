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
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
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

        // The transmitter's own group is written once it is loaded: the
        // outage begins after that, so that only the operator's change is
        // refused.
        QTemporaryDir copies;
        cSettingsOnDisk onDisk(pluginFile, copies.path());
        QVERIFY2(waitFor(program, output,
                         [&onDisk] { return !onDisk.values({"Transmitter 654321/User tag"}).isEmpty(); }),
                 "see the output below");
        const QString away = folder + ".away";
        QVERIFY(QDir().rename(folder, away));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        program.write(action.toUtf8() + '\n');
        QVERIFY2(waitForLine(program, output, {"DONE " + action.section(' ', 0, 0)}), "see the output below");
        QVERIFY2(
            waitForLine(program, output, QStringList{"PROMPT J plugin: Settings not stored|"} + notStored),
            "see the output below");
        QVERIFY(!output.contains("PROMPT J plugin: Settings stored|"));

        if (folderBack) {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().rename(away, folder));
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
};

PELVORA_TEST_MAIN_CORE(TestUnwritableSettings)

#include "tst_unwritablesettings.moc"
