// The scan for serial ports: which names become candidates, and which
// candidates a probe with the serial layer lists.

#include "ptybus.h"
#include "serialport.h"
#include "serialportscan.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using Names = std::vector<std::string>;
// Lets QtTest store a Names in its table of test data, which addColumn and QFETCH need; it has to
// stand at global scope, ahead of their first use.
Q_DECLARE_METATYPE(Names)

namespace {
bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sets the variable for as long as the object lives. QVERIFY leaves a test by returning, so the
// destructor puts the old value back after a failed check too.
class ExtraPorts {
  public:
    // The old value is read in the initializer list, before the body overwrites it.
    explicit ExtraPorts(const std::string& value) : saved(qgetenv(platform::EXTRA_PORTS_VARIABLE)) {
        qputenv(platform::EXTRA_PORTS_VARIABLE, QByteArray::fromStdString(value));
    }
    ~ExtraPorts() { qputenv(platform::EXTRA_PORTS_VARIABLE, saved); }

  private:
    QByteArray saved;
};
} // namespace

class TestSerialPortScan : public QObject {
    Q_OBJECT

  private slots:
    void candidates_data() {
        QTest::addColumn<Names>("system");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<Names>("expected");
        // 7 stays ahead of 3, so a result sorted by name would fail.
        QTest::newRow("system ports, then the extra ones in order")
            << Names{"/dev/ttyS0", "/dev/ttyUSB0"} << "/dev/pts/7:/dev/pts/3"
            << Names{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/pts/7", "/dev/pts/3"};
        // Split at its colons, the value gives "", "/dev/pts/4", "" and "", of which one part is
        // left.
        QTest::newRow("empty parts of the variable are skipped")
            << Names{} << ":/dev/pts/4::" << Names{"/dev/pts/4"};
        QTest::newRow("a path listed twice counts once")
            << Names{"/dev/ttyUSB0"} << "/dev/ttyUSB0" << Names{"/dev/ttyUSB0"};
        // The first name falls to the full stop in "1.0", the second to its space.
        QTest::newRow("names with a full stop, a space or a colon are left out")
            << Names{"/dev/serial/by-id/usb-FTDI_1.0-port0", "/dev/tty USB1", "/dev/ttyACM0"} << ""
            << Names{"/dev/ttyACM0"};
        QTest::newRow("no variable, no system ports") << Names{} << "" << Names{};
    }
    void candidates() {
        QFETCH(Names, system);
        QFETCH(QString, extra);
        QFETCH(Names, expected);
        // Both lists are passed in, so the machine's own ports play no part. The vectors are
        // compared element by element, so order counts.
        QCOMPARE(platform::serialPortCandidates(system, extra.toStdString()), expected);
    }

    void probeListsWhatOpensOrIsInUse() {
        PtyBus bus;
        QVERIFY(bus.isOpen());
        QVERIFY(platform::probeSerialPort(bus.portName()));

        platform::SerialPort holder;
        // Opens only if the probe above has let go of the port.
        QVERIFY(holder.open(bus.portName(), platform::SerialPort::ReadWrite));
        QVERIFY2(platform::probeSerialPort(bus.portName()), "a port in use is still a port");
        holder.close();
    }

    void probeLeavesOutWhatIsNoPort() {
        QTemporaryDir dir;
        QFile file(dir.filePath("plainfile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Leaves an empty regular file behind, so its name exists but is no terminal.
        file.close();
        QVERIFY(!platform::probeSerialPort(dir.filePath("missing").toStdString()));
        QVERIFY(!platform::probeSerialPort(file.fileName().toStdString()));
    }

    void scanListsTheExtraPseudoTerminal() {
        PtyBus bus;
        QVERIFY(bus.isOpen());
        QTemporaryDir dir;
        const std::string missing = dir.filePath("ttyGone").toStdString();
        const std::string withStop = dir.filePath("tty.link").toStdString();
        // The link leads to a working terminal, so only its name can keep it out.
        QVERIFY(QFile::link(QString::fromStdString(bus.portName()), QString::fromStdString(withStop)));
        ExtraPorts extra(missing + ":" + bus.portName() + ":" + withStop);

        // The machine's real ports may be listed as well, hence checks for single names instead of
        // the whole list.
        const Names found = platform::scanSerialPorts();
        QVERIFY(contains(found, bus.portName()));
        QVERIFY(!contains(found, missing));
        QVERIFY2(!contains(found, withStop), "the link works but its name does not survive the port box");
    }
};

PELVORA_TEST_MAIN_CORE(TestSerialPortScan)
#include "tst_serialportscan.moc"
