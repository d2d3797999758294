// The program entry: its command line, and whole runs of pelvora's main
// function in this process, closed through the quit question once the "MAIN"
// thread has dealt with the (missing) plug-in folder.

#include "accountslocks.h"
#include "capture.h"
#include "cmainwindow.h"
#include "flockholder.h"
#include "jsim/simulator.h"
#include "programentry.h"
#include "programhome.h"
#include "singlecopy.h"
#include "smallfilesystem.h"
#include "userprompt.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int quitQuestions = 0;
// The texts of the boxes standing when the window is closed.
QStringList standingBoxes;
// Done just before the window is closed.
std::function<void()> beforeClose;

QMessageBox::StandardButton answerYes(const userprompt::Request& request) {
    if (request.text == "Do you really want to quit?") ++quitQuestions;
    return QMessageBox::Yes;
}

// Closes the window once "MAIN" has finished its first command; gives up
// (exit code 2) when that does not happen in time.
void closeWhenPluginsAreLoaded() {
    userprompt::setAnswerer(&answerYes);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        // Events may be processed before the event loop runs (start-up waits
        // that keep the GUI alive); a quit there would be lost.
        if (QThread::currentThread()->loopLevel() == 0) return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<cMainWindow*>(widget);
            if (!window || window->mainThread.readIndexNow() == 0) continue;
            if (window->mainThread.buffer(0).status.load() != TRANSACTION_OK) continue;
            poll->stop();
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(shown))
                    if (box->isVisible()) standingBoxes << box->text();
            if (beforeClose) std::exchange(beforeClose, nullptr)();
            window->close();
        }
    });
    poll->start(20);
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(2); });
}

// Even root cannot write in the mounted folder then.
bool mountReadOnly(const QString& folder) {
    return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

QString fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// The process a tracer started; 0 when there is none.
qint64 tracedChild(qint64 tracer) {
    QFile children(QString("/proc/%1/task/%1/children").arg(tracer));
    if (!children.open(QIODevice::ReadOnly)) return 0;
    return children.readAll().trimmed().toLongLong();
}

int runPelvora(const QStringList& arguments) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return pelvoraMain(int(bytes.size()), argv.data());
}

// The accounts of the lock cases: the operator's and another one.
constexpr uid_t operatorUid = 65534;
constexpr uid_t otherUid = 65533;

// The program started as the account uid.
class ProcessOfAccount : public QProcess {
  public:
    explicit ProcessOfAccount(uid_t uid) : uid(uid) {}

  protected:
    void setupChildProcess() override {
        if (!becomeAccount(uid)) ::_exit(127);
    }

  private:
    const uid_t uid;
};

// Whether the account uid may run `program`: a folder on its way may be closed to it.
bool accountMayRun(uid_t uid, const QString& program) {
    const QByteArray name = QFile::encodeName(program);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(becomeAccount(uid) && ::access(name.constData(), X_OK) == 0 ? 0 : 1);
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool giveTo(const QString& path, uid_t uid) {
    return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

struct stat statusOf(const QString& path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

} // namespace

class TestProgramEntry : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir configDir;
    QTemporaryDir workDir;
    StreamCapture simulatorLog;

    // The program as a process of its own, with `home` as its home, settings
    // and runtime folder.
    static bool prepareRun(QProcess& program, const QTemporaryDir& home) {
        return prepareProgramHome(program, home.path());
    }

    static bool startWithMergedOutput(QProcess& program, const QTemporaryDir& home) {
        if (!prepareRun(program, home)) return false;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(PELVORA_PROGRAM, QStringList());
        return program.waitForStarted(60000);
    }

    // No application object lives between the runs: the process is read blocking.
    static bool readUntil(QProcess& program, QString& output, const QString& line) {
        QDeadlineTimer deadline(120000);
        while (!output.contains(line) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(1000);
            output += QString::fromUtf8(program.readAll());
        }
        return output.contains(line);
    }

    // A simulated transmitter at address 1 behind `port`, stored in the
    // plug-in's settings in `folder` to be loaded at the start.
    std::unique_ptr<jsim::Simulator> storedTransmitter(const QString& folder, const QString& port) {
        jsim::Options options;
        options.linkPath = port.toStdString();
        options.log = simulatorLog.file();
        auto bus = std::make_unique<jsim::Simulator>(options);
        if (!bus->start()) return nullptr;
        QSettings stored(folder + "/Pelvora J plugin.conf", QSettings::IniFormat);
        stored.setValue("SETTINGS/Auto load ID", "001");
        stored.setValue("SETTINGS/Auto load serial ports", port);
        return bus;
    }

    // Reads until `reached` holds.
    template <class Condition>
    static bool readUntilTrue(QProcess& program, QString& output, Condition reached) {
        QDeadlineTimer deadline(120000);
        while (!reached() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            output += QString::fromUtf8(program.readAll());
        }
        return reached();
    }

    // Starts the program in `home` and reads until it has loaded its plug-ins.
    static bool startUntilLoaded(QProcess& program, const QTemporaryDir& home, QString& output) {
        return startWithMergedOutput(program, home) &&
               readUntil(program, output, "cMainWindow: Executing mkTree() method for J plugin\n");
    }

    // Sends `signalNumber` and waits for the end, reading what is left.
    static bool endBySignal(QProcess& program, int signalNumber, QString& output) {
        if (::kill(pid_t(program.processId()), signalNumber) != 0 || !program.waitForFinished(120000))
            return false;
        output += QString::fromUtf8(program.readAll());
        return true;
    }

  private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qAddPreRoutine(closeWhenPluginsAreLoaded);
        QVERIFY(QDir::setCurrent(workDir.path()));
    }

    void init() {
        QFile::remove("log.txt");
        QFile::remove("victim.txt");
        quitQuestions = 0;
        standingBoxes.clear();
        beforeClose = nullptr;
    }

    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList{"pelvora"} << false << false;
        QTest::newRow("-debug -factory") << QStringList{"pelvora", "-debug", "-factory"} << false << true;
        QTest::newRow("-factory -debug") << QStringList{"pelvora", "-factory", "-debug"} << true << true;
        QTest::newRow("-Debug") << QStringList{"pelvora", "-Debug"} << false << false;
        QTest::newRow("-factory") << QStringList{"pelvora", "-factory"} << true << false;
        QTest::newRow("-factoryx") << QStringList{"pelvora", "-factoryx", "debug"} << false << false;
        QTest::newRow("program name itself") << QStringList{"-debug", "-factory"} << false << true;
    }

    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, factory);
        QFETCH(bool, debug);
        std::vector<QByteArray> bytes;
        for (const QString& argument : arguments)
            bytes.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        const sProgramOptions options = parseArguments(int(argv.size()), argv.data());
        QCOMPARE(options.factory, factory);
        QCOMPARE(options.debug, debug);
    }

    void debugRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("factoryLine");
        QTest::newRow("-debug -factory")
            << QStringList{"pelvora", "-debug", "-factory"} << "cMainWindow: Resetting factory mode\n";
        QTest::newRow("-factory -debug")
            << QStringList{"pelvora", "-factory", "-debug"} << "cMainWindow: Setting factory mode\n";
    }

    // With "-debug" the run's diagnostics go to "log.txt"; what the window
    // prints while it is destroyed goes to the console.
    void debugRun() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, factoryLine);
        int result = -1;
        QString console;
        {
            StdCapture out(stdout);
            result = runPelvora(arguments);
            console = out.text();
        }
        QCOMPARE(result, 0);
        QCOMPARE(quitQuestions, 1);

        const QString log = fileText("log.txt");
        const QString pluginFolder =
            QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).path() + "/plugins";
        QVERIFY2(log.contains("cMainWindow: Version 1.1\n"), qPrintable(log));
        QVERIFY(log.contains("MAIN: Plugin directory '" + pluginFolder + "' does not exist\n"));
        QVERIFY(log.contains("MAIN: No valid plugins where found in 'plugins'\n"));
        QVERIFY(log.contains(factoryLine));
        QVERIFY(!log.contains("Bye!"));
        QVERIFY2(console.contains("cMainWindow: Bye!\n"), qPrintable(console));
        QVERIFY(console.contains("MAIN thread destroyed\n"));
        QCOMPARE(QFile::permissions("log.txt") & (QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // A "log.txt" the full disk takes nothing of: the output reaches the
    // console, and the box says why.
    void debugRunOnAFullDiskShowsItsOutput() {
        const QString folder = workDir.path() + "/full";
        const SmallFileSystem disk(folder, "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        QVERIFY(disk.fillLeaving(folder + "/filler", 0));
        QVERIFY(QDir::setCurrent(folder));
        const auto back = qScopeGuard([this] { QDir::setCurrent(workDir.path()); });
        QString console;
        {
            StdCapture out(stdout);
            QCOMPARE(runPelvora({"pelvora", "-debug"}), 0);
            console = out.text();
        }
        QVERIFY2(console.contains("cMainWindow: Version 1.1\n"), qPrintable(console));
        QVERIFY(console.contains("cMainWindow: Could not write debug file 'log.txt'. Debug output will be "
                                 "redirected to stdout: No space left on device\n"));
        QVERIFY(console.contains("MAIN: No valid plugins where found in 'plugins'\n"));
        QCOMPARE(standingBoxes, QStringList{"Could not write debug file 'log.txt' (No space left on device). "
                                            "Debug output will be redirected to stdout"});
    }

    // Settings the folder refuses at the end are said on the error output,
    // which reaches the operator whatever the log is.
    // spare: bytes the disk keeps free at the end; room for the lock file
    // only lets the write go as far as replacing the file. storedBefore: a
    // run before stored the settings.
    void refusedWindowSettingsAreSaidAtTheEnd_data() {
        QTest::addColumn<qint64>("spare");
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("no room at all") << qint64(0) << false;
        QTest::newRow("room for the lock file only") << qint64(4096) << true;
    }
    void refusedWindowSettingsAreSaidAtTheEnd() {
        QFETCH(qint64, spare);
        QFETCH(bool, storedBefore);
        const QString folder = configDir.path() + "/Varnholt";
        const SmallFileSystem disk(folder, "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        if (storedBefore) {
            StdCapture out(stdout);
            QCOMPARE(runPelvora({"pelvora"}), 0);
        }
        const QString file = folder + "/Pelvora.conf";
        QString stored;
        bool filled = false;
        beforeClose = [&] {
            stored = fileText(file);
            filled = disk.fillLeaving(folder + "/filler", spare);
        };
        QString errors;
        {
            StdCapture out(stdout);
            StdCapture err(stderr);
            QCOMPARE(runPelvora({"pelvora"}), 0);
            errors = err.text();
        }
        QVERIFY(filled);
        QVERIFY2(errors.contains("Pelvora: Settings: The window's settings could not be written to " +
                                 folder + "/Pelvora.conf. The next start uses the ones stored before.\n"),
                 qPrintable(errors));
        QCOMPARE(stored.contains("Geometry="), storedBefore);
        QCOMPARE(fileText(file), stored);
    }

    // The lines that stay on the terminal with "-debug": the threads' first
    // words, the plug-in's own lines, the error output and the end.
    void debugRunLeavesSomeLinesOnTheTerminal() {
        QTemporaryDir home;
        QProcess program;
        QVERIFY(prepareRun(program, home));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(PELVORA_PROGRAM, {"-debug"});
        QVERIFY(program.waitForStarted(60000));
        QString terminal;
        const QString log = home.path() + "/log.txt";
        QVERIFY2(readUntilTrue(program, terminal,
                               [&log] { return fileText(log).contains("cMainWindow: Executing mkTree() method"); }),
                 qPrintable(terminal));
        QVERIFY2(endBySignal(program, SIGTERM, terminal), qPrintable(terminal));
        QCOMPARE(program.exitCode(), 0);
        const QString logged = fileText(log);
        for (const QString line : {"Version 3.0 (using QThread)\n", "J plugin: Version 1.1\n",
                                    "J plugin: Loading plugin settings\n", "MainWin: closing all ports\n",
                                    "cMainWindow: Saving application settings\n", "cMainWindow: Bye!\n"}) {
            QVERIFY2(terminal.contains(line), qPrintable(line + " not on the terminal:\n" + terminal));
            QVERIFY2(!logged.contains(line), qPrintable(line + " in log.txt"));
        }
        QVERIFY2(logged.contains("cMainWindow: Ready\n"), qPrintable(logged));
        QVERIFY2(!terminal.contains("cMainWindow: Ready\n"), qPrintable(terminal));
    }

    void runWithoutDebugLogsToTheConsole() {
        QString console;
        {
            StdCapture out(stdout);
            QCOMPARE(runPelvora({"pelvora"}), 0);
            console = out.text();
        }
        QVERIFY(!QFile::exists("log.txt"));
        QVERIFY(console.contains("cMainWindow: Version 1.1\n"));
        QVERIFY(console.contains("MAIN: Plugin directory '"));
        QVERIFY(console.contains("cMainWindow: Bye!\n"));
    }

    // The system asks the program to end (kill, log-out, Ctrl+C, the terminal
    // gone): it ends as after "Yes" to the quit question, without asking.
    void endsInOrderOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endsInOrderOnSignal() {
        QFETCH(int, signalNumber);
        QTemporaryDir home;
        QProcess program;
        QString output;
        QVERIFY2(startUntilLoaded(program, home, output), qPrintable(output));

        QVERIFY2(endBySignal(program, signalNumber, output), qPrintable(output));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (const QString& line :
             {QString::asprintf("cMainWindow: Ending on signal %d\n", signalNumber),
              QString("MainWin: closing all ports\n"), QString("J plugin: Saving plugin settings\n"),
              QString("J plugin: Shutting plugin down\n"),
              QString("cMainWindow: Saving application settings\n"), QString("cMainWindow: Bye!\n")})
            QVERIFY2(output.contains(line), qPrintable(output));
        QSettings host(home.path() + "/config/Varnholt/Pelvora.conf", QSettings::IniFormat);
        QVERIFY(host.contains("cMainWindow/Geometry"));
        QSettings plugin(home.path() + "/config/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QVERIFY(plugin.contains("SETTINGS/Log directory path"));
    }

    // The program's output goes into a pipe whose reader ends first, as a
    // pipeline's reader does when the whole group is asked to end: the writes
    // fail, and the program still ends in order and saves its settings.
    void endsInOrderAfterItsOutputReaderHasGone() {
        QTemporaryDir home;
        QProcess program;
        QVERIFY(prepareRun(program, home));
        QProcess reader;
        program.setStandardOutputProcess(&reader);
        reader.start("grep", {"-q", "-m", "1", "^cMainWindow: Executing mkTree() method for J plugin$"});
        QVERIFY(reader.waitForStarted(60000));
        program.start(PELVORA_PROGRAM, QStringList());
        QVERIFY(program.waitForStarted(60000));
        QVERIFY(reader.waitForFinished(120000));
        QCOMPARE(reader.exitCode(), 0);

        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QSettings host(home.path() + "/config/Varnholt/Pelvora.conf", QSettings::IniFormat);
        QVERIFY(host.contains("cMainWindow/Geometry"));
    }

    // Asked to end while the plug-in loads the stored transmitters (the
    // first one does not answer), the program keeps every one of them
    // stored for the next start.
    void endsDuringTheStartUpLoadWithTheListKept() {
        QTemporaryDir home;
        const QString first = home.path() + "/ttyJ1";
        const QString second = home.path() + "/ttyJ2";
        jsim::Options options;
        options.linkPath = first.toStdString();
        options.faults.silentFromRequest = 1;
        options.log = simulatorLog.file();
        jsim::Simulator silent(options);
        QVERIFY(silent.start());
        {
            QSettings stored(home.path() + "/config/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
            stored.setValue("SETTINGS/Auto load ID", "001:002");
            stored.setValue("SETTINGS/Auto load serial ports", first + ":" + second);
        }
        QProcess program;
        QVERIFY(startWithMergedOutput(program, home));
        // The first transmitter's view is made: the load waits for its answer.
        QString output;
        QVERIFY2(readUntil(program, output, "J 000000: Using '" + first + "'\n"), qPrintable(output));

        QVERIFY2(endBySignal(program, SIGTERM, output), qPrintable(output));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(output.contains("cMainWindow: Ending on signal 15\n"), qPrintable(output));
        QSettings stored(home.path() + "/config/Varnholt/Pelvora J plugin.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("001:002"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), first + ":" + second);
    }

    // A second start beside a running copy names it and ends before it
    // touches anything: neither copy's settings change, and what the first
    // writes when it ends is what stays.
    void secondCopyEndsAndLeavesTheFirstOnesSettings() {
        QTemporaryDir home;
        const QString port = home.path() + "/ttyJ1";
        const auto bus = storedTransmitter(home.path() + "/config/Varnholt", port);
        QVERIFY(bus);
        const QString pluginFile = home.path() + "/config/Varnholt/Pelvora J plugin.conf";
        const QString hostFile = home.path() + "/config/Varnholt/Pelvora.conf";
        QProcess first;
        QVERIFY(startWithMergedOutput(first, home));
        QString firstOutput;
        // What the first copy stores of its transmitter once it has read it.
        QVERIFY2(readUntilTrue(first, firstOutput,
                               [&pluginFile] {
                                   return QSettings(pluginFile, QSettings::IniFormat)
                                       .contains("Transmitter 123456/User tag");
                               }),
                 qPrintable(firstOutput));

        QProcess second;
        QVERIFY(startWithMergedOutput(second, home));
        QVERIFY(second.waitForFinished(120000));
        const QString secondOutput = QString::fromUtf8(second.readAll());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(
            secondOutput.contains(QString("Pelvora is already running (process %1)").arg(first.processId())),
            qPrintable(secondOutput));
        // No window, so no settings read or written, no port opened.
        QVERIFY2(!secondOutput.contains("cMainWindow: Version"), qPrintable(secondOutput));
        QVERIFY(!QFile::exists(hostFile));

        QVERIFY2(endBySignal(first, SIGTERM, firstOutput), qPrintable(firstOutput));
        QCOMPARE(first.exitCode(), 0);
        QSettings stored(pluginFile, QSettings::IniFormat);
        QCOMPARE(stored.value("SETTINGS/Auto load ID").toString(), QString("001"));
        QCOMPARE(stored.value("SETTINGS/Auto load serial ports").toString(), port);
        QVERIFY(stored.contains("Transmitter 123456/User tag"));
        QVERIFY(QSettings(hostFile, QSettings::IniFormat).contains("cMainWindow/Geometry"));
    }

    // The lock a copy ended by kill -9 leaves does not keep the next start out.
    void lockOfAKilledCopyIsTakenOver() {
        QTemporaryDir home;
        const QString lockFile = home.path() + "/config/Varnholt/Pelvora.lock";
        QProcess killed;
        QString output;
        QVERIFY2(startUntilLoaded(killed, home, output), qPrintable(output));
        QVERIFY2(endBySignal(killed, SIGKILL, output), qPrintable(output));
        QVERIFY(QFile::exists(lockFile));

        QProcess next;
        output.clear();
        QVERIFY2(startUntilLoaded(next, home, output), qPrintable(output));
        QVERIFY2(endBySignal(next, SIGTERM, output), qPrintable(output));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
    }

    // Two copies start together: the first is held between opening its
    // lock file and locking it, or between locking it and writing its
    // process id, while the second starts. Exactly one runs; the other ends
    // naming it. leftBehind: the file holds the number of a copy that was
    // killed, by now another running process's (this one's), and the second
    // copy starts once the first holds the lock, before it empties the file.
    void oneOfTwoCopiesStartedTogetherRuns_data() {
        QTest::addColumn<QString>("heldCall");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("leftBehind");
        QTest::newRow("held before locking") << "flock" << 2000 << false;
        QTest::newRow("held before naming itself") << "pwrite64" << 1000 << false;
        QTest::newRow("held before emptying a number left behind") << "ftruncate" << 1000 << true;
    }

    void oneOfTwoCopiesStartedTogetherRuns() {
        QFETCH(QString, heldCall);
        QFETCH(int, heldMs);
        QFETCH(bool, leftBehind);
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed: a start cannot be held");
        QTemporaryDir home;
        const QString lockFile = home.path() + "/config/Varnholt/Pelvora.lock";
        QFile lock(lockFile);
        if (leftBehind) {
            QVERIFY(QDir().mkpath(QFileInfo(lockFile).path()));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n");
            lock.close();
            QVERIFY(lock.open(QIODevice::ReadOnly));
        }
        QProcess held;
        QVERIFY(prepareRun(held, home));
        QProcessEnvironment environment = held.processEnvironment();
        // The leak checker cannot work under a trace.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        held.setProcessEnvironment(environment);
        held.setProcessChannelMode(QProcess::MergedChannels);
        held.start(strace, {"-qq", "-o", "/dev/null", "-e", "trace=" + heldCall, "-e",
                            QString("inject=%1:delay_enter=%2").arg(heldCall).arg(heldMs * 1000), PELVORA_PROGRAM});
        QVERIFY(held.waitForStarted(60000));
        QString heldOutput;
        // Started: the file made, or the number left behind locked.
        readUntilTrue(held, heldOutput,
                      [&] { return leftBehind ? flockHolder(lock.handle()) != 0 : lock.exists(); });
        if (held.state() != QProcess::Running && heldOutput.startsWith("strace:"))
            QSKIP(qPrintable("strace cannot trace here: " + heldOutput.trimmed()));
        QVERIFY2(QFile::exists(lockFile), qPrintable(heldOutput));
        // Under the trace the program is the tracer's child, which outlives a
        // tracer that is killed.
        const qint64 heldPid = tracedChild(held.processId());
        QVERIFY(heldPid > 0);
        const auto endHeld = qScopeGuard([heldPid] { ::kill(pid_t(heldPid), SIGKILL); });

        QProcess other;
        QVERIFY(startWithMergedOutput(other, home));
        QString otherOutput;
        // A bound only two running copies reach.
        QDeadlineTimer deadline(120000);
        while (held.state() == QProcess::Running && other.state() == QProcess::Running && !deadline.hasExpired()) {
            held.waitForFinished(50);
            other.waitForFinished(50);
        }
        heldOutput += QString::fromUtf8(held.readAll());
        otherOutput += QString::fromUtf8(other.readAll());
        const bool heldRuns = held.state() == QProcess::Running;
        QVERIFY2(heldRuns != (other.state() == QProcess::Running),
                 qPrintable("both copies run:\n" + heldOutput + "\n" + otherOutput));
        QProcess& running = heldRuns ? held : other;
        QProcess& ended = heldRuns ? other : held;
        QString& runningOutput = heldRuns ? heldOutput : otherOutput;
        const qint64 runningPid = heldRuns ? heldPid : other.processId();
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 1);
        const QString endedOutput = heldRuns ? otherOutput : heldOutput;
        QVERIFY2(endedOutput.contains(QString("Pelvora is already running (process %1)").arg(runningPid)),
                 qPrintable(endedOutput));

        QVERIFY2(readUntil(running, runningOutput, "cMainWindow: Executing mkTree() method for J plugin\n"),
                 qPrintable(runningOutput));
        QVERIFY(::kill(pid_t(runningPid), SIGTERM) == 0);
        QVERIFY(running.waitForFinished(120000));
        runningOutput += QString::fromUtf8(running.readAll());
        QVERIFY2(runningOutput.contains("cMainWindow: Ending on signal 15\n"), qPrintable(runningOutput));
        QCOMPARE(running.exitCode(), 0);
    }

    // What stands at the lock, or what the settings folder takes: the
    // program starts all the same and polls its stored transmitter. Where
    // it runs without a lock it says why, once; where it holds the lock, a
    // second copy is refused and told which process runs where the file
    // could name it. No start names "process 0".
    void startsWhereItsLockCannotBeMade_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("told");
        // What a second copy says; empty where it is not kept out.
        QTest::addColumn<QString>("refused");
        const QString named = "Pelvora is already running (process %1)";
        QTest::newRow("empty lock") << "empty lock" << QString() << named;
        QTest::newRow("lock naming no process") << "lock without a number" << QString() << named;
        QTest::newRow("lock naming an ended process") << "lock of an ended copy" << QString() << named;
        QTest::newRow("folder named Pelvora.lock")
            << "lock folder"
            << "is not a file, so Pelvora cannot make its lock there" << QString();
        QTest::newRow("link at Pelvora.lock") << "lock link"
                                              << "is not a file, so Pelvora cannot make its lock there"
                                              << QString();
        QTest::newRow("read-only settings folder") << "read-only"
                                                   << "cannot be written (" << QString();
        // The lock is made, its process id cannot be written.
        QTest::newRow("full disk") << "full" << QString() << "Pelvora is already running. This copy";
    }

    void startsWhereItsLockCannotBeMade() {
        QFETCH(QString, obstacle);
        QFETCH(QString, told);
        QFETCH(QString, refused);
        QTemporaryDir home;
        const QString folder = home.path() + "/config/Varnholt";
        const QString lockFile = folder + "/Pelvora.lock";
        const QString victim = home.path() + "/victim.txt";
        std::unique_ptr<SmallFileSystem> disk;
        if (obstacle == "read-only" || obstacle == "full") {
            // Both stop root too.
            disk = std::make_unique<SmallFileSystem>(folder, "size=1m");
            if (!disk->isMounted())
                QSKIP(qPrintable("no file system of its own can be mounted here: " + disk->reason()));
        }
        const auto bus = storedTransmitter(folder, home.path() + "/ttyJ1");
        QVERIFY(bus);
        const QMap<QString, QByteArray> lockTexts{
            {"empty lock", ""}, {"lock without a number", "\n\n\n"}, {"lock of an ended copy", "999999999\n"}};
        if (lockTexts.contains(obstacle)) {
            QFile lock(lockFile);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(lockTexts.value(obstacle));
        }
        if (obstacle == "lock folder") QVERIFY(QDir().mkpath(lockFile));
        if (obstacle == "lock link") {
            QFile kept(victim);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write("keep\n");
            kept.close();
            QVERIFY(QFile::link(victim, lockFile));
        }
        if (obstacle == "read-only") QVERIFY(mountReadOnly(folder));
        if (obstacle == "full") QVERIFY(disk->fillLeaving(folder + "/filler", 0));

        QProcess first;
        QVERIFY(startWithMergedOutput(first, home));
        QString output;
        // Polled: read, then asked for its values.
        QVERIFY2(readUntil(first, output, "Read S/N 123456"), qPrintable(output));
        const unsigned long requestsAtLoad = bus->transmitter(0).requests;
        QVERIFY2(
            readUntilTrue(first, output, [&] { return bus->transmitter(0).requests > requestsAtLoad + 3; }),
            qPrintable(output));
        if (!refused.isEmpty()) {
            QProcess second;
            QVERIFY(startWithMergedOutput(second, home));
            QVERIFY(second.waitForFinished(120000));
            const QString secondOutput = QString::fromUtf8(second.readAll());
            QCOMPARE(second.exitCode(), 1);
            QVERIFY2(secondOutput.contains(refused.arg(first.processId())), qPrintable(secondOutput));
            QVERIFY2(!secondOutput.contains("process 0"), qPrintable(secondOutput));
        }

        QVERIFY2(endBySignal(first, SIGTERM, output), qPrintable(output));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(output.count(told.isEmpty() ? QString("Pelvora runs, but") : told), told.isEmpty() ? 0 : 1);
        if (obstacle == "lock link") QCOMPARE(fileText(victim), QString("keep\n"));
    }

    // The lock file is the operator's alone: made so, also by a run as root
    // (under sudo) in the operator's settings folder, or made so where an
    // older start left it readable by all, and then no other account can
    // hold its lock. One that root left (an older run under sudo) is locked
    // through reading and keeps a second copy out; another account's, which
    // it may hold, is not used, and the operator is told why.
    void lockIsTheOperatorsAlone_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("told");
        // Who starts the first copy; the second is always the operator's.
        QTest::addColumn<uint>("firstUid");
        QTest::newRow("made by the start") << QString() << 0 << QString() << uint(operatorUid);
        QTest::newRow("made by a run under sudo") << QString() << 0 << QString() << 0u;
        QTest::newRow("the operator's, readable by all") << "operator" << 0644 << QString() << uint(operatorUid);
        QTest::newRow("root's, left by a run under sudo") << "root" << 0644 << QString() << uint(operatorUid);
        QTest::newRow("another account's, held by it")
            << "other" << 0666 << "belongs to another account, which could keep Pelvora out with it"
            << uint(operatorUid);
    }

    void lockIsTheOperatorsAlone() {
        QFETCH(QString, owner);
        QFETCH(int, mode);
        QFETCH(QString, told);
        QFETCH(uint, firstUid);
        if (::geteuid() != 0) QSKIP("needs root to run the program as another account");
        if (!accountMayRun(operatorUid, PELVORA_PROGRAM))
            QSKIP("another account cannot run the program from where it was built");
        QTemporaryDir scratch;
        QVERIFY(QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther));
        const QString home = scratch.path() + "/home";
        const QString folder = home + "/config/Varnholt";
        const QString lockFile = folder + "/Pelvora.lock";
        QVERIFY(QDir().mkpath(folder));
        for (const QString& path : {home, home + "/config", folder})
            QVERIFY(giveTo(path, operatorUid));
        if (!owner.isEmpty()) {
            QFile lock(lockFile);
            QVERIFY(lock.open(QIODevice::WriteOnly) && lock.write("1\n") == 2);
            lock.close();
            const uid_t uid = owner == "operator" ? operatorUid : owner == "other" ? otherUid : 0;
            QVERIFY(giveTo(lockFile, uid));
            QVERIFY(::chmod(QFile::encodeName(lockFile).constData(), mode_t(mode)) == 0);
        }
        std::unique_ptr<AnotherAccountsLocks> othersLock;
        if (owner == "other") {
            othersLock = std::make_unique<AnotherAccountsLocks>(otherUid, QStringList{lockFile});
            QVERIFY(othersLock->held().contains(lockFile));
        }

        ProcessOfAccount first(firstUid);
        QVERIFY(prepareProgramHome(first, home) && giveTo(home + "/runtime", operatorUid));
        if (firstUid == 0) {
            // Root's runtime folder is its own.
            QProcessEnvironment environment = first.processEnvironment();
            environment.insert("XDG_RUNTIME_DIR", scratch.path() + "/root-runtime");
            first.setProcessEnvironment(environment);
            QVERIFY(QDir().mkpath(scratch.path() + "/root-runtime"));
            QVERIFY(QFile::setPermissions(scratch.path() + "/root-runtime",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(PELVORA_PROGRAM, QStringList());
        QVERIFY(first.waitForStarted(60000));
        QString output;
        QVERIFY2(readUntil(first, output, "cMainWindow: Executing mkTree() method for J plugin\n"),
                 qPrintable(output));
        if (owner != "other") {
            ProcessOfAccount second(operatorUid);
            QVERIFY(prepareProgramHome(second, home));
            second.setProcessChannelMode(QProcess::MergedChannels);
            second.start(PELVORA_PROGRAM, QStringList());
            QVERIFY(second.waitForStarted(60000));
            QVERIFY(second.waitForFinished(120000));
            const QString secondOutput = QString::fromUtf8(second.readAll());
            QCOMPARE(second.exitCode(), 1);
            QVERIFY2(secondOutput.contains("Pelvora is already running"), qPrintable(secondOutput));
        }
        QVERIFY2(endBySignal(first, SIGTERM, output), qPrintable(output));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(output.count(told.isEmpty() ? QString("Pelvora runs, but") : told), told.isEmpty() ? 0 : 1);

        const struct stat status = statusOf(lockFile);
        if (owner.isEmpty() || owner == "operator") {
            QCOMPARE(status.st_uid, operatorUid);
            QCOMPARE(int(status.st_mode & 07777), 0600);
            QVERIFY(AnotherAccountsLocks(otherUid, {lockFile}).held().isEmpty());
        } else {
            // Not the operator's to change.
            QCOMPARE(int(status.st_mode & 07777), mode);
        }
    }

    // A file stands where the settings folder should be: no lock, and the
    // operator learns that nothing can be stored.
    void lockWhereTheSettingsFolderCannotBeMade() {
        QTemporaryDir home;
        QFile blocker(home.path() + "/Varnholt");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        cSingleCopy copy(blocker.fileName());
        QCOMPARE(copy.take(), cSingleCopy::NotMade);
        QVERIFY2(copy.problem().contains("The settings folder " + blocker.fileName() + " cannot be made"),
                 qPrintable(copy.problem()));
    }

    // A "log.txt" planted as a link is not followed: the run keeps to the console.
    void logFileLinkIsNotFollowed() {
        QFile victim("victim.txt");
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("keep\n");
        victim.close();
        QVERIFY(QFile::link("victim.txt", "log.txt"));
        QString console;
        {
            StdCapture out(stdout);
            QCOMPARE(runPelvora({"pelvora", "-debug"}), 0);
            console = out.text();
        }
        QCOMPARE(fileText("victim.txt"), QString("keep\n"));
        QVERIFY(QFileInfo("log.txt").isSymLink());
        QVERIFY(console.contains("cMainWindow: Version 1.1\n"));
    }
};

int main(int argc, char** argv) {
    TestProgramEntry tc;
    return runTests(&tc, argc, argv);
}

#include "tst_programentry.moc"
