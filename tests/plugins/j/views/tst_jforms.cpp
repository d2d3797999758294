// The J plug-in's forms built onto real widgets: object names and classes
// that the plug-in and its views reach by name, the texts and colours the
// forms set, the column positions the detailed display inserts into, the
// plug-in's pictures, and the Swedish language file applied by retranslateUi.

#include "jformresources.h"
#include "jforms.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>
#include <type_traits>

// Rows and build() use the key "Jui" but create a Ui_detailTabs. is_same_v accepts one identical
// type and not a derived class, so if the two names come to mean different classes the build stops
// here, before the "Jui" rows could test the wrong form.
static_assert(std::is_same_v<Ui_detailTabs, Ui_Jui>, "the detailed display's form is the Jui form");

namespace {

// Keeps a form's widget alive together with the Ui record that points into it. Members are
// destroyed in reverse order, so the closure and the record go before the widget. A
// default-constructed BuiltForm has a null widget and an empty retranslate, and calling that empty
// function throws.
struct BuiltForm {
    std::unique_ptr<QWidget> widget;
    // Ui classes share no base, so the record is held as shared_ptr<void>. The deleter stored by
    // make_shared still destroys the real Ui type.
    std::shared_ptr<void> record;
    // Reruns retranslateUi() on this form's widget. The closure shares ownership of the Ui record
    // but holds the widget by raw pointer, so call it only while the BuiltForm still owns the
    // widget.
    std::function<void()> retranslate;
};

// Builds one form the way its user would: create the widget, optionally name it, then run
// setupUi(). Widget is a parameter because the dialog forms are built on a QDialog and the others
// on a QWidget. A name must be set before setupUi() for topName() to see whether setupUi()
// respects it.
template <class Ui, class Widget> BuiltForm make(const QString& presetName) {
    BuiltForm form;
    auto widget = std::make_unique<Widget>();
    if (!presetName.isEmpty()) widget->setObjectName(presetName);
    auto ui = std::make_shared<Ui>();
    ui->setupUi(widget.get());
    // Taken before the unique_ptr is moved into the form. The move hands over ownership but does
    // not relocate the widget, so the pointer in the closure stays valid even when the BuiltForm
    // itself is moved.
    Widget* raw = widget.get();
    form.retranslate = [ui, raw] { ui->retranslateUi(raw); };
    form.record = ui;
    form.widget = std::move(widget);
    return form;
}

// Turns the form name from a data row into the matching pair of Ui class and widget class, since
// templates cannot be chosen by a runtime string. An unknown name gives an empty BuiltForm with a
// null widget, so a new form needs a line here before any row may name it, and an entry in
// formNames() to be covered by topName().
BuiltForm build(const QString& name, const QString& presetName = QString()) {
    if (name == "dataDisp") return make<Ui_dataDisp, QWidget>(presetName);
    if (name == "display") return make<Ui_display, QWidget>(presetName);
    if (name == "AddDialog") return make<Ui_AddDialog, QDialog>(presetName);
    if (name == "Jui") return make<Ui_detailTabs, QWidget>(presetName);
    if (name == "ChMBIDdialog") return make<Ui_ChMBIDdialog, QDialog>(presetName);
    if (name == "chModeDialog") return make<Ui_chModeDialog, QDialog>(presetName);
    if (name == "openFactoryDialog") return make<Ui_openFactoryDialog, QDialog>(presetName);
    if (name == "info") return make<Ui_info, QWidget>(presetName);
    if (name == "setup") return make<Ui_setup, QWidget>(presetName);
    return {};
}

// The keys that build() accepts, used by topName_data() to cover each form. The list is built on
// the first call and then shared by reference.
const QStringList& formNames() {
    static const QStringList names = {"dataDisp",     "display",      "AddDialog",         "Jui",
                                      "ChMBIDdialog", "chModeDialog", "openFactoryDialog", "info",
                                      "setup"};
    return names;
}

// An empty object name stands for the form's top widget.
QObject* target(QWidget* top, const QString& name) {
    // findChild() searches descendants and never returns the object it starts from, so the top
    // widget needs this separate case. A name that no descendant carries gives null, which callers
    // check before use.
    return name.isEmpty() ? top : top->findChild<QObject*>(name);
}

// Adds one row per name to the running _data function, so a missing object is reported by itself,
// for example as "setup/tag". The values are streamed in the order form, name, className, which
// must stay the column order of objects_data().
void addObjects(const char* form, const char* className, const QStringList& names) {
    for (const QString& name : names)
        QTest::addRow("%s/%s", form, qPrintable(name)) << QString(form) << name << QString(className);
}

// The two framed panels that the four dialogs have in common. objects_data() checks that they
// exist, and whitePanels() checks how they look.
const QStringList& dialogHeader() {
    static const QStringList names = {"HeaderFrame", "mainFrame"};
    return names;
}

} // namespace

// Qt Test calls the private slots by itself: a slot ending in _data fills a table, and the slot
// with the same name without the suffix runs once per row. The row-driven tests build a new form
// for each row, so a changed value or language in one form does not reach the next. The state that
// does outlast a row is the translator, which is loaded once, installed by the tests that need
// Swedish and taken out again by cleanup().
class TestJForms : public QObject {
    Q_OBJECT

    std::unique_ptr<QTranslator> svTranslator;

    // Not a slot, so Qt Test does not run it as a test. A failed QVERIFY returns from this helper
    // alone: the test is marked as failed, but the caller goes on to its next statement.
    // Installing changes no text that a form already shows, so callers follow it with
    // retranslate().
    void installSwedish() { QVERIFY(QCoreApplication::installTranslator(svTranslator.get())); }

  private slots:
    // Runs once before the other slots. A failure here keeps Qt Test from running the test
    // functions, so a missing language file shows up as one clear failure instead of many wrong
    // texts.
    void initTestCase() {
        jforms::initResources();
        svTranslator = std::make_unique<QTranslator>();
        // load() adds the .qm suffix itself, while the failure message spells it out. J_LANG_DIR
        // has to be a string literal, because the message is joined to it at compile time.
        QVERIFY2(svTranslator->load("lang_sv_SE", J_LANG_DIR), J_LANG_DIR "/lang_sv_SE.qm");
    }

    // Runs after each row, failed ones included, so Swedish cannot leak into a later row that
    // expects English. Removing a translator that is not installed just returns false, so rows
    // that never installed it are unaffected.
    void cleanup() { QCoreApplication::removeTranslator(svTranslator.get()); }

    // Each entry is an object name that findChild() must find, matched by exact spelling and case:
    // "DPAlarmON" and "DPalarmONlabel" differ in the case of one letter. Renaming an object in a
    // form therefore means changing its row here and the code that looks it up by name.
    void objects_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");

        addObjects("dataDisp", "QVBoxLayout", {"verticalLayout", "verticalLayout_2"});
        addObjects("dataDisp", "QGroupBox", {"dataBox"});
        addObjects("dataDisp", "QGridLayout", {"gridLayout"});
        addObjects("dataDisp", "QLCDNumber", {"LCDvalue"});
        addObjects("dataDisp", "QFrame", {"frame", "progress"});
        addObjects("dataDisp", "QLabel", {"procent", "max", "min"});
        addObjects("dataDisp", "QComboBox", {"unit"});

        addObjects("display", "QVBoxLayout", {"verticalLayout", "miniViewVL", "detailedViewVL"});
        // A custom class is listed by its own name, not by its Qt base class, because objects()
        // compares the name from the meta-object.
        addObjects("display", "cOverviewArea", {"miniView"});
        addObjects("display", "QWidget", {"miniViewWidget", "detailedView"});

        // The four dialogs share one skeleton of ten objects, which gives 40 rows here. The calls
        // after the loop add what each dialog has of its own.
        for (const char* form : {"AddDialog", "ChMBIDdialog", "chModeDialog", "openFactoryDialog"}) {
            addObjects(form, "QVBoxLayout", {"verticalLayout_2", "verticalLayout"});
            addObjects(form, "QHBoxLayout", {"horizontalLayout", "horizontalLayout_2"});
            addObjects(form, "QFrame", dialogHeader());
            addObjects(form, "QLabel", {"Logo", "label"});
            addObjects(form, "QGridLayout", {"gridLayout"});
            addObjects(form, "QDialogButtonBox", {"buttonBox"});
        }
        addObjects("AddDialog", "QLabel", {"idLabel", "used", "SerialPortlabel"});
        addObjects("AddDialog", "QSpinBox", {"id"});
        addObjects("AddDialog", "QCheckBox", {"nonBusMode", "useV318A"});
        addObjects("AddDialog", "QHBoxLayout", {"horizontalLayout_3"});
        addObjects("AddDialog", "QComboBox", {"serialPort"});
        addObjects("AddDialog", "QPushButton", {"scan"});
        addObjects("ChMBIDdialog", "QLabel", {"itemStr", "idLabel", "currIDlabel", "currID", "status"});
        addObjects("ChMBIDdialog", "QSpinBox", {"id"});
        addObjects("chModeDialog", "QLabel", {"itemStr", "modeLabel", "currModeLabel", "currMode"});
        addObjects("chModeDialog", "QComboBox", {"mode"});
        addObjects("openFactoryDialog", "QLabel", {"itemStr", "loadDefLabel", "currModeLabel", "currMode"});
        addObjects("openFactoryDialog", "QComboBox", {"loadDef"});

        // The columns CH0vl, DPvl, Tvl and Pvl and the overview's verticalLayout_2 are checked
        // here for existence and type; columnPositions() checks the order of their contents.
        addObjects("Jui", "QVBoxLayout",
                   {"verticalLayout", "verticalLayout_2", "CH0vl", "DPvl", "Tvl", "Pvl"});
        addObjects("Jui", "QHBoxLayout",
                   {"OVhl", "ch0hl", "DPhl", "Thl", "Phl", "horizontalLayout", "horizontalLayout_2",
                    "horizontalLayout_3", "horizontalLayout_4", "horizontalLayout_5"});
        addObjects("Jui", "QTabWidget", {"tabWidget"});
        addObjects("Jui", "QWidget", {"OVtab", "CH0tab", "DPtab", "Ttab", "Ptab"});
        addObjects("Jui", "QGridLayout", {"OVgl", "gridLayout", "gridLayout_2", "gridLayout_3"});
        addObjects("Jui", "QFormLayout", {"formLayout"});
        addObjects("Jui", "QGroupBox", {"CH0outBox", "DPoutBox", "groupBox", "groupBox_2"});
        addObjects("Jui", "QCheckBox",
                   {"showTotalizer", "CH0showMinMax", "CH0showAlarmON", "CH0showAlarmOFF", "DPshowMinMax",
                    "DPshowAlarmON", "DPshowAlarmOFF", "TshowMinMax", "PshowP1", "PshowP2", "PshowMinMax"});
        addObjects("Jui", "QPushButton", {"resetTotlaizer"});
        addObjects("Jui", "QComboBox", {"CH0TimeFrame", "DPtimeFrame", "TtimeFrame", "PtimeFrame"});
        // The labels are listed one by one since the tabs do not follow a single naming pattern,
        // so the names for one tab cannot be derived from those of another.
        addObjects("Jui", "QLabel",
                   {"total",
                    "CH0timeFrameLabel",
                    "DPtimeFrameLabel",
                    "TtimeFrameLabel",
                    "PtimeFrameLabe",
                    "CH0currentLabel",
                    "CH0mA",
                    "CH0alarmOnLabel",
                    "CH0alarmON",
                    "CH0alarmOFFlabel",
                    "CH0alarmOFF",
                    "CH0lasAlarmLabel",
                    "CH0lastAlarm",
                    "DPcurrentLabel",
                    "DPmA",
                    "DPalarmONlabel",
                    "DPAlarmON",
                    "DPalarmOFFlabel",
                    "DPalarmOFF",
                    "DPlastAlarmLabel",
                    "DPlastAlarm",
                    "TmAlabel",
                    "TmA",
                    "TalarmONlabel",
                    "TalarmON",
                    "TalarmOfflabel",
                    "TalarmOFF",
                    "TlastAlarmLabel",
                    "TlastAlarm",
                    "PmAlabel",
                    "PmA",
                    "PalarmONlabel",
                    "PalarmON",
                    "PalarmOFFlabel",
                    "PalarmOFF",
                    "PlastAlarmLabel",
                    "PlastAlarm"});

        addObjects("info", "QFormLayout", {"formLayout"});
        addObjects("info", "QLabel",
                   {"SNlabel", "SN", "classLabel", "Class", "versionLabel", "version", "QmaxLabel", "Qmax",
                    "DPmaxLabel", "DPmax", "PstaticLabel", "Prange", "Tlabel", "Trange", "addressLabel",
                    "MBid", "modeLabel", "mode", "portLabel"});
        // A label that elides a long path.
        addObjects("info", "cElidedLabel", {"port"});

        // These two must be plain QWidget objects. Changing either into a subclass with its own
        // meta-object, such as QFrame, would fail its row.
        addObjects("setup", "QWidget", {"plugin", "transmitter"});
        addObjects("setup", "QVBoxLayout",
                   {"verticalLayout", "pluginVL_2", "verticalLayout_4", "trVL", "verticalLayout_3",
                    "verticalLayout_5"});
        addObjects("setup", "QHBoxLayout",
                   {"horizontalLayout_14", "horizontalLayout", "horizontalLayout_5", "horizontalLayout_4",
                    "horizontalLayout_3", "horizontalLayout_11", "horizontalLayout_6", "horizontalLayout_12",
                    "horizontalLayout_2", "horizontalLayout_13", "horizontalLayout_15", "horizontalLayout_9",
                    "horizontalLayout_10", "horizontalLayout_7", "horizontalLayout_8", "horizontalLayout_16",
                    "horizontalLayout_17", "horizontalLayout_18"});
        addObjects("setup", "QGridLayout", {"gridLayout_6", "gridLayout_3", "gridLayout_2"});
        addObjects("setup", "QFormLayout", {"formLayout"});
        addObjects("setup", "QGroupBox",
                   {"logGroupBox_2", "RangeBox", "outputSignalBox", "PressureBox", "AlarmBox"});
        addObjects("setup", "QTableWidget", {"logTable"});
        addObjects("setup", "QToolButton", {"chLogDir"});
        addObjects("setup", "QLineEdit", {"tag"});
        // The separator lines are ordinary QFrame objects, and colours() looks up the first of
        // them by this name to check its colour.
        addObjects("setup", "QFrame", {"line", "line_2", "line_3", "line_4"});
        addObjects("setup", "QLabel",
                   {"Tag_2",         "label_3",       "logDirLabel", "logDirPath",  "trTag",
                    "tagLabel",      "note",          "PmaxLabel",   "QrangeLabel", "gasMode",
                    "DPrangeLabel",  "DropOutLabel",  "mAlable",     "mA20label",   "filterLabel",
                    "mA4gasTPmode",  "mA20gasTPmode", "P1label",     "P2label",     "alarmOnLabel",
                    "alarmOffLabel", "alarmTypeLabel"});
        // These read-only displays stand beside editable fields with similar names, such as
        // QmaxDef here and the spin box Qmax below. The names must stay distinct, because
        // findChild() returns one match per name.
        addObjects("setup", "QLCDNumber",
                   {"Pmax", "QmaxDef", "DPmaxDef", "DropOutDef", "mA4Def", "mA20Def", "P1", "P2",
                    "alarmOnDef", "alarmOffDef"});
        addObjects("setup", "QDoubleSpinBox",
                   {"Qmax", "DPmax", "dropOut", "mA4", "mA20", "AlarmON", "alarmOFF"});
        addObjects("setup", "QComboBox",
                   {"PmaxUnit", "QmaxUnit", "DPunit", "DropOutUnit", "mA4unit", "mA20unit", "filter",
                    "P1unit", "P2unit", "alarmONunit", "alarmOFFunit"});
        addObjects("setup", "QPushButton", {"P1P2toFactoryDefaults", "zeroP1P2"});
        addObjects("setup", "QRadioButton", {"STP", "NTP", "CTP", "cusomDefaults", "factoryDefaults"});
    }

    // Builds the form afresh, looks the object up by name alone and then compares its class.
    // Searching for QObject instead of the expected type separates the two failures: a missing
    // object fails with its name, and one of the wrong type fails with both class names.
    void objects() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QString, className);
        BuiltForm built = build(form);
        // Catches a row whose form name build() does not know, before the null widget is
        // dereferenced.
        QVERIFY(built.widget);
        QObject* object = built.widget->findChild<QObject*>(name);
        QVERIFY2(object, qPrintable(name));
        // className() names the object's own class as moc knows it, so the match is exact and
        // ignores inheritance. A QLabel, for example, fails a row that expects QFrame although it
        // derives from it.
        QCOMPARE(QString(object->metaObject()->className()), className);
    }

    // Two rows per form, 18 in all: one where setupUi() has to supply the name and one where the
    // caller has already chosen it.
    void topName_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("expected");
        for (const QString& form : formNames()) {
            // The null preset makes make() skip setObjectName(), so the expected name can come
            // only from setupUi(). For "Jui" it is "Jui", although the class is reached as
            // Ui_detailTabs.
            QTest::addRow("%s unnamed", qPrintable(form)) << form << QString() << form;
            // A name given beforehand has to survive setupUi(), so that code which named the
            // widget itself can still find it under that name.
            QTest::addRow("%s named", qPrintable(form))
                << form << QString("pluginWidget") << QString("pluginWidget");
        }
    }

    void topName() {
        QFETCH(QString, form);
        QFETCH(QString, preset);
        QFETCH(QString, expected);
        // The BuiltForm is a temporary that lives to the end of the full expression. objectName()
        // returns a QString by value, so the comparison does not depend on the widget afterwards.
        QCOMPARE(build(form, preset).widget->objectName(), expected);
    }

    // The untranslated texts as setupUi() leaves them, with no translator installed. Comparison is
    // exact, so trailing spaces count: "max: " and "Data logger " would fail without theirs.
    void texts_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("expected");
        // Wraps the C strings in the column types and builds the tag from form, name and property.
        // With an empty name the tag has two slashes in a row, as in "display//windowTitle".
        auto row = [](const char* form, const char* name, const char* property, const char* text) {
            QTest::addRow("%s/%s/%s", form, name, property)
                << QString(form) << QString(name) << QByteArray(property) << QString::fromUtf8(text);
        };
        row("dataDisp", "", "windowTitle", "Form");
        row("dataDisp", "dataBox", "title", "Title");
        row("dataDisp", "procent", "text", "0 %");
        row("dataDisp", "max", "text", "max: ");
        row("dataDisp", "min", "text", "min: ");
        row("display", "", "windowTitle", "display");
        row("AddDialog", "", "windowTitle", "Pelvora: Add transmitter");
        // The logo label shows a picture, which dialogButtons() checks, so its text has to stay
        // empty.
        row("AddDialog", "Logo", "text", "");
        row("AddDialog", "label", "text", "Add a new J transmitter");
        row("AddDialog", "idLabel", "text", "Add a new J transmitter with ID:");
        row("AddDialog", "used", "text", "ID used by: --");
        row("AddDialog", "nonBusMode", "text", "Autodetect");
        row("AddDialog", "SerialPortlabel", "text", "Serial port:");
        row("AddDialog", "scan", "text", "Update");
        row("AddDialog", "useV318A", "text", "Use V-328 A cable");
        row("ChMBIDdialog", "", "windowTitle", "Pelvora: Change MODBUS ID");
        row("ChMBIDdialog", "label", "text", "Change MODBUS ID");
        row("ChMBIDdialog", "itemStr", "text", "--");
        row("ChMBIDdialog", "idLabel", "text", "New MODBUS ID");
        row("ChMBIDdialog", "currIDlabel", "text", "Current MODBUS ID:");
        row("ChMBIDdialog", "currID", "text", "250");
        row("ChMBIDdialog", "status", "text", "ID used by: --");
        row("chModeDialog", "", "windowTitle", "Pelvora: Change mode");
        row("chModeDialog", "label", "text", "Change mode");
        row("chModeDialog", "modeLabel", "text", "Change to:");
        row("chModeDialog", "currModeLabel", "text", "Current Mode:");
        row("chModeDialog", "currMode", "text", "--");
        row("openFactoryDialog", "", "windowTitle", "Pelvora: Open Factory Setup");
        row("openFactoryDialog", "label", "text", "Open Factory Setup");
        row("openFactoryDialog", "loadDefLabel", "text", "Open Setup with:");
        row("openFactoryDialog", "currMode", "text", "--");
        row("Jui", "", "windowTitle", "Form");
        row("Jui", "total", "text", "Total: 0l");
        row("Jui", "showTotalizer", "text", "Show volume totalizer");
        row("Jui", "resetTotlaizer", "text", "Reset totalizer");
        row("Jui", "CH0showAlarmOFF", "text", "Show alarm OFF value");
        row("Jui", "PshowP2", "text", "Show pressure sensor P2");
        row("Jui", "PtimeFrameLabe", "text", "Time frame:");
        row("Jui", "groupBox_2", "title", "Output signals");
        row("Jui", "CH0lasAlarmLabel", "text", "Last alarm:");
        row("Jui", "TalarmOfflabel", "text", "Alarm OFF:");
        row("Jui", "DPAlarmON", "text", "--");
        row("info", "", "windowTitle", "info");
        row("info", "SNlabel", "text", "S/N:");
        row("info", "PstaticLabel", "text", "P range:");
        row("info", "addressLabel", "text", "Address:");
        row("info", "port", "text", "--");
        row("setup", "", "windowTitle", "setup");
        row("setup", "Tag_2", "text", "J - Plugin settings");
        row("setup", "logGroupBox_2", "title", "Data logger ");
        row("setup", "label_3", "text", "Select the transmitters you want to log from:");
        row("setup", "logDirLabel", "text", "Log directory:");
        row("setup", "logDirPath", "text", "--");
        row("setup", "chLogDir", "text", "Change directory");
        row("setup", "trTag", "text", "Settings");
        row("setup", "tagLabel", "text", "Custom tag:");
        row("setup", "RangeBox", "title", "Measurement range");
        row("setup", "QrangeLabel", "text", "Q range: 0 -");
        row("setup", "DPrangeLabel", "text", "DP range: 0 -");
        row("setup", "DropOutLabel", "text", "Drop out:");
        row("setup", "gasMode", "text", "");
        row("setup", "mAlable", "text", "4 mA @");
        row("setup", "filterLabel", "text", "Low pass filter:");
        row("setup", "zeroP1P2", "text", "Zero bar (g) for P1 and P2");
        row("setup", "P1P2toFactoryDefaults", "text", "Reset pressure sensors P1 and P2");
        row("setup", "AlarmBox", "title", "Alarm settings");
        row("setup", "alarmOnLabel", "text", "Alarm ON: ");
        row("setup", "CTP", "text", "Custom TP");
        row("setup", "alarmTypeLabel", "text", "Low Flow Alarm");
        row("setup", "note", "text", "NOTE: Not the Settings on Transmitter");
        row("setup", "cusomDefaults", "text", "Customized settings");
        row("setup", "factoryDefaults", "text", "Factory defaults");
    }

    // Reads the text through the property system, so one function covers window titles, group box
    // titles and label or button texts without casting to each widget class.
    void texts() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QString, expected);
        BuiltForm built = build(form);
        QObject* object = target(built.widget.get(), name);
        QVERIFY2(object, qPrintable(name));
        // A property the object does not have gives an invalid variant, which converts to an empty
        // string. Rows that expect an empty text therefore depend on the property name being
        // spelled correctly.
        QCOMPARE(object->property(property.constData()).toString(), expected);
    }

    void itemLists_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("items");
        // One list for the four time frame boxes, so they must offer the same 15 entries in the
        // same order. "1 day" sits at index 14, which retranslationKeepsCurrentItem_data() relies
        // on.
        const QStringList frames = {"10 s",   "30 s",   "1 min",  "2 min",  "5 min",
                                    "10 min", "20 min", "30 min", "40 min", "50 min",
                                    "1 h",    "2 h",    "5 h",    "10 h",   "1 day"};
        for (const char* box : {"CH0TimeFrame", "DPtimeFrame", "TtimeFrame", "PtimeFrame"})
            QTest::addRow("%s", box) << QString("Jui") << QString(box) << frames;
        QTest::addRow("filter") << QString("setup") << QString("filter")
                                << QStringList{"0 s",   "0.1 s", "0.2 s", "0.4 s", "0.8 s",
                                               "1.6 s", "3.2 s", "6.4 s", "12 s",  "26 s"};
        // The last four rows expect no entries: these boxes leave setupUi() empty, and whatever
        // they offer must be added afterwards.
        QTest::addRow("unit") << QString("dataDisp") << QString("unit") << QStringList();
        QTest::addRow("mode") << QString("chModeDialog") << QString("mode") << QStringList();
        QTest::addRow("loadDef") << QString("openFactoryDialog") << QString("loadDef") << QStringList();
        QTest::addRow("P1unit") << QString("setup") << QString("P1unit") << QStringList();
    }

    // Collects the entries by index and compares the whole list, so a missing, extra or swapped
    // entry fails.
    void itemLists() {
        QFETCH(QString, form);
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        BuiltForm built = build(form);
        auto* combo = built.widget->findChild<QComboBox*>(box);
        QVERIFY(combo);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        QCOMPARE(texts, items);
        // A QComboBox selects the first item added to it while it is empty, so a box with entries
        // starts at 0. One without entries has no current item and reports -1.
        QCOMPARE(combo->currentIndex(), items.isEmpty() ? -1 : 0);
    }

    // Checks the start state of the detailed display's tab widget: its size, the selected tab, the
    // order of the pages and the check boxes.
    void detailTabs() {
        BuiltForm built = build("Jui");
        auto* tabs = built.widget->findChild<QTabWidget*>("tabWidget");
        QVERIFY(tabs);
        // The widget is never shown, so no window system or parent layout has resized it and this
        // is the size setupUi() gave it.
        QCOMPARE(built.widget->size(), QSize(606, 419));
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList titles = {"Overview", "Flow rate", "Differential pressure", "Temperature",
                                    "Static pressures"};
        const QStringList pages = {"OVtab", "CH0tab", "DPtab", "Ttab", "Ptab"};
        // Page and title are compared at the same index, so a page that moves without its title
        // fails: index 1, for example, must hold CH0tab titled "Flow rate".
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
            QCOMPARE(tabs->tabText(i), titles[i]);
        }
        // Searches by type instead of by name, so a check box added to the form later is covered
        // too and has to start unchecked.
        for (QCheckBox* box : built.widget->findChildren<QCheckBox*>())
            QVERIFY(!box->isChecked());
    }

    // The detailed display inserts its frames and plots by these positions.
    void columnPositions_data() {
        // Each row lists a layout's items from index 0 upwards. Widgets and nested layouts appear
        // by object name and spacers as "spacer". An item added above "total" in CH0vl would move
        // it from index 1 to 2 and shift everything after it, so a change to the form must be
        // matched in the code that inserts by index.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("items");
        QTest::addRow("overview") << QString("verticalLayout_2") << QStringList{"OVgl", "spacer"};
        QTest::addRow("flow") << QString("CH0vl") << QStringList{"spacer",
                                                                 "total",
                                                                 "spacer",
                                                                 "CH0showMinMax",
                                                                 "horizontalLayout_5",
                                                                 "CH0showAlarmON",
                                                                 "CH0showAlarmOFF",
                                                                 "horizontalLayout",
                                                                 "spacer",
                                                                 "CH0outBox",
                                                                 "spacer"};
        // The two leading spacers are separate items at index 0 and 1, which puts DPshowMinMax at
        // index 2. Merging them would move every later position up by one.
        QTest::addRow("dp") << QString("DPvl")
                            << QStringList{"spacer",        "spacer",         "DPshowMinMax",
                                           "DPshowAlarmON", "DPshowAlarmOFF", "horizontalLayout_2",
                                           "spacer",        "DPoutBox",       "spacer"};
        QTest::addRow("temperature") << QString("Tvl")
                                     << QStringList{"spacer", "spacer",   "TshowMinMax", "horizontalLayout_3",
                                                    "spacer", "groupBox", "spacer"};
        QTest::addRow("pressure") << QString("Pvl")
                                  << QStringList{"spacer", "PshowP1",     "PshowP2",
                                                 "spacer", "PshowMinMax", "horizontalLayout_4",
                                                 "spacer", "groupBox_2",  "spacer"};
        // The flow page's outer layout holds the column as its single item, a nested layout and
        // not a widget.
        QTest::addRow("flow page") << QString("ch0hl") << QStringList{"CH0vl"};
        QTest::addRow("miniView") << QString("miniViewVL") << QStringList{"spacer"};
        // This column has to start with no items at all, not even a spacer.
        QTest::addRow("detailedView") << QString("detailedViewVL") << QStringList();
    }

    // Walks the layout by index and turns each item into a name, then compares the result with the
    // row, so order and count are checked together.
    void columnPositions() {
        QFETCH(QString, column);
        QFETCH(QStringList, items);
        // The form is derived from the column name: "miniViewVL" and "detailedViewVL" end in
        // "ViewVL" and belong to display, and the others, such as "CH0vl", belong to Jui. The
        // match is case-sensitive, so a new row for display must have a column name with this
        // ending.
        BuiltForm built = build(column.endsWith("ViewVL") ? "display" : "Jui");
        auto* layout = built.widget->findChild<QLayout*>(column);
        QVERIFY(layout);
        QStringList found;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            // A layout item is a spacer, a widget or a nested layout, and the accessors for the
            // other kinds return null. Once the first two are ruled out, layout() can be used
            // without a check.
            if (item->spacerItem())
                found << "spacer";
            else if (item->widget())
                found << item->widget()->objectName();
            else
                found << item->layout()->objectName();
        }
        QCOMPARE(found, items);
    }

    // The two ID boxes differ on purpose in the table: AddDialog accepts 1 to 250 and starts at
    // 250, while ChMBIDdialog accepts 1 to 149 and starts at 1.
    void spinBoxes_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addRow("add") << QString("AddDialog") << 1 << 250 << 250;
        QTest::addRow("change address") << QString("ChMBIDdialog") << 1 << 149 << 1;
    }

    // Checks the limits as stored and then by use. The start value has to be compared before the
    // setValue() calls below overwrite it.
    void spinBoxes() {
        QFETCH(QString, form);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        BuiltForm built = build(form);
        auto* id = built.widget->findChild<QSpinBox*>("id");
        QVERIFY(id);
        QCOMPARE(id->minimum(), minimum);
        QCOMPARE(id->maximum(), maximum);
        QCOMPARE(id->value(), value);
        // QSpinBox clamps a value outside its range instead of rejecting it: in AddDialog 251
        // becomes 250, and the 0 below becomes 1.
        id->setValue(maximum + 1);
        QCOMPARE(id->value(), maximum);
        id->setValue(0);
        QCOMPARE(id->value(), minimum);
    }

    void dialogButtons_data() {
        QTest::addColumn<QString>("form");
        for (const char* form : {"AddDialog", "ChMBIDdialog", "chModeDialog", "openFactoryDialog"})
            QTest::addRow("%s", form) << QString(form);
    }

    // The plug-in enables and disables the OK button as the first button of the box.
    void dialogButtons() {
        QFETCH(QString, form);
        BuiltForm built = build(form);
        auto* box = built.widget->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(box);
        // The flags must match exactly, so a third standard button would fail as well as a missing
        // one.
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Compares pointers: the button found by position has to be the same object as the one
        // found by its standard kind. If the order changed, code that takes the first button would
        // act on Cancel.
        QCOMPARE(box->buttons().first(), box->button(QDialogButtonBox::Ok));
        QVERIFY(box->buttons().first()->isEnabled());
        QVERIFY(!built.widget->windowIcon().isNull());
        auto* logo = built.widget->findChild<QLabel*>("Logo");
        // The null check comes first, so a missing label fails the test instead of crashing it.
        // Qt::ReturnByValue selects the overload that returns a QPixmap, which is null when the
        // label has no picture.
        QVERIFY(logo && !logo->pixmap(Qt::ReturnByValue).isNull());
    }

    // Each row names a widget with its text colour in the active and in the disabled state. Both
    // matter because setting a palette for one group leaves the other as it was.
    void colours_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("active");
        QTest::addColumn<QColor>("disabled");
        // Two greys are in use: the labels, buttons and captions below expect 120, 120, 120 when
        // disabled, while the LCD and the line on the setup page expect 161, 160, 159.
        const QColor red(225, 58, 62), black(0, 0, 0), grey(120, 120, 120), lightGrey(161, 160, 159);
        for (const char* form : {"AddDialog", "ChMBIDdialog", "chModeDialog", "openFactoryDialog"})
            QTest::addRow("%s/label", form) << QString(form) << QString("label") << red << grey;
        QTest::addRow("add used") << QString("AddDialog") << QString("used") << red << grey;
        QTest::addRow("add idLabel") << QString("AddDialog") << QString("idLabel") << black << grey;
        QTest::addRow("add scan") << QString("AddDialog") << QString("scan") << black << grey;
        QTest::addRow("add useV318A") << QString("AddDialog") << QString("useV318A") << black << grey;
        QTest::addRow("chid itemStr") << QString("ChMBIDdialog") << QString("itemStr") << red << grey;
        QTest::addRow("chid status") << QString("ChMBIDdialog") << QString("status") << red << grey;
        QTest::addRow("chid currID") << QString("ChMBIDdialog") << QString("currID") << black << grey;
        QTest::addRow("mode currMode") << QString("chModeDialog") << QString("currMode") << black << grey;
        QTest::addRow("factory caption")
            << QString("openFactoryDialog") << QString("loadDefLabel") << black << grey;
        QTest::addRow("setup header") << QString("setup") << QString("trTag") << red << grey;
        QTest::addRow("setup plugin header") << QString("setup") << QString("Tag_2") << red << grey;
        QTest::addRow("setup lcd") << QString("setup") << QString("QmaxDef") << red << lightGrey;
        QTest::addRow("setup line") << QString("setup") << QString("line") << red << lightGrey;
    }

    // Asks the palette for a colour by group and role, so the widget need not be shown or disabled
    // to check both states. The role is WindowText for each widget, including the push button
    // "scan".
    void colours() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QColor, active);
        QFETCH(QColor, disabled);
        BuiltForm built = build(form);
        auto* widget = built.widget->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->palette().color(QPalette::Active, QPalette::WindowText), active);
        QCOMPARE(widget->palette().color(QPalette::Disabled, QPalette::WindowText), disabled);
    }

    void whitePanels_data() {
        QTest::addColumn<QString>("form");
        for (const char* form : {"AddDialog", "ChMBIDdialog", "chModeDialog", "openFactoryDialog"})
            QTest::addRow("%s", form) << QString(form);
    }

    // Checks that the two header panels of each dialog are drawn as white boxes.
    void whitePanels() {
        QFETCH(QString, form);
        BuiltForm built = build(form);
        for (const QString& name : dialogHeader()) {
            auto* frame = built.widget->findChild<QFrame*>(name);
            QVERIFY(frame);
            // A child widget does not paint its own background by default. Without this flag the
            // white set in the palette would be stored but the panel would show whatever lies
            // behind it.
            QVERIFY(frame->autoFillBackground());
            QCOMPARE(frame->frameShape(), QFrame::Box);
            QCOMPARE(frame->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::white));
        }
        // The white belongs to the panels alone, so the dialog around them must not have the flag.
        QVERIFY(!built.widget->autoFillBackground());
    }

    // Checks the setup page as setupUi() leaves it, before any settings are loaded. The lookups
    // are dereferenced without a null check, so the names used here must stay among those that
    // objects_data() lists.
    void setupDefaults() {
        BuiltForm built = build("setup");
        QWidget* page = built.widget.get();
        QCOMPARE(page->size(), QSize(791, 1083));
        // The customized settings are the starting choice, and the factory defaults must not be
        // selected with them.
        QVERIFY(page->findChild<QRadioButton*>("cusomDefaults")->isChecked());
        QVERIFY(!page->findChild<QRadioButton*>("factoryDefaults")->isChecked());
        // None of the three is preselected, so there is no current choice among them until code or
        // the user makes one.
        for (const char* name : {"STP", "NTP", "CTP"})
            QVERIFY(!page->findChild<QRadioButton*>(name)->isChecked());
        auto* table = page->findChild<QTableWidget*>("logTable");
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->rowCount(), 0);
        // The first column has a header item with an empty text. The item itself must exist,
        // because horizontalHeaderItem() returns null for a column without one.
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString());
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Time interval"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Transmitter"));
        auto* qmax = page->findChild<QDoubleSpinBox*>("Qmax");
        // QDoubleSpinBox clamps to its maximum, which is 99.99 unless set, so without this limit a
        // larger flow value would be cut silently.
        QCOMPARE(qmax->maximum(), 1000000000.0);
        QCOMPARE(qmax->decimals(), 2);
        QVERIFY(!page->findChild<QToolButton*>("chLogDir")->icon().isNull());
    }

    // Qt 5 keeps a combo box's current item across retranslateUi: an open
    // setup page must not fall back to the "0 s" filter behind the user's back.
    void retranslationKeepsCurrentItem_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("swedish");
        // The indexes are not 0, so a box that falls back to its first entry is noticed. Index 5
        // of the filter list is "1.6 s", and the decimal comma in "1,6 s" shows that the entry was
        // translated in place.
        QTest::addRow("filter") << QString("setup") << QString("filter") << 5 << QString("1,6 s");
        QTest::addRow("CH0TimeFrame") << QString("Jui") << QString("CH0TimeFrame") << 14 << QString("1 dygn");
        QTest::addRow("PtimeFrame") << QString("Jui") << QString("PtimeFrame") << 14 << QString("1 dygn");
    }

    void retranslationKeepsCurrentItem() {
        QFETCH(QString, form);
        QFETCH(QString, box);
        QFETCH(int, index);
        QFETCH(QString, swedish);
        BuiltForm built = build(form);
        auto* combo = built.widget->findChild<QComboBox*>(box);
        QVERIFY(combo);
        // Selected before the spy is created, so this change is not counted among the signals
        // checked at the end.
        combo->setCurrentIndex(index);
        const int count = combo->count();
        // In Qt 5 this signal has an int and a QString overload, and qOverload picks the int one.
        QSignalSpy changes(combo, qOverload<int>(&QComboBox::currentIndexChanged));
        installSwedish();
        built.retranslate();
        QCOMPARE(combo->currentIndex(), index);
        // An equal count shows that retranslateUi() replaced the texts and did not append the
        // entries a second time.
        QCOMPARE(combo->count(), count);
        QCOMPARE(combo->currentText(), swedish);
        // The index alone is not enough: clearing and refilling the box and then restoring the
        // index would end at the same entry but emit changes on the way, and connected slots would
        // react as if the user had chosen something.
        QCOMPARE(changes.count(), 0);
    }

    // Samples from each of the nine forms. Both languages are listed because swedishTexts()
    // switches there and back.
    void swedishTexts_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("swedish");
        // fromUtf8() is needed for texts such as "Lägg till", whose literals hold UTF-8 bytes
        // beyond ASCII.
        auto row = [](const char* form, const char* name, const char* property, const char* en,
                      const char* sv) {
            QTest::addRow("%s/%s", form, name) << QString(form) << QString(name) << QByteArray(property)
                                               << QString::fromUtf8(en) << QString::fromUtf8(sv);
        };
        row("dataDisp", "dataBox", "title", "Title", "Rubrik");
        row("display", "", "windowTitle", "display", "visning");
        row("AddDialog", "scan", "text", "Update", "Uppdatera");
        row("AddDialog", "", "windowTitle", "Pelvora: Add transmitter", "Pelvora: Lägg till transmitter");
        row("ChMBIDdialog", "currIDlabel", "text", "Current MODBUS ID:", "Nuvarande MODBUS-ID:");
        row("chModeDialog", "modeLabel", "text", "Change to:", "Byt till:");
        row("openFactoryDialog", "label", "text", "Open Factory Setup", "Öppna fabriksinställning");
        row("Jui", "showTotalizer", "text", "Show volume totalizer", "Visa volymräknare");
        row("Jui", "CH0outBox", "title", "Output signals", "Utsignaler");
        row("info", "modeLabel", "text", "Mode:", "Läge:");
        row("setup", "trTag", "text", "Settings", "Inställningar");
        row("setup", "AlarmBox", "title", "Alarm settings", "Larminställningar");
    }

    // Checks the same object three times: in English after setupUi(), in Swedish after installing
    // the translator, and in English again after removing it. The form is not rebuilt in between,
    // as with a language change while it is open.
    void swedishTexts() {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QString, english);
        QFETCH(QString, swedish);
        BuiltForm built = build(form);
        QObject* object = target(built.widget.get(), name);
        QVERIFY(object);
        QCOMPARE(object->property(property).toString(), english);
        installSwedish();
        // Widgets keep the strings they were given, so the new language appears only when
        // retranslateUi() looks the texts up and sets them again.
        built.retranslate();
        QCOMPARE(object->property(property).toString(), swedish);
        // Removed here and not left to cleanup(), because the return to English is part of the
        // test. With no translator holding the text, the lookup returns the English source.
        QCoreApplication::removeTranslator(svTranslator.get());
        built.retranslate();
        QCOMPARE(object->property(property).toString(), english);
    }

    // The tabs translate under "Jui", the form's class; the flow tab's title is
    // set once and left to the detailed display.
    void detailTabsContext() {
        // Asks the translator directly, without a form. It returns an empty string for an unknown
        // pair of context and text, so these two lines show that "Overview" is stored under "Jui"
        // and not under "detailTabs".
        QVERIFY(!svTranslator->translate("Jui", "Overview").isEmpty());
        QVERIFY(svTranslator->translate("detailTabs", "Overview").isEmpty());
        BuiltForm built = build("Jui");
        installSwedish();
        built.retranslate();
        auto* tabs = built.widget->findChild<QTabWidget*>("tabWidget");
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("Översikt"));
        // Still English after retranslate(), while its neighbours have changed. If retranslateUi()
        // set this title too, it would overwrite the one the detailed display had put there.
        QCOMPARE(tabs->tabText(1), QString("Flow rate"));
        QCOMPARE(tabs->tabText(2), QString("Differenstryck"));
        QCOMPARE(tabs->tabText(4), QString("Statiska tryck"));
    }

    // Every text of the Swedish translation source reaches the compiled
    // file under its own context: a message that holds a second text loses
    // one of them.
    void everySwedishTextIsCompiled() {
        // Reads the XML source and not the compiled file, so the expected texts come from a place
        // that the compile step cannot have altered.
        QFile source(PELVORA_SOURCE_DIR "/plugins/j/views/translations/lang_sv_SE.ts");
        QVERIFY(source.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&source);
        QString context;
        QStringList texts;
        QStringList translations;
        int messages = 0;
        // Goes through the file once as a stream. A context's name comes before its messages, so
        // the last name read applies to each message until the next one. A message's texts are
        // collected between its start and end tags and checked at the end tag.
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("name")) {
                    // readElementText() reads up to and including the matching end tag, so the
                    // loop does not see that tag. A child element inside the text raises an error,
                    // which the check after the loop reports.
                    context = xml.readElementText();
                } else if (xml.name() == QLatin1String("message")) {
                    // Cleared at each start tag so that the counts checked at the end tag belong
                    // to this message alone.
                    texts.clear();
                    translations.clear();
                } else if (xml.name() == QLatin1String("source")) {
                    texts << xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    translations << xml.readElementText();
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("message")) {
                ++messages;
                // Exactly one source and one translation are required, which also makes index 0
                // valid on the next line. With two sources the failure message shows both, joined
                // by " | ".
                QVERIFY2(texts.size() == 1 && translations.size() == 1, qPrintable(texts.join(" | ")));
                // translate() takes UTF-8 C strings, and the temporary byte arrays live until the
                // comparison is done. Looking up with the message's own context catches a text
                // compiled under another one.
                QCOMPARE(svTranslator->translate(context.toUtf8(), texts[0].toUtf8()), translations[0]);
            }
        }
        // atEnd() is also true after a parse error, so a damaged file would end the loop quietly
        // and be checked only in part without this line.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // A file with no messages would pass the loop without a single comparison. The lower bound
        // rules that out while leaving room to add texts.
        QVERIFY(messages > 300);
    }

    // sharedWith holds the path of the host's or framework's copy on disk, or an empty string for
    // pictures that have no counterpart to compare with.
    void pictures_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("sharedWith");
        const QString host = PELVORA_SOURCE_DIR "/host/resources/Pixmaps/";
        const QString framework = PELVORA_SOURCE_DIR "/framework/resources/Pixmaps/";
        QTest::addRow("logo") << ":/Other/Pixmaps/logo.png" << QSize(56, 56) << host + "logo.png";
        QTest::addRow("appIcon") << ":/Other/Pixmaps/appIcon.png" << QSize(32, 32) << host + "appIcon.png";
        QTest::addRow("MenuSetup") << ":/Menu/Pixmaps/MenuSetup.png" << QSize(22, 22)
                                   << host + "MenuSetup.png";
        QTest::addRow("offline") << ":/Other/Pixmaps/offline.png" << QSize(16, 16)
                                 << framework + "offline.png";
        QTest::addRow("offline22") << ":/Other/Pixmaps/offline22.png" << QSize(22, 22)
                                   << framework + "offline22.png";
        for (const char* name : {"plus", "minus", "id", "MenuOpenFile", "MenuSave", "chMode"})
            QTest::addRow("%s", name)
                << QString(":/Menu/Pixmaps/%1.png").arg(name) << QSize(22, 22) << QString();
        // Each name gives two rows, one per size: "online" expects 16 by 16 pixels and "online22"
        // expects 22 by 22.
        for (const char* name : {"online", "alarm", "log", "cloud"}) {
            QTest::addRow("%s", name)
                << QString(":/Other/Pixmaps/%1.png").arg(name) << QSize(16, 16) << QString();
            QTest::addRow("%s22", name)
                << QString(":/Other/Pixmaps/") + name + "22.png" << QSize(22, 22) << QString();
        }
    }

    // A path the host also registers must carry the same picture, whichever
    // copy Qt finds first.
    void pictures() {
        QFETCH(QString, resource);
        QFETCH(QSize, size);
        QFETCH(QString, sharedWith);
        // A null pixmap means that the resource path is not registered or its data cannot be
        // decoded, so this covers both the registration and the file.
        QPixmap pixmap(resource);
        QVERIFY2(!pixmap.isNull(), qPrintable(resource));
        QCOMPARE(pixmap.size(), size);
        if (sharedWith.isEmpty()) return;
        // QFile opens resource paths like ordinary files, so the built-in copy and the one on disk
        // are read in the same way.
        QFile ours(resource), theirs(sharedWith);
        QVERIFY(ours.open(QIODevice::ReadOnly));
        QVERIFY2(theirs.open(QIODevice::ReadOnly), qPrintable(sharedWith));
        // Compares the file bytes, not the pixels. A copy saved again with other compression fails
        // even if it looks the same, so replace both copies with the same file.
        QCOMPARE(ours.readAll(), theirs.readAll());
    }
};

// TestJForms has Q_OBJECT but is defined in a .cpp file, so its moc output is included at the end,
// after the class is complete. Qt Test finds the slots through that meta-object.
PELVORA_TEST_MAIN_GUI(TestJForms)
#include "tst_jforms.moc"
