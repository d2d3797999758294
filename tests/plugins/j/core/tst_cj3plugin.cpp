// The J plug-in object in a real host window: what construction builds,
// the wiring of its own senders, the dialogs closed by their frame, the
// reset of the selection, start and shutdown, and the order of teardown.

#include "capture.h"
#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "cplugindialog.h"
#include "devicefixture.h"
#include "jforms.h"
#include "testmain.h"
#include "units.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTranslator>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

// Checks a plug-in object inside a real host window, mostly through the lines it logs and the
// state of its dialogs. make() builds window and plug-in without starting the command thread; only
// initStartsTheCommandThread() calls init(). The tests then click buttons or call the plug-in
// directly and count or order the logged lines. The plug-in must go before the window, and views
// that a test creates stay owned by that test, so they have to leave the transmitter list before
// they are destroyed.
class TestCJ3plugin : public QObject {
    Q_OBJECT

  public:
    TestCJ3plugin() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    // Declared after host and therefore destroyed before it, the same order cleanup() enforces,
    // because the plug-in is built on the window.
    std::unique_ptr<cJ3plugin> plugin;

    // Leaves the plug-in constructed but not initialised, so its command thread is not running
    // unless the test starts it.
    void make() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
    }
    // Returns what was captured since the window was built or since the test last cleared
    // host->out; it stays readable after the plug-in is gone.
    QString log() const { return host->out.text(); }
    QPushButton* addOk() const { return plugin->uiAdd->buttonBox->button(QDialogButtonBox::Ok); }
    // Counts the line logged by the add slot, so 0, 1 or 2 tells whether an OK click ran it not at
    // all, once or through a doubled connection.
    int addRuns() const { return log().count("J plugin: Adding new J transmitter with ID"); }

    // Keeps the order of the entries, so a comparison also fails when the units are merely
    // rearranged.
    static QStringList items(const QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }

  private slots:
    // Runs after each test and data row. Where a test has already destroyed the plug-in, the first
    // reset does nothing.
    void cleanup() {
        plugin.reset();
        host.reset();
    }

    void constructionBuildsAnInertObject() {
        // Written out instead of calling make(), so that a separate capture surrounds just the
        // plug-in's construction.
        host = std::make_unique<HostWindow>();
        {
            StdCapture out(stdout);
            plugin = std::make_unique<cJ3plugin>(host->get(), "J");
            QVERIFY(out.text().contains("J plugin: Version 1.1\n"));
        }
        QCOMPARE(plugin->name, QString("J"));
        QCOMPARE(plugin->version, 1.1f);
        QCOMPARE(plugin->treeItem->text(0), QString("J"));
        QCOMPARE(plugin->description, QString("Pelvora plugin for the J-series transmitters"));
        QVERIFY(plugin->transmitters.isEmpty());
        QVERIFY(!plugin->selected);
        QVERIFY(!plugin->isRunning());

        // Direct children only: the dialogs must belong to the window itself and not to some
        // widget inside it.
        const QList<cPluginDialog*> dialogs =
            host->get()->findChildren<cPluginDialog*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(dialogs.size(), 4);
        // The ids skip 1. They are the numbers dialogClosed() takes, as framesCloseLikeCancel()
        // shows.
        const QVector<QPair<cPluginDialog*, int>> ids = {{plugin->addDialog, 0},
                                                         {plugin->chMBIDdialog, 2},
                                                         {plugin->chModeDialog, 3},
                                                         {plugin->openFactoryDialog, 4}};
        for (const auto& dialog : ids) {
            QVERIFY(dialogs.contains(dialog.first));
            QCOMPARE(int(dialog.first->dialogId), dialog.second);
            QCOMPARE(dialog.first->owner, plugin.get());
            QVERIFY(dialog.first->isHidden());
        }
        QCOMPARE(plugin->addDialog->objectName(), QString("AddDialog"));
        QCOMPARE(plugin->pluginSetup->objectName(), QString("pluginSetup"));

        QStringList pressure, flow;
        for (const sUnit& unit : pressureUnits)
            pressure << unit.name;
        for (const sUnit& unit : flowUnits)
            flow << unit.name;
        const Ui_setup* ui = plugin->uiSetup;
        for (const QComboBox* box : {ui->P1unit, ui->P2unit, ui->PmaxUnit, ui->DPunit, ui->DropOutUnit})
            QCOMPARE(items(box), pressure);
        QCOMPARE(items(ui->QmaxUnit), flow);
        QVERIFY(ui->cusomDefaults->isChecked());
        QVERIFY(!ui->factoryDefaults->isChecked());

        for (const QDoubleSpinBox* box :
             {ui->Qmax, ui->DPmax, ui->dropOut, ui->mA4, ui->mA20, ui->AlarmON, ui->alarmOFF})
            QCOMPARE(box->value(), 0.0);
        // isHidden() reports a widget's own hidden state. isVisible() would also depend on the
        // parents being shown, which this test does not do.
        QVERIFY(ui->Qmax->isHidden());
        QVERIFY(ui->AlarmBox->isHidden());
        QVERIFY(!ui->mA4->isHidden());
        QVERIFY(!ui->DropOutDef->isHidden());

        QVERIFY(plugin->settingsCopy);
        QCOMPARE(plugin->settingsCopy->tag(), std::string("J CPY"));
        // The copy has its own tag and thread object, but construction must not start that thread.
        QVERIFY(!plugin->settingsCopy->isRunning());
        QVERIFY(log().contains("Thread tag changed from 'J 000000' to 'J CPY'\n"));
    }

    // The constructor's lines, then its teardown: closing line, disconnect,
    // the base's lines; the dialogs leave the window.
    void destructionInOrder() {
        make();
        host->out.clear();
        plugin.reset();
        // The window outlives the plug-in here, so its capture holds the complete teardown.
        const QString text = log();
        const int closing = text.indexOf("cj3plugin closing\n");
        const int disconnect = text.indexOf("J plugin: Disconnecting signals\n");
        const int copyGone = text.indexOf("J CPY: Destroyed\n");
        const int destroyed = text.indexOf("J plugin: Destroyed\n");
        // indexOf() gives -1 for a missing line. With the first position at 0 or more and each
        // later one greater, the chain proves presence as well as order.
        QVERIFY(closing >= 0);
        QVERIFY(disconnect > closing);
        QVERIFY(copyGone > disconnect);
        QVERIFY(destroyed > copyGone);
        QVERIFY(host->get()->findChildren<cPluginDialog*>().isEmpty());
    }

    void addDialogOkRunsItsSlotOnce() {
        make();
        // Connected twice on purpose: if the second call stacked another connection, the single
        // click below would log two runs.
        plugin->connectSignals(true);
        plugin->connectSignals(true);
        plugin->addDialog->show();
        addOk()->click();
        QCOMPARE(addRuns(), 1);
        QVERIFY(plugin->addDialog->isHidden());
        // init() would leave 5 here; without it the count is 0 after the click.
        QCOMPARE(plugin->loadRetries, 0);
        // The command thread is not running: the load is refused, not lost silently.
        QVERIFY(host->err.text().contains("J thread -> Thread not running"));
    }

    // The add dialog on a free port, after its scan: the non-bus address
    // 250 is Autodetect's, and typed as a bus address it is refused as an
    // address in use is. What the dialog says follows the mode as it
    // changes, and never is the form's placeholder.
    void addDialogKeepsTheNonBusAddressToAutodetect_data() {
        QTest::addColumn<bool>("autodetect");
        QTest::addColumn<int>("typed"); // after the mode is chosen; 0: nothing
        QTest::addColumn<bool>("autodetectLast");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("used");
        QTest::newRow("Autodetect") << true << 0 << false << true << QString();
        // 250 and 249 bracket the limit: the first is refused with Autodetect named as its user,
        // the second is accepted.
        QTest::newRow("250 typed") << false << 250 << false << false << "ID used by: Autodetect";
        QTest::newRow("249 typed") << false << 249 << false << true << QString();
        // Choosing Autodetect last must clear the refusal that the typed 250 caused and enable OK
        // again.
        QTest::newRow("250 typed, then Autodetect") << false << 250 << true << true << QString();
    }
    void addDialogKeepsTheNonBusAddressToAutodetect() {
        QFETCH(bool, autodetect);
        QFETCH(int, typed);
        QFETCH(bool, autodetectLast);
        QFETCH(bool, ok);
        QFETCH(QString, used);
        make();
        Ui_AddDialog* ui = plugin->uiAdd;
        // As the scan fills it, with the plug-in's connections down.
        ui->serialPort->addItem("/dev/ttyFree");
        plugin->connectSignals(true);
        // Calls the slot by name, so a renamed slot fails the check at run time instead of the
        // build. Caller and plug-in share a thread, so the slot has finished when the call
        // returns.
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onAddTransmitter"));
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onPostScan"));
        // The order of these three steps is what the rows differ in: mode first, then the typed
        // number, then possibly the mode again.
        ui->nonBusMode->setChecked(autodetect);
        if (typed != 0) ui->id->setValue(typed);
        if (autodetectLast) ui->nonBusMode->setChecked(true);
        QCOMPARE(addOk()->isEnabled(), ok);
        QCOMPARE(ui->used->text(), used);
    }

    void disconnectedOkRunsNothing() {
        make();
        plugin->connectSignals(false);
        plugin->addDialog->show();
        addOk()->click();
        QCOMPARE(addRuns(), 0);
        // The dialog stays open, so it is the connected slot that hides it and not the form by
        // itself.
        QVERIFY(plugin->addDialog->isVisible());

        // The click made while disconnected is not made up for: only the second one counts.
        plugin->connectSignals(true);
        addOk()->click();
        QCOMPARE(addRuns(), 1);
    }

    void connectLinesTellTheDirection() {
        make();
        // Drops the lines logged during construction, so the whole log can be compared exactly.
        host->out.clear();
        plugin->connectSignals(false);
        plugin->connectSignals(true);
        QCOMPARE(log(), QString("J plugin: Disconnecting signals\nJ plugin: Connecting signals\n"));
    }

    void framesCloseLikeCancel_data() {
        QTest::addColumn<int>("dialogId");
        // An id is not an index: id 2 closes dialogs[1], for example, while 1 and 5 name no dialog
        // and expect -1.
        QTest::addColumn<int>("closed"); // index into the four dialogs, -1 none
        QTest::newRow("add") << 0 << 0;
        QTest::newRow("unused 1") << 1 << -1;
        QTest::newRow("change address") << 2 << 1;
        QTest::newRow("change mode") << 3 << 2;
        QTest::newRow("factory setup") << 4 << 3;
        QTest::newRow("unknown 5") << 5 << -1;
    }
    void framesCloseLikeCancel() {
        QFETCH(int, dialogId);
        QFETCH(int, closed);
        make();
        const QVector<cPluginDialog*> dialogs = {plugin->addDialog, plugin->chMBIDdialog,
                                                 plugin->chModeDialog, plugin->openFactoryDialog};
        for (cPluginDialog* dialog : dialogs)
            dialog->show();
        // Set by hand to see who clears it: a known id must bring it to 0, an unknown one must
        // leave it at 1.
        plugin->dialogOpen = 1;
        plugin->dialogClosed(static_cast<unsigned char>(dialogId));
        // With closed at -1 the condition holds for each index, so all four dialogs must still be
        // visible.
        for (int i = 0; i < dialogs.size(); ++i)
            QCOMPARE(dialogs[i]->isVisible(), i != closed);
        QCOMPARE(int(plugin->dialogOpen), closed < 0 ? 1 : 0);
    }

    // A transmitter selected: its setup-page connections follow the plug-in's.
    void selectedViewIsWiredAlong() {
        make();
        auto view = std::make_unique<cJ3ui>(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                            plugin->uiSetup, 5, "/dev/ttyUSB0");
        // The list and selected take a plain pointer; the test keeps ownership of the view.
        plugin->transmitters.append(view.get());
        plugin->selected = view.get();
        host->out.clear();
        plugin->connectSignals(true);
        plugin->connectSignals(false);
        // Both lines are sought as one string, so the view has to be wired directly after the
        // plug-in, with nothing logged between.
        QVERIFY(
            log().contains("J plugin: Connecting signals\ncJ3ui 'J 000000': Connecting cfg GUI signals\n"));
        QVERIFY(log().contains(
            "J plugin: Disconnecting signals\ncJ3ui 'J 000000': Disconnecting cfg GUI signals\n"));

        plugin->connectSignals(true);
        host->out.clear();
        // Only the list is emptied. selected still points at the view, which is why the teardown
        // can disconnect its signals.
        plugin->transmitters.clear();
        plugin.reset();
        QVERIFY(log().contains("cJ3ui 'J 000000': Disconnecting cfg GUI signals\n"));
    }

    void resetGuiDeselectsAndSilences() {
        make();
        auto view = std::make_unique<cJ3ui>(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                            plugin->uiSetup, 5, "/dev/ttyUSB0");
        // Selection is recorded twice, in the view and in the plug-in, and resetGui() has to clear
        // both.
        view->selected = true;
        plugin->transmitters.append(view.get());
        plugin->selected = view.get();
        auto* infoBox = host->get()->findChild<QGroupBox*>("pluginInfoBox");
        QVERIFY(infoBox);
        // The box is shown and the setup page disabled beforehand, so the checks after the reset
        // see a real change.
        infoBox->show();
        plugin->pluginSetup->setEnabled(false);

        plugin->resetGui();
        QVERIFY(!plugin->selected);
        QVERIFY(!view->selected);
        QVERIFY(infoBox->isHidden());
        QVERIFY(plugin->pluginSetup->isEnabled());
        QVERIFY(plugin->uiDisplay->detailedView->isHidden());
        QDialogButtonBox* hostButtons = nullptr;
        // The search is recursive and can also find button boxes inside the child dialogs. For
        // those window() is the dialog, so the comparison keeps the main window's own box.
        for (auto* box : host->get()->findChildren<QDialogButtonBox*>("buttonBox"))
            if (box->window() == host->get()) hostButtons = box;
        QVERIFY(hostButtons);
        QCOMPARE(hostButtons->standardButtons(), QDialogButtonBox::Save | QDialogButtonBox::Discard);

        plugin->addDialog->show();
        addOk()->click();
        // The dialog still opens, but the reset has taken the connections down, so OK no longer
        // reaches the add slot.
        QCOMPARE(addRuns(), 0);
        // The view is destroyed when this function returns, before cleanup() destroys the plug-in,
        // so the list must not hold it any longer.
        plugin->transmitters.clear();
    }

    void initStartsTheCommandThread() {
        make();
        plugin->init();
        QVERIFY(plugin->isRunning());
        QCOMPARE(plugin->lastPort, QString("--"));
        QCOMPARE(plugin->loadRetries, 5);
        // Read through load() because the value is atomic; the expected one is cast to the same
        // type, as QCOMPARE needs matching types.
        QCOMPARE(plugin->idleDelayMs.load(), static_cast<unsigned short>(100));
        QCOMPARE(plugin->tag(), std::string("J"));
        QVERIFY(log().contains("J plugin: Initilizing plugin\n"));
        // Ends the thread while the plug-in still exists; cleanup() destroys the object right
        // afterwards.
        plugin->stopAndWait();
        QVERIFY(!plugin->isRunning());
    }

    void shutdownWithoutTransmitters() {
        make();
        host->out.clear();
        plugin->shutdown();
        // An exact match: with an empty list none of the "j3" lines from the next test may appear.
        QCOMPARE(log(), QString("J plugin: Shutting plugin down\n"));
    }

    void shutdownStopsEveryTransmitter() {
        make();
        auto view = std::make_unique<cJ3ui>(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo,
                                            plugin->uiSetup, 5, "/dev/ttyUSB0");
        // Known, with view settings not stored yet: the shut-down writes them.
        view->settings.serialNumber = 654321;
        view->guiSettingsSerial = 654321;
        plugin->transmitters.append(view.get());
        host->out.clear();
        plugin->shutdown();
        const QString text = log();
        const int rm = text.indexOf("J plugin: j3 rmui\n");
        const int saved = text.indexOf("cJ3ui 'J 000000': Writing transmitter GUI settings to PC\n");
        const int stop = text.indexOf("J plugin: j3 stop\n");
        const int done = text.indexOf("J plugin: j3 done\n");
        const int down = text.indexOf("J plugin: Shutting plugin down\n");
        // The view's settings must be written after "rmui" and before "stop", and the plug-in's
        // own closing line comes last. A missing line gives -1 and breaks the chain.
        QVERIFY(rm >= 0 && saved > rm && stop > saved && done > stop && down > done);
        // Shutting down stops the view but leaves it in the list, so the test takes it out itself.
        QCOMPARE(plugin->transmitters.size(), 1);
        plugin->transmitters.clear();
    }

    // The plug-in's language file brings its description and its forms.
    void retranslateInSwedish() {
        make();
        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&swedish));
        plugin->retranslate();
        // The texts were already fetched by retranslate(), so they stay Swedish without the
        // translator; the second call then brings the English ones back.
        QCoreApplication::removeTranslator(&swedish);
        QCOMPARE(plugin->description, QString("Pelvora-insticksmodul för transmittrarna i J-serien"));
        QCOMPARE(plugin->addDialog->windowTitle(), QString("Pelvora: Lägg till transmitter"));
        QCOMPARE(plugin->pluginDisplay->windowTitle(), QString("visning"));
        plugin->retranslate();
        QCOMPARE(plugin->description, QString("Pelvora plugin for the J-series transmitters"));
    }

    void extraSignalsOnlyLog_data() {
        QTest::addColumn<bool>("connect");
        QTest::newRow("connect") << true;
        QTest::newRow("disconnect") << false;
    }
    void extraSignalsOnlyLog() {
        QFETCH(bool, connect);
        make();
        StdCapture out(stdout);
        plugin->connectExtraSignals(connect);
        QCOMPARE(
            out.text(),
            QString("J plugin: %1 extra plugin signals\n").arg(connect ? "Connecting" : "Disconnecting"));
        plugin->addDialog->show();
        addOk()->click();
        // Construction alone has connected OK, and neither direction of the extra signals may
        // change that: one click still gives exactly one run.
        QCOMPARE(addRuns(), 1);
    }
};

PELVORA_TEST_MAIN_GUI(TestCJ3plugin)
#include "tst_cj3plugin.moc"
