// The settings folder refuses writes (a file stands where the folder should
// be, which stops root too) when the operator changes the address of a
// transmitter or removes it. The program tells it in a box naming what is not
// stored, says at the end what it ends without, and ends without a signal;
// with the folder back before the end, the file gets the change and the lock
// goes. The program (its whole main, J.plg loaded from its folder) runs as a
// process of its own, with one simulated transmitter, 654321 at 8, on a
// pseudo-terminal.

#include "capture.h"
#include "jsim/simulator.h"
#include "lockfree.h"
#include "programhome.h"
#include "settingsondisk.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
};

PELVORA_TEST_MAIN_CORE(TestUnwritableSettings)

#include "tst_unwritablesettings.moc"
