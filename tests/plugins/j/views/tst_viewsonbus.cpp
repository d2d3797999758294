// Two views on the plug-in's display form whose threads poll simulated
// transmitters on one pseudo-terminal, refreshed by their own signal as the
// plug-in's timer does: each compact display and plot follows its own
// transmitter. With PELVORA_SHOTS_DIR set, the display form is also saved as
// pictures there: the list of compact displays, and a detailed display on its
// overview and on its flow tab once the plot's window is full.

#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cminidisp.h"
#include "cplot.h"
#include "devicefixture.h"
#include "jforms.h"
#include "jsim/simulator.h"
#include "portlink.h"
#include "testmain.h"

#include <QComboBox>
#include <QDir>
#include <QLCDNumber>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const int startUpBoundMs = 60000;

jsim::TransmitterConfig transmitterAt(std::uint8_t address, std::uint32_t serialNumber, std::uint8_t mode) {
    jsim::TransmitterConfig config;
    config.address = address;
    config.serialNumber = serialNumber;
    config.mode = mode;
    return config;
}

const cSampleRing& valueRing(const cPlot* plot, int graph) {
    return plot->graphs[static_cast<size_t>(graph)].series->ring;
}

// The value graph of a plot holds `count` samples that are not all alike.
bool moving(const cPlot* plot, int graph, int count) {
    const cSampleRing& ring = valueRing(plot, graph);
    return ring.size() >= count && ring.minValue() < ring.maxValue();
}

// As the plug-in's refresh does once the mode is known.
void refillUnitBoxes(cJ3ui& view) {
    view.connectSignals(false);
    QComboBox* compact = view.miniDisp->valueFrame->unit;
    compact->clear();
    compact->addItems(view.settings.data.mode() == MODE_DP ? view.miniDisp->pressureUnitNames
                                                           : view.miniDisp->flowUnitNames);
    view.detailDisp->fillUnitBoxes();
    view.connectSignals(true);
}

// A failure shows what the transmitters' threads and the simulator said.
class cLogsOnFailure {
  public:
    cLogsOnFailure(const HostWindow& host, const StreamCapture& simulator)
        : host(host), simulator(simulator) {}
    ~cLogsOnFailure() {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Host log:\n"
                              << host.out.text() << "\nHost errors:\n"
                              << host.err.text() << "\nSimulator log:\n"
                              << simulator.text();
    }

  private:
    const HostWindow& host;
    const StreamCapture& simulator;
};

} // namespace

class TestViewsOnBus : public QObject {
    Q_OBJECT

  public:
    TestViewsOnBus() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;

    static void save(QWidget* widget, const QString& name) {
        const QString folder = qEnvironmentVariable("PELVORA_SHOTS_DIR");
        if (folder.isEmpty()) return;
        QVERIFY(QDir().mkpath(folder));
        QCoreApplication::processEvents();
        QVERIFY(widget->grab().save(folder + "/" + name));
    }

  private slots:
    void twoViewsFollowTheirTransmitters() {
        StreamCapture simulatorLog;
        jsim::Options options;
        options.transmitters = {transmitterAt(1, 111111, MODE_FLOW), transmitterAt(2, 222222, MODE_DP)};
        options.log = simulatorLog.file();
        options.verbose = true;
        options.linkPath = portlink::next();
        jsim::Simulator simulator(options);
        QVERIFY(simulator.start());
        const std::string port = simulator.linkPath();

        HostWindow host;
        cJ3plugin plugin(host.get(), "J");
        const cLogsOnFailure logs(host, simulatorLog);
        QWidget* display = plugin.pluginDisplay;
        display->resize(760, 640);
        plugin.uiDisplay->detailedView->hide();
        display->show();

        auto flow = std::make_unique<cJ3ui>(&plugin, host.get(), plugin.uiDisplay, plugin.uiInfo,
                                            plugin.uiSetup, 1, port.c_str());
        auto dp = std::make_unique<cJ3ui>(&plugin, host.get(), plugin.uiDisplay, plugin.uiInfo,
                                          plugin.uiSetup, 2, port.c_str());
        QTimer ticks;
        ticks.setInterval(100);
        connect(&ticks, &QTimer::timeout, this, [&] {
            for (cJ3ui* view : {flow.get(), dp.get()})
                QMetaObject::invokeMethod(view, "updateGUIsignal", Qt::DirectConnection);
        });
        ticks.start();
        for (cJ3ui* view : {flow.get(), dp.get()}) {
            // The simulator may answer late on a loaded machine: not a lost transmitter.
            view->leastReplyTimeoutMs = 1500;
            view->startHandler(THREAD_HANDLER, view, "");
        }

        QTRY_VERIFY_WITH_TIMEOUT(flow->tag() == "J 111111" && dp->tag() == "J 222222", startUpBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!flow->initialising && !dp->initialising, startUpBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(flow->miniDisp->valueFrame->value->value() > 0 &&
                                     dp->miniDisp->valueFrame->value->value() > 0,
                                 startUpBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(moving(flow->detailDisp->CH0plot, 4, 20) &&
                                     moving(dp->detailDisp->DPplot, 4, 20),
                                 startUpBoundMs);
        for (cJ3ui* view : {flow.get(), dp.get()})
            refillUnitBoxes(*view);
        save(display, "compact-displays.png");
        // Each detailed display, once in sight, shows its own transmitter's mode.
        plugin.uiDisplay->detailedView->show();
        for (cJ3ui* view : {flow.get(), dp.get()}) {
            view->detailDisp->show();
            QTRY_COMPARE(view->detailDisp->ui->tabWidget->isTabEnabled(1), view == flow.get());
            view->detailDisp->hide();
        }
        plugin.uiDisplay->detailedView->hide();

        if (qEnvironmentVariableIsEmpty("PELVORA_SHOTS_DIR")) return;
        plugin.uiDisplay->miniView->hide();
        dp->detailDisp->hide();
        plugin.uiDisplay->detailedView->show();
        flow->detailDisp->show();
        flow->detailDisp->ui->tabWidget->setCurrentIndex(0);
        save(display, "detailed-overview.png");
        flow->detailDisp->ui->tabWidget->setCurrentIndex(1);
        const int window = valueRing(flow->detailDisp->CH0plot, 4).capacity();
        QTRY_VERIFY_WITH_TIMEOUT(valueRing(flow->detailDisp->CH0plot, 4).size() >= window, startUpBoundMs);
        save(display, "detailed-flow.png");
    }
};

PELVORA_TEST_MAIN_GUI(TestViewsOnBus)
#include "tst_viewsonbus.moc"
