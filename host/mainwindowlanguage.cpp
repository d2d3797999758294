// The two translators of the host: Qt's own texts ("qt_") and the program's
// ("lang_"), both from the folder "lang" next to the program.

#include "cmainwindow.h"

#include "csetup.h"
#include "diag.h"
#include "hostlanguages.h"
#include "reentryguard.h"

#include <QApplication>
#include <QLocale>

// Index 4 gives "qt_de" and "lang_de_DE"; index 0 or 9 on a "sv_SE" system gives "qt_sv_SE" and
// "lang_sv_SE". QTranslator::load shortens a name at its underscores when no file matches, so
// "qt_sv_SE" can still find qt_sv.qm.
sLanguageFiles languageFiles(unsigned index, const QString& localeName) {
    switch (index) {
    case 1:
        return {"qt_en", "lang_en"};
    case 2:
        return {"qt_sv", "lang_sv_SE"};
    case 3:
        return {"qt_fr", "lang_fr_FR"};
    case 4:
        return {"qt_de", "lang_de_DE"};
    case 5:
        return {"qt_es", "lang_es_ES"};
    case 6:
        return {"qt_zh", "lang_zh_CN"};
    case 7:
        return {"qt_hi", "lang_hi_IN"};
    case 8:
        return {"qt_sv", "lang_DEBUG"};
    default:
        return {"qt_" + localeName, "lang_" + localeName};
    }
}

void cMainWindow::loadLanguage(unsigned index) {
    const QString locale = QLocale::system().name();
    FILE* log = logStream();
    diag::print(log, "cMainWindow: Found system locale: %s\n", locale.toUtf8().constData());

    const QString folder = programFolder() + "/lang";
    const sLanguageFiles files = languageFiles(index, locale);
    const QByteArray folderText = folder.toUtf8();

    const QByteArray qtName = files.qt.toUtf8();
    // A load discards the translator's earlier content even when it fails, so the texts fall back
    // to those in the source, not to the previous language. The two files succeed or fail
    // independently.
    if (qtTranslator.load(files.qt, folder)) {
        diag::print(log, "cMainWindow: Loaded QT system language file %s.qm\n", qtName.constData());
    } else {
        diag::print(log, "cMainWindow: WARNING! QT system language file %s.qm was not found in %s\n",
                    qtName.constData(), folderText.constData());
        diag::print(log, "cMainWindow: English will be used as QT system language\n");
    }

    const QByteArray appName = files.program.toUtf8();
    if (appTranslator.load(files.program, folder)) {
        diag::print(log, "cMainWindow: Loaded language file %s.qm\n", appName.constData());
    } else {
        diag::print(log, "cMainWindow: WARNING! Language file %s.qm was not found in %s\n",
                    appName.constData(), folderText.constData());
        diag::print(log, "cMainWindow: English will be used\n");
    }

    // A second load installs them again; once each is enough.
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::removeTranslator(&appTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    // Qt asks the translator installed last first, so the program's texts win over Qt's own where
    // both have an entry.
    QCoreApplication::installTranslator(&appTranslator);
    std::fflush(log);
    setupDialog->retranslate();
}

void cMainWindow::onTranslate(int index) {
    static bool running = false;
    cReentryGuard guard(running);
    if (!guard.entered()) return;
    // The translators must be in place before generateMenus, which creates the actions anew with
    // tr() and puts back the connections taken down here. A negative index turns into a large
    // unsigned one and so follows the system locale.
    connectSignals(false);
    loadLanguage(static_cast<unsigned>(index));
    generateMenus();
}
