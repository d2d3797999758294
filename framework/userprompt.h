#pragma once
// The one way a modal message box or question reaches the user, from any
// thread. On the GUI thread the box is shown at once; from another thread it
// is posted to the GUI thread and the caller waits in bounded steps for as
// long as it is allowed to (never a blocking-queued call: the GUI thread may
// itself be waiting for the caller). Without a QApplication it is only logged.
//
// Tests install an answerer that is called in place of the box. It is kept on
// the application object, so the host and every plug-in library, each with
// its own copy of this code, use the same one.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace userprompt {

enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

struct Request {
    Icon icon = Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr; // GUI thread only
};

// Called on the GUI thread in place of a modal box; returns the button "pressed".
using Answerer = QMessageBox::StandardButton (*)(const Request& request);

void setAnswerer(Answerer answerer);
Answerer answerer();

// Shows the box and returns the button pressed. From a work thread the call
// waits while `keepWaiting` returns true (checked every few milliseconds; no
// condition: it does not wait) and returns NoButton when it stops waiting or
// when there is no GUI.
QMessageBox::StandardButton ask(const Request& request, const std::function<bool()>& keepWaiting = {});

// Shows a message box that nobody waits for, from any thread: the box is not
// modal and the call returns at once, so neither the caller nor the rest of
// the window waits for the user to close it. While a box told with the same
// `key` stands (without a key: with the same title and text), the message
// goes to the log instead, so that a repeated report does not pile up boxes.
void tell(const Request& request, const QString& key = QString());

// The buttons a box shows for `buttons`: Ok when there are none, as a box
// without a button cannot be answered and would keep every later one waiting.
QMessageBox::StandardButtons answerable(QMessageBox::StandardButtons buttons);

// Set (on the GUI thread) once the user or the system has confirmed that the
// program ends: from then on what is told goes to the log, as a box that came
// up then would keep the event loop from ending. Kept on the application
// object like the answerer; the window clears it when it goes.
void setEnding(bool ending);
// Whether setEnding(true) is in force. GUI thread only.
bool ending();

// Gives the box's standard buttons the icons the first box of the program
// got for them. The style makes new icons for every box, and the pixmap
// cache keeps what each of them drew long after its box has gone, a few kB
// for every box answered. GUI thread only; kept on the application object
// like the answerer.
void shareButtonIcons(QMessageBox* box);

// Deletes every box this library's copy of this code told, standing or
// closed with its delete still posted, and drops what its work threads asked
// for that is not shown yet: their code goes with the library, and the other
// boxes call it while it filters their windows' events. What goes unseen goes
// to the log. GUI thread only; called as a plug-in goes, before its library
// is freed.
void deleteOwnBoxes();

// True when a QApplication (not only a core application) exists.
bool hasGui();

} // namespace userprompt
