// Where message boxes go among those that stand: boxes alike, all wanting
// the middle of the screen as they come up one after another, fill every
// free place of the screen before one overlaps another; then each covers as
// little of the others' titles as it can, and none where it need not.

#include "boxplaces.h"
#include "testmain.h"

#include <QtTest>

namespace {

constexpr int titleHeight = 22;

QRect titleOf(const QRect& frame) {
    return QRect(frame.topLeft(), QSize(frame.width(), titleHeight));
}

} // namespace

class TestBoxPlaces : public QObject {
    Q_OBJECT

  private slots:
    void fillsEveryFreePlaceFirst_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QList<QRect>>("standing");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("apart");
        // Two columns of five, which one column in the middle would not leave.
        QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << QList<QRect>() << QSize(281, 114) << 12 << 10;
        QTest::newRow("800 x 600, a question in the middle")
            << QRect(0, 0, 800, 600) << QList<QRect>{QRect(275, 247, 251, 106)} << QSize(281, 114) << 10 << 8;
        QTest::newRow("1024 x 768 below a panel")
            << QRect(0, 30, 1024, 738) << QList<QRect>() << QSize(281, 114) << 20 << 18;
        QTest::newRow("a box wider than half the screen")
            << QRect(0, 0, 800, 600) << QList<QRect>() << QSize(500, 114) << 7 << 5;
    }

    void fillsEveryFreePlaceFirst() {
        QFETCH(QRect, screen);
        QFETCH(QList<QRect>, standing);
        QFETCH(QSize, box);
        QFETCH(int, boxes);
        QFETCH(int, apart);
        const QPoint middle = screen.center() - QPoint(box.width() / 2, box.height() / 2);
        QList<QRect> taken = standing;
        for (int n = 0; n < boxes; ++n) {
            const QRect placed(boxplaces::placeFor(box, middle, taken, screen, titleHeight), box);
            const QString which = QString("box %1 at %2,%3").arg(n).arg(placed.left()).arg(placed.top());
            QVERIFY2(screen.contains(placed), qPrintable(which + " off the screen"));
            if (n < apart) {
                QVERIFY2(boxplaces::isFree(placed, taken, screen), qPrintable(which + " overlaps"));
            } else {
                const int titlesCovered =
                    std::count_if(taken.begin(), taken.end(),
                                  [&placed](const QRect& r) { return titleOf(r).intersects(placed); });
                QVERIFY2(titlesCovered <= 1,
                         qPrintable(which + QString(" covers %1 titles").arg(titlesCovered)));
            }
            taken << placed;
        }
    }

    // A gap that holds the box only with narrower margins than between
    // boxes set apart is taken before the box overlaps anything.
    void takesAGapThatHoldsIt_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QList<QRect>>("standing");
        QTest::addColumn<QSize>("box");
        QTest::newRow("across, 4 px to spare")
            << QRect(0, 0, 800, 130) << QList<QRect>{QRect(0, 0, 300, 130), QRect(585, 0, 215, 130)}
            << QSize(281, 114);
        QTest::newRow("across, as wide as the box")
            << QRect(0, 0, 800, 130) << QList<QRect>{QRect(0, 0, 300, 130), QRect(581, 0, 219, 130)}
            << QSize(281, 114);
        QTest::newRow("down, 6 px to spare")
            << QRect(0, 0, 300, 600) << QList<QRect>{QRect(0, 0, 300, 250), QRect(0, 370, 300, 230)}
            << QSize(281, 114);
    }

    void takesAGapThatHoldsIt() {
        QFETCH(QRect, screen);
        QFETCH(QList<QRect>, standing);
        QFETCH(QSize, box);
        const QPoint middle = screen.center() - QPoint(box.width() / 2, box.height() / 2);
        const QRect placed(boxplaces::placeFor(box, middle, standing, screen, titleHeight), box);
        QVERIFY2(boxplaces::isFree(placed, standing, screen),
                 qPrintable(QString("at %1,%2").arg(placed.left()).arg(placed.top())));
    }

    // Boxes wider than half the screen come up one after another while a
    // question stands: they take every free place, then cascade below the
    // titles of the others, so that every title stays readable, over other
    // boxes rather than over the question while they can.
    void overlappingBoxesLeaveEveryTitle_data() {
        QTest::addColumn<QRect>("question");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("apart");
        QTest::addColumn<int>("clearOfQuestion");
        QTest::newRow("gaps that hold a box only with narrower margins")
            << QRect(190, 235, 420, 130) << QSize(450, 114) << 8 << 4 << 4;
        QTest::newRow("a question between rows of boxes")
            << QRect(200, 240, 400, 120) << QSize(450, 114) << 8 << 4 << 4;
        QTest::newRow("a question wider than the boxes")
            << QRect(100, 200, 600, 180) << QSize(500, 120) << 6 << 2 << 3;
    }

    void overlappingBoxesLeaveEveryTitle() {
        QFETCH(QRect, question);
        QFETCH(QSize, box);
        QFETCH(int, boxes);
        QFETCH(int, apart);
        QFETCH(int, clearOfQuestion);
        const QRect screen(0, 0, 800, 600);
        const QPoint middle = screen.center() - QPoint(box.width() / 2, box.height() / 2);
        QList<QRect> placedBoxes;
        for (int n = 0; n < boxes; ++n) {
            const QRect placed(boxplaces::placeFor(box, middle, placedBoxes, screen, titleHeight, {question}),
                               box);
            const QString which = QString("box %1 at %2,%3").arg(n).arg(placed.left()).arg(placed.top());
            QVERIFY2(screen.contains(placed), qPrintable(which + " off the screen"));
            if (n < apart)
                QVERIFY2(boxplaces::isFree(placed, placedBoxes + QList<QRect>{question}, screen),
                         qPrintable(which + " overlaps"));
            if (n < clearOfQuestion)
                QVERIFY2(!placed.intersects(question), qPrintable(which + " covers the question"));
            for (const QRect& other : placedBoxes)
                QVERIFY2(
                    !titleOf(other).intersects(placed),
                    qPrintable(
                        which +
                        QString(" covers the title of the box at %1,%2").arg(other.left()).arg(other.top())));
            placedBoxes << placed;
        }
    }

    // Where the box came up is free and nothing else stands: it stays near.
    void aLoneBoxStaysNearWhereItCameUp() {
        const QRect screen(0, 0, 1024, 768);
        const QSize box(281, 114);
        const QPoint middle = screen.center() - QPoint(box.width() / 2, box.height() / 2);
        const QPoint placed = boxplaces::placeFor(box, middle, {}, screen, titleHeight);
        QVERIFY2((placed - middle).manhattanLength() <= box.height(),
                 qPrintable(QString("at %1,%2").arg(placed.x()).arg(placed.y())));
    }

    // A box larger than the screen keeps its top left on it.
    void aBoxLargerThanTheScreenStartsOnIt() {
        const QRect screen(0, 0, 800, 600);
        const QPoint placed = boxplaces::placeFor(QSize(900, 700), QPoint(-50, -40), {}, screen, titleHeight);
        QCOMPARE(placed, QPoint(0, 0));
    }
};

PELVORA_TEST_MAIN_CORE(TestBoxPlaces)
#include "tst_boxplaces.moc"
