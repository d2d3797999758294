// A label for live texts: it must look exactly like a plain label with the
// same text in the same layout, and a new text of the same size must not
// reach the layouts around it.

#include "layoutrequestcounter.h"
#include "steadylabel.h"
#include "testmain.h"

#include <QFormLayout>
#include <QImage>
#include <QTest>

namespace {

// A caption and a value in a form row, as in the compact display.
template <typename Label> struct tBox {
    QWidget widget;
    Label* value = new Label(&widget);

    tBox() {
        auto* layout = new QFormLayout(&widget);
        layout->addRow(new QLabel(QStringLiteral("Current:"), &widget), value);
        widget.resize(320, 60);
    }
};

} // namespace

class tst_steadylabel : public QObject {
    Q_OBJECT

  private slots:
    void looksLikeAPlainLabel();
    void onlyAnotherSizeReachesTheLayout();
};

void tst_steadylabel::looksLikeAPlainLabel() {
    tBox<QLabel> plain;
    tBox<cSteadyLabel> steady;
    plain.widget.show();
    steady.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain.widget));
    QVERIFY(QTest::qWaitForWindowExposed(&steady.widget));

    QFont bigger = steady.value->font();
    bigger.setPointSize(bigger.pointSize() + 6);
    // Wider, narrower, the same size, a bigger font, and no text at all.
    const QStringList texts{"12.34 mA", "--", "43.21 mA", "3.70 mA", "20.00 mA", "big", ""};
    for (const QString& text : texts) {
        if (text == "big") {
            plain.value->setFont(bigger);
            steady.value->setFont(bigger);
        } else {
            plain.value->setText(text);
            steady.value->setText(text);
        }
        QTRY_COMPARE_WITH_TIMEOUT(steady.widget.grab().toImage(), plain.widget.grab().toImage(), 30000);
        QCOMPARE(steady.value->size(), plain.value->sizeHint());
    }
}

void tst_steadylabel::onlyAnotherSizeReachesTheLayout() {
    tBox<cSteadyLabel> box;
    tLayoutRequestCounter requests;
    box.widget.installEventFilter(&requests);
    box.value->setText(QStringLiteral("12.34 mA"));
    box.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box.widget));
    QTRY_VERIFY_WITH_TIMEOUT(box.value->width() == box.value->sizeHint().width(), 30000);

    // The same characters in another order: the box is not laid out again.
    // Its own posted events are delivered before the check.
    const int before = requests.count;
    box.value->setText(QStringLiteral("43.21 mA"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(requests.count, before);
    QCOMPARE(box.value->text(), QStringLiteral("43.21 mA"));

    // Wider: the layout hears of it and the label gets the room.
    box.value->setText(QStringLiteral("123.45 mA"));
    QTRY_VERIFY_WITH_TIMEOUT(requests.count > before, 30000);
    QCOMPARE(box.value->size(), box.value->sizeHint());
}

PELVORA_TEST_MAIN_GUI(tst_steadylabel)
#include "tst_steadylabel.moc"
