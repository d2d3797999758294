// The install worker: version comparison, fetching the package information
// over loopback HTTP, and the worker's life between runs.

#include "demopackage.h"
#include "httpserver.h"
#include "installererror.h"
#include "runlogs.h"
#include "sandbox.h"
#include "softwareupdate.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <atomic>
#include <sched.h>
#include <thread>

namespace {
// This thread on one processor of those it may use, and a thread it starts
// there too without the right to preempt it when woken (SCHED_BATCH): the
// other thread then runs where this one is preempted on a tick, at any
// instruction. Undone with the object.
class SharedProcessor {
  public:
    SharedProcessor() {
        ::sched_getaffinity(0, sizeof before, &before);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
                break;
            }
    }
    ~SharedProcessor() { ::sched_setaffinity(0, sizeof before, &before); }
    // Makes what start() starts a thread that does not preempt this one.
    template <typename Start> bool startWithoutPreempting(Start start) {
        const sched_param none{0};
        const bool batch = ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
        start();
        return ::sched_setscheduler(0, SCHED_OTHER, &none) == 0 && batch && pinned;
    }

  private:
    cpu_set_t before;
    bool pinned = false;
};
} // namespace

class TestInstallWorker : public QObject {
    Q_OBJECT

    InstallerSandbox sandbox;
    int count = 0;

    // [software] with the given keys, then the other sections.
    QString softwareFile(const QByteArray& softwareKeys, const QByteArray& sections = QByteArray()) {
        const QString path = sandbox.path(QStringLiteral("package%1/setupdata/setup.local").arg(++count));
        writeFile(path, "[software]\nName=Demo\n" + softwareKeys + sections);
        return path;
    }

  private slots:
    void initTestCase() { QVERIFY(sandbox.isValid()); }
    void cleanupTestCase() { QCOMPARE(InstallerSandbox::SystemFoldersPresent(), QStringList()); }

    void splitVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("dots in a row and at the end") << "1..2." << QStringList{"1", "2"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("leading dot") << ".5" << QStringList{"5"};
        QTest::newRow("three parts") << "1.10.3" << QStringList{"1", "10", "3"};
    }
    void splitVersion() {
        QFETCH(QString, version);
        QFETCH(QStringList, parts);
        QCOMPARE(TSoftwareUpdate::SplitVersion(version), parts);
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("error");
        QTest::newRow("b newer") << "1.2"
                                 << "1.3" << 1 << false;
        QTest::newRow("a newer") << "1.3"
                                 << "1.2" << -1 << false;
        QTest::newRow("equal") << "1.2"
                               << "1.2" << 0 << false;
        QTest::newRow("a lacks a part") << "1.2"
                                        << "1.2.1" << 1 << false;
        QTest::newRow("only b's parts count") << "1.2.1"
                                              << "1.2" << 0 << false;
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << -1 << false;
        QTest::newRow("failed installation") << "-1"
                                             << "1.0" << 1 << false;
        QTest::newRow("empty b") << "7.7"
                                 << "" << 0 << false;
        QTest::newRow("later part never read") << "2.a"
                                               << "1.0" << -1 << false;
        QTest::newRow("part that is no number") << "1.a"
                                                << "1.0" << 0 << true;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QFETCH(bool, error);
        try {
            QCOMPARE(TSoftwareUpdate::CompareVersions(a, b), result);
            QVERIFY(!error);
        } catch (const InstallerError& conversion) {
            QVERIFY(error);
            QCOMPARE(conversion.kind(), InstallerError::Kind::Conversion);
        }
    }

    // A package information is taken only once it was read whole: after a
    // failure or a stop, whatever part of it was read, the worker keeps
    // the one it had (the package's own), with its lists as they were.
    void loadInfo_data() {
        QTest::addColumn<QString>("infoFileV2");
        QTest::addColumn<QString>("infoFile");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("INI form") << "/info.ini"
                                  << "/info.txt" << 1 << "" << 10 << false;
        QTest::newRow("line form") << ""
                                   << "/info.txt" << 1 << "" << 10 << false;
        QTest::newRow("line form, address unset") << "error: no Path"
                                                  << "/info.txt" << 1 << "" << 10 << false;
        QTest::newRow("status 404") << "/missing.ini"
                                    << "" << -100 << "File on Server not Found :" << 0 << false;
        QTest::newRow("refused port") << "refused"
                                      << "" << -100 << "Could not connect to Server:" << 0 << false;
        QTest::newRow("silent server") << "/silent"
                                       << "" << -100 << "Could not connect to Server:" << 0 << false;
        QTest::newRow("file address") << "file:///etc/hostname"
                                      << "" << -100 << "Error:AddressError -> " << 0 << false;
        QTest::newRow("no address") << ""
                                    << "" << -100 << "Error:AddressError -> " << 0 << false;
        QTest::newRow("empty body") << "/empty.ini"
                                    << "" << -100 << "" << 0 << false;
        // Read up to the second shortcut, all ten files among it.
        QTest::newRow("line form, an icon index that is no number")
            << ""
            << "/badicon.txt" << -100 << "Error:ParseError -> \"x\" is not a valid icon index" << 0 << false;
        // Decoded up to the NUL, the text would list no files.
        QTest::newRow("a NUL byte before the files")
            << "/nul.ini"
            << "" << -100
            << QString(
                   "Error:ParseError -> the package information from %1 holds a NUL byte at byte 22: it is "
                   "no text")
            << 0 << false;
        QTest::newRow("stopped") << "/info.ini"
                                 << "" << -100 << "" << 0 << true;
    }
    void loadInfo() {
        QFETCH(QString, infoFileV2);
        QFETCH(QString, infoFile);
        QFETCH(int, result);
        QFETCH(QString, logged);
        QFETCH(int, files);
        QFETCH(bool, stopped);
        LoopbackHttpServer server;
        QVERIFY(server.isListening());
        DemoPackage package(sandbox.path("served"), "1.2");
        server.answer("/info.ini", 200, package.infoIniLines().join("\r\n").toUtf8());
        server.answer("/info.txt", 200, package.infoLineForm().join("\n").toUtf8() + "\n");
        server.answer("/empty.ini", 200, QByteArray());
        server.keepSilent("/silent");
        QStringList withNul = package.infoIniLines();
        withNul.insert(1, QStringLiteral("; a comment %1").arg(QChar(0)));
        server.answer("/nul.ini", 200, withNul.join("\n").toUtf8());
        package.links << TLink{"/Hovrik/Demo", "Second", "demo", "icon.png", 0};
        QStringList badIcon = package.infoLineForm();
        badIcon[badIcon.size() - 2] = "x";
        server.answer("/badicon.txt", 200, badIcon.join("\n").toUtf8());
        const auto address = [&server](const QString& path) {
            if (path == "refused")
                return QStringLiteral("http://127.0.0.1:%1/info.ini").arg(LoopbackHttpServer::refusedPort());
            return path.startsWith('/') ? server.url(path) : path;
        };
        QByteArray software;
        if (!infoFileV2.isEmpty()) software += "infoFileV2=" + address(infoFileV2).toUtf8() + "\n";
        if (!infoFile.isEmpty()) software += "infoFile=" + address(infoFile).toUtf8() + "\n";
        TSoftware model(softwareFile(software, "[localVersion]\nversion=0\n"));
        TSoftwareUpdate worker(&model, sandbox.path("package"));
        worker.http.timeoutMs = 1500;
        // The package's own, as the job gives it.
        worker.info = TInfoFile::FromIniText(TIniText::FromBytes("[general]\nserverVersion=1.0\n"));
        const TInfoFile* own = worker.info.get();
        QStringList log;
        worker.log = [&log](const QStringList& lines) { log << lines; };
        worker.running = !stopped;
        bool failed = false;
        QCOMPARE(worker.LoadInfo(&failed), result);
        QCOMPARE(failed, !logged.isEmpty());
        QCOMPARE(log.size(), logged.isEmpty() ? 0 : 1);
        if (logged.contains("%1")) logged = logged.arg(server.url(infoFileV2));
        if (!logged.isEmpty()) QVERIFY2(log.at(0).startsWith(logged), qPrintable(log.at(0)));
        QCOMPARE(worker.info.get() == own, result == -100);
        QCOMPARE(worker.info->files.size(), files);
        QCOMPARE(worker.info->links.size(), result == -100 ? 0 : 1);
        QCOMPARE(worker.info->serverVersion, QString(result == -100 ? "1.0" : "1.2"));
        QCOMPARE(model.exeName, result == -100 ? QStringLiteral("-") : QStringLiteral("demo"));
        if (infoFileV2 == "/info.ini") QCOMPARE(server.requests("/info.txt"), 0);
    }

    void loadInfoRaisesForAVersionThatIsNoNumber() {
        LoopbackHttpServer server;
        server.answer("/info.ini", 200, "[general]\nserverVersion=1.0\n");
        TSoftware model(softwareFile("infoFileV2=" + server.url("/info.ini").toUtf8() + "\n",
                                     "[localVersion]\nversion=1.a\n"));
        TSoftwareUpdate worker(&model, sandbox.path("package"));
        worker.info = std::make_unique<TInfoFile>("", "");
        const TInfoFile* own = worker.info.get();
        QVERIFY_EXCEPTION_THROWN(worker.LoadInfo(), InstallerError);
        QCOMPARE(worker.info.get(), own);
    }

    void idleWorker() {
        TSoftware model(softwareFile(""));
        QStringList log;
        {
            TSoftwareUpdate worker(&model, sandbox.path("package"));
            worker.log = [&log](const QStringList& lines) { log << lines; };
            QVERIFY(worker.done);
            QVERIFY(worker.running);
            worker.SetRunning(true);
            QCOMPARE(log, QStringList());
            worker.SetRunning(false);
            QCOMPARE(log, QStringList{"Aborted"});
        }
        QCOMPARE(log, QStringList{"Aborted"});
    }

    // A run that has begun is never taken for one that has ended, however
    // a look at it falls between the worker's steps: the window (and a
    // test) would settle a run that goes on and take it for failed. No run
    // can end while this thread looks, as the worker waits for this thread
    // to take its first line; the worker takes its steps wherever this
    // thread is preempted.
    void aRunThatHasBegunIsNotSeenAsEnded() {
        using Outcome = TSoftwareUpdate::Outcome;
        TSoftware model(softwareFile(""));
        SharedProcessor processor;
        std::unique_ptr<TSoftwareUpdate> worker;
        QVERIFY(processor.startWithoutPreempting(
            [&] { worker = std::make_unique<TSoftwareUpdate>(&model, sandbox.path("package")); }));
        // A run without payload fails at once, with one line.
        worker->info = std::make_unique<TInfoFile>("", "");
        handOverInStep(*worker);
        int seenEnded = 0;
        for (int run = 0; run < 40; ++run) {
            worker->Start();
            // Until the run has set its outcome to None, which it does past
            // the steps that begin it; the previous run left Failed.
            const QDeadlineTimer bound(60000);
            bool begun = run == 0;
            while (!begun && !bound.hasExpired()) {
                // Looks and little else: where this thread is preempted is
                // most likely within one.
                for (int look = 0; look < 10000; ++look)
                    seenEnded += worker->RunEnded() ? 1 : 0;
                begun = worker->outcome() == Outcome::None;
            }
            QVERIFY(begun);
            QTRY_VERIFY_WITH_TIMEOUT(worker->RunEnded(), 60000);
            QCOMPARE(worker->outcome(), Outcome::Failed);
        }
        QCOMPARE(seenEnded, 0);
    }

    // A full queue holds the run's next line until the taker has taken
    // lines or the queue is unbounded, however long that takes: the run
    // never grows it past its bound.
    void aFullQueueWaitsUntilLinesAreTaken_data() {
        QTest::addColumn<bool>("unbound");
        QTest::newRow("lines taken") << false;
        QTest::newRow("queue unbounded") << true;
    }
    void aFullQueueWaitsUntilLinesAreTaken() {
        QFETCH(bool, unbound);
        TLineQueue queue;
        const QString quarter(int(TLineQueue::Capacity / 4), QLatin1Char('x'));
        for (int n = 0; n < 4; ++n)
            queue.Add(quarter, false);
        std::atomic<bool> added{false};
        std::thread adder([&] {
            queue.Add("next", false);
            added = true;
        });
        // Longer than the queue ever waited before it added all the same.
        const QDeadlineTimer bound(3000);
        while (!added && !bound.hasExpired())
            QThread::msleep(10);
        const bool addedWhileFull = added;
        if (unbound)
            queue.Unbound();
        else
            queue.Take(false);
        adder.join();
        QVERIFY2(!addedWhileFull, "a line was added to a full queue");
        const QVector<TLineQueue::Line> left = queue.Take(true);
        QCOMPARE(left.size(), unbound ? 5 : 1);
        QCOMPARE(left.last().text, QStringLiteral("next"));
    }

    void runWithoutPayloadEnds() {
        TSoftware model(softwareFile(""));
        TSoftwareUpdate worker(&model, sandbox.path("package"));
        worker.info = std::make_unique<TInfoFile>("", "");
        QStringList log;
        worker.log = [&log](const QStringList& lines) { log << lines; };
        worker.Start();
        QTRY_VERIFY_WITH_TIMEOUT(worker.RunEnded(), 60000);
        // As in the second before the window looks: the run has ended, and
        // its end is the one it logged.
        QVERIFY2(!worker.SetRunning(false), "a run that has ended is stopped");
        worker.DeliverLines();
        QVERIFY(worker.done);
        QVERIFY(worker.failed);
        QCOMPARE(worker.outcome(), TSoftwareUpdate::Outcome::Failed);
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(0).startsWith("Error: "), qPrintable(log.at(0)));
        QCOMPARE(log.at(1), QStringLiteral("Finished..."));

        worker.Start();
        QTRY_VERIFY_WITH_TIMEOUT(worker.RunEnded(), 60000);
        worker.DeliverLines();
        QCOMPARE(log.size(), 4);
    }
};

PELVORA_TEST_MAIN_CORE(TestInstallWorker)
#include "tst_installworker.moc"
