// Ranges, stacking, scrolling, reflection tick rows and card sticks of the
// pattern view.
#include "app/plot/abscissa.hpp"
#include "app/plot/xpdviewwidget.hpp"

#include <QHash>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kMax = std::numeric_limits<double>::max();
}  // namespace

// ---------------------------------------------------------------- ranges

void XpdViewWidget::dataYRange(double& minimum, double& maximum) const {
    // The search starts from an inverted pair, so the first visible series replaces both ends.
    // With none visible the pair stays inverted.
    minimum = kMax;
    maximum = -kMax;
    auto count = [&](const PlotSeries& s) {
        if (!s.hasGraph() || !s.isVisible()) return;
        const int idx = s.graphIndex();
        // Stacked graphs are lifted by their graph index: with an offset of 100, the graph of
        // index 3 counts 300 higher. Index 0 stays in place.
        const double shift = yOffset_ != 0 && idx > 0 ? idx * yOffset_ : 0;
        minimum = std::min(minimum, s.yMin() + shift);
        maximum = std::max(maximum, s.yMax() + shift);
    };
    for (const PlotSeries& s : observed_) count(s);
    for (int k : {int(PlotSeries::Background), int(PlotSeries::Peaks), int(PlotSeries::Calculated),
                  int(PlotSeries::Difference), int(PlotSeries::Cumulative), int(PlotSeries::Smoothing)})
        count(fixed_[k]);
}

void XpdViewWidget::rescalePlot() {
    // The order matters: layoutRows takes its row height from dataYMin_ and dataYMax_ and sets
    // yLower_ from them, and the interval marks and the axis range are then placed by these
    // values.
    dataYRange(dataYMin_, dataYMax_);
    const bool rows = !liveRows().isEmpty();
    if (rows) layoutRows(true);
    else yLower_ = dataYMin_;
    drawIntervalMarks();
    // Without rescaling the x range stays as the user left it, and the y range changes only if
    // there are rows, which need room below the data.
    if (rescaleOnPlot_) {
        yAxis->setRange(yLower_, dataYMax_);
        computeDataRanges();
        xAxis->rescale();
    } else if (rows) {
        yAxis->setRange(yLower_, dataYMax_);
    }
    drawCardPatterns();
    setLegendDraggable(true);
    moveLegendTo(1, 0);
    replot(rpQueuedReplot);
}

void XpdViewWidget::autoscaleY() {
    // Fits the y axis to the points inside the x range now shown, taking the extremes over all
    // visible graphs that hold data.
    const double a = xAxis->range().lower, b = xAxis->range().upper;
    double lo = kMax, hi = -kMax;
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        if (!g->visible() || g->data()->isEmpty()) continue;
        const auto points = g->data();
        const auto begin = points->constBegin();
        const int i0 = int(points->findBegin(a, false) - begin);
        int i1 = int(points->findBegin(b, false) - begin);
        // findBegin gives the first key >= x when not expanding.
        if (i0 >= points->size()) continue;
        // A window narrower than the point spacing still reads one point, the first at or right of
        // its lower end. With keys 10, 11, 12, 13 and a window of 10.5 to 12.5, i0 is 1 and i1 is
        // 3, so points 1 and 2 are read.
        if (i1 - i0 < 2) i1 = i0 + 1;
        for (int j = i0; j < i1 && j < points->size(); ++j) {
            const double v = points->at(j)->value;
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Still inverted: no finite value was found in the window, and the axis stays as it is.
    if (hi < lo) return;
    if (hi == yAxis->range().upper) return;
    // updateReflectionTicks(false) places the rows and the axis by the data members, so the
    // window's extremes stand in for the whole pattern's during the call. The saved yLower_ and
    // dataYMax_ are put back after it.
    const double savedLower = yLower_, savedMax = dataYMax_;
    if (lo != yAxis->range().lower) {
        dataYMin_ = lo;
        dataYMax_ = hi;
        updateReflectionTicks(false);
        yLower_ = savedLower;
        dataYMax_ = savedMax;
    } else {
        dataYMax_ = hi;
        updateReflectionTicks(false);
        dataYMax_ = savedMax;
    }
}

void XpdViewWidget::applyYOffset(double offset) {
    // The offset is stored first because dataYRange adds it to the graphs it measures.
    yOffset_ = offset;
    redrawAllGraphs();
    dataYRange(dataYMin_, dataYMax_);
    if (liveRows().isEmpty()) {
        yLower_ = dataYMin_;
        yAxis->setRange(yLower_, dataYMax_);
        replot(rpQueuedReplot);
    } else {
        // This lays the rows out below the new minimum, sets the y range and queues the replot, so
        // nothing more is needed in this branch.
        updateReflectionTicks(false);
    }
}

void XpdViewWidget::setScrollBar(QScrollBar* bar) {
    scrollBar_ = bar;
    // A null bar is allowed: the pointer is cleared, and xAxisChanged then just keeps the range
    // within the data.
    if (!bar) return;
    bar->setPageStep(kScrollScale);
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, &XpdViewWidget::horzScrollBarChanged);
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &XpdViewWidget::xAxisChanged);
}

void XpdViewWidget::xAxisChanged(QCPRange range) {
    // Keeps the shown range within the data, then fits the scroll bar to it. With data from 10 to
    // 90, a range of 80 to 100 keeps its span of 20 and becomes 70 to 90; one wider than 80
    // becomes the whole data range.
    const auto [L, U] = dataXRange();
    const double span = range.upper - range.lower;
    if (!(U > L)) return;
    if (span > U - L) {
        range = QCPRange(L, U);
    } else {
        if (range.lower < L) range = QCPRange(L, L + span);
        if (range.upper > U) range = QCPRange(U - span, U);
    }
    // This may enter the slot again through rangeChanged. It ends there, since QCustomPlot emits
    // nothing when the axis already has the range it is given.
    xAxis->setRange(range);
    if (!scrollBar_) return;
    // The page is the shown share of the data. For 70 to 90 out of 10 to 90 that is a quarter of
    // kScrollScale, the bar runs to three quarters, and the value, 60/80 of the scale, stands at
    // its end.
    const double f = (range.upper - range.lower) / (U - L);
    if (f > 0.9999) {
        scrollBar_->hide();
        return;
    }
    scrollBar_->show();
    const int page = int(std::lround(f * kScrollScale));
    // Without the blocker, setting the bar would call horzScrollBarChanged, which would move the
    // axis again to the position rounded to whole bar steps.
    const QSignalBlocker block(scrollBar_.data());
    scrollBar_->setPageStep(page);
    scrollBar_->setSingleStep(std::min(page, kScrollScale / 100));
    scrollBar_->setRange(0, kScrollScale - page);
    // On a reversed axis the left edge shows the upper end, so the bar counts from U downwards.
    const double v = xAxis->rangeReversed() ? (U - range.upper) : (range.lower - L);
    scrollBar_->setValue(int(std::lround(v * kScrollScale / (U - L))));
}

void XpdViewWidget::horzScrollBarChanged(int value) {
    const auto [L, U] = dataXRange();
    // The inverse of the sum in xAxisChanged. With data from 10 to 90 and the bar at half of
    // kScrollScale the offset is 40: a window of 20 goes to 50 to 70, or to 30 to 50 on a reversed
    // axis.
    const double offset = (U - L) * double(value) / kScrollScale;
    const double span = xAxis->range().size();
    const double lower = xAxis->rangeReversed() ? U - offset - span : L + offset;
    // Moves of up to 0.01 axis units are ignored, so rounding to bar steps does not cause a new
    // range and replot.
    if (std::abs(lower - xAxis->range().lower) > 0.01) {
        xAxis->setRange(lower, lower + span);
        replot(rpQueuedReplot);
    }
}

// ------------------------------------------------------------------ rows

QList<XpdViewWidget::TickRow*> XpdViewWidget::liveRows() {
    // Core rows come first, then card rows; row numbers throughout the view count in this order.
    // The pointers lead into the two lists and must not be kept across adding or removing a row.
    // Core rows past coreRowCount_ are kept for reuse but are not live.
    QList<TickRow*> out;
    for (int i = 0; i < coreRowCount_ && i < coreRows_.size(); ++i) out.append(&coreRows_[i]);
    for (TickRow& r : cardRows_) out.append(&r);
    return out;
}

XpdViewWidget::TickRow* XpdViewWidget::rowAt(int j) {
    const QList<TickRow*> rows = liveRows();
    return j >= 0 && j < rows.size() ? rows[j] : nullptr;
}

const XpdViewWidget::TickRow* XpdViewWidget::rowAt(int j) const {
    return const_cast<XpdViewWidget*>(this)->rowAt(j);
}

int XpdViewWidget::reflectionCount() const { return int(const_cast<XpdViewWidget*>(this)->liveRows().size()); }

PlotSeries& XpdViewWidget::reflection(int j) {
    if (TickRow* r = rowAt(j)) return r->series;
    detached_ = PlotSeries();
    return detached_;
}

PlotSeries& XpdViewWidget::observed(int i) {
    if (i >= 0 && i < observed_.size()) return observed_[i];
    detached_ = PlotSeries();
    return detached_;
}

QList<PhaseTicks> XpdViewWidget::phaseTicks() const {
    QList<PhaseTicks> out;
    for (const TickRow* r : const_cast<XpdViewWidget*>(this)->liveRows()) out.append(r->ticks);
    return out;
}

QList<PlotSeries> XpdViewWidget::reflectionSeries() const {
    QList<PlotSeries> out;
    for (const TickRow* r : const_cast<XpdViewWidget*>(this)->liveRows()) out.append(r->series);
    return out;
}

TickRowItem* XpdViewWidget::reflectionTicks(int j) const {
    const TickRow* r = rowAt(j);
    return r ? r->item.data() : nullptr;
}

void XpdViewWidget::plotReflectionMarks(const float* positions, const int* h, const int* k, const int* l, int n,
                                        int visible, float wavelength) {
    PhaseTicks ticks;
    // A negative n gives an empty row instead of a negative reserve.
    ticks.reflections.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i) ticks.reflections.append({h[i], k[i], l[i], double(positions[i])});
    ticks.visible = visible;
    ticks.wavelength = wavelength;
    // Each call fills the next core row, so the order of the calls gives the phase numbers.
    const int c = coreRowCount_;
    // A row left from before is reused: its pen and visibility stay, while the ticks and
    // wavelength are new. Its item goes, and the next layout makes another.
    if (c < coreRows_.size()) {
        removeRowItems(coreRows_[c]);
        coreRows_[c].ticks = ticks;
        coreRows_[c].series.setWavelength(wavelength);
    } else {
        TickRow row;
        row.ticks = ticks;
        row.series.setKind(PlotSeries::Reflections);
        row.series.setColorIndex(c);
        row.series.loadStyle(c);
        row.series.setVisible(visible != 0);
        row.series.setWavelength(wavelength);
        coreRows_.append(row);
    }
    // A single phase needs no name. The second call names both, and the third gives "Phase 3", as
    // c is then 2.
    if (c == 0) {
        coreRows_[0].series.setName(QString());
    } else if (c == 1) {
        coreRows_[0].series.setName("Phase 1");
        coreRows_[1].series.setName("Phase 2");
    } else {
        coreRows_[c].series.setName(QString("Phase %1").arg(c + 1));
    }
    ++coreRowCount_;
}

void XpdViewWidget::addPhaseReflections(const CardType& card, const QColor& color) {
    addPhaseReflections(QList<CardType>{card}, QList<QColor>{color});
}

void XpdViewWidget::addPhaseReflections(const QList<CardType>& cards, const QList<QColor>& colors) {
    if (cards.isEmpty()) return;
    // A card's earlier row goes (the last of a repeated id stays).
    QSet<QString> ids;
    for (const CardType& card : cards) ids.insert(card.id());
    // Runs from the end so that removeAt does not shift rows still to be looked at.
    for (int i = int(cardRows_.size()) - 1; i >= 0; --i) {
        if (!ids.contains(cardRows_[i].ticks.cardId)) continue;
        if (cardRows_[i].series.hasGraph()) removeGraph(cardRows_[i].series.graph());
        removeRowItems(cardRows_[i]);
        cardRows_.removeAt(i);
    }
    // Later inserts overwrite earlier ones, so the map holds the last index of an id. For cards A,
    // B, A it holds A at 2 and B at 1, and the rows are added in the order B, A.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < cards.size(); ++i) last.insert(cards[i].id(), i);
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (last.value(cards[i].id()) == i) appendPhaseRow(cards[i], colors.value(i));
    // One layout after all rows are in, not one for each card.
    rebuildReflectionTicks();
}

void XpdViewWidget::placeCardTicks(TickRow& row) const {
    // The positions are worked out from the stored card on each call, not from the previous ticks,
    // so that repeated changes of wavelength add up no rounding.
    const CardType card = row.card.atWavelength(wavelength_);
    const QList<double> twoTheta = card.twoThetaValues();
    const QList<int> lines = card.hasMillerIndices() ? card.twoThetaLines() : QList<int>();
    const QList<int> h = card.millerH(), k = card.millerK(), l = card.millerL();
    row.ticks.reflections.clear();
    for (qsizetype j = 0; j < twoTheta.size(); ++j) {
        if (j < lines.size())
            row.ticks.reflections.append({h[lines[j]], k[lines[j]], l[lines[j]], twoTheta[j]});
        else
            row.ticks.reflections.append({0, 0, 0, twoTheta[j]});
    }
    // Stored in single precision, the precision in which followWavelength compares it.
    row.ticks.wavelength = float(wavelength_);
    row.series.setWavelength(row.ticks.wavelength);
}

void XpdViewWidget::appendPhaseRow(const CardType& card, const QColor& color) {
    TickRow row;
    // The card has to be in the row before placeCardTicks reads it. No graph or item is made here;
    // that is left to layoutRows.
    row.card = card;
    placeCardTicks(row);
    row.ticks.visible = 1;
    row.ticks.cardId = card.id();
    row.series.setKind(PlotSeries::Reflections);
    row.series.setPen(QPen(QBrush(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    row.series.setVisible(true);
    // A card named "Iron oxide" with the mineral "Hematite" becomes "Iron oxide [Hematite]".
    QString name = card.name();
    if (!card.mineral().isEmpty()) name += " [" + card.mineral() + "]";
    row.series.setName(name);
    cardRows_.append(row);
}

void XpdViewWidget::removePhaseReflections(const QString& cardId) {
    bool removed = false;
    for (int i = int(cardRows_.size()) - 1; i >= 0; --i) {
        if (cardRows_[i].ticks.cardId != cardId) continue;
        if (cardRows_[i].series.hasGraph()) removeGraph(cardRows_[i].series.graph());
        removeRowItems(cardRows_[i]);
        cardRows_.removeAt(i);
        removed = true;
    }
    if (!removed) return;
    // Removing a graph lowers the index of those after it, and the stacking offset goes by index,
    // so the graphs are drawn again at their new heights.
    if (yOffset_ != 0) redrawAllGraphs();
    rebuildReflectionTicks();
    // rebuildReflectionTicks returns early when no graph is left, without a replot, and the
    // removed ticks would stay on the screen.
    if (graphCount() == 0) replot(rpQueuedReplot);
}

void XpdViewWidget::clearCardRows() {
    // The graphs are gathered first so that their legend entries go in one pass. This has to
    // happen while they exist, as the set holds plain pointers.
    QSet<QCPAbstractPlottable*> graphs;
    for (const TickRow& row : cardRows_)
        if (row.series.hasGraph()) graphs.insert(row.series.graph());
    for (const OwnGraph& o : cardGraphs_)
        if (o.graph) graphs.insert(o.graph.data());
    dropLegendEntries(&graphs);
    // The items are likewise collected and dropped together, not searched for one by one.
    QList<QCPAbstractItem*> items;
    for (TickRow& row : cardRows_) {
        if (row.series.hasGraph()) removeGraph(row.series.graph());
        if (row.item) items.append(row.item.data());
        row.item = nullptr;
    }
    dropItems(items);
    cardRows_.clear();
    // The stick data goes with the graphs; otherwise the next drawCardPatterns would bring the
    // sticks back.
    cardPatterns_.clear();
    stickCards_.clear();
    for (const OwnGraph& o : cardGraphs_)
        if (o.graph) removeGraph(o.graph.data());
    cardGraphs_.clear();
    if (yOffset_ != 0) redrawAllGraphs();
    rebuildReflectionTicks();
    fitLegend();
    replot(rpQueuedReplot);
}

void XpdViewWidget::removeRowItems(TickRow& row) {
    if (row.item) removeItem(row.item.data());
    // With the pointer null, placeRowTicks makes a new item when the row is shown again.
    row.item = nullptr;
}

bool XpdViewWidget::ensureRowGraph(TickRow& row) {
    PlotSeries& s = row.series;
    if (!s.hasGraph()) {
        // Its legend entry is the caller's (addLegendEntries).
        const bool autoAdd = autoAddPlottableToLegend();
        setAutoAddPlottableToLegend(false);
        QCPGraph* g = newGraph(s.name());
        setAutoAddPlottableToLegend(autoAdd);
        // The graph is given no data here: it carries the row's name and a vertical stroke as its
        // symbol for the legend, while the ticks themselves are drawn by the row's TickRowItem.
        QPainterPath tick;
        tick.moveTo(0, -10);
        tick.lineTo(0, 10);
        g->setPen(s.pen());
        g->setScatterStyle(QCPScatterStyle(tick, s.pen(), Qt::NoBrush, 6));
        g->setLineStyle(QCPGraph::lsNone);
        s.setGraph(g);
    }
    QCPGraph* g = s.graph();
    // Name and visibility are brought up to date on each call, also for a graph that existed
    // before. The result tells layoutRows whether the row belongs in the legend.
    g->setName(s.name());
    g->setVisible(s.isVisible());
    return s.isVisible();
}

// Places the visible rows under the data, the first right below it; hidden
// rows get no ticks.  Positions are 2θ and converted here for the axis.
void XpdViewWidget::layoutRows(bool makeLegendGraphs) {
    const QList<TickRow*> rows = liveRows();
    // A row takes 4% of the data's height, and its ticks three quarters of that. For data from 0
    // to 1000 and three visible rows, h is 40 and yLower_ is -120; the first row runs from -40 to
    // -10, the last from -120 to -90.
    const double h = 0.04 * (dataYMax_ - dataYMin_);
    int v = 0;
    for (const TickRow* r : rows) v += r->series.isVisible() ? 1 : 0;
    yLower_ = dataYMin_ - v * h;
    // The ticks first, then the legend: a new item looks through the whole
    // plot layout, the legend's entries included.  A row keeps its item,
    // moved to its new place, so that a layout of thousands of rows makes
    // none anew.
    int k = 0;
    for (TickRow* r : rows) {
        // A hidden row does not advance k, so the rows below it close up.
        if (!r->series.isVisible()) {
            removeRowItems(*r);
            continue;
        }
        placeRowTicks(*r, yLower_ + (v - 1 - k) * h, 0.75 * h);
        ++k;
    }
    // The legend's entries of all rows in two passes, not a look through
    // the legend for each row.
    QList<QCPAbstractPlottable*> shown;
    QSet<QCPAbstractPlottable*> hidden;
    for (TickRow* r : rows) {
        // Without makeLegendGraphs, rows that have no graph yet are left without one; the others
        // still get their name and visibility updated.
        if (!makeLegendGraphs && !r->series.hasGraph()) continue;
        if (ensureRowGraph(*r)) shown.append(r->series.graph());
        else hidden.insert(r->series.graph());
    }
    if (!hidden.isEmpty()) dropLegendEntries(&hidden);
    addLegendEntries(shown);
}

void XpdViewWidget::placeRowTicks(TickRow& r, double y, double length) {
    // The plot owns the item. A row that already has one just gets new positions, base and length.
    if (!r.item) r.item = new TickRowItem(this);
    const int kind = settings_.abscissa();
    const double wl = r.ticks.wavelength;
    QList<double> x;
    x.reserve(r.ticks.reflections.size());
    for (const ReflectionItem& refl : r.ticks.reflections) x.append(fromTwoTheta(refl.position, wl, kind));
    r.item->setPen(r.series.pen());
    r.item->setTicks(x, y, length);
    // showNearestReflection tests the pointer against this base and length, so they must match
    // what the item draws.
    r.series.setTickBase(y);
    r.series.setTickLength(length);
}

void XpdViewWidget::updateReflectionTicks(bool recompute) {
    // Callers that have set dataYMin_ and dataYMax_ themselves, such as autoscaleY, pass false to
    // keep them.
    if (recompute) dataYRange(dataYMin_, dataYMax_);
    // The layout comes before the axis range because it works out yLower_.
    layoutRows(false);
    yAxis->setRange(yLower_, dataYMax_);
    computeDataRanges();
    replot(rpQueuedReplot);
}

void XpdViewWidget::rebuildReflectionTicks() {
    // Without a graph there is no data to place rows under. Nothing is redrawn then, so a caller
    // that needs a replot must ask for it.
    if (graphCount() == 0) return;
    layoutRows(true);
    fitLegend();
    yAxis->setRange(yLower_, dataYMax_);
    computeDataRanges();
    replot(rpQueuedReplot);
}

// ----------------------------------------------------------- card sticks

void XpdViewWidget::setWavelength(double wavelength) {
    // Written this way round, the test turns away NaN as well as zero and negative values.
    if (!(wavelength > 0)) return;
    wavelength_ = wavelength;
    if (!followWavelength()) return;
    // Only what is drawn now is drawn again: in the core's redraw the
    // rescale draws the rest.
    if (!cardGraphs().isEmpty()) drawCardPatterns();
    // A row with an item has its ticks on the plot; if there is none, the layout can wait.
    bool ticked = false;
    for (const TickRow& row : cardRows_) ticked = ticked || row.item;
    if (ticked) layoutRows(false);
    replot(rpQueuedReplot);
}

// Wavelengths are compared as the core holds them, in single precision: a
// card made at the default radiation stands where one made at a pattern of
// Cu Kα1 stands.
bool XpdViewWidget::followWavelength() {
    // Moves the stored positions only and returns whether any moved; drawing them is up to the
    // caller.
    const double wavelength = wavelength_;
    auto same = [](double a, double b) { return float(a) == float(b); };
    bool changed = false;
    // A card's lines stand at their d-spacings: the sticks follow them to
    // their 2θ at the new wavelength, together with their intensities.
    if (!stickCards_.isEmpty() && !same(stickWavelength_, wavelength)) {
        placeStickCards();
        changed = true;
    }
    for (CardPlotData& card : cardPatterns_) {
        if (same(card.wavelength, wavelength)) continue;
        // Copies, because placeCardLines fills the same card that these lists come from.
        const QList<double> d = card.dValues, intensities = card.scaledIntensities;
        placeCardLines(card, d, intensities, wavelength);
        changed = true;
    }
    // An accepted card's ticks stand at its lines' 2θ for the wavelength
    // they were placed at; they are placed again from the card's d-values.
    for (TickRow& row : cardRows_) {
        // A row with no wavelength of its own counts as up to date and is left alone.
        const double from = row.ticks.wavelength > 0 ? row.ticks.wavelength : wavelength;
        if (same(from, wavelength)) continue;
        placeCardTicks(row);
        changed = true;
    }
    return changed;
}

QList<QCPGraph*> XpdViewWidget::cardGraphs() const {
    QList<QCPGraph*> out;
    for (const OwnGraph& o : cardGraphs_)
        if (o.graph) out.append(o.graph.data());
    return out;
}

void XpdViewWidget::setCardPatterns(const QList<CardPlotData>& cards) {
    // Cards from an earlier call have to go, or followWavelength would replace these patterns with
    // theirs at the next change of wavelength.
    stickCards_.clear();
    cardPatterns_ = cards;
    drawCardPatterns();
    replot(rpQueuedReplot);
}

void XpdViewWidget::setCardPatterns(const QList<CardType>& cards, const QList<QColor>& colors) {
    stickCards_.clear();
    // The cards themselves are kept so that placeStickCards can place them again at another
    // wavelength.
    for (qsizetype i = 0; i < cards.size(); ++i) stickCards_.append({cards[i], colors.value(i)});
    placeStickCards();
    drawCardPatterns();
    replot(rpQueuedReplot);
}

void XpdViewWidget::placeStickCards() {
    QList<CardPlotData> list;
    for (const StickCard& s : stickCards_) {
        CardPlotData sticks;
        placeCardLines(sticks, s.card.dValues(), s.card.scaledIntensities(), wavelength_);
        // A card with no line at this wavelength is left out of the patterns but stays in
        // stickCards_, so a later wavelength can bring it back.
        if (sticks.twoTheta.isEmpty()) continue;
        sticks.label = s.card.id();
        sticks.color = s.color;
        sticks.hasScale = s.card.scale() > 0;
        list.append(sticks);
    }
    cardPatterns_ = list;
    // Noted even if the list came out empty, so that followWavelength does not place the same
    // cards again for nothing.
    stickWavelength_ = wavelength_;
}

void XpdViewWidget::drawCardPatterns() {
    // The sticks are rebuilt from cardPatterns_ in full. A graph already removed elsewhere leaves
    // a null pointer here and is skipped. The replot is the caller's.
    for (const OwnGraph& o : cardGraphs_)
        if (o.graph) removeGraph(o.graph.data());
    cardGraphs_.clear();
    for (const CardPlotData& card : cardPatterns_) {
        // Positions and intensities are paired by index, so lists of unequal length are not drawn.
        if (card.twoTheta.isEmpty() || card.twoTheta.size() != card.scaledIntensities.size()) continue;
        QCPGraph* g = newGraph(card.label);
        g->setPen(QPen(QBrush(card.color), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        g->setLineStyle(QCPGraph::lsImpulse);
        g->setSelectable(QCP::stNone);
        cardGraphs_.append({g, card.wavelength});
        setGraphSource(g, card.twoTheta, card.scaledIntensities);
    }
}

void XpdViewWidget::drawIntervalMarks() {
    for (const auto& item : intervalItems_)
        if (item) removeItem(item.data());
    intervalItems_.clear();
    const PlotSeries& s = fixed_[PlotSeries::Intervals];
    if (!s.isVisible()) return;
    const QList<double> x = s.x();
    const int kind = settings_.abscissa();
    // The values are taken in pairs as start and end; an odd one left over is ignored, so five
    // values give two marks.
    for (int m = 0; 2 * m + 1 < x.size(); ++m) {
        auto* line = new QCPItemLine(this);
        const bool even = m % 2 == 0;
        line->setPen(QPen(even ? Qt::gray : Qt::black));
        const QCPLineEnding end(QCPLineEnding::esSpikeArrow, 8, 10);
        line->setHead(end);
        line->setTail(end);
        // Neighbouring marks alternate in height and colour to be told apart: for data from 0 to
        // 1000 the even ones lie at 10 and the odd ones at 0.
        const double y = even ? dataYMin_ + 0.01 * (dataYMax_ - dataYMin_) : dataYMin_;
        line->start->setCoords(fromTwoTheta(x[2 * m], s.wavelength(), kind), y);
        line->end->setCoords(fromTwoTheta(x[2 * m + 1], s.wavelength(), kind), y);
        intervalItems_.append(line);
    }
}
