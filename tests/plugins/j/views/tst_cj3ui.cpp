// The transmitter view on real forms: where its displays go in the plug-in's
// lists, its time-frame table and boxes, the totaliser switched off, the order
// of its teardown (also after the plug-in or the form took its displays), the
// one refresh at a time, and its wiring by mode: every unit box to exactly the
// slots of the transmitter's mode, and nothing left after a disconnect that
// follows a change of mode.

#include "capture.h"
#include "cdatadisp.h"
#include "cdetaildisp.h"
#include "cdispframe.h"
#include "cj3plugin.h"
#include "cminidisp.h"
#include "devicefixture.h"
#include "testmain.h"
#include "viewfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

namespace {

// True when `sender`'s `signal` reaches `slot` of `receiver`; the connection
// is left as it was.
bool wired(QObject* sender, const char* signal, QObject* receiver, const char* slot) {
    // disconnect() returns true only if there was something to cut, which makes it a test for a
    // connection. It cuts duplicates as well and just one is put back, so the result says whether
    // a link exists but not how often.
    if (!QObject::disconnect(sender, signal, receiver, slot)) return false;
    QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
    return true;
}

QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A spacer is a layout item without a widget and so appears as nullptr at its place, which lets
// the tests check where it stands.
QList<QWidget*> layoutWidgets(QLayout* layout) {
    QList<QWidget*> widgets;
    for (int i = 0; i < layout->count(); ++i)
        widgets << layout->itemAt(i)->widget();
    return widgets;
}

// The slots a unit box can end in. unitWiring() tries each box against each of them, so a box
// wired to a wrong slot is found as well as one that is not wired.
const char* const unitSlots[] = {SLOT(onCH0unitChange(int)), SLOT(onCH0unitChangeProc(int)),
                                 SLOT(onPunitChange(int)), SLOT(onPunitChangeProc(int)),
                                 SLOT(onTunitChange(int))};

// SLOT() puts a digit in front of the signature, hence the + 1; what follows the bracket is cut
// off. "1onPunitChange(int)" becomes "onPunitChange".
QString slotName(const char* slot) {
    return QString::fromLatin1(slot + 1).section('(', 0, 0);
}

// Every unit box that a view may wire, by a readable name.
std::map<QString, QComboBox*> unitSenders(cJ3ui& view, Ui_setup& setup) {
    // The names here are the ones used in the expected lists, so the two must change together.
    // Some boxes, such as "filter" and "box Turndown", are in no expected list: they are here to
    // show a connection that should not exist. Both displays of the view must still be there.
    const cDetailDisp* d = view.detailDisp;
    return {
        {"compact", view.miniDisp->valueFrame->unit},
        {"CH0 display", d->CH0disp->unit},
        {"DP display", d->DPdisp->unit},
        {"T display", d->Tdisp->unit},
        {"P1 display", d->P1disp->unit},
        {"P2 display", d->P2disp->unit},
        {"box Flow", d->CH0box->unit},
        {"box Min measurable Flow", d->minFlowBox->unit},
        {"box DP", d->DPbox->unit},
        {"box P1", d->P1box->unit},
        {"box P2", d->P2box->unit},
        {"box Temperature", d->Tbox->unit},
        {"box Analog Out", d->analogOutBox->unit},
        {"box Turndown", d->turndownBox->unit},
        {"box TP Coeffs", d->TPcoeffBox->unit},
        {"P1unit", setup.P1unit},
        {"P2unit", setup.P2unit},
        {"DPunit", setup.DPunit},
        {"PmaxUnit", setup.PmaxUnit},
        {"DropOutUnit", setup.DropOutUnit},
        {"QmaxUnit", setup.QmaxUnit},
        {"mA4unit", setup.mA4unit},
        {"mA20unit", setup.mA20unit},
        {"alarmONunit", setup.alarmONunit},
        {"alarmOFFunit", setup.alarmOFFunit},
        {"filter", setup.filter},
    };
}

// "sender > slot" for every unit box wired to one of the view's unit slots.
QStringList unitWiring(cJ3ui& view, Ui_setup& setup) {
    // Sorted, because the order found depends on the map and the slot list; the tests sort what
    // they expect in the same way.
    QStringList found;
    for (const auto& [name, box] : unitSenders(view, setup))
        for (const char* slot : unitSlots)
            if (wired(box, SIGNAL(currentIndexChanged(int)), &view, slot))
                found << name + " > " + slotName(slot);
    found.sort();
    return found;
}

// One connection to look for, without its receiver: the same kind of list serves the view and the
// plug-in, and wiredCount() is told which. The sender is not owned and must outlive the list.
struct sLink {
    QObject* sender;
    const char* signal;
    const char* slot;
};

// The view's own senders apart from the unit boxes.
std::vector<sLink> formLinks(cJ3ui& view) {
    // The four time frame boxes share one slot, and the last entry is the view's own signal, which
    // leads to its own refresh slot. These links do not depend on the mode.
    const Ui_detailTabs* ui = view.detailDisp->ui;
    return {
        {ui->showTotalizer, SIGNAL(toggled(bool)), SLOT(onShowTotalizer(bool))},
        {ui->resetTotlaizer, SIGNAL(clicked()), SLOT(onResetTotalizer())},
        {ui->CH0showAlarmON, SIGNAL(toggled(bool)), SLOT(onCH0showAlarmON(bool))},
        {ui->CH0showAlarmOFF, SIGNAL(toggled(bool)), SLOT(onCH0showAlarmOFF(bool))},
        {ui->CH0showMinMax, SIGNAL(toggled(bool)), SLOT(onCH0showMinMax(bool))},
        {ui->DPshowAlarmON, SIGNAL(toggled(bool)), SLOT(onDPshowAlarmON(bool))},
        {ui->DPshowAlarmOFF, SIGNAL(toggled(bool)), SLOT(onDPshowAlarmOFF(bool))},
        {ui->DPshowMinMax, SIGNAL(toggled(bool)), SLOT(onDPshowMinMax(bool))},
        {ui->TshowMinMax, SIGNAL(toggled(bool)), SLOT(onTshowMinMax(bool))},
        {ui->PshowMinMax, SIGNAL(toggled(bool)), SLOT(onPshowMinMax(bool))},
        {ui->PshowP1, SIGNAL(toggled(bool)), SLOT(onPshowP1(bool))},
        {ui->PshowP2, SIGNAL(toggled(bool)), SLOT(onPshowP2(bool))},
        {ui->CH0TimeFrame, SIGNAL(currentIndexChanged(int)), SLOT(onTimeFrameIndexChanged(int))},
        {ui->DPtimeFrame, SIGNAL(currentIndexChanged(int)), SLOT(onTimeFrameIndexChanged(int))},
        {ui->TtimeFrame, SIGNAL(currentIndexChanged(int)), SLOT(onTimeFrameIndexChanged(int))},
        {ui->PtimeFrame, SIGNAL(currentIndexChanged(int)), SLOT(onTimeFrameIndexChanged(int))},
        {ui->tabWidget, SIGNAL(currentChanged(int)), SLOT(onTabChanged(int))},
        {&view, SIGNAL(updateGUIsignal()), SLOT(onUpdateGUI())},
    };
}

// The setup page's setting widgets and the plug-in's slots they drive.
std::vector<sLink> settingLinks(const Ui_setup& ui) {
    // The filter box appears twice, as it drives two slots of the plug-in.
    return {
        {ui.filter, SIGNAL(currentIndexChanged(int)), SLOT(onFilterChanged(int))},
        {ui.Qmax, SIGNAL(valueChanged(double)), SLOT(onQmaxChanged(double))},
        {ui.DPmax, SIGNAL(valueChanged(double)), SLOT(onDPmaxChanged(double))},
        {ui.dropOut, SIGNAL(valueChanged(double)), SLOT(onDropOutChanged(double))},
        {ui.mA4, SIGNAL(valueChanged(double)), SLOT(on4mAchanged(double))},
        {ui.mA20, SIGNAL(valueChanged(double)), SLOT(on20mAchanged(double))},
        {ui.AlarmON, SIGNAL(valueChanged(double)), SLOT(onAlarmONchanged(double))},
        {ui.alarmOFF, SIGNAL(valueChanged(double)), SLOT(onAlarmOFFchanged(double))},
        {ui.P1P2toFactoryDefaults, SIGNAL(clicked()), SLOT(onResetP2FactoryDefaults())},
        {ui.zeroP1P2, SIGNAL(clicked()), SLOT(onZeroP1P2())},
        {ui.filter, SIGNAL(currentIndexChanged(int)), SLOT(onLPfilterChanged(int))},
        {ui.factoryDefaults, SIGNAL(toggled(bool)), SLOT(onFactoryDefaultsToggled(bool))},
        {ui.cusomDefaults, SIGNAL(toggled(bool)), SLOT(onCustomDefaultsToggled(bool))},
        {ui.tag, SIGNAL(textChanged(QString)), SLOT(onTagChanged(QString))},
        {ui.NTP, SIGNAL(clicked(bool)), SLOT(onNTPclicked(bool))},
        {ui.STP, SIGNAL(clicked(bool)), SLOT(onSTPclicked(bool))},
        {ui.CTP, SIGNAL(clicked(bool)), SLOT(onCTPclicked(bool))},
    };
}

// A result equal to the size of the list means that each link is there, and 0 that none is. The
// tests use these two answers.
int wiredCount(const std::vector<sLink>& links, QObject* receiver) {
    int count = 0;
    for (const sLink& link : links)
        count += wired(link.sender, link.signal, receiver, link.slot) ? 1 : 0;
    return count;
}

// Texts of one translation context only, as a language file would give them.
class ContextTranslator : public QTranslator {
  public:
    // An empty answer makes Qt go on to the source text, so what is not listed here stays in
    // English.
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QString text = QString::fromLatin1(source);
        if (QLatin1String(context) == QLatin1String("QObject")) {
            if (text == "1 day") return "1 dygn";
            if (text == "day") return "dygn";
            if (text == "10 s") return "10 sek";
        }
        // A trap: if the labels were looked up in the context "Jui", the entry "1 h" would turn
        // into this text, which timeFramesTranslateAsQObject() would notice.
        if (QLatin1String(context) == QLatin1String("Jui") && text == "1 h") return "fel sammanhang";
        return QString();
    }
    // A translator with no file loaded counts as empty, and installTranslator() returns false for
    // an empty one.
    bool isEmpty() const override { return false; }
};

// Calls another view's refresh whenever the watched display is enabled or
// disabled, which a refresh of an offline transmitter does.
class NestedRefresh : public QObject {
  public:
    // The other view is not owned and has to live as long as this filter is installed.
    explicit NestedRefresh(cJ3ui* other) : other(other) {}
    int calls = 0;

  protected:
    // setEnabled() delivers EnabledChange before it returns, so this code runs in the middle of
    // the refresh that caused it. The direct call then enters the second refresh at once and not
    // from the event loop.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            // Counted before the call, so that the test can tell a refresh that did nothing from
            // one that was not tried.
            ++calls;
            QMetaObject::invokeMethod(other, "onUpdateGUI", Qt::DirectConnection);
        }
        // The display still gets the event.
        return false;
    }

  private:
    cJ3ui* other;
};

// Wired in each mode, the unknown one included: these boxes show a pressure or a temperature
// whatever CH0 is.
const QStringList fixedUnitWiring = {
    "T display > onTunitChange",  "DP display > onPunitChange",      "P1 display > onPunitChange",
    "P2 display > onPunitChange", "box Temperature > onTunitChange", "box DP > onPunitChange",
    "box P1 > onPunitChange",     "box P2 > onPunitChange",
};
// Added in the flow mode and both gas modes. In DP mode the compact display goes to the pressure
// slot and the other three are not wired.
const QStringList flowUnitWiring = {"compact > onCH0unitChange", "CH0 display > onCH0unitChange",
                                    "box Flow > onCH0unitChange",
                                    "box Min measurable Flow > onCH0unitChange"};
// Added while the view is selected, whatever the mode; the remaining boxes of the setup page
// depend on it.
const QStringList setupPressureWiring = {"P1unit > onPunitChange", "P2unit > onPunitChange",
                                         "DPunit > onPunitChange", "PmaxUnit > onPunitChange",
                                         "DropOutUnit > onPunitChange"};

} // namespace

class TestCJ3ui : public QObject {
    Q_OBJECT

  public:
    // Sends QSettings to a temporary directory, so the user's own settings are neither read nor
    // written. It must happen before the first QSettings object is made. configDir is a member and
    // therefore exists by the time this body runs.
    TestCJ3ui() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;

  private slots:
    // Runs before each test and each data row, so a group written by one cannot be found by the
    // next.
    void init() { QSettings("Varnholt", "Pelvora J plugin").clear(); }

    // The compact displays keep their order above the closing spacer; each
    // new detailed display goes in front of the last one.
    void displaysByTheIndexRule_data() {
        // The numbers count the views in the order they were made. View 1 goes in front of 0,
        // giving {1, 0}; view 2 again goes in front of the last one, which is still 0, giving {1,
        // 2, 0}.
        QTest::addColumn<int>("views");
        QTest::addColumn<QList<int>>("detailOrder");
        QTest::newRow("first") << 1 << QList<int>{0};
        QTest::newRow("second") << 2 << QList<int>{1, 0};
        QTest::newRow("third") << 3 << QList<int>{1, 2, 0};
    }
    void displaysByTheIndexRule() {
        QFETCH(int, views);
        QFETCH(QList<int>, detailOrder);
        ViewForms forms;
        // The starting point: the compact list holds just its spacer and the detailed list is
        // empty.
        QCOMPARE(layoutWidgets(forms.display.miniViewVL), QList<QWidget*>{nullptr});
        QCOMPARE(forms.display.detailedViewVL->count(), 0);

        std::vector<std::unique_ptr<cJ3ui>> made;
        for (int i = 0; i < views; ++i)
            made.push_back(forms.makeView());

        QList<QWidget*> compact;
        for (const auto& view : made)
            compact << view->miniDisp;
        compact << nullptr; // the spacer
        QCOMPARE(layoutWidgets(forms.display.miniViewVL), compact);
        QList<QWidget*> detailed;
        for (int index : detailOrder)
            detailed << made[size_t(index)]->detailDisp;
        QCOMPARE(layoutWidgets(forms.display.detailedViewVL), detailed);
        for (const auto& view : made) {
            QCOMPARE(view->miniDisp->parentWidget(), forms.display.miniViewWidget);
            QCOMPARE(view->detailDisp->parentWidget(), forms.display.detailedView);
        }
        // Takes the views down from the newest to the oldest while the forms still stand. Each one
        // has to remove its displays, so that the layouts end up as they began.
        while (!made.empty())
            made.pop_back();
        QCOMPARE(layoutWidgets(forms.display.miniViewVL), QList<QWidget*>{nullptr});
        QCOMPARE(forms.display.detailedViewVL->count(), 0);
    }

    void timeFrameBoxesHoldTheFifteenFrames() {
        ViewForms forms;
        auto view = forms.makeView();
        const Ui_detailTabs* ui = view->detailDisp->ui;
        QCOMPARE(view->timeFrameNames.size(), 15);
        // Each plot has a box of its own, and they must agree entry by entry, since one index
        // serves the names, units, samples and unit lengths.
        for (QComboBox* box : {ui->CH0TimeFrame, ui->DPtimeFrame, ui->TtimeFrame, ui->PtimeFrame}) {
            QCOMPARE(itemTexts(box), view->timeFrameNames);
            QCOMPARE(box->currentIndex(), 0);
        }
        QCOMPARE(view->timeFrameNames.first(), QString("10 s"));
        QCOMPARE(view->timeFrameNames.last(), QString("1 day"));
    }

    // With ten samples a second, 10 s needs 100 samples, 1 min 600 and 1 day 864000. unitMs is the
    // length of the unit word in milliseconds, so "50 min" has 60000 and not the length of the
    // whole frame.
    void timeFrameTable_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("unitMs");
        QTest::newRow("10 s") << 0 << "10 s"
                              << "s" << 100 << 1000;
        QTest::newRow("30 s") << 1 << "30 s"
                              << "s" << 300 << 1000;
        QTest::newRow("1 min") << 2 << "1 min"
                               << "min" << 600 << 60000;
        QTest::newRow("50 min") << 9 << "50 min"
                                << "min" << 30000 << 60000;
        QTest::newRow("1 h") << 10 << "1 h"
                             << "h" << 36000 << 3600000;
        QTest::newRow("10 h") << 13 << "10 h"
                              << "h" << 360000 << 3600000;
        QTest::newRow("1 day") << 14 << "1 day"
                               << "day" << 864000 << 86400000;
    }
    void timeFrameTable() {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(QString, unit);
        QFETCH(int, samples);
        QFETCH(int, unitMs);
        ViewForms forms;
        auto view = forms.makeView();
        QCOMPARE(view->timeFrameNames.at(index), label);
        QCOMPARE(view->timeFrameUnits.at(index), unit);
        // The casts bring the stored number types to the int of the columns, as QCOMPARE takes two
        // values of one type.
        QCOMPARE(int(view->timeFrameSamples.at(index)), samples);
        QCOMPARE(int(view->timeFrameUnitMs.at(index)), unitMs);
        // The lists are read with a common index, so a frame missing from one of them would shift
        // the entries after it.
        QCOMPARE(view->timeFrameUnits.size(), 15);
        QCOMPARE(view->timeFrameSamples.size(), 15);
        QCOMPARE(view->timeFrameUnitMs.size(), 15);
    }

    // Labels and unit words take the texts of the context "QObject" only.
    void timeFramesTranslateAsQObject() {
        ContextTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        ViewForms forms;
        auto view = forms.makeView();
        // The view took its texts when it was made, so removing the translator now does not change
        // them, and the checks below can still expect Swedish.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(view->timeFrameNames.at(0), QString("10 sek"));
        // Stays in English, because the translator has this entry under the other context alone.
        QCOMPARE(view->timeFrameNames.at(10), QString("1 h"));
        QCOMPARE(view->timeFrameNames.at(14), QString("1 dygn"));
        QCOMPARE(view->timeFrameUnits.at(14), QString("dygn"));
        QCOMPARE(view->detailDisp->ui->PtimeFrame->itemText(14), QString("1 dygn"));
    }

    // A new view shows no totaliser; while the serial number is 0 nothing
    // lands in the shared group, and no write is said.
    void totaliserSwitchedOff() {
        ViewForms forms;
        // Declared outside the block so that the view outlives the capture, which covers nothing
        // but its construction.
        std::unique_ptr<cJ3ui> view;
        QString out;
        {
            StdCapture capture(stdout);
            view = forms.makeView();
            out = capture.text();
        }
        const Ui_detailTabs* ui = view->detailDisp->ui;
        QVERIFY(!ui->showTotalizer->isChecked());
        // isHidden() tells whether the widget itself was hidden; isVisible() would also be false
        // just because the form is not on screen.
        QVERIFY(ui->resetTotlaizer->isHidden());
        QVERIFY(ui->total->isHidden());
        QVERIFY(!view->showTotalizer);
        QVERIFY(!view->miniDisp->showTotal);
        QVERIFY(!out.contains("Writing transmitter settings to PC"));
        // The log line could be missing although something was written, so the stored groups are
        // checked too.
        QVERIFY(!QSettings("Varnholt", "Pelvora J plugin").childGroups().contains("Transmitter 000000"));
    }

    // Follows the teardown through its log: signals first, then the settings, then the view
    // itself, and last the thread and the object it belongs to.
    void destructionInOrder() {
        ViewForms forms;
        // With serial number 42 the settings have a group to go to; for 0 nothing is written, as
        // totaliserSwitchedOff() shows.
        auto view = forms.makeView(MODE_FLOW, 0, 42);
        // Read now, since the view can no longer be asked once it is gone, and the thread's lines
        // contain it.
        const QString id = QString::asprintf("0x%08X", view->selfId());
        QString out;
        {
            StdCapture capture(stdout);
            view.reset();
            out = capture.text();
        }
        const QStringList lines = {
            "cJ3ui 'J 000000': Disconnecting signals\n",
            "cJ3ui 'J 000000': Writing transmitter GUI settings to PC\n",
            "cJ3ui 'J 000000': Destroyed\n",
            "cThread @ " + id + ": J 000000 thread ->exited\n",
            "J 000000: Destroyed\n",
            "cThread @ " + id + ": J 000000 thread destroyed\n",
        };
        // Each line first appears after the one before it.
        int at = -1;
        for (const QString& line : lines) {
            // indexOf() gives -1 for a line that is not there, which is not greater than at, so a
            // missing line fails the same check as one in the wrong place.
            const int first = out.indexOf(line);
            QVERIFY2(first > at, qPrintable(line + " in:\n" + out));
            at = first;
        }
        // The settings were written while the displays still stood.
        QVERIFY(QSettings("Varnholt", "Pelvora J plugin").childGroups().contains("Transmitter 000042"));
        QCOMPARE(layoutWidgets(forms.display.miniViewVL), QList<QWidget*>{nullptr});
        QCOMPARE(forms.display.detailedViewVL->count(), 0);
    }

    // Displays already gone, taken by the plug-in (pointers cleared) or with
    // the form that held them: the destructor leaves them alone.
    void destructionAfterTheDisplaysWent_data() {
        // The two ways differ in who clears the pointers: the plug-in does it by hand, while with
        // the form they must become null by themselves.
        QTest::addColumn<bool>("byPlugin");
        QTest::newRow("removed by the plug-in") << true;
        QTest::newRow("deleted with their form") << false;
    }
    void destructionAfterTheDisplaysWent() {
        QFETCH(bool, byPlugin);
        // Held by pointers so that the forms can be destroyed ahead of the view, against the usual
        // order of locals.
        auto forms = std::make_unique<ViewForms>();
        auto view = forms->makeView(MODE_FLOW, 0, 42);
        // A second view in the same lists, to see that the teardown of the first leaves its
        // displays in place.
        auto other = forms->makeView(MODE_FLOW, 0, 43);
        if (byPlugin) {
            // The signals come down while the displays still exist, because connectSignals() needs
            // their widgets as senders. The pointers are cleared right after each delete.
            view->connectSignals(false);
            forms->display.miniViewVL->removeWidget(view->miniDisp);
            delete view->miniDisp;
            view->miniDisp = nullptr;
            forms->display.detailedViewVL->removeWidget(view->detailDisp);
            delete view->detailDisp;
            view->detailDisp = nullptr;
        } else {
            // This view goes first, so that just the one under test outlives the form.
            other.reset();
            forms.reset();
            // Nobody set these to null: they have to notice by themselves that the form deleted
            // its children.
            QVERIFY(!view->miniDisp);
            QVERIFY(!view->detailDisp);
        }
        StdCapture capture(stdout);
        view.reset();
        QVERIFY(capture.text().contains("cJ3ui 'J 000000': Destroyed\n"));
        // Checked for the plug-in's way alone, as the forms no longer exist in the other.
        if (byPlugin)
            QCOMPARE(layoutWidgets(forms->display.miniViewVL), (QList<QWidget*>{other->miniDisp, nullptr}));
    }

    // One refresh at a time across all views: a refresh entered from inside
    // another, of any view, does nothing.
    void nestedRefreshDoesNothing() {
        ViewForms forms;
        auto outer = forms.makeView(MODE_FLOW);
        auto inner = forms.makeView(MODE_FLOW);
        // Both are offline, so a refresh that really runs disables its display. That is the
        // visible trace used below, and for the outer view it also sets off the nested call.
        outer->online = false;
        inner->online = false;
        NestedRefresh nested(inner.get());
        outer->detailDisp->installEventFilter(&nested);
        // Makes sure that being disabled later can be put down to a refresh.
        QVERIFY(inner->detailDisp->isEnabled());

        // Goes through the view's own signal, which is connected to onUpdateGUI(), so the refresh
        // runs within this call.
        QVERIFY(QMetaObject::invokeMethod(outer.get(), "updateGUIsignal", Qt::DirectConnection));
        QVERIFY(nested.calls > 0);
        QVERIFY(!outer->detailDisp->isEnabled());
        // The inner refresh was entered but left the display enabled, so it returned without doing
        // its work.
        QVERIFY(inner->detailDisp->isEnabled());

        // With the filter gone the same view refreshes normally, which shows that the bar is
        // lifted once the outer refresh is over.
        outer->detailDisp->removeEventFilter(&nested);
        QVERIFY(QMetaObject::invokeMethod(inner.get(), "updateGUIsignal", Qt::DirectConnection));
        QVERIFY(!inner->detailDisp->isEnabled());
    }

    // Every unit box reaches exactly the slots of the mode at the connect;
    // the setup page only while the view is selected.
    void unitWiringByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("expected");
        // What the setup page adds for flow and both gas modes alike. The two alarm unit boxes are
        // left out because they differ between these modes.
        const QStringList flowSetup =
            setupPressureWiring + QStringList{"QmaxUnit > onCH0unitChange", "mA4unit > onCH0unitChangeProc",
                                              "mA20unit > onCH0unitChangeProc"};
        // Mode 255 is none of the known ones, so neither the compact display nor the CH0 boxes are
        // wired.
        QTest::newRow("unknown mode") << 255 << false << fixedUnitWiring;
        QTest::newRow("unknown mode, selected") << 255 << true << fixedUnitWiring + setupPressureWiring;
        QTest::newRow("Flow") << int(MODE_FLOW) << false << fixedUnitWiring + flowUnitWiring;
        // CH0 is a pressure here, so the compact display changes the pressure unit.
        QTest::newRow("DP") << int(MODE_DP) << false
                            << fixedUnitWiring + QStringList{"compact > onPunitChange"};
        QTest::newRow("Flow, selected")
            << int(MODE_FLOW) << true
            << fixedUnitWiring + flowUnitWiring + flowSetup +
                   QStringList{"alarmONunit > onCH0unitChangeProc", "alarmOFFunit > onCH0unitChangeProc"};
        // In the gas modes the two alarm unit boxes lead to the pressure slot and the temperature
        // slot, where plain flow has onCH0unitChangeProc for both.
        for (int gas : {int(MODE_GAS_FLOW_ABS), int(MODE_GAS_FLOW_NORM)})
            QTest::newRow(qPrintable(QString("gas flow %1, selected").arg(gas)))
                << gas << true
                << fixedUnitWiring + flowUnitWiring + flowSetup +
                       QStringList{"alarmONunit > onPunitChange", "alarmOFFunit > onTunitChange"};
        // The boxes for 4 mA, 20 mA and the alarms go to the pressure version of the slot, and
        // QmaxUnit is not wired at all, since DP mode has no flow.
        QTest::newRow("DP, selected")
            << int(MODE_DP) << true
            << fixedUnitWiring + setupPressureWiring +
                   QStringList{"compact > onPunitChange", "mA4unit > onPunitChangeProc",
                               "mA20unit > onPunitChangeProc", "alarmONunit > onPunitChangeProc",
                               "alarmOFFunit > onPunitChangeProc"};
    }
    void unitWiringByMode() {
        QFETCH(int, mode);
        QFETCH(bool, selected);
        QFETCH(QStringList, expected);
        ViewForms forms;
        auto view = forms.makeView(mode);
        // makeView() has already connected the view. It is taken down before selected changes, so
        // that the wiring found is the work of the one connect below.
        view->connectSignals(false);
        view->selected = selected;
        view->connectSignals(true);
        expected.sort();
        QCOMPARE(unitWiring(*view, forms.setup), expected);
        // The links of the form have to be complete in each mode, selected or not.
        QCOMPARE(wiredCount(formLinks(*view), view.get()), int(formLinks(*view).size()));
    }

    // A view built before its mode is known wires the fixed boxes only.
    void newViewWiresTheFixedBoxes() {
        ViewForms forms;
        auto view = forms.makeView();
        // The same list as for mode 255 above, but here the view is as makeView() left it, with no
        // connect by the test.
        QStringList expected = fixedUnitWiring;
        expected.sort();
        QCOMPARE(unitWiring(*view, forms.setup), expected);
        QCOMPARE(wiredCount(formLinks(*view), view.get()), int(formLinks(*view).size()));
    }

    // Connected in one mode, disconnected in another: nothing of either mode
    // stays, and a second connect does not double what the first made.
    void disconnectAfterAModeChange_data() {
        // Each pair needs different slots for some box. After "Flow then DP", a disconnect that
        // went by the current mode would look for mA4unit at the pressure slot and leave the flow
        // one connected.
        QTest::addColumn<int>("connectedIn");
        QTest::addColumn<int>("disconnectedIn");
        QTest::newRow("Flow then DP") << int(MODE_FLOW) << int(MODE_DP);
        QTest::newRow("DP then Flow") << int(MODE_DP) << int(MODE_FLOW);
        QTest::newRow("gas abs then DP") << int(MODE_GAS_FLOW_ABS) << int(MODE_DP);
        QTest::newRow("gas norm then Flow") << int(MODE_GAS_FLOW_NORM) << int(MODE_FLOW);
        QTest::newRow("DP then gas abs") << int(MODE_DP) << int(MODE_GAS_FLOW_ABS);
        QTest::newRow("Flow then unknown") << int(MODE_FLOW) << 255;
    }
    void disconnectAfterAModeChange() {
        QFETCH(int, connectedIn);
        QFETCH(int, disconnectedIn);
        ViewForms forms;
        auto view = forms.makeView(connectedIn);
        // Selected, so that the boxes of the setup page are part of the wiring that has to go.
        view->selected = true;
        view->connectSignals(true);
        // The wiring is connected twice and taken down once; nothing may remain from the second
        // time.
        view->connectSignals(true);
        view->settings.data.setMode(std::uint8_t(disconnectedIn));
        view->connectSignals(false);
        QCOMPARE(unitWiring(*view, forms.setup), QStringList());
        QCOMPARE(wiredCount(formLinks(*view), view.get()), 0);
    }

    // The setup page's setting widgets go to the plug-in with the selected
    // view's wiring, and come down with it.
    void settingSlotsWithTheSelectedView() {
        // The plug-in stands on the host window and the view on the plug-in's forms, so they are
        // made in this order and destroyed in reverse.
        HostWindow host;
        cJ3plugin plugin(host.get(), "J");
        const std::vector<sLink> links = settingLinks(*plugin.uiSetup);
        {
            // Lives in a block of its own so that the view is gone before the plug-in whose forms
            // it uses.
            cJ3ui view(&plugin, host.get(), plugin.uiDisplay, plugin.uiInfo, plugin.uiSetup, 5,
                       "/dev/ttyUSB0");
            // A view that is not selected leaves the setting widgets alone, even though it is
            // connected already.
            QCOMPARE(wiredCount(links, &plugin), 0);
            view.selected = true;
            view.connectSignals(true);
            QCOMPARE(wiredCount(links, &plugin), int(links.size()));
            // Takes down the links of the setting widgets by themselves; those from the form to
            // the view must survive it.
            view.connectCfgGuiSignals(false);
            QCOMPARE(wiredCount(links, &plugin), 0);
            QCOMPARE(wiredCount(formLinks(view), &view), int(formLinks(view).size()));
            // Put back so that the next line shows connectSignals(false) removing them too.
            view.connectCfgGuiSignals(true);
            view.connectSignals(false);
            QCOMPARE(wiredCount(links, &plugin), 0);
        }
    }
};

// The .moc file follows because the test class with its Q_OBJECT is defined in this .cpp.
PELVORA_TEST_MAIN_GUI(TestCJ3ui)
#include "tst_cj3ui.moc"
