/*
 * Returns the elevated copy's exit code if one ran, else shows the window itself.
 */
#include "elevation.h"
#include "uninstallerform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    int elevatedExit = 0;
    // Comes before the form is built, so the waiting copy opens no window.
    if (TElevation::Run(TElevation::Command(folder, QCoreApplication::applicationFilePath()), &elevatedExit))
        return elevatedExit;
    Tuninstaller_form form(folder);
    if (form.closeOnShow()) return 1;
    form.show();
    return app.exec();
}
