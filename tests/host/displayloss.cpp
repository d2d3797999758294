// pelvora itself (its whole main function) for tst_displayloss, with a way
// to leave something open when the display goes. A line on standard input
// opens what the first argument names:
//   displayloss setup      the program's setup dialog
//   displayloss question   the quit question, left unanswered
// and "OPEN setup" or "OPEN question" is printed once it stands. The
// plug-ins are loaded from "plugins" beside the program file, as pelvora's.

#include "cmainwindow.h"
#include "csetup.h"
#include "programentry.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

QString what;

cMainWindow* programWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<cMainWindow*>(widget)) return window;
    return nullptr;
}

bool standing(cMainWindow* window) {
    if (what == "setup") return window->setupDialog->isVisible();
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
            if (!standing(window)) return;
            look->stop();
            std::printf("OPEN %s\n", qPrintable(what));
            std::fflush(stdout);
        });
        look->start(20);
        // From the event loop: the question waits in a loop of its own.
        QTimer::singleShot(0, window, [window] { open(window); });
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (QByteArray(argv[1]) != "setup" && QByteArray(argv[1]) != "question")) {
        std::fprintf(stderr, "usage: displayloss setup|question\n");
        return 2;
    }
    what = QString::fromLatin1(argv[1]);
    qAddPreRoutine(openOnRequest);
    return pelvoraMain(1, argv);
}
