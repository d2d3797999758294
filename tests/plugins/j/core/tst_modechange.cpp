// Changing a transmitter's operating mode and starting a factory setup:
// the rescaled block, the dialogs, and the frames that reach a simulated
// transmitter on a pseudo-terminal (from its verbose trace).

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cplugindialog.h"
#include "devicefixture.h"
#include "filequestion.h"
#include "jforms.h"
#include "jsim/simulator.h"
#include "messagebox.h"
#include "pollingfixture.h"
#include "portlink.h"
#include "testmain.h"
#include "userprompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Upper bound for the waits on the event loop or the bus. The QTRY macros return as soon as their
// condition holds, so a generous value costs time only in a failing run.
constexpr int busBoundMs = 30000;

// One popupSignal as the host emitted it, reduced to its first three arguments; the recorder in
// make() drops the three trailing integers.
struct sMessage {
    int icon;
    QString title;
    QString text;
};

// Answers the file question with a null string, which factorySetupFromNoFile uses as "no file was
// chosen".
QString answerNoFile(const filequestion::Request&) {
    return QString();
}

// Takes a list such as "90=0 91=10 71=4" and stores 0, 10 and 4 under the numbers 90, 91 and 71.
// Each item must contain '=', because pair[1] is read without a check.
void setCoefficients(sTransmitterData& data, const QString& list) {
    for (const QString& item : list.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(data, pair[0].toInt(), pair[1].toFloat());
    }
}

// The full scale of the main quantity: the span over the gain, squared in
// the flow modes. A mode change must keep it.
double fullScaleOf(const sTransmitterData& data) {
    // The cast makes the subtraction and division run in double, so the later comparison at 1e-5
    // is not disturbed by float rounding here. The gain, coefficient 71, must not be zero.
    const double ratio =
        (double(coefficientValue(data, 91)) - coefficientValue(data, 90)) / coefficientValue(data, 71);
    // With a span of 10, gain 4 in DP gives 10 / 4 = 2.5, and gain 6.3246 in a flow mode gives
    // 1.5811 squared, again 2.5. The two settings therefore describe the same full scale.
    return data.mode() == MODE_DP ? ratio : ratio * ratio;
}

// Collects the entries in display order, so one comparison covers their texts, their order and
// their number.
QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The payload is the value's four bytes in the machine's own order with the number appended last,
// while in the frames checked below the number comes right after the function code 0x1F. Keep this
// stored order, or the comparisons with the trace fail.
QByteArray coefficientWriteFrame(std::uint8_t address, int number, float value) {
    QByteArray request(reinterpret_cast<const char*>(&value), 4);
    request.append(char(number));
    return frame(address, 0x1F, request);
}

// Configuration parameter 2 as the simulator holds it by default, with
// `mode`, in the stored order the plug-in queues it.
QByteArray modeWriteFrame(std::uint8_t address, std::uint8_t mode) {
    // The third byte carries the mode; the others must equal what the simulator already holds. The
    // length is passed explicitly because the array contains a zero byte, at which a plain C
    // string would end.
    const char request[] = {0x09, 0x02, char(mode), 0x00, 0x01, 0x02};
    return frame(address, 0x65, QByteArray(request, sizeof request));
}

} // namespace

// Tests for the mode change and the factory setup. Each one builds its own host, plug-in and view,
// either with makeIdle, where no thread runs and queued commands stay in the ring to be inspected,
// or with makeOnBus, where a polling thread talks to the simulator and the trace shows the frames.
// The cleanup slot takes all of it down between data rows.
class TestModeChange : public QObject {
    Q_OBJECT

  public:
    // Set in the constructor, before a host or plug-in exists, so that configuration looked up
    // through this variable lands in the temporary directory. configDir is a member and so already
    // exists when the body runs.
    TestModeChange() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    // The view added last, which addView replaces on each call. Not owned here, and cleanup()
    // calls stopAndWait on it, so it must be null or point to a living view.
    cJ3ui* view = nullptr;
    // Guards messages, which the recorder fills in whichever thread emits the signal, while the
    // test reads it in the main thread.
    std::mutex messageMutex;
    QVector<sMessage> messages;
    // Receives the simulator's verbose log. It must outlive sim, which writes to its file: it is
    // declared first and reset last.
    std::unique_ptr<StreamCapture> simTrace;
    std::unique_ptr<jsim::Simulator> sim;
    // Length of the bus traffic when start-up was over. writesSinceMark() and the searches for a
    // new read begin at this offset.
    int mark = 0;

    void make() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        // With a direct connection the recorder runs inside the emit, so a message raised in the
        // main thread is in the list as soon as the call that caused it returns, without an event
        // loop. The price is that it may also run in the polling thread, hence the lock.
        connect(
            host->get(), &cMainWindow::popupSignal, this,
            [this](int icon, QString title, QString text, int, int, int) {
                std::lock_guard<std::mutex> guard(messageMutex);
                messages.append({icon, title, text});
            },
            Qt::DirectConnection);
    }
    // Registers the view by hand: it is appended to the plug-in's list and made the selected one.
    // A test with two views must therefore set plugin->selected back itself if the first is to
    // stay selected.
    cJ3ui* addView(std::uint8_t address, const char* port) {
        view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                         address, port);
        plugin->transmitters.append(view);
        plugin->selected = view;
        view->selected = true;
        return view;
    }
    // A transmitter whose thread never runs, in `mode`, of `type`, with the
    // coefficients of the worked example.
    void makeIdle(std::uint8_t mode, std::uint8_t type, const QString& coefficients = "90=0 91=10 71=4") {
        make();
        addView(7, "/dev/ttyUSB0");
        view->setTag("J 000100");
        // From here on the fields get by hand what a polled transmitter would supply. With
        // initialising cleared, the view counts as read although its thread never ran.
        view->initialising = false;
        view->settings.serialNumber = 100;
        view->settings.data.deviceClass = 5;
        view->settings.data.group = 20;
        view->settings.data.type = type;
        view->settings.data.setMode(mode);
        setCoefficients(view->settings.data, coefficients);
    }
    // The selected transmitter polls a simulated one, past its start-up.
    void makeOnBus(const jsim::TransmitterConfig& config, const jsim::Faults& faults = {}) {
        make();
        // The capture comes before the simulator, since options.log needs its open file.
        simTrace = std::make_unique<StreamCapture>();
        jsim::Options options;
        options.transmitters.push_back(config);
        options.verbose = true;
        options.log = simTrace->file();
        options.faults = faults;
        options.linkPath = portlink::next();
        // The faults are part of the options and thus act during start-up too. Tests may only
        // break functions that start-up can do without, such as the writes 0x1F and 0x65.
        sim = std::make_unique<jsim::Simulator>(options);
        std::string error;
        QVERIFY2(sim->start(&error), error.c_str());
        addView(config.address, sim->linkPath().c_str());
        // The simulator may answer late on a loaded machine: not a lost transmitter.
        view->leastReplyTimeoutMs = 1500;
        // Started only after the reply timeout is set, so the polling thread never works with
        // another value.
        view->startHandler(THREAD_HANDLER, view, "");
        // Waiting this way keeps the event loop running, so signals queued by the polling thread
        // are still delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!view->initialising, busBoundMs);
        QVERIFY(view->online);
        // What was sent up to here belongs to start-up and is cut off from later checks.
        mark = busBytes(simTrace->text()).size();
    }
    // Reads the whole trace again on each call, skips the first mark bytes and keeps only the
    // write frames, in bus order. Polling reads in between do not show up in the result.
    QVector<QByteArray> writesSinceMark() { return writeFrames(busBytes(simTrace->text()).mid(mark)); }
    // Returns a copy taken under the lock, so the caller can walk through it while the polling
    // thread adds more.
    QVector<sMessage> messagesNow() {
        std::lock_guard<std::mutex> guard(messageMutex);
        return messages;
    }
    // Copies the block under the view's lock, because the polling thread may be changing it. If
    // the lock is not obtained, the result is a zeroed block, and the caller's comparisons fail
    // instead of the test hanging.
    sTransmitterData blockNow() {
        sTransmitterData data{};
        if (view->lock(1000)) {
            data = view->settings.data;
            view->unlock();
        }
        return data;
    }
    QPushButton* okOf(QDialogButtonBox* box) { return box->button(QDialogButtonBox::Ok); }

  private slots:
    void initTestCase() {
        // Answers each user prompt with OK at once. Without it a modal question would stop the
        // run, as nobody is there to press a button.
        userprompt::setAnswerer([](const userprompt::Request&) { return QMessageBox::Ok; });
    }
    // Needs no lock: no host exists between tests, so nothing can append.
    void init() { messages.clear(); }
    void cleanup() {
        // The order matters. The thread stops first, while the plug-in, host and port it uses
        // still exist; then the plug-in goes before the host it was built on, and the simulator
        // before the log it writes to.
        if (view) view->stopAndWait();
        plugin.reset();
        host.reset();
        sim.reset();
        simTrace.reset();
        view = nullptr;
    }

    void supportedModes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<int>>("supported");
        QTest::newRow("type 0") << 0 << QVector<int>{1};
        QTest::newRow("type 1") << 1 << QVector<int>{1, 5};
        QTest::newRow("type 2") << 2 << QVector<int>{1, 5, 6};
        QTest::newRow("type 3") << 3 << QVector<int>{1, 5, 6, 12};
        // A type beyond the known ones is treated like type 0: only DP remains.
        QTest::newRow("type 7") << 7 << QVector<int>{1};
    }
    void supportedModes() {
        QFETCH(int, type);
        QFETCH(QVector<int>, supported);
        makeIdle(MODE_DP, std::uint8_t(type));
        // 0, 2 and 255 are in none of the lists, so they must be refused for each type.
        for (int mode : {1, 5, 6, 12, 0, 2, 255})
            QCOMPARE(plugin->isModeSupported(std::uint8_t(mode)), supported.contains(mode));
        // The answer depends on the selected transmitter's type. With none selected even DP, which
        // each type has, is refused.
        plugin->selected = nullptr;
        QVERIFY(!plugin->isModeSupported(MODE_DP));
    }

    // The block after a change, whatever the transmitter did with it.
    void rescaledBlock_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("coefficient101");
        QTest::addColumn<float>("maxFlow"); // NaN: unchanged
        // The full scale is 10 / 4 = 2.5, which goes to coefficient 101. The flow gain that keeps
        // it is 10 / sqrt(2.5) = 6.3246. Coefficient 110 is expected at the 250 it started with.
        QTest::newRow("DP to flow") << 1 << "90=0 91=10 71=4 110=250" << 5 << 6.3246f << 2.5f << float(250);
        // The way back: (10 / 6.3245554) squared is 2.5, so the DP gain is 10 / 2.5 = 4. Going to
        // DP also sets 110 and 104 to 100, whatever they held; here they were 250 and 7.
        QTest::newRow("flow back to DP")
            << 5 << "90=0 91=10 71=6.3245554 110=250 104=7" << 1 << 4.0f << 2.5f << 100.0f;
        // Only the difference counts: 12 - 2 = 10 gives the same gain as a span starting at zero.
        QTest::newRow("DP to gas norm, offset span")
            << 1 << "90=2 91=12 71=4" << 12 << 6.3246f << 2.5f << std::nanf("");
        // 9 is no mode, so the gain is worked out for the current one: (10 / 3) squared is 11.11,
        // and 10 / sqrt(11.11) gives 3 again.
        QTest::newRow("no mode: the current again")
            << 5 << "90=0 91=10 71=3" << 9 << 3.0f << float((10.0 / 3) * (10.0 / 3)) << std::nanf("");
        // 5 - 5 leaves a span of zero. The full scale becomes 0, from which no gain can be
        // derived, so 4 has to stay.
        QTest::newRow("no span: gain kept") << 1 << "90=5 91=5 71=4" << 5 << 4.0f << 0.0f << std::nanf("");
    }
    void rescaledBlock() {
        QFETCH(int, from);
        QFETCH(QString, coefficients);
        QFETCH(int, to);
        QFETCH(float, gain);
        QFETCH(float, coefficient101);
        QFETCH(float, maxFlow);
        // Type 3 supports all four modes, so a row is never turned down because of its type.
        makeIdle(std::uint8_t(from), 3, coefficients);
        // Set as if a dialog were open, to see that changeMode clears it even when the change
        // fails.
        plugin->dialogOpen = 1;
        // The result is false because no thread runs to carry out the writes; the rescaling has
        // happened all the same and is checked below.
        QVERIFY(!plugin->changeMode(view, std::uint8_t(to)));
        const sTransmitterData& data = view->settings.data;
        // A tolerance is needed because the expected gains are rounded: 6.3246 stands for
        // 6.3245553, a difference of about 0.00005.
        QVERIFY2(qAbs(coefficientValue(data, 71) - gain) < 1e-4f,
                 qPrintable(QString::number(coefficientValue(data, 71))));
        QVERIFY(qAbs(coefficientValue(data, 101) - coefficient101) < 1e-4f);
        // NaN marks a row that makes no claim about 110. It has to be tested with isnan, since NaN
        // compares unequal even to itself.
        if (!std::isnan(maxFlow)) QCOMPARE(coefficientValue(data, 110), maxFlow);
        if (to == MODE_DP) QCOMPARE(coefficientValue(data, 104), 100.0f);
        // The transmitter keeps measuring in its old mode.
        QCOMPARE(int(data.mode()), from);
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    // Nothing can be written to a transmitter whose thread does not run:
    // the user hears so, and the block is read again.
    void unwrittenChangeIsReported() {
        makeIdle(MODE_DP, 3);
        plugin->changeMode(view, MODE_FLOW);
        QTRY_VERIFY_WITH_TIMEOUT(!messagesNow().isEmpty(), busBoundMs);
        const QVector<sMessage> shown = messagesNow();
        // Exactly one message: the failure must not be accompanied by the request to reconnect the
        // power.
        QCOMPARE(shown.size(), 1);
        // 3 is the value of QMessageBox::Critical.
        QCOMPARE(shown[0].icon, 3);
        QCOMPARE(shown[0].title, QString("J 000100: Mode Change"));
        QCOMPARE(shown[0].text,
                 QString("The mode was not changed: the transmitter did not take the new mode"));
        // The queued command 251 is the new read. With no thread to take it out, it is still in
        // its slot when the test looks.
        bool reread = false;
        for (const sCommandSlot& slot : view->commandRing.ringSlots)
            reread = reread || (slot.inUse && slot.command == 251);
        QVERIFY(reread);
    }

    void unwrittenChangeInSwedish() {
        makeIdle(MODE_DP, 3);
        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        QVERIFY(QCoreApplication::installTranslator(&swedish));
        plugin->changeMode(view, MODE_FLOW);
        // The translator is gone before the message is checked, so the Swedish text below shows
        // that the translation took place within changeMode and not when the message was
        // displayed.
        QCoreApplication::removeTranslator(&swedish);
        QTRY_VERIFY_WITH_TIMEOUT(!messagesNow().isEmpty(), busBoundMs);
        const QVector<sMessage> shown = messagesNow();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QString("J 000100: Lägesbyte"));
        QCOMPARE(shown[0].text, QString("Läget byttes inte: transmittern tog inte emot det nya läget"));
    }

    void failedCoefficientTextInSwedish() {
        QTranslator swedish;
        QVERIFY(swedish.load("lang_sv_SE", J_LANG_DIR));
        // Looks the text up in the catalogue directly, without a transmitter. Context and source
        // must match the catalogue entry character for character, or translate() returns an empty
        // string and the comparison fails. The two literals join into one source text.
        QCOMPARE(swedish.translate("QObject", "The mode was not changed: a coefficient of the new mode could "
                                              "not be written"),
                 QString("Läget byttes inte: en koefficient som det nya läget behöver kunde inte skrivas"));
    }

    void typeZeroChangesNothing() {
        makeIdle(MODE_DP, 0);
        plugin->dialogOpen = 1;
        // Comparing the raw bytes of the whole block catches a change in any field, not just in
        // the coefficients a mode change normally touches.
        const QByteArray before(reinterpret_cast<const char*>(&view->settings.data),
                                int(TRANSMITTER_DATA_SIZE));
        QVERIFY(!plugin->changeMode(view, MODE_FLOW));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&view->settings.data), int(TRANSMITTER_DATA_SIZE)),
                 before);
        QVERIFY(view->commandRing.isEmpty());
        // No message either: a mode the type lacks is dropped quietly, unlike a change that could
        // not be written.
        QVERIFY(messagesNow().isEmpty());
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    void changeModeDialogOffersTheTypesModes() {
        makeIdle(MODE_FLOW, 2);
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onChModeTriggered"));
        Ui_chModeDialog* ui = plugin->uiChMode;
        QVERIFY(plugin->chModeDialog->isVisible());
        QCOMPARE(int(plugin->dialogOpen), 1);
        QCOMPARE(ui->itemStr->text(), QString("J - 000100"));
        QCOMPARE(ui->currMode->text(), QString("Flow"));
        QCOMPARE(items(ui->mode), (QStringList{"DP", "Flow", "Gas flow (abs)"}));
        QCOMPARE(ui->mode->currentIndex(), 1);
        // OK stays disabled as long as the chosen mode is the current one, and follows each new
        // choice in both directions.
        QVERIFY(!okOf(ui->buttonBox)->isEnabled());
        ui->mode->setCurrentIndex(2);
        QVERIFY(okOf(ui->buttonBox)->isEnabled());
        ui->mode->setCurrentIndex(1);
        QVERIFY(!okOf(ui->buttonBox)->isEnabled());
        ui->mode->setCurrentIndex(0);
        QVERIFY(okOf(ui->buttonBox)->isEnabled());
        ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(plugin->chModeDialog->isHidden());
        QCOMPARE(int(plugin->dialogOpen), 0);
        QVERIFY(view->commandRing.isEmpty());

        // Changing the type between two openings shows that the list is built anew each time:
        // three entries shrink to one.
        view->settings.data.type = 0;
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onChModeTriggered"));
        QCOMPARE(items(ui->mode), QStringList{"DP"});
        plugin->chModeDialog->close();
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    void dialogsNeedASelectedTransmitter_data() {
        QTest::addColumn<QString>("slot");
        QTest::newRow("change mode") << "onChModeTriggered";
        QTest::newRow("factory setup") << "onOpenFactory";
    }
    void dialogsNeedASelectedTransmitter() {
        QFETCH(QString, slot);
        makeIdle(MODE_DP, 3);
        plugin->selected = nullptr;
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), slot.toLatin1().constData()));
        // Read without waiting, because the slot emits in this thread and the recorder is
        // connected directly.
        const QVector<sMessage> shown = messagesNow();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, 3);
        QCOMPARE(shown[0].title, QString("NULL: Change MODBUS ID"));
        QCOMPARE(shown[0].text, QString("No transmitter is selected"));
        QVERIFY(plugin->chModeDialog->isHidden());
        QVERIFY(plugin->openFactoryDialog->isHidden());
        QCOMPARE(int(plugin->dialogOpen), 0);
    }

    // A dialog acts on the transmitter it was opened for, or on none: OK
    // after that transmitter was lost (its view taken away, another
    // selected), loaded again as a new view, or fell silent sends nothing to
    // any transmitter and says why, and so does the change-mode dialog when
    // another mode is chosen. The factory setup goes on in the selected
    // transmitter's page, so it needs its own to be the selected one still.
    void dialogActsOnItsTransmitterOrNone_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("answer"); // OK, or another mode chosen
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString lost = "The transmitter was lost after this was started: nothing was done";
        const QString silent = "The transmitter does not answer: nothing was done";
        const QString changeId = "J 000100: Change MODBUS ID";
        const QString changeMode = "J 000100: Change mode";
        QTest::newRow("change ID, lost") << "onChIDtriggered"
                                         << "lost"
                                         << "OK" << changeId << lost;
        QTest::newRow("change ID, loaded again") << "onChIDtriggered"
                                                 << "loaded again"
                                                 << "OK" << changeId << lost;
        QTest::newRow("change ID, silent") << "onChIDtriggered"
                                           << "silent"
                                           << "OK" << changeId << silent;
        QTest::newRow("change mode, loaded again") << "onChModeTriggered"
                                                   << "loaded again"
                                                   << "OK" << changeMode << lost;
        QTest::newRow("change mode, silent") << "onChModeTriggered"
                                             << "silent"
                                             << "OK" << changeMode << silent;
        // This row never presses OK: choosing another entry must already notice the loss and close
        // the dialog.
        QTest::newRow("change mode, lost, another mode chosen") << "onChModeTriggered"
                                                                << "lost"
                                                                << "another mode" << changeMode << lost;
        QTest::newRow("factory setup, lost") << "onOpenFactory"
                                             << "lost"
                                             << "OK"
                                             << "J 000100: Factory Setup" << lost;
        QTest::newRow("factory setup, another selected")
            << "onOpenFactory"
            << "another selected"
            << "OK"
            << "J 000100: Factory Setup"
            << "Another transmitter has been selected since this was started: nothing was done";
    }
    void dialogActsOnItsTransmitterOrNone() {
        QFETCH(QString, dialog);
        QFETCH(QString, meanwhile);
        QFETCH(QString, answer);
        makeIdle(MODE_FLOW, 2);
        // Kept separately because each further addView overwrites view.
        cJ3ui* own = view;
        // Another view like it, selected.
        const auto like = [this, own](std::uint8_t address, const char* port, std::uint32_t serialNumber) {
            cJ3ui* made = addView(address, port);
            made->initialising = false;
            made->settings.serialNumber = serialNumber;
            made->settings.data = own->settings.data;
            return made;
        };
        cJ3ui* other = like(8, "/dev/ttyUSB1", 200);
        // Adding the second view selected it. The dialog has to be opened for the first one, so
        // that is selected again.
        plugin->selected = own;
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), dialog.toLatin1().constData()));
        QDialogButtonBox* buttons = nullptr;
        if (dialog == "onChIDtriggered") {
            // 12 differs from both addresses in use, 7 and 8, so there is a real change for OK to
            // accept.
            plugin->uiChMBID->id->setValue(12);
            buttons = plugin->uiChMBID->buttonBox;
        } else if (dialog == "onChModeTriggered") {
            // Entry 0 is DP while the transmitter is in flow mode; without a different choice OK
            // would be disabled.
            plugin->uiChMode->mode->setCurrentIndex(0);
            buttons = plugin->uiChMode->buttonBox;
        } else {
            buttons = plugin->uiOpenFactory->buttonBox;
        }
        // click() does nothing on a disabled button, so without this check the test could find
        // empty rings for the wrong reason.
        QVERIFY(okOf(buttons)->isEnabled());

        std::unique_ptr<cJ3ui> gone;
        if (meanwhile == "lost" || meanwhile == "loaded again") {
            plugin->transmitters.removeAll(own);
            // Takes the view over instead of deleting it at once. It is still read by the lambda
            // and by the ring check below, and as long as it lives a new view cannot get the same
            // memory address.
            gone.reset(own);
            plugin->selected = other;
        }
        // The new view has the same address, port and serial number and is selected, yet the
        // dialog must not take it for its own.
        if (meanwhile == "loaded again") like(7, "/dev/ttyUSB0", 100);
        if (meanwhile == "silent") own->online = false;
        if (meanwhile == "another selected") plugin->selected = other;
        QSignalSpy setupOpened(host->get(), &cMainWindow::showPlgSetupSignal);
        if (answer == "OK")
            okOf(buttons)->click();
        else
            plugin->uiChMode->mode->setCurrentIndex(2);

        for (const cJ3ui* transmitter : plugin->transmitters)
            QVERIFY(transmitter->commandRing.isEmpty());
        // Checked on its own because the lost view is no longer in the plug-in's list.
        QVERIFY(own->commandRing.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!messagesNow().isEmpty(), busBoundMs);
        const QVector<sMessage> shown = messagesNow();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, 2);
        QTEST(shown[0].title, "title");
        QTEST(shown[0].text, "text");
        QVERIFY(buttons->window()->isHidden());
        QCOMPARE(int(plugin->dialogOpen), 0);
        QCOMPARE(setupOpened.size(), 0);
        QCOMPARE(int(plugin->factorySetup), 0);
        // None of these views has a running thread, so cleanup() has nothing to stop.
        view = nullptr;
    }

    void factoryDialogOffersFileAndModes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<QString>("current");
        // "Open File" comes first, so each mode sits one place further down than in the
        // change-mode box: DP is entry 1 here and 0 there.
        QTest::newRow("type 0") << 0 << 1 << QStringList{"Open File", "DP"} << 1 << "DP";
        QTest::newRow("type 1 in flow") << 1 << 5 << QStringList{"Open File", "DP", "Flow"} << 2 << "Flow";
        QTest::newRow("type 2 in gas abs")
            << 2 << 6 << QStringList{"Open File", "DP", "Flow", "Gas flow (abs)"} << 3 << "Gas flow (abs)";
        QTest::newRow("type 3 in gas norm")
            << 3 << 12 << QStringList{"Open File", "DP", "Flow", "Gas flow (abs)", "Gas flow (norm)"} << 4
            << "Gas flow (norm)";
        // 255 matches no entry, so the selection falls back to "Open File", although all modes of
        // the type are still offered.
        QTest::newRow("mode not read")
            << 3 << 255 << QStringList{"Open File", "DP", "Flow", "Gas flow (abs)", "Gas flow (norm)"} << 0
            << "UNKNOWN";
    }
    void factoryDialogOffersFileAndModes() {
        QFETCH(int, type);
        QFETCH(int, mode);
        makeIdle(std::uint8_t(mode), std::uint8_t(type));
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onOpenFactory"));
        Ui_openFactoryDialog* ui = plugin->uiOpenFactory;
        QVERIFY(plugin->openFactoryDialog->isVisible());
        QCOMPARE(int(plugin->dialogOpen), 1);
        QCOMPARE(ui->itemStr->text(), QString("J - 000100"));
        QTEST(ui->currMode->text(), "current");
        QTEST(items(ui->loadDef), "entries");
        QTEST(ui->loadDef->currentIndex(), "preselected");
        // Unlike in the change-mode dialog, OK is available with the current mode chosen, since a
        // factory setup makes sense without a mode change.
        QVERIFY(okOf(ui->buttonBox)->isEnabled());
        plugin->openFactoryDialog->close();
        QVERIFY(plugin->openFactoryDialog->isHidden());
        QCOMPARE(int(plugin->dialogOpen), 0);
        QCOMPARE(int(plugin->factorySetup), 0);
    }

    // The current mode needs no change: the setup opens, nothing is queued.
    void factorySetupInTheCurrentMode() {
        makeIdle(MODE_FLOW, 2);
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onOpenFactory"));
        QSignalSpy setupOpened(host->get(), &cMainWindow::showPlgSetupSignal);
        okOf(plugin->uiOpenFactory->buttonBox)->click();
        QCOMPARE(setupOpened.size(), 1);
        QVERIFY(plugin->openFactoryDialog->isHidden());
        QCOMPARE(int(plugin->factorySetup), 1);
        // The setup is tied to the transmitter by its serial number, the 100 set in makeIdle.
        QCOMPARE(plugin->pendingOwner.load(), 100u);
        QCOMPARE(int(plugin->dialogOpen), 0);
        QVERIFY(view->commandRing.isEmpty());
        QVERIFY(messagesNow().isEmpty());
    }

    void factorySetupFromNoFile() {
        makeIdle(MODE_FLOW, 2);
        filequestion::setAnswerer(&answerNoFile);
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onOpenFactory"));
        plugin->uiOpenFactory->loadDef->setCurrentIndex(0);
        QSignalSpy setupOpened(host->get(), &cMainWindow::showPlgSetupSignal);
        okOf(plugin->uiOpenFactory->buttonBox)->click();
        // Removed before the checks, because a failing QCOMPARE leaves the function at once and
        // the answerer would stay in place for later tests. The click has already returned, so it
        // is no longer needed.
        filequestion::setAnswerer(nullptr);
        QCOMPARE(setupOpened.size(), 0);
        QCOMPARE(int(plugin->factorySetup), 0);
        QCOMPARE(int(plugin->dialogOpen), 0);
        QVERIFY(view->commandRing.isEmpty());
    }

    // What goes over the bus, by way of the dialogs, and what the simulated
    // transmitter holds afterwards.
    void writesOnTheBus_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("factory"); // else the change-mode dialog
        QTest::addColumn<QVector<int>>("coefficients");
        QTest::newRow("group 20, DP to gas norm") << 20 << 0x0D11 << 1 << 12 << false << QVector<int>{71};
        // The list is in sending order: on the way to DP, 110 goes out before 71.
        QTest::newRow("group 20, gas norm to DP")
            << 20 << 0x0D11 << 12 << 1 << false << QVector<int>{110, 71};
        QTest::newRow("group 20, factory DP to flow") << 20 << 0x0A05 << 1 << 5 << true << QVector<int>{71};
        // An empty list means that only the mode frame is sent. In group 24 the coefficients could
        // not be written, which is reported but does not hold back the mode.
        QTest::newRow("group 24, DP to flow") << 24 << 0x0A05 << 1 << 5 << false << QVector<int>{};
        QTest::newRow("group 24, flow to DP") << 24 << 0x0A05 << 5 << 1 << false << QVector<int>{};
    }
    void writesOnTheBus() {
        QFETCH(int, group);
        QFETCH(int, version);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, factory);
        QFETCH(QVector<int>, coefficients);
        jsim::TransmitterConfig config;
        config.address = 7;
        config.group = std::uint8_t(group);
        config.version = std::uint16_t(version);
        config.mode = std::uint8_t(from);
        makeOnBus(config);
        const sTransmitterData before = blockNow();

        const int entry = modePositionInBox(std::uint8_t(to));
        if (factory) {
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onOpenFactory"));
            // One further than in the change-mode box, because "Open File" is entry 0.
            plugin->uiOpenFactory->loadDef->setCurrentIndex(entry + 1);
            okOf(plugin->uiOpenFactory->buttonBox)->click();
            QCOMPARE(int(plugin->factorySetup), 1);
        } else {
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onChModeTriggered"));
            plugin->uiChMode->mode->setCurrentIndex(entry);
            okOf(plugin->uiChMode->buttonBox)->click();
            QVERIFY(plugin->chModeDialog->isHidden());
        }
        QCOMPARE(int(plugin->dialogOpen), 0);

        // Back in the transmitter's memory: the rescaled coefficients, and
        // the old mode, in which it measures until its power is reconnected.
        const sTransmitterData after = blockNow();
        QCOMPARE(int(after.mode()), from);
        // Only group 20 reads the CH0 gain, so only there is a full scale known.
        if (group == 20) {
            // The block has the new gain but still the old mode. Without switching the copy,
            // fullScaleOf would use the wrong formula: from DP to flow, 10 / 6.3246 would give
            // 1.58 instead of 2.5.
            sTransmitterData inNewMode = after;
            inNewMode.setMode(std::uint8_t(to));
            QVERIFY(qAbs(fullScaleOf(inNewMode) / fullScaleOf(before) - 1) < 1e-5);
        }

        // Holds in group 24 as well, where the block gets the value although no write for it goes
        // out.
        if (to == MODE_DP) QCOMPARE(coefficientValue(after, 110), 100.0f);
        QVector<QByteArray> expected;
        for (int number : coefficients)
            expected << coefficientWriteFrame(7, number, coefficientValue(after, number));
        // The mode comes last. The whole list is compared, so a changed order, a repeated write or
        // an extra one fails the test.
        expected << modeWriteFrame(7, std::uint8_t(to));
        QCOMPARE(writesSinceMark(), expected);
        const jsim::TransmitterState state = sim->transmitter(0);
        // The simulator already holds the new mode here, while the plug-in's block still has the
        // old one.
        QCOMPARE(int(state.mode()), to);
        for (int number : coefficients)
            QCOMPARE(state.coefficient(std::uint8_t(number)), coefficientValue(after, number));

        const QVector<sMessage> shown = messagesNow();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, 1);
        QCOMPARE(shown[0].title, QString("Mode Change"));
        QCOMPARE(shown[0].text, QString("You Need to reconnect the power to the Transmitter for it to output "
                                        "correctly in the new mode"));
        // Where the gain is not listed, the host's error text must name the coefficients that were
        // left out; where it is listed, those lines must be absent. 110 is only due on the way to
        // DP.
        const bool gainListed = group == 20;
        const QString err = host->err.text();
        QCOMPARE(err.contains("J 123456: Could not write coefficient 071 (CH0 gain)\n"), !gainListed);
        QCOMPARE(err.contains("J 123456: Could not write coefficient 110 (Maximum flow rate (l/min))\n"),
                 !gainListed && to == MODE_DP);
        // The new mode makes the transmitter restart.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isRunning(), busBoundMs);
    }

    void typeZeroOnTheBusSendsNothing() {
        jsim::TransmitterConfig config;
        config.group = 12;
        config.mode = 1;
        makeOnBus(config);
        plugin->dialogOpen = 1;
        QVERIFY(!plugin->changeMode(view, MODE_FLOW));
        QCOMPARE(int(plugin->dialogOpen), 0);
        // A few rounds later still no write.
        const unsigned long requests = sim->transmitter(0).requests;
        QTRY_VERIFY_WITH_TIMEOUT(sim->transmitter(0).requests > requests + 6, busBoundMs);
        QVERIFY(writesSinceMark().isEmpty());
        QVERIFY(messagesNow().isEmpty());
        QVERIFY(view->online);
    }

    // The transmitter refuses the new mode: the user hears so, not to cycle
    // its power; the gain goes back, and the transmitter is read again.
    void refusedModeIsReported() {
        jsim::TransmitterConfig config;
        config.address = 7;
        config.version = 0x0D11;
        config.mode = 1;
        jsim::Faults faults;
        // Only the mode write is answered with exception 2. Coefficient writes still work, so the
        // new gain is taken first and then has to be undone.
        faults.exceptions[0x65] = 2;
        makeOnBus(config, faults);
        // Slot 8 is the one holding coefficient 71 here, as the comparison with the simulator's
        // value further down requires.
        const float gain = blockNow().coefficients[8].value;
        QVERIFY(!plugin->changeMode(view, MODE_FLOW));
        // Searches all messages, because others may have been recorded before or after the one
        // that matters.
        auto failureShown = [this] {
            for (const sMessage& m : messagesNow())
                if (m.title == "J 123456: Mode Change" &&
                    m.text == "The mode was not changed: the transmitter did not take the new mode")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(failureShown(), busBoundMs);
        for (const sMessage& m : messagesNow())
            QVERIFY2(!m.text.startsWith("You Need to reconnect"), "no power message");
        QCOMPARE(int(sim->transmitter(0).mode()), 1);
        // Waits for the old gain to reach the simulator; only then is the list of writes complete
        // enough to be read.
        QTRY_COMPARE_WITH_TIMEOUT(sim->transmitter(0).coefficient(71), gain, busBoundMs);
        const QVector<QByteArray> writes = writesSinceMark();
        // Only the first two writes and the last one are pinned down, so the total is a lower
        // bound. The first starts with 0x47, which is 71, and must differ from the old gain, or
        // the restoring write at the end would prove nothing.
        QVERIFY(writes.size() >= 3);
        QVERIFY(writes[0].startsWith(QByteArray("\x07\x1F\x47")));
        QVERIFY(writes[0] != coefficientWriteFrame(7, 71, gain));
        QCOMPARE(writes[1], modeWriteFrame(7, MODE_FLOW));
        QCOMPARE(writes.last(), coefficientWriteFrame(7, 71, gain));
        QTRY_VERIFY_WITH_TIMEOUT(busBytes(simTrace->text()).mid(mark).contains(frame(7, 0x30)), busBoundMs);
        // Comes after the wait for the 0x30 frame on purpose: until the new read has begun,
        // initialising may still be false from before, and the wait would end too early.
        QTRY_VERIFY_WITH_TIMEOUT(!view->initialising, busBoundMs);
        QCOMPARE(blockNow().coefficients[8].value, gain);
        QCOMPARE(int(blockNow().mode()), 1);
    }

    // A coefficient the new mode needs is not taken: no mode goes out, what
    // went out is written back, and the box ends with the message that the
    // mode was not changed, which keeps the first failure.
    void failedCoefficientKeepsTheMode_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("silent"); // else an exception reply
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("error");
        QTest::newRow("no answer, DP to flow") << 1 << 5 << true << 71 << "no answer";
        // 110 is the first coefficient sent on the way to DP, so it is the one that fails and 71
        // is never tried.
        QTest::newRow("no answer, gas norm to DP") << 12 << 1 << true << 110 << "no answer";
        QTest::newRow("refused, DP to gas abs") << 1 << 6 << false << 71 << "Incorrect parameters (code 02)";
    }
    void failedCoefficientKeepsTheMode() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, silent);
        QFETCH(int, failed);
        QFETCH(QString, error);
        jsim::TransmitterConfig config;
        config.address = 7;
        config.version = 0x0D11;
        config.mode = std::uint8_t(from);
        jsim::Faults faults;
        if (silent)
            faults.silentFunctions = {0x1F};
        else
            faults.exceptions[0x1F] = 2;
        makeOnBus(config, faults);
        const sTransmitterData before = blockNow();
        // The simulator's own values before the attempt, compared at the end to show that nothing
        // was left altered.
        const jsim::TransmitterState held = sim->transmitter(0);
        plugin->dialogOpen = 1;

        QVERIFY(!plugin->changeMode(view, std::uint8_t(to)));
        QCOMPARE(int(plugin->dialogOpen), 0);
        // The number is padded to three digits, so 71 appears as "071". Only the first failure is
        // quoted, even if writing the old value back fails as well.
        const QString text = "The mode was not changed: a coefficient of the new mode could not be written"
                             "<br>J 123456: Failed to write coefficient " +
                             QString::asprintf("%03d", failed) + "<br>Error: " + error;
        // The polling thread's reports of the writes are posted before the
        // writes count as done: all of them reach the box now, in turn.
        QCoreApplication::sendPostedEvents();
        QMessageBox* box = host->get()->messageBox;
        QVERIFY(answerMessagesBefore(box, text, busBoundMs));
        QCOMPARE(box->windowTitle(), QString("J 123456: Mode Change"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(messagesNow().last().text, text);
        for (const sMessage& m : messagesNow())
            QVERIFY2(!m.text.startsWith("You Need to reconnect"), "no power message");

        // The write that failed, then its old value again; no mode, and
        // nothing after the failed coefficient.
        const QVector<QByteArray> writes = writesSinceMark();
        // Two writes for one coefficient: the attempt and the old value. The failed one is written
        // back too, since a missing answer does not tell whether the value was taken.
        QCOMPARE(writes.size(), 2);
        QVERIFY(writes[0].startsWith(QByteArray("\x07\x1F") + char(failed)));
        QCOMPARE(writes[1], coefficientWriteFrame(7, failed, coefficientValue(before, failed)));
        const jsim::TransmitterState state = sim->transmitter(0);
        QCOMPARE(int(state.mode()), from);
        for (int number : {71, 110})
            QCOMPARE(state.coefficient(std::uint8_t(number)), held.coefficient(std::uint8_t(number)));

        // Read again: the block is the transmitter's.
        QTRY_VERIFY_WITH_TIMEOUT(busBytes(simTrace->text()).mid(mark).contains(frame(7, 0x30)), busBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!view->initialising, busBoundMs);
        const sTransmitterData after = blockNow();
        QCOMPARE(int(after.mode()), from);
        for (int number : {71, 110})
            QCOMPARE(coefficientValue(after, number), coefficientValue(before, number));
    }

  private:
    // Position of a mode in the change-mode box. The list grows at its end with the type, so the
    // positions hold for each type that has the mode; anything not named, DP included, maps to
    // entry 0.
    static int modePositionInBox(std::uint8_t mode) {
        switch (mode) {
        case MODE_FLOW:
            return 1;
        case MODE_GAS_FLOW_ABS:
            return 2;
        case MODE_GAS_FLOW_NORM:
            return 3;
        default:
            return 0;
        }
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file; without
// it the meta-object is undefined and the slots cannot be found as tests.
PELVORA_TEST_MAIN_GUI(TestModeChange)
#include "tst_modechange.moc"
