#include "capture.h"
#include "messagebox.h"
#include "testmain.h"
#include "userprompt.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {
std::atomic<bool> answeredOnGuiThread{false};
QString lastText;
QMessageBox::StandardButtons lastButtons;

QMessageBox::StandardButton answerNo(const userprompt::Request& request) {
    answeredOnGuiThread = QThread::currentThread() == qApp->thread();
    lastText = request.text;
    lastButtons = request.buttons;
    return QMessageBox::No;
}

void tellError(const QString& text, const QString& key) {
    userprompt::Request r;
    r.icon = userprompt::Critical;
    r.title = "ERROR";
    r.text = text;
    userprompt::tell(r, key);
}
} // namespace

class TestUserPrompt : public QObject {
    Q_OBJECT
private slots:
    void init() {
        userprompt::setAnswerer(&answerNo);
        answeredOnGuiThread = false;
        lastText.clear();
        lastButtons = {};
    }

    void cleanup() {
        closeStandingBoxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void answeredDirectlyOnGuiThread() {
        userprompt::Request r;
        r.text = "here";
        r.buttons = QMessageBox::Yes | QMessageBox::No;
        QCOMPARE(userprompt::ask(r), QMessageBox::No);
        QVERIFY(answeredOnGuiThread);
        QCOMPARE(lastText, QString("here"));
    }

    // A work thread's question is shown on the GUI thread while the work
    // thread waits; the GUI thread keeps running its event loop meanwhile.
    void workThreadWaitsForGuiThread() {
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            userprompt::Request r;
            r.text = "from worker";
            answer = userprompt::ask(r, [] { return true; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(answer != -1, 30000);
        worker.join();
        QCOMPARE(answer.load(), int(QMessageBox::No));
        QVERIFY(answeredOnGuiThread);
    }

    // A work thread asked to stop gives up waiting; the box is still shown later.
    void workThreadStopsWaiting() {
        std::atomic<bool> keepWaiting{true};
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            userprompt::Request r;
            r.text = "late";
            answer = userprompt::ask(r, [&] { return keepWaiting.load(); });
        });
        keepWaiting = false; // the GUI thread runs no events until the worker has given up
        worker.join();
        QCOMPARE(answer.load(), int(QMessageBox::NoButton));
        QTRY_COMPARE_WITH_TIMEOUT(lastText, QString("late"), 30000);
    }

    // A message that nobody waits for: the work thread goes on before the GUI
    // thread has shown anything.
    void toldFromWorkThreadWithoutWaiting() {
        std::thread worker([] {
            userprompt::Request r;
            r.text = "told";
            userprompt::tell(r);
        });
        worker.join();
        QCOMPARE(lastText, QString());
        QTRY_COMPARE_WITH_TIMEOUT(lastText, QString("told"), 30000);
        QVERIFY(answeredOnGuiThread);
    }

    // Without an answerer the box is shown and left open, not modal: the
    // window behind it keeps taking input, its close button included.
    void toldBoxIsNotModal() {
        userprompt::setAnswerer(nullptr);
        userprompt::Request r;
        r.title = "ERROR";
        r.text = "shown";
        userprompt::tell(r);
        QMessageBox* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                if (box->text() == "shown" && box->isVisible()) shown = box;
        QVERIFY(shown);
        QVERIFY(!shown->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QPointer<QMessageBox> guard(shown);
        shown->close();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
    }

    // A message told again, from a work thread, while its first box still
    // stands is logged, not shown a second time: the same by its title and
    // text, or by the key both were told with. Boxes that both stand do not
    // cover each other. Once the first is closed, it is shown again.
    void toldAgainWhileItStands_data() {
        QTest::addColumn<QString>("firstKey");
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<QString>("secondKey");
        QTest::addColumn<int>("standing");
        const QString none, portA("/dev/ttyA"), portB("/dev/ttyB");
        QTest::newRow("same text") << none << "RX" << none << 1;
        QTest::newRow("other text") << none << "TX" << none << 2;
        QTest::newRow("same key, other text") << portA << "TX" << portA << 1;
        QTest::newRow("other key, same text") << portA << "RX" << portB << 2;
    }

    void toldAgainWhileItStands() {
        QFETCH(QString, firstKey);
        QFETCH(QString, secondText);
        QFETCH(QString, secondKey);
        QFETCH(int, standing);
        userprompt::setAnswerer(nullptr);
        StdCapture err(stderr);
        tellError("RX", firstKey);
        QCOMPARE(standingBoxes("ERROR").size(), 1);

        std::thread([&] { tellError(secondText, secondKey); }).join();
        const QString logged = "ERROR: " + secondText + "\n";
        QTRY_VERIFY_WITH_TIMEOUT(standingBoxes("ERROR").size() == 2 || err.text().contains(logged), 30000);
        const QList<QMessageBox*> boxes = standingBoxes("ERROR");
        QCOMPARE(boxes.size(), standing);
        QCOMPARE(err.text().contains(logged), standing == 1);
        if (standing == 2) QVERIFY(!boxes[0]->frameGeometry().intersects(boxes[1]->frameGeometry()));

        closeStandingBoxes();
        tellError(secondText, secondKey);
        QCOMPARE(standingBoxes("ERROR").size(), 1);
        QCOMPARE(standingBoxes("ERROR").first()->text(), secondText);
    }

    // Three adapters failing together each bring a box: every one of them
    // can be read and answered, none covering another, all on the screen.
    void boxesOfSeveralPortsCoverNone() {
        constexpr int ports = 3;
        userprompt::setAnswerer(nullptr);
        const QString text = "Flush TX/RX buffers\nError code 31: A device attached to the system is not functioning.";
        for (int port = 0; port < ports; ++port)
            std::thread([&] { tellError(text, QString("/dev/ttyUSB%1").arg(port)); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(standingBoxes("ERROR").size(), ports, 30000);
        const QList<QMessageBox*> boxes = standingBoxes("ERROR");
        const QRect screen = boxes.first()->screen()->availableGeometry();
        for (int a = 0; a < boxes.size(); ++a) {
            const QRect frame = boxes[a]->frameGeometry();
            QVERIFY2(screen.contains(frame), qPrintable(QString("box %1 off the screen").arg(a)));
            for (int b = a + 1; b < boxes.size(); ++b)
                QVERIFY2(!frame.intersects(boxes[b]->frameGeometry()), qPrintable(QString("%1 covers %2").arg(a).arg(b)));
        }
    }

    // A port box keeps off the program's own boxes that stand, so that their
    // text and buttons stay in reach: a question waiting for its answer, or
    // the window's shared message box.
    void portBoxKeepsOffTheProgramsBoxes_data() {
        QTest::addColumn<bool>("question");
        QTest::newRow("question") << true;
        QTest::newRow("window's message box") << false;
    }

    void portBoxKeepsOffTheProgramsBoxes() {
        QFETCH(bool, question);
        userprompt::setAnswerer(nullptr);
        // In the middle of the screen, as are boxes of its own and on their own.
        QWidget window;
        window.resize(400, 300);
        window.move(window.screen()->availableGeometry().center() - window.rect().center());
        window.show();
        QRect programBox;
        QRect portBox;
        const auto pullAdapter = [&programBox, &portBox](const QMessageBox* standing) {
            tellError("Flush TX/RX buffers", "/dev/ttyUSB0");
            programBox = standing->frameGeometry();
            const QList<QMessageBox*> told = standingBoxes("ERROR");
            if (told.size() == 1) portBox = told.first()->frameGeometry();
        };
        if (question) {
            QTimer::singleShot(0, [&pullAdapter] {
                if (auto* asked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    pullAdapter(asked);
                    asked->done(QMessageBox::No);
                }
            });
            userprompt::Request r;
            r.icon = userprompt::Question;
            r.text = "Do you really want to quit?";
            r.buttons = QMessageBox::Yes | QMessageBox::No;
            r.parent = &window;
            QCOMPARE(userprompt::ask(r), QMessageBox::No);
        } else {
            QMessageBox shared(&window);
            shared.setText("Saving was cut short");
            shared.show();
            pullAdapter(&shared);
        }
        QVERIFY(!programBox.isEmpty());
        QVERIFY(!portBox.isEmpty());
        QVERIFY2(!portBox.intersects(programBox), qPrintable(QString("port box at %1,%2, program's at %3,%4")
                                                                  .arg(portBox.x())
                                                                  .arg(portBox.y())
                                                                  .arg(programBox.x())
                                                                  .arg(programBox.y())));
        QVERIFY(window.screen()->availableGeometry().contains(portBox));
    }

    // Boxes answered one after another show the icon of their Ok button
    // that the first box got: an icon made for each box would leave what it
    // drew in the pixmap cache, a few kB for every box answered.
    void answeredBoxesShareTheirButtonIcon_data() {
        QTest::addColumn<bool>("told");
        QTest::newRow("told from a work thread") << true;
        QTest::newRow("asked") << false;
    }

    void answeredBoxesShareTheirButtonIcon() {
        QFETCH(bool, told);
        userprompt::setAnswerer(nullptr);
        const DialogButtonIcons shown;
        QList<qint64> icons;
        const auto answer = [&icons](QMessageBox* box) {
            icons << DialogButtonIcons::okIconOf(box);
            box->button(QMessageBox::Ok)->click();
        };
        for (int port = 0; port < 3; ++port) {
            const QString title = QString("ERROR: /dev/ttyUSB%1").arg(port);
            userprompt::Request r;
            r.icon = userprompt::Critical;
            r.title = title;
            r.text = "Flush TX/RX buffers";
            if (told) {
                std::thread([&] { userprompt::tell(r, title); }).join();
                QTRY_COMPARE_WITH_TIMEOUT(standingBoxes(title).size(), 1, 30000);
                answer(standingBoxes(title).first());
            } else {
                QTimer::singleShot(
                    0, [&] { answer(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); });
                QCOMPARE(userprompt::ask(r), QMessageBox::Ok);
            }
        }
        QCOMPARE(icons.size(), 3);
        QVERIFY(icons.first() != 0);
        QCOMPARE(icons.count(icons.first()), 3);
    }

    // A message without buttons could not be answered, and a box without one
    // would stand for good: it gets Ok, asked or told.
    void noButtonsGetOk() {
        std::thread([] {
            userprompt::Request r;
            r.text = "told";
            r.buttons = QMessageBox::NoButton;
            userprompt::tell(r);
        }).join();
        QTRY_COMPARE_WITH_TIMEOUT(lastText, QString("told"), 30000);
        QCOMPARE(lastButtons, QMessageBox::StandardButtons(QMessageBox::Ok));

        userprompt::Request r;
        r.text = "asked";
        r.buttons = QMessageBox::NoButton;
        userprompt::ask(r);
        QCOMPARE(lastButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

PELVORA_TEST_MAIN_GUI(TestUserPrompt)
#include "tst_userprompt.moc"
