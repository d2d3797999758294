/*
 * Gets a folder from the answerer installed on the application object when there is one, which
 * then replaces the dialog entirely, and otherwise from Qt's directory dialog.
 */
#include "folderquestion.h"

#include "appanswerer.h"

#include <QFileDialog>

namespace folderquestion {

namespace {
const char* const answererProperty = "_pelvora_folder_answerer";
} // namespace

void setAnswerer(Answerer a) {
    setAppAnswerer(answererProperty, a);
}

QString ask(const Request& request) {
    if (Answerer a = appAnswerer<Answerer>(answererProperty)) return a(request);
    return QFileDialog::getExistingDirectory(request.parent, request.caption, request.startFolder,
                                             QFileDialog::ShowDirsOnly);
}

} // namespace folderquestion
