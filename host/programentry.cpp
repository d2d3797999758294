#include "programentry.h"

#include "cmainwindow.h"
#include "crashend.h"
#include "csetup.h"
#include "diag.h"
#include "fallbackfile.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "singlecopy.h"
#include "terminationsignals.h"
#include "userprompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int tickMs = 10;
// Only for a selection that came without waking the tick.
constexpr int idleLookMs = 1000;

// Overwritten on every start, and never through a symbolic link planted in
// the current folder. What the disk refuses (it is full) goes on to the
// terminal, as all of it does where the file cannot be opened.
FILE* openLogFile(const char* path, std::atomic<int>* refused) {
    const std::string note = std::string("cMainWindow: Could not write debug file '") + path +
                             "'. Debug output will be redirected to stdout";
    return platform::openFileWithFallback(path, STDOUT_FILENO, note, refused, nullptr);
}

void announceDebugOutput(cMainWindow& window, FILE* logFile, const std::atomic<int>& refused) {
    // What the window printed so far shows whether the file takes it.
    if (logFile) std::fflush(logFile);
    const QString title = QCoreApplication::translate("cMainWindow", "Debug");
    if (logFile && refused == 0)
        emit window.popupSignal(
            1, title,
            QCoreApplication::translate("cMainWindow", "Debug output will be redirected to 'log.txt'"),
            QMessageBox::Ok, 0, 0);
    else if (logFile)
        emit window.popupSignal(3, title,
                                QCoreApplication::translate("cMainWindow",
                                                            "Could not write debug file 'log.txt' (%1). "
                                                            "Debug output will be redirected to stdout")
                                    .arg(QString::fromLocal8Bit(std::strerror(refused))),
                                QMessageBox::Ok, 0, 0);
    else
        emit window.popupSignal(
            3, title,
            QCoreApplication::translate("cMainWindow", "Could not open debug file 'log.txt' for writing. "
                                                       "Debug output will be redirected to stdout"),
            QMessageBox::Ok, 0, 0);
}

// The lock this copy holds, from the moment it is taken: whatever ends the
// program, exit() included, the next start is not kept out.
std::atomic<cSingleCopy*> copyToReleaseAtExit{nullptr};

void releaseCopyAtExit() {
    if (cSingleCopy* copy = copyToReleaseAtExit.exchange(nullptr)) copy->release();
}

// Qt ends the program by qFatal(), an abort, when its platform cannot
// start: no display, or one that went while it was being opened. The start
// ends as a lost display ends the program later: said, exit code 1, the
// lock released.
std::atomic<bool> makingApplication{false};
QtMessageHandler qtMessageHandler = nullptr;

void endOnFailedPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's own words would send the operator to reinstall; its warnings
    // before have said what failed.
    if (type != QtFatalMsg || !makingApplication) {
        if (qtMessageHandler)
            qtMessageHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    diag::print(stderr, "cMainWindow: The window system could not be started (DISPLAY '%s'), Pelvora ends\n",
                display.constData());
    releaseCopyAtExit();
    // Qt is half made: nothing of it may run at exit.
    std::fflush(nullptr);
    std::_Exit(1);
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    // The program draws nothing with GL, and a GL driver that loads while
    // the display goes can crash: none unless the user chose one.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    qtMessageHandler = qInstallMessageHandler(endOnFailedPlatform);
    makingApplication = true;
    std::unique_ptr<QApplication> app;
    {
        // Qt's X11 platform takes the replies to its first requests unchecked:
        // a display that goes while it looks it over crashes it. The lock goes
        // with the process.
        const platform::CrashEnd crashEnds("cMainWindow: The window system could not be started (DISPLAY '" +
                                           qgetenv("DISPLAY").toStdString() +
                                           "'): it crashed, Pelvora ends\n");
        app = std::make_unique<QApplication>(argc, argv);
    }
    makingApplication = false;
    qInstallMessageHandler(qtMessageHandler);
    return app;
}

// What the window prints as it ends belongs on the console, also where
// its run went to "log.txt".
void endOnConsole(cMainWindow& window) {
    for (cThread* thread :
         {static_cast<cThread*>(&window.guiThread), static_cast<cThread*>(&window.mainThread),
          static_cast<cThread*>(&window.genericPort)}) {
        thread->setOutput(stdout);
        thread->setErrOutput(stderr);
    }
}

void tellLockNotMade(cMainWindow& window, const QString& why) {
    diag::print(window.logStream(), "cMainWindow: %s\n", why.toUtf8().constData());
    emit window.popupSignal(2, "Pelvora", why, QMessageBox::Ok, 0, 0);
}

// A second copy ends before it touches anything of the first one's: the
// settings, the ports, the stored transmitters, the log file. Exit code 1.
int refuseSecondCopy(int& argc, char** argv, qint64 runningPid) {
    const QString text =
        runningPid > 0
            ? QCoreApplication::translate("cMainWindow", "Pelvora is already running (process %1). "
                                                         "This copy ends without changing anything.")
                  .arg(runningPid)
            : QCoreApplication::translate("cMainWindow", "Pelvora is already running. "
                                                         "This copy ends without changing anything.");
    // Said before the display is opened, which may fail.
    diag::print(stderr, "cMainWindow: %s\n", text.toUtf8().constData());
    const auto app = makeApplication(argc, argv);
    // Only where a person sees the screen: elsewhere nobody could close it.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") {
        userprompt::Request request;
        request.icon = userprompt::Warning;
        request.title = "Pelvora";
        request.text = text;
        userprompt::ask(request);
    }
    return 1;
}

// Qt's X11 platform ends the program by exit(1) from the event loop when the
// display goes (the X server ended, the session was closed, a remote display
// dropped), and another library may do the same. exit() destroys nothing of
// the program's own but its statics: the window is ended here first, as a
// Quit ends it, while Qt and the plug-ins are still whole.
std::atomic<cMainWindow*> windowToEndAtExit{nullptr};
// A plug-in's work that never lets go must not keep a closed session
// waiting; settings are replaced whole, so a cut leaves the earlier ones.
constexpr auto endAtExitBound = std::chrono::seconds(20);

void endWindowAtExit() {
    cMainWindow* window = windowToEndAtExit.exchange(nullptr);
    if (!window) return;
    // The window and the plug-ins are only ever touched from the GUI thread.
    if (QThread::currentThread() != window->thread()) {
        diag::print(stderr, "cMainWindow: Ended by exit() from another thread, nothing saved\n");
        return;
    }
    diag::print(window->logStream(), "cMainWindow: Ending at exit()\n");
    std::thread([] {
        std::this_thread::sleep_for(endAtExitBound);
        diag::print(stderr, "cMainWindow: Ending at exit() took too long, given up\n");
        std::_Exit(1);
    }).detach();
    endOnConsole(*window);
    window->endAtExit();
    releaseCopyAtExit();
}

// Handlers run in the reverse order of their registration, the destructors
// of a plug-in's own statics among them: registered again once a plug-in is
// loaded, the end comes before those are gone.
void endWindowFirstAtExit() {
    std::atexit(endWindowAtExit);
}

} // namespace

sProgramOptions parseArguments(int argc, char** argv) {
    sProgramOptions options;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-factory") == 0) options.factory = true;
        if (std::strcmp(argv[i], "-debug") == 0) {
            options.debug = true;
            break;
        }
    }
    return options;
}

void mainGuiTick(void* context) {
    auto* window = static_cast<cMainWindow*>(context);
    cThread& thread = window->guiThread;
    while (thread.running) {
        // With nothing selected there is nothing to refresh: sleep until a
        // selection wakes this rather than look a hundred times a second.
        if (!thread.waitForCondition([] { return selectedPlugin.load() != nullptr; }, idleLookMs)) break;
        if (window->claimGuiTick()) emit window->updateGUISignal();
        thread.sleepUnlessStopped(tickMs);
    }
}

bool startWindowThreads(cMainWindow& window) {
    window.guiThread.threadCallback = mainGuiTick;
    window.guiThread.startHandler(THREAD_HANDLER, &window, "MAIN GUI");
    window.mainThread.transactionCallback = mainTransactionHandler;
    window.mainThread.startHandler(THREAD_TRANSACTION, &window, "MAIN");
    const char loadPlugins = MAIN_LOAD_PLUGINS;
    return window.mainThread.addTransaction(&loadPlugins, 1, 0) >= 0;
}

int pelvoraMain(int argc, char** argv) {
    const sProgramOptions options = parseArguments(argc, argv);
    cSingleCopy copy(settingsFolder());
    const cSingleCopy::Outcome lock = copy.take();
    if (lock == cSingleCopy::HeldByOther) return refuseSecondCopy(argc, argv, copy.holder());
    copyToReleaseAtExit = &copy;
    std::atexit(releaseCopyAtExit);
    std::atomic<int> logRefused{0};
    FILE* logFile = options.debug ? openLogFile("log.txt", &logRefused) : nullptr;
    // From the start: a request to end that comes while the program starts
    // waits in the pipe until the event loop runs.
    platform::TerminationSignals endRequests;

    const auto app = makeApplication(argc, argv);
    // Qt switches numbers to the user's locale; files and logs keep ".".
    std::setlocale(LC_NUMERIC, "C");

    FILE* out = logFile ? logFile : stdout;
    FILE* err = logFile ? logFile : stderr;
    int result = 0;
    {
        // The program's own folder, absolute: argv[0] may be relative or a bare
        // name found through PATH, and plug-ins are loaded from next to it.
        cMainWindow window(nullptr, app.get(), QCoreApplication::applicationFilePath(), out, err);
        window.debugMode = options.debug;
        if (options.debug) announceDebugOutput(window, logFile, logRefused);
        if (lock == cSingleCopy::NotMade) tellLockNotMade(window, copy.problem());

        window.setupDialog->setDebugCheckBox(window.debugMode);
        if (!options.debug) window.genericPort.setDebug(false);

        window.factoryMode = options.factory;
        diag::print(window.logStream(), options.factory ? "cMainWindow: Setting factory mode\n"
                                                        : "cMainWindow: Resetting factory mode\n");
        window.show();

        std::unique_ptr<QSocketNotifier> endNotifier;
        if (endRequests.installed()) {
            endNotifier = std::make_unique<QSocketNotifier>(endRequests.descriptor(), QSocketNotifier::Read);
            QObject::connect(
                endNotifier.get(), &QSocketNotifier::activated, &window, [&window, &endRequests] {
                    diag::print(window.logStream(), "cMainWindow: Ending on signal %d\n", endRequests.take());
                    window.quitWithoutQuestion();
                });
        }

        windowToEndAtExit = &window;
        endWindowFirstAtExit();
        QObject::connect(&window, &cMainWindow::loadPlgSignal, &window, endWindowFirstAtExit);
        startWindowThreads(window);

        result = app->exec();
        windowToEndAtExit = nullptr;

        window.clearPlugins();
        if (logFile) {
            endOnConsole(window);
            // A thread that took the file before the switch may still write to
            // it: both stop before it is closed.
            window.guiThread.stopAndWait();
            window.mainThread.stopAndWait();
            std::fclose(logFile);
        }
    }
    copyToReleaseAtExit = nullptr;
    return result;
}
