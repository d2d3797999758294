#include "testmain.h"
#include "userprompt.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {
std::atomic<bool> answeredOnGuiThread{false};
QString lastText;

QMessageBox::StandardButton answerNo(const userprompt::Request& request) {
    answeredOnGuiThread = QThread::currentThread() == qApp->thread();
    lastText = request.text;
    return QMessageBox::No;
}
} // namespace

class TestUserPrompt : public QObject {
    Q_OBJECT
private slots:
    void init() {
        userprompt::setAnswerer(&answerNo);
        answeredOnGuiThread = false;
        lastText.clear();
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
};

PELVORA_TEST_MAIN_GUI(TestUserPrompt)
#include "tst_userprompt.moc"
