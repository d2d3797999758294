// The language index chooses Qt's and the program's language files from the
// folder "lang" next to the program. The test runs with a Swedish system
// locale, as index 0 and the indices outside the table follow it.

#include "capture.h"
#include "cmainwindow.h"
#include "csetup.h"
#include "hostlanguages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

const QString builtLangDir = PELVORA_LANG_DIR;

// What a program folder's "lang" holds in these tests: the English and
// Swedish files, and German Qt texts with the catalogues they load.
const char* const installedFiles[] = {"qt_en.qm",
                                      "qt_sv.qm",
                                      "qt_de.qm",
                                      "qtbase_de.qm",
                                      "qtscript_de.qm",
                                      "qtmultimedia_de.qm",
                                      "qtxmlpatterns_de.qm",
                                      "lang_en.qm",
                                      "lang_sv_SE.qm"};

} // namespace

class TestLanguages : public QObject {
    Q_OBJECT

  public:
    TestLanguages() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;
    QTemporaryDir bareProgramDir;

  private slots:
    void initTestCase() {
        QCOMPARE(QLocale::system().name(), QString("sv_SE"));
        QVERIFY(QDir(programDir.path()).mkdir("lang"));
        for (const char* name : installedFiles)
            QVERIFY2(QFile::copy(builtLangDir + "/" + name, programDir.path() + "/lang/" + name), name);
    }

    void init() { QSettings("Varnholt", "Pelvora").clear(); }

    void fileNames_data() {
        QTest::addColumn<uint>("index");
        QTest::addColumn<QString>("qtFile");
        QTest::addColumn<QString>("programFile");
        QTest::newRow("0 system") << 0u << "qt_sv_SE"
                                  << "lang_sv_SE";
        QTest::newRow("1 English") << 1u << "qt_en"
                                   << "lang_en";
        QTest::newRow("2 Swedish") << 2u << "qt_sv"
                                   << "lang_sv_SE";
        QTest::newRow("3 French") << 3u << "qt_fr"
                                  << "lang_fr_FR";
        QTest::newRow("4 German") << 4u << "qt_de"
                                  << "lang_de_DE";
        QTest::newRow("5 Spanish") << 5u << "qt_es"
                                   << "lang_es_ES";
        QTest::newRow("6 Chinese") << 6u << "qt_zh"
                                   << "lang_zh_CN";
        QTest::newRow("7 Hindi") << 7u << "qt_hi"
                                 << "lang_hi_IN";
        QTest::newRow("8 debug") << 8u << "qt_sv"
                                 << "lang_DEBUG";
        QTest::newRow("9 system") << 9u << "qt_sv_SE"
                                  << "lang_sv_SE";
        QTest::newRow("-1 system") << uint(-1) << "qt_sv_SE"
                                   << "lang_sv_SE";
    }

    void fileNames() {
        QFETCH(uint, index);
        QFETCH(QString, qtFile);
        QFETCH(QString, programFile);
        const sLanguageFiles files = languageFiles(index, QLocale::system().name());
        QCOMPARE(files.qt, qtFile);
        QCOMPARE(files.program, programFile);
    }

    void loading_data() {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<QString>("qtLine");
        QTest::addColumn<QString>("programLine");
        QTest::addColumn<QString>("fileMenu");
        const QString programFolder = programDir.path() + "/lang";
        // Qt's shortening finds qt_sv.qm for qt_sv_SE.
        QTest::newRow("0 system") << 0 << "Loaded QT system language file qt_sv_SE.qm"
                                  << "Loaded language file lang_sv_SE.qm"
                                  << "Arkiv";
        QTest::newRow("1 English") << 1 << "Loaded QT system language file qt_en.qm"
                                   << "Loaded language file lang_en.qm"
                                   << "File";
        QTest::newRow("2 Swedish") << 2 << "Loaded QT system language file qt_sv.qm"
                                   << "Loaded language file lang_sv_SE.qm"
                                   << "Arkiv";
        // qt_de.qm only loads with the catalogues it names beside it.
        QTest::newRow("4 German") << 4 << "Loaded QT system language file qt_de.qm"
                                  << "WARNING! Language file lang_de_DE.qm was not found in " + programFolder
                                  << "File";
        QTest::newRow("8 debug") << 8 << "Loaded QT system language file qt_sv.qm"
                                 << "WARNING! Language file lang_DEBUG.qm was not found in " + programFolder
                                 << "File";
        QTest::newRow("9 system") << 9 << "Loaded QT system language file qt_sv_SE.qm"
                                  << "Loaded language file lang_sv_SE.qm"
                                  << "Arkiv";
        QTest::newRow("-1 system") << -1 << "Loaded QT system language file qt_sv_SE.qm"
                                   << "Loaded language file lang_sv_SE.qm"
                                   << "Arkiv";
    }

    void loading() {
        QFETCH(int, storedIndex);
        QFETCH(QString, qtLine);
        QFETCH(QString, programLine);
        QFETCH(QString, fileMenu);
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", storedIndex);
        StreamCapture log;
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", log.file(), nullptr);
        QVERIFY(log.text().contains("cMainWindow: Found system locale: sv_SE\n"));
        QVERIFY2(log.text().contains("cMainWindow: " + qtLine + "\n"), qPrintable(log.text()));
        QVERIFY2(log.text().contains("cMainWindow: " + programLine + "\n"), qPrintable(log.text()));
        // The menus are built after the language is loaded.
        QCOMPARE(window.fileMenu->title(), fileMenu);
    }

    void swedishTexts() {
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", 2);
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", nullptr, nullptr);
        QCOMPARE(window.quitAction->text(), QString("Avsluta"));
        QCOMPARE(window.helpMenu->title(), QString("Hjälp"));
        // The setup dialog is retranslated by the load; the main form is not.
        QCOMPARE(window.setupDialog->findChild<QLabel*>("langLabel")->text(), QString("Språk:"));
        QCOMPARE(window.setupDialog->findChild<QComboBox*>("language")->itemText(0), QString("System"));
        QCOMPARE(window.centralWidget()->findChild<QLabel*>("label")->text(), QString("Pelvora"));
        // Qt's own texts come from qt_sv.qm.
        QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "Cancel"), QString("Avbryt"));
    }

    void qtButtonsInSwedish_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("swedish");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Ja";
        QTest::newRow("No") << int(QMessageBox::No) << "&Nej";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Avbryt";
        QTest::newRow("OK") << int(QMessageBox::Ok) << "OK";
        QTest::newRow("Save") << int(QMessageBox::Save) << "Spara";
        QTest::newRow("Discard") << int(QMessageBox::Discard) << QString::fromUtf8("Förkasta");
    }

    // Qt's own buttons of a question and of a button box, in Swedish with
    // the program's language files: Qt 5 asks its platform theme for them,
    // and so do the desktops' themes.
    void qtButtonsInSwedish() {
        QFETCH(int, button);
        QFETCH(QString, swedish);
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", 2);
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", nullptr, nullptr);
        const auto standard = QMessageBox::StandardButton(button);
        QMessageBox question(QMessageBox::Question, "Pelvora", "?", standard, &window);
        QCOMPARE(question.button(standard)->text(), swedish);
        const auto inBox = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(inBox);
        QCOMPARE(box.button(inBox)->text(), swedish);
        QCOMPARE(QCoreApplication::translate("QGnomeTheme", "&Cancel"), QString("&Avbryt"));
    }

    // Under a GNOME or GTK platform theme Qt asks its GNOME theme for the
    // texts of the buttons it names itself, Discard among them ("Close
    // without Saving"), in the context "QGnomeTheme". That theme comes with
    // Qt's X11 platform only, so it is asked here the way it asks: each text
    // is one that Qt 5's own catalogue (the German one shipped) lists in that
    // context, and the program's language files in Swedish translate it.
    void gnomeThemeButtonsInSwedish_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("swedish");
        QTest::newRow("Discard") << "Close without Saving" << QString::fromUtf8("Stäng utan att spara");
        QTest::newRow("Save") << "&Save"
                              << "&Spara";
        QTest::newRow("Cancel") << "&Cancel"
                                << "&Avbryt";
        QTest::newRow("Close") << "&Close" << QString::fromUtf8("&Stäng");
        QTest::newRow("OK") << "&OK"
                            << "&OK";
    }
    void gnomeThemeButtonsInSwedish() {
        QFETCH(QString, source);
        QFETCH(QString, swedish);
        QTranslator qtGerman;
        QVERIFY(qtGerman.load("qtbase_de", programDir.path() + "/lang"));
        QVERIFY2(!qtGerman.translate("QGnomeTheme", source.toUtf8()).isEmpty(), "not a text of Qt 5");
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", 2);
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", nullptr, nullptr);
        QCOMPARE(QCoreApplication::translate("QGnomeTheme", source.toUtf8()), swedish);
    }

    void noLangFolder() {
        QSettings("Varnholt", "Pelvora").setValue("cMainWindow/Language", 2);
        StreamCapture log;
        cMainWindow window(nullptr, qApp, bareProgramDir.path() + "/pelvora", log.file(), nullptr);
        const QString folder = bareProgramDir.path() + "/lang";
        QVERIFY(
            log.text().contains("cMainWindow: WARNING! QT system language file qt_sv.qm was not found in " +
                                folder + "\ncMainWindow: English will be used as QT system language\n"));
        QVERIFY(log.text().contains("cMainWindow: WARNING! Language file lang_sv_SE.qm was not found in " +
                                    folder + "\ncMainWindow: English will be used\n"));
        QCOMPARE(window.quitAction->text(), QString("Quit"));
    }

    void programPathWithoutSlash() {
        cMainWindow window(nullptr, qApp, "pelvora", nullptr, nullptr);
        QCOMPARE(window.programFolder() + "/lang", QString("/lang"));
    }

    // onTranslate switches a running window and leaves each connection once.
    void translateSignal() {
        StreamCapture log;
        cMainWindow window(nullptr, qApp, programDir.path() + "/pelvora", log.file(), nullptr);
        QCOMPARE(window.fileMenu->title(), QString("File"));
        emit window.translateSignal(2);
        QCOMPARE(window.fileMenu->title(), QString("Arkiv"));
        log.clear();
        emit window.appLockSignal(true);
        QCOMPARE(log.text().count("Locking application GUI"), 1);
    }
};

int main(int argc, char** argv) {
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestLanguages tc;
    return runTests(&tc, argc, argv);
}

#include "tst_languages.moc"
