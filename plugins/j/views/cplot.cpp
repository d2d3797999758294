#include "cplot.h"

#include "diag.h"

#include <QPen>

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>
#include <limits>

size_t cGraphSeries::size() const {
    return useReduced ? reduced.size() : static_cast<size_t>(ring.size());
}

QPointF cGraphSeries::mapped(int index) const {
    return QPointF(xFactor * ring.time(index) + xOffset, yFactor * ring.value(index) + yOffset);
}

QPointF cGraphSeries::sample(size_t i) const {
    return useReduced ? reduced[i] : mapped(static_cast<int>(i));
}

QRectF cGraphSeries::boundingRect() const {
    // The curve library's rectangle of an empty series.
    if (ring.empty()) return QRectF(1.0, 1.0, -2.0, -2.0);
    const double x1 = xFactor * ring.time(0) + xOffset;
    const double x2 = xFactor * ring.time(ring.size() - 1) + xOffset;
    const double y1 = yFactor * ring.minValue() + yOffset;
    const double y2 = yFactor * ring.maxValue() + yOffset;
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

void cGraphSeries::dropReduction() {
    useReduced = false;
    reduced.clear();
    reductionStale = true;
}

void cGraphSeries::prepare(int columns) {
    if (!reductionStale && columns == preparedColumns) return;
    reductionStale = false;
    preparedColumns = columns;
    const int n = ring.size();
    // Two points per column; below a few points per column every sample is drawn.
    if (columns < 1 || n <= 4 * columns) {
        useReduced = false;
        reduced.clear();
        return;
    }
    reduced.clear();
    reduced.reserve(static_cast<size_t>(2 * columns + 1));
    int lastAt = -1;
    for (int c = 0; c < columns; ++c) {
        const int first = static_cast<int>(static_cast<long long>(n) * c / columns);
        const int last = static_cast<int>(static_cast<long long>(n) * (c + 1) / columns);
        if (first >= last) continue;
        int lowAt = first;
        int highAt = first;
        ring.extremes(first, last, lowAt, highAt);
        // In time order, so the line between columns runs as the samples did.
        const int a = std::min(lowAt, highAt);
        const int b = std::max(lowAt, highAt);
        reduced.push_back(mapped(a));
        if (b != a) reduced.push_back(mapped(b));
        lastAt = b;
    }
    // The newest sample ends the line where the full curve ends.
    if (lastAt != n - 1) reduced.push_back(mapped(n - 1));
    useReduced = true;
}

namespace {

// Brings the series' reduction up to date for the columns it is drawn into
// before it draws: a plot shown for the first time (a tab switched to, a
// transmitter selected) was filled while it could not be seen.
class cGraphCurve : public QwtPlotCurve {
  public:
    explicit cGraphCurve(cGraphSeries* series) : series(series) {}

    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override {
        series->prepare(static_cast<int>(canvasRect.width()));
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
    }

  private:
    cGraphSeries* series;
};

} // namespace

cPlot::cPlot(QWidget* parent, FILE* out, const std::string& name)
    : QwtPlot(parent), out(out), id(diag::logId(this)), name(name) {
    // The window is double-buffered already: a buffer of the canvas's own
    // costs a picture-sized allocation and fill at its first paint, and the
    // pixels come out the same without it.
    if (auto* plotCanvas = qobject_cast<QwtPlotCanvas*>(canvas()))
        plotCanvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    diag::print(out, "cPlot @ 0x%08X: Plot '%s' version %.01f (QWT version %s)\n", id, name.c_str(),
                static_cast<double>(version), QWT_VERSION_STR);
}

cPlot::~cPlot() {
    diag::print(out, "cPlot @ 0x%08X: Plot '%s' destroyed\n", id, name.c_str());
}

void cPlot::setupGraphs(int count) {
    if (count < 1) return;
    diag::print(out, "cPlot @ 0x%08X: Plot '%s' setting up %d graphs @ %d points\n", id, name.c_str(), count,
                100);
    titleFont = QFont("DejaVu Sans", 10, 75);
    axisTitleFont = QFont("DejaVu Sans", 10, 75);
    axisFont = QFont("DejaVu Sans", 8, 50);
    windowSize = 100;
    graphs.assign(static_cast<size_t>(count), sGraph());
    for (sGraph& g : graphs) {
        g.series = new cGraphSeries();
        g.curve = new cGraphCurve(g.series);
        g.series->ring.reset(windowSize);
        g.curve->setData(g.series);
        g.curve->attach(this);
    }
    QwtText t = title();
    t.setFont(titleFont);
    setTitle(t);
    setAxisFont(QwtPlot::xBottom, axisFont);
    setAxisFont(QwtPlot::yLeft, axisFont);
}

void cPlot::mkGrid(const QColor& colour) {
    grid = new QwtPlotGrid();
    grid->enableX(true);
    grid->enableY(true);
    const QPen pen(QBrush(colour, Qt::SolidPattern), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    grid->setMajorPen(pen);
    grid->setMinorPen(pen);
    grid->attach(this);
}

void cPlot::setCurveColor(int index, const QColor& colour) {
    if (!validIndex(index)) return;
    QPen pen = graphs[static_cast<size_t>(index)].curve->pen();
    pen.setColor(colour);
    graphs[static_cast<size_t>(index)].curve->setPen(pen);
    stale = true;
}

void cPlot::setGraphVisible(int index, bool visible) {
    if (!validIndex(index)) return;
    graphs[static_cast<size_t>(index)].curve->setVisible(visible);
    stale = true;
}

void cPlot::setGraphScale(int index, double timeBase, double factor, double offset) {
    if (!validIndex(index)) return;
    cGraphSeries* s = graphs[static_cast<size_t>(index)].series;
    s->xFactor = 1.0 / timeBase;
    s->xOffset = 0.0;
    s->yFactor = factor;
    s->yOffset = offset;
    s->markChanged();
    stale = true;
}

void cPlot::setWindowSize(int points) {
    if (points == windowSize) return;
    // A window is never empty while there are graphs to fill.
    windowSize = points > 0 ? points : 1;
    for (sGraph& g : graphs)
        g.series->ring.reset(windowSize);
    for (int i = 0; i < graphCount(); ++i)
        clearGraph(i);
}

void cPlot::clearGraph(int index) {
    if (!validIndex(index)) return;
    cGraphSeries* s = graphs[static_cast<size_t>(index)].series;
    s->ring.clear();
    s->dropReduction();
    visibleRange();
    stale = true;
}

void cPlot::clearGraphs() {
    for (int i = 0; i < graphCount(); ++i)
        clearGraph(i);
}

void cPlot::visibleRange() {
    bool first = true;
    for (const sGraph& g : graphs) {
        if (!g.curve->isVisible()) continue;
        const QRectF r = g.series->boundingRect();
        const double left = r.left();
        const double top = r.top();
        const double bottom = top + r.height();
        if (first) {
            xMin = xMax = left;
            yMin = yMax = top;
            first = false;
        }
        const double low = static_cast<float>(top > 0 ? 0.99 * top : 1.01 * top);
        const double high = static_cast<float>(bottom > 0 ? 1.01 * bottom : 0.99 * bottom);
        if (left < xMin) xMin = left;
        if (low < yMin) yMin = low;
        if (left + r.width() > xMax) xMax = left + r.width();
        if (high > yMax) yMax = high;
    }
}

void cPlot::applyRange() {
    setAxisScale(QwtPlot::xBottom, xMin, xMax, 0);
    setAxisScale(QwtPlot::yLeft, yMin, yMax, 0);
}

void cPlot::addSample(int index, double x, double y, bool clearFirst) {
    if (!validIndex(index)) return;
    append(index, x, y, clearFirst);
    visibleRange();
    applyRange();
}

void cPlot::addSamples(double x, const double* values, int count, bool clearFirst) {
    // One range for the whole refresh: worked out per sample it would scan
    // every curve once for each of them.
    for (int i = 0; i < graphCount(); ++i)
        append(i, x, i < count ? values[i] : 0.0, clearFirst);
    visibleRange();
    applyRange();
}

void cPlot::append(int index, double x, double y, bool clearFirst) {
    if (clearFirst) clearGraph(index);
    // A missing reading, or one beyond what the curve keeps, is left out:
    // drawn as 0 it would be a false value that stretches the range.
    if (!std::isfinite(y) || std::fabs(y) > std::numeric_limits<float>::max()) return;
    cGraphSeries* s = graphs[static_cast<size_t>(index)].series;
    s->ring.append(x, static_cast<float>(y));
    s->markChanged();
    stale = true;
}

void cPlot::refresh() {
    if (!stale || !isVisible()) return;
    // What the curves draw into, as they will see it.
    const int columns = canvas()->contentsRect().width();
    for (sGraph& g : graphs) {
        if (g.curve->isVisible())
            g.series->prepare(columns);
        else
            g.series->dropReduction();
    }
    replot();
    stale = false;
}
