// pelvora itself (its whole main function) for tst_displayloss, with a way
// to leave something open when the display goes. A line on standard input
// opens what the first argument names:
//   displayloss setup      the program's setup dialog
//   displayloss question   the quit question, left unanswered
//   displayloss save       a Save of the first transmitter's setup page, its
//                          question answered Yes, writing to the transmitter
// and "OPEN setup", "OPEN question" or "OPEN save" is printed once it stands
// (a Save: while it keeps the window locked). The
// plug-ins are loaded from "plugins" beside the program file, as pelvora's.

#include "cmainwindow.h"
#include "csetup.h"
#include "programentry.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdio>

namespace {

QString what;

cMainWindow* programWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<cMainWindow*>(widget)) return window;
    return nullptr;
}

QMessageBox::StandardButton answerSave(const userprompt::Request& request) {
    return request.text.startsWith("Do you really want save settings?") ? QMessageBox::Yes : QMessageBox::Ok;
}

// Tried again until the Save is under way: the transmitters may still be
// read, and the host locked meanwhile. Each Save that was not taken has the
// transmitter read again: the next try waits twice as long, so that one
// comes after such a read on a slow machine too.
void save(cMainWindow* window) {
    static QElapsedTimer sinceLastTry;
    static qint64 waitMs = 250;
    if (sinceLastTry.isValid() && sinceLastTry.elapsed() < waitMs) return;
    auto* tree = window->findChild<QTreeWidget*>("pluginTree");
    QTreeWidgetItem* plugin = tree ? tree->topLevelItem(0) : nullptr;
    if (!plugin || plugin->childCount() == 0 || !window->setupAction->isEnabled()) return;
    sinceLastTry.start();
    waitMs = qMin<qint64>(waitMs * 2, 8000);
    tree->setCurrentItem(plugin->child(0));
    window->onPluginSetup();
    userprompt::setAnswerer(&answerSave);
    window->onAccept();
}

bool standing(cMainWindow* window) {
    if (what == "setup") return window->setupDialog->isVisible();
    // The write schedule keeps the host locked until it is done.
    if (what == "save") return !window->setupAction->isEnabled();
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible();
}

void open(cMainWindow* window) {
    if (what == "setup")
        emit window->showApplicationSetupSignal();
    else
        window->close();
}

// Runs as the application is made: the window comes later.
void openOnRequest() {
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
    const QByteArray mode = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    if (mode != "setup" && mode != "question" && mode != "save") {
        std::fprintf(stderr, "usage: displayloss setup|question|save\n");
        return 2;
    }
    what = QString::fromLatin1(argv[1]);
    qAddPreRoutine(openOnRequest);
    return pelvoraMain(1, argv);
}
