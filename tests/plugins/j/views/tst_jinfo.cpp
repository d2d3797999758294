// The information panel's texts for a transmitter whose block is filled by
// hand, following a change of the block or of the units, and its use of the
// last consistent copy while the transmitter's lock is busy.

#include "cj3ui.h"
#include "j3block.h"
#include "jforms.h"
#include "lockholder.h"
#include "testmain.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

namespace {

// Overwrites single coefficients from "index=value" pairs separated by spaces: "80=-0.5 81=2.5"
// puts -0.5 at 80 and 2.5 at 81. Coefficients not named keep their values and an empty text
// changes nothing, so a test row states just its differences from the reference. An item must
// contain "=", because pair[1] is read unchecked.
void setCoefficients(sTransmitterData& data, const QString& list) {
    for (const QString& item : list.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(data, pair[0].toInt(), pair[1].toFloat());
    }
}

// The values the expected texts derive from: serial number 1234 is shown as "001234", address 7 as
// "007", class 3 with group 5 as "3.05" and version 0x0207 as "2.07".
void fillReference(cJ3ui& view) {
    sTransmitterSettings& s = view.settings;
    s.serialNumber = 1234;
    s.address = 7;
    s.data.deviceClass = 3;
    s.data.group = 5;
    s.data.version = 0x0207;
    s.data.type = 1;
    s.data.setMode(MODE_FLOW);
    // Gain 71 and the span from 90 to 91 give the largest pressure difference in flow mode: (10 -
    // 0) / 2 = 5, squared 25 bar. 80 and 81 bound the pressure range, and 110 is the maximum flow
    // shown for type 1.
    setCoefficients(s.data, "71=2 80=0 81=10 90=0 91=10 110=150");
    // Its transmitter has told it all this.
    view.initialising = false;
    // Needed together with the flag above: with either of them the other way round the panel shows
    // "--" for what the transmitter tells.
    view.readThrough = true;
}

// The information form and a view of the reference transmitter that fills it.
struct InfoPanel {
    // The view gets the address of ui before setupUi has created the labels, so setupUi must run
    // before the first updateInfo. A null port is shown as "--".
    explicit InfoPanel(const char* port = "/dev/ttyUSB0")
        : view(nullptr, nullptr, nullptr, &ui, nullptr, 7, port) {
        ui.setupUi(&form);
        fillReference(view);
    }
    // The order of these members matters: they are destroyed in reverse, so the view goes first,
    // while the form and the labels it points to still exist.
    QWidget form;
    Ui_info ui;
    cJ3ui view;
};

} // namespace

// Qt Test runs a slot once for each row of the function that has the same name plus "_data". The
// tests build their own InfoPanel, so no state passes from one row or test to the next.
class tst_jinfo : public QObject {
    Q_OBJECT

  private slots:
    void texts_data();
    void texts();
    void missingPortShowsDashes();
    void busyLockKeepsLastCopy();
    void untoldShowsOnlyWhereItIsLookedFor_data();
    void untoldShowsOnlyWhereItIsLookedFor();
    void factorySetupShowsWhatTheTransmitterTold();
};

// The first six columns are changes to the reference, the others the texts expected after them.
// Unit 0 stands for l/min, bar and Celsius; 1 for l/s, mbar and Fahrenheit; temperature unit 2 for
// Kelvin.
void tst_jinfo::texts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("qUnit");
    QTest::addColumn<int>("pUnit");
    QTest::addColumn<int>("tUnit");
    QTest::addColumn<QString>("coefficients");
    QTest::addColumn<QString>("qmax");
    QTest::addColumn<bool>("qmaxShown");
    QTest::addColumn<QString>("dpmax");
    QTest::addColumn<QString>("prange");
    QTest::addColumn<QString>("trange");
    QTest::addColumn<QString>("modeText");

    QTest::newRow("flow, base units") << 5 << 1 << 0 << 0 << 0 << ""
                                      << "150 l/min" << true << "25 bar"
                                      << "0..10 bar" << QString::fromUtf8("-10..80 \u00B0 C") << "Flow";
    // Here the largest difference is the 2.5 bar of coefficient 81, where the gain would give
    // 25000 mbar. Type 0 shows 100 l/min whatever coefficient 110 holds, and the text is written
    // although its row is hidden.
    QTest::newRow("DP, type 0, mbar and F")
        << 1 << 0 << 0 << 1 << 1 << "80=-0.5 81=2.5"
        << "100 l/min" << false << "2500 mbar"
        << "-500..2500 mbar" << QString::fromUtf8("14.0..176 \u00B0 F") << "DP";
    // A lower end other than zero counts: (10 - 2) / 4 = 2, squared 4 bar. The flow is type 0's
    // 100 l/min divided by 60.
    QTest::newRow("gas norm, type 0, l/s")
        << 12 << 0 << 1 << 0 << 2 << "71=4 90=2"
        << "1.667 l/s" << true << "4 bar"
        << "0..10 bar" << QString::fromUtf8("263..353 \u00B0 K") << "Gas flow (norm)";
    // The block stays as it was, so a change of units alone must renew the texts: 150 / 60 = 2.5
    // l/s.
    QTest::newRow("flow, other units only")
        << 5 << 1 << 1 << 1 << 1 << ""
        << "2.500 l/s" << true << "25000 mbar"
        << "0..10000 mbar" << QString::fromUtf8("14.0..176 \u00B0 F") << "Flow";
    // The gain is a divisor, so zero leaves no figure to show: dashes take the number's place and
    // the unit stays.
    QTest::newRow("zero gain") << 5 << 1 << 0 << 0 << 0 << "71=0"
                               << "150 l/min" << true << "-- bar"
                               << "0..10 bar" << QString::fromUtf8("-10..80 \u00B0 C") << "Flow";
    QTest::newRow("mode not yet known") << 255 << 1 << 0 << 0 << 0 << ""
                                        << "150 l/min" << true << "25 bar"
                                        << "0..10 bar" << QString::fromUtf8("-10..80 \u00B0 C") << "UNKNOWN";
}

void tst_jinfo::texts() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(int, qUnit);
    QFETCH(int, pUnit);
    QFETCH(int, tUnit);
    QFETCH(QString, coefficients);

    InfoPanel panel;
    Ui_info& ui = panel.ui;
    cJ3ui& view = panel.view;
    // Shown once as the reference first: the texts follow what changed.
    view.updateInfo();
    view.settings.data.type = std::uint8_t(type);
    view.settings.data.setMode(std::uint8_t(mode));
    setCoefficients(view.settings.data, coefficients);
    view.qUnit = std::uint8_t(qUnit);
    view.pUnit = std::uint8_t(pUnit);
    view.tUnit = std::uint8_t(tUnit);

    view.updateInfo();

    QCOMPARE(ui.SN->text(), QString("001234"));
    QCOMPARE(ui.Class->text(), QString("3.05"));
    QCOMPARE(ui.version->text(), QString("2.07"));
    QCOMPARE(ui.MBid->text(), QString("007"));
    QCOMPARE(ui.port->text(), QString("/dev/ttyUSB0"));
    QTEST(ui.Qmax->text(), "qmax");
    // isHidden() tells the label's own state. The form is never shown, so isVisible() would be
    // false in every row.
    QTEST(!ui.Qmax->isHidden(), "qmaxShown");
    QTEST(!ui.QmaxLabel->isHidden(), "qmaxShown");
    QTEST(ui.DPmax->text(), "dpmax");
    QTEST(ui.Prange->text(), "prange");
    QTEST(ui.Trange->text(), "trange");
    QTEST(ui.mode->text(), "modeText");
}

void tst_jinfo::missingPortShowsDashes() {
    InfoPanel panel(nullptr);
    Ui_info& ui = panel.ui;
    cJ3ui& view = panel.view;
    view.updateInfo();
    QCOMPARE(ui.port->text(), QString("--"));
    QCOMPARE(ui.SN->text(), QString("001234"));
}

void tst_jinfo::busyLockKeepsLastCopy() {
    InfoPanel panel;
    Ui_info& ui = panel.ui;
    cJ3ui& view = panel.view;
    // Keeps whatever the view writes to its error output during this test out of the test's log.
    FILE* quiet = fopen("/dev/null", "w");
    view.setErrOutput(quiet);
    {
        // Nothing copied yet: every value reads "--".
        cLockHolder<cJ3> holder(view);
        QVERIFY(holder.held);
        // A text that no update would write, so the "--" below proves that updateInfo replaced it.
        ui.SN->setText("stale");
        view.updateInfo();
        QCOMPARE(ui.SN->text(), QString("--"));
        QCOMPARE(ui.Qmax->text(), QString("--"));
    }
    // The holder has gone out of scope, so this call gets the lock and takes the copy that the
    // next block relies on.
    view.updateInfo();
    QCOMPARE(ui.Qmax->text(), QString("150 l/min"));
    {
        cLockHolder<cJ3> holder(view);
        QVERIFY(holder.held);
        // Changed in the live block while the lock is held: the panel must stay with 1234 and 150
        // from its copy until an update gets the lock.
        view.settings.serialNumber = 99;
        setCoefficientValue(view.settings.data, 110, 300.0f);
        view.updateInfo();
        QCOMPARE(ui.SN->text(), QString("001234"));
        QCOMPARE(ui.Qmax->text(), QString("150 l/min"));
    }
    view.updateInfo();
    QCOMPARE(ui.SN->text(), QString("000099"));
    QCOMPARE(ui.Qmax->text(), QString("300 l/min"));
    // The view must let go of the stream before it is closed, or it would keep a pointer to a
    // closed file.
    view.setErrOutput(nullptr);
    fclose(quiet);
}

// The three combinations other than the one fillReference sets, initialising false and readThrough
// true, which is the one that shows values.
void tst_jinfo::untoldShowsOnlyWhereItIsLookedFor_data() {
    QTest::addColumn<bool>("initialising");
    QTest::addColumn<bool>("readThrough");
    QTest::newRow("waiting, never read") << false << false;
    QTest::newRow("being read, never read") << true << false;
    QTest::newRow("being read again") << true << true;
}

// Its block holds nothing it has been told now: only its port and the
// address it is looked for at are shown, both the operator's.
void tst_jinfo::untoldShowsOnlyWhereItIsLookedFor() {
    QFETCH(bool, initialising);
    QFETCH(bool, readThrough);
    InfoPanel panel;
    Ui_info& ui = panel.ui;
    cJ3ui& view = panel.view;
    // Fills the labels with real values first, so the dashes checked below must come from the
    // second update.
    view.updateInfo();
    view.initialising = initialising;
    view.readThrough = readThrough;
    view.updateInfo();
    for (QLabel* label : {ui.SN, ui.Class, ui.version, ui.Qmax, ui.DPmax, ui.Prange, ui.Trange, ui.mode})
        QCOMPARE(label->text(), QString("--"));
    QCOMPARE(ui.MBid->text(), QString("007"));
    QCOMPARE(ui.port->text(), QString("/dev/ttyUSB0"));
}

// A factory setup puts the page's values into the view's block before Save
// writes them: rows 4 to 7 show the block as its transmitter told it, and
// "--" while it has told none. The rest is shown as ever.
void tst_jinfo::factorySetupShowsWhatTheTransmitterTold() {
    InfoPanel panel;
    Ui_info& ui = panel.ui;
    cJ3ui& view = panel.view;
    view.factorySetup = true;
    view.updateInfo();
    for (QLabel* label : {ui.Qmax, ui.DPmax, ui.Prange, ui.Trange})
        QCOMPARE(label->text(), QString("--"));
    QCOMPARE(ui.SN->text(), QString("001234"));
    QCOMPARE(ui.Class->text(), QString("3.05"));
    QCOMPARE(ui.version->text(), QString("2.07"));
    QCOMPARE(ui.MBid->text(), QString("007"));
    QCOMPARE(ui.port->text(), QString("/dev/ttyUSB0"));
    QCOMPARE(ui.mode->text(), QString("Flow"));
    // The row keeps its place while its figure is unknown; in the DP row of texts_data it is the
    // mode that hides it.
    QVERIFY(!ui.Qmax->isHidden());

    // Taken before the block changes, so it keeps gain 2 and 150 l/min while the block goes on to
    // 4 and 300.
    view.toldSettings = view.settings.data;
    // The page's gain and maximum flow, not written yet.
    setCoefficients(view.settings.data, "71=4 110=300");
    view.updateInfo();
    QCOMPARE(ui.Qmax->text(), QString("150 l/min"));
    QCOMPARE(ui.DPmax->text(), QString("25 bar"));
    QCOMPARE(ui.Prange->text(), QString("0..10 bar"));
    QCOMPARE(ui.Trange->text(), QString::fromUtf8("-10..80 \u00B0 C"));

    view.factorySetup = false;
    view.updateInfo();
    // Without the flag the same block counts again: (10 / 4) squared is 6.25 bar.
    QCOMPARE(ui.Qmax->text(), QString("300 l/min"));
    QCOMPARE(ui.DPmax->text(), QString("6.250 bar"));
}

PELVORA_TEST_MAIN_GUI(tst_jinfo)
#include "tst_jinfo.moc"
