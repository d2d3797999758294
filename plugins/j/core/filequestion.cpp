#include "filequestion.h"

#include "appanswerer.h"

#include <QFileDialog>

namespace filequestion {

namespace {
const char* const answererProperty = "_pelvora_file_answerer";
} // namespace

void setAnswerer(Answerer a) {
    setAppAnswerer(answererProperty, a);
}

QString ask(const Request& request) {
    if (Answerer a = appAnswerer<Answerer>(answererProperty)) return a(request);
    // The plug-in asks itself before it replaces a file whose name it
    // completed; the name the user typed is the dialog's to confirm.
    if (request.kind == eKind::Save)
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.startFolder,
                                            request.filter);
    return QFileDialog::getOpenFileName(request.parent, request.caption, request.startFolder, request.filter);
}

} // namespace filequestion
