/*
 * Fills the about dialog with its title, version and description, looked up in the translators
 * installed at the time of the call.
 */
#include "aboutform.h"

#include "cmainwindow.h"

#include <QCoreApplication>
#include <QDialog>

void cAboutForm::setupUi(cMainWindow* window, QDialog* dialog) {
    // Creates the widgets the lines below write to, so it has to run first.
    Ui_Dialog::setupUi(dialog);
    // The window must have set windowVersion by now; 1.1f becomes "1.1".
    const QString version = QString::asprintf("%0.1f", window->windowVersion);
    dialog->setWindowTitle("Pelvora " + version + " - " + QCoreApplication::translate("Dialog", "About"));
    label->setText(QString());
    label_2->setText("Pelvora: " + QCoreApplication::translate("Dialog", "About"));
    label_3->setText(QCoreApplication::translate("Dialog", "version: ") + version);
    // The joined literals form one translation key: a change to any part needs the same change in
    // the translation files.
    textBrowser->setHtml(QCoreApplication::translate(
        "Dialog",
        "<p><b>Pelvora</b> is the PC software for the J-series flow transmitters on an RS-485 bus.</p>"
        "<p>Add transmitters by their bus address on a serial port, watch their measured values live, "
        "plot them over a chosen time window, log them to text files and change the transmitters' "
        "configuration.</p>"
        "<p>Transmitter families are served by plug-ins that the program loads from its "
        "<i>plugins</i> folder at start-up.</p>"
        "<p>&copy; Varnholt</p>"));
}
