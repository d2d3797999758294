// A label for live texts measures a new text once instead of three times; to
// layouts it must be indistinguishable from a plain label set up the same way.

#include "livelabel.h"
#include "testmain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

using tSetUp = std::function<void(QLabel&)>;

// The texts a live reading goes through, with a few that a plain label
// measures in its own way (empty, rich text, two lines, word wrap).
const QStringList texts{"12.34 %",    "100.00 %",     "--",       "0.5 %",   "",
                        "µ 1,5 m³/h", "<b>3.2</b> %", "1.0\n2.0", "12.34 %", "wide text here"};

// A bar and a percentage side by side, as in a value display: the label's
// size decides where the bar ends.
template <typename Label> struct tBarRow {
    QWidget widget;
    QFrame* bar = new QFrame(&widget);
    Label* label = new Label(&widget);

    tBarRow() {
        auto* row = new QHBoxLayout(&widget);
        bar->setFrameShape(QFrame::Box);
        bar->setFixedHeight(20);
        bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(bar);
        row->addWidget(label);
        widget.resize(300, 40);
    }
};

} // namespace

Q_DECLARE_METATYPE(tSetUp)

class tst_livelabel : public QObject {
    Q_OBJECT

  private slots:
    void sizeHintsAreAPlainLabels_data();
    void sizeHintsAreAPlainLabels();
    void looksLikeAPlainLabelInARow();
};

void tst_livelabel::sizeHintsAreAPlainLabels_data() {
    QTest::addColumn<tSetUp>("setUp");
    QTest::newRow("plain") << tSetUp([](QLabel&) {});
    QTest::newRow("bold, bigger") << tSetUp([](QLabel& l) {
        QFont f = l.font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 5);
        l.setFont(f);
    });
    QTest::newRow("right aligned, margin") << tSetUp([](QLabel& l) {
        l.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l.setMargin(4);
    });
    QTest::newRow("boxed, indent") << tSetUp([](QLabel& l) {
        l.setFrameStyle(QFrame::Box | QFrame::Plain);
        l.setLineWidth(2);
        l.setIndent(7);
    });
    QTest::newRow("boxed, no indent")
        << tSetUp([](QLabel& l) { l.setFrameStyle(QFrame::Panel | QFrame::Sunken); });
    QTest::newRow("contents margins, top aligned") << tSetUp([](QLabel& l) {
        l.setContentsMargins(3, 5, 7, 9);
        l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l.setIndent(2);
    });
    QTest::newRow("minimum size") << tSetUp([](QLabel& l) { l.setMinimumSize(60, 30); });
    QTest::newRow("word wrap") << tSetUp([](QLabel& l) { l.setWordWrap(true); });
    QTest::newRow("plain text format") << tSetUp([](QLabel& l) { l.setTextFormat(Qt::PlainText); });
}

void tst_livelabel::sizeHintsAreAPlainLabels() {
    QFETCH(tSetUp, setUp);
    QLabel plain;
    cLiveLabel live;
    setUp(plain);
    setUp(live);
    QFont later = live.font();
    later.setPointSize(later.pointSize() + 2);
    for (int round = 0; round < 3; ++round) {
        // Then after a change of font, and after one of alignment and margin,
        // which come without an event: the label must notice both.
        for (QLabel* l : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&live)}) {
            if (round == 1) l->setFont(later);
            if (round == 2) {
                l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
                l->setMargin(l->margin() + 1);
                l->setIndent(l->indent() + 3);
            }
        }
        for (const QString& text : texts) {
            plain.setText(text);
            live.setText(text);
            QCOMPARE(live.sizeHint(), plain.sizeHint());
            QCOMPARE(live.minimumSizeHint(), plain.minimumSizeHint());
        }
    }
}

void tst_livelabel::looksLikeAPlainLabelInARow() {
    tBarRow<QLabel> plain;
    tBarRow<cLiveLabel> live;
    plain.widget.show();
    live.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain.widget));
    QVERIFY(QTest::qWaitForWindowExposed(&live.widget));
    for (const QString& text : texts) {
        plain.label->setText(text);
        live.label->setText(text);
        QTRY_COMPARE_WITH_TIMEOUT(live.widget.grab().toImage(), plain.widget.grab().toImage(), 30000);
        QCOMPARE(live.bar->geometry(), plain.bar->geometry());
    }
}

PELVORA_TEST_MAIN_GUI(tst_livelabel)
#include "tst_livelabel.moc"
