// The gate in front of a container that lays out and repaints all of itself
// on a layout request: a changed text that leaves the sizes as they were
// stops there; a change of size goes on to the container, which fits itself
// to it.

#include "layoutrequestcounter.h"
#include "layoutrequestgate.h"
#include "testmain.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A live value deep inside a container, and how to tell that the container
// followed a change of its size.
struct sContainer {
    std::unique_ptr<QWidget> window;
    QObject* receiver = nullptr;
    QLabel* value = nullptr;
    std::function<void()> installGate;
    std::function<bool()> followedGrowth;
};

QLabel* valueInNewPage(QWidget*& page) {
    page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* value = new QLabel(QStringLiteral("12.34 mA"));
    layout->addWidget(value);
    return value;
}

sContainer scrollArea() {
    sContainer c;
    auto area = std::make_unique<QScrollArea>();
    area->setWidgetResizable(true);
    QWidget* scrolled = nullptr;
    c.value = valueInNewPage(scrolled);
    area->setWidget(scrolled);
    area->resize(300, 200);
    c.receiver = area->viewport();
    QScrollArea* a = area.get();
    c.installGate = [a] { cLayoutRequestGate::install(a); };
    // Wider than the viewport: the scroll area must learn of it and scroll.
    c.followedGrowth = [a] { return a->horizontalScrollBar()->maximum() > 0; };
    c.window = std::move(area);
    return c;
}

sContainer tabWidget() {
    sContainer c;
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    QWidget* page = nullptr;
    c.value = valueInNewPage(page);
    tabs->addTab(page, QStringLiteral("Overview"));
    tabs->addTab(new QWidget, QStringLiteral("Flow rate"));
    window->resize(300, 200);
    c.receiver = tabs;
    c.installGate = [tabs] { cLayoutRequestGate::install(tabs); };
    QWidget* w = window.get();
    // The window learns through the tab widget that its page grew beyond
    // the window's width.
    c.followedGrowth = [w] { return w->minimumWidth() > 300; };
    c.window = std::move(window);
    return c;
}

} // namespace

Q_DECLARE_METATYPE(std::function<sContainer()>)

class tst_layoutrequestgate : public QObject {
    Q_OBJECT

  private slots:
    void onlyChangesOfSizeReachTheContainer_data();
    void onlyChangesOfSizeReachTheContainer();
};

void tst_layoutrequestgate::onlyChangesOfSizeReachTheContainer_data() {
    QTest::addColumn<std::function<sContainer()>>("make");
    QTest::newRow("scroll area") << std::function<sContainer()>(scrollArea);
    QTest::newRow("tab widget") << std::function<sContainer()>(tabWidget);
}

void tst_layoutrequestgate::onlyChangesOfSizeReachTheContainer() {
    QFETCH(std::function<sContainer()>, make);
    sContainer c = make();

    // Filters run newest first: one counter sees what comes to the gate,
    // the other what the gate lets through.
    tLayoutRequestCounter passed;
    c.receiver->installEventFilter(&passed);
    c.installGate();
    tLayoutRequestCounter arriving;
    c.receiver->installEventFilter(&arriving);

    c.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
    QVERIFY(!c.followedGrowth());

    // The same characters in another order: another number, the same size.
    const int passedBefore = passed.count;
    const int arrivingBefore = arriving.count;
    c.value->setText(QStringLiteral("43.21 mA"));
    QTRY_VERIFY_WITH_TIMEOUT(arriving.count > arrivingBefore, 30000);
    QCOMPARE(passed.count, passedBefore);

    c.value->setText(QString(200, QLatin1Char('8')));
    QTRY_VERIFY_WITH_TIMEOUT(passed.count > passedBefore, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(c.followedGrowth(), 30000);
}

PELVORA_TEST_MAIN_GUI(tst_layoutrequestgate)
#include "tst_layoutrequestgate.moc"
