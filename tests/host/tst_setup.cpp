// The application setup dialog on a real window: OK, Cancel, closing by the
// title bar, the debug switch and what each of them stores.

#include "capture.h"
#include "cmainwindow.h"
#include "csetup.h"
#include "smallfilesystem.h"
#include "testmain.h"
#include "userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Emptied by init() before the window is built, so it also holds a question raised while the
// window is being constructed.
QList<userprompt::Request> questions;

// Records the request and answers at once, so no message box waits for a user during a test.
QMessageBox::StandardButton answerOk(const userprompt::Request& request) {
    questions << request;
    return QMessageBox::Ok;
}

// contains() tells a missing key from a stored 0. storedLanguage() cannot, because toInt() of a
// missing value is 0 as well.
bool languageStored() {
    return QSettings("Varnholt", "Pelvora").contains("cMainWindow/Language");
}

int storedLanguage() {
    return QSettings("Varnholt", "Pelvora").value("cMainWindow/Language").toInt();
}

} // namespace

class TestSetup : public QObject {
    Q_OBJECT

  public:
    // Must be set before init() makes the first QSettings, which derives its folder from this
    // variable. Otherwise the clear() there would empty the settings of the user who runs the
    // tests.
    TestSetup() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    StreamCapture log;
    // Declared after the log, so that it is destroyed before the stream it writes to.
    std::unique_ptr<cMainWindow> window;
    // Borrowed from the window and renewed by init() for each test. The accessors below look
    // widgets up by object name and get null when a name in the dialog changes.
    cSetup* dialog = nullptr;

    QComboBox* language() const { return dialog->findChild<QComboBox*>("language"); }
    QCheckBox* debugBox() const { return dialog->findChild<QCheckBox*>("debug"); }
    QAbstractButton* button(QDialogButtonBox::StandardButton which) const {
        return dialog->findChild<QDialogButtonBox*>("buttonBox")->button(which);
    }

    // Goes through the window's signal instead of calling show(), so the connection between window
    // and dialog is tested too.
    void openSetup() {
        emit window->showApplicationSetupSignal();
        QVERIFY(dialog->isVisible());
    }

  private slots:
    // The window writes its settings as it is destroyed, so they are cleared here and not in
    // cleanup(). Clearing comes before construction, otherwise the new window would read the
    // language of the test before it.
    void init() {
        QSettings("Varnholt", "Pelvora").clear();
        userprompt::setAnswerer(&answerOk);
        questions.clear();
        log.clear();
        // A log file as with "-debug", so that the debug switch is stored.
        window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log.file(),
                                               log.file());
        dialog = window->setupDialog;
    }

    void cleanup() { window.reset(); }

    // With cleared settings the window starts with language index 1 of 0 to 2, the starting value
    // that the other tests rely on.
    void showsTheVersion() {
        openSetup();
        QCOMPARE(dialog->windowTitle(), QString("Pelvora 1.1 - Setup"));
        QCOMPARE(dialog->findChild<QLabel*>("version")->text(), QString("version: 1.1"));
        QCOMPARE(language()->currentIndex(), 1);
        QCOMPARE(language()->count(), 3);
        QCOMPARE(language()->itemText(2), QString("Svenska"));
    }

    void okWithNewLanguage() {
        openSetup();
        language()->setCurrentIndex(2);
        // A new choice in the combo box stores nothing by itself; only the click on OK below does.
        QVERIFY(!languageStored());
        button(QDialogButtonBox::Ok)->click();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].title, QString("New language"));
        QCOMPARE(questions[0].text,
                 QString("The new language will be effective the next time you restart the application"));
        QCOMPARE(questions[0].icon, userprompt::Information);
        // The record in memory and the settings file must both have moved from 1 to 2.
        QCOMPARE(window->appSettings.language, 2);
        QCOMPARE(storedLanguage(), 2);
        QVERIFY(!dialog->isVisible());
        QVERIFY(log.text().contains("cSetup: Closing setup dialog\n"));
        // The running program keeps its language.
        QCOMPARE(window->fileMenu->title(), QString("File"));
    }

    // The key is missing before the click and holds 1 after it: OK writes each time, while the
    // notice appears only when the index has changed.
    void okWithoutChangeStillStores() {
        openSetup();
        button(QDialogButtonBox::Ok)->click();
        QVERIFY(questions.isEmpty());
        QVERIFY(languageStored());
        QCOMPARE(storedLanguage(), 1);
        QVERIFY(!dialog->isVisible());
    }

    // Settings the disk does not take are said.
    void okOnAFullDiskIsSaid() {
        const QString folder = configDir.path() + "/Varnholt";
        // Mounted over the folder in which QSettings keeps its file. The window was already built
        // by init(), so the full disk meets only the write that OK starts.
        const SmallFileSystem disk(folder, "size=64k");
        if (!disk.isMounted()) QSKIP(qPrintable("No full disk here: " + disk.reason()));
        QVERIFY(disk.fillLeaving(folder + "/filler", 0));
        openSetup();
        button(QDialogButtonBox::Ok)->click();
        // The language is unchanged, so the warning is the only question to expect.
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].icon, userprompt::Warning);
        QCOMPARE(questions[0].title, QString("Pelvora: Settings"));
        const QString text = "The window's settings could not be written to " + folder +
                             "/Pelvora.conf. The next start uses the ones stored before.";
        QCOMPARE(questions[0].text, text);
        QVERIFY(log.text().contains("cMainWindow: " + text + "\n"));
        QVERIFY(!QFileInfo::exists(folder + "/Pelvora.conf"));
        // A failed write does not keep the dialog open.
        QVERIFY(!dialog->isVisible());
    }

    void cancelStoresNothing() {
        openSetup();
        language()->setCurrentIndex(0);
        button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!languageStored());
        QCOMPARE(window->appSettings.language, 1);
        QVERIFY(!dialog->isVisible());
        QVERIFY(questions.isEmpty());
        // The next opening starts again from the record.
        openSetup();
        // The box was left at 0, so a 1 here shows that opening loads the index from appSettings
        // again.
        QCOMPARE(language()->currentIndex(), 1);
    }

    void closingByTitleBarIsCancel() {
        openSetup();
        language()->setCurrentIndex(2);
        QVERIFY(dialog->close());
        QVERIFY(!languageStored());
        QCOMPARE(window->appSettings.language, 1);
        QVERIFY(!dialog->isVisible());
    }

    void languageOutsideTheListIsKept() {
        // The list ends at index 2. A combo box given 5 selects nothing and reports -1, and OK
        // must neither store that -1 over the 5 nor take it for a new language.
        window->appSettings.language = 5;
        openSetup();
        QCOMPARE(language()->currentIndex(), -1);
        button(QDialogButtonBox::Ok)->click();
        QVERIFY(questions.isEmpty());
        QCOMPARE(storedLanguage(), 5);
    }

    // The switch acts when clicked, and Cancel does not undo it.
    void debugBoxActsAtOnce() {
        dialog->setDebugCheckBox(true);
        openSetup();
        QVERIFY(!debugBox()->isHidden());
        QVERIFY(!debugBox()->isChecked());
        // Drops what construction and opening have logged, so the line found below comes from the
        // click.
        log.clear();
        debugBox()->click();
        QVERIFY(window->genericPort.debug);
        QVERIFY(log.text().contains("GENERIC SERIAL PORT thread -> Enabeling debug output\n"));
        button(QDialogButtonBox::Cancel)->click();
        QVERIFY(window->genericPort.debug);
        openSetup();
        // The box follows the state of the port at the new opening, so the next click switches
        // debugging off again.
        QVERIFY(debugBox()->isChecked());
        debugBox()->click();
        QVERIFY(!window->genericPort.debug);
    }

    void debugBoxHiddenWithoutDebugOption() {
        dialog->setDebugCheckBox(false);
        openSetup();
        QVERIFY(debugBox()->isHidden());
    }

    // After the language load the dialog's connections exist once each.
    void okRunsOnce() {
        // A connection made twice would run its slot twice for one click and turn each count below
        // into 2. The index goes from 1 to 0 so that the language question is counted too.
        openSetup();
        language()->setCurrentIndex(0);
        log.clear();
        button(QDialogButtonBox::Ok)->click();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(log.text().count("cSetup: Closing setup dialog\n"), 1);
        QCOMPARE(log.text().count("cMainWindow: Saving application settings\n"), 1);
    }
};

PELVORA_TEST_MAIN_GUI(TestSetup)
#include "tst_setup.moc"
