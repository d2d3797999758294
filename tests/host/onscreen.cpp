// The program's window and message boxes on a display with a window manager,
// each reported as the window manager has framed it, for tst_onscreen to
// judge. It runs in the environment the test's display gives it, in the
// test's folder. The first line is the screen's available area:
//   screen LEFT TOP WIDTH HEIGHT
//
//   onscreen boxes PORTS
// PORTS adapters pulled together, three times: their port boxes come up
// within milliseconds of each other, with no other box standing, beside the
// window's shared message box, and beside a question not answered yet.
// Once all boxes are framed and every port box is clear of the other boxes
// and of every window above it (or once that has not come in time), a block
// per pull; FRAMED is 1 when the window manager has framed the box,
// UNCOVERED is 1 when no window stacked above it covers any of it:
//   pull NAME
//   box port|program LEFT TOP WIDTH HEIGHT FRAMED UNCOVERED TITLE
//   end [(not apart in time)]
//
//   onscreen keys
// A question standing, Yes its default button, then three adapters pulled:
// once their boxes are apart (a block as above), Return is pressed three
// times, each time in the window that the X server gives the keyboard to,
// once it is a port box that the program knows has it (or once that has
// not come in time):
//   key port|question|window|none
// and then whether the question was answered by a key:
//   question standing|answered
//
//   onscreen typing
// Two adapters pulled, then a question that the operator types in comes,
// and he types "1" in it. A port box then goes without him; once the
// window manager has done what the program asked until then, where the
// keyboard is and what "2", typed there, makes of the question's text:
//   typing keyboard port|question|window|none
//   typed TEXT
//
#include "cmainwindow.h"
#include "jsim/simulator.h"
#include "programentry.h"
#include "userprompt.h"
#include "xserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Boxes are placed and framed within a second; only a fault takes this long.
constexpr int settleBoundMs = 30000;
constexpr int loadBoundMs = 120000;
int ports = 3;
const char* const portTitle = "ERROR: /dev/ttyUSB%1";

bool framed(const QWidget* window) {
    return window->windowHandle() && !window->windowHandle()->frameMargins().isNull();
}

QString rectText(const QRect& r) {
    return QString("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QList<QMessageBox*> standingBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window))
            if (box->isVisible()) boxes << box;
    return boxes;
}

bool isPortBox(const QMessageBox* box) {
    return box->windowTitle().startsWith("ERROR: ");
}

bool allFramed() {
    const QList<QMessageBox*> boxes = standingBoxes();
    return std::all_of(boxes.begin(), boxes.end(), framed);
}

XServer& xServer() {
    static XServer server;
    return server;
}

// The boxes standing as seen at one moment: the window manager may be
// restacking them, so what is reported is what was judged.
struct sBoxesSeen {
    QStringList lines;
    bool portBoxesApart = false;
};

// Every port box framed, on the screen, clear of every other box and of
// every window above it.
sBoxesSeen seeBoxes() {
    sBoxesSeen seen;
    const QList<QMessageBox*> boxes = standingBoxes();
    seen.portBoxesApart = std::count_if(boxes.begin(), boxes.end(), isPortBox) == ports;
    for (const QMessageBox* box : boxes) {
        const QRect frame = box->frameGeometry();
        const bool uncovered = xServer().uncovered(box->winId());
        seen.lines << QString("box %1 %2 %3 %4 %5")
                          .arg(isPortBox(box) ? "port" : "program", rectText(frame))
                          .arg(framed(box) ? 1 : 0)
                          .arg(uncovered ? 1 : 0)
                          .arg(box->windowTitle());
        if (!framed(box)) seen.portBoxesApart = false;
        if (!isPortBox(box)) continue;
        if (!screenArea().contains(frame) || !uncovered) seen.portBoxesApart = false;
        for (const QMessageBox* other : boxes)
            if (other != box && other->frameGeometry().intersects(frame)) seen.portBoxesApart = false;
    }
    return seen;
}

// As a port's thread tells it: from a thread of its own, all at once.
void pullAdapters() {
    std::vector<std::thread> threads;
    for (int port = 0; port < ports; ++port)
        threads.emplace_back([port] {
            userprompt::Request request;
            request.icon = userprompt::Critical;
            request.title = QString(portTitle).arg(port);
            request.text = "Flush TX/RX buffers\nError code 5: Input/output error";
            request.buttons = QMessageBox::Ok;
            userprompt::tell(request, QString("/dev/ttyUSB%1").arg(port));
        });
    for (std::thread& thread : threads)
        thread.join();
}

bool noPortBox() {
    const QList<QMessageBox*> boxes = standingBoxes();
    return std::none_of(boxes.begin(), boxes.end(), isPortBox);
}

// Pulls the adapters and reports their boxes once they are apart.
bool pullAndReport(const QString& name) {
    // What stands was there before the adapters went.
    if (!QTest::qWaitFor(allFramed, settleBoundMs)) return false;
    pullAdapters();
    sBoxesSeen seen;
    (void)QTest::qWaitFor(
        [&seen] {
            seen = seeBoxes();
            return seen.portBoxesApart;
        },
        settleBoundMs);
    report("pull " + name);
    for (const QString& line : seen.lines)
        report(line);
    report(seen.portBoxesApart ? "end" : "end (not apart in time)");
    return true;
}

bool pull(const QString& name) {
    if (!pullAndReport(name)) return false;
    for (QMessageBox* box : standingBoxes())
        if (isPortBox(box)) box->close();
    return QTest::qWaitFor(noPortBox, settleBoundMs);
}

userprompt::Request questionFor(QWidget* window) {
    userprompt::Request question;
    question.icon = userprompt::Question;
    question.title = "Pelvora";
    question.text = "Do you really want to quit?";
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.parent = window;
    return question;
}

int showBoxes() {
    cMainWindow window(nullptr, qApp, QDir::currentPath() + "/pelvora", stderr, stderr);
    window.show();
    if (!QTest::qWaitFor([&window] { return framed(&window); }, settleBoundMs)) return 2;
    if (!pull("alone")) return 2;

    emit window.popupSignal(3, "J 123456: Save", "Saving was cut short", QMessageBox::Ok, 0, 0);
    if (!QTest::qWaitFor([&window] { return window.messageBox->isVisible(); }, settleBoundMs)) return 2;
    if (!pull("beside the window's message")) return 2;
    window.messageBox->accept();

    // The pull runs while the question waits for its answer.
    bool pulled = false;
    QTimer::singleShot(0, [&pulled] {
        pulled = pull("beside a question");
        for (QMessageBox* box : standingBoxes())
            box->done(QMessageBox::No);
    });
    userprompt::ask(questionFor(&window));
    return pulled ? 0 : 2;
}

// The window of the program that the X server gives the keyboard to.
QWidget* withKeyboard() {
    QList<QWidget*> windows;
    QList<quint32> ids;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) {
            windows << window;
            ids << window->winId();
        }
    const int holder = xServer().withKeyboard(ids);
    return holder < 0 ? nullptr : windows[holder];
}

bool isPortBoxWidget(const QWidget* window) {
    const auto* box = qobject_cast<const QMessageBox*>(window);
    return box && isPortBox(box);
}

bool portBoxHasKeyboard() {
    return isPortBoxWidget(withKeyboard());
}

QString keyboardHolder(QWidget* window, const QWidget* mainWindow) {
    if (!window) return "none";
    if (window == mainWindow) return "window";
    return isPortBoxWidget(window) ? "port" : "question";
}

// Return where the keyboard is, as the operator would press it for a port
// box in front of him: the key goes through the same way as one typed.
int pressReturn() {
    cMainWindow window(nullptr, qApp, QDir::currentPath() + "/pelvora", stderr, stderr);
    window.show();
    if (!QTest::qWaitFor([&window] { return framed(&window); }, settleBoundMs)) return 2;
    bool pulled = false;
    bool standing = false;
    QTimer::singleShot(0, [&] {
        pulled = pullAndReport("beside a question");
        const QWidget* question = QApplication::activeModalWidget();
        for (int press = 0; pulled && press < ports; ++press) {
            // On a port box, once the program too has seen it come there, as
            // a typed key comes after that; where it is not on one by then,
            // it is reported where it is. What is reported is what was
            // judged: the keyboard may still be moving between the boxes.
            QWidget* target = nullptr;
            (void)QTest::qWaitFor(
                [&target] {
                    target = withKeyboard();
                    return isPortBoxWidget(target) &&
                           QGuiApplication::focusWindow() == target->windowHandle();
                },
                settleBoundMs);
            report("key " + keyboardHolder(target, &window));
            if (!target) continue;
            const int before = standingBoxes().size();
            // The press closes a box, which goes before its release.
            QPointer<QWindow> pressed = target->windowHandle();
            QTest::keyPress(pressed, Qt::Key_Return);
            if (pressed) QTest::keyRelease(pressed, Qt::Key_Return);
            (void)QTest::qWaitFor([before] { return standingBoxes().size() < before; }, settleBoundMs);
        }
        standing = question && question->isVisible();
        report(standing ? "question standing" : "question answered");
        for (QMessageBox* box : standingBoxes())
            box->done(QMessageBox::No);
    });
    userprompt::Request question = questionFor(&window);
    question.defaultButton = QMessageBox::Yes;
    userprompt::ask(question);
    return pulled ? 0 : 2;
}

// The window manager handles what the program asks in the order asked:
// once the window is where a move puts it, it has handled all that came
// before the move.
bool windowManagerCaughtUp(QWidget* window) {
    const QRect frame = xServer().frameOf(window->winId());
    const QPoint step(frame.left() > 0 ? -1 : 1, 0);
    window->move(window->pos() + step);
    return QTest::qWaitFor(
        [window, &frame, &step] { return xServer().frameOf(window->winId()) == frame.translated(step); },
        settleBoundMs);
}

bool typeWhereTheKeyboardIs(char key) {
    QWidget* holder = withKeyboard();
    if (holder) QTest::keyClick(holder->windowHandle(), key);
    return holder != nullptr;
}

int keepTyping() {
    ports = 2;
    cMainWindow window(nullptr, qApp, QDir::currentPath() + "/pelvora", stderr, stderr);
    window.show();
    if (!QTest::qWaitFor([&window] { return framed(&window); }, settleBoundMs)) return 2;
    if (!pullAndReport("before a question") || !QTest::qWaitFor(portBoxHasKeyboard, settleBoundMs)) return 2;
    QInputDialog question(&window);
    question.setWindowTitle("Pelvora");
    question.setLabelText("Tag:");
    bool typed = false;
    QTimer::singleShot(0, [&] {
        // Once it is framed, the operator clicks into the question, again
        // while the keyboard is not there (the window manager may have been
        // giving it to a box meanwhile).
        const auto questionHasKeyboard = [&question] {
            if (!framed(&question)) return false;
            if (withKeyboard() == &question && QGuiApplication::focusWindow() == question.windowHandle())
                return true;
            xServer().giveKeyboard(question.winId());
            return false;
        };
        typed = QTest::qWaitFor(questionHasKeyboard, settleBoundMs) && typeWhereTheKeyboardIs('1');
        const QList<QMessageBox*> boxes = standingBoxes();
        const auto portBox = std::find_if(boxes.begin(), boxes.end(), isPortBox);
        QPointer<QMessageBox> going = portBox == boxes.end() ? nullptr : *portBox;
        typed = typed && going;
        if (going) going->close();
        typed = typed && QTest::qWaitFor([&going] { return !going || !going->isVisible(); }, settleBoundMs) &&
                windowManagerCaughtUp(&window);
        report("typing keyboard " + keyboardHolder(withKeyboard(), &window));
        if (typed) typeWhereTheKeyboardIs('2');
        report("typed " + question.textValue());
        question.reject();
        for (QMessageBox* box : standingBoxes())
            box->close();
    });
    question.exec();
    return typed ? 0 : 2;
}

// The other way round: the boxes stand when the question comes. The
// question that takes the keyboard must be in view.
int askBesideBoxes() {
    cMainWindow window(nullptr, qApp, QDir::currentPath() + "/pelvora", stderr, stderr);
    window.show();
    if (!QTest::qWaitFor([&window] { return framed(&window); }, settleBoundMs)) return 2;
    if (!pullAndReport("before a question")) return 2;
    // The boxes have taken the keyboard: nothing of their coming is left
    // for the window manager to do when the question comes.
    if (!QTest::qWaitFor(portBoxHasKeyboard, settleBoundMs)) return 2;
    bool asked = false;
    QTimer::singleShot(0, [&] {
        QWidget* question = QApplication::activeModalWidget();
        asked = question != nullptr;
        // The window manager frames it, gives it the keyboard or leaves that
        // on a box, and stacks them all, some time after it came.
        const auto inView = [question] {
            QWidget* holder = withKeyboard();
            return framed(question) && xServer().uncovered(question->winId()) && holder &&
                   xServer().uncovered(holder->winId());
        };
        (void)QTest::qWaitFor(inView, asked ? settleBoundMs : 0);
        QWidget* holder = withKeyboard();
        report(QString("question uncovered %1 keyboard %2 uncovered %3")
                   .arg(asked && xServer().uncovered(question->winId()) ? 1 : 0)
                   .arg(keyboardHolder(holder, &window))
                   .arg(holder && xServer().uncovered(holder->winId()) ? 1 : 0));
        for (QMessageBox* box : standingBoxes())
            if (!isPortBox(box)) box->done(QMessageBox::No);
    });
    userprompt::ask(questionFor(&window));
    return asked ? 0 : 2;
}

QString tallText() {
    QStringList lines;
    for (int line = 1; line <= 120; ++line)
        lines << QString("Transmitter %1 did not answer at address %2").arg(100000 + line).arg(line);
    return lines.join('\n');
}

bool buttonsOnScreen(const QMessageBox* box) {
    const QList<QAbstractButton*> buttons = box->buttons();
    return !buttons.isEmpty() && std::all_of(buttons.begin(), buttons.end(), [](const QAbstractButton* b) {
        return screenArea().contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
    });
}

// Reports the box once it is framed and on the screen, and closes it.
bool reportTall(const QString& name, QMessageBox* box) {
    const auto fits = [box] { return framed(box) && screenArea().contains(box->frameGeometry()); };
    if (!QTest::qWaitFor([box] { return framed(box); }, settleBoundMs)) return false;
    (void)QTest::qWaitFor(fits, settleBoundMs);
    report(QString("tall %1 %2 %3 %4 %5")
               .arg(name, rectText(box->frameGeometry()))
               .arg(framed(box) ? 1 : 0)
               .arg(buttonsOnScreen(box) ? 1 : 0)
               .arg(box->text() == tallText() ? 1 : 0));
    box->done(QMessageBox::No);
    return true;
}

QMessageBox* standingBox() {
    const QList<QMessageBox*> boxes = standingBoxes();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

int showTall() {
    cMainWindow window(nullptr, qApp, QDir::currentPath() + "/pelvora", stderr, stderr);
    window.show();
    if (!QTest::qWaitFor([&window] { return framed(&window); }, settleBoundMs)) return 2;

    userprompt::Request request;
    request.icon = userprompt::Critical;
    request.title = "ERROR: /dev/ttyUSB0";
    request.text = tallText();
    userprompt::tell(request);
    if (!QTest::qWaitFor(standingBox, settleBoundMs) || !reportTall("told", standingBox())) return 2;
    if (!QTest::qWaitFor([] { return !standingBox(); }, settleBoundMs)) return 2;

    emit window.popupSignal(3, "J 123456: Save", tallText(), QMessageBox::Ok, 0, 0);
    if (!QTest::qWaitFor([&window] { return window.messageBox->isVisible(); }, settleBoundMs) ||
        !reportTall("shared", window.messageBox))
        return 2;

    bool reported = false;
    QTimer::singleShot(0, [&reported] {
        reported = QTest::qWaitFor(standingBox, settleBoundMs) && reportTall("question", standingBox());
    });
    userprompt::Request question = questionFor(&window);
    question.text = tallText();
    userprompt::ask(question);
    return reported ? 0 : 2;
}

QMessageBox::StandardButton answerNo(const userprompt::Request& request) {
    std::fprintf(stderr, "onscreen: asked \"%s\"\n", qPrintable(request.text));
    return QMessageBox::No;
}

// VIEW is "transmitter" (its detailed display) or "overview" (the plug-in's
// list of transmitters).
int showWindow(const QRect& stored, const QString& view) {
    userprompt::setAnswerer(&answerNo);
    const QString programFolder = QDir::currentPath();
    // A run before this one may have left its copy.
    QFile::remove(programFolder + "/plugins/J.plg");
    if (!QDir(programFolder).mkpath("plugins") ||
        !QFile::copy(J_PLUGIN_FILE, programFolder + "/plugins/J.plg"))
        return 2;
    // Named in the test's folder: a /dev/pts/N name would be any program's
    // once this bus is gone.
    jsim::Options options;
    options.linkPath = (programFolder + "/ttyJ1").toStdString();
    jsim::Simulator bus(options);
    std::string error;
    if (!bus.start(&error)) {
        std::fprintf(stderr, "onscreen: simulator: %s\n", error.c_str());
        return 2;
    }
    {
        QSettings plugin("Varnholt", "Pelvora J plugin");
        plugin.setValue("SETTINGS/Auto load ID", "001");
        plugin.setValue("SETTINGS/Auto load serial ports", QString::fromStdString(bus.linkPath()));
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Geometry", stored);
    }

    FILE* log = std::fopen("window.log", "w");
    auto window = std::make_unique<cMainWindow>(nullptr, qApp, programFolder + "/pelvora", log, log);
    window->show();
    // Its first expose may still move it onto the screen.
    if (!QTest::qWaitFor([&window] { return framed(window.get()) && window->windowHandle()->isExposed(); },
                         settleBoundMs))
        return 2;
    report("restored " + rectText(window->geometry()) + " " + rectText(window->frameGeometry()));

    startWindowThreads(*window);

    auto* tree = window->findChild<QTreeWidget*>("pluginTree");
    const auto transmitter = [tree]() -> QTreeWidgetItem* {
        QTreeWidgetItem* plugin = tree->topLevelItem(0);
        return plugin && plugin->childCount() > 0 && plugin->child(0)->text(0) == "123456" ? plugin->child(0)
                                                                                           : nullptr;
    };
    const bool overview = view == "overview";
    bool ok = QTest::qWaitFor([&] { return transmitter() && tree->isEnabled(); }, loadBoundMs);
    // The list scrolls up and down in the overview's own area; the rows
    // themselves want their width and, where the screen has room, their height.
    const auto* area = window->findChild<QScrollArea*>(overview ? "miniView" : "displayScrollArea");
    if (ok && area) {
        QTreeWidgetItem* item = overview ? tree->topLevelItem(0) : transmitter();
        tree->setCurrentItem(item);
        ok = QTest::qWaitFor(
            [&] {
                auto* tabs = window->findChild<QTabWidget*>("tabWidget");
                const bool shown = overview ? area->isVisible() && area->widget()->minimumSizeHint().width() > 0
                                            : tabs && tabs->isVisible();
                return window->currentItem == item && shown;
            },
            loadBoundMs);
    } else {
        ok = false;
    }
    if (ok) {
        // The layouts the selection asked for, before the window is measured.
        QCoreApplication::sendPostedEvents();
        // Laid out at its least size at least, on the screen, and as large
        // as the view asks where the screen has the room.
        const auto roomy = [&window, area] {
            const QRect frame = window->frameGeometry();
            const QRect free = screenArea();
            const QSize wanted = area->widget()->minimumSizeHint();
            const QSize shown = area->viewport()->size();
            return (wanted.width() <= shown.width() || frame.right() >= free.right()) &&
                   (wanted.height() <= shown.height() || frame.bottom() >= free.bottom());
        };
        const auto laidOut = [&window, &roomy] {
            const QSize minimum = window->minimumSizeHint();
            return window->width() >= minimum.width() && window->height() >= minimum.height() &&
                   screenArea().contains(window->frameGeometry()) && roomy();
        };
        if (!QTest::qWaitFor(laidOut, settleBoundMs))
            std::fprintf(stderr, "onscreen: the window was not laid out on the screen in time\n");
        const QSize minimum = window->minimumSizeHint();
        report(QString("selected %1 %2 %3 %4 %5 %6")
                   .arg(rectText(window->frameGeometry()))
                   .arg(window->width())
                   .arg(window->height())
                   .arg(minimum.width())
                   .arg(minimum.height())
                   .arg(roomy() ? "roomy" : "cramped"));
    }
    window->mainThread.stopAndWait();
    window->clearPlugins();
    window.reset();
    bus.stop();
    if (log) std::fclose(log);
    return ok ? 0 : 2;
}

// The GL driver mapped into the program, by the file it came from.
QString glDriver() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return "unknown";
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (path.contains("/dri/") || path.contains("libGLX_mesa") || path.contains("libEGL_mesa"))
            return path.section('/', -1);
    }
    return "none";
}

int run(const QStringList& arguments) {
    if (arguments.size() == 3 && arguments[1] == "boxes") {
        ports = arguments[2].toInt();
        return showBoxes();
    }
    if (arguments.size() == 2 && arguments[1] == "keys") return pressReturn();
    if (arguments.size() == 2 && arguments[1] == "tall") return showTall();
    if (arguments.size() == 2 && arguments[1] == "ask") return askBesideBoxes();
    if (arguments.size() == 2 && arguments[1] == "typing") return keepTyping();
    if (arguments.size() == 7 && arguments[1] == "window")
        return showWindow(
            QRect(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt()),
            arguments[6]);
    std::fprintf(stderr, "usage: onscreen boxes PORTS | onscreen keys | onscreen typing | onscreen ask | "
                         "onscreen tall | onscreen window LEFT TOP WIDTH HEIGHT transmitter|overview\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    report("screen " + rectText(screenArea()));
    const int result = run(app.arguments());
    report("gl driver " + glDriver());
    return result;
}
