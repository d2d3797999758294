// The way out of the program with plug-ins whose devices hold shared ports,
// in the order the program takes it: the quit question answered Yes closes
// the ports, the plug-ins are unloaded while their devices give up ports
// that are no longer listed, then the window goes and saves its settings.

#include "capture.h"
#include "cmainwindow.h"
#include "maincommands.h"
#include "pluginlist.h"
#include "programentry.h"
#include "ptybus.h"
#include "testmain.h"
#include "userprompt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QMessageBox::StandardButton answerYes(const userprompt::Request&) {
    return QMessageBox::Yes;
}

QString closedLine(const std::string& name) {
    return QString::fromStdString("Closed '" + name + "'\n");
}

// The positions of the lines, in the order given; -1 where one is missing
// or out of order.
int inOrder(const QString& text, const QStringList& lines) {
    int from = 0;
    for (const QString& line : lines) {
        const int at = text.indexOf(line, from);
        if (at < 0) return -1;
        from = at + line.size();
    }
    return from;
}

} // namespace

class TestShutdown : public QObject {
    Q_OBJECT

  public:
    TestShutdown() { qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8()); }

  private:
    QTemporaryDir configDir;
    QTemporaryDir programDir;

  private slots:
    void quitWithOpenPortsAndPlugins() {
        PtyBus busA;
        PtyBus busB;
        qputenv("PELVORA_TEST_PORT_P1", QByteArray::fromStdString(busA.portName()));
        qputenv("PELVORA_TEST_PORT_P2", QByteArray::fromStdString(busB.portName()));
        QDir(programDir.path()).mkpath("plugins");
        for (const char* name : {"portP1.plg", "portP2.plg"})
            QVERIFY(
                QFile::copy(QString(PORT_PLUGIN_DIR) + "/" + name, programDir.path() + "/plugins/" + name));
        userprompt::setAnswerer(&answerYes);
        QSettings("Varnholt", "Pelvora").clear();

        StreamCapture log;
        auto out = std::make_unique<StdCapture>(stdout);
        auto errors = std::make_unique<StdCapture>(stderr);
        auto window = std::make_unique<cMainWindow>(nullptr, qApp, programDir.path() + "/pelvora", log.file(),
                                                    log.file());
        window->show();
        QVERIFY(startWindowThreads(*window));
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains("ORDER P1: port open\n") &&
                                     log.text().contains("ORDER P2: port open\n"),
                                 60000);

        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(window->close());
        window->clearPlugins();
        window.reset();
        const qint64 quitMs = quitting.elapsed();
        // Qt Test reports on standard output: the captures end here.
        const QString outText = out->text();
        const QString errText = errors->text();
        out.reset();
        errors.reset();
        qInfo("quitting took %lld ms", quitMs);

        QCOMPARE(outText.count(closedLine(busA.portName())), 1);
        QCOMPARE(outText.count(closedLine(busB.portName())), 1);
        // The window's destructor runs over the emptied list once more.
        QVERIFY(inOrder(errText, {"MainWin: closing all ports\n",
                                  "ERROR: Trying to close port that is not in port list\n",
                                  "ERROR: Trying to close port that is not in port list\n",
                                  "MainWin: closing all ports\n"}) > 0);
        QCOMPARE(errText.count("not in port list"), 2);

        // The last plug-in of the list goes first; each device gives up its
        // port when the plug-in's thread stops, before its settings are saved.
        QStringList order;
        for (const char* tag : {"P2", "P1"})
            for (const char* step :
                 {"closePort", "saveSettings", "shutdown", "killInstance", "library freed"})
                order << QString("ORDER %1: %2\n").arg(tag, step);
        order << "cMainWindow: Saving application settings"
              << "cMainWindow: Bye!\n";
        QVERIFY2(inOrder(log.text(), order) > 0, qPrintable(log.text()));
        QVERIFY(pluginList.isEmpty());
        QVERIFY(QSettings("Varnholt", "Pelvora").contains("cMainWindow/Language"));
        QVERIFY2(quitMs < 2000, qPrintable(QString("quitting took %1 ms").arg(quitMs)));
    }
};

PELVORA_TEST_MAIN_GUI(TestShutdown)
#include "tst_shutdown.moc"
