/*
 * Draws the plot's curves from records and writes the plot out as a raster image, a PDF or a
 * printed page. A curve enters through setCurve, which picks a record by kind; addSeriesGraph
 * makes its graph, and setGraphSource stores the 2θ arrays on that graph before drawGraph converts
 * them to the abscissa in force. Since the source stays with the graph, a new abscissa or stacking
 * offset needs a redraw and no new data. The wavelength is looked up through the record that
 * points to the graph, so the two must be linked before the graph is drawn. clearPlot removes the
 * graphs but keeps the records and sets their counters to 0, so the next round of curves takes up
 * the same records, with their styles, in order.
 */
#include "app/plot/xpdviewwidget.hpp"

#include "app/plot/abscissa.hpp"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Properties under which a graph keeps the 2θ data it shows.
constexpr const char* kSourceX = "velmoSourceX";
constexpr const char* kSourceY = "velmoSourceY";

constexpr double kMax = std::numeric_limits<double>::max();

// Gives the place in the graph order that drawGraph multiplies the stacking offset by; -1 when the
// plot does not hold g.
int indexOfGraph(const QCustomPlot* plot, const QCPGraph* g) {
    for (int i = 0; i < plot->graphCount(); ++i)
        if (plot->graph(i) == g) return i;
    return -1;
}

// The series `index` of a list of curves drawn as observed patterns; where
// the list is shorter, a series of the style of that index is added.
PlotSeries& observedStyleSeries(QList<PlotSeries>& list, int index) {
    // At most one record is added per call, so index must not exceed the list's size: with 2
    // records, index 2 appends the third and returns it, while index 3 would reach past the end.
    if (index >= list.size()) {
        PlotSeries s;
        s.setKind(PlotSeries::Observed);
        s.setColorIndex(index);
        s.loadStyle(index);
        list.append(s);
    }
    // The reference holds until the list next grows, since an append may move the records.
    return list[index];
}

}  // namespace

XpdViewWidget::XpdViewWidget(QWidget* parent)
    : CustomPlotZoom(parent), yLower_(kMax), dataYMax_(-kMax) {
    // The axes stay hidden until clearPlot shows them, so a new view is blank and not an empty
    // frame.
    axisRect()->setVisible(false);

    struct Fixed { int kind; int color; bool load; };
    // The last column tells whether a stored style is loaded. Smoothing and the marker kinds skip
    // that and get their look from the lines after the loop.
    const Fixed table[] = {{PlotSeries::Calculated, 2, true},     {PlotSeries::Background, 3, true},
                           {PlotSeries::BackgroundPoints, 3, true}, {PlotSeries::Difference, 4, true},
                           {PlotSeries::Cumulative, 5, true},       {PlotSeries::Peaks, 6, true},
                           {PlotSeries::Smoothing, 0, false},       {PlotSeries::UnindexedPeaks, 0, false},
                           {PlotSeries::SystematicAbsences, 0, false}, {PlotSeries::SelectedReflections, 0, false},
                           {PlotSeries::SelectedPeaks, 0, false},   {PlotSeries::Intervals, 0, false}};
    for (const Fixed& f : table) {
        PlotSeries& s = fixed_[f.kind];
        s.setKind(f.kind);
        s.setColorIndex(f.color);
        if (f.load) s.loadStyle(-1);
        s.setName(QString());
    }
    // These settings come after the loop so that they hold whatever loadStyle has set: background
    // points are markers without a joining line, peaks are vertical sticks.
    fixed_[PlotSeries::BackgroundPoints].setPenStyle(Qt::NoPen);
    fixed_[PlotSeries::BackgroundPoints].setLineStyle(QCPGraph::lsNone);
    fixed_[PlotSeries::Peaks].setLineStyle(QCPGraph::lsImpulse);
    fixed_[PlotSeries::Smoothing].setPen(QPen(QBrush(Qt::green), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // Read after the Peaks style is loaded, so the triangles of the unindexed peaks start in the
    // peaks' colour. The colour is copied here once and does not follow a later change of the
    // Peaks pen.
    const QColor peaks = fixed_[PlotSeries::Peaks].pen().color();
    PlotSeries& unindexed = fixed_[PlotSeries::UnindexedPeaks];
    unindexed.setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, peaks, peaks, 10));
    for (int k : {int(PlotSeries::UnindexedPeaks), int(PlotSeries::SystematicAbsences),
                  int(PlotSeries::SelectedReflections), int(PlotSeries::SelectedPeaks)}) {
        fixed_[k].setPenStyle(Qt::NoPen);
        fixed_[k].setLineStyle(QCPGraph::lsNone);
    }

    setAcceptDrops(true);
    settings_.restorePlotSettings();
}

// The plot then removes its graphs one by one, each with its legend entry:
// the legend's entries go first, in one pass (dropLegendEntries).
XpdViewWidget::~XpdViewWidget() { dropLegendEntries(nullptr); }

// ---------------------------------------------------------------- graphs

QCPGraph* XpdViewWidget::newGraph(const QString& name) {
    QCPGraph* g = addGraph();
    g->setName(name);
    return g;
}

// Replaces both arrays together and draws at once. The graph must already be linked to its record,
// or drawGraph finds no wavelength for it.
void XpdViewWidget::setGraphSource(QCPGraph* g, const QList<double>& x, const QList<double>& y) {
    g->setProperty(kSourceX, QVariant::fromValue(x));
    g->setProperty(kSourceY, QVariant::fromValue(y));
    drawGraph(g);
}

// Starts from the stored 2θ at each call and overwrites the drawn data, so repeated changes of
// abscissa pile up no rounding and the stacking offset is not added twice.
void XpdViewWidget::drawGraph(QCPGraph* g) {
    if (!g) return;
    const QList<double> x = g->property(kSourceX).value<QList<double>>();
    const QList<double> y = g->property(kSourceY).value<QList<double>>();
    const double wl = graphWavelength(g);
    QList<double> keys, values;
    convertCurve(x, y, wl, settings_.abscissa(), keys, values);
    // With an offset of 50, graph 0 stays in place and graph 2 is raised by 100. The search for
    // the index is skipped when no offset is in force.
    const double shift = yOffset_ != 0 ? indexOfGraph(this, g) * yOffset_ : 0;
    if (shift != 0)
        for (double& v : values) v += shift;
    // Keys can come out falling where the abscissa runs against 2θ. The flag lets setData skip its
    // sort; passing true for unsorted keys would break the graph's searches by key.
    const bool sorted = std::is_sorted(keys.cbegin(), keys.cend());
    g->setData(keys, values, sorted);
}

// A graph that was given no source is left as it is; drawing it from the missing property would
// empty it.
void XpdViewWidget::redrawAllGraphs() {
    for (int i = 0; i < graphCount(); ++i)
        if (graph(i)->property(kSourceX).isValid()) drawGraph(graph(i));
}

// A graph converts with the wavelength of the record it shows: a series,
// a tick row, a card's sticks or the comparison markers.
double XpdViewWidget::graphWavelength(const QCPGraph* g) const {
    // Without this test a null g would match the first record that has no graph.
    if (!g) return -1.0;
    auto shows = [g](const PlotSeries& s) { return s.graph() == g; };
    for (const QList<PlotSeries>* list : {&observed_, &profile_})
        for (const PlotSeries& s : *list)
            if (shows(s)) return s.wavelength();
    for (const PlotSeries& s : fixed_)
        if (shows(s)) return s.wavelength();
    for (const QList<TickRow>* rows : {&coreRows_, &cardRows_})
        for (const TickRow& r : *rows)
            if (shows(r.series)) return r.series.wavelength();
    for (const QList<OwnGraph>* own : {&cardGraphs_, &compareGraphs_})
        for (const OwnGraph& o : *own)
            if (o.graph == g) return o.wavelength;
    return -1.0;
}

// An index out of range gives a null graph, and so -1.
double XpdViewWidget::graphWavelength(int i) const { return graphWavelength(graph(i)); }

QList<double> XpdViewWidget::graphWavelengths() const {
    QList<double> out;
    out.reserve(graphCount());
    for (int i = 0; i < graphCount(); ++i) out.append(graphWavelength(i));
    return out;
}

// Caps the legend at the smallest size its entries need, so the layout does not stretch it. To be
// called again after entries come or go.
void XpdViewWidget::fitLegend() { legend->setMaximumSize(legend->minimumOuterSizeHint()); }

PlotSeries& XpdViewWidget::series(int kind) {
    // A kind without a fixed record falls back to Calculated, which keeps the index inside the
    // array of 14. Changes made through the result for kind 0 or 14, say, therefore land in the
    // Calculated record.
    if (kind < 1 || kind > 13 || kind == PlotSeries::Reflections) kind = PlotSeries::Calculated;
    return fixed_[kind];
}

// The cast does no harm: the other overload changes nothing itself, and its result goes out as
// const.
const PlotSeries& XpdViewWidget::series(int kind) const {
    return const_cast<XpdViewWidget*>(this)->series(kind);
}

// Finds the view's own record for a series that may be a copy, as observedSeries() hands out. A
// copy has another address, so it is matched by the graph it shares with the record; a copy
// without a graph, of a kind with no fixed record, gives null.
PlotSeries* XpdViewWidget::ownRecord(const PlotSeries& s) {
    const int kind = s.kind();
    // These kinds have one record each, so the kind alone decides. Profile curves carry the kind
    // Observed and are found below by address or graph.
    if (kind >= 1 && kind <= 13 && kind != PlotSeries::Reflections) return &fixed_[kind];
    for (PlotSeries& o : observed_)
        if (&o == &s || (s.hasGraph() && o.graph() == s.graph())) return &o;
    for (PlotSeries& o : profile_)
        if (&o == &s || (s.hasGraph() && o.graph() == s.graph())) return &o;
    for (TickRow* r : liveRows())
        if (&r->series == &s || (s.hasGraph() && r->series.graph() == s.graph())) return &r->series;
    return nullptr;
}

// ---------------------------------------------------------------- curves

void XpdViewWidget::plotCurve(const float* x, const float* y, int n, int kind, int visible, float wavelength,
                              const QString& name) {
    // A negative n counts as 0: the lists stay empty and the loop does not run.
    QList<double> xs(std::max(n, 0)), ys(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    setCurve(xs, ys, kind, visible, wavelength, name);
}

void XpdViewWidget::setCurve(const QList<double>& x, const QList<double>& y, int kind, int visible,
                             double wavelength, const QString& name) {
    xAxis->setRangeReversed(abscissaDescending(settings_.abscissa()));
    switch (kind) {
    case PlotSeries::Observed:
        addObservedCurve(x, y, visible, wavelength, name);
        break;
    case PlotSeries::Calculated: case PlotSeries::Background: case PlotSeries::BackgroundPoints:
    case PlotSeries::Difference: case PlotSeries::Cumulative: case PlotSeries::Peaks:
    case PlotSeries::Smoothing: case PlotSeries::UnindexedPeaks: {
        PlotSeries& s = fixed_[kind];
        s.setVisible(visible != 0);
        s.setWavelength(wavelength);
        addSeriesGraph(x, y, s);
        // Plotting these markers clears the flag that rescaleOnPlot() reports; setRescaleOnPlot
        // can raise it again.
        if (kind == PlotSeries::UnindexedPeaks) rescaleOnPlot_ = false;
        break;
    }
    case PlotSeries::ProfileCurves: {
        // The counter, not the list's size, picks the record: after clearPlot it is 0 again and
        // the first profile curve takes record 0 with its style.
        PlotSeries& s = observedStyleSeries(profile_, profileCount_);
        s.setName(name);
        s.setWavelength(wavelength);
        s.setVisible(visible != 0);
        addSeriesGraph(x, y, s);
        // Profile curves get no legend entry. For a hidden one addSeriesGraph has already removed
        // it, and a second removal does nothing.
        s.graph()->removeFromLegend();
        ++profileCount_;
        break;
    }
    // The remaining kinds, tick rows among them, are not drawn as curves and are passed over.
    default:
        break;
    }
}

void XpdViewWidget::addObservedCurve(const QList<double>& x, const QList<double>& y, int visible,
                                     double wavelength, const QString& name) {
    // Patterns are matched to records by their order since the last clearPlot: the second pattern
    // takes record 1 and the style set there, whatever its name.
    PlotSeries& s = observedStyleSeries(observed_, observedCount_);
    s.setWavelength(wavelength);
    s.setVisible(visible != 0);
    s.setName(name);
    addSeriesGraph(x, y, s);
    ++observedCount_;
}

// Makes a new graph at each call, so setSeriesData comes here just for a record that has none and
// otherwise feeds the existing graph.
void XpdViewWidget::addSeriesGraph(const QList<double>& x, const QList<double>& y, PlotSeries& s) {
    // The extremes of an empty list cannot be read, so the record then keeps its former ones.
    if (!y.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(y.cbegin(), y.cend());
        s.setYMin(*lo);
        s.setYMax(*hi);
    }
    s.setData(x, y);
    QCPGraph* g = newGraph(s.name());
    g->setPen(s.pen());
    g->setLineStyle(QCPGraph::LineStyle(s.lineStyle()));
    g->setScatterStyle(s.scatterStyle());
    g->setVisible(s.isVisible());
    // addGraph enters a new graph in the legend by default, so a hidden series has its entry taken
    // out again.
    if (!s.isVisible()) g->removeFromLegend();
    // Must come before setGraphSource, which draws at once: drawGraph finds the wavelength through
    // this link and would get -1 without it.
    s.setGraph(g);
    setGraphSource(g, x, y);
}

void XpdViewWidget::setSeriesData(const PlotSeries& series, const QList<double>& x, const QList<double>& y,
                                  double wavelength) {
    PlotSeries* s = ownRecord(series);
    if (!s) return;
    // Empty x means the curve goes; the record stays with its style and can get a graph again
    // later.
    if (x.isEmpty()) {
        removeSeriesGraph(*s);
        return;
    }
    s->setWavelength(wavelength);
    if (!s->hasGraph()) {
        addSeriesGraph(x, y, *s);
    } else {
        s->setData(x, y);
        if (!y.isEmpty()) {
            const auto [lo, hi] = std::minmax_element(y.cbegin(), y.cend());
            s->setYMin(*lo);
            s->setYMax(*hi);
        }
        // The graph itself is kept, and with it its pen, its legend entry and its place in the
        // stacking order.
        setGraphSource(s->graph(), x, y);
    }
    fitLegend();
    // Queued, so several series set in one go share a single repaint when control returns to the
    // event loop.
    replot(rpQueuedReplot);
}

void XpdViewWidget::removeSeriesGraph(const PlotSeries& series) {
    PlotSeries* s = ownRecord(series);
    if (!s || !s->hasGraph()) return;
    removeGraph(s->graph());
    // removeGraph has deleted the graph, so the link is cleared before redrawAllGraphs and later
    // hasGraph tests use it.
    s->setGraph(nullptr);
    // With an offset of 50, removing graph 1 makes the former graph 2 the new graph 1, and its
    // shift falls from 100 to 50.
    if (yOffset_ != 0) redrawAllGraphs();  // stacking follows the graph order
    fitLegend();
    replot(rpQueuedReplot);
}

// The legend's entries of `plottables` (all of them when null) go in one
// pass: a graph removed with its entry lays the legend out again, each of
// its entries taken out and put back, so that thousands of accepted phases
// took minutes to clear.
// Each entry is taken out of its cell by its place first: deleted in its
// cell, an entry looks for itself among all the others.
void XpdViewWidget::dropLegendEntries(const QSet<QCPAbstractPlottable*>* plottables) {
    QList<QCPLayoutElement*> entries;
    // Taking an entry leaves its cell empty and does not move the others, so the indices stay
    // valid through the loop. item is null for a cell that was empty before.
    for (int i = 0; i < legend->itemCount(); ++i) {
        QCPAbstractLegendItem* item = legend->item(i);
        auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
        if (item && (!plottables || (entry && plottables->contains(entry->plottable()))))
            entries.append(legend->takeAt(i));
    }
    if (entries.isEmpty()) return;
    // takeAt hands the entries over to the caller, so they are deleted here; simplify then removes
    // the emptied rows and columns.
    qDeleteAll(entries);
    legend->simplify();
}

// Each entry goes where the legend would put it (its next free cell in its
// fill order), found from the last one's cell rather than from the first
// cell, and only after one look at which plottables have an entry: the
// legend's own way looks through every entry for each one added.
void XpdViewWidget::addLegendEntries(const QList<QCPAbstractPlottable*>& plottables) {
    if (plottables.isEmpty()) return;
    QSet<const QCPAbstractPlottable*> listed;
    for (int i = 0; i < legend->itemCount(); ++i)
        if (auto* entry = qobject_cast<QCPPlottableLegendItem*>(legend->item(i))) listed.insert(entry->plottable());
    const bool rowsFirst = legend->fillOrder() == QCPLayoutGrid::foRowsFirst;
    const int wrap = legend->wrap();
    // The cell is carried from one plottable to the next, so the search moves forward over filled
    // cells and does not start again at the first.
    int row = 0, column = 0;
    for (QCPAbstractPlottable* p : plottables) {
        if (!p || listed.contains(p)) continue;
        while (legend->hasElement(row, column)) {
            int& along = rowsFirst ? row : column;
            int& across = rowsFirst ? column : row;
            // With rows filled first and a wrap of 2, the cells go (0,0), (1,0), (0,1), (1,1). A
            // wrap of 0 keeps everything in one column.
            if (++along >= wrap && wrap > 0) {
                along = 0;
                ++across;
            }
        }
        legend->addElement(row, column, new QCPPlottableLegendItem(legend, p));
        // A plottable that stands twice in the list still gets one entry.
        listed.insert(p);
    }
}

// Every item goes, the first first: each is then found at once in the
// lists that hold it.
void XpdViewWidget::dropItems(const QList<QCPAbstractItem*>& items) {
    for (QCPAbstractItem* item : items) removeItem(item);
}

// Empties the plot for a new round of curves. Graphs and items go, while the series records and
// tick rows stay.
void XpdViewWidget::clearPlot() {
    hideTracer();
    dropLegendEntries(nullptr);
    clearGraphs();
    cardGraphs_.clear();
    compareGraphs_.clear();
    clearPlottables();
    // The items are listed first because removing one shifts the indices of those after it.
    QList<QCPAbstractItem*> items;
    for (int i = 0; i < itemCount(); ++i) items.append(item(i));
    dropItems(items);
    intervalItems_.clear();
    settings_.applyToPlot(this);
    axisRect()->setVisible(true);
    // The top and right axes are shown as bare lines, which close the frame around the plot.
    for (QCPAxis* a : {xAxis2, yAxis2}) {
        a->setVisible(true);
        a->setTickLabels(false);
        a->setTicks(false);
    }
    yAxis->grid()->setZeroLinePen(Qt::NoPen);
    observedCount_ = 0;
    coreRowCount_ = 0;
    profileCount_ = 0;
    // The rows keep their ticks and series; just the link to the drawn item is cut, so a later
    // layout can make a new one.
    for (TickRow& r : cardRows_) r.item = nullptr;
    for (TickRow& r : coreRows_) r.item = nullptr;
    // Starts at the largest double, so that the first real value compared with it is lower.
    yLower_ = kMax;
    dataYMax_ = -std::numeric_limits<double>::min();
    fixed_[PlotSeries::SystematicAbsences].setVisible(false);
    fixed_[PlotSeries::Intervals].setVisible(false);
}

void XpdViewWidget::hidePlotArea() {
    axisRect()->setVisible(false);
    replot(rpQueuedReplot);
}

void XpdViewWidget::setLegendVisible(bool on) {
    // Kept in the settings as well, so that plotSettings() hands out the state the legend shows.
    settings_.legendVisible = on;
    legend->setVisible(on);
    replot(rpQueuedReplot);
}

// -------------------------------------------------------------- abscissa

void XpdViewWidget::setAbscissa(int kind) {
    // The kind must be stored first, since drawGraph reads it from settings_. Rows, data ranges
    // and the x rescale follow the redraw because they depend on the converted data; the x zoom is
    // lost by that rescale.
    settings_.setAbscissa(kind);
    xAxis->setRangeReversed(abscissaDescending(kind));
    xAxis->setLabel(abscissaLabel(kind));
    redrawAllGraphs();
    if (!liveRows().isEmpty()) layoutRows(false);
    computeDataRanges();
    xAxis->rescale();
    replot(rpQueuedReplot);
}

void XpdViewWidget::convertAbscissa(const QList<double>&, const QList<PlotSeries>&, int from, int to) {
    // Equal kinds return before any redraw, so the zoom is kept. Otherwise the three branches end
    // alike in setAbscissa(to), and the two lists are not used.
    if (from == to) return;
    if (from == AbscissaTwoTheta) convertFromTwoTheta(to);
    else if (to == AbscissaTwoTheta) convertToTwoTheta(from);
    else convertBetweenAbscissas(from, to);
}

// The data stay in 2θ, so every change of kind is a redraw from them.
void XpdViewWidget::convertFromTwoTheta(int to) { setAbscissa(to); }
void XpdViewWidget::convertToTwoTheta(int) { setAbscissa(AbscissaTwoTheta); }
void XpdViewWidget::convertBetweenAbscissas(int, int to) { setAbscissa(to); }

// ----------------------------------------------------------- image export

namespace {

// The image writer's format for a file name's ending; null for none.
const char* rasterFormat(const QString& suffix) {
    // Compares in lower case; exportImage lowers the ending before it asks.
    if (suffix == "png") return "PNG";
    if (suffix == "bmp") return "BMP";
    if (suffix == "jpg" || suffix == "jpeg" || suffix == "jpe") return "JPG";
    return nullptr;
}

// 96 dots per inch, as the image files state it.
constexpr int kDotsPerMeter = 3780;

}  // namespace

bool XpdViewWidget::exportImage(QIODevice* device, const QString& suffix, double scale, bool transparent,
                                QString* error) {
    const QString kind = suffix.toLower();
    const char* format = rasterFormat(kind);
    // An unknown ending is turned down before the plot's background is touched and before anything
    // is written.
    if (!format && kind != "pdf") {
        if (error) *error = tr("Unknown image format: \"%1\". Use .png, .jpg, .bmp or .pdf.").arg(suffix);
        return false;
    }
    // Changes the live plot, not a copy. No path returns between here and the block that restores
    // the background, so a failed export restores it too.
    if (transparent) {
        setBackground(QBrush(Qt::NoBrush));
        axisRect()->setBackground(QBrush(Qt::NoBrush));
    }
    const int w = width(), h = height();
    bool ok = false;
    if (format) {
        QImage image = toPixmap(w, h, scale).toImage();
        // 96 / 0.0254 is 3779.5, rounded to 3780. The value does not follow scale: a plot 800
        // pixels wide at scale 2 gives 1600 pixels and states twice the width.
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
        ok = !image.isNull() && image.save(device, format);
    } else {
        // A page of the plot's size in points, without margins, drawn as
        // vectors; cosmetic pens allowed.
        QPdfWriter pdf(device);
        pdf.setResolution(logicalDpiX());  // the fonts' sizes as on the screen
        pdf.setCreator(QString());
        pdf.setTitle(QString());
        // Widget pixels are taken as points, so 800 × 600 pixels make a page of 800 × 600 points.
        // ExactMatch keeps Qt from snapping to a near standard paper size, and Portrait leaves
        // width and height as given.
        QPageLayout page(QPageSize(QSize(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        page.setMode(QPageLayout::FullPageMode);
        pdf.setPageLayout(page);
        QCPPainter painter;
        if (painter.begin(&pdf)) {
            painter.setMode(QCPPainter::pmVectorized);
            // Maps the widget's coordinates onto the whole page, whatever its resolution in dots,
            // so toPainter can lay out at w × h.
            painter.setWindow(QRect(0, 0, w, h));
            toPainter(&painter, w, h);
            // Ending the painter finishes the document while the writer still exists, and its
            // result decides success.
            ok = painter.end();
        }
    }
    if (transparent) {
        settings_.applyBackground(this);
        settings_.applyLayerColor(this);
        replot(rpQueuedReplot);
    }
    if (!ok && error) *error = tr("The image could not be written.");
    return ok;
}

void XpdViewWidget::drawFitted(QPainter& painter, const QRect& area) {
    // Laid out at the device's own pixels the ticks and margins, which the
    // plot counts in pixels, would shrink to specks beside its fonts, which
    // it counts in points, and the axis labels would stand at its edge.
    const QSize shown = size().expandedTo(QSize(1, 1));
    const QSize fitted = shown.scaled(area.size(), Qt::KeepAspectRatio);
    // A plot of 800 × 600 on an area of 4000 × 4000 is fitted to 4000 × 3000, a factor of 5. It is
    // cut to 4, so a pixmap of 3200 × 2400 is stretched to fit. An area smaller than the plot uses
    // 1 and shrinks the result.
    const double scale = std::clamp(double(fitted.width()) / shown.width(), 1.0, 4.0);
    painter.drawPixmap(QRect(area.topLeft(), fitted), toPixmap(shown.width(), shown.height(), scale));
}

void XpdViewWidget::setPlotSettings(const PlotSettings& s) {
    // Compared before the assignment, after which the two would be equal. Other changed settings
    // cause no redraw here; clearPlot applies the record to the plot.
    const bool redraw = s.abscissa() != settings_.abscissa();
    settings_ = s;
    if (redraw) setAbscissa(s.abscissa());
}

void XpdViewWidget::saveStyles(int observedCount, int phaseCount) const {
    QSettings st;
    // A negative count means every record, and one above the list's size is cut to it: 5 with 3
    // records saves 3.
    const int nObs = observedCount < 0 ? int(observed_.size()) : std::min(observedCount, int(observed_.size()));
    for (int i = 0; i < nObs; ++i) {
        const PlotSeries& s = observed_[i];
        st.setValue(s.settingsKey("pen", i), QVariant::fromValue(s.pen()));
        st.setValue(s.settingsKey("scatterPen", i), QVariant::fromValue(s.scatterStyle().pen()));
        st.setValue(s.settingsKey("scatterStyle", i), int(s.scatterStyle().shape()));
    }
    // The index -1 marks a style that belongs to the kind and not to a place in a list, as in the
    // constructor's loadStyle(-1).
    for (int k : {int(PlotSeries::Background), int(PlotSeries::Calculated), int(PlotSeries::Difference),
                  int(PlotSeries::Cumulative), int(PlotSeries::Peaks)})
        st.setValue(fixed_[k].settingsKey("pen", -1), QVariant::fromValue(fixed_[k].pen()));
    // Background points have no line, so their marker is saved in place of a pen.
    const PlotSeries& points = fixed_[PlotSeries::BackgroundPoints];
    st.setValue(points.settingsKey("scatterPen", -1), QVariant::fromValue(points.scatterStyle().pen()));
    st.setValue(points.settingsKey("scatterStyle", -1), int(points.scatterStyle().shape()));
    const QList<PlotSeries> rows = reflectionSeries();
    // The index j runs on through the rows in plot order, core rows before accepted cards, so a
    // row's saved pen belongs to its place and not to its phase.
    const int nRows = phaseCount < 0 ? int(rows.size()) : std::min(phaseCount, int(rows.size()));
    for (int j = 0; j < nRows; ++j)
        st.setValue(rows[j].settingsKey("pen", j), QVariant::fromValue(rows[j].pen()));
    settings_.savePlotSettings();
}
