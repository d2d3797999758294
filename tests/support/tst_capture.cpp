// The capture of the standard streams in a test: the program's own lines
// stay in it, while Qt Test's failure message and a sanitizer's report reach
// the log. Seen in a run of this test program by itself.

#include "capture.h"
#include "testmain.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Set for the run of the program by itself: what its failing test does.
const char* const childVariable = "PELVORA_CAPTURE_CHILD";

#if defined(__SANITIZE_ADDRESS__)
const char* const sanitizerReport = "ERROR: AddressSanitizer: heap-use-after-free";
#elif defined(__SANITIZE_THREAD__)
const char* const sanitizerReport = "WARNING: ThreadSanitizer: data race";
#else
const char* const sanitizerReport = nullptr;
#endif

// A fault for this build's sanitizer to report; none without one.
void faultForTheSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    volatile char* bytes = new char[4];
    delete[] bytes;
    const char freed = bytes[std::atoi("1")];
    (void)freed;
#elif defined(__SANITIZE_THREAD__)
    volatile int shared = 0;
    std::thread other([&shared] { shared = 1; });
    shared = 2;
    other.join();
#endif
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT

  private slots:
    // Fails on purpose, in the run that reportsPassTheCapture makes.
    void failsWhileCaptured() {
        const QByteArray what = qgetenv(childVariable);
        if (what.isEmpty()) QSKIP("run by reportsPassTheCapture in a program of its own");
        StdCapture out(stdout);
        StdCapture errors(stderr);
        std::fputs("written by the program\n", stdout);
        std::fputs("written by the program to its errors\n", stderr);
        if (what == "fault") faultForTheSanitizer();
        QFAIL("the failure's own message");
    }

    void reportsPassTheCapture_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("Qt Test's failure") << "failure";
        QTest::newRow("sanitizer's report") << "fault";
    }
    void reportsPassTheCapture() {
        QFETCH(QString, what);
        if (what == "fault" && !sanitizerReport) QSKIP("a build without a sanitizer has no report to show");
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childVariable, what);
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(), {"failsWhileCaptured"});
        QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
        // Seconds at most, minutes under a sanitizer on a busy machine.
        QVERIFY(run.waitForFinished(600000));
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY(run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0);

        // What the program writes stays in the capture.
        QVERIFY2(!(out + errors).contains("written by the program"), qPrintable(out + errors));
        if (what == "fault")
            QVERIFY2(errors.contains(sanitizerReport), qPrintable(errors));
        else
            QVERIFY2(out.contains("FAIL!  : TestCapture::failsWhileCaptured() the failure's own message"),
                     qPrintable(out));
    }
};

PELVORA_TEST_MAIN_CORE(TestCapture)
#include "tst_capture.moc"
