// The display the program shows on goes away (its X server ends, as at a
// log-out, a crash of the server or a remote display dropped) while three
// simulated transmitters are polled: Qt ends the program by exit(1). It
// ends as a Quit ends it, without a signal, and leaves its settings files
// whole with the stored transmitters as they were, whatever is open then
// (a dialog, a question, a Save writing to a transmitter). A Save under way
// is finished first: the transmitter gets every value of it.
// On a display of its own (Xvfb and openbox) that the test ends; skipped,
// saying why, where one cannot start.

#include "breakingdisplay.h"
#include "capture.h"
#include "jsim/simulator.h"
#include "lockfree.h"
#include "testmain.h"
#include "wmdisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int transmitters = 3;
constexpr std::uint8_t writeCoefficient = 0x1F;
// Start-up with three transmitters, and the end: only a fault takes this long.
constexpr int boundMs = 120000;
// A Save's writes are compared with another Save's: the simulated transmitter
// answers late on a loaded machine, and a write not answered within the
// protocol's time-out is sent again, or a read-back given up.
constexpr int leastReplyTimeoutMs = 1500;

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Reads until `line` is in the output, or in the file `log` where one is named.
bool readUntil(QProcess& program, QString& output, const QString& line, const QString& log = QString()) {
    const auto reached = [&] {
        return output.contains(line) || (!log.isEmpty() && fileText(log).contains(line));
    };
    const QDeadlineTimer deadline(boundMs);
    while (!reached() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        output += QString::fromUtf8(program.readAll());
    }
    return reached();
}

// Starts pelvora in `folder`, its output merged, with the GL integration
// a user asks for; with none asked for, the program chooses.
bool startAsUsersDo(QProcess& pelvora, QProcessEnvironment environment, const QString& folder,
                    const QString& glAskedFor = QString()) {
    environment.remove("QT_XCB_GL_INTEGRATION");
    if (!glAskedFor.isEmpty()) environment.insert("QT_XCB_GL_INTEGRATION", glAskedFor);
    pelvora.setProcessEnvironment(environment);
    pelvora.setWorkingDirectory(folder);
    pelvora.setProcessChannelMode(QProcess::MergedChannels);
    pelvora.start(PELVORA_PROGRAM, QStringList());
    return pelvora.waitForStarted(boundMs);
}

// "address port" of each stored transmitter, in no particular order.
QStringList storedPairs(const QStringList& ids, const QStringList& ports) {
    QStringList pairs;
    for (int k = 0; k < ids.size(); ++k)
        pairs << ids[k] + ' ' + ports.value(k);
    if (ports.size() > ids.size()) pairs << "more ports than addresses";
    pairs.sort();
    return pairs;
}

// The write log of the simulator without its times: one line a write, with
// its address, what was written and what became of it.
QStringList writesIn(const QString& path) {
    QFile file(path);
    QStringList writes;
    if (!file.open(QIODevice::ReadOnly)) return writes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int from = line.indexOf("address ");
        if (from >= 0) writes << QString::fromUtf8(line.mid(from));
    }
    return writes;
}

// A run of the displayloss program on a display of its own, one stored
// transmitter with its writes logged, the setup page's Save under way.
struct SaveRun {
    QTemporaryDir folder;
    WmDisplay display{QSize(1024, 768), folder.path()};
    StreamCapture simulatorLog;
    std::unique_ptr<jsim::Simulator> bus;
    QProcess pelvora;
    QString output;

    QString writeLog() const { return folder.path() + "/writes.log"; }

    // False with `why` set when there is no display to run on.
    bool start(QString* why) {
        if (!folder.isValid() || !display.start(why)) return false;
        jsim::Options options;
        options.transmitters.resize(1);
        options.transmitters[0].serialNumber = 100001;
        options.linkPath = (folder.path() + "/ttyJ1").toStdString();
        options.log = simulatorLog.file();
        options.writeLogPath = writeLog().toStdString();
        bus = std::make_unique<jsim::Simulator>(options);
        if (!bus->start()) return false;
        {
            QSettings stored(folder.path() + "/config/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
            stored.setValue("SETTINGS/Auto load ID", "001");
            stored.setValue("SETTINGS/Auto load serial ports", QString::fromStdString(options.linkPath));
        }
        pelvora.setProcessEnvironment(display.environment());
        pelvora.setWorkingDirectory(folder.path());
        pelvora.setProcessChannelMode(QProcess::MergedChannels);
        pelvora.start(DISPLAYLOSS_PROGRAM, {"save", QString::number(leastReplyTimeoutMs)});
        return pelvora.waitForStarted(boundMs);
    }

    bool saveUnderWay() {
        if (!readUntil(pelvora, output, "Read S/N 100001")) return false;
        if (!output.contains(QString("displayloss: least reply time-out %1 ms\n").arg(leastReplyTimeoutMs)))
            return false;
        pelvora.write("open\n");
        return readUntil(pelvora, output, "OPEN save\n");
    }

    bool writesLogged(int count) {
        const QDeadlineTimer deadline(boundMs);
        while (writesIn(writeLog()).size() < count && !deadline.hasExpired() &&
               pelvora.state() == QProcess::Running)
            pelvora.waitForReadyRead(5);
        return writesIn(writeLog()).size() >= count;
    }

    bool ended() {
        const bool finished = pelvora.waitForFinished(boundMs);
        output += QString::fromUtf8(pelvora.readAll());
        return finished;
    }
};

} // namespace

class TestDisplayLoss : public QObject {
    Q_OBJECT

    // The writes of a whole Save with the display kept, and what the
    // transmitter holds after it.
    QStringList savedWrites;
    std::vector<float> savedCoefficients;

    static std::vector<float> coefficientsOf(const jsim::TransmitterState& transmitter) {
        std::vector<float> values;
        for (const auto& c : transmitter.coefficients)
            values.push_back(c.value);
        return values;
    }

  private slots:
    void initTestCase() {
        SaveRun run;
        QString why;
        if (!run.start(&why)) {
            if (!why.isEmpty()) QSKIP(qPrintable(why));
            QFAIL("the simulator or the program did not start");
        }
        QVERIFY2(run.saveUnderWay(), qPrintable(run.output));
        QVERIFY2(readUntil(run.pelvora, run.output, "Saving is done; not written: -"), qPrintable(run.output));
        run.pelvora.terminate();
        QVERIFY(run.ended());
        savedWrites = writesIn(run.writeLog());
        savedCoefficients = coefficientsOf(run.bus->transmitter(0));
        // Coefficients, then the low-pass filter: three rows below need four.
        QVERIFY2(savedWrites.size() >= 4, qPrintable(savedWrites.join('\n')));
    }

    void saveUnderWayIsFinished_data() {
        QTest::addColumn<int>("atWrite");
        QTest::newRow("first write") << 1;
        QTest::newRow("middle write") << 0;
        QTest::newRow("next-to-last write") << -1;
    }

    // The X server ends while the Save writes: the program finishes it (its
    // writes and the read-back) before it ends, with the same writes as the
    // Save that kept its display.
    void saveUnderWayIsFinished() {
        QFETCH(int, atWrite);
        const int writes = int(savedWrites.size());
        const int at = atWrite > 0 ? atWrite : atWrite == 0 ? writes / 2 : writes - 1;
        SaveRun run;
        QString why;
        QVERIFY2(run.start(&why), qPrintable(why));
        QVERIFY2(run.saveUnderWay(), qPrintable(run.output));
        QVERIFY2(run.writesLogged(at), qPrintable(run.output));
        run.display.endServer();
        QVERIFY(run.ended());
        const QString& output = run.output;
        QVERIFY2(run.pelvora.exitStatus() == QProcess::NormalExit, qPrintable(output.right(4000)));
        QCOMPARE(run.pelvora.exitCode(), 1);
        // The display went while the Save was under way, and it was finished after.
        const int lost = int(output.indexOf("The X11 connection broke"));
        QVERIFY2(lost >= 0, qPrintable(output.right(4000)));
        QVERIFY2(output.indexOf("Saving is done; not written: -", lost) > lost, qPrintable(output.right(4000)));
        QCOMPARE(writesIn(run.writeLog()), savedWrites);
        QVERIFY(coefficientsOf(run.bus->transmitter(0)) == savedCoefficients);
        QVERIFY2(output.contains("cMainWindow: Saving application settings\n"), qPrintable(output.right(4000)));
        QVERIFY(lockIsFree(run.folder.path() + "/config/Varnholt/Pelvora.lock"));
    }

    // debug: pelvora's "-debug", its log in "log.txt"; the end is told on
    // the terminal all the same.
    void endsInOrderWhenTheDisplayGoes_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("debug");
        QTest::newRow("nothing open") << PELVORA_PROGRAM << QString() << false;
        QTest::newRow("nothing open, -debug") << PELVORA_PROGRAM << QString() << true;
        QTest::newRow("setup dialog open") << DISPLAYLOSS_PROGRAM << "setup" << false;
        QTest::newRow("question standing") << DISPLAYLOSS_PROGRAM << "question" << false;
        QTest::newRow("Save under way") << DISPLAYLOSS_PROGRAM << "save" << false;
    }

    void endsInOrderWhenTheDisplayGoes() {
        QFETCH(QString, program);
        QFETCH(QString, open);
        QFETCH(bool, debug);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        WmDisplay display(QSize(1024, 768), folder.path());
        QString why;
        if (!display.start(&why)) QSKIP(qPrintable(why));

        StreamCapture simulatorLog;
        std::vector<std::unique_ptr<jsim::Simulator>> buses;
        QStringList ids;
        QStringList ports;
        for (int n = 1; n <= transmitters; ++n) {
            jsim::Options options;
            jsim::TransmitterConfig transmitter;
            transmitter.address = std::uint8_t(n);
            transmitter.serialNumber = std::uint32_t(100000 + n);
            options.transmitters.push_back(transmitter);
            options.linkPath = QString("%1/ttyJ%2").arg(folder.path()).arg(n).toStdString();
            options.log = simulatorLog.file();
            buses.push_back(std::make_unique<jsim::Simulator>(options));
            QVERIFY(buses.back()->start());
            ids << QString::asprintf("%03d", n);
            ports << QString::fromStdString(options.linkPath);
        }
        const QString pluginFile = folder.path() + "/config/Varnholt/Pelvora J plugin.conf";
        const QString hostFile = folder.path() + "/config/Varnholt/Pelvora.conf";
        {
            QSettings stored(pluginFile, QSettings::IniFormat);
            stored.setValue("SETTINGS/Auto load ID", ids.join(':'));
            stored.setValue("SETTINGS/Auto load serial ports", ports.join(':'));
        }

        QProcess pelvora;
        pelvora.setProcessEnvironment(display.environment());
        pelvora.setWorkingDirectory(folder.path());
        pelvora.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments;
        if (debug) arguments << "-debug";
        if (!open.isEmpty()) arguments << open;
        pelvora.start(program, arguments);
        QVERIFY(pelvora.waitForStarted(boundMs));
        QString output;
        const QString logFile = folder.path() + "/log.txt";
        for (int n = 1; n <= transmitters; ++n)
            QVERIFY2(readUntil(pelvora, output, QString("Read S/N %1").arg(100000 + n), logFile),
                     qPrintable(output));
        if (!open.isEmpty()) {
            // The replies to a Save's writes are held back: the display goes
            // while it is under way.
            jsim::Faults holdWrites;
            holdWrites.heldFunctions = {writeCoefficient};
            for (auto& bus : buses)
                bus->setFaults(holdWrites);
            pelvora.write("open\n");
            QVERIFY2(readUntil(pelvora, output, "OPEN " + open + "\n"), qPrintable(output));
        }

        display.endServer();
        QVERIFY(pelvora.waitForFinished(boundMs));
        output += QString::fromUtf8(pelvora.readAll());
        QVERIFY2(output.contains("The X11 connection broke"), qPrintable(output));
        QVERIFY2(pelvora.exitStatus() == QProcess::NormalExit, qPrintable(output.right(4000)));
        // Qt's exit code, not a sanitizer's.
        QCOMPARE(pelvora.exitCode(), 1);
        const QString log = fileText(logFile);
        QCOMPARE(!log.isEmpty(), debug);
        for (const char* line : {"J plugin: Saving plugin settings\n",
                                 "cMainWindow: Saving application settings\n", "cMainWindow: Bye!\n"}) {
            QVERIFY2(output.contains(line), qPrintable(output.right(4000)));
            QVERIFY2(!log.contains(line), qPrintable(log.right(4000)));
        }
        // The window's settings first: the plug-ins' end may reach the bound.
        const int lost = int(output.indexOf("The X11 connection broke"));
        QVERIFY2(output.indexOf("cMainWindow: Saving application settings\n", lost) <
                     output.indexOf("J plugin: Saving plugin settings\n", lost),
                 qPrintable(output.right(4000)));

        // The Save's transmitter holds back its answer to the first write,
        // and every answer after it: the Save cannot be finished. It is cut,
        // and the log tells that the transmitter may have taken that write
        // (it has), and took nothing else.
        if (open == "save")
            QVERIFY2(QRegularExpression("Saving was cut short; written: -; maybe written \\(sent, not answered\\): "
                                        "[^;,]+ \\(coefficient \\d{3}\\)[^;,]*; not written: [^;]+\n")
                         .match(output)
                         .hasMatch(),
                     qPrintable(output.right(4000)));

        QSettings plugin(pluginFile, QSettings::IniFormat);
        QCOMPARE(plugin.status(), QSettings::NoError);
        // Every transmitter at its own address and port, in whatever order
        // the plug-in held them when it ended.
        QCOMPARE(storedPairs(plugin.value("SETTINGS/Auto load ID").toString().split(':'),
                             plugin.value("SETTINGS/Auto load serial ports").toString().split(':')),
                 storedPairs(ids, ports));
        QSettings host(hostFile, QSettings::IniFormat);
        QCOMPARE(host.status(), QSettings::NoError);
        QVERIFY(host.contains("cMainWindow/Geometry"));
        // The next start is not kept out by the copy that ended so.
        QVERIFY(lockIsFree(folder.path() + "/config/Varnholt/Pelvora.lock"));
    }

    // The program draws nothing with GL, and a GL driver whose start meets
    // a display that goes can crash it: unless the user asks for one, it
    // loads none.
    void loadsAGlDriverOnlyWhenAsked_data() {
        QTest::addColumn<QString>("asked");
        QTest::newRow("none asked for") << QString();
        QTest::newRow("GLX asked for") << "xcb_glx";
    }

    void loadsAGlDriverOnlyWhenAsked() {
        QFETCH(QString, asked);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        WmDisplay display(QSize(1024, 768), folder.path());
        QString why;
        if (!display.start(&why)) QSKIP(qPrintable(why));
        QProcess pelvora;
        QVERIFY(startAsUsersDo(pelvora, display.environment(), folder.path(), asked));
        // The window is shown before the plug-ins load.
        QString output;
        QVERIFY2(readUntil(pelvora, output, "cMainWindow: Executing mkTree() method for J plugin\n"),
                 qPrintable(output));

        QFile maps(QString("/proc/%1/maps").arg(pelvora.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // The GL vendor libraries and the DRI drivers.
        const QRegularExpression driver("/(libGLX_|libEGL_)[^/]*$|_dri\\.so");
        QStringList loaded;
        for (const QString& line : QString::fromUtf8(maps.readAll()).split('\n'))
            if (driver.match(line).hasMatch()) loaded << line;
        if (asked.isEmpty()) {
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join('\n')));
            pelvora.terminate();
            QVERIFY(pelvora.waitForFinished(boundMs));
            QCOMPARE(pelvora.exitCode(), 0);
            return;
        }
        // A driver's own leaks at the end are no concern here.
        pelvora.kill();
        QVERIFY(pelvora.waitForFinished(boundMs));
        QVERIFY2(!loaded.isEmpty(), qPrintable(output));
    }

    // The display goes while the program starts: before it connects, while
    // it connects and looks the display over, before its window shows, or
    // after; or there is none at all. Every start ends as a lost display
    // ends the program later: said, exit code 1, no signal, and no lock left
    // to keep the next start out.
    void startEndsInOrderWhenTheDisplayGoes_data() {
        QTest::addColumn<int>("serverEndsAfterMs");
        // Instead of a moment: its connection breaks at the program's first
        // request for atoms, right after the server's set-up.
        QTest::addColumn<bool>("goesAtFirstAtoms");
        QTest::newRow("no display at all") << -1 << false;
        for (int ms : {30, 60, 100, 150, 200, 300, 350, 400, 450, 500, 1000, 2500})
            QTest::newRow(qPrintable(QString("X server killed %1 ms after the start").arg(ms)))
                << ms << false;
        QTest::newRow("display gone as its atoms are asked for") << -1 << true;
    }

    void startEndsInOrderWhenTheDisplayGoes() {
        QFETCH(int, serverEndsAfterMs);
        QFETCH(bool, goesAtFirstAtoms);
        const bool noDisplay = serverEndsAfterMs < 0 && !goesAtFirstAtoms;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        WmDisplay display(QSize(1024, 768), folder.path());
        if (!noDisplay) {
            QString why;
            if (!display.start(&why)) QSKIP(qPrintable(why));
        }
        QProcessEnvironment environment = display.environment();
        if (noDisplay) {
            environment.remove("DISPLAY");
            for (const char* sub : {"home", "config", "runtime"})
                QVERIFY(QDir(folder.path()).mkpath(sub));
        }
        BreakingDisplay breaking(environment.value("DISPLAY"));
        if (goesAtFirstAtoms) {
            QString why;
            QVERIFY2(breaking.listen(&why), qPrintable(why));
            environment.insert("DISPLAY", breaking.display());
        }

        QProcess pelvora;
        QVERIFY(startAsUsersDo(pelvora, environment, folder.path()));
        if (serverEndsAfterMs >= 0) {
            // The moment the server goes is what this case is about; a
            // program that ended before it failed on its own.
            QVERIFY2(!pelvora.waitForFinished(serverEndsAfterMs),
                     qPrintable(QString::fromUtf8(pelvora.readAll())));
            display.endServer();
        }
        QVERIFY(pelvora.waitForFinished(boundMs));
        const QString output = QString::fromUtf8(pelvora.readAll());
        QCOMPARE(breaking.broken(), goesAtFirstAtoms);
        // Said by Qt, by the X library under it (in one of its two ways, by
        // the error its last call left), or by the program where Qt could not
        // start.
        const QRegularExpression said("The X11 connection broke|X connection to \\S+ broken|"
                                      "XIO: +fatal IO error \\d+ .* on X server|"
                                      "cMainWindow: The window system could not be started");
        QVERIFY2(output.contains(said), qPrintable(output));
        QVERIFY2(pelvora.exitStatus() == QProcess::NormalExit, qPrintable(output.right(4000)));
        QCOMPARE(pelvora.exitCode(), 1);
        QVERIFY2(lockIsFree(folder.path() + "/config/Varnholt/Pelvora.lock"), qPrintable(output));
    }
};

PELVORA_TEST_MAIN_GUI(TestDisplayLoss)
#include "tst_displayloss.moc"
