// pelvora itself (its whole main function, with J.plg from "plugins" beside
// the program file), worked by lines on standard input as the operator works
// it, for tests that run the program as a process of its own:
//   change N   Change MODBUS ID of the first transmitter to N, with OK
//   remove     Remove transmitter (the first one), the question answered Yes
//   quit       Quit, the question answered Yes
// Each waits until the transmitter answers, and prints "DONE change" or
// "DONE remove" once the tree shows the result; a change a box tells was not
// made prints "NOTMADE change" instead. Every box the program shows is
// answered at once (Yes where it asks, else OK) and printed as
// "PROMPT <title>|<text>".

#include "cmainwindow.h"
#include "programentry.h"
#include "userprompt.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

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

void changeAddress(cMainWindow* window, int id) {
    const QString idText = QString::asprintf("%03d", id);
    auto sent = std::make_shared<bool>(false);
    auto notMadeBefore = std::make_shared<int>(0);
    repeatUntil([window, id, idText, sent, notMadeBefore] {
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

void run(const QByteArray& line) {
    cMainWindow* window = programWindow();
    if (!window) return;
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words[0] == "change" && words.size() == 2)
        changeAddress(window, words[1].toInt());
    else if (words[0] == "remove")
        removeTransmitter(window);
    else if (words[0] == "quit")
        window->close();
}

// Runs as the application is made: the window comes later.
void workOnRequest() {
    userprompt::setAnswerer(&answer);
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
