// scripts/run --simulate: the simulators' start-up in a copy of the project
// whose installing, building and pelvora are stand-ins, with the real
// simulator (or one that fails) behind it.

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeProgram(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString project;

    // The project with scripts/run itself; `simulator` becomes build/bin/jsim.
    bool makeProject(const QString& simulator) {
        project = scratch.filePath("project");
        const QString stand = scratch.filePath("bin");
        return QDir().mkpath(project + "/scripts") && QDir().mkpath(project + "/build/bin") &&
               QDir().mkpath(stand) && QDir().mkpath(scratch.filePath("tmp")) &&
               QFile::copy(RUN_SCRIPT, project + "/scripts/run") &&
               QFile::setPermissions(project + "/scripts/run", QFile::ReadOwner | QFile::ExeOwner) &&
               writeProgram(project + "/scripts/deps", "#!/bin/sh\nexit 0\n") &&
               writeProgram(stand + "/cmake", "#!/bin/sh\nexit 0\n") &&
               writeProgram(project + "/build/bin/pelvora",
                            "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PELVORA_EXTRA_PORTS\" \"$PWD\" >\"$0.ports\"\n") &&
               (simulator == "real" ? QFile::link(JSIM_PROGRAM, project + "/build/bin/jsim")
                : simulator == "failing"
                    ? writeProgram(project + "/build/bin/jsim", "#!/bin/sh\necho 'no pseudo-terminal' >&2\nexit 1\n")
                    : writeProgram(project + "/build/bin/jsim", "#!/bin/sh\nexec sleep 60\n"));
    }

    // Runs `program arguments` (scripts/run at the end) in the project, its
    // folders in the test's own.
    void start(QProcess& run, const QString& program, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", scratch.filePath("bin") + ":" + environment.value("PATH"));
        environment.insert("TMPDIR", scratch.filePath("tmp"));
        environment.insert("HOME", scratch.path());
        environment.remove("XDG_RUNTIME_DIR");
        environment.remove("PELVORA_EXTRA_PORTS");
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(scratch.path());
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(program, arguments);
    }

  private slots:
    void init() {
        QVERIFY(scratch.isValid());
        QVERIFY(QDir(scratch.path()).removeRecursively() && QDir().mkpath(scratch.path()));
    }

    // Two simulators start and pelvora gets their devices, in the project
    // folder; one that fails or names no device ends the run, saying so.
    void simulatorsStart_data() {
        QTest::addColumn<QString>("simulator");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::newRow("simulators") << "real" << 0 << "on /dev/pts/";
        QTest::newRow("simulator failing") << "failing" << 1 << "ended without naming its device:\nno pseudo-terminal";
        QTest::newRow("simulator silent") << "silent" << 1 << "named no device within 10 seconds";
    }

    void simulatorsStart() {
        QFETCH(QString, simulator);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        QVERIFY(makeProject(simulator));
        QProcess run;
        start(run, project + "/scripts/run", {"--simulate", "2"});
        QVERIFY(run.waitForStarted(60000));
        // The script waits at most 10 seconds for each simulator.
        QVERIFY(run.waitForFinished(120000));
        const QString output = QString::fromUtf8(run.readAll());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(told), qPrintable(output));
        const QString ports = fileText(project + "/build/bin/pelvora.ports");
        if (exitCode == 0)
            QVERIFY2(QRegularExpression("^/dev/pts/\\d+:/dev/pts/\\d+\\n" +
                                        QRegularExpression::escape(QDir(project).canonicalPath()) + "\\n$")
                         .match(ports)
                         .hasMatch(),
                     qPrintable(ports));
        else
            QVERIFY2(ports.isEmpty(), qPrintable(ports));
        // Its scratch folder goes with it.
        QVERIFY(QDir(scratch.filePath("tmp")).isEmpty());
    }

    // Each simulator's output file is made by the script itself before it
    // starts the simulator, so that reading it never finds it missing,
    // whichever process the system runs first.
    void outputFileIsMadeBeforeTheSimulatorStarts() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed: the system calls cannot be seen");
        QVERIFY(makeProject("real"));
        const QString trace = scratch.filePath("calls.txt");
        QProcess run;
        start(run, strace, {"-f", "-qq", "-o", trace, "-e", "trace=openat,open,creat", project + "/scripts/run",
                            "--simulate", "2"});
        QVERIFY(run.waitForStarted(60000));
        QVERIFY(run.waitForFinished(120000));
        const QString output = QString::fromUtf8(run.readAll());
        if (run.exitCode() != 0 && output.startsWith("strace:"))
            QSKIP(qPrintable("strace cannot trace here: " + output.trimmed()));
        QVERIFY2(run.exitCode() == 0, qPrintable(output));

        const QStringList calls = fileText(trace).split('\n');
        QVERIFY(!calls.isEmpty());
        // The first process traced is the script's own.
        const QString script = calls.first().section(' ', 0, 0);
        const QRegularExpression made("^(\\d+) +(?:openat|open|creat)\\(.*/jsim(\\d)\\.out\", [^)]*O_CREAT");
        const QRegularExpression missing("/jsim\\d\\.out\".*= -1 ENOENT");
        QStringList madeByScript;
        for (const QString& call : calls) {
            QVERIFY2(!missing.match(call).hasMatch(), qPrintable(call));
            const QRegularExpressionMatch match = made.match(call);
            if (match.hasMatch() && match.captured(1) == script) madeByScript << match.captured(2);
        }
        madeByScript.removeDuplicates();
        madeByScript.sort();
        QCOMPARE(madeByScript, QStringList({"1", "2"}));
    }
};

PELVORA_TEST_MAIN_CORE(TestRunScript)
#include "tst_runscript.moc"
