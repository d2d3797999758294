#pragma once
// cPlot: the strip chart of one measured quantity of a transmitter's detailed
// display. Each graph keeps the newest samples in a ring and draws them
// through a series that maps them to display units as the curve asks, so a
// unit change applies to the whole history without copying it. Adding a
// sample only updates the ring and the axis range; the picture is redrawn by
// refresh(), once per view refresh and only while the plot can be seen.

#include "samplering.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

#include <qwt_plot.h>
#include <qwt_series_data.h>

#include <cstdio>
#include <string>
#include <vector>

class QwtPlotCurve;
class QwtPlotGrid;

// The samples of one graph as the curve sees them: x = xFactor * time +
// xOffset, y = yFactor * value + yOffset. When the window holds far more
// samples than the canvas has pixel columns, prepare() lets the curve draw
// each column's smallest and largest sample only, which looks the same. The
// ring keeps the extremes of its blocks as samples arrive, so a reduction
// costs about the same for a day of samples as for an hour; it is made again
// only after a change, and by the curve itself before it draws.
class cGraphSeries : public QwtSeriesData<QPointF> {
  public:
    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;

    // Chooses between the full ring and a reduction to `columns` columns.
    void prepare(int columns);
    void dropReduction();
    // The samples or their maps changed: the next prepare() reduces anew.
    void markChanged() { reductionStale = true; }

    cSampleRing ring;
    double xFactor = 1.0;
    double xOffset = 0.0;
    double yFactor = 1.0;
    double yOffset = 0.0;

  private:
    QPointF mapped(int index) const;

    std::vector<QPointF> reduced;
    bool useReduced = false;
    bool reductionStale = true;
    int preparedColumns = 0;
};

class cPlot : public QwtPlot {
  public:
    struct sGraph {
        QwtPlotCurve* curve = nullptr;
        // Owned by the curve.
        cGraphSeries* series = nullptr;
    };

    cPlot(QWidget* parent, FILE* out, const std::string& name);
    ~cPlot() override;

    void setupGraphs(int count);
    void mkGrid(const QColor& colour);
    void setCurveColor(int index, const QColor& colour);
    void setGraphVisible(int index, bool visible);
    void setGraphScale(int index, double timeBase, double factor, double offset);
    void setWindowSize(int points);
    void clearGraph(int index);
    void clearGraphs();
    void visibleRange();
    void addSample(int index, double x, double y, bool clearFirst);
    // One sample for each graph at time x, the first `count` from `values`
    // and 0 for the rest.
    void addSamples(double x, const double* values, int count, bool clearFirst);
    // Redraws when a sample or a setting changed since the last redraw and
    // the plot is shown; a hidden plot keeps its samples and waits.
    void refresh();
    int graphCount() const { return static_cast<int>(graphs.size()); }

    float version = 2.0f;
    FILE* out;
    unsigned int id;
    std::string name;
    QFont titleFont;
    QFont axisTitleFont;
    QFont axisFont;
    int windowSize = 0;
    std::vector<sGraph> graphs;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    QwtPlotGrid* grid = nullptr;

  private:
    bool validIndex(int index) const { return index >= 0 && index < graphCount(); }
    void applyRange();
    void append(int index, double x, double y, bool clearFirst);

    bool stale = true;
};
