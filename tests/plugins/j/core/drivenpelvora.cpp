// pelvora itself (its whole main function, with J.plg from "plugins" beside
// the program file), worked by lines on standard input as the operator works
// it, for tests that run the program as a process of its own:
//   change N   Change MODBUS ID of the first transmitter to N, with OK
//   remove     Remove transmitter (the first one), the question answered Yes
//   quit       Quit, the question answered Yes
// Each waits until the transmitter answers, and prints "DONE change" or
// "DONE remove" once the tree shows the result; a change a box tells was not
// made prints "NOTMADE change" instead, and one not made within 20 s prints
// "WAITING change ..." lines saying what stands in its way. Every box the
// program shows (the window's own notices too) is answered at once (Yes
// where it asks, else OK) and printed as "PROMPT <title>|<text>".
// The first transmitter's setup page and overview entry, as the operator
// works them:
//   setup      Setup of the transmitter: "DONE setup" once its page shows
//   tag TEXT   TEXT typed as the Custom tag on the open page, then Save (its
//              question answered Yes): "DONE tag" once the page is left
//   discard    Discard on the open page: "DONE discard" once it is left
//   (tag and discard print "CLOSED tag" or "CLOSED discard" for a page the
//   program closed before they could press their button)
//   unit N     N wheel notches down, 20 ms apart, on the unit box of the
//              overview entry: "DONE unit I", I the index it shows then
//   state      prints "STATE <the transmitter's tree text>|<that box's index>"

#include "cmainwindow.h"
#include "programentry.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

// Questions asked so far: the program asks them within the action that
// leads to them.
int questionsAsked = 0;
// Boxes that told a change of address was not made.
int changesNotMade = 0;

void noteChangeNotMade(const userprompt::Request& request) {
    if (request.title.endsWith(": Change MODBUS ID") && !(request.buttons & QMessageBox::Yes) &&
        request.text != "MODBUS ID changed successfully")
        ++changesNotMade;
}

QMessageBox::StandardButton answer(const userprompt::Request& request) {
    if (request.buttons & QMessageBox::Yes) ++questionsAsked;
    noteChangeNotMade(request);
    QString text = request.text;
    std::printf("PROMPT %s|%s\n", qPrintable(request.title), qPrintable(text.replace('\n', ' ')));
    std::fflush(stdout);
    return request.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
}

// The window shows the notices of the plug-ins' threads ("nothing was done",
// OK only) in a box of its own, not through the answerer: each is answered
// as it shows, like the others.
class NoticeAnswerer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && box && box->isWindow()) {
            userprompt::Request request;
            request.title = box->windowTitle();
            request.text = box->text();
            request.buttons = box->standardButtons();
            const QMessageBox::StandardButton pressed = answer(request);
            // Pressed once the box has shown: its owner may still be showing it.
            QPointer<QMessageBox> shown(box);
            QTimer::singleShot(0, box, [shown, pressed] {
                if (!shown || !shown->isVisible()) return;
                if (QAbstractButton* button = shown->button(pressed))
                    button->click();
                else
                    shown->done(pressed);
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

cMainWindow* programWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<cMainWindow*>(widget)) return window;
    return nullptr;
}

QTreeWidgetItem* pluginItem(cMainWindow* window) {
    auto* tree = window->findChild<QTreeWidget*>("pluginTree");
    return tree ? tree->topLevelItem(0) : nullptr;
}

QTreeWidgetItem* transmitterItem(cMainWindow* window) {
    QTreeWidgetItem* plugin = pluginItem(window);
    return plugin && plugin->childCount() > 0 ? plugin->child(0) : nullptr;
}

QAction* enabledAction(cMainWindow* window, const QString& textEnd) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text().endsWith(textEnd) && action->isVisible() && action->isEnabled()) return action;
    return nullptr;
}

// Runs `step` every 20 ms until it returns true.
void repeatUntil(std::function<bool()> step) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (!step()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}

// The transmitter answers and is the tree's current item.
bool selectTransmitter(cMainWindow* window) {
    QTreeWidgetItem* item = transmitterItem(window);
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return false;
    if (window->currentItem != item) {
        item->treeWidget()->setCurrentItem(item);
        return false;
    }
    return true;
}

void done(const char* what, const char* outcome = "DONE") {
    std::printf("%s %s\n", outcome, what);
    std::fflush(stdout);
}

// What the first transmitter's "Change MODBUS ID" meets now: the tree item,
// the selection the window keeps, the entries' state and the boxes shown.
QString whyNoChange(cMainWindow* window) {
    QTreeWidgetItem* item = transmitterItem(window);
    if (!item) return "no transmitter item";
    const auto which = [item](const QTreeWidgetItem* current) {
        return current == item ? "it" : current ? "another" : "none";
    };
    QString why = QString("item '%1' %2, window's current %3, tree's current %4")
                      .arg(item->text(0), item->flags() & Qt::ItemIsEnabled ? "enabled" : "disabled",
                           which(window->currentItem), which(item->treeWidget()->currentItem()));
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text().endsWith(": Change MODBUS ID"))
            why += QString("; entry '%1' %2 %3")
                       .arg(action->text(), action->isVisible() ? "visible" : "hidden",
                            action->isEnabled() ? "enabled" : "disabled");
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible()) why += QString("; box '%1|%2' shown").arg(box->windowTitle(), box->text());
    return why;
}

void changeAddress(cMainWindow* window, int id) {
    const QString idText = QString::asprintf("%03d", id);
    auto sent = std::make_shared<bool>(false);
    auto notMadeBefore = std::make_shared<int>(0);
    // A change not made within this long is told with what stands in its
    // way, whenever that changes: a run that fails then says why.
    constexpr qint64 tellAfterMs = 20000;
    auto waiting = std::make_shared<QElapsedTimer>();
    waiting->start();
    auto told = std::make_shared<QString>();
    auto triggered = std::make_shared<int>(0);
    repeatUntil([window, id, idText, sent, notMadeBefore, waiting, told, triggered] {
        if (waiting->elapsed() > tellAfterMs) {
            const QString why = (*sent ? "OK pressed; " : "") + whyNoChange(window);
            if (why != *told) {
                *told = why;
                std::printf("WAITING change %lld ms: %s; entry triggered %d times\n", waiting->elapsed(),
                            qPrintable(why), *triggered);
                std::fflush(stdout);
            }
        }
        if (*sent && changesNotMade > *notMadeBefore) {
            done("change", "NOTMADE");
            return true;
        }
        // Asked again after a change told not made, which was made after all.
        QTreeWidgetItem* item = transmitterItem(window);
        if (item && item->text(2) == idText) {
            done("change");
            return true;
        }
        if (*sent) return false;
        QAction* open = selectTransmitter(window) ? enabledAction(window, ": Change MODBUS ID") : nullptr;
        if (!open) return false;
        open->trigger();
        ++*triggered;
        QDialog* dialog = window->findChild<QDialog*>("ChMBIDdialog");
        if (!dialog || !dialog->isVisible()) return false;
        dialog->findChild<QSpinBox*>("id")->setValue(id);
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        if (!ok->isEnabled()) {
            dialog->reject();
            return false;
        }
        *notMadeBefore = changesNotMade;
        ok->click();
        *sent = true;
        return false;
    });
}

void removeTransmitter(cMainWindow* window) {
    auto sent = std::make_shared<bool>(false);
    repeatUntil([window, sent] {
        if (*sent) {
            QTreeWidgetItem* plugin = pluginItem(window);
            if (!plugin || plugin->childCount() != 0) return false;
            done("remove");
            return true;
        }
        QAction* remove = selectTransmitter(window) ? enabledAction(window, ": Remove transmitter") : nullptr;
        if (!remove) return false;
        // A menu made anew while the selection settles may hold an action
        // that no longer leads anywhere: tried again until it asks.
        const int asked = questionsAsked;
        remove->trigger();
        *sent = questionsAsked > asked;
        return false;
    });
}

// The host's Save and Discard buttons, shown while a setup page is open.
QDialogButtonBox* setupButtons(cMainWindow* window) {
    auto* shown = window->findChild<QWidget*>("buttonWidget");
    return shown && shown->isVisible() ? shown->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
}

void openSetup(cMainWindow* window) {
    repeatUntil([window] {
        if (setupButtons(window)) {
            done("setup");
            return true;
        }
        QAction* open = window->pluginSetupAction;
        if (selectTransmitter(window) && open && open->isEnabled()) open->trigger();
        return false;
    });
}

// Leaves the open setup page with `button` once it may be pressed; a page
// that the program closed first is told as "CLOSED <what>".
void leaveSetup(cMainWindow* window, QDialogButtonBox::StandardButton button, const char* what,
                std::function<void()> first = {}) {
    auto pressed = std::make_shared<bool>(false);
    repeatUntil([window, button, what, first, pressed] {
        QDialogButtonBox* buttons = setupButtons(window);
        if (*pressed) {
            if (buttons) return false;
            done(what);
            return true;
        }
        if (!buttons) {
            std::printf("CLOSED %s\n", what);
            std::fflush(stdout);
            return true;
        }
        QPushButton* leave = buttons ? buttons->button(button) : nullptr;
        if (!leave || !leave->isEnabled()) return false;
        if (first) first();
        leave->click();
        *pressed = true;
        return false;
    });
}

void saveTag(cMainWindow* window, const QString& text) {
    leaveSetup(window, QDialogButtonBox::Save, "tag", [window, text] {
        if (auto* tag = window->findChild<QLineEdit*>("tag")) tag->setText(text);
    });
}

// The unit box of the first transmitter's overview entry.
QComboBox* overviewUnit(cMainWindow* window) {
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->inherits("cMiniDisp"))
            if (auto* box = widget->findChild<QComboBox*>("unit")) return box;
    return nullptr;
}

void turnUnit(cMainWindow* window, int notches) {
    auto left = std::make_shared<int>(notches);
    repeatUntil([window, left] {
        QComboBox* box = overviewUnit(window);
        if (!box || !box->isVisible() || !box->isEnabled()) return false;
        if (*left == 0) {
            std::printf("DONE unit %d\n", box->currentIndex());
            std::fflush(stdout);
            return true;
        }
        const QPointF at(box->width() / 2, box->height() / 2);
        QWheelEvent notch(at, box->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &notch);
        --*left;
        return false;
    });
}

void printState(cMainWindow* window) {
    QTreeWidgetItem* item = transmitterItem(window);
    QComboBox* box = overviewUnit(window);
    std::printf("STATE %s|%d\n", item ? qPrintable(item->text(0)) : "", box ? box->currentIndex() : -1);
    std::fflush(stdout);
}

void run(const QByteArray& line) {
    cMainWindow* window = programWindow();
    if (!window) return;
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words[0] == "change" && words.size() == 2)
        changeAddress(window, words[1].toInt());
    else if (words[0] == "remove")
        removeTransmitter(window);
    else if (words[0] == "setup")
        openSetup(window);
    else if (words[0] == "tag" && words.size() >= 2)
        saveTag(window, QString::fromUtf8(line.trimmed().mid(4)));
    else if (words[0] == "discard")
        leaveSetup(window, QDialogButtonBox::Discard, "discard");
    else if (words[0] == "unit" && words.size() == 2)
        turnUnit(window, words[1].toInt());
    else if (words[0] == "state")
        printState(window);
    else if (words[0] == "quit")
        window->close();
}

// Runs as the application is made: the window comes later.
void workOnRequest() {
    userprompt::setAnswerer(&answer);
    qApp->installEventFilter(new NoticeAnswerer(qApp));
    auto* request = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(request, &QSocketNotifier::activated, [request] {
        static QByteArray pending;
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            request->setEnabled(false);
            return;
        }
        pending.append(bytes, int(got));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            run(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    qAddPreRoutine(workOnRequest);
    return pelvoraMain(argc, argv);
}
