// pelvora itself (its whole main function) for tst_displayloss, with a way
// to leave something open when the display goes. A line on standard input
// opens what the first argument names:
//   displayloss setup      the program's setup dialog
//   displayloss question   the quit question, left unanswered
//   displayloss save       a Save of the first transmitter's setup page, its
//                          question answered Yes, writing to the transmitter
// and "OPEN setup", "OPEN question" or "OPEN save" is printed once it stands
// (a Save: once it was taken, its writes keeping the window locked). The
// plug-ins are loaded from "plugins" beside the program file, as pelvora's.
// A second argument, a number of milliseconds, is the least time the J
// plug-in waits for an answer, as the tests on a simulated bus set it: a
// simulated transmitter on a loaded machine answers late, and a write whose
// answer comes after the protocol's time-out is sent again.

#include "cj3plugin.h"
#include "cmainwindow.h"
#include "cpluginhandler.h"
#include "csetup.h"
#include "pluginlist.h"
#include "programentry.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdio>

namespace {

QString what;
// 0: the plug-in's own time-outs.
unsigned short leastReplyTimeoutMs = 0;

cMainWindow* programWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<cMainWindow*>(widget)) return window;
    return nullptr;
}

QMessageBox::StandardButton answerSave(const userprompt::Request& request) {
    return request.text.startsWith("Do you really want save settings?") ? QMessageBox::Yes : QMessageBox::Ok;
}

// The Save button of the setup the window shows; none while it shows no
// transmitter's setup.
QPushButton* saveButton(cMainWindow* window) {
    auto* area = window->findChild<QWidget*>("buttonWidget");
    auto* box = area ? area->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    return box && area->isVisible() ? box->button(QDialogButtonBox::Save) : nullptr;
}

// Set once a Save was taken: its writes keep the window locked.
bool saveTaken = false;

// Done as the operator does it, and tried again until the Save is under
// way: the transmitter's setup is opened, and Save pressed once the page has
// read the transmitter again. Opening the setup reads it anew, and a Save
// pressed while that read is under way is refused ("Settings were not
// saved"), so each refused try waits twice as long before it presses Save:
// a slow machine reads slowly.
void save(cMainWindow* window) {
    static QElapsedTimer sinceSetupOpened;
    static qint64 settleMs = 250;
    QPushButton* button = saveButton(window);
    if (!button) {
        auto* tree = window->findChild<QTreeWidget*>("pluginTree");
        QTreeWidgetItem* plugin = tree ? tree->topLevelItem(0) : nullptr;
        if (!plugin || plugin->childCount() == 0 || !window->setupAction->isEnabled()) return;
        tree->setCurrentItem(plugin->child(0));
        window->onPluginSetup();
        sinceSetupOpened.start();
        return;
    }
    if (sinceSetupOpened.elapsed() < settleMs || !button->isEnabled()) return;
    settleMs = qMin<qint64>(settleMs * 2, 8000);
    userprompt::setAnswerer(&answerSave);
    button->click();
    // A refused Save leaves the setup and unlocks the window.
    saveTaken = !window->setupAction->isEnabled();
}

bool standing(cMainWindow* window) {
    if (what == "setup") return window->setupDialog->isVisible();
    if (what == "save") return saveTaken;
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible();
}

void open(cMainWindow* window) {
    if (what == "setup")
        emit window->showApplicationSetupSignal();
    else
        window->close();
}

// The J plug-in hands its least reply time-out to each transmitter it loads:
// given as soon as the plug-in is made, before it loads the first. The
// instance is made here if the window has not made it yet, as it would be
// (the window makes each plug-in once).
void waitLongerForAnswers(cMainWindow* window, void* handler) {
    window->onLoadPlugin(handler);
    if (!window->pluginListMutex.tryLock(1000)) {
        std::fprintf(stderr, "displayloss: the plugin list stayed locked\n");
        return;
    }
    const sPluginListItem* record = pluginList.recordOf(static_cast<cPluginHandler*>(handler));
    cPlugin* plugin = record ? record->handler.instance : nullptr;
    const bool given = plugin && plugin->name == "J";
    if (given) static_cast<cJ3plugin*>(plugin)->leastReplyTimeoutMs = leastReplyTimeoutMs;
    window->pluginListMutex.unlock();
    if (given) std::printf("displayloss: least reply time-out %u ms\n", unsigned(leastReplyTimeoutMs));
    std::fflush(stdout);
}

// Shown before its threads start loading the plug-ins.
struct sWindowWatch : QObject {
    explicit sWindowWatch(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<cMainWindow*>(watched);
        if (window && event->type() == QEvent::Show) {
            qApp->removeEventFilter(this);
            connect(
                window, &cMainWindow::loadPlgSignal, window,
                [window](void* handler) { waitLongerForAnswers(window, handler); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// Runs as the application is made: the window comes later.
void openOnRequest() {
    if (leastReplyTimeoutMs > 0) qApp->installEventFilter(new sWindowWatch(qApp));
    auto* request = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(request, &QSocketNotifier::activated, [request] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) return;
        request->setEnabled(false);
        cMainWindow* window = programWindow();
        if (!window) return;
        auto* look = new QTimer(qApp);
        QObject::connect(look, &QTimer::timeout, [look, window] {
            if (!standing(window)) {
                if (what == "save") save(window);
                return;
            }
            look->stop();
            std::printf("OPEN %s\n", qPrintable(what));
            std::fflush(stdout);
        });
        look->start(20);
        // From the event loop: the question waits in a loop of its own.
        if (what != "save") QTimer::singleShot(0, window, [window] { open(window); });
    });
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc == 2 || argc == 3 ? QByteArray(argv[1]) : QByteArray();
    bool numberGiven = argc == 2;
    if (argc == 3) leastReplyTimeoutMs = QByteArray(argv[2]).toUShort(&numberGiven);
    if ((mode != "setup" && mode != "question" && mode != "save") || !numberGiven) {
        std::fprintf(stderr, "usage: displayloss setup|question|save [least reply time-out in ms]\n");
        return 2;
    }
    what = QString::fromLatin1(argv[1]);
    qAddPreRoutine(openOnRequest);
    return pelvoraMain(1, argv);
}
