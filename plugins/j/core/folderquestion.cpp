#include "folderquestion.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QVariant>

namespace folderquestion {

namespace {

const char* const answererProperty = "_pelvora_folder_answerer";

Answerer answerer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return reinterpret_cast<Answerer>(app->property(answererProperty).value<quintptr>());
}

} // namespace

void setAnswerer(Answerer a) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(answererProperty, QVariant::fromValue(reinterpret_cast<quintptr>(a)));
}

QString ask(const Request& request) {
    if (Answerer a = answerer()) return a(request);
    return QFileDialog::getExistingDirectory(request.parent, request.caption, request.startFolder,
                                             QFileDialog::ShowDirsOnly);
}

} // namespace folderquestion
