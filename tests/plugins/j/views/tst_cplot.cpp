// The time plot: the window of kept samples, the visible range with its
// margins, the maps to display units, the redraw once per refresh and only
// while shown, and the reduction of a wide window to the canvas's columns.

#include "capture.h"
#include "cplot.h"
#include "testmain.h"

#include <QTest>

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Counts the redraws, which is what a refresh costs.
class tPlot : public cPlot {
  public:
    // The parent is null, so the fixture's unique_ptr is the sole owner. The name "T1 CH0" is what
    // constructionAndSetup() looks for in the log lines.
    explicit tPlot(FILE* out) : cPlot(nullptr, out, "T1 CH0") {}
    // QwtPlot::replot() is virtual, so redraws that the base classes start are counted here too.
    // The call is passed on, so the plot still really draws.
    void replot() override {
        ++replots;
        cPlot::replot();
    }
    int replots = 0;
};

// The reference points into the plot's own series and must not outlive it. The index is not
// checked: it has to be one of the graphs set up.
const cSampleRing& ring(const cPlot& p, int index) {
    return p.graphs[static_cast<size_t>(index)].series->ring;
}

} // namespace

// Qt Test runs the private slots as test functions, with init() and cleanup() around each one and
// around each row of a table. So no test sees samples, scales or hidden curves of another. A slot
// ending in _data fills the table for the slot of the same name.
class tst_cplot : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void constructionAndSetup();
    void setupIgnoresCountBelowOne();
    void windowDropsOldest();
    void clearFirstLeavesNewSample();
    void samplesOfOneRefresh();
    void setWindowSize();
    void indexOutsideListIsIgnored_data();
    void indexOutsideListIsIgnored();
    void range_data();
    void range();
    void hiddenCurvesKeepRange();
    void emptyVisibleCurveTakesPart();
    void scaleAppliesToHistory();
    void timeBasesRangedTogether();
    void nonFiniteSampleIsLeftOut();
    void redrawOncePerRefreshAndOnlyWhenShown();
    void wideWindowKeepsColumnExtremes();
    void ringBoundsFollowWindow_data();
    void ringBoundsFollowWindow();
    void ringExtremesOfAnyStretch_data();
    void ringExtremesOfAnyStretch();

  private:
    // Has to outlive the plot, which writes to this capture's file up to and including its
    // destructor.
    StreamCapture* log = nullptr;
    std::unique_ptr<tPlot> plot;
};

// The tests rely on these five graphs, indexes 0 to 4, and on the window of 100 samples that
// setupGraphs() starts with.
void tst_cplot::init() {
    log = new StreamCapture;
    plot.reset(new tPlot(log->file()));
    plot->setupGraphs(5);
    plot->mkGrid(Qt::darkGray);
}

// The plot goes first, because its destructor still writes a line to the log's file.
void tst_cplot::cleanup() {
    plot.reset();
    delete log;
    log = nullptr;
}

void tst_cplot::constructionAndSetup() {
    const QString text = log->text();
    // The id is copied into a string now, since it is needed again for the last log line, when the
    // plot is gone.
    const QString id = QString::asprintf("0x%08X", plot->id);
    QVERIFY2(
        text.contains("cPlot @ " + id + ": Plot 'T1 CH0' version 2.0 (QWT version " QWT_VERSION_STR ")\n"),
        qPrintable(text));
    QVERIFY(text.contains("cPlot @ " + id + ": Plot 'T1 CH0' setting up 5 graphs @ 100 points\n"));
    QCOMPARE(plot->graphCount(), 5);
    QCOMPARE(plot->windowSize, 100);
    QCOMPARE(plot->axisFont.pointSize(), 8);
    // On Qt 5's scale of font weights 75 is QFont::Bold.
    QCOMPARE(plot->titleFont.weight(), 75);
    for (const cPlot::sGraph& g : plot->graphs) {
        QCOMPARE(g.curve->plot(), static_cast<QwtPlot*>(plot.get()));
        QCOMPARE(g.series->ring.size(), 0);
        QCOMPARE(g.series->yFactor, 1.0);
    }
    QVERIFY(plot->grid->xEnabled() && plot->grid->yEnabled());
    QCOMPARE(plot->grid->majorPen().style(), Qt::DotLine);
    QCOMPARE(plot->grid->majorPen().color(), QColor(Qt::darkGray));
    // Width 0 makes a cosmetic pen in Qt: one pixel wide under any transformation.
    QCOMPARE(plot->grid->majorPen().width(), 0);
    QVERIFY(!plot->grid->xMinEnabled() && !plot->grid->yMinEnabled());
    plot->setCurveColor(2, Qt::red);
    QCOMPARE(plot->graphs[2].curve->pen().color(), QColor(Qt::red));
    // Destroying the plot inside the test lets its farewell be read while the log still exists.
    // The reset() in cleanup() then meets a null pointer and does nothing.
    plot.reset();
    QVERIFY(log->text().endsWith("cPlot @ " + id + ": Plot 'T1 CH0' destroyed\n"));
}

// Counts of 0 and -3 set up no graph, leave the window at 0 and log nothing. The capture is
// declared before the plot, so it is destroyed after it and can still take the destructor's
// output.
void tst_cplot::setupIgnoresCountBelowOne() {
    StreamCapture own;
    cPlot p(nullptr, own.file(), "T2 DP");
    p.setupGraphs(0);
    p.setupGraphs(-3);
    QCOMPARE(p.graphCount(), 0);
    QCOMPARE(p.windowSize, 0);
    QVERIFY(!own.text().contains("setting up"));
    // With no graphs, even index 0 lies outside the list. These calls pass by returning normally.
    p.addSample(0, 0, 1, false);
    p.setWindowSize(10);
    p.clearGraphs();
}

void tst_cplot::windowDropsOldest() {
    // The other four are hidden because an empty visible curve takes part in the range too, which
    // emptyVisibleCurveTakesPart() pins down.
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    // One sample more than the window holds: the value 1 is dropped and 2 becomes the oldest.
    for (int i = 1; i <= 101; ++i)
        plot->addSample(0, i * 100.0, i, false);
    QCOMPARE(ring(*plot, 0).size(), 100);
    QCOMPARE(ring(*plot, 0).value(0), 2.0f);
    // After 150 samples the oldest kept is 150 - 100 + 1 = 51, taken at 51 * 100 = 5100.
    for (int i = 102; i <= 150; ++i)
        plot->addSample(0, i * 100.0, i, false);
    const cSampleRing& r = ring(*plot, 0);
    QCOMPARE(r.size(), 100);
    QCOMPARE(r.value(0), 51.0f);
    QCOMPARE(r.value(99), 150.0f);
    QCOMPARE(r.time(0), 5100.0);
    QCOMPARE(r.time(99), 15000.0);
    // The margin is one percent of each limit: 51 gives 50.49 and 150 gives 151.5. The expected
    // value is rounded through float as the plot's limits are; QCOMPARE on doubles is too strict
    // to forgive that rounding.
    QCOMPARE(plot->yMin, double(static_cast<float>(0.99 * 51)));
    QCOMPARE(plot->yMax, double(static_cast<float>(1.01 * 150)));
}

void tst_cplot::clearFirstLeavesNewSample() {
    for (int i = 1; i <= 80; ++i)
        plot->addSample(1, i * 100.0, i, false);
    // The last argument empties the graph before the new sample is stored, so the 80 earlier ones
    // go and only the 7 stays.
    plot->addSample(1, 8100.0, 7.0, true);
    QCOMPARE(ring(*plot, 1).size(), 1);
    QCOMPARE(ring(*plot, 1).value(0), 7.0f);
}

// A refresh feeds every graph at once: the rest of a short list gets 0, a
// missing reading is left out, and the range covers all of it.
void tst_cplot::samplesOfOneRefresh() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double first[] = {1, nan, 3};
    plot->addSamples(100, first, 3, false);
    QCOMPARE(ring(*plot, 0).value(0), 1.0f);
    QCOMPARE(ring(*plot, 1).size(), 0);
    QCOMPARE(ring(*plot, 2).value(0), 3.0f);
    QCOMPARE(ring(*plot, 4).value(0), 0.0f);
    // The minimum is the 0 given to the graphs beyond the short list. The margin is a share of the
    // value, so 0 stays 0.
    QCOMPARE(plot->yMin, 0.0);
    QCOMPARE(plot->yMax, double(static_cast<float>(3 * 1.01)));
    const double second[] = {-2, 5, 3, 4, 6};
    plot->addSamples(200, second, 5, false);
    QCOMPARE(ring(*plot, 1).size(), 1);
    // A negative minimum is multiplied by 1.01, not 0.99, so that the margin still points
    // outwards: -2 becomes -2.02.
    QCOMPARE(plot->yMin, double(static_cast<float>(-2 * 1.01)));
    QCOMPARE(plot->yMax, double(static_cast<float>(6 * 1.01)));
    QCOMPARE(plot->xMax, 200.0);
    // Brings the scales up to the new range without a redraw, so that their divisions can be read
    // here although the plot is not shown.
    plot->updateAxes();
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), plot->yMax);
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 200.0);
    // Starting anew, each graph keeps only the newest sample.
    plot->addSamples(300, second, 5, true);
    for (int g = 0; g < 5; ++g)
        QCOMPARE(ring(*plot, g).size(), 1);
    // The time axis has no margin: with a single sample per graph it starts exactly at that
    // sample's time.
    QCOMPARE(plot->xMin, 300.0);
}

void tst_cplot::setWindowSize() {
    for (int g = 0; g < 5; ++g)
        for (int i = 1; i <= 10; ++i)
            plot->addSample(g, i * 100.0, i, false);
    // Asking for the size already in use keeps the samples.
    plot->setWindowSize(100);
    QCOMPARE(ring(*plot, 3).size(), 10);
    // A different size empties the rings of all graphs, not just of one.
    plot->setWindowSize(600);
    QCOMPARE(plot->windowSize, 600);
    for (int g = 0; g < 5; ++g)
        QCOMPARE(ring(*plot, g).size(), 0);
    for (int i = 1; i <= 700; ++i)
        plot->addSample(0, i * 100.0, i, false);
    QCOMPARE(ring(*plot, 0).size(), 600);
    // Of 700 samples the last 600 remain, so the oldest is 700 - 600 + 1 = 101.
    QCOMPARE(ring(*plot, 0).value(0), 101.0f);
}

// The two nearest indexes outside the list: one before the first graph and one past the last, as
// init() sets up five.
void tst_cplot::indexOutsideListIsIgnored_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("count") << 5;
}

void tst_cplot::indexOutsideListIsIgnored() {
    QFETCH(int, index);
    plot->addSample(0, 100, 5, false);
    plot->addSample(index, 200, 99, false);
    plot->addSample(index, 200, 99, true);
    plot->clearGraph(index);
    plot->setGraphVisible(index, false);
    plot->setGraphScale(index, 1000, 2, 3);
    plot->setCurveColor(index, Qt::red);
    QCOMPARE(ring(*plot, 0).size(), 1);
    // 5 * 1.01 = 5.05 comes from the one valid sample. Had a 99 been stored in a visible graph,
    // the limit would be 99.99. The ring's size above also shows that the clearing flag with a bad
    // index cleared nothing.
    QCOMPARE(plot->yMax, double(static_cast<float>(5 * 1.01)));
}

// Each row gives a window size, the values added in turn and the expected limits before rounding
// to float. For the constant 50 these are 50 * 0.99 = 49.5 and 50 * 1.01 = 50.5. For -10 the
// factors change places, giving -10.1 and -9.9.
void tst_cplot::range_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::newRow("constant 50") << 100 << QVector<double>(20, 50.0) << 49.5 << 50.5;
    QTest::newRow("constant -10") << 100 << QVector<double>(20, -10.0) << -10.1 << -9.9;
    QTest::newRow("constant 0") << 100 << QVector<double>(20, 0.0) << 0.0 << 0.0;
    QTest::newRow("across zero") << 100 << QVector<double>{-4, 2, 8} << -4.04 << 8.08;
    // The extremes leave the window one after the other.
    QTest::newRow("dropped maximum") << 3 << QVector<double>{9, 1, 2, 3} << 0.99 << 3.03;
    // Here both the 9 and the 1 are gone and 2, 3, 4 remain, so the limits are 1.98 and 4.04.
    QTest::newRow("dropped minimum") << 3 << QVector<double>{9, 1, 2, 3, 4} << 1.98 << 4.04;
}

void tst_cplot::range() {
    QFETCH(int, window);
    QFETCH(QVector<double>, values);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    // Has to come before the samples, since a change of size would throw them away.
    plot->setWindowSize(window);
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    for (int i = 0; i < values.size(); ++i)
        plot->addSample(0, (i + 1) * 100.0, values[i], false);
    QCOMPARE(plot->yMin, double(static_cast<float>(yMin)));
    QCOMPARE(plot->yMax, double(static_cast<float>(yMax)));
    // Position of the oldest sample still in the window, 0 while the list fits. For "dropped
    // minimum" it is 5 - 3 = 2, so the time axis starts at 300 and ends at 500.
    const int first = std::max(0, values.size() - window);
    QCOMPARE(plot->xMin, (first + 1) * 100.0);
    QCOMPARE(plot->xMax, values.size() * 100.0);
    plot->updateAxes();
    const QwtScaleDiv& y = plot->axisScaleDiv(QwtPlot::yLeft);
    QCOMPARE(y.lowerBound(), plot->yMin);
    QCOMPARE(y.upperBound(), plot->yMax);
}

// When no curve is visible, the last range stays instead of collapsing. The 500 and -500 go to
// hidden graphs and move neither axis, so x still ends at 200. The limits 49.5 and 50.5 are exact
// in float and need no rounding in the comparison.
void tst_cplot::hiddenCurvesKeepRange() {
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    plot->addSample(0, 100, 50, false);
    plot->addSample(0, 200, 50, false);
    plot->setGraphVisible(0, false);
    plot->addSample(0, 300, 500, false);
    plot->addSample(3, 300, -500, false);
    QCOMPARE(plot->yMin, 49.5);
    QCOMPARE(plot->yMax, 50.5);
    QCOMPARE(plot->xMax, 200.0);
    plot->updateAxes();
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 50.5);
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 200.0);
}

// Unlike a hidden curve, a visible one that has been cleared does not keep the old range: x goes
// to 1 at both ends and y to 0.99 up to 1.
void tst_cplot::emptyVisibleCurveTakesPart() {
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    plot->addSample(0, 100, 50, false);
    plot->clearGraph(0);
    QCOMPARE(plot->xMin, 1.0);
    QCOMPARE(plot->xMax, 1.0);
    QCOMPARE(plot->yMin, double(0.99f));
    QCOMPARE(plot->yMax, 1.0);
}

// A new scale also holds for samples stored before it was set. Time is divided by 1000 and a value
// is multiplied by 2 before 1 is added, so the sample (1000, 10) reads as (1, 21) whether it came
// before or after the change. The range is in display units as well: 1 to 11.
void tst_cplot::scaleAppliesToHistory() {
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    for (int i = 1; i <= 10; ++i)
        plot->addSample(0, i * 1000.0, 10, false);
    plot->setGraphScale(0, 1000, 2, 1);
    plot->addSample(0, 11000, 10, false);
    const cGraphSeries& s = *plot->graphs[0].series;
    QCOMPARE(s.size(), size_t(11));
    QCOMPARE(s.sample(0), QPointF(1, 21));
    QCOMPARE(s.sample(10), QPointF(11, 21));
    QCOMPARE(plot->xMin, 1.0);
    QCOMPARE(plot->xMax, 11.0);
    QCOMPARE(plot->yMax, double(static_cast<float>(21 * 1.01)));
}

// Two curves over the same times but with different divisors share one x range. Times 100 to 60000
// become 0.1 to 60 for graph 0 and 0.1 / 60 to 1 for graph 1, so the lower end comes from graph 1
// and the upper from graph 0.
void tst_cplot::timeBasesRangedTogether() {
    for (int g = 2; g < 5; ++g)
        plot->setGraphVisible(g, false);
    plot->setGraphScale(0, 1000, 1, 0);
    plot->setGraphScale(1, 60000, 1, 0);
    for (int i = 1; i <= 600; ++i) {
        plot->addSample(0, i * 100.0, 1, false);
        plot->addSample(1, i * 100.0, 2, false);
    }
    // Going to another size and on to 600 empties the rings but leaves the scales, so the second
    // filling starts afresh with the same divisors.
    plot->setWindowSize(100);
    plot->setWindowSize(600);
    for (int i = 1; i <= 600; ++i) {
        plot->addSample(0, i * 100.0, 1, false);
        plot->addSample(1, i * 100.0, 2, false);
    }
    QCOMPARE(plot->xMin, 0.1 / 60);
    QCOMPARE(plot->xMax, 60.0);
}

// A missing reading, or one too large for the curve, is left out: it draws
// no false zero and does not stretch the range.
void tst_cplot::nonFiniteSampleIsLeftOut() {
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    plot->addSample(0, 100, 5, false);
    plot->addSample(0, 200, std::numeric_limits<double>::quiet_NaN(), false);
    plot->addSample(0, 300, std::numeric_limits<double>::infinity(), false);
    // Finite as a double but far beyond the largest float, about 3.4e38, in which the ring keeps
    // its values.
    plot->addSample(0, 400, 1e300, false);
    plot->addSample(0, 500, 7, false);
    QCOMPARE(ring(*plot, 0).size(), 2);
    QCOMPARE(plot->graphs[0].series->sample(0).y(), 5.0);
    QCOMPARE(plot->graphs[0].series->sample(1).y(), 7.0);
    QCOMPARE(plot->graphs[0].series->sample(1).x(), 500.0);
    QCOMPARE(plot->yMin, double(static_cast<float>(5 * 0.99)));
    QCOMPARE(plot->yMax, double(static_cast<float>(7 * 1.01)));
}

void tst_cplot::redrawOncePerRefreshAndOnlyWhenShown() {
    plot->resize(400, 300);
    for (int g = 0; g < 5; ++g)
        plot->addSample(g, 100, g, false);
    // Samples are waiting, but the plot has never been shown, so the refresh draws nothing.
    plot->refresh();
    QCOMPARE(plot->replots, 0);

    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    // Showing the window may redraw by itself, so the counts below are relative to this point.
    const int before = plot->replots;
    for (int g = 0; g < 5; ++g)
        plot->addSample(g, 200, g, false);
    QCOMPARE(plot->replots, before);
    plot->refresh();
    QCOMPARE(plot->replots, before + 1);
    // Nothing was added since the last refresh, so this one costs no redraw.
    plot->refresh();
    QCOMPARE(plot->replots, before + 1);

    plot->hide();
    plot->addSample(0, 300, 1, false);
    plot->refresh();
    QCOMPARE(plot->replots, before + 1);
    // Hiding stops the drawing, not the recording: the samples at 100, 200 and 300 are all kept.
    QCOMPARE(ring(*plot, 0).size(), 3);
}

void tst_cplot::wideWindowKeepsColumnExtremes() {
    plot->resize(400, 300);
    plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
    plot->setWindowSize(100000);
    for (int g = 1; g < 5; ++g)
        plot->setGraphVisible(g, false);
    for (int i = 1; i <= 100000; ++i) {
        // The sine stays within -1 and 1, so the two single spikes are the extremes. At 400
        // columns each column stands for 250 samples, and taking every 250th would most likely
        // miss both.
        double v = std::sin(i / 500.0);
        if (i == 33333) v = 7;
        if (i == 77777) v = -3;
        plot->addSample(0, i * 100.0, v, false);
    }
    plot->refresh();
    const cGraphSeries& s = *plot->graphs[0].series;
    const int columns = plot->canvas()->width();
    QVERIFY(columns > 0);
    // At most a lowest and a highest sample per column and one more. A canvas 380 wide may thus
    // have 761 points in place of 100000.
    QVERIFY(s.size() <= size_t(2 * columns + 1));
    double low = 0;
    double high = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        low = std::min(low, s.sample(i).y());
        high = std::max(high, s.sample(i).y());
        // Strictly rising times show that the points of a column stay in time order and that no
        // sample is passed on twice, even where one is both lowest and highest.
        if (i > 0) QVERIFY(s.sample(i).x() > s.sample(i - 1).x());
    }
    QCOMPARE(low, -3.0);
    QCOMPARE(high, 7.0);
    QCOMPARE(s.sample(s.size() - 1).x(), 100000 * 100.0);
    QCOMPARE(s.boundingRect().top(), -3.0);
    QCOMPARE(s.boundingRect().bottom(), 7.0);
}

// Falling values make the oldest sample the maximum, rising ones make it the minimum, so an
// extreme leaves the full window with each append. The steps hold one value for 300 samples, which
// makes many equal extremes. Capacity 1 replaces its only sample each time.
void tst_cplot::ringBoundsFollowWindow_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("pattern");
    for (int capacity : {1, 1024, 1025, 3000}) {
        QTest::addRow("%d falling", capacity) << capacity << 0;
        QTest::addRow("%d rising", capacity) << capacity << 1;
        QTest::addRow("%d scattered", capacity) << capacity << 2;
        QTest::addRow("%d level with steps", capacity) << capacity << 3;
    }
}

// Checks the ring's minimum and maximum against a plain scan of the same stretch in a list that
// forgets nothing. The length of the run fills each capacity and wraps it several times.
void tst_cplot::ringBoundsFollowWindow() {
    QFETCH(int, capacity);
    QFETCH(int, pattern);
    cSampleRing r;
    r.reset(capacity);
    std::vector<float> all;
    unsigned seed = 12345;
    for (int i = 0; i < 3 * capacity + 2500; ++i) {
        // A fixed seed gives the same values on each run, and unsigned overflow wraps by
        // definition. The low eight bits, the least random of such a generator, are shifted out
        // before use.
        seed = seed * 1103515245u + 12345u;
        const float v = pattern == 0   ? -static_cast<float>(i)
                        : pattern == 1 ? static_cast<float>(i)
                        : pattern == 2 ? static_cast<float>((seed >> 8) % 10000)
                                       : static_cast<float>((i / 300) % 7 * 10);
        r.append(i * 100.0, v);
        all.push_back(v);
        const size_t first = all.size() > size_t(capacity) ? all.size() - size_t(capacity) : 0;
        // Scanning after each append would be slow, so up to three times the capacity only every
        // 97th step is checked, and each of the last 2500.
        if (i % 97 != 0 && i < 3 * capacity) continue;
        QCOMPARE(r.size(), int(all.size() - first));
        QCOMPARE(r.value(0), all[first]);
        QCOMPARE(r.minValue(), *std::min_element(all.begin() + long(first), all.end()));
        QCOMPARE(r.maxValue(), *std::max_element(all.begin() + long(first), all.end()));
    }
}

void tst_cplot::ringExtremesOfAnyStretch_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("levels");
    // Partly filled, filled once, and wrapped with the oldest sample in the
    // middle of a block; few levels make many equal values.
    QTest::addRow("filling") << 5000 << 3333 << 100000;
    QTest::addRow("just full") << 4096 << 4096 << 100000;
    QTest::addRow("wrapped") << 5000 << 12345 << 100000;
    QTest::addRow("wrapped, uneven end") << 3000 + 17 << 7777 << 100000;
    QTest::addRow("wrapped, equal values") << 5000 << 12345 << 3;
}

void tst_cplot::ringExtremesOfAnyStretch() {
    QFETCH(int, capacity);
    QFETCH(int, appended);
    QFETCH(int, levels);
    cSampleRing r;
    r.reset(capacity);
    std::vector<float> all;
    unsigned seed = 4711;
    for (int i = 0; i < appended; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float v = static_cast<float>((seed >> 8) % unsigned(levels));
        r.append(i * 100.0, v);
        all.push_back(v);
    }
    const int n = r.size();
    // Where the ring's position 0 lies in the full list: with 12345 appended and 5000 kept it is
    // 7345, and 0 while the ring is still filling.
    const size_t oldest = all.size() - size_t(n);
    for (int round = 0; round < 400; ++round) {
        seed = seed * 1103515245u + 12345u;
        int first = int((seed >> 8) % unsigned(n));
        seed = seed * 1103515245u + 12345u;
        // The end is exclusive and lies from first + 1 to n, so a stretch has at least one sample.
        // The first round is set to the whole ring instead, which chance would hardly pick.
        int last = first + 1 + int((seed >> 8) % unsigned(n - first));
        if (round == 0) {
            first = 0;
            last = n;
        }
        // No valid position, so an output that extremes() left unset would fail the comparison.
        int lowAt = -1;
        int highAt = -1;
        r.extremes(first, last, lowAt, highAt);
        // The earliest of equal extremes, as a scan of every sample finds them.
        int wantLow = first;
        int wantHigh = first;
        for (int i = first; i < last; ++i) {
            if (all[oldest + size_t(i)] < all[oldest + size_t(wantLow)]) wantLow = i;
            if (all[oldest + size_t(i)] > all[oldest + size_t(wantHigh)]) wantHigh = i;
        }
        QCOMPARE(lowAt, wantLow);
        QCOMPARE(highAt, wantHigh);
    }
}

// The plot is a widget, and Qt needs a QApplication before the first widget is made, hence the GUI
// form of the macro.
PELVORA_TEST_MAIN_GUI(tst_cplot)
#include "tst_cplot.moc"
