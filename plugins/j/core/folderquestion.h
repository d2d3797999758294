#pragma once
// The one way the plug-in asks the user for a folder. Tests install an
// answerer in place of the dialog; it is kept on the application object, so
// the plug-in library and the code that loads it see the same one.

#include <QString>

class QWidget;

namespace folderquestion {

struct Request {
    QWidget* parent = nullptr;
    QString caption;
    QString startFolder;
};

// Returns the folder chosen, or an empty text for none.
using Answerer = QString (*)(const Request& request);

void setAnswerer(Answerer answerer);

// Shows the folder dialog (folders only) on the GUI thread.
QString ask(const Request& request);

} // namespace folderquestion
