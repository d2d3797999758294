// scripts/run --simulate: the simulators' start-up in a copy of the project
// whose installing, building and pelvora are stand-ins, with the real
// simulator (or one that fails) behind it. What it builds: the targets it
// names, in a tree configured as it and scripts/test configure one.

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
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

// A configuration of the real project on a machine at work: only a fault takes this long.
constexpr int configureBoundMs = 240000;

QJsonObject jsonAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A build tree's targets as CMake describes them (its file interface).
struct sTarget {
    QString folder;
    QStringList dependencies;
    QJsonValue compiled;
};

QMap<QString, sTarget> targetsOf(const QString& tree) {
    QMap<QString, sTarget> targets;
    const QString reply = tree + "/.cmake/api/v1/reply/";
    const QStringList indexes = QDir(reply).entryList({"index-*.json"}, QDir::Files, QDir::Name);
    if (indexes.isEmpty()) return targets;
    QString codemodel;
    for (const QJsonValue object : jsonAt(reply + indexes.last()).value("objects").toArray())
        if (object.toObject().value("kind") == "codemodel")
            codemodel = object.toObject().value("jsonFile").toString();
    const QJsonObject configuration =
        jsonAt(reply + codemodel).value("configurations").toArray().first().toObject();
    const QJsonArray folders = configuration.value("directories").toArray();
    for (const QJsonValue entry : configuration.value("targets").toArray()) {
        const QJsonObject target = jsonAt(reply + entry.toObject().value("jsonFile").toString());
        sTarget described;
        described.folder = folders.at(entry.toObject().value("directoryIndex").toInt())
                               .toObject()
                               .value("source")
                               .toString();
        for (const QJsonValue dependency : target.value("dependencies").toArray())
            described.dependencies << dependency.toObject().value("id").toString().section("::@", 0, 0);
        described.compiled = target.value("compileGroups");
        targets.insert(target.value("name").toString(), described);
    }
    return targets;
}

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;
    QString project;
    QString cmakeCalls;

    // The project with scripts/run and scripts/test themselves; `simulator`
    // becomes build/bin/jsim. The stand-in cmake writes each call's
    // arguments on a line, separated by tabs, to cmakeCalls.
    bool makeProject(const QString& simulator) {
        project = scratch.filePath("project");
        const QString stand = scratch.filePath("bin");
        cmakeCalls = scratch.filePath("cmake.calls");
        return QDir().mkpath(project + "/scripts") && QDir().mkpath(project + "/build/bin") &&
               QDir().mkpath(stand) && QDir().mkpath(scratch.filePath("tmp")) &&
               QFile::copy(RUN_SCRIPT, project + "/scripts/run") &&
               QFile::setPermissions(project + "/scripts/run", QFile::ReadOwner | QFile::ExeOwner) &&
               QFile::copy(TEST_SCRIPT, project + "/scripts/test") &&
               QFile::setPermissions(project + "/scripts/test", QFile::ReadOwner | QFile::ExeOwner) &&
               writeProgram(project + "/scripts/deps", "#!/bin/sh\nexit 0\n") &&
               writeProgram(stand + "/cmake", "#!/bin/sh\nfor a; do printf '%s\\t' \"$a\"; done >>'" +
                                                  cmakeCalls.toUtf8() + "'\necho >>'" + cmakeCalls.toUtf8() +
                                                  "'\n") &&
               writeProgram(stand + "/ctest", "#!/bin/sh\nexit 0\n") &&
               writeProgram(
                   project + "/build/bin/pelvora",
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

    // The calls of the stand-in cmake that `script` made, each its arguments.
    QList<QStringList> cmakeCallsOf(const QString& script) {
        QFile::remove(cmakeCalls);
        QProcess run;
        start(run, project + "/scripts/" + script, {});
        if (!run.waitForStarted(60000) || !run.waitForFinished(120000) || run.exitCode() != 0) {
            qWarning("%s: %s", qPrintable(script), run.readAll().constData());
            return {};
        }
        QList<QStringList> calls;
        for (const QString& line : fileText(cmakeCalls).split('\n', Qt::SkipEmptyParts))
            calls << line.split('\t', Qt::SkipEmptyParts);
        return calls;
    }

    // Configures the real project in `tree` with the options of a script's
    // configuring call ("-S . -B build" and its -D options).
    bool configure(const QString& tree, const QStringList& call, QString* output) {
        QStringList arguments{"-S", PROJECT_SOURCE, "-B", tree};
        for (const QString& argument : call)
            if (argument.startsWith("-D")) arguments << argument;
        if (!QDir().mkpath(tree + "/.cmake/api/v1/query") ||
            !QFile(tree + "/.cmake/api/v1/query/codemodel-v2").open(QIODevice::WriteOnly))
            return false;
        QProcess cmake;
        cmake.setWorkingDirectory(scratch.path());
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(CMAKE_PROGRAM, arguments);
        const bool ended = cmake.waitForStarted(60000) && cmake.waitForFinished(configureBoundMs);
        *output = QString::fromUtf8(cmake.readAll());
        return ended && cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
    }

    // scripts/run builds only what it starts, whatever configured the tree
    // before, and the configurations of scripts/run and scripts/test leave
    // how each other's programs are compiled as it was: neither makes the
    // other build everything again.
    void buildsWhatItStartsOnly_data() {
        QTest::addColumn<QStringList>("scripts");
        QTest::newRow("a new tree") << QStringList{"run"};
        QTest::newRow("after the tests") << QStringList{"test", "run"};
        QTest::newRow("before the tests") << QStringList{"run", "test"};
    }

    void buildsWhatItStartsOnly() {
        QFETCH(QStringList, scripts);
        QVERIFY(makeProject("silent"));
        QMap<QString, QList<QStringList>> calls;
        for (const QString script : {"run", "test"}) {
            calls[script] = cmakeCallsOf(script);
            QCOMPARE(calls[script].size(), 2);
            QCOMPARE(calls[script].first().mid(0, 4), QStringList({"-S", ".", "-B", "build"}));
            QCOMPARE(calls[script].last().mid(0, 2), QStringList({"--build", "build"}));
        }
        const QStringList building = calls["run"].last();
        const int named = building.indexOf("--target");
        QVERIFY2(named > 0, qPrintable(building.join(' ')));
        QStringList built;
        for (int i = named + 1; i < building.size() && !building.at(i).startsWith("-"); ++i)
            built << building.at(i);

        const QString tree = scratch.filePath("tree");
        QString output;
        QMap<QString, sTarget> before;
        for (const QString& script : scripts) {
            QVERIFY2(configure(tree, calls[script].first(), &output), qPrintable(output));
            if (before.isEmpty()) before = targetsOf(tree);
        }
        const QMap<QString, sTarget> targets = targetsOf(tree);
        for (auto target = before.cbegin(); target != before.cend(); ++target)
            QVERIFY2(targets.value(target.key()).compiled == target->compiled, qPrintable(target.key()));

        QSet<QString> needed(built.begin(), built.end());
        for (QStringList open = built; !open.isEmpty();) {
            const QString name = open.takeLast();
            QVERIFY2(targets.contains(name), qPrintable(name + " is no target"));
            for (const QString& dependency : targets.value(name).dependencies)
                if (!needed.contains(dependency)) {
                    needed.insert(dependency);
                    open << dependency;
                }
        }
        for (const QString started : {"pelvora", "J", "jsim_tool", "pelvora_translations", "j_translations"})
            QVERIFY2(needed.contains(started), qPrintable(started + " is not built"));
        int tests = 0;
        for (auto target = targets.cbegin(); target != targets.cend(); ++target) {
            const bool ofTests = target->folder.startsWith("tests") || target->folder.startsWith("bench");
            tests += ofTests;
            QVERIFY2(!ofTests || !needed.contains(target.key()), qPrintable(target.key() + " is built"));
        }
        // Still configured with the tests, as scripts/test builds them.
        QVERIFY(tests > 0);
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
