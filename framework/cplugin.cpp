/*
 * Gives a plug-in its common running parts: three timers, three widgets, a tree item, the signal
 * wiring, the rebuilding of its tree and the loading of its language file. Timer timeouts and
 * update signals arrive at private slots, which hand them on to the virtual operations a derived
 * plug-in overrides. The constructor wires the signals before it starts the timers; the destructor
 * stops the timers, unwires and then deletes. The tick flags and the blink state belong to this
 * compiled copy of the code, not to one object.
 */
#include "cplugin.h"

#include "cmainwindow.h"
#include "diag.h"
#include "userprompt.h"
#include "wallclock.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

constexpr int timerMs = 100;

// Shared by every plug-in object of this program file: they blink in step.
unsigned char blinkBit = 0;
int blinkSecond = -1;

// Re-entrancy of the timer slots, one flag per slot for the whole program
// file: a nested event loop must not enter a tick again.
bool generalTickRunning = false;
bool loggerTickRunning = false;
bool internetTickRunning = false;

// Claims a flag for the length of a scope. The guard that finds the flag clear owns it and clears
// it at the end; a guard made inside that scope finds it set, reports entered() as false and
// leaves it set, so the outer tick stays protected.
class cTickGuard {
  public:
    explicit cTickGuard(bool& flag) : flag(flag), owner(!flag) { flag = true; }
    ~cTickGuard() {
        if (owner) flag = false;
    }
    cTickGuard(const cTickGuard&) = delete;
    cTickGuard& operator=(const cTickGuard&) = delete;
    bool entered() const { return owner; }

  private:
    bool& flag;
    bool owner;
};

QTreeWidget* pluginTreeOf(cMainWindow* window) {
    return window ? window->findChild<QTreeWidget*>("pluginTree") : nullptr;
}

QByteArray text8(const QString& text) {
    return text.toUtf8();
}

} // namespace

// Q_INIT_RESOURCE declares an external function where it is expanded, so it has to stand outside
// any namespace. That is why this helper is not in the unnamed one above.
static void initFrameworkResources() {
    Q_INIT_RESOURCE(framework);
}

cPlugin::cPlugin(cMainWindow* host, std::string tag) : cThread(tag) {
    // The pictures live in the framework's static library; nothing else would pull them in.
    initFrameworkResources();

    hostWindow = host;
    setOutput(host ? host->logStream() : stdout);
    setErrOutput(host ? host->guiThread.errStream() : stderr);

    name = QString::fromLatin1(tag.c_str());
    description = "--";

    // The widgets get no parent here and are deleted by the destructor; the timers below are
    // children of this object and go with it.
    pluginDisplay = new QWidget;
    pluginSetup = new QWidget;
    pluginInfo = new QWidget;

    generalTimer = new QTimer(this);
    loggerTimer = new QTimer(this);
    internetTimer = new QTimer(this);

    pluginDisplay->setObjectName("pluginDisplay");
    pluginSetup->setObjectName("pluginSetup");
    pluginInfo->setObjectName("pluginInfo");

    defaultIcon = QIcon(":/Other/Pixmaps/defaultPlugin.png");
    offlineIcon = QIcon(":/Other/Pixmaps/offline.png");
    statusPixmap = QPixmap(":/Other/Pixmaps/offline22.png");

    // The 0 selects the constructor that takes an item type, not the one that takes a tree, so the
    // item belongs to no tree until it is inserted into one.
    treeItem = new QTreeWidgetItem(0);
    treeItem->setData(0, Qt::DecorationRole, defaultIcon);

    pluginDisplay->hide();
    pluginSetup->hide();
    pluginInfo->hide();

    busy = 0;

    connectSignals(true);

    const QByteArray n = text8(name);
    diag::print(log(), "%s plugin: Starting the general purpuse timer (timeout = %d ms)\n", n.constData(),
                timerMs);
    generalTimer->start(timerMs);
    diag::print(log(), "%s plugin: Starting the data logger timer (timeout = %d ms)\n", n.constData(),
                timerMs);
    loggerTimer->start(timerMs);
    diag::print(log(), "%s plugin: Starting the internet logger timer (timeout = %d ms)\n", n.constData(),
                timerMs);
    internetTimer->start(timerMs);
}

// The name is copied to 8-bit text first because every log line here needs it. Stopping and
// unwiring come before the deletes, so no tick can reach a widget that is gone.
cPlugin::~cPlugin() {
    const QByteArray n = text8(name);
    diag::print(log(), "%s plugin: Stopping the general purpuse timer\n", n.constData());
    generalTimer->stop();
    diag::print(log(), "%s plugin: Stopping the data logger timer\n", n.constData());
    loggerTimer->stop();
    diag::print(log(), "%s plugin: Stopping the internet data logger timer\n", n.constData());
    internetTimer->stop();

    connectSignals(false);

    delete pluginDisplay;
    pluginDisplay = nullptr;
    delete pluginSetup;
    pluginSetup = nullptr;
    delete pluginInfo;
    pluginInfo = nullptr;
    // The window's tree owns the top-level item once it holds it; an item no
    // tree holds (the plug-in went before the window inserted it, or it was
    // put aside for another of the same text) has no other owner.
    if (treeItem && !treeItem->treeWidget()) delete treeItem;
    treeItem = nullptr;
    // This runs in the plug-in library's copy of the framework, the last of
    // it before the host frees the library.
    userprompt::deleteOwnBoxes();

    diag::print(log(), "%s plugin: Destroyed\n", n.constData());
}

// Within the constructor and destructor of this base the virtual call reaches the empty base
// version of connectExtraSignals, as the derived part does not exist then. A derived plug-in's own
// connections are thus made by a later call, such as the one at the end of mkTree.
void cPlugin::connectSignals(bool connect) {
    diag::print(log(),
                connect ? "cPlugin: Connecting %s plugin signals\n"
                        : "cPlugin: Disconnecting %s plugin signals\n",
                text8(name).constData());
    connectBase(connect);
    connectExtraSignals(connect);
    std::fflush(log());
}

void cPlugin::connectBase(bool connect) {
    // By name, not by member pointer: the host and the plug-in library each
    // have their own copy of this code, and a connection made by one copy
    // must be found again when the other takes it down.
    auto link = [this, connect](QObject* sender, const char* signal, const char* slot) {
        // UniqueConnection makes a repeated connect add nothing; without it a slot would run twice
        // for one signal.
        if (connect)
            QObject::connect(sender, signal, this, slot, Qt::UniqueConnection);
        else
            QObject::disconnect(sender, signal, this, slot);
    };
    link(this, SIGNAL(displayUpdateSignal()), SLOT(onDisplayUpdate()));
    link(this, SIGNAL(setupUpdateSignal()), SLOT(onSetupUpdate()));
    link(this, SIGNAL(infoUpdateSignal()), SLOT(onInfoUpdate()));
    link(this, SIGNAL(mkSetupGuiSignal()), SLOT(onMkSetupGuiSignal()));
    link(this, SIGNAL(addDevGuiSignal(void*)), SLOT(onAddDevGUI(void*)));
    link(this, SIGNAL(rmDevGuiSignal(void*)), SLOT(onRmDevGUI(void*)));
    link(generalTimer, SIGNAL(timeout()), SLOT(onGeneralTimerTimeout()));
    link(loggerTimer, SIGNAL(timeout()), SLOT(onLoggerTimerTimeout()));
    link(internetTimer, SIGNAL(timeout()), SLOT(onInternetTimerTimeout()));
}

// This slot and the five after it run in the thread this object lives in, also when the signal is
// emitted from another thread, because the connections use Qt's automatic type.
void cPlugin::onDisplayUpdate() {
    displayUpdate();
}
void cPlugin::onSetupUpdate() {
    setupUpdate();
}
void cPlugin::onInfoUpdate() {
    infoUpdate();
}
void cPlugin::onMkSetupGuiSignal() {
    mkSetupGui();
}
void cPlugin::onAddDevGUI(void* device) {
    addDevGui(device);
}
void cPlugin::onRmDevGUI(void* device) {
    rmDevGui(device);
}

void cPlugin::onGeneralTimerTimeout() {
    cTickGuard guard(generalTickRunning);
    if (!guard.entered()) return;

    const int second = wallClockSecond();
    // The bit flips once per clock second, however many ticks fall into it. At 12 seconds ten
    // ticks pass the same bit; the first tick at 13 flips it and stores 13, so the other plug-ins'
    // ticks in that second get the same new bit.
    if (second != blinkSecond) {
        blinkBit ^= 1;
        blinkSecond = second;
    }
    generalTimerTimeout(blinkBit);

    QTreeWidgetItem* current = hostWindow ? hostWindow->currentItem : nullptr;
    if (!current) return;
    QTreeWidgetItem* parent = current->parent();
    // Both the plug-in's own item and a device item directly below it count. A text that holds
    // more than the name still matches.
    const bool selected = (parent && parent->text(0).contains(name)) || current->text(0).contains(name);
    if (selected) emit hostWindow->setButtonsVisibleSignal(pluginSetup && pluginSetup->isVisible());
}

// A tick that finds the flag set is dropped, not queued; the timer comes round again 100 ms later.
// The flag is shared, so a logger tick still running in one plug-in also holds back those of the
// others, but not their internet ticks.
void cPlugin::onLoggerTimerTimeout() {
    cTickGuard guard(loggerTickRunning);
    if (guard.entered()) loggerTimerTimeout();
}

void cPlugin::onInternetTimerTimeout() {
    cTickGuard guard(internetTickRunning);
    if (guard.entered()) internetTimerTimeout();
}

// Locks the window, takes the connections down, lets the plug-in rebuild its items, restores the
// current item and then undoes the first two steps in reverse. A new return in between would leave
// the window locked and the timers unconnected.
void cPlugin::mkTree() {
    if (!hostWindow) return;
    const QByteArray n = text8(name);
    diag::print(log(), "%s plugin: Making plugin item tree\n", n.constData());
    emit hostWindow->appLockSignal(true);
    connectSignals(false);

    QTreeWidget* tree = pluginTreeOf(hostWindow);
    QString remembered;
    // A device is found again by its serial number (column 1), not by the
    // name it shows, which may have changed meanwhile; one without a serial
    // number by its name. The current item, not the selected ones: the tree
    // counts a disabled item (an offline device) as selected by nobody.
    QString rememberedSerial;
    const QTreeWidgetItem* rememberedItem = tree ? tree->currentItem() : nullptr;
    if (rememberedItem) {
        remembered = rememberedItem->text(0);
        if (rememberedItem->parent()) rememberedSerial = rememberedItem->text(1);
    }
    diag::print(log(), "%s plugin: Current selection is '%s'\n", n.constData(),
                text8(remembered).constData());
    // With a serial number only child items can match, so a device renamed from 'Probe' to
    // 'Kitchen' is still found. Without one the text in column 0 decides, at either level.
    const auto isRemembered = [&remembered, &rememberedSerial](const QTreeWidgetItem* item) {
        if (rememberedSerial.isEmpty()) return item->text(0) == remembered;
        return item->parent() && item->text(1) == rememberedSerial;
    };

    // This may delete the remembered item. Its texts were copied above for that reason, and the
    // pointer is followed afterwards only once the tree has named the same item as its current
    // one.
    mkTreeItems();

    if (treeItem->treeWidget()) treeItem->setExpanded(treeItem->childCount() > 0);

    // The plug-in made its own device's item current again: it knows its
    // devices better than their texts do.
    const bool keptByPlugin = tree && rememberedItem && tree->currentItem() == rememberedItem &&
                              rememberedItem->parent() == treeItem;
    if (keptByPlugin) {
        diag::print(log(), "%s plugin: Selection kept on '%s'\n", n.constData(),
                    text8(rememberedItem->text(0)).constData());
    } else if (tree && (!remembered.isEmpty() || !rememberedSerial.isEmpty())) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            if (isRemembered(top)) {
                makeCurrent(tree, top);
                diag::print(log(), "%s plugin: Restored selection to top level item '%s'\n", n.constData(),
                            text8(top->text(0)).constData());
                break;
            }
            for (int c = 0; c < top->childCount(); ++c) {
                QTreeWidgetItem* child = top->child(c);
                if (!isRemembered(child)) continue;
                makeCurrent(tree, child);
                diag::print(log(), "%s plugin: Restored selection to child item '%s/%s'\n", n.constData(),
                            text8(top->text(0)).constData(), text8(child->text(0)).constData());
                break;
            }
        }
    } else if (tree && tree->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = tree->topLevelItem(0);
        tree->setCurrentItem(first, 0);
        diag::print(log(), "%s plugin: No item selected, restoring selection to default '%s'\n",
                    n.constData(), text8(first->text(0)).constData());
    }

    connectSignals(true);
    emit hostWindow->appLockSignal(false);
    std::fflush(log());
}

void cPlugin::makeCurrent(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Replaces the last part of the path with lang and the file name up to its first dot:
// '/opt/app/prog' and 'plug.so' give '/opt/app/lang/plug'. Keeping empty parts preserves the
// leading slash and leaves one part to remove even for an empty path, which gives '/lang/plug'.
QString cPlugin::languageFolder(const QString& appPath, const QString& fileName) {
    QStringList parts = appPath.split('/', Qt::KeepEmptyParts);
    parts.removeLast();
    return parts.join('/') + "/lang/" + fileName.section('.', 0, 0);
}

// Indexes 1 to 8 pick from two tables that run in parallel, so a new language needs an entry in
// both and a higher bound. 1 gives lang_en; 0 or 9 falls through to the system locale, for example
// lang_sv_SE.
QString cPlugin::languageBaseName(unsigned languageIndex, QString* logName) {
    static const char* const files[] = {"lang_en",    "lang_sv_SE", "lang_fr_FR", "lang_de_DE",
                                        "lang_es_ES", "lang_zh_CN", "lang_hi_IN", "lang_DEBUG"};
    static const char* const names[] = {"English", "Swedish", "French", "Deutsch",
                                        "Spanish", "Chinese", "Hindi",  "DEBUG"};
    if (languageIndex >= 1 && languageIndex <= 8) {
        if (logName) *logName = names[languageIndex - 1];
        return files[languageIndex - 1];
    }
    if (logName) *logName = "System";
    return "lang_" + QLocale::system().name();
}

void cPlugin::trPlugin(QString fileName, unsigned languageIndex) {
    const QByteArray n = text8(name);
    diag::print(log(), "%s plugin: Found system locale %s\n", n.constData(),
                text8(QLocale::system().name()).constData());

    const QString folder = languageFolder(hostWindow ? hostWindow->appPath : QString(), fileName);
    diag::print(log(), "%s plugin: Using language directory '%s'\n", n.constData(),
                text8(folder).constData());

    QString logName;
    const QString baseName = languageBaseName(languageIndex, &logName);
    diag::print(log(), "%s plugin: Selected language '%s'\n", n.constData(), text8(logName).constData());

    // Qt also tries shorter names, cutting at the underscores: where lang_sv_SE.qm is absent,
    // lang_sv.qm can be loaded, though the log shows the full name.
    if (pluginTranslator.load(baseName, folder))
        diag::print(log(), "%s plugin: Loaded language file %s.qm\n", n.constData(),
                    text8(baseName).constData());
    else
        diag::print(
            log(),
            "%s plugin: WARNING! Language file %s.qm was not found in %s\n%s plugin: English will be used\n",
            n.constData(), text8(baseName).constData(), text8(folder).constData(), n.constData());

    // A failed load leaves the translator empty, so lookups pass it by. Installing comes before
    // retranslate, which has to fetch its texts with the new language in place.
    QCoreApplication::installTranslator(&pluginTranslator);
    retranslate();
    std::fflush(log());
}
