// The gate in front of a scroll area's viewport: a changed text that leaves
// the scrolled widget's size as it was stops there; a change of size goes on
// to the scroll area, which fits its scroll bars to it.

#include "layoutrequestcounter.h"
#include "scrollsizegate.h"
#include "testmain.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class tst_scrollsizegate : public QObject {
    Q_OBJECT

  private slots:
    void onlyChangesOfSizeReachTheScrollArea();
};

void tst_scrollsizegate::onlyChangesOfSizeReachTheScrollArea() {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* scrolled = new QWidget;
    auto* layout = new QVBoxLayout(scrolled);
    auto* value = new QLabel(QStringLiteral("12.34 mA"));
    layout->addWidget(value);
    area.setWidget(scrolled);
    area.resize(300, 200);

    // Filters run newest first: one counter sees what comes to the gate,
    // the other what the gate lets through.
    tLayoutRequestCounter passed;
    area.viewport()->installEventFilter(&passed);
    cScrollSizeGate::install(&area);
    tLayoutRequestCounter arriving;
    area.viewport()->installEventFilter(&arriving);

    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.horizontalScrollBar()->maximum(), 0);

    // The same characters in another order: another number, the same size.
    const int passedBefore = passed.count;
    const int arrivingBefore = arriving.count;
    value->setText(QStringLiteral("43.21 mA"));
    QTRY_VERIFY_WITH_TIMEOUT(arriving.count > arrivingBefore, 30000);
    QCOMPARE(passed.count, passedBefore);

    // Wider than the viewport: the scroll area must learn of it and scroll.
    value->setText(QString(200, QLatin1Char('8')));
    QTRY_VERIFY_WITH_TIMEOUT(passed.count > passedBefore, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(area.horizontalScrollBar()->maximum() > 0, 30000);
}

PELVORA_TEST_MAIN_GUI(tst_scrollsizegate)
#include "tst_scrollsizegate.moc"
