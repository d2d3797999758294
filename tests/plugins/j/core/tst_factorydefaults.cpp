// The factory values that the plug-in puts into the selected transmitter's
// coefficients and filter, and the lookup of bus addresses taken in the
// host's tree.

#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "devicefixture.h"
#include "testmain.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include <cmath>
#include <limits>

#include <cmath>
#include <memory>

// Each case runs between init() and cleanup(): transmitter() writes a starting state into the
// view's data, applyFactoryDefaults() works on the selected view, and the case reads back
// coefficients, the filter or the text in host->out. The idUsedBy cases work on the host's plug-in
// tree instead.
class TestFactoryDefaults : public QObject {
    Q_OBJECT

  public:
    // Has to happen before a window or plug-in is built, so that settings looked up through
    // XDG_CONFIG_HOME land in the temporary folder and not in the user's own configuration.
    TestFactoryDefaults() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    std::unique_ptr<cJ3ui> view;

    // Refers into the live view, so data(), c() and set() may be used between init() and cleanup()
    // and not outside them.
    sTransmitterData& data() { return view->settings.data; }
    float c(int number) { return coefficientValue(data(), number); }
    void set(int number, float value) { setCoefficientValue(data(), number, value); }

    // A transmitter of this mode, type and pressure range with CH0 from lo to hi.
    void transmitter(std::uint8_t mode, std::uint8_t type, float range, float lo, float hi) {
        data().setMode(mode);
        data().type = type;
        set(81, range);
        set(90, lo);
        set(91, hi);
        set(92, 0);
        set(93, 10);
    }

    QTreeWidget* tree() const { return host->get()->findChild<QTreeWidget*>("pluginTree"); }
    // Fills the columns that idUsedBy() is tested on: 0 for the name, 2 for the address as text, 3
    // for the port. The item belongs to its parent and goes away with the host's tree.
    void addDevice(QTreeWidgetItem* top, const QString& name, const QString& id, const QString& port) {
        auto* item = new QTreeWidgetItem(top);
        item->setText(0, name);
        item->setText(2, id);
        item->setText(3, port);
    }

  private slots:
    // The order matters: the plug-in takes the host window, and the view takes the plug-in, the
    // window and the plug-in's three ui objects.
    void init() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        view = std::make_unique<cJ3ui>(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                       plugin->uiSetup, 1, "/dev/ttyUSB0");
        // applyFactoryDefaults() has no parameter; the transmitter it changes is the one selected
        // here.
        plugin->selected = view.get();
    }
    // Takes down in the reverse order of init(). The selection is cleared first, so the plug-in
    // never holds a pointer to a destroyed view.
    void cleanup() {
        plugin->selected = nullptr;
        view.reset();
        plugin.reset();
        host.reset();
    }

    // The range is truncated before it is looked up; an unknown range takes
    // the first row. The CH0 span of the row shows in coefficient 101.
    void rowByRange_data() {
        QTest::addColumn<float>("range");
        QTest::addColumn<float>("span");
        QTest::newRow("10") << 10.0f << 0.5f;
        // 25.9 becomes 25 and finds that row's span of 1.25; 9.99 becomes 9, which has no row, and
        // ends up with 0.5.
        QTest::newRow("25.9 is 25") << 25.9f << 1.25f;
        QTest::newRow("50") << 50.0f << 2.5f;
        QTest::newRow("100") << 100.0f << 2.5f;
        QTest::newRow("9.99 is row 0") << 9.99f << 0.5f;
        QTest::newRow("200 is row 0") << 200.0f << 0.5f;
        // Converting NaN, an infinity or 2^31 to a 32-bit int is undefined in C++, so these rows
        // hold the lookup to row 0 for ranges an int cannot represent.
        QTest::newRow("not a number is row 0") << std::nanf("") << 0.5f;
        QTest::newRow("infinity is row 0") << std::numeric_limits<float>::infinity() << 0.5f;
        QTest::newRow("-infinity is row 0") << -std::numeric_limits<float>::infinity() << 0.5f;
        QTest::newRow("2^31 is row 0") << 2147483648.0f << 0.5f;
        QTest::newRow("1e10 + 50 is row 0") << 1e10f + 50.0f << 0.5f;
    }
    void rowByRange() {
        QFETCH(float, range);
        QFETCH(float, span);
        transmitter(MODE_DP, 1, range, 0, 1);
        plugin->applyFactoryDefaults();
        QCOMPARE(c(101), span);
        // CH0 ends at 1 here, so the gain in 71 is the reciprocal of the span: 1 / 0.5 = 2, or 1 /
        // 1.25 = 0.8.
        QCOMPARE(c(71), 1.0f / span);
    }

    void dpMode_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("with filter") << 1;
        QTest::newRow("without filter") << 0;
    }
    // 53 and 104 start from values that are not defaults, so a coefficient that is replaced can be
    // told from one that is left alone. The expected values are the same for both types, because
    // the type matters to the filter and not to these coefficients.
    void dpMode() {
        QFETCH(int, type);
        transmitter(MODE_DP, static_cast<std::uint8_t>(type), 10, 0, 1);
        set(53, 7);
        set(104, 33);
        plugin->applyFactoryDefaults();
        QCOMPARE(c(71), 2.0f);
        QCOMPARE(c(110), 100.0f);
        QCOMPARE(c(101), 0.5f);
        QCOMPARE(c(53), 0.004f);
        QCOMPARE(c(104), 33.0f); // flow modes only
        QCOMPARE(c(69), 10.0f);
        // QCOMPARE allows floats a small relative difference, but against 0 that tolerance
        // vanishes, so the offset must be exactly zero.
        QCOMPARE(c(68), 0.0f);
        // One unbroken match over five lines: it holds their order, 71, 110, 53, 68, 69, and
        // allows no line for 101 or 104 between them.
        QVERIFY(host->out.text().contains("J 000000: Set coefficient 071 to 2.000000\n"
                                          "J 000000: Set coefficient 110 to 100.000000\n"
                                          "J 000000: Set coefficient 053 to 0.004000\n"
                                          "J 000000: Set coefficient 068 to 0.000000\n"
                                          "J 000000: Set coefficient 069 to 10.000000\n"));
    }

    // Group 24 is sent the output points and the filter alone: its range,
    // drop-out and maximum flow keep what the transmitter holds.
    void onlyWhatSaveSends_data() {
        QTest::addColumn<int>("group");
        QTest::newRow("group 20") << 20;
        QTest::newRow("group 24") << 24;
    }
    // The starting values 7, 3, 9 and 0 differ from the defaults, so for group 24 they must come
    // back untouched. 68, 69 and the filter, which goes from 8 to 5, change for both groups.
    void onlyWhatSaveSends() {
        QFETCH(int, group);
        transmitter(MODE_DP, 1, 10, 0, 1);
        data().group = std::uint8_t(group);
        data().lp_filter = 8;
        set(53, 7);
        set(71, 3);
        set(101, 9);
        set(110, 0);
        plugin->applyFactoryDefaults();
        const bool sent = group == 20;
        QCOMPARE(c(53), sent ? 0.004f : 7.0f);
        QCOMPARE(c(71), sent ? 2.0f : 3.0f);
        QCOMPARE(c(101), sent ? 0.5f : 9.0f);
        QCOMPARE(c(110), sent ? 100.0f : 0.0f);
        QCOMPARE(c(69), 10.0f);
        QCOMPARE(c(68), 0.0f);
        QCOMPARE(int(data().lp_filter), 5);
    }

    void flowMode() {
        transmitter(MODE_FLOW, 1, 50, 0, 4);
        set(110, 3);
        plugin->applyFactoryDefaults();
        // The expected span goes through the gain and back: 4 / sqrt(2.5) is about 2.5298, 4 /
        // 2.5298 is about 1.5811, and its square is 2.5 again but for rounding. The gain in 71 is
        // then computed a second time from that squared value.
        const float firstGain = static_cast<float>(4.0 / std::sqrt(2.5));
        const float ratio = 4.0f / firstGain;
        const float d = static_cast<float>(static_cast<double>(ratio) * ratio);
        QVERIFY(std::fabs(d - 2.5f) < 1e-5f);
        QCOMPARE(c(110), 100.0f);
        QCOMPARE(c(101), d);
        QCOMPARE(c(71), static_cast<float>(4.0 / std::sqrt(static_cast<double>(d))));
        QCOMPARE(c(104), 100.0f);
        // The flow threshold is 0.02, where the DP mode gets 0.004.
        QCOMPARE(c(53), 0.02f);
        QCOMPARE(c(69), 2.5f);
    }

    // Equal ends of CH0: no output scaling to compute; and no span either,
    // which must not put a NaN into a coefficient.
    void flatRangeKeepsOutputScaling() {
        // With both ends at 3 the difference is 0. The slope would be 10 / 0, and the way through
        // the gain traced in flowMode() would come to 0 / 0, which is NaN.
        transmitter(MODE_FLOW, 1, 10, 3, 3);
        set(68, 1.5f);
        set(69, 2.5f);
        set(101, 9);
        plugin->applyFactoryDefaults();
        QCOMPARE(c(68), 1.5f);
        QCOMPARE(c(69), 2.5f);
        QCOMPARE(c(101), 0.5f); // the span of step one stays
        for (int number : {53, 68, 69, 71, 101, 104, 110})
            QVERIFY2(!std::isnan(c(number)), qPrintable(QString::number(number)));
        // 68 and 69 are still reported, with the values they kept.
        QVERIFY(host->out.text().contains("J 000000: Set coefficient 068 to 1.500000\n"
                                          "J 000000: Set coefficient 069 to 2.500000\n"));
    }

    void lowPassFilter_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("with filter") << 2 << 5;
        QTest::newRow("without filter") << 0 << 8;
    }
    // Type 2 has a filter and gets 5; type 0 has none and keeps the 8 set below.
    void lowPassFilter() {
        QFETCH(int, type);
        QFETCH(int, expected);
        transmitter(MODE_DP, static_cast<std::uint8_t>(type), 10, 0, 1);
        data().lp_filter = 8;
        // This message goes to the process's stderr and not to the host's stream, so the capture
        // has to be in place before the call.
        StdCapture err(stderr);
        plugin->applyFactoryDefaults();
        QCOMPARE(int(data().lp_filter), expected);
        QVERIFY(err.text().contains(QString("settings.data.lp_filter: %1 \n").arg(expected)));
    }

    void idUsedBy_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("free");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("pluginName");
        QTest::newRow("taken by another plug-in") << 5 << "COM3" << false << "Meter"
                                                  << "X";
        QTest::newRow("same address, other port") << 5 << "COM4" << true << ""
                                                  << "unchanged";
        QTest::newRow("port names are exact") << 5 << "com3" << true << ""
                                              << "unchanged";
        QTest::newRow("taken by a J transmitter") << 12 << "/dev/ttyUSB0" << false << "123456"
                                                  << "J";
        QTest::newRow("written without zeros never matches") << 7 << "COM3" << true << ""
                                                             << "unchanged";
        QTest::newRow("free") << 99 << "COM3" << true << ""
                              << "unchanged";
    }
    // The result is true when the address is free. Addresses are compared as three-digit text: 5
    // is looked up as "005" and finds Meter, while 7 becomes "007" and does not match the "7" of
    // Loose.
    void idUsedBy() {
        QFETCH(int, id);
        QFETCH(QString, port);
        QFETCH(bool, free);
        QFETCH(QString, device);
        QFETCH(QString, pluginName);
        auto* other = new QTreeWidgetItem(tree());
        other->setText(0, "X");
        addDevice(other, "Meter", "005", "COM3");
        addDevice(other, "Loose", "7", "COM3");
        auto* j = new QTreeWidgetItem(tree());
        j->setText(0, "J");
        addDevice(j, "123456", "012", "/dev/ttyUSB0");

        // Both start with a marker because they behave differently when nothing is found: the
        // device name is emptied, the plug-in name is left as it was.
        QString deviceName = "previous";
        QString foundPlugin = "unchanged";
        QCOMPARE(plugin->idUsedBy(static_cast<unsigned char>(id), &deviceName, &foundPlugin, port), free);
        QCOMPARE(deviceName, device);
        QCOMPARE(foundPlugin, pluginName);
    }
};

PELVORA_TEST_MAIN_GUI(TestFactoryDefaults)
#include "tst_factorydefaults.moc"
