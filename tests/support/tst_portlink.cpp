// The names the tests give simulated ports: each a link of the test's own
// folder that leads to its pseudo-terminal while the bus lives and is gone
// with it, so that a port opened again by its name after the bus went finds
// nothing, not the next pseudo-terminal that gets the same number.

#include "jsim/simulator.h"
#include "portlink.h"
#include "ptybus.h"
#include "serialport.h"
#include "testmain.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// A bus of the kind `kind`, and the name a test gives its port.
struct sBus {
    std::unique_ptr<PtyBus> pty;
    std::unique_ptr<jsim::Simulator> simulator;
    std::string name;
};

sBus startBus(const QString& kind) {
    sBus bus;
    if (kind == "test bus") {
        bus.pty = std::make_unique<PtyBus>();
        if (bus.pty->isOpen()) bus.name = bus.pty->portName();
    } else {
        bus.simulator = std::make_unique<jsim::Simulator>(portlink::linked(jsim::Options()));
        if (bus.simulator->start()) bus.name = bus.simulator->linkPath();
    }
    return bus;
}

bool opens(const std::string& name) {
    platform::SerialPort port;
    return port.open(name, platform::SerialPort::ReadWrite);
}

} // namespace

class TestPortLink : public QObject {
    Q_OBJECT

  private slots:
    void nameGoesWithItsBus_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("test bus") << "test bus";
        QTest::newRow("simulator") << "simulator";
    }
    void nameGoesWithItsBus() {
        QFETCH(QString, kind);
        sBus first = startBus(kind);
        QVERIFY(!first.name.empty());
        const QFileInfo link(QString::fromStdString(first.name));
        QVERIFY2(link.isSymLink() && link.symLinkTarget().startsWith("/dev/pts/"), first.name.c_str());
        // A port scan takes it, and a stored list keeps it whole.
        QVERIFY2(first.name.find_first_of(". :") == std::string::npos, first.name.c_str());
        QVERIFY(opens(first.name));
        const QString device = link.symLinkTarget();

        first = sBus();
        QVERIFY(!QFileInfo(link.filePath()).exists() && !QFileInfo(link.filePath()).isSymLink());
        // The next pseudo-terminal may well get the number of the one that
        // went; the name that went still leads nowhere.
        const sBus next = startBus(kind);
        QVERIFY(!next.name.empty());
        QVERIFY(next.name != link.filePath().toStdString());
        QVERIFY(opens(next.name));
        QVERIFY(!opens(link.filePath().toStdString()));
        QCOMPARE(platform::lastError(), unsigned(platform::ERROR_NO_SUCH_PORT));
        qInfo("the pseudo-terminal that went was %s, the next one is %s", qPrintable(device),
              qPrintable(QFileInfo(QString::fromStdString(next.name)).symLinkTarget()));
    }
};

PELVORA_TEST_MAIN_CORE(TestPortLink)
#include "tst_portlink.moc"
