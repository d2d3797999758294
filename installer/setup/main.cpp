/*
 * Runs the update form on the executable's own folder.
 */
#include "updateform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // applicationDirPath needs app made first.
    Tupdate_form form(QCoreApplication::applicationDirPath());
    if (!form.packageFound()) return 1;
    form.show();
    return app.exec();
}
