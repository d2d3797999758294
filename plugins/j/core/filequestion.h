#pragma once
// The one way the plug-in asks the user for a file to open or to save to.
// Tests install an answerer in place of the dialog; it is kept on the
// application object, so the plug-in library and the code that loads it see
// the same one.

#include <QString>

class QWidget;

namespace filequestion {

enum class eKind { Open, Save };

struct Request {
    eKind kind = eKind::Open;
    QWidget* parent = nullptr;
    QString caption;
    QString startFolder;
    // Qt's form: "Name (*.ext);;All files (*)".
    QString filter;
};

// Returns the file chosen, or an empty text for none.
using Answerer = QString (*)(const Request& request);

void setAnswerer(Answerer answerer);

// Shows the file dialog on the GUI thread.
QString ask(const Request& request);

} // namespace filequestion
