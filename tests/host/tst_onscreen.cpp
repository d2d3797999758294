// The window and its message boxes under a real window manager, which frames
// a window some time after it is shown: on a display of their own (Xvfb and
// openbox), the helper `onscreen` shows them and reports their frames, and
// the cases here judge them. Skipped, saying why, where Xvfb or openbox
// cannot start.

#include "testmain.h"
#include "wmdisplay.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Three pulls, each waiting for its boxes at most 30 s, and a transmitter's
// start-up: only a fault takes this long.
constexpr int helperBoundMs = 240000;

QRect rectAt(const QStringList& fields, int first) {
    return QRect(fields.value(first).toInt(), fields.value(first + 1).toInt(),
                 fields.value(first + 2).toInt(), fields.value(first + 3).toInt());
}

struct sBox {
    bool port = false;
    QRect frame;
    bool framed = false;
    bool uncovered = false;
    QString title;
};

struct sPull {
    QString name;
    QList<sBox> boxes;
};

} // namespace

class TestOnScreen : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir folder;
    std::unique_ptr<WmDisplay> display;
    QRect screen;
    QStringList lines;
    QString skipReason;

    // Runs the helper on the display; its report in `lines`, the screen's
    // available area in `screen`.
    bool runHelper(const QStringList& arguments, QString* failure) {
        QProcess helper;
        helper.setProcessEnvironment(display->environment());
        helper.setWorkingDirectory(folder.path());
        helper.start(ONSCREEN_PROGRAM, arguments);
        if (!helper.waitForFinished(helperBoundMs)) {
            helper.kill();
            helper.waitForFinished(helperBoundMs);
            *failure = "the helper did not end";
        } else if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
            *failure = "the helper failed: " + QString::fromLocal8Bit(helper.readAllStandardError());
        }
        lines = QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // What it shows is drawn without GL, whatever driver the machine has:
        // a driver's own leaks and faults are no concern of these tests.
        if (failure->isEmpty() && !lines.contains("gl driver none"))
            *failure = "the helper loaded a GL driver:\n" + lines.filter("gl driver").join('\n');
        if (!lines.isEmpty() && lines.first().startsWith("screen "))
            screen = rectAt(lines.first().split(' '), 1);
        return failure->isEmpty();
    }

    QList<sPull> pulls() const {
        QList<sPull> found;
        for (const QString& line : lines) {
            const QStringList fields = line.split(' ');
            if (fields.first() == "pull") found.append({line.mid(5), {}});
            if (fields.first() == "box" && !found.isEmpty())
                found.last().boxes.append({fields.value(1) == "port", rectAt(fields, 2),
                                           fields.value(6) == "1", fields.value(7) == "1",
                                           fields.mid(8).join(' ')});
        }
        return found;
    }

    bool startDisplay(const QSize& size, const QString& name) {
        display = std::make_unique<WmDisplay>(size, folder.path() + "/" + name);
        QString why;
        if (display->start(&why)) return true;
        skipReason = why;
        return false;
    }

    // Every port box of the pull framed, on the screen, with no window above
    // it, and clear of every other box.
    void verifyPortBoxesApart(const sPull& pull, int ports) {
        const QString where = pull.name + ":\n" + lines.join('\n');
        const int portBoxes =
            std::count_if(pull.boxes.begin(), pull.boxes.end(), [](const sBox& b) { return b.port; });
        QVERIFY2(portBoxes == ports, qPrintable(where));
        for (const sBox& box : pull.boxes) {
            QVERIFY2(box.framed, qPrintable(box.title + " not framed in " + where));
            if (!box.port) continue;
            QVERIFY2(screen.contains(box.frame), qPrintable(box.title + " off the screen in " + where));
            QVERIFY2(box.uncovered, qPrintable(box.title + " under another window in " + where));
            for (const sBox& other : pull.boxes)
                QVERIFY2(&other == &box || !other.frame.intersects(box.frame),
                         qPrintable(box.title + " covers " + other.title + " in " + where));
        }
    }

    QStringList reportLine(const QString& key) const {
        for (const QString& line : lines)
            if (line.startsWith(key + ' ')) return line.split(' ');
        return {};
    }

  private slots:
    void init() {
        QVERIFY(folder.isValid());
        display.reset();
        lines.clear();
        skipReason.clear();
        screen = QRect();
    }

    void cleanup() { display.reset(); }

    // Adapters pulled at once, with no other box standing, beside the
    // window's shared message box and beside a question: every port box
    // comes up framed on the screen, with no window above it, and none covers
    // another box. Five of them and a question still find room on 800 x 600.
    void portBoxesStayApart_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("ports");
        QTest::newRow("1024 x 768, 3 adapters") << QSize(1024, 768) << 3;
        QTest::newRow("800 x 600, 3 adapters") << QSize(800, 600) << 3;
        QTest::newRow("800 x 600, 5 adapters") << QSize(800, 600) << 5;
    }

    void portBoxesStayApart() {
        QFETCH(QSize, size);
        QFETCH(int, ports);
        if (!startDisplay(size, QString("%1x%2-%3").arg(size.width()).arg(size.height()).arg(ports)))
            QSKIP(qPrintable(skipReason));
        QString failure;
        QVERIFY2(runHelper({"boxes", QString::number(ports)}, &failure),
                 qPrintable(failure + "\n" + lines.join('\n')));
        QCOMPARE(screen, QRect(QPoint(0, 0), size));

        const QList<sPull> found = pulls();
        QCOMPARE(found.size(), 3);
        for (const sPull& pull : found) {
            QVERIFY2(pull.boxes.size() == ports + (pull.name == "alone" ? 0 : 1),
                     qPrintable(pull.name + ":\n" + lines.join('\n')));
            verifyPortBoxesApart(pull, ports);
            if (QTest::currentTestFailed()) return;
        }
    }

    // With a question standing whose default answer is Yes, three adapters
    // pulled: their boxes show above it, and Return, pressed three times
    // where the keyboard is, closes each box and never answers the question.
    void returnClosesPortBoxesNotTheQuestion() {
        if (!startDisplay(QSize(1024, 768), "keys")) QSKIP(qPrintable(skipReason));
        QString failure;
        const bool ran = runHelper({"keys"}, &failure);
        const QString report = failure + "\n" + lines.join('\n');
        QVERIFY2(ran, qPrintable(report));
        const QList<sPull> found = pulls();
        QCOMPARE(found.size(), 1);
        verifyPortBoxesApart(found.first(), 3);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(lines.filter(QRegularExpression("^key ")),
                 QStringList({"key port", "key port", "key port"}));
        QVERIFY2(lines.contains("question standing"), qPrintable(report));
    }

    // Port boxes stand while the operator types in a question: a box that
    // goes without him leaves the keyboard in the question, and what he
    // types next lands there.
    void aQuestionBeingTypedInKeepsTheKeyboard() {
        if (!startDisplay(QSize(1024, 768), "typing")) QSKIP(qPrintable(skipReason));
        QString failure;
        const bool ran = runHelper({"typing"}, &failure);
        const QString report = failure + "\n" + lines.join('\n');
        QVERIFY2(ran, qPrintable(report));
        QVERIFY2(reportLine("typing") == QStringList({"typing", "keyboard", "question"}), qPrintable(report));
        QVERIFY2(lines.contains("typed 12"), qPrintable(report));
    }

    // The other way round: port boxes stand when a question comes. Both the
    // question and the box or question that has the keyboard are in view.
    void aQuestionAskedBesidePortBoxesIsInView() {
        if (!startDisplay(QSize(1024, 768), "ask")) QSKIP(qPrintable(skipReason));
        QString failure;
        const bool ran = runHelper({"ask"}, &failure);
        const QString report = failure + "\n" + lines.join('\n');
        QVERIFY2(ran, qPrintable(report));
        const QStringList asked = lines.filter(QRegularExpression("^question uncovered "));
        QVERIFY2(asked.size() == 1, qPrintable(report));
        const QStringList fields = asked.first().split(' ');
        QVERIFY2(fields.value(2) == "1", qPrintable("the question is covered\n" + report));
        QVERIFY2(fields.value(4) == "port" || fields.value(4) == "question", qPrintable(report));
        QVERIFY2(fields.value(6) == "1", qPrintable("the keyboard is on a covered window\n" + report));
    }

    // A message taller than the screen, told, in the window's shared box and
    // asked: each box fits the screen, frame and buttons, with its whole text.
    void tallBoxesFitTheScreen() {
        const QSize size(800, 600);
        if (!startDisplay(size, "tall")) QSKIP(qPrintable(skipReason));
        QString failure;
        const bool ran = runHelper({"tall"}, &failure);
        const QString report = failure + "\n" + lines.join('\n');
        QVERIFY2(ran, qPrintable(report));
        const QStringList boxes = lines.filter(QRegularExpression("^tall "));
        QCOMPARE(boxes.size(), 3);
        for (const QString& line : boxes) {
            const QStringList fields = line.split(' ');
            QVERIFY2(screen.contains(rectAt(fields, 2)), qPrintable(line + " off the screen\n" + report));
            QVERIFY2(fields.value(6) == "1", qPrintable(line + " not framed\n" + report));
            QVERIFY2(fields.value(7) == "1", qPrintable(line + " has a button off the screen\n" + report));
            QVERIFY2(fields.value(8) == "1", qPrintable(line + " lost text\n" + report));
        }
    }

    // A stored geometry lower on a 1024 x 768 screen than it allows comes
    // back as large as it was, on the screen; with a transmitter selected,
    // the window still fits the screen, frame and all, at its minimum size.
    // One as small as at the first start grows for what the transmitter
    // shows, and for the rows of the plug-in's overview, wide and high
    // enough for all of them, as far as the screen has room.
    void windowFitsTheScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QString>("view");
        const QRect firstStart(20, 20, 500, 300);
        QTest::newRow("1000 x 740") << QSize(1024, 768) << QRect(30, 50, 1000, 740) << "transmitter";
        QTest::newRow("500 x 300, as at the first start") << QSize(1024, 768) << firstStart << "transmitter";
        QTest::newRow("500 x 300, overview on 1280 x 1024") << QSize(1280, 1024) << firstStart << "overview";
    }
    void windowFitsTheScreen() {
        QFETCH(QSize, size);
        QFETCH(QRect, stored);
        QFETCH(QString, view);
        if (!startDisplay(size, QString("window-%1x%2-%3").arg(stored.width()).arg(stored.height()).arg(view)))
            QSKIP(qPrintable(skipReason));
        QString failure;
        const bool ran = runHelper({"window", QString::number(stored.left()), QString::number(stored.top()),
                                    QString::number(stored.width()), QString::number(stored.height()), view},
                                   &failure);
        const QString report = failure + "\n" + lines.join('\n');
        QVERIFY2(ran, qPrintable(report));
        QCOMPARE(screen, QRect(QPoint(0, 0), size));

        const QStringList restored = reportLine("restored");
        QVERIFY2(!restored.isEmpty(), qPrintable(report));
        QCOMPARE(rectAt(restored, 1).size(), stored.size());
        QVERIFY2(screen.contains(rectAt(restored, 5)), qPrintable(report));

        const QStringList selected = reportLine("selected");
        QVERIFY2(!selected.isEmpty(), qPrintable(report));
        QVERIFY2(screen.contains(rectAt(selected, 1)), qPrintable(report));
        QVERIFY2(selected.value(5).toInt() >= selected.value(7).toInt(), qPrintable(report));
        QVERIFY2(selected.value(6).toInt() >= selected.value(8).toInt(), qPrintable(report));
        QCOMPARE(selected.value(9), QString("roomy"));
    }
};

PELVORA_TEST_MAIN_CORE(TestOnScreen)
#include "tst_onscreen.moc"
