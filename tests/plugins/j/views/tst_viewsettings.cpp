// The stored view settings in a real settings folder: each key written from
// its own widget beside the core keys, a round trip through a second view,
// the alarm options by mode and type, a restore that leaves the store as it
// was although the slots it sets off save, and stored values out of range.

#include "cdetaildisp.h"
#include "testmain.h"
#include "viewfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

namespace {

const QString application = QStringLiteral("Pelvora J plugin");

using Store = std::map<QString, QString>;

// Every key of a transmitter's group as text.
Store storedGroup(const QString& group) {
    QSettings settings("Varnholt", application);
    settings.beginGroup(group);
    Store values;
    for (const QString& key : settings.childKeys())
        values[key] = settings.value(key).toString();
    return values;
}

void storeGroup(const QString& group, const Store& values) {
    QSettings settings("Varnholt", application);
    settings.beginGroup(group);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
}

QCheckBox* optionBox(cJ3ui& view, const QString& name) {
    return view.detailDisp->findChild<QCheckBox*>(name);
}

const QStringList storedOptions = {"CH0showMinMax",  "TshowMinMax",     "DPshowMinMax",  "PshowMinMax",
                                   "CH0showAlarmON", "CH0showAlarmOFF", "DPshowAlarmON", "DPshowAlarmOFF"};
const QStringList alarmOptions = {"CH0showAlarmON", "CH0showAlarmOFF", "DPshowAlarmON", "DPshowAlarmOFF"};

// Saves the view settings whenever a widget that a restore sets changes,
// as the view's own option, tab and time-frame slots do.
void saveOnEveryChange(cJ3ui& view) {
    const Ui_detailTabs* ui = view.detailDisp->ui;
    auto save = [&view] { view.writeGuiSettingsToPC(); };
    QObject::connect(ui->tabWidget, &QTabWidget::currentChanged, &view, save);
    QObject::connect(ui->CH0TimeFrame, QOverload<int>::of(&QComboBox::currentIndexChanged), &view, save);
    for (const QString& name : storedOptions)
        QObject::connect(optionBox(view, name), &QCheckBox::toggled, &view, save);
}

} // namespace

class TestViewSettings : public QObject {
    Q_OBJECT

  public:
    TestViewSettings() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;

  private slots:
    void init() { QSettings("Varnholt", application).clear(); }

    // One option checked at a time: its key alone turns true, in the group
    // of the serial number, and the core keys stay as they were.
    void eachKeyFromItsWidget_data() {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("key");
        QTest::newRow("Qmax") << "CH0showMinMax"
                              << "Show Qmax";
        QTest::newRow("Tmax") << "TshowMinMax"
                              << "Show Tmax";
        QTest::newRow("DPmax") << "DPshowMinMax"
                               << "Show DPmax";
        QTest::newRow("PSmax") << "PshowMinMax"
                               << "Show PSmax";
        QTest::newRow("CH0 alarm ON") << "CH0showAlarmON"
                                      << "Show CH0 alarm ON";
        QTest::newRow("CH0 alarm OFF") << "CH0showAlarmOFF"
                                       << "Show CH0 alarm OFF";
        QTest::newRow("DP alarm ON") << "DPshowAlarmON"
                                     << "Show DP alarm ON";
        QTest::newRow("DP alarm OFF") << "DPshowAlarmOFF"
                                      << "Show DP alarm OFF";
    }
    void eachKeyFromItsWidget() {
        QFETCH(QString, widget);
        QFETCH(QString, key);
        storeGroup("Transmitter 000042", {{"P unit", "3"}, {"User tag", "pump"}});
        ViewForms forms;
        auto view = forms.makeView(MODE_FLOW, 2, 42);
        optionBox(*view, widget)->setChecked(true);
        view->detailDisp->ui->tabWidget->setCurrentIndex(2);
        view->detailDisp->ui->CH0TimeFrame->setCurrentIndex(7);
        view->writeGuiSettingsToPC();

        Store expected = {{"P unit", "3"}, {"User tag", "pump"}, {"Selected tab", "2"}, {"Time window", "7"}};
        for (const char* name : {"Show Qmax", "Show Tmax", "Show DPmax", "Show PSmax", "Show CH0 alarm ON",
                                 "Show CH0 alarm OFF", "Show DP alarm ON", "Show DP alarm OFF"})
            expected[name] = name == key ? "true" : "false";
        QCOMPARE(storedGroup("Transmitter 000042"), expected);
    }

    // A view whose serial number has just come from the bus still shows the
    // settings of the unidentified transmitter: a change then leaves the new
    // one's stored view settings alone, until they have been read.
    void storedViewOfANewSerialNumberKept() {
        storeGroup("Transmitter 000042", {{"Selected tab", "2"}, {"Time window", "7"}});
        ViewForms forms;
        auto view = forms.makeView(MODE_FLOW, 2, 0);
        view->readGuiSettingsFromPC();
        view->settings.serialNumber = 42;
        view->detailDisp->ui->CH0TimeFrame->setCurrentIndex(3);
        view->writeGuiSettingsToPC();
        QCOMPARE(storedGroup("Transmitter 000042")["Time window"], QString("7"));

        view->readGuiSettingsFromPC();
        QCOMPARE(view->detailDisp->ui->CH0TimeFrame->currentIndex(), 7);
        view->detailDisp->ui->CH0TimeFrame->setCurrentIndex(3);
        view->writeGuiSettingsToPC();
        QCOMPARE(storedGroup("Transmitter 000042")["Time window"], QString("3"));
    }

    // The widgets of a second view of the same transmitter end as the first
    // left them; the alarm options only where the transmitter shows them.
    void roundTrip_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("alarmsRestored");
        QTest::newRow("gas flow (abs), all on")
            << int(MODE_GAS_FLOW_ABS) << 0 << 4 << 14 << storedOptions << true;
        QTest::newRow("gas flow (norm), alarms only")
            << int(MODE_GAS_FLOW_NORM) << 3 << 1 << 2 << alarmOptions << true;
        QTest::newRow("flow, type 1, mixed")
            << int(MODE_FLOW) << 1 << 3 << 9 << QStringList{"TshowMinMax", "PshowMinMax", "DPshowAlarmOFF"}
            << true;
        QTest::newRow("DP, type 1, none") << int(MODE_DP) << 1 << 0 << 0 << QStringList() << true;
        QTest::newRow("flow, type 2: alarms not restored")
            << int(MODE_FLOW) << 2 << 2 << 5 << storedOptions << false;
        QTest::newRow("DP, type 0: alarms not restored")
            << int(MODE_DP) << 0 << 3 << 13 << QStringList{"DPshowMinMax", "CH0showAlarmOFF"} << false;
    }
    void roundTrip() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(int, tab);
        QFETCH(int, frame);
        QFETCH(QStringList, checked);
        QFETCH(bool, alarmsRestored);
        ViewForms forms;
        {
            auto first = forms.makeView(mode, type, 7654321);
            first->detailDisp->ui->tabWidget->setCurrentIndex(tab);
            first->detailDisp->ui->CH0TimeFrame->setCurrentIndex(frame);
            for (const QString& name : checked)
                optionBox(*first, name)->setChecked(true);
        }
        QVERIFY(QSettings("Varnholt", application).childGroups().contains("Transmitter 7654321"));

        auto second = forms.makeView(mode, type, 7654321);
        second->readGuiSettingsFromPC();
        QCOMPARE(second->detailDisp->ui->tabWidget->currentIndex(), tab);
        QCOMPARE(second->detailDisp->ui->CH0TimeFrame->currentIndex(), frame);
        for (const QString& name : storedOptions) {
            const bool restored = alarmsRestored || !alarmOptions.contains(name);
            QCOMPARE(optionBox(*second, name)->isChecked(), restored && checked.contains(name));
        }
    }

    // The slots that a restore sets off save the view settings; the store
    // still ends as it began, the hidden alarm options' keys included.
    void restoreLeavesTheStore_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("alarmsRestored");
        QTest::newRow("gas flow (norm)") << int(MODE_GAS_FLOW_NORM) << 0 << true;
        QTest::newRow("type 1") << int(MODE_FLOW) << 1 << true;
        QTest::newRow("flow, type 2") << int(MODE_FLOW) << 2 << false;
    }
    void restoreLeavesTheStore() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(bool, alarmsRestored);
        const Store full = {{"Selected tab", "3"},
                            {"Time window", "6"},
                            {"Show Qmax", "true"},
                            {"Show Tmax", "false"},
                            {"Show DPmax", "true"},
                            {"Show PSmax", "true"},
                            {"Show CH0 alarm ON", "true"},
                            {"Show CH0 alarm OFF", "false"},
                            {"Show DP alarm ON", "true"},
                            {"Show DP alarm OFF", "true"},
                            {"Q unit", "2"},
                            {"P unit", "4"},
                            {"T unit", "1"},
                            {"Show totalizer", "true"},
                            {"User tag", "north"},
                            {"Log data to file", "false"},
                            {"Log interval index", "5"}};
        storeGroup("Transmitter 000042", full);
        ViewForms forms;
        auto view = forms.makeView(mode, type, 42);
        saveOnEveryChange(*view);

        view->readGuiSettingsFromPC();
        QCOMPARE(storedGroup("Transmitter 000042"), full);
        const Ui_detailTabs* ui = view->detailDisp->ui;
        QCOMPARE(ui->tabWidget->currentIndex(), 3);
        QCOMPARE(ui->CH0TimeFrame->currentIndex(), 6);
        QVERIFY(ui->CH0showMinMax->isChecked());
        QVERIFY(!ui->TshowMinMax->isChecked());
        QVERIFY(ui->DPshowMinMax->isChecked());
        QVERIFY(ui->PshowMinMax->isChecked());
        QCOMPARE(ui->CH0showAlarmON->isChecked(), alarmsRestored);
        QVERIFY(!ui->CH0showAlarmOFF->isChecked());
        QCOMPARE(ui->DPshowAlarmON->isChecked(), alarmsRestored);
        QCOMPARE(ui->DPshowAlarmOFF->isChecked(), alarmsRestored);

        // Outside a restore the same slots save as before.
        ui->TshowMinMax->setChecked(true);
        QCOMPARE(storedGroup("Transmitter 000042").at("Show Tmax"), QString("true"));
    }

    // An edited store: a time frame the boxes do not have and a pressure unit
    // the tables do not have both come back as the first entry; a tab the
    // widget does not have leaves the current one.
    void outOfRangeValues_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("pressureUnit");
        QTest::addColumn<int>("expectedTab");
        QTest::addColumn<int>("expectedWindow");
        QTest::addColumn<int>("expectedUnit");
        QTest::newRow("window 20, P unit 12") << "1"
                                              << "20"
                                              << "12" << 1 << 0 << 0;
        QTest::newRow("window -1, P unit -1") << "4"
                                              << "-1"
                                              << "-1" << 4 << 0 << 0;
        QTest::newRow("not numbers") << "tab"
                                     << "long"
                                     << "bar" << 0 << 0 << 0;
        QTest::newRow("tab 9 stays") << "9"
                                     << "14"
                                     << "9" << 2 << 14 << 9;
        QTest::newRow("tab -1 stays") << "-1"
                                      << "3"
                                      << "1" << 2 << 3 << 1;
    }
    void outOfRangeValues() {
        QFETCH(QString, tab);
        QFETCH(QString, window);
        QFETCH(QString, pressureUnit);
        QFETCH(int, expectedTab);
        QFETCH(int, expectedWindow);
        QFETCH(int, expectedUnit);
        ViewForms forms;
        auto view = forms.makeView(MODE_FLOW, 1, 42);
        const Ui_detailTabs* ui = view->detailDisp->ui;
        ui->tabWidget->setCurrentIndex(2);
        ui->CH0TimeFrame->setCurrentIndex(5);
        view->pUnit = 5;
        // Stored after the widgets are set: those changes save the view.
        storeGroup("Transmitter 000042",
                   {{"Selected tab", tab}, {"Time window", window}, {"P unit", pressureUnit}});

        view->readSettingsFromPC();
        view->readGuiSettingsFromPC();
        QCOMPARE(ui->tabWidget->currentIndex(), expectedTab);
        QCOMPARE(ui->CH0TimeFrame->currentIndex(), expectedWindow);
        QCOMPARE(int(view->pUnit), expectedUnit);
    }

    // Texts other than numbers and "true"/"false" convert as Qt converts them.
    void optionTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("empty") << "" << false;
    }
    void optionTexts() {
        QFETCH(QString, text);
        QFETCH(bool, checked);
        ViewForms forms;
        auto view = forms.makeView(MODE_FLOW, 1, 42);
        view->detailDisp->ui->PshowMinMax->setChecked(!checked);
        storeGroup("Transmitter 000042", {{"Show PSmax", text}});
        view->readGuiSettingsFromPC();
        QCOMPARE(view->detailDisp->ui->PshowMinMax->isChecked(), checked);
    }

    // A transmitter not yet identified writes nothing: the group of serial
    // number 0 would be shared by all of them.
    void unidentifiedWritesNothing() {
        ViewForms forms;
        auto view = forms.makeView(MODE_FLOW, 1, 0);
        view->detailDisp->ui->CH0showMinMax->setChecked(true);
        view->writeGuiSettingsToPC();
        QVERIFY(QSettings("Varnholt", application).childGroups().isEmpty());
    }
};

PELVORA_TEST_MAIN_GUI(TestViewSettings)
#include "tst_viewsettings.moc"
