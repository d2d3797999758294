// The transmitter's setup page in a real host window, for views that are
// never started and whose blocks the test sets: the page by mode and type,
// the edits against the working copy, the factory view, whose copy and
// whose waiting settings they are, the refresh tick, Save and Discard, and
// the unit choices of views that are not selected.

#include "cj3plugin.h"
#include "cj3ui.h"
#include "cmainwindow.h"
#include "derivedvalues.h"
#include "devicefixture.h"
#include "filequestion.h"
#include "jforms.h"
#include "lockholder.h"
#include "setuppage.h"
#include "testmain.h"
#include "transmittersettings.h"
#include "ui_setup.h"
#include "units.h"
#include "userprompt.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLCDNumber>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct sPopup {
    int icon;
    QString title;
    QString text;
};

QMessageBox::StandardButton promptAnswer = QMessageBox::Yes;
QStringList promptTexts;
QMessageBox::StandardButton answerPrompt(const userprompt::Request& request) {
    promptTexts << request.text;
    return promptAnswer;
}

// A transmitter of a 10 bar range, CH0 span 0..1, output 4..20 mA over that
// span, 100 l/min; in mode 1 the CH0 gain maps the span onto 0.5 bar.
const char* const baseCoefficients = "53=0.004 68=4 69=16 71=1.4142135 72=0.9 73=0.8 81=10 90=0 91=1 92=4 "
                                     "93=20 101=0.5 104=100 105=293.15 106=1.01325 110=100";

void setCoefficients(sTransmitterData& data, const QString& list) {
    for (const QString& item : list.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        setCoefficientValue(data, pair[0].toInt(), pair[1].toFloat());
    }
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b));
}

// Whether `lcd` shows "--": it looks as a display like it showing that does.
bool showsNoValue(QLCDNumber* lcd) {
    QLCDNumber reference;
    reference.setFrameStyle(lcd->frameStyle());
    reference.setSegmentStyle(lcd->segmentStyle());
    reference.setSmallDecimalPoint(lcd->smallDecimalPoint());
    reference.setPalette(lcd->palette());
    reference.setAutoFillBackground(lcd->autoFillBackground());
    reference.resize(lcd->size());
    reference.setDigitCount(lcd->digitCount());
    reference.display(QStringLiteral("--"));
    return lcd->grab().toImage() == reference.grab().toImage();
}

QStringList items(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

QString chosenFile;
QString answerFile(const filequestion::Request&) {
    return chosenFile;
}

// Ends the entry in `box` as the user does: "Enter", "focus out", "step up"
// (the arrow key), or "page hidden" (the page goes).
void endEntry(QDoubleSpinBox* box, const QString& end) {
    if (end == "Enter") {
        QTest::keyClick(box, Qt::Key_Enter);
    } else if (end == "step up") {
        QTest::keyClick(box, Qt::Key_Up);
    } else if (end == "page hidden") {
        box->window()->hide();
    } else {
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &leave);
    }
}

QStringList unitNames(const sUnit* units, int count, const QString& first = QString()) {
    QStringList names;
    if (!first.isNull()) names << first;
    for (int i = 0; i < count; ++i)
        names << units[i].name;
    return names;
}

} // namespace

class TestSetupPage : public QObject {
    Q_OBJECT

  public:
    TestSetupPage() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    const QLocale startLocale;
    std::unique_ptr<QTranslator> swedish;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<cJ3plugin> plugin;
    QVector<sPopup> popups;

    Ui_setup* ui() const { return plugin->uiSetup; }
    sTransmitterData& copy() const { return plugin->settingsCopy->settings.data; }
    QTreeWidget* tree() const { return host->get()->findChild<QTreeWidget*>("pluginTree"); }
    QDialogButtonBox* buttons() const {
        for (auto* box : host->get()->findChildren<QDialogButtonBox*>("buttonBox"))
            if (box->window() == host->get()) return box;
        return nullptr;
    }
    int rangeMessages() const {
        int count = 0;
        for (const sPopup& p : popups)
            count += p.text == "Value out of range" && p.title == "Pelvora: Warning" && p.icon == 2;
        return count;
    }

    void make() {
        host = std::make_unique<HostWindow>();
        plugin = std::make_unique<cJ3plugin>(host->get(), "J");
        tree()->addTopLevelItem(plugin->treeItem);
        popups.clear();
        connect(host->get(), &cMainWindow::popupSignal, this,
                [this](int icon, QString title, QString text, int, int, int) {
                    popups.append({icon, title, text});
                });
    }

    // A view in the plug-in's list and tree, with its block as read from
    // the transmitter. Views start with the page in percent; `percent`
    // false shows the output points and levels in units.
    cJ3ui* addView(std::uint32_t serialNumber, std::uint8_t mode, std::uint8_t type,
                   const QString& coefficients = {}, bool percent = false, std::uint8_t address = 1) {
        auto* view = new cJ3ui(plugin.get(), host->get(), plugin->uiDisplay, plugin->uiInfo, plugin->uiSetup,
                               address, "/dev/ttyUSB0");
        view->settings.serialNumber = serialNumber;
        view->pcSettingsSerial = serialNumber;
        view->guiSettingsSerial = serialNumber;
        view->settings.address = address;
        sTransmitterData& data = view->settings.data;
        data.deviceClass = 5;
        data.group = 20;
        data.version = 0x0A05;
        data.type = type;
        data.lp_filter = 7;
        data.setMode(mode);
        setCoefficients(data, baseCoefficients);
        if (mode == MODE_DP) setCoefficientValue(data, 71, 2.0f);
        setCoefficients(data, coefficients);
        view->setUserTag(QString::asprintf("%06u", unsigned(serialNumber)));
        view->initialising = false;
        view->procMode = percent;
        plugin->transmitters.append(view);
        plugin->mkTreeItems();
        // The restore pass that the tree's rebuild asks for.
        QCoreApplication::processEvents();
        return view;
    }

    // As the host opens the setup of the selected transmitter.
    void open(cJ3ui* view) {
        plugin->pluginSetup->show();
        plugin->selectDevice(view->treeItem);
        plugin->enterSetup();
    }

    // The widgets of the page, by name, that are not hidden; sorted.
    QStringList shownAmong(const QStringList& names) const {
        QStringList visible;
        for (const QString& name : names) {
            auto* widget = plugin->pluginSetup->findChild<QWidget*>(name);
            if (widget && !widget->isHidden()) visible << name;
        }
        visible.sort();
        return visible;
    }
    static QStringList sorted(const QString& names) {
        QStringList list = names.split(' ');
        list.sort();
        return list;
    }

    static bool invoke(cJ3plugin* plugin, const char* slot, double value) {
        return QMetaObject::invokeMethod(plugin, slot, Q_ARG(double, value));
    }

    // The range that the output points and alarm levels are parts of: the
    // full scale in the DP mode, the flow range in the others (base units).
    double levelRange() const {
        return copy().mode() == MODE_DP ? double(derived::fullScale(copy()))
                                        : (copy().type != 0 ? coefficientValue(copy(), 110) : 100.0);
    }
    const sUnit& levelUnit(int entry) const {
        return copy().mode() == MODE_DP ? pressureUnit(entry - 1) : flowUnit(entry - 1);
    }
    double shownLevel(double base, int entry) const {
        return entry == 0 ? base / levelRange() * 100.0 : base * levelUnit(entry).factor;
    }

    // The user's keys typed over all of the box named `name`, on the page of
    // a new view; the box's value and the copy as they were before.
    struct sEntry {
        QDoubleSpinBox* box = nullptr;
        double before = 0;
        sTransmitterData copyBefore{};
    };
    // With `paste`, `typed` comes from the clipboard in one key (Ctrl+V).
    sEntry typeInBox(int mode, const QString& coefficients, const QString& name, const QString& typed,
                     bool paste = false) {
        make();
        open(addView(101, std::uint8_t(mode), 1, coefficients, false));
        sEntry entry;
        entry.box = plugin->pluginSetup->findChild<QDoubleSpinBox*>(name);
        if (!entry.box || !entry.box->isEnabled()) return {};
        entry.before = entry.box->value();
        entry.copyBefore = copy();
        popups.clear();
        entry.box->selectAll();
        if (paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(entry.box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(entry.box, typed);
        }
        return entry;
    }
    // The box shows its value of before and the copy is untouched.
    bool keptAsBefore(const sEntry& entry) const {
        return entry.box->value() == entry.before &&
               std::memcmp(&copy().coefficients, &entry.copyBefore.coefficients,
                           sizeof entry.copyBefore.coefficients) == 0;
    }

    // Each of the four "%"-first boxes names `entry` and shows the copy's
    // level in that unit (without `alarmLevels` only the output points);
    // empty when so, else what differs.
    QString levelsDiffer(int entry, bool alarmLevels = true) const {
        const sTransmitterData& data = copy();
        const double span = coefficientValue(data, 91) - coefficientValue(data, 90);
        const double range = levelRange();
        const struct {
            const QDoubleSpinBox* box;
            const QComboBox* unit;
            double fraction;
        } levels[] = {
            {ui()->mA4, ui()->mA4unit, derived::outputLowPoint(data)},
            {ui()->mA20, ui()->mA20unit, derived::outputHighPoint(data)},
            {ui()->AlarmON, ui()->alarmONunit,
             (coefficientValue(data, 72) - coefficientValue(data, 90)) / span},
            {ui()->alarmOFF, ui()->alarmOFFunit,
             (coefficientValue(data, 73) - coefficientValue(data, 90)) / span},
        };
        QStringList faults;
        for (const auto& level : levels) {
            if (!alarmLevels && (level.box == ui()->AlarmON || level.box == ui()->alarmOFF)) continue;
            const QString name = level.box->objectName();
            if (level.unit->currentIndex() != entry)
                faults << QString("%1 names \"%2\", not entry %3")
                              .arg(name, level.unit->currentText())
                              .arg(entry);
            const double expected = shownLevel(level.fraction * range, entry);
            const double step = std::pow(10.0, -level.box->decimals());
            if (std::fabs(level.box->value() - expected) > step / 2 + 1e-6 * std::fabs(expected))
                faults << QString("%1 shows %2 %3, the level is %4")
                              .arg(name)
                              .arg(level.box->value())
                              .arg(level.unit->currentText())
                              .arg(expected);
        }
        return faults.join("; ");
    }

  private slots:
    void init() {
        promptAnswer = QMessageBox::Yes;
        promptTexts.clear();
        userprompt::setAnswerer(&answerPrompt);
        QSettings("Varnholt", "Pelvora J plugin").clear();
    }
    void cleanup() {
        plugin.reset();
        host.reset();
        userprompt::setAnswerer(nullptr);
        if (swedish) QCoreApplication::removeTranslator(swedish.get());
        swedish.reset();
        QLocale::setDefault(startLocale);
    }

    // A settings file's values are held against the boxes that would show
    // them, as the page fills them, in the units it shows: a value past a
    // limit by single-precision rounding is taken, one that the box would
    // show past it is not; a box the page does not show for the
    // transmitter's type and mode takes no part.
    void fileValuesAgainstTheBoxes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("refused"); // "|" between the lines
        QTest::newRow("flow, as read") << 5 << 1 << "" << false << "";
        QTest::newRow("flow, as read, in percent") << 5 << 1 << "" << true << "";
        QTest::newRow("20 mA a float step past the range") << 5 << 1 << "69=15.999999" << false << "";
        QTest::newRow("20 mA a float step past 100 %") << 5 << 1 << "69=15.999999" << true << "";
        QTest::newRow("20 mA at 100.1 %") << 5 << 1 << "69=15.984016" << true << "20 mA: out of range";
        QTest::newRow("4 mA a float step below 0 %") << 5 << 1 << "68=4.000001" << true << "";
        QTest::newRow("4 mA at -0.1 %") << 5 << 1 << "68=4.016" << true << "4 mA: out of range";
        QTest::newRow("alarm ON at the range's end") << 5 << 1 << "72=1" << false << "";
        QTest::newRow("alarm OFF at -0.1 l/min")
            << 5 << 1 << "73=-0.001" << false << "Alarm OFF: out of range";
        QTest::newRow("maximum flow at the box's maximum") << 5 << 1 << "110=1e9 104=1e9" << false << "";
        QTest::newRow("maximum flow past it") << 5 << 1 << "110=1.1e9" << false << "Q range: out of range";
        QTest::newRow("maximum flow infinite, in percent")
            << 5 << 1 << "110=inf" << true << "Q range: not a number";
        // Each level in l/min is a part of it.
        QTest::newRow("maximum flow infinite, in l/min")
            << 5 << 1 << "110=inf" << false
            << "Q range: not a number|4 mA: not a number|20 mA: not a number|Alarm ON: not a number|Alarm "
               "OFF: not "
               "a number";
        QTest::newRow("DP range past the maximum pressure")
            << 5 << 1 << "71=0.3" << false << "DP range: out of range";
        QTest::newRow("drop-out at the maximum pressure") << 5 << 1 << "53=10" << false << "";
        QTest::newRow("drop-out past it") << 5 << 1 << "53=10.1" << false << "Drop out: out of range";
        // The maximum pressure is the DP range's and drop-out's limit: no
        // larger than the page's largest box takes; those two are not held
        // against one that is not.
        QTest::newRow("no maximum pressure") << 5 << 1 << "81=nan" << false << "Max pressure: not a number";
        QTest::newRow("maximum pressure infinite")
            << 5 << 1 << "81=inf" << false << "Max pressure: not a number";
        QTest::newRow("maximum pressure 3e38")
            << 1 << 1 << "81=3e38" << false << "Max pressure: out of range";
        QTest::newRow("maximum pressure past the largest box")
            << 5 << 1 << "81=1.1e9" << false << "Max pressure: out of range";
        QTest::newRow("maximum pressure at the largest box") << 5 << 1 << "81=1e9" << false << "";
        QTest::newRow("maximum pressure below 0")
            << 5 << 1 << "81=-1" << false << "Max pressure: out of range";
        // What Save sends and no box shows: the DP range (101) as the box
        // shows it, within its rounding, in every mode.
        const QString dpRange = "Coeff 101 (coefficient 101): does not match DP range";
        QTest::newRow("DP range coefficient off the range shown") << 5 << 1 << "101=0.7" << false << dpRange;
        QTest::newRow("DP range coefficient within the box's rounding")
            << 5 << 1 << "101=0.5004" << false << "";
        QTest::newRow("DP range coefficient past the box's rounding")
            << 5 << 1 << "101=0.5006" << false << dpRange;
        QTest::newRow("DP mode, DP range coefficient off") << 1 << 1 << "101=0.25" << false << dpRange;
        QTest::newRow("gas, DP range coefficient off") << 12 << 3 << "101=5" << false << dpRange;
        QTest::newRow("DP range coefficient of a tiny range")
            << 5 << 1 << "71=250 101=0.000016" << false << "";
        QTest::newRow("DP range coefficient of a tiny range, off")
            << 5 << 1 << "71=250 101=0.000022" << false << dpRange;
        // The maximum flow's copy (104) as the Q range shows it.
        QTest::newRow("maximum flow copy off the Q range")
            << 5 << 1 << "104=150" << false << "Coeff 104 (coefficient 104): does not match Q range";
        QTest::newRow("maximum flow copy within the box's rounding")
            << 5 << 1 << "110=123.456 104=123.47" << false << "";
        // Without the box: what a box of the page for them takes.
        QTest::newRow("DP mode, maximum flow in the Q range's box")
            << 1 << 1 << "110=250 104=150" << false << "";
        QTest::newRow("DP mode, maximum flow below 0")
            << 1 << 1 << "110=-5" << false << "Maximum flow rate (l/min) (coefficient 110): out of range";
        QTest::newRow("DP mode, maximum flow copy past the largest box")
            << 1 << 1 << "104=2e9" << false << "Coeff 104 (coefficient 104): out of range";
        QTest::newRow("type 0, maximum flow below 0, CH0 gain below 0")
            << 5 << 0 << "110=-5 71=-1" << false
            << "Maximum flow rate (l/min) (coefficient 110): out of range";
        QTest::newRow("type 0, DP range past the maximum pressure")
            << 5 << 0 << "101=11" << false << "Coeff 101 (coefficient 101): out of range";
        // An alarm level no box shows, or its copy: a level on the CH0 span,
        // or in the gas modes a reference pressure (72, 106) or
        // temperature (73, 105).
        QTest::newRow("type 2 in flow mode, alarm levels on the span")
            << 5 << 2 << "72=0.5 73=0" << false << "";
        QTest::newRow("type 2 in flow mode, alarm levels of a gas mode")
            << 5 << 2 << "72=1.01325 73=293.15" << false << "";
        QTest::newRow("type 2 in flow mode, alarm OFF neither")
            << 5 << 2 << "72=5 73=-5" << false << "SW1 Off / Tc (grad K) (coefficient 073): out of range";
        QTest::newRow("type 3 in DP mode, alarm ON far beyond")
            << 1 << 3 << "72=1e30" << false << "SW1 On / Pc (bar) (coefficient 072): out of range";
        QTest::newRow("flow, alarm OFF copy neither")
            << 5 << 1 << "106=-0.5" << false << "Pc (bar) (coefficient 106): out of range";
        QTest::newRow("flow, alarm ON copy a temperature past 80 degrees Celsius")
            << 5 << 1 << "105=400" << false << "Tc (grad K) (coefficient 105): out of range";
        QTest::newRow("gas, alarm levels on the span") << 6 << 1 << "72=0.3 73=0.7" << false << "";
        QTest::newRow("gas, alarm OFF level neither")
            << 6 << 1 << "73=2" << false << "SW1 Off / Tc (grad K) (coefficient 073): out of range";
        QTest::newRow("DP mode, alarm ON past the range")
            << 1 << 1 << "72=1.5" << false << "Alarm ON: out of range";
        QTest::newRow("type 0 has no ranges") << 5 << 0 << "110=250 71=-1" << false << "";
        QTest::newRow("gas, reference at -10 degrees Celsius") << 6 << 1 << "105=263.15" << false << "";
        QTest::newRow("gas, reference at -10.1 degrees Celsius")
            << 6 << 1 << "105=263.05" << false << "Temperature: out of range";
        QTest::newRow("gas, reference pressure below 0")
            << 12 << 3 << "106=-1" << false << "Absolute Pressure: out of range";
        // A group-20 transmitter reads and writes all of these: a file's
        // value that no box would take is refused, also where a group that
        // never reads it holds no other (see fileValuesOfAShortReadSchedule).
        QTest::newRow("group 20, no CH0 gain") << 5 << 1 << "71=0" << false << "DP range: not a number";
        QTest::newRow("group 20, DP range no number")
            << 5 << 1 << "71=nan" << false << "DP range: not a number";
        QTest::newRow("group 20, gas, reference at 0 kelvin")
            << 12 << 3 << "105=0" << false << "Temperature: out of range";
    }
    void fileValuesAgainstTheBoxes() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, coefficients);
        QFETCH(bool, percent);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), std::uint8_t(type), coefficients, percent);
        const QStringList refused =
            setuppage::refusedValues(view->settings.data, setuppage::shownUnitsOf(*view), percent);
        QTEST(refused.join('|'), "refused");
    }

    // A group-24 transmitter's short read schedule leaves the DP and Q
    // ranges, the drop-out and the alarm levels unread, and its Save sends
    // the output points alone: a file saved from it holds for those boxes
    // what the page showed for it ("--" for a zero CH0 gain, a reference
    // temperature of 0 kelvin), and that is no reason to refuse it, nor is
    // a range past its box: no value of them is the transmitter's, none is
    // shown or sent. What Save sends still is.
    void fileValuesOfAShortReadSchedule_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("refused"); // "|" between the lines
        const QString unread = "53=0 71=0 72=0 73=0 101=0 104=0 105=0 106=0 110=0 ";
        QTest::newRow("flow, as read") << 5 << 1 << unread << true << "";
        QTest::newRow("flow, as read, in l/min") << 5 << 1 << unread << false << "";
        QTest::newRow("DP, as read, in bar") << 1 << 1 << unread << false << "";
        QTest::newRow("gas, as read") << 12 << 3 << unread << true << "";
        QTest::newRow("DP range no number") << 5 << 2 << "71=nan" << false << "";
        QTest::newRow("Q range no number, in l/min") << 5 << 1 << "110=nan 104=nan" << false << "";
        QTest::newRow("drop-out and alarm levels past any box")
            << 5 << 1 << "53=1e30 72=-1e30 73=inf" << false << "";
        QTest::newRow("Q range past its box") << 5 << 1 << unread + "110=2e9" << false << "";
        QTest::newRow("DP range past the maximum pressure") << 5 << 1 << "71=0.3" << false << "";
        QTest::newRow("maximum pressure infinite")
            << 5 << 1 << unread + "81=inf" << false << "Max pressure: not a number";
        QTest::newRow("output gain no number")
            << 5 << 1 << unread + "69=nan" << true << "4 mA: not a number|20 mA: not a number";
        QTest::newRow("20 mA at twice the span, the Q range unread")
            << 5 << 1 << unread + "69=8" << false << "20 mA: out of range";
        QTest::newRow("DP, 4 mA below the span, the DP range unread")
            << 1 << 1 << unread + "68=4.5" << false << "4 mA: out of range";
    }
    void fileValuesOfAShortReadSchedule() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, coefficients);
        QFETCH(bool, percent);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), std::uint8_t(type), coefficients, percent);
        view->settings.data.group = 24;
        const QStringList refused =
            setuppage::refusedValues(view->settings.data, setuppage::shownUnitsOf(*view), percent);
        QTEST(refused.join('|'), "refused");
    }

    // The page by mode and type: unit boxes, alarm box texts, the buttons'
    // texts, what the editable view shows, ranges and decimals.
    void pageByModeAndType_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<QString>("alarmUnits"); // "%", "% pressure", "% flow", "gas"
        QTest::addColumn<QString>("alarmTitle");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("outputTop");
        QTest::addColumn<int>("dropOutDecimals");
        const QString none = "previous";
        const QString alarm = "Alarm settings";
        const QString gas = "Calc. coefficients";
        QTest::newRow("DP, type 0") << 1 << 0 << false << ""
                                    << "% pressure" << alarm << "dropOut mA4 mA20" << 10.0 << 3;
        QTest::newRow("DP, type 1")
            << 1 << 1 << false << ""
            << "% pressure" << alarm
            << "DPmax dropOut mA4 mA20 AlarmON alarmOFF AlarmBox P1P2toFactoryDefaults "
               "filter"
            << 0.5 << 3;
        QTest::newRow("DP, type 2, percent")
            << 1 << 2 << true << ""
            << "%" << none << "DPmax dropOut mA4 mA20 AlarmON alarmOFF P1P2toFactoryDefaults filter" << 100.0
            << 3;
        QTest::newRow("DP, type 3") << 1 << 3 << false << ""
                                    << "%" << none
                                    << "DPmax dropOut mA4 mA20 AlarmON alarmOFF P1P2toFactoryDefaults filter"
                                    << 0.5 << 3;
        QTest::newRow("flow, type 0") << 5 << 0 << false << ""
                                      << "%" << none << "dropOut mA4 mA20" << 100.0 << 3;
        QTest::newRow("flow, type 1") << 5 << 1 << false << ""
                                      << "% flow" << alarm
                                      << "Qmax DPmax dropOut mA4 mA20 AlarmON alarmOFF AlarmBox "
                                         "P1P2toFactoryDefaults QrangeLabel filter"
                                      << 100.0 << 3;
        QTest::newRow("flow, type 2, tiny drop-out")
            << 5 << 2 << false << "53=0.00004 110=250"
            << "%" << none
            << "Qmax DPmax dropOut mA4 mA20 AlarmON alarmOFF P1P2toFactoryDefaults QrangeLabel filter"
            << 250.0 << 5;
        QTest::newRow("gas abs, type 2") << 6 << 2 << false << ""
                                         << "gas" << gas
                                         << "Qmax DPmax dropOut mA4 mA20 AlarmON alarmOFF AlarmBox "
                                            "P1P2toFactoryDefaults QrangeLabel filter"
                                         << 100.0 << 3;
        QTest::newRow("gas norm, type 2, percent")
            << 12 << 2 << true << ""
            << "gas" << gas
            << "Qmax DPmax dropOut mA4 mA20 AlarmON alarmOFF P1P2toFactoryDefaults QrangeLabel filter"
            << 100.0 << 3;
        QTest::newRow("gas norm, type 3") << 12 << 3 << false << ""
                                          << "gas" << gas
                                          << "Qmax DPmax dropOut mA4 mA20 AlarmON alarmOFF AlarmBox "
                                             "P1P2toFactoryDefaults QrangeLabel filter"
                                          << 100.0 << 3;
        QTest::newRow("gas norm, type 0")
            << 12 << 0 << false << ""
            << "gas" << gas << "dropOut mA4 mA20 AlarmON alarmOFF" << 100.0 << 3;
    }
    void pageByModeAndType() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(bool, percent);
        QFETCH(QString, coefficients);
        QFETCH(QString, alarmUnits);
        QFETCH(QString, alarmTitle);
        QFETCH(QString, shown);
        QFETCH(double, outputTop);
        QFETCH(int, dropOutDecimals);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), std::uint8_t(type), coefficients, percent);
        ui()->AlarmBox->setTitle("previous");
        open(view);

        const bool gasMode = mode == 6 || mode == 12;
        const QStringList outputUnits = mode == 1 ? unitNames(pressureUnits, PRESSURE_UNIT_COUNT, "%")
                                                  : unitNames(flowUnits, FLOW_UNIT_COUNT, "%");
        QCOMPARE(items(ui()->mA4unit), outputUnits);
        QCOMPARE(items(ui()->mA20unit), outputUnits);
        QStringList on = {"%"};
        QStringList off = {"%"};
        if (alarmUnits == "% pressure") on = off = unitNames(pressureUnits, PRESSURE_UNIT_COUNT, "%");
        if (alarmUnits == "% flow") on = off = unitNames(flowUnits, FLOW_UNIT_COUNT, "%");
        if (alarmUnits == "gas") {
            on = unitNames(pressureUnits, PRESSURE_UNIT_COUNT);
            off = unitNames(temperatureUnits, TEMPERATURE_UNIT_COUNT);
        }
        QCOMPARE(items(ui()->alarmONunit), on);
        QCOMPARE(items(ui()->alarmOFFunit), off);
        QCOMPARE(ui()->AlarmBox->title(), alarmTitle);
        if (gasMode) {
            QCOMPARE(ui()->alarmOnLabel->text(), QString("Absolute Pressure:"));
            QCOMPARE(ui()->alarmOffLabel->text(), QString("Temperature:"));
        } else if (alarmTitle == "Alarm settings") {
            QCOMPARE(ui()->alarmOnLabel->text(), QString("Alarm ON:"));
        }
        QCOMPARE(ui()->zeroP1P2->text(), gasMode ? QString("Set P1 and P2 to atmospheric pressure")
                                                 : QString("Zero bar (g) for P1 and P2"));
        QCOMPARE(ui()->P1P2toFactoryDefaults->text(), QString("Default values for P1 and P2"));

        QCOMPARE(shownAmong({"Qmax", "DPmax", "dropOut", "mA4", "mA20", "AlarmON", "alarmOFF", "AlarmBox",
                             "P1P2toFactoryDefaults", "QrangeLabel", "filter", "QmaxDef", "DPmaxDef",
                             "DropOutDef"}),
                 sorted(shown));

        // Output points: percent of the span, or the full scale in the unit.
        QCOMPARE(ui()->mA4->maximum(), outputTop);
        QCOMPARE(ui()->mA20->maximum(), outputTop);
        QVERIFY(near(ui()->mA20->value(), outputTop));
        const double fullScale = derived::fullScale(view->settings.data);
        QCOMPARE(ui()->DPmax->decimals(), fullScale < 10 ? 3 : 1);
        QVERIFY(near(ui()->DPmax->value(), fullScale));
        QCOMPARE(ui()->dropOut->decimals(), dropOutDecimals);
        if (!gasMode && type != 0 && type != 2 && !percent) {
            // In bar where the alarm unit boxes hold units; boxes that hold
            // only "%" show percent.
            const bool inBar = mode == 1 && alarmUnits != "%";
            QVERIFY(near(ui()->AlarmON->value(), inBar ? 0.45 : 90.0));
            QVERIFY(near(ui()->alarmOFF->value(), inBar ? 0.4 : 80.0));
        }
        if (mode != 1) QCOMPARE(ui()->Qmax->decimals(), 1);
        QCOMPARE(ui()->trTag->text(), "J 000101 - " + modeName(std::uint8_t(mode)) + " Settings:");
        QCOMPARE(ui()->filter->currentIndex(), type != 0 ? 7 : 0);
        QVERIFY(ui()->note->isHidden());
    }

    // The reference conditions of the gas modes come from 106 and 105.
    void referenceConditions_data() {
        QTest::addColumn<float>("pressure");    // bar
        QTest::addColumn<float>("temperature"); // kelvin
        QTest::addColumn<QString>("choice");
        QTest::addColumn<double>("shownCelsius");
        QTest::newRow("normal") << 1.01325f << 293.15f << "NTP" << 20.0;
        QTest::newRow("standard") << 1.01325f << 273.15f << "STP" << 0.0;
        QTest::newRow("1014 mbar") << 1.0136f << 293.15f << "CTP" << 20.0;
        QTest::newRow("own temperature") << 1.01325f << 300.0f << "CTP" << 26.85;
    }
    void referenceConditions() {
        QFETCH(float, pressure);
        QFETCH(float, temperature);
        QFETCH(QString, choice);
        QFETCH(double, shownCelsius);
        make();
        cJ3ui* view = addView(
            101, MODE_GAS_FLOW_NORM, 2,
            QString("106=%1 105=%2").arg(double(pressure), 0, 'g', 9).arg(double(temperature), 0, 'g', 9));
        plugin->selectDevice(view->treeItem);
        QRadioButton* checked = choice == "NTP" ? ui()->NTP : choice == "STP" ? ui()->STP : ui()->CTP;
        QVERIFY(checked->isChecked());
        QVERIFY(checked->isHidden());
        QVERIFY(std::fabs(ui()->alarmOFF->value() - shownCelsius) < 0.06);
        QCOMPARE(ui()->alarmOFF->isEnabled(), choice == "CTP");
        QCOMPARE(ui()->AlarmON->isEnabled(), choice == "CTP");
        QVERIFY(std::fabs(ui()->AlarmON->value() - pressure) < 0.001);
        QCOMPARE(ui()->alarmOFF->minimum(), -10.0);
        QCOMPARE(ui()->alarmOFF->maximum(), 80.0);
    }

    // Each slot against the working copy: what it accepts, what it refuses
    // with the range message, and that nothing else changes.
    void edits_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<int>("pressureUnit");
        QTest::addColumn<int>("temperatureUnit");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("changed"); // coefficient=value after the edit

        QTest::newRow("drop-out") << 5 << 2 << "" << false << 0 << 0 << "onDropOutChanged" << 0.01 << false
                                  << "53=0.01";
        QTest::newRow("drop-out in mbar")
            << 5 << 2 << "" << false << 1 << 0 << "onDropOutChanged" << 10.0 << false << "53=0.01";
        QTest::newRow("drop-out above full scale")
            << 5 << 2 << "" << false << 0 << 0 << "onDropOutChanged" << 0.6 << true << "";
        QTest::newRow("drop-out 0") << 1 << 1 << "" << false << 0 << 0 << "onDropOutChanged" << 0.0 << true
                                    << "";
        // The alarm levels keep their place in the range: their boxes show
        // them anew, and nothing the user did not enter is stored.
        QTest::newRow("DP range, DP mode") << 1 << 1 << "110=50" << false << 0 << 0 << "onDPmaxChanged"
                                           << 0.25 << false << "71=4 101=0.25 110=100";
        QTest::newRow("DP range 0 keeps 101")
            << 1 << 1 << "110=50" << false << 0 << 0 << "onDPmaxChanged" << 0.0 << true << "110=100";
        QTest::newRow("DP range, flow mode")
            << 5 << 2 << "" << false << 0 << 0 << "onDPmaxChanged" << 0.25 << false << "71=2 101=0.25";
        QTest::newRow("DP range in kPa, gas mode")
            << 12 << 3 << "" << false << 3 << 0 << "onDPmaxChanged" << 25.0 << false << "71=2 101=0.25";
        QTest::newRow("maximum flow") << 5 << 2 << "101=0.3 104=77" << false << 0 << 0 << "onQmaxChanged"
                                      << 200.0 << false << "110=200 104=200 101=0.5";
        QTest::newRow("maximum flow 0") << 5 << 2 << "101=0.3 104=77" << false << 0 << 0 << "onQmaxChanged"
                                        << 0.0 << true << "101=0.5 104=100";
        QTest::newRow("maximum flow, DP type 0")
            << 1 << 0 << "" << false << 0 << 0 << "onQmaxChanged" << 50.0 << false << "71=0.1 101=10";
        QTest::newRow("maximum flow without CH0 gain")
            << 5 << 2 << "71=0" << false << 0 << 0 << "onQmaxChanged" << 200.0 << true << "";
        QTest::newRow("4 mA in percent")
            << 5 << 2 << "68=-4 69=24" << true << 0 << 0 << "on4mAchanged" << 0.0 << false << "68=4 69=16";
        QTest::newRow("4 mA above 20 mA") << 5 << 1 << "68=20 69=-8" << true << 0 << 0 << "on4mAchanged"
                                          << 100.0 << false << "68=20 69=-16";
        QTest::newRow("4 mA equal to 20 mA")
            << 5 << 2 << "68=4 69=32" << true << 0 << 0 << "on4mAchanged" << 50.0 << true << "";
        QTest::newRow("4 mA in l/min")
            << 5 << 2 << "68=-4 69=24" << false << 0 << 0 << "on4mAchanged" << 0.0 << false << "68=4 69=16";
        QTest::newRow("4 mA in l/min without flow range")
            << 5 << 2 << "110=0" << false << 0 << 0 << "on4mAchanged" << 0.0 << true << "";
        QTest::newRow("20 mA in mbar, DP")
            << 1 << 1 << "68=4 69=32" << false << 1 << 0 << "on20mAchanged" << 500.0 << false << "68=4 69=16";
        QTest::newRow("alarm ON in l/min")
            << 5 << 1 << "" << false << 0 << 0 << "onAlarmONchanged" << 50.0 << false << "72=0.5 105=0.5";
        QTest::newRow("alarm ON above the CH0 minimum")
            << 5 << 1 << "90=0.2 91=1.2 72=0.5" << false << 0 << 0 << "onAlarmONchanged" << 50.0 << false
            << "72=0.7 105=0.7";
        QTest::newRow("alarm ON out of range")
            << 5 << 1 << "" << false << 0 << 0 << "onAlarmONchanged" << 20000.0 << true << "105=0.9";
        QTest::newRow("alarm OFF in percent, DP")
            << 1 << 1 << "" << true << 0 << 0 << "onAlarmOFFchanged" << 40.0 << false << "73=0.4 106=0.4";
        QTest::newRow("alarm OFF in bar, DP type 0")
            << 1 << 0 << "" << false << 0 << 0 << "onAlarmOFFchanged" << 5.0 << false << "73=0.5 106=0.5";
        QTest::newRow("reference pressure")
            << 6 << 2 << "" << false << 0 << 0 << "onAlarmONchanged" << 1.2 << false << "106=1.2 72=1.2";
        QTest::newRow("reference pressure in mbar")
            << 12 << 3 << "" << false << 1 << 0 << "onAlarmONchanged" << 1200.0 << false << "106=1.2 72=1.2";
        QTest::newRow("negative reference pressure")
            << 6 << 2 << "" << false << 0 << 0 << "onAlarmONchanged" << -1.0 << true << "72=1.01325";
        QTest::newRow("reference temperature")
            << 12 << 2 << "105=300" << false << 0 << 0 << "onAlarmOFFchanged" << 20.0 << false
            << "105=293.15 73=293.15";
        QTest::newRow("reference temperature in F")
            << 6 << 3 << "105=300" << false << 0 << 1 << "onAlarmOFFchanged" << 68.0 << false
            << "105=293.15 73=293.15";
        QTest::newRow("reference temperature below 0 K")
            << 6 << 2 << "" << false << 0 << 0 << "onAlarmOFFchanged" << -300.0 << true << "73=293.15";
    }
    void edits() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, coefficients);
        QFETCH(bool, percent);
        QFETCH(int, pressureUnit);
        QFETCH(int, temperatureUnit);
        QFETCH(QString, slot);
        QFETCH(double, value);
        QFETCH(bool, refused);
        QFETCH(QString, changed);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), std::uint8_t(type), coefficients, percent);
        view->pUnit = std::uint8_t(pressureUnit);
        view->tUnit = std::uint8_t(temperatureUnit);
        open(view);
        const sTransmitterData before = copy();
        const sTransmitterData own = view->settings.data;
        popups.clear();

        QVERIFY(invoke(plugin.get(), slot.toLatin1().constData(), value));

        QCOMPARE(rangeMessages(), refused ? 1 : 0);
        QMap<int, float> expected;
        for (const QString& item : changed.split(' ', Qt::SkipEmptyParts))
            expected[item.section('=', 0, 0).toInt()] = item.section('=', 1).toFloat();
        for (const sCoefficient& c : before.coefficients) {
            const float now = coefficientValue(copy(), c.number);
            const float wanted = expected.value(c.number, c.value);
            QVERIFY2(near(now, wanted) || (std::isnan(now) && std::isnan(wanted)),
                     qPrintable(QString("coefficient %1 is %2, not %3").arg(c.number).arg(now).arg(wanted)));
        }
        // The transmitter itself is not touched before Save.
        QCOMPARE(std::memcmp(&view->settings.data, &own, sizeof own), 0);
    }

    // An alarm level entered with the CH0 span starting above 0 reads back as
    // entered once saved and the page built again.
    void alarmLevelReadsBack() {
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 1, "90=0.2 91=1.2 72=0.5 73=0.4");
        open(view);
        QCOMPARE(ui()->alarmONunit->currentIndex(), 1);
        ui()->AlarmON->setValue(62.5);
        ui()->alarmOFF->setValue(37.5);
        QCOMPARE(rangeMessages(), 0);
        plugin->acceptSetup();
        QVERIFY(near(derived::alarmOnLevel(view->settings.data), 62.5));
        QVERIFY(near(derived::alarmOffLevel(view->settings.data), 37.5));
        plugin->mkSetupGui();
        QVERIFY(near(ui()->AlarmON->value(), 62.5));
        QVERIFY(near(ui()->alarmOFF->value(), 37.5));
    }

    // Each output point and alarm level shows in the unit its unit box
    // names, the four boxes name the unit chosen in one of them, and a value
    // typed is read in that unit: when the page is built again, after an
    // edit of the range and after a settings file is loaded. The ranges are
    // not 100, so that percent and a unit differ.
    void levelsInTheUnitShown_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<int>("entry"); // of the "%"-first unit boxes: 0 "%", k + 1 unit k
        QTest::addColumn<QString>("stage");
        const struct {
            const char* name;
            int mode;
            const char* coefficients; // flow range 150 l/min; full scale 2.5 bar
            QVector<int> entries;
            QStringList units;
        } modes[] = {
            {"Flow", MODE_FLOW, "110=150 104=150", {0, 1, 5}, {"%", "l/min", "m3/h"}},
            {"DP", MODE_DP, "71=0.4 101=2.5", {0, 1, 2}, {"%", "bar", "mbar"}},
        };
        for (const auto& mode : modes)
            for (int i = 0; i < mode.entries.size(); ++i)
                for (const char* stage : {"page build", "range edit", "file load"})
                    QTest::addRow("%s, %s, %s", mode.name, qPrintable(mode.units[i]), stage)
                        << mode.mode << QString(mode.coefficients) << mode.entries[i] << QString(stage);
    }
    void levelsInTheUnitShown() {
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        QFETCH(int, entry);
        QFETCH(QString, stage);
        make();
        // The test opens the page itself, as the host would.
        disconnect(host->get(), &cMainWindow::showPlgSetupSignal, host->get(), &cMainWindow::onPluginSetup);
        // A new view shows the levels in percent until a unit is chosen.
        cJ3ui* view = addView(101, std::uint8_t(mode), 1, coefficients, true);
        open(view);
        ui()->alarmONunit->setCurrentIndex(entry);
        QString differ = levelsDiffer(entry);
        QVERIFY2(differ.isEmpty(), qPrintable("chosen: " + differ));

        // Alarm ON at 4/5 of the range and OFF at 3/5, typed in the unit shown.
        ui()->AlarmON->setValue(shownLevel(levelRange() * 0.8, entry));
        ui()->alarmOFF->setValue(shownLevel(levelRange() * 0.6, entry));
        QCOMPARE(rangeMessages(), 0);
        QVERIFY(near(coefficientValue(copy(), 72), 0.8));
        QVERIFY(near(coefficientValue(copy(), 73), 0.6));
        plugin->acceptSetup();

        if (stage == "page build") {
            open(view);
            differ = levelsDiffer(entry);
            QVERIFY2(differ.isEmpty(), qPrintable("reopened: " + differ));
            // As when the transmitter's settings have been read again.
            plugin->mkSetupGui();
        } else if (stage == "range edit") {
            open(view);
            if (mode == MODE_DP)
                ui()->DPmax->setValue(5.0 * pressureUnit(view->pUnit).factor);
            else
                ui()->Qmax->setValue(200.0 * flowUnit(view->qUnit).factor);
            QCOMPARE(rangeMessages(), 0);
            QVERIFY(near(levelRange(), mode == MODE_DP ? 5.0 : 200.0));
            // The levels keep their place in the range.
            QVERIFY(near(coefficientValue(copy(), 72), 0.8));
        } else {
            QTemporaryDir files;
            chosenFile = files.filePath("levels.j");
            filequestion::setAnswerer(&answerFile);
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onSave2File"));
            open(view);
            ui()->AlarmON->setValue(shownLevel(levelRange() / 2, entry));
            plugin->acceptSetup();
            QVERIFY(near(coefficientValue(view->settings.data, 72), 0.5));
            QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onLoadfromFile"));
            filequestion::setAnswerer(nullptr);
            QCOMPARE(int(plugin->settingsPending), 1);
            open(view);
            QVERIFY(near(coefficientValue(copy(), 72), 0.8));
        }
        differ = levelsDiffer(entry);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));

        // A value typed now is read in the unit shown.
        ui()->AlarmON->setValue(shownLevel(levelRange() * 0.4, entry));
        QCOMPARE(rangeMessages(), 0);
        QVERIFY(near(coefficientValue(copy(), 72), 0.4));
    }

    // The factory view names "%" in the alarm unit boxes of the flow and DP
    // modes and shows the levels so, also when the units are applied again
    // or the pressure unit changes meanwhile; back in the editable view they
    // show in the unit chosen.
    void factoryViewShowsLevelsInPercent_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::newRow("Flow") << int(MODE_FLOW) << "110=150";
        QTest::newRow("DP") << int(MODE_DP) << "71=0.4";
    }
    void factoryViewShowsLevelsInPercent() {
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), 1, coefficients, false);
        open(view);
        QString differ = levelsDiffer(1);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
        ui()->factoryDefaults->setChecked(true);
        for (int step = 0; step < 3; ++step) {
            if (step == 1) plugin->addDevGui(nullptr);
            if (step == 2) ui()->P1unit->setCurrentIndex(1);
            QCOMPARE(ui()->alarmONunit->currentIndex(), 0);
            QCOMPARE(ui()->alarmOFFunit->currentIndex(), 0);
            QVERIFY(near(ui()->AlarmON->value(), 90.0));
            QVERIFY(near(ui()->alarmOFF->value(), 80.0));
        }
        QCOMPARE(int(view->pUnit), 1);
        ui()->cusomDefaults->setChecked(true);
        // In the DP mode the levels are pressures: now in mbar.
        differ = levelsDiffer(mode == MODE_DP ? 2 : 1);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // A switch of the unit box of any level between "%" and the main value's
    // unit shows every level as the copy holds it, not as the rounded text
    // of before says: Alarm ON at 2/3 of 150 l/min is 66.7 % and 100.0
    // l/min, not 100.1. The levels are chosen so that the text of before,
    // taken into the other unit, is off by more than half the last digit
    // shown (% to a unit with a range of 150 l/min or 2.5 bar, a unit to %
    // with one of 15 l/min or 0.015 bar). The copy does not change.
    void switchingTheUnitKeepsTheLevels_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<QString>("unitBox");
        QTest::addColumn<int>("from"); // entry of the "%"-first unit boxes: 0 "%", 1 the first unit
        QTest::addColumn<int>("to");
        // 4 mA at 4/9 of the span, 20 mA at 17/18, Alarm ON at 2/3, OFF at 5/9;
        // and 0.672, 0.952, 0.812, 0.732.
        const QString inThirds = "68=-10.222222 69=32 72=0.6666667 73=0.5555556";
        const QString inSteps = "68=-34.4 69=57.142857 72=0.812 73=0.732";
        const struct {
            const char* name;
            int mode;
            QString range;
            QStringList unitBoxes;
        } modes[] = {
            {"Flow", MODE_FLOW, "110=", {"mA4unit", "mA20unit", "alarmONunit", "alarmOFFunit"}},
            {"DP", MODE_DP, "71=", {"mA4unit", "mA20unit", "alarmONunit", "alarmOFFunit"}},
            {"Gas flow", MODE_GAS_FLOW_NORM, "110=", {"mA4unit", "mA20unit"}},
        };
        for (const auto& mode : modes) {
            const bool dp = mode.mode == MODE_DP;
            for (const QString& unitBox : mode.unitBoxes) {
                QTest::addRow("%s, %s, %% to unit", mode.name, qPrintable(unitBox))
                    << mode.mode << inThirds + " " + mode.range + (dp ? "0.4" : "150") << unitBox << 0 << 1;
                QTest::addRow("%s, %s, unit to %%", mode.name, qPrintable(unitBox))
                    << mode.mode << inSteps + " " + mode.range + (dp ? "66.666667" : "15") << unitBox << 1
                    << 0;
            }
        }
    }
    void switchingTheUnitKeepsTheLevels() {
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        QFETCH(QString, unitBox);
        QFETCH(int, from);
        QFETCH(int, to);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), 1, coefficients, from == 0);
        open(view);
        const bool alarmLevels = mode != MODE_GAS_FLOW_NORM;
        QString differ = levelsDiffer(from, alarmLevels);
        QVERIFY2(differ.isEmpty(), qPrintable("built: " + differ));
        const sTransmitterData before = copy();

        auto* box = plugin->pluginSetup->findChild<QComboBox*>(unitBox);
        QVERIFY(box);
        box->setCurrentIndex(to);
        differ = levelsDiffer(to, alarmLevels);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
        box->setCurrentIndex(from);
        differ = levelsDiffer(from, alarmLevels);
        QVERIFY2(differ.isEmpty(), qPrintable("back: " + differ));
        QCOMPARE(std::memcmp(&copy().coefficients, &before.coefficients, sizeof before.coefficients), 0);
        QCOMPARE(rangeMessages(), 0);
    }

    // An output point typed moves that point only: the other stays where the
    // copy has it, not where its box's rounded text says (20 mA at 17/18 of
    // 150 l/min shows as 94.4 % or 141.7 l/min).
    void editingOneOutputPointKeepsTheOther_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<bool>("at4mA");
        QTest::addColumn<double>("fraction"); // of the range, where the point goes
        const QString points = "68=-10.222222 69=32";
        QTest::newRow("Flow, 4 mA in %") << int(MODE_FLOW) << points + " 110=150" << true << true << 0.1;
        QTest::newRow("Flow, 20 mA in %") << int(MODE_FLOW) << points + " 110=150" << true << false << 0.9;
        QTest::newRow("Flow, 4 mA in l/min") << int(MODE_FLOW) << points + " 110=150" << false << true << 0.1;
        QTest::newRow("Flow, 20 mA in l/min")
            << int(MODE_FLOW) << points + " 110=150" << false << false << 0.9;
        QTest::newRow("DP, 4 mA in bar") << int(MODE_DP) << points + " 71=0.4" << false << true << 0.1;
    }
    void editingOneOutputPointKeepsTheOther() {
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        QFETCH(bool, percent);
        QFETCH(bool, at4mA);
        QFETCH(double, fraction);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), 1, coefficients, percent);
        open(view);
        const double otherBefore = at4mA ? derived::outputHighPoint(copy()) : derived::outputLowPoint(copy());

        const int entry = percent ? 0 : 1;
        (at4mA ? ui()->mA4 : ui()->mA20)->setValue(shownLevel(levelRange() * fraction, entry));

        QCOMPARE(rangeMessages(), 0);
        const double moved = at4mA ? derived::outputLowPoint(copy()) : derived::outputHighPoint(copy());
        const double other = at4mA ? derived::outputHighPoint(copy()) : derived::outputLowPoint(copy());
        QVERIFY2(near(moved, fraction), qPrintable(QString::number(moved, 'g', 9)));
        QVERIFY2(near(other, otherBefore),
                 qPrintable(QString("%1, was %2").arg(other, 0, 'g', 9).arg(otherBefore, 0, 'g', 9)));
        QString differ = levelsDiffer(entry);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }

    // A number typed outside a box's range is refused with the range message
    // when the entry ends: the box keeps its value and the copy is not
    // touched. Within the range the number is taken as typed.
    void typedValueOutsideTheRange_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter"); // else the focus leaves the box
        QTest::addColumn<bool>("refused");
        QTest::newRow("alarm ON 500 l/min, range 150") << "AlarmON" << 5 << "500" << true << true;
        QTest::newRow("alarm ON 100 l/min") << "AlarmON" << 5 << "100" << true << false;
        QTest::newRow("alarm OFF 151 l/min, focus out") << "alarmOFF" << 5 << "151" << false << true;
        QTest::newRow("Q range 99999999999") << "Qmax" << 5 << "99999999999" << true << true;
        QTest::newRow("Q range 99999999999, focus out") << "Qmax" << 5 << "99999999999" << false << true;
        QTest::newRow("Q range 120") << "Qmax" << 5 << "120" << false << false;
        QTest::newRow("20 mA at 1000 l/min") << "mA20" << 5 << "1000" << true << true;
        QTest::newRow("drop-out -1 bar") << "dropOut" << 5 << "-1" << true << true;
        QTest::newRow("DP range 11 bar, 10 bar sensor") << "DPmax" << 1 << "11" << true << true;
        QTest::newRow("alarm ON 3 bar, full scale 2.5") << "AlarmON" << 1 << "3" << true << true;
        QTest::newRow("reference temperature 90 C") << "alarmOFF" << 12 << "90" << true << true;
        QTest::newRow("reference temperature -20 C") << "alarmOFF" << 12 << "-20" << false << true;
        QTest::newRow("reference temperature 30 C") << "alarmOFF" << 12 << "30" << true << false;
    }
    void typedValueOutsideTheRange() {
        QFETCH(QString, box);
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(bool, refused);
        const sEntry entry = typeInBox(mode, "110=150 71=0.4 105=300", box, typed);
        QVERIFY(entry.box);
        // The box shows what was typed, not a cut of it.
        QCOMPARE(entry.box->cleanText(), typed);
        endEntry(entry.box, enter ? "Enter" : "focus out");

        QCOMPARE(rangeMessages(), refused ? 1 : 0);
        QCOMPARE(popups.size(), refused ? 1 : 0);
        if (refused)
            QVERIFY(keptAsBefore(entry));
        else
            QVERIFY(near(entry.box->value(), typed.toDouble()));
    }

    // A flow range typed in another unit is the range in l/min that the
    // unit defines, on the nearest float: 2.5 l/s is 150 l/min, not the
    // float below it that the rounded factor of l/s gives.
    void typedQRangeIsTheNearestFloat_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("expected"); // l/min
        QTest::newRow("2.5 l/s") << 1 << "2.5" << 150.0f;
        QTest::newRow("9300 l/h") << 2 << "9300" << 155.0f;
        QTest::newRow("9 m3/h") << 4 << "9" << 150.0f;
        QTest::newRow("39.6 USG/min") << 5 << "39.6" << float(39.6 * 3.785411784);
        QTest::newRow("5.3 CFM") << 7 << "5.3" << float(5.3 * 28.316846592);
    }
    void typedQRangeIsTheNearestFloat() {
        QFETCH(int, unit);
        QFETCH(QString, typed);
        QFETCH(float, expected);
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 1, "110=100");
        view->qUnit = static_cast<std::uint8_t>(unit);
        open(view);
        QCOMPARE(ui()->QmaxUnit->currentText(), flowUnit(unit).name);
        ui()->Qmax->selectAll();
        QTest::keyClicks(ui()->Qmax, typed);
        endEntry(ui()->Qmax, "Enter");
        QCOMPARE(rangeMessages(), 0);
        // Bit for bit: a float step apart is all this is about.
        const auto bits = [](float value) {
            std::uint32_t word;
            std::memcpy(&word, &value, sizeof word);
            return QString::asprintf("%.9g (0x%08x)", double(value), unsigned(word));
        };
        QCOMPARE(bits(coefficientValue(copy(), 110)), bits(expected));
    }

    // An entry the box refused a key of ("e", "o", a thousands separator, a
    // decimal point that is not the locale's, a decimal too many) is refused
    // as a whole when it ends, with the reason: the box keeps its value and
    // the copy is not touched, whatever is left of the text. So is a number
    // only begun ("-") and, also when an arrow ends the entry, a number
    // outside the range. When the page goes, the entry ends without a word.
    // Numbers as the locale writes them are taken, and so is an entry erased
    // and typed again.
    void typedEntryThatIsNotANumber_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<double>("taken");    // NaN: the box keeps its value
        const double kept = std::nan("");
        const QString notANumber = "Value is not a number";
        const QString outOfRange = "Value out of range";
        const struct {
            const char* name;
            const char* box;
            int mode;
            const char* language;
            const char* typed;
            const char* end;
            QString message;
            double taken;
        } rows[] = {
            {"Q range 1e9", "Qmax", 5, "en", "1e9", "Enter", notANumber, kept},
            {"Q range 1e9, focus out", "Qmax", 5, "en", "1e9", "focus out", notANumber, kept},
            {"Q range 1e9, arrow up", "Qmax", 5, "en", "1e9", "step up", notANumber, kept},
            {"Q range 1e9, page hidden", "Qmax", 5, "en", "1e9", "page hidden", "", kept},
            {"alarm ON 1o0", "AlarmON", 5, "en", "1o0", "Enter", notANumber, kept},
            {"alarm ON 1o0, focus out", "AlarmON", 5, "en", "1o0", "focus out", notANumber, kept},
            {"Q range 1,50", "Qmax", 5, "en", "1,50", "Enter", notANumber, kept},
            {"alarm ON 1,50, focus out", "AlarmON", 5, "en", "1,50", "focus out", notANumber, kept},
            {"alarm ON 100.25", "AlarmON", 5, "en", "100.25", "Enter", "Value has too many decimals", kept},
            {"Q range 1.5 in Swedish", "Qmax", 5, "sv", "1.5", "Enter", "Värdet är inte ett tal", kept},
            {"Q range 150", "Qmax", 5, "en", "150", "Enter", "", 150},
            {"Q range 1.5", "Qmax", 5, "en", "1.5", "focus out", "", 1.5},
            {"Q range 1,5 in Swedish", "Qmax", 5, "sv", "1,5", "Enter", "", 1.5},
            {"Q range 120, arrow up", "Qmax", 5, "en", "120", "step up", "", 121},
            {"Q range 1e erased, then 150", "Qmax", 5, "en", "1e\b150", "Enter", "", 150},
            {"Q range -", "Qmax", 5, "en", "-", "Enter", notANumber, kept},
            {"Q range -, arrow up", "Qmax", 5, "en", "-", "step up", notANumber, kept},
            {"reference temperature -, focus out", "alarmOFF", 12, "en", "-", "focus out", notANumber, kept},
            {"reference temperature -, arrow up", "alarmOFF", 12, "en", "-", "step up", notANumber, kept},
            {"Q range 99999999999, arrow up", "Qmax", 5, "en", "99999999999", "step up", outOfRange, kept},
            {"alarm ON 500 l/min, arrow up", "AlarmON", 5, "en", "500", "step up", outOfRange, kept},
            {"reference temperature 90 C, arrow up", "alarmOFF", 12, "en", "90", "step up", outOfRange, kept},
            {"reference temperature -5 C, arrow up", "alarmOFF", 12, "en", "-5", "step up", "", -4},
            {"reference temperature -5 C", "alarmOFF", 12, "en", "-5", "focus out", "", -5},
            {"reference temperature -5,5 C in Swedish", "alarmOFF", 12, "sv", "-5,5", "Enter", "", -5.5},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.box << row.mode << row.language << row.typed << row.end
                                    << row.message << row.taken;
    }
    void typedEntryThatIsNotANumber() {
        QFETCH(QString, box);
        QFETCH(int, mode);
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(QString, end);
        QFETCH(QString, message);
        QFETCH(double, taken);
        // The page's boxes take the locale of the program when they are made.
        if (language == "sv") {
            QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
            swedish = std::make_unique<QTranslator>();
            QVERIFY(swedish->load("lang_sv_SE", J_LANG_DIR));
            QVERIFY(QCoreApplication::installTranslator(swedish.get()));
        } else {
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        }
        const sEntry entry = typeInBox(mode, "110=150 105=300", box, typed);
        QVERIFY(entry.box);
        endEntry(entry.box, end);

        QStringList shown;
        for (const sPopup& p : popups)
            shown << p.text;
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList(message));
        if (!message.isEmpty()) QCOMPARE(popups[0].icon, 2);
        if (std::isnan(taken))
            QVERIFY2(keptAsBefore(entry), qPrintable(entry.box->text()));
        else
            QVERIFY2(near(entry.box->value(), taken), qPrintable(entry.box->text()));
    }

    // A blank typed or pasted into a number (a space or a no-break space,
    // whatever the locale's separators) is a refused key: the entry is
    // refused as a whole when it ends, not taken without the blank.
    void blankInANumber_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("end");
        const QString noBreak(QChar(0x00A0));
        for (const char* locale : {"C", "de_DE"}) {
            for (const QString& blank : {QString(" "), noBreak}) {
                const QString blankName = blank == noBreak ? "no-break space" : "space";
                for (bool paste : {false, true}) {
                    const QString how =
                        QString("%1, %2, %3").arg(locale, blankName, paste ? "pasted" : "typed");
                    QTest::newRow(qPrintable("Q range 1 5, " + how))
                        << "Qmax" << locale << "1" + blank + "5" << paste << "Enter";
                    QTest::newRow(qPrintable("alarm ON 4 5, " + how))
                        << "AlarmON" << locale << "4" + blank + "5" << paste << "focus out";
                }
            }
            QTest::newRow(qPrintable(QString("Q range 15 and a blank, %1, arrow up").arg(locale)))
                << "Qmax" << locale << "15 " << false << "step up";
            QTest::newRow(qPrintable(QString("alarm ON a blank, then 45, %1").arg(locale)))
                << "AlarmON" << locale << " 45" << false << "Enter";
        }
    }
    void blankInANumber() {
        QFETCH(QString, box);
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(QString, end);
        QLocale::setDefault(QLocale(locale));
        const sEntry entry = typeInBox(MODE_FLOW, "110=150", box, typed, paste);
        QVERIFY(entry.box);
        endEntry(entry.box, end);

        QStringList shown;
        for (const sPopup& p : popups)
            shown << p.text;
        QCOMPARE(shown, QStringList("Value is not a number"));
        QCOMPARE(popups[0].icon, 2);
        QVERIFY2(keptAsBefore(entry), qPrintable(entry.box->text()));
    }

    // An exponent is a refused key: these boxes never show one. A number
    // typed with one, also with the cursor moved back to put it in or
    // pasted, is refused as a whole when the entry ends: the box keeps the
    // value it shows, however few its decimals ("1e-1" in a box of none
    // would hold 0.1 and show "0") and however far its range goes.
    void exponentIsARefusedKey_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("coefficients");
        QTest::addColumn<int>("decimals"); // -1: as the page sets them
        QTest::addColumn<QString>("keys"); // "<" moves the cursor left
        QTest::addColumn<bool>("paste");
        QTest::newRow("Q range 1e-1, no decimals") << "Qmax" << 5 << "110=150" << 0 << "11<e-" << false;
        QTest::newRow("Q range 1e-5, one decimal") << "Qmax" << 5 << "110=150" << -1 << "15<e-" << false;
        QTest::newRow("Q range 1e-5 pasted") << "Qmax" << 5 << "110=150" << -1 << "1e-5" << true;
        QTest::newRow("DP range 1e30, maximum pressure infinite")
            << "DPmax" << 1 << "81=inf" << -1 << "130<<e" << false;
        QTest::newRow("DP range 1e30, maximum pressure 10 bar")
            << "DPmax" << 1 << "" << -1 << "130<<e" << false;
        QTest::newRow("DP range 1E-1 pasted") << "DPmax" << 5 << "" << -1 << "1E-1" << true;
        QTest::newRow("alarm ON 4e5") << "AlarmON" << 5 << "110=150" << -1 << "45<e" << false;
    }
    void exponentIsARefusedKey() {
        QFETCH(QString, box);
        QFETCH(int, mode);
        QFETCH(QString, coefficients);
        QFETCH(int, decimals);
        QFETCH(QString, keys);
        QFETCH(bool, paste);
        QLocale::setDefault(QLocale::c());
        make();
        open(addView(101, std::uint8_t(mode), 1, coefficients, false));
        auto* entry = plugin->pluginSetup->findChild<QDoubleSpinBox*>(box);
        QVERIFY(entry && entry->isEnabled());
        if (decimals >= 0) {
            const QSignalBlocker quiet(entry);
            entry->setDecimals(decimals);
        }
        const QString shownBefore = entry->text();
        const double before = entry->value();
        const sTransmitterData copyBefore = copy();
        popups.clear();
        entry->selectAll();
        if (paste) {
            QApplication::clipboard()->setText(keys);
            QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (const QChar key : keys) {
                if (key == '<')
                    QTest::keyClick(entry, Qt::Key_Left);
                else
                    QTest::keyClicks(entry, QString(key));
            }
        }
        QVERIFY2(!entry->text().contains('e', Qt::CaseInsensitive), qPrintable(entry->text()));
        endEntry(entry, "Enter");

        QStringList shown;
        for (const sPopup& p : popups)
            shown << p.text;
        QCOMPARE(shown, QStringList("Value is not a number"));
        QCOMPARE(entry->value(), before);
        QCOMPARE(entry->text(), shownBefore);
        QCOMPARE(std::memcmp(&copy().coefficients, &copyBefore.coefficients, sizeof copyBefore.coefficients),
                 0);
    }

    void filterChoice_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("stored");
        QTest::newRow("type 2") << 2 << 3 << 3;
        QTest::newRow("emptied box") << 2 << -1 << 7;
        QTest::newRow("index 10") << 1 << 10 << 7;
        QTest::newRow("type 0") << 0 << 3 << 7;
    }
    void filterChoice() {
        QFETCH(int, type);
        QFETCH(int, index);
        QFETCH(int, stored);
        make();
        cJ3ui* view = addView(101, MODE_FLOW, std::uint8_t(type));
        open(view);
        copy().lp_filter = 7;
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "onFilterChanged", Q_ARG(int, index)));
        QCOMPARE(int(copy().lp_filter), stored);
        QCOMPARE(int(view->settings.data.lp_filter), 7);
    }

    // The factory view shows the table's values and takes the filter and,
    // in the flow mode, the maximum flow into the copy; back in the editable
    // view the transmitter's filter and the box's flow return. A group-24
    // transmitter's Save sends no range, drop-out or maximum flow: the view
    // shows "--" for them, as the editable one does, and takes none.
    void factoryView_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("maxFlowShown"); // -1: not looked at; not a number: "--"
        const QString fullPage = "QmaxDef DPmaxDef DropOutDef mA4Def mA20Def AlarmON alarmOFF "
                                 "P1P2toFactoryDefaults filter";
        const double none = std::nan("");
        QTest::newRow("flow, type 1") << 20 << 5 << 1 << fullPage << 100.0;
        QTest::newRow("DP, type 1")
            << 20 << 1 << 1
            << "DPmaxDef DropOutDef mA4Def mA20Def AlarmON alarmOFF P1P2toFactoryDefaults "
               "filter"
            << -1.0;
        QTest::newRow("gas, type 2") << 20 << 6 << 2 << fullPage << 100.0;
        QTest::newRow("flow, type 0") << 20 << 5 << 0 << "DropOutDef mA4Def mA20Def" << -1.0;
        QTest::newRow("group 24, flow, type 1") << 24 << 5 << 1 << fullPage << none;
        QTest::newRow("group 24, gas, type 2") << 24 << 6 << 2 << fullPage << none;
    }
    void factoryView() {
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, shown);
        QFETCH(double, maxFlowShown);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), std::uint8_t(type), "81=25 110=150");
        view->settings.data.group = std::uint8_t(group);
        open(view);
        const bool sent = group == 20;
        host->out.clear();
        ui()->factoryDefaults->setChecked(true);
        QVERIFY(!ui()->cusomDefaults->isChecked());

        QCOMPARE(shownAmong({"Qmax", "DPmax", "dropOut", "mA4", "mA20", "AlarmON", "alarmOFF", "QmaxDef",
                             "DPmaxDef", "DropOutDef", "mA4Def", "mA20Def", "alarmOnDef",
                             "P1P2toFactoryDefaults", "filter"}),
                 sorted(shown));
        // Row 25 of the table, in mbar.
        if (sent) {
            QVERIFY(near(ui()->DPmaxDef->value(), 1250.0));
            QVERIFY(near(ui()->DropOutDef->value(), 10.0));
        } else {
            QVERIFY(showsNoValue(ui()->DPmaxDef));
            QVERIFY(showsNoValue(ui()->DropOutDef));
            QVERIFY(!showsNoValue(ui()->mA20Def));
        }
        QCOMPARE(ui()->Pmax->value(), 25000.0);
        QCOMPARE(ui()->mA20Def->value(), 100.0);
        QCOMPARE(ui()->DPunit->currentIndex(), 1);
        for (QComboBox* box :
             {ui()->PmaxUnit, ui()->DPunit, ui()->DropOutUnit, ui()->QmaxUnit, ui()->mA4unit})
            QVERIFY(!box->isEnabled());
        QCOMPARE(int(copy().lp_filter), type != 0 ? 5 : 7);
        QCOMPARE(ui()->filter->currentIndex(), type != 0 ? 5 : 0);
        if (std::isnan(maxFlowShown))
            QVERIFY(showsNoValue(ui()->QmaxDef));
        else if (maxFlowShown >= 0)
            QCOMPARE(ui()->QmaxDef->value(), maxFlowShown);
        if (mode == MODE_FLOW) QCOMPARE(coefficientValue(copy(), 110), sent ? 100.0f : 150.0f);

        ui()->cusomDefaults->setChecked(true);
        QVERIFY(!ui()->factoryDefaults->isChecked());
        QVERIFY(!ui()->dropOut->isHidden());
        QVERIFY(ui()->DropOutDef->isHidden());
        QVERIFY(ui()->DPunit->isEnabled());
        QCOMPARE(ui()->DPunit->currentIndex(), 0);
        QCOMPARE(int(copy().lp_filter), 7);
        if (mode == MODE_FLOW) {
            // The copy's own again, also where the page shows no maximum
            // flow (type 0: "100" in a hidden box).
            QCOMPARE(coefficientValue(copy(), 110), 150.0f);
            // 110 written twice: the table's, then the copy's own.
            QCOMPARE(host->out.text().count(QRegularExpression("J CPY: Set coefficient 110 to ")),
                     sent ? 2 : 0);
        }
    }

    // Settings that wait for transmitter A stay A's: B gets a page of its
    // own settings, its Save writes B's own block into B, and A takes the
    // waiting settings over when its page is built.
    void pendingSettingsStayWithTheirTransmitter() {
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2, "", false, 3);
        cJ3ui* b = addView(202, MODE_DP, 1, "53=0.002", false, 4);
        open(a);
        // A settings file's data for A.
        setCoefficientValue(copy(), 53, 0.03f);
        copy().lp_filter = 2;
        plugin->holdPendingSetup(101, true, false);
        const sTransmitterData fileData = copy();
        const sTransmitterSettings aBefore = a->settings;
        const sTransmitterSettings bBefore = b->settings;

        open(b);
        QCOMPARE(plugin->copyOwner, 202u);
        QVERIFY(ui()->trTag->text().startsWith("J 000202 - DP Settings:"));
        QVERIFY(ui()->note->isHidden());
        QVERIFY(near(coefficientValue(copy(), 53), 0.002));
        QVERIFY(!b->factorySetup);
        plugin->acceptSetup();
        QCOMPARE(b->settings.serialNumber, bBefore.serialNumber);
        QCOMPARE(b->settings.address, bBefore.address);
        QCOMPARE(std::memcmp(&b->settings.data, &bBefore.data, sizeof bBefore.data), 0);
        QCOMPARE(std::memcmp(&a->settings.data, &aBefore.data, sizeof aBefore.data), 0);
        plugin->rejectSetup();
        QCOMPARE(int(plugin->settingsPending), 1);
        QCOMPARE(plugin->pendingOwner.load(), 101u);

        plugin->pluginSetup->show();
        plugin->selectDevice(a->treeItem);
        QCOMPARE(
            std::memcmp(&a->settings.data.coefficients, &fileData.coefficients, sizeof fileData.coefficients),
            0);
        QCOMPARE(int(a->settings.data.lp_filter), 2);
        QCOMPARE(a->settings.serialNumber, 101u);
        QCOMPARE(int(a->settings.address), 3);
        plugin->enterSetup();
        QCOMPARE(int(plugin->settingsPending), 0);
        QVERIFY(!ui()->note->isHidden());
    }

    // A factory setup waits for its transmitter too: another's page is a
    // plain one, and Discard there neither restarts it nor drops the setup.
    void factorySetupWaitsForItsTransmitter() {
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2, "81=25");
        cJ3ui* b = addView(202, MODE_FLOW, 2, "81=25");
        plugin->holdPendingSetup(101, false, true);
        const sTransmitterData bBefore = b->settings.data;
        open(b);
        QVERIFY(ui()->trTag->text().endsWith("Settings:"));
        QCOMPARE(std::memcmp(&b->settings.data, &bBefore, sizeof bBefore), 0);
        QVERIFY(!b->factorySetup);
        QCOMPARE(int(plugin->settingsCopy->settings.address), 1);
        plugin->setupUpdateAt(0);
        QVERIFY(ui()->trTag->text().endsWith("Settings:"));
        plugin->rejectSetup();
        QCOMPARE(int(plugin->factorySetup), 1);
        sCommandSlot* reread = b->commandRing.take();
        QVERIFY(reread && reread->command == 251);

        open(a);
        QVERIFY(ui()->trTag->text().endsWith("Factory:"));
        QVERIFY(a->factorySetup);
        QCOMPARE(int(plugin->settingsCopy->settings.address), 1);
        // The table's range coefficients for a 25 bar transmitter.
        QVERIFY(near(coefficientValue(a->settings.data, 101), 1.25));
        plugin->rejectSetup();
        QCOMPARE(int(plugin->factorySetup), 0);
        QVERIFY(!a->factorySetup);
        sCommandSlot* restart = a->commandRing.take();
        QVERIFY(restart && restart->command == 248);
    }

    // A copy that could not be taken from the selected transmitter belongs
    // to the one before: Save says that it took nothing.
    void saveOfAnotherTransmittersCopy() {
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2);
        cJ3ui* b = addView(202, MODE_FLOW, 2, "53=0.002");
        open(a);
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread holder([&] {
            plugin->settingsCopy->lock(1000);
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            plugin->settingsCopy->unlock();
        });
        QTRY_VERIFY_WITH_TIMEOUT(held, 30000);
        plugin->selectDevice(b->treeItem);
        release = true;
        holder.join();
        // As the host enters the setup of the transmitter now selected.
        plugin->enterSetup();
        b->commandRing.take();
        QCOMPARE(plugin->copyOwner, 101u);
        const sTransmitterData before = b->settings.data;
        popups.clear();
        plugin->acceptSetup();
        QCOMPARE(std::memcmp(&b->settings.data, &before, sizeof before), 0);
        QVERIFY(b->commandRing.isEmpty());
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].text, QString("Settings were not saved"));
    }

    // The page was not built for B (its copy is A's) and Save cannot lock
    // what it needs either: B's empty tag is taken over as B's own serial
    // number, never as A's.
    void tagAfterTwoLockTimeOuts_data() {
        QTest::addColumn<bool>("copyHeld"); // else B's own lock is held on Save
        QTest::newRow("copy locked on Save") << true;
        QTest::newRow("transmitter locked on Save") << false;
    }
    void tagAfterTwoLockTimeOuts() {
        QFETCH(bool, copyHeld);
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2);
        cJ3ui* b = addView(202, MODE_FLOW, 2);
        open(a);
        {
            const cLockHolder<cJ3> copyBusy(*plugin->settingsCopy);
            QVERIFY(copyBusy.held);
            plugin->selectDevice(b->treeItem);
        }
        plugin->enterSetup();
        QCOMPARE(plugin->copyOwner, 101u);
        const cLockHolder<cJ3> busy(copyHeld ? *plugin->settingsCopy : static_cast<cJ3&>(*b));
        QVERIFY(busy.held);
        ui()->tag->setText(QString());
        popups.clear();
        plugin->acceptSetup();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].text, QString("Could not make a copy of your settings (mutex error)"));
        QCOMPARE(b->userTag(), QString("000202"));
        QCOMPARE(a->userTag(), QString("000101"));
        QSettings store("Varnholt", "Pelvora J plugin");
        QCOMPARE(store.value("Transmitter 000202/User tag").toString(), QString("000202"));
    }

    // B's drop-out is not a number: its box shows "--", not A's figure, and
    // B's copy keeps what B holds.
    void valueThatIsNotANumber() {
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2);
        cJ3ui* b = addView(202, MODE_FLOW, 2, "53=nan");
        open(a);
        QVERIFY(ui()->dropOut->text().startsWith("0.004"));
        open(b);
        QCOMPARE(ui()->dropOut->text(), QString("--"));
        QVERIFY(std::isnan(coefficientValue(copy(), 53)));
    }

    // Save takes nothing while the transmitter is offline or initialising,
    // and says so.
    void saveThatTakesNothing_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("initialising");
        QTest::newRow("initialising") << true << true;
        QTest::newRow("offline") << false << false;
    }
    void saveThatTakesNothing() {
        QFETCH(bool, online);
        QFETCH(bool, initialising);
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        open(view);
        view->commandRing.take();
        ui()->dropOut->setValue(0.02);
        ui()->tag->setText("pump 3");
        view->online = online;
        view->initialising = initialising;
        popups.clear();
        plugin->acceptSetup();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].icon, 2);
        QCOMPARE(popups[0].title, QString("J 000000: Warning"));
        QCOMPARE(popups[0].text, QString("Settings were not saved"));
        QVERIFY(near(coefficientValue(view->settings.data, 53), 0.004));
        QCOMPARE(view->userTag(), QString("000101"));
        QVERIFY(view->commandRing.isEmpty());
    }

    // A Save whose write cannot be queued (every slot of the transmitter's
    // ring is in use) says that none of it was written, and leaves the host
    // unlocked.
    void saveThatCannotBeQueuedSaysSo() {
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        open(view);
        ui()->dropOut->setValue(0.02);
        QVERIFY(view->lock(1000));
        while (view->commandRing.enqueue(255, nullptr, 0).result == cCommandRing::eQueued::Queued) {
        }
        view->unlock();
        popups.clear();
        plugin->acceptSetup();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].icon, 3);
        QCOMPARE(popups[0].title, QString("J 000000: Critical"));
        QVERIFY2(popups[0].text.startsWith(
                     "Saving was cut short: these settings were not written to the transmitter:<br>") &&
                     popups[0].text.contains("(coefficient 053)") &&
                     popups[0].text.endsWith("(coefficient 110)<br>Low-pass filter"),
                 qPrintable(popups[0].text));
        QVERIFY(host->get()->setupAction->isEnabled());
    }

    // Save hands the copy to its transmitter and queues the coefficient
    // write; the tag is taken over, an empty one as the serial number.
    void saveTakesTheCopy_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("userTag");
        QTest::newRow("own tag") << "pump 3"
                                 << "pump 3";
        QTest::newRow("empty tag") << ""
                                   << "001234";
    }
    void saveTakesTheCopy() {
        QFETCH(QString, tag);
        QFETCH(QString, userTag);
        make();
        cJ3ui* view = addView(1234, MODE_FLOW, 2, "", false, 5);
        open(view);
        view->commandRing.take();
        ui()->dropOut->setValue(0.02);
        ui()->tag->setText(tag);
        plugin->acceptSetup();
        QVERIFY(near(coefficientValue(view->settings.data, 53), 0.02));
        QCOMPARE(view->settings.serialNumber, 1234u);
        QCOMPARE(int(view->settings.address), 5);
        QCOMPARE(view->userTag(), userTag);
        sCommandSlot* write = view->commandRing.take();
        QVERIFY(write);
        QCOMPARE(int(write->command), 24);
        QVERIFY(view->commandRing.isEmpty());
        QSettings store("Varnholt", "Pelvora J plugin");
        QCOMPARE(store.value("Transmitter 001234/User tag").toString(), userTag);
    }

    // The setup's transmitter was lost and loaded again as a new view, which
    // is selected and has a page of its own: Save and Discard of the setup
    // act on none, and say so. A Save the host still asked about when the
    // lost transmitter's setup was discarded (which told why) saves nothing.
    void setupOfATransmitterLoadedAgain_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("title"); // empty: nothing told
        QTest::newRow("save") << "save"
                              << "J 000000: Save settings";
        QTest::newRow("discard") << "discard"
                                 << "J 000000: Warning";
        QTest::newRow("save after the discard of the loss") << "save after discard" << QString();
    }
    void setupOfATransmitterLoadedAgain() {
        QFETCH(QString, end);
        QFETCH(QString, title);
        make();
        std::unique_ptr<cJ3ui> lost(addView(101, MODE_FLOW, 2));
        open(lost.get());
        lost->commandRing.take();
        if (end == "save after discard") {
            lost->online = false;
            plugin->discardSetupOfLostTransmitter(lost.get());
        }
        plugin->transmitters.removeAll(lost.get());
        cJ3ui* again = addView(101, MODE_FLOW, 2);
        plugin->selectDevice(again->treeItem);
        ui()->dropOut->setValue(0.02);
        const sTransmitterData before = again->settings.data;
        popups.clear();
        if (end == "discard")
            plugin->rejectSetup();
        else
            plugin->acceptSetup();
        QVERIFY(again->commandRing.isEmpty());
        QVERIFY(lost->commandRing.isEmpty());
        QCOMPARE(std::memcmp(&again->settings.data, &before, sizeof before), 0);
        QCOMPARE(popups.size(), title.isEmpty() ? 0 : 1);
        if (title.isEmpty()) return;
        QCOMPARE(popups[0].icon, 2);
        QCOMPARE(popups[0].title, title);
        QCOMPARE(popups[0].text,
                 QString("The transmitter was lost after this was started: nothing was done"));
    }

    // The setup's Save and Discard act on the transmitter it was entered
    // for, and only while it is the selected one: with another selected
    // meanwhile they act on none, and say so.
    void setupEndsWithAnotherSelected_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("discard") << false;
    }
    void setupEndsWithAnotherSelected() {
        QFETCH(bool, save);
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2);
        cJ3ui* b = addView(202, MODE_FLOW, 2);
        open(a);
        plugin->selectDevice(b->treeItem);
        for (cJ3ui* view : {a, b})
            while (view->commandRing.take()) {
            }
        ui()->dropOut->setValue(0.02);
        const sTransmitterData aBefore = a->settings.data;
        const sTransmitterData bBefore = b->settings.data;
        popups.clear();
        if (save)
            plugin->acceptSetup();
        else
            plugin->rejectSetup();
        for (cJ3ui* view : {a, b})
            QVERIFY(view->commandRing.isEmpty());
        QCOMPARE(std::memcmp(&a->settings.data, &aBefore, sizeof aBefore), 0);
        QCOMPARE(std::memcmp(&b->settings.data, &bBefore, sizeof bBefore), 0);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].icon, 2);
        QCOMPARE(popups[0].title, save ? QString("J 000000: Save settings") : QString("J 000000: Warning"));
        QCOMPARE(popups[0].text,
                 QString("Another transmitter has been selected since this was started: nothing was done"));
    }

    // A factory Save opens the page again once it is over, as the host opens
    // the selected transmitter's: only while its transmitter is still that one.
    void factorySaveReopensOnlyItsOwnPage_data() {
        QTest::addColumn<bool>("otherSelected");
        QTest::addColumn<int>("reopened");
        QTest::newRow("still selected") << false << 1;
        QTest::newRow("another selected meanwhile") << true << 0;
    }
    void factorySaveReopensOnlyItsOwnPage() {
        QFETCH(bool, otherSelected);
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 2, "81=25");
        cJ3ui* b = addView(202, MODE_FLOW, 2, "81=25");
        plugin->holdPendingSetup(101, false, true);
        open(a);
        QVERIFY(a->factorySetup);
        QSignalSpy reopened(host->get(), &cMainWindow::showPlgSetupSignal);
        plugin->acceptSetup();
        if (otherSelected) plugin->selectDevice(b->treeItem);
        QCoreApplication::processEvents();
        QTEST(int(reopened.size()), "reopened");
    }

    // Discard makes an online transmitter read its settings again.
    void discardReadsAgain() {
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        open(view);
        view->commandRing.take();
        plugin->rejectSetup();
        sCommandSlot* reread = view->commandRing.take();
        QVERIFY(reread && reread->command == 251);
        view->online = false;
        plugin->rejectSetup();
        QVERIFY(view->commandRing.isEmpty());
    }

    // A tag typed and then discarded leaves the tree showing the tag that
    // the transmitter keeps.
    void discardPutsTheTreeTextBack_data() {
        QTest::addColumn<QString>("userTag");
        QTest::addColumn<QString>("typed");
        QTest::newRow("tagged") << "pump 1"
                                << "pump 2";
        QTest::newRow("untagged") << "000101"
                                  << "pump 2";
        QTest::newRow("tag cleared") << "pump 1" << QString();
    }
    void discardPutsTheTreeTextBack() {
        QFETCH(QString, userTag);
        QFETCH(QString, typed);
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        view->setUserTag(userTag);
        plugin->mkTreeItems();
        open(view);
        QCOMPARE(view->treeItem->text(0), userTag);
        ui()->tag->setText("x");
        ui()->tag->setText(typed);
        plugin->setupUpdateAt(0);
        QCOMPARE(view->treeItem->text(0), typed.isEmpty() ? QString("000101") : typed);
        plugin->rejectSetup();
        QCOMPARE(view->treeItem->text(0), userTag);
        QCOMPARE(view->userTag(), userTag);
    }

    void editBoxesWaitForAWholeNumber() {
        make();
        for (QDoubleSpinBox* box :
             {ui()->Qmax, ui()->DPmax, ui()->dropOut, ui()->mA4, ui()->mA20, ui()->AlarmON, ui()->alarmOFF})
            QVERIFY2(!box->keyboardTracking(), qPrintable(box->objectName()));
    }

    // Save is enabled while the transmitter can take settings, and blinks
    // bold and dark green on odd seconds.
    void saveButton_data() {
        QTest::addColumn<int>("state"); // 0 ready, 1 offline, 2 initialising, 3 reading, 4 writing
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("boxEnabled");
        QTest::addColumn<bool>("highlight");
        QTest::newRow("ready, odd second") << 0 << 7 << true << true << true;
        QTest::newRow("ready, even second") << 0 << 8 << true << true << false;
        QTest::newRow("offline, odd second") << 1 << 7 << false << true << false;
        QTest::newRow("initialising") << 2 << 7 << false << false << false;
        QTest::newRow("reading") << 3 << 7 << false << false << false;
        QTest::newRow("writing") << 4 << 7 << false << false << false;
    }
    void saveButton() {
        QFETCH(int, state);
        QFETCH(int, second);
        QFETCH(bool, enabled);
        QFETCH(bool, boxEnabled);
        QFETCH(bool, highlight);
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        open(view);
        QPushButton* save = buttons()->button(QDialogButtonBox::Save);
        QVERIFY(save);
        // First the opposite state, so that the tick has to change it.
        plugin->setupUpdateAt(second + 1);
        view->online = state != 1;
        view->initialising = state == 2;
        view->readingCoefficients = state == 3;
        view->writingCoefficients = state == 4;
        plugin->setupUpdateAt(second);
        QCOMPARE(save->isEnabled(), enabled);
        QCOMPARE(buttons()->isEnabled(), boxEnabled);
        QCOMPARE(save->font().weight(), highlight ? 75 : 50);
        const QColor text = save->palette().color(QPalette::Active, QPalette::ButtonText);
        QCOMPARE(text, highlight
                           ? QColor(Qt::darkGreen)
                           : plugin->pluginSetup->palette().color(QPalette::Active, QPalette::ButtonText));
    }

    // The tick shows P1 and P2 in the pressure unit, the alarm type of a
    // type-1 transmitter, the header and the serial number of an untagged
    // transmitter in the tree.
    void tickShowsTheTransmitter() {
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 1);
        view->settings.data.channels[CHANNEL_P1] = 1.5f;
        view->settings.data.channels[CHANNEL_P2] = 1.25f;
        view->pUnit = 1;
        open(view);
        ui()->tag->setText(QString());
        view->treeItem->setText(0, "old");
        ui()->AlarmON->setValue(60);
        ui()->alarmOFF->setValue(60);
        plugin->setupUpdateAt(0);
        QCOMPARE(ui()->P1->value(), 1500.0);
        QCOMPARE(ui()->P2->value(), 1250.0);
        QCOMPARE(ui()->alarmTypeLabel->text(), QString("High Flow Alarm"));
        QVERIFY(!ui()->alarmTypeLabel->isHidden());
        QCOMPARE(view->treeItem->text(0), QString("000101"));
        QCOMPARE(ui()->trTag->text(), QString("J 000101 - Flow Settings:"));
        ui()->alarmOFF->setValue(70);
        ui()->tag->setText("pump");
        plugin->setupUpdateAt(1);
        QCOMPARE(ui()->alarmTypeLabel->text(), QString("Low Flow Alarm"));
        QCOMPARE(ui()->trTag->text(), QString("J 000101 (pump) - Flow Settings:"));
        QCOMPARE(view->treeItem->text(0), QString("pump"));

        view->settings.data.type = 2;
        plugin->setupUpdateAt(2);
        QVERIFY(ui()->alarmTypeLabel->isHidden());
    }

    // A transmitter page whose transmitter went away is closed by the tick.
    void tickClosesAnOrphanedPage() {
        make();
        cJ3ui* view = addView(101, MODE_FLOW, 2);
        open(view);
        QWidget* buttonWidget = host->get()->findChild<QWidget*>("buttonWidget");
        QVERIFY(buttonWidget);
        buttonWidget->show();
        tree()->setEnabled(false);
        plugin->setupUpdateAt(0);
        QVERIFY(!buttonWidget->isHidden());
        plugin->selectDevice(plugin->treeItem);
        plugin->setupUpdateAt(0);
        QVERIFY(buttonWidget->isHidden());
    }

    // The pressure buttons stay off while a pressure command runs; when the
    // command cannot be queued they come back with a warning.
    void pressureButtons_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::newRow("zero, flow") << 5 << "zeroP1P2"
                                    << "zero bar (g)";
        QTest::newRow("zero, gas") << 12 << "zeroP1P2"
                                   << "atmospheric pressure conditions";
        QTest::newRow("factory defaults") << 5 << "P1P2toFactoryDefaults"
                                          << "factory defaults";
    }
    void pressureButtons() {
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(QString, question);
        make();
        cJ3ui* view = addView(101, std::uint8_t(mode), 2);
        open(view);
        QPushButton* pressed = button == "zeroP1P2" ? ui()->zeroP1P2 : ui()->P1P2toFactoryDefaults;

        promptAnswer = QMessageBox::No;
        pressed->click();
        QCOMPARE(promptTexts.size(), 1);
        QVERIFY(promptTexts[0].contains(question));
        QCOMPARE(int(plugin->pressureResetPending), 0);
        QVERIFY(ui()->zeroP1P2->isEnabled() && ui()->P1P2toFactoryDefaults->isEnabled());

        plugin->pressureResetPending = 1;
        plugin->setupUpdateAt(0);
        QVERIFY(!ui()->zeroP1P2->isEnabled() && !ui()->P1P2toFactoryDefaults->isEnabled());
        plugin->pressureResetPending = 0;
        plugin->setupUpdateAt(0);
        QVERIFY(ui()->zeroP1P2->isEnabled() && ui()->P1P2toFactoryDefaults->isEnabled());

        // The command thread does not run.
        promptAnswer = QMessageBox::Yes;
        popups.clear();
        pressed->click();
        QCOMPARE(int(plugin->pressureResetPending), 0);
        QVERIFY(ui()->zeroP1P2->isEnabled() && ui()->P1P2toFactoryDefaults->isEnabled());
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0].icon, 2);
        QCOMPARE(popups[0].title, QString("Pelvora: Reset P1 and P2"));
    }

    // The unit slots of a view that is not selected leave the page of the
    // selected one alone, also in the restore pass over every view.
    void unitsOfAnotherViewStayOffThePage() {
        make();
        cJ3ui* a = addView(101, MODE_FLOW, 1);
        cJ3ui* b = addView(202, MODE_GAS_FLOW_NORM, 2);
        open(a);
        QSettings store("Varnholt", "Pelvora J plugin");
        store.sync();
        const QVariantMap before = [&] {
            QVariantMap values;
            store.beginGroup("Transmitter 000101");
            for (const QString& key : store.allKeys())
                values[key] = store.value(key);
            store.endGroup();
            return values;
        }();
        const int qUnit = a->qUnit, pUnit = a->pUnit, tUnit = a->tUnit;
        const bool percent = a->procMode;
        const int flowBox = ui()->QmaxUnit->currentIndex();

        QVERIFY(QMetaObject::invokeMethod(b, "onPunitChange", Q_ARG(int, 2)));
        QCOMPARE(int(b->pUnit), 2);
        plugin->addDevGui(nullptr);
        QVERIFY(QMetaObject::invokeMethod(b, "onCH0unitChangeProc", Q_ARG(int, 3)));
        QVERIFY(QMetaObject::invokeMethod(b, "onTunitChange", Q_ARG(int, 1)));

        QCOMPARE(int(a->qUnit), qUnit);
        QCOMPARE(int(a->pUnit), pUnit);
        QCOMPARE(int(a->tUnit), tUnit);
        QCOMPARE(a->procMode, percent);
        QCOMPARE(ui()->QmaxUnit->currentIndex(), flowBox);
        store.sync();
        store.beginGroup("Transmitter 000101");
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(store.value(it.key()), it.value());
        store.endGroup();
    }
};

PELVORA_TEST_MAIN_GUI(TestSetupPage)
#include "tst_setuppage.moc"
