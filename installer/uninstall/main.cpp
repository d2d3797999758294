#include "uninstallerform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Tuninstaller_form form(QCoreApplication::applicationDirPath());
    if (form.closeOnShow()) return 1;
    form.show();
    return app.exec();
}
