#include "capture.h"
#include "cserial.h"
#include "diag.h"
#include "messagebox.h"
#include "ptybus.h"
#include "syserror.h"
#include "testmain.h"
#include "userprompt.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex boxMutex;
QStringList boxTexts;
std::atomic<bool> boxOffGuiThread{false};

QMessageBox::StandardButton answerOk(const userprompt::Request& request) {
    if (QThread::currentThread() != qApp->thread()) boxOffGuiThread = true;
    std::lock_guard<std::mutex> g(boxMutex);
    boxTexts << request.title + "|" + request.text;
    return QMessageBox::Ok;
}

int boxCount() {
    std::lock_guard<std::mutex> g(boxMutex);
    return boxTexts.size();
}

QString firstBox() {
    std::lock_guard<std::mutex> g(boxMutex);
    return boxTexts.value(0);
}

// The status of an exchange whose write found the line gone: ERROR, or 255
// ("cannot be collected") when the port closed itself before the requester
// came to collect the result.
bool failedOnALineThatWent(int status) {
    return status == TRANSACTION_ERROR || status == 255;
}

Bytes bytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}
QByteArray array(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

QString idOf(const void* object) {
    return QString::asprintf("0x%08X", diag::logId(object));
}

// Makes `link` lead to the bus's port, as a replugged adapter keeps its name.
bool plugInto(const QString& link, const PtyBus& bus) {
    QFile::remove(link);
    return bus.isOpen() && QFile::link(QString::fromStdString(bus.portName()), link);
}

// A port on its own pseudo-terminal bus, writing into captures. It is
// reached by a name of its own: a port's outage lasts until it works again,
// and the next test may get the same pseudo-terminal.
struct Fixture {
    StreamCapture out, err;
    PtyBus bus;
    QTemporaryDir dir;
    QString name = dir.path() + "/ttyBus";
    bool linked = plugInto(name, bus);
    cSerial port{"GENERIC SERIAL PORT", out.file(), err.file()};

    bool open() { return linked && port.open(name.toStdString()); }
    unsigned char exchange(const QByteArray& request, QByteArray* reply, unsigned short expected,
                           unsigned short timeoutMs = 100, unsigned char quiet = 0) {
        Bytes rx;
        const unsigned char status =
            port.transactionVec(bytes(request), rx, expected, 1, 2, timeoutMs, nullptr, quiet);
        if (reply) *reply = array(rx);
        return status;
    }
};

// A port reached by a name of its own, behind an adapter that is pulled out
// and plugged in again under that name, as a replug keeps it.
struct ReplugFixture {
    QTemporaryDir dir;
    QString name = dir.path() + "/ttyAdapter";
    StreamCapture out, err;
    cSerial port{"GENERIC SERIAL PORT", out.file(), err.file()};
    std::unique_ptr<PtyBus> adapter;

    bool plugIn(PtyBus::Behaviour behaviour = PtyBus::Behaviour::Answer) {
        adapter = std::make_unique<PtyBus>();
        adapter->setDefault({behaviour, bytes("ok"), 0});
        return plugInto(name, *adapter) && port.open(name.toStdString());
    }
    int exchange() {
        Bytes reply;
        return int(port.transactionVec(bytes("hi"), reply, 4, 1, 2, 2000, nullptr, 0));
    }
    bool pullOutAndFail() {
        return adapter->hangUp() && failedOnALineThatWent(exchange()) &&
               QTest::qWaitFor([this] { return port.stopped.load(); }, 30000);
    }
    // An outage that ends in a working exchange, and the adapter pulled out again.
    bool workThenFail() { return plugIn() && exchange() == 1 && pullOutAndFail(); }
    int errorsLogged() const { return err.text().count("-> Error 0x001F: "); }
};

// A port that notes the timer slack of the thread its exchanges run on.
class SlackNotingSerial : public cSerial {
  public:
    using cSerial::cSerial;
    std::atomic<long> slackNs{-1};

  protected:
    unsigned char processTransaction(sTransaction* buffer, void* context) override {
        slackNs = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        return cSerial::processTransaction(buffer, context);
    }
};

} // namespace

class TestCSerial : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void openEmptyNameTouchesNothing();
    void openRefusals_data();
    void openRefusals();
    void openRunsMasterThreadAndCloses();
    void portThreadKeepsExactTime();
    void closeOfNeverOpenedPort();
    void exchange_data();
    void exchange();
    void lateReplyDoesNotReachNextExchange();
    void traces_data();
    void traces();
    void requestSizeLimits_data();
    void requestSizeLimits();
    void hangUpClosesPort();
    void unplugWhileReplyIsAwaited();
    void errorBoxWaitsForNobody();
    void oneBoxPerOutage();
    void oneBoxWhileItStands();
    void shortWriteFailsAndCloses_data();
    void shortWriteFailsAndCloses();
    void concurrentUsersGetTheirOwnReplies();
    void errorReport_data();
    void errorReport();
};

void TestCSerial::init() {
    userprompt::setAnswerer(&answerOk);
    std::lock_guard<std::mutex> g(boxMutex);
    boxTexts.clear();
    boxOffGuiThread = false;
}

void TestCSerial::openEmptyNameTouchesNothing() {
    Fixture f;
    f.out.clear();
    QVERIFY(!f.port.open(""));
    QCOMPARE(f.out.text(), QString());
    QCOMPARE(f.err.text(), QString());
    QVERIFY(!f.port.running);
    QCOMPARE(int(f.port.comError.code), 0);
}

void TestCSerial::openRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing path") << "missing" << 2;
    QTest::newRow("regular file") << "file" << 2;
    QTest::newRow("fifo") << "fifo" << 2;
    QTest::newRow("port already open") << "taken" << 5;
}

// Quiet codes are logged, never shown, and the port stays closed.
void TestCSerial::openRefusals() {
    QFETCH(QString, kind);
    QFETCH(int, code);

    QTemporaryDir dir;
    Fixture f;
    cSerial first("GENERIC SERIAL PORT", f.out.file(), f.err.file());
    QString name = f.name;
    const QByteArray content("\x01\x03 must stay");
    if (kind == "missing") name = dir.path() + "/ttyUSB7";
    if (kind == "file") {
        name = dir.path() + "/COM1";
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (kind == "fifo") {
        name = dir.path() + "/fifo";
        QCOMPARE(mkfifo(name.toLocal8Bit().constData(), 0600), 0);
    }
    if (kind == "taken") QVERIFY(first.open(f.name.toStdString()));

    f.err.clear();
    QVERIFY(!f.port.open(name.toStdString()));
    const QString err = f.err.text();
    const QString expectedLine =
        QString("cSerial @ %1: GENERIC SERIAL PORT Open %2 -> Error ").arg(idOf(&f.port), name) +
        QString::asprintf("0x%04X: ", unsigned(code)) +
        QString("Open %1\nError code %2: ").arg(name).arg(code);
    QVERIFY2(err.startsWith(expectedLine), qPrintable(err));
    QCOMPARE(int(f.port.comError.code), code);
    QVERIFY(!f.port.running);
    QCOMPARE(f.port.portNameNow(), std::string());
    QCOMPARE(f.port.enabled.load(), code != 5);
    QCoreApplication::processEvents();
    QCOMPARE(boxCount(), 0);
    if (kind == "file") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
    if (kind == "taken") QVERIFY(first.running);
}

void TestCSerial::openRunsMasterThreadAndCloses() {
    Fixture f;
    f.out.clear();
    QVERIFY(f.open());
    const QString id = idOf(&f.port);
    const QString out = f.out.text();
    const QString opened = QString("cSerial @ %1: Opened %2 (9600,8,N,1)\n"
                                   "cSerial @ %1: Frame size is 10 bits on %2\n"
                                   "cSerial @ %1: Shortest frame handeling time is 1.042 ms on %2\n"
                                   "cSerial @ %1: Flushing TX and RX buffers on %2\n")
                               .arg(id, f.name);
    QVERIFY2(out.startsWith(opened), qPrintable(out));
    QVERIFY(out.contains(QString("Starting %1 MASTER transaction thread handler").arg(f.name)));
    QCOMPARE(QString::fromStdString(f.port.tag()), f.name + " MASTER");
    QVERIFY(f.port.running);
    QCOMPARE(QString::fromStdString(f.port.portNameNow()), f.name);
    QCOMPARE(f.err.text(), QString());

    f.out.clear();
    QVERIFY(f.port.close());
    QVERIFY(f.out.text().endsWith(QString("cSerial @ %1: Closed '%2'\n").arg(id, f.name)));
    QVERIFY(!f.port.running);
    QCOMPARE(f.port.portNameNow(), std::string());
    QVERIFY(!f.port.close());

    // Closed means free: it opens again, and exchanges work.
    f.bus.setDefault({PtyBus::Behaviour::Answer, bytes("ok"), 0});
    QVERIFY(f.open());
    QByteArray reply;
    QCOMPARE(int(f.exchange("hi", &reply, 4, 2000)), 1);
    QCOMPARE(reply, QByteArray("hiok"));
}

// The gap before a frame and the wait for its reply end when due: a timer
// the system may end late for its convenience costs the bus time.
void TestCSerial::portThreadKeepsExactTime() {
    StreamCapture out, err;
    PtyBus bus;
    bus.setDefault({PtyBus::Behaviour::Answer, bytes("ok"), 0});
    SlackNotingSerial port("GENERIC SERIAL PORT", out.file(), err.file());
    QVERIFY(bus.isOpen() && port.open(bus.portName()));
    Bytes reply;
    QCOMPARE(int(port.transactionVec(bytes("hi"), reply, 4, 1, 2, 2000, nullptr, 0)), 1);
    QCOMPARE(port.slackNs.load(), 1L);
    // Only the port's own thread: the one that asked keeps the usual slack.
    QVERIFY(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) > 1);
}

void TestCSerial::closeOfNeverOpenedPort() {
    Fixture f;
    f.out.clear();
    QVERIFY(!f.port.close());
    QVERIFY(!f.out.text().contains("Closed"));
}

void TestCSerial::exchange_data() {
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray request("\x05\x03\x00\x07", 4);
    const QByteArray answer("\x05\x03\x04\x41\x20\x00\x00\xC1\x2D", 9);
    // A complete reply ends the read at once: the time-outs are for slow machines.
    QTest::newRow("echo and reply") << int(PtyBus::Behaviour::Answer) << answer << 2000 << 1
                                    << request + answer;
    // The port does not judge replies; whatever arrives is handed back.
    QTest::newRow("garbage") << int(PtyBus::Behaviour::Answer) << QByteArray("\xFF\x00\x13", 3) << 1000 << 1
                             << request + QByteArray("\xFF\x00\x13", 3);
    QTest::newRow("silent peer") << int(PtyBus::Behaviour::Silent) << QByteArray() << 100 << 1
                                 << QByteArray();
    QTest::newRow("time-out 0") << int(PtyBus::Behaviour::Answer) << answer << 0 << 0 << QByteArray();
}

void TestCSerial::exchange() {
    QFETCH(int, behaviour);
    QFETCH(QByteArray, answer);
    QFETCH(int, timeoutMs);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);

    Fixture f;
    f.bus.setDefault({PtyBus::Behaviour(behaviour), bytes(answer), 0});
    QVERIFY(f.open());
    const QByteArray request("\x05\x03\x00\x07", 4);
    const unsigned short expected = static_cast<unsigned short>(request.size() + 9);
    const auto start = Clock::now();
    QByteArray got("untouched");
    QCOMPARE(int(f.exchange(request, &got, expected, static_cast<unsigned short>(timeoutMs))), status);
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (timeoutMs == 0) return; // the bytes of a refused exchange are of no account
    QCOMPARE(got, reply);
    QVERIFY(f.bus.waitForRequests(1, 30000));
    QCOMPARE(array(f.bus.requests().front()), request);
    // Nothing came: the read waited its whole time-out, 1 ms per expected byte on top.
    if (reply.isEmpty())
        QVERIFY2(elapsedMs >= timeoutMs + expected - 1, qPrintable(QString::number(elapsedMs)));
}

void TestCSerial::lateReplyDoesNotReachNextExchange() {
    Fixture f;
    QVERIFY(f.open());
    f.bus.script(
        {{PtyBus::Behaviour::Held, bytes("LATE"), 0}, {PtyBus::Behaviour::Answer, bytes("NEW"), 0}});
    QByteArray reply;
    // The echo comes, the reply not before the exchange has timed out. The
    // requester waits for the whole exchange, however slow the machine.
    f.port.executingGraceMs = 30000;
    QCOMPARE(int(f.exchange("one", &reply, 7, 3000)), 1);
    QCOMPARE(reply, QByteArray("one"));
    // The late reply arrives unread before the next exchange.
    QVERIFY(f.bus.releaseHeld(10000));
    QCOMPARE(int(f.exchange("two", &reply, 6, 2000)), 1);
    QCOMPARE(reply, QByteArray("twoNEW"));
}

void TestCSerial::traces_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<int>("quiet");
    QTest::newRow("debug") << true << 0;
    QTest::newRow("debug, quiet exchange") << true << 1;
    QTest::newRow("no debug") << false << 0;
}

void TestCSerial::traces() {
    QFETCH(bool, debug);
    QFETCH(int, quiet);

    Fixture f;
    f.bus.setDefault({PtyBus::Behaviour::Answer, bytes(QByteArray("\x11\x22\x33", 3)), 0});
    QVERIFY(f.open());
    f.port.debug = debug;
    f.out.clear();
    f.err.clear();
    QCOMPARE(int(f.exchange(QByteArray("\x01\x02\x03\x04\x05", 5), nullptr, 8, 2000,
                            static_cast<unsigned char>(quiet))),
             1);
    const QString out = f.out.text();
    const QString tx = QString("TX %1 DEBUG: Sent 5/5 bytes in ").arg(f.name);
    const QString rx = QString("RX %1 DEBUG: Recv 8/8 bytes in ").arg(f.name);
    const QString timeoutLine = QString("cSerial @ %1: Timeout is set to 2000 ms\n").arg(idOf(&f.port));
    QCOMPARE(out.contains(tx), debug && !quiet);
    QCOMPARE(out.contains(rx), debug && !quiet);
    QCOMPARE(out.contains(timeoutLine), debug);
    if (debug && !quiet) {
        QVERIFY(out.contains(
            "/5.208 ms:\nDATA: 01 02 03 04 \t05 \n\t\t +++++++++++++++++++++++++++++++++++++ \n"));
        QVERIFY(out.contains(
            "/8.333 ms:\nDATA: 01 02 03 04 \t05 11 22 33 \t\n\t\t +++++++++++++++++++++++++++++++++++++ \n"));
    }
    QVERIFY(!f.err.text().contains("TX "));
    QVERIFY(!f.err.text().contains("RX "));
}

void TestCSerial::requestSizeLimits_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("status");
    QTest::newRow("largest that fits the ring") << 2041 << 1;
    QTest::newRow("header makes it too long for the ring") << 2042 << 255;
    QTest::newRow("refused outright") << 2047 << 0;
}

void TestCSerial::requestSizeLimits() {
    QFETCH(int, length);
    QFETCH(int, status);

    Fixture f;
    QVERIFY(f.open());
    f.err.clear();
    QCOMPARE(int(f.exchange(QByteArray(length, '\x55'), nullptr, 1, 5)), status);
    const QString err = f.err.text();
    QCOMPARE(err.contains(QString("WARNING! %1 Transaction buffer overflow (%2+2/2048 bytes)\nINPUT @ ")
                              .arg(f.name)
                              .arg(length)),
             status == 0);
    if (status == 1) QVERIFY(f.bus.waitForRequests(1, 30000));
    if (status == 1) QCOMPARE(int(f.bus.requests().front().size()), length);
}

// An unplugged adapter: the write fails, the user is told, the port closes
// itself and refuses every later exchange.
void TestCSerial::hangUpClosesPort() {
    Fixture f;
    QVERIFY(f.open());
    const QString id = idOf(&f.port);
    QVERIFY(f.bus.hangUp());
    QVERIFY(failedOnALineThatWent(f.exchange("req", nullptr, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(f.port.stopped, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(boxCount() >= 1, 30000);
    // The box names the adapter it is about.
    QVERIFY2(firstBox().startsWith("ERROR: " + f.name + "|"), qPrintable(firstBox()));
    QVERIFY(boxOffGuiThread == false);
    QVERIFY(f.out.text().contains(QString("cSerial @ %1: Closed '%2'\n").arg(id, f.name)));
    QVERIFY(f.err.text().contains(QString(" TX -> Error 0x001F: TX\nError code 31: ")));
    QVERIFY(f.err.text().contains(QString("TX %1 ERROR: Sent 0/3 bytes in ").arg(f.name)));
    QCOMPARE(f.port.portNameNow(), std::string());

    f.err.clear();
    QCOMPARE(int(f.exchange("again", nullptr, 10)), 0);
    QCOMPARE(f.err.text(), QString("cSerial @ %1: Transaction thread not running on \n").arg(id));
    QVERIFY(!f.port.close());
}

// The adapter goes while the reply is awaited: the read reports it, the next
// write finds the line gone and the port closes.
void TestCSerial::unplugWhileReplyIsAwaited() {
    Fixture f;
    f.bus.script({{PtyBus::Behaviour::HangUp, Bytes(), 0}});
    QVERIFY(f.open());
    f.exchange("req", nullptr, 10, 2000); // its status depends on how soon the box is answered
    QTRY_VERIFY_WITH_TIMEOUT(boxCount() >= 1, 30000);
    // The read reports it; on a loaded machine the write may not have seen
    // its frame drained before the line went, and reports it first.
    const QString title = "ERROR: " + f.name + "|";
    QVERIFY2(firstBox().startsWith(title + "RX\nError code 31: ") ||
                 firstBox().startsWith(title + "TX\nError code 31: "),
             qPrintable(firstBox() + f.err.text()));
    QVERIFY(!f.bus.lineUp());
    f.exchange("next", nullptr, 10);
    QTRY_VERIFY_WITH_TIMEOUT(f.port.stopped, 30000);
    QVERIFY(f.out.text().contains(QString("Closed '%1'").arg(f.name)));
}

// An error box waits for nobody: the port's thread closes the port at once,
// although the GUI thread shows no box meanwhile, and the outage (purge and
// write both fail) brings one box.
void TestCSerial::errorBoxWaitsForNobody() {
    Fixture f;
    QVERIFY(f.open());
    QVERIFY(f.bus.hangUp());
    QVERIFY(failedOnALineThatWent(f.exchange("req", nullptr, 10)));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!f.port.stopped && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(f.port.stopped);
    QCOMPARE(boxCount(), 0);
    QCOMPARE(f.out.text().count("Closed '"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(boxCount(), 1, 30000);
    QVERIFY2(firstBox().startsWith("ERROR: " + f.name + "|"), qPrintable(firstBox()));
    QCoreApplication::processEvents();
    QCOMPARE(boxCount(), 1);
}

// One outage of a port, from its first error until an exchange on it works
// again, brings one box, however often the port is opened and fails meanwhile:
// the adapter, reached by a name of its own as a replug keeps it, is pulled
// out, then plugged in and gone again before anything went over it, or while
// it gave nothing back (a working adapter gives back at least its echo). Once
// an exchange has worked, the next failure is a new outage and is told again.
// Each box is answered at once.
void TestCSerial::oneBoxPerOutage() {
    ReplugFixture f;
    QVERIFY(f.plugIn());
    QCOMPARE(f.exchange(), 1);
    QVERIFY(f.pullOutAndFail());
    QTRY_COMPARE_WITH_TIMEOUT(boxCount(), 1, 30000);
    QVERIFY2(firstBox().startsWith("ERROR: " + f.name + "|"), qPrintable(firstBox()));

    f.adapter.reset();
    QVERIFY(!f.port.open(f.name.toStdString()));
    const int errorsBefore = f.errorsLogged();
    QVERIFY(f.plugIn());
    QVERIFY(f.pullOutAndFail());
    QVERIFY(f.errorsLogged() > errorsBefore);
    QCoreApplication::processEvents();
    QCOMPARE(boxCount(), 1);

    QVERIFY(f.plugIn(PtyBus::Behaviour::Silent));
    QCOMPARE(f.exchange(), 1);
    QVERIFY(f.pullOutAndFail());
    QCoreApplication::processEvents();
    QCOMPARE(boxCount(), 1);

    QVERIFY(f.workThenFail());
    QTRY_COMPARE_WITH_TIMEOUT(boxCount(), 2, 30000);
}

// An adapter that comes and goes, each time working for a while, brings its
// port no second box while the first stands, nobody having closed it: each
// new outage goes to the log. Once the box is closed, the next one shows.
void TestCSerial::oneBoxWhileItStands() {
    userprompt::setAnswerer(nullptr);
    const auto closeBoxes = qScopeGuard([] { closeStandingBoxes(); });
    StdCapture stdErr(stderr);
    const auto toldToLog = [&stdErr] { return stdErr.text().count("\nError code 31: "); };
    ReplugFixture f;
    QVERIFY(f.workThenFail());
    QTRY_COMPARE_WITH_TIMEOUT(standingBoxes("ERROR: " + f.name).size(), 1, 30000);

    for (int again = 1; again <= 2; ++again) {
        QVERIFY(f.workThenFail());
        QTRY_VERIFY_WITH_TIMEOUT(toldToLog() == again || standingBoxes("ERROR: " + f.name).size() > 1, 30000);
        QCOMPARE(standingBoxes("ERROR: " + f.name).size(), 1);
    }

    closeStandingBoxes();
    QVERIFY(f.workThenFail());
    QTRY_COMPARE_WITH_TIMEOUT(standingBoxes("ERROR: " + f.name).size(), 1, 30000);
    QCOMPARE(toldToLog(), 2);
}

void TestCSerial::shortWriteFailsAndCloses_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("debug off") << false;
    QTest::newRow("debug on") << true;
}

// A frame that cannot leave in time (a line held back as by XOFF or a
// lowered CTS) fails the exchange whatever the debug
// switch says, and the port closes as it does on a failed write.
void TestCSerial::shortWriteFailsAndCloses() {
    QFETCH(bool, debug);

    Fixture f;
    QVERIFY(f.open());
    f.port.debug = debug;
    f.bus.holdLine(true);
    QCOMPARE(int(f.exchange(QByteArray(40, '\x33'), nullptr, 41)), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.port.stopped, 30000);
    const QString trace = (debug ? f.out : f.err).text();
    QVERIFY2(trace.contains(QString("TX %1 ERROR: Sent 0/40 bytes in ").arg(f.name)), qPrintable(trace));
    QVERIFY(f.out.text().contains(QString("Closed '%1'").arg(f.name)));
    QVERIFY(!f.err.text().contains("-> Error 0x")); // the line was slow, the call did not fail
    QCOMPARE(int(f.exchange("again", nullptr, 10)), 0);
    QCoreApplication::processEvents();
    QCOMPARE(boxCount(), 0);
}

void TestCSerial::concurrentUsersGetTheirOwnReplies() {
    Fixture f;
    constexpr int requestLength = 6;
    f.bus.setRequestLength(requestLength);
    f.bus.setDefault({PtyBus::Behaviour::Answer, Bytes(), 0});
    f.bus.setResponder([](const Bytes& request) { return Bytes(request.rbegin(), request.rend()); });
    QVERIFY(f.open());

    constexpr int users = 4;
    constexpr int exchanges = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int u = 0; u < users; ++u)
        threads.emplace_back([&, u] {
            for (int i = 0; i < exchanges; ++i) {
                const QByteArray request = QString::asprintf("U%dN%03d", u, i).toLatin1().left(requestLength);
                QByteArray expect = request;
                std::reverse(expect.begin(), expect.end());
                QByteArray reply;
                // A requester gives up after 499 ms; then it simply asks again.
                for (int attempt = 0; attempt < 5; ++attempt)
                    if (f.exchange(request, &reply, 2 * requestLength, 2000) == 1) break;
                if (reply != request + expect) ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(f.bus.requests().size() >= size_t(users * exchanges));
}

void TestCSerial::errorReport_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sysErrno");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("box");
    QTest::newRow("no error") << 0 << 0 << false << false;
    QTest::newRow("no such port") << 2 << ENOENT << true << false;
    QTest::newRow("access denied") << 5 << EBUSY << true << false;
    QTest::newRow("operation aborted") << 995 << EINTR << true << false;
    QTest::newRow("device gone") << 31 << EIO << true << true;
}

void TestCSerial::errorReport() {
    QFETCH(int, code);
    QFETCH(int, sysErrno);
    QFETCH(bool, reported);
    QFETCH(bool, box);

    StreamCapture out, err;
    cSerial port("PORT", out.file(), err.file());
    platform::setLastError(unsigned(code), sysErrno);
    QCOMPARE(port.comError.report(0x1234ABCDu, "RX"), reported);
    const QString text =
        QString("RX\nError code %1: %2").arg(code).arg(QString::fromUtf8(std::strerror(sysErrno)));
    QCOMPARE(QString::fromStdString(port.comError.lastText()), text);
    QCOMPARE(int(port.comError.code), code);
    QCOMPARE(port.enabled.load(), code != 5);
    const QString line =
        QString::asprintf("cSerial @ 0x1234ABCD: PORT RX -> Error 0x%04X: ", unsigned(code)) + text + "\n";
    QCOMPARE(err.text(), reported ? line : QString());
    QCOMPARE(boxCount(), box ? 1 : 0);
    if (box) QCOMPARE(firstBox(), "ERROR|" + text);
}

PELVORA_TEST_MAIN_GUI(TestCSerial)
#include "tst_cserial.moc"
