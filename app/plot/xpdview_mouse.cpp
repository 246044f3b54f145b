// Mouse actions, read-out, peak marking, comparison markers, graph
// selection and dropped files of the pattern view.
#include "app/plot/abscissa.hpp"
#include "app/plot/readouts.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/text/numbertext.hpp"
#include "core/util/numfmt.hpp"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>
#include <map>

namespace {

using numbertext::shortest;

// A value kept in single precision by the shortest text that reads back to
// it: the digits its widening to double adds say nothing, and they would
// cut the read-out short of the phase in a window of 1024 pixels.
QString numShort(float v) { return QString::fromStdString(numfmt::shortest_text(v)); }

}  // namespace

void XpdViewWidget::setMouseAction(int action) {
    // Stored before the range check: a value outside the known actions leaves zoom and cursor as
    // they were, and addDeletePoint ignores clicks under it.
    mouseAction_ = action;
    if (action < 0 || action > DeletePeak) return;
    switch (action) {
    case NoZoom:
        setZoomMode(ZoomNone);
        // The one mode in which graphs and legend entries can be selected with the mouse.
        setInteractions(QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend);
        axisRect()->setRangeZoom(Qt::Horizontal);
        break;
    case HorizontalZoom:
        setZoomMode(ZoomHorizontal);
        setInteractions(QCP::iRangeZoom);
        axisRect()->setRangeZoom(Qt::Horizontal);
        break;
    case RectangleZoom:
        setZoomMode(ZoomRectangle);
        setInteractions(QCP::iRangeZoom);
        break;
    case Pan:
        setZoomMode(ZoomPan);
        setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        axisRect()->setRangeZoom(Qt::Horizontal);
        axisRect()->setRangeDrag(Qt::Horizontal);
        break;
    // The four actions that add or delete a point share the click mode; addDeletePoint tells them
    // apart by mouseAction_.
    default:
        setZoomMode(ZoomPoint);
        setInteractions(QCP::iRangeZoom);
        axisRect()->setRangeZoom(Qt::Horizontal);
        break;
    }
    // Relies on the order of the enumeration: the actions up to Pan only move or zoom the view,
    // those after it edit points and get the cross cursor.
    if (action <= Pan) {
        unsetCursor();
        hideTracer();
        return;
    }
    setCursor(Qt::CrossCursor);
    if (action == AddPeak || action == DeletePeak) {
        // The tracer follows the first graph, in the colour of the peaks, and needs that graph to
        // exist.
        if (graphCount() > 0) {
            showTracer(fixed_[PlotSeries::Peaks].pen().color());
            setTracerGraph(graph(0));
        }
    } else {
        hideTracer();
    }
}

void XpdViewWidget::connectAddDeletePoint() {
    // A unique connection may be asked for repeatedly; a second plain one would handle each click
    // twice.
    connect(this, &CustomPlotZoom::addDeletePointAction, this, &XpdViewWidget::addDeletePoint,
            Qt::UniqueConnection);
}

void XpdViewWidget::connectSelectionChanged() {
    connect(this, &QCustomPlot::selectionChangedByUser, this, &XpdViewWidget::selectionChanged,
            Qt::UniqueConnection);
}

// The core works in 2θ: clicks are converted back from the axis in force.
void XpdViewWidget::addDeletePoint(QPoint p) {
    const int kind = settings_.abscissa();
    auto twoTheta = [&](double x, double wl) {
        // A series without a wavelength, or the -1 passed for a free click, falls back on the
        // view's current wavelength.
        if (wl <= 0) wl = wavelength_;
        return toTwoTheta(x, wl, kind);
    };
    int ier = 0;
    switch (mouseAction_) {
    case AddBackgroundPoint:
    case AddPeak: {
        // A new point is taken where the click fell, not snapped to the data.
        const double xp = twoTheta(xAxis->pixelToCoord(p.x()), -1);
        const double yp = yAxis->pixelToCoord(p.y());
        emit addDeletePointSignal(mouseAction_, xp, yp, ier);
        if (mouseAction_ == AddPeak && graphCount() > 0) {
            showTracer(fixed_[PlotSeries::Peaks].pen().color());
            setTracerGraph(graph(0));
        }
        break;
    }
    case DeleteBackgroundPoint: {
        const PlotSeries& s = fixed_[PlotSeries::BackgroundPoints];
        const QPointF pt = nearestDataPoint(p, s.graphIndex());
        // nearestDataPoint's answer of (0, 0) is taken as no point found, and nothing is sent.
        if (pt == QPointF(0, 0)) break;
        // The stored point's own coordinates go out, not those of the click, so that the receiver
        // can find it. They are converted with the wavelength of the series they come from.
        emit addDeletePointSignal(DeleteBackgroundPoint, twoTheta(pt.x(), s.wavelength()), pt.y(), ier);
        break;
    }
    case DeletePeak: {
        const PlotSeries& s = fixed_[PlotSeries::Peaks];
        if (!s.hasGraph()) break;
        // A peak is chosen by its distance along x alone; the height of the click plays no part,
        // and 0 is sent for y.
        const double key = nearestKey(xAxis->pixelToCoord(p.x()), s.graphIndex());
        emit addDeletePointSignal(DeletePeak, twoTheta(key, s.wavelength()), 0, ier);
        if (graphCount() > 0) {
            showTracer(s.pen().color());
            setTracerGraph(graph(0));
        }
        break;
    }
    default:
        break;
    }
}

void XpdViewWidget::setStatusLabels(QLabel* cursor, QLabel* point, QLabel* reflection) {
    cursorLabel_ = cursor;
    pointLabel_ = point;
    reflectionLabel_ = reflection;
    connect(this, &QCustomPlot::mouseMove, this, &XpdViewWidget::myMoveEvent, Qt::UniqueConnection);
    // The filter lets the view see the pointer leave a label, which leaveEvent of the plot does
    // not report. Any of the labels may be null.
    for (QLabel* label : {cursor, point, reflection})
        if (label) label->installEventFilter(this);
}

void XpdViewWidget::clearReadouts() {
    for (QLabel* label : {cursorLabel_.data(), pointLabel_.data(), reflectionLabel_.data()}) showReadout(label, {});
}

// The plot and the row of read-outs below it, as one area on the screen:
// the pointer crosses the gap between them on its way to a read-out.
bool XpdViewWidget::pointerOnPlotOrReadouts() const {
    QRect area(mapToGlobal(QPoint(0, 0)), size());
    // The united rectangle also covers the gaps between plot and labels. A label that is hidden or
    // sits in another window is left out, as it would stretch the area over unrelated parts of the
    // screen.
    for (const QLabel* label : {cursorLabel_.data(), pointLabel_.data(), reflectionLabel_.data()})
        if (label && label->isVisible() && label->window() == window())
            area |= QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
    return area.contains(QCursor::pos());
}

void XpdViewWidget::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    // Moving from the plot down to a read-out keeps the texts, so that they can still be reached;
    // they are cleared once the pointer is outside the whole area.
    if (!pointerOnPlotOrReadouts()) clearReadouts();
}

bool XpdViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave &&
        (watched == cursorLabel_ || watched == pointLabel_ || watched == reflectionLabel_) &&
        !pointerOnPlotOrReadouts())
        clearReadouts();
    // The event is passed on in either case; the filter watches and does not swallow it.
    return QCustomPlot::eventFilter(watched, event);
}

void XpdViewWidget::myMoveEvent(QMouseEvent* event) {
    const double x = xAxis->pixelToCoord(event->pos().x());
    const double y = yAxis->pixelToCoord(event->pos().y());
    const int kind = settings_.abscissa();
    // Finds the data point to name in two steps: in each graph the point nearest in x, then among
    // these the one nearest to the pointer. The second distance is taken in axis units, not in
    // pixels.
    int best = -1, bestN = 0;
    double bestD = std::numeric_limits<double>::infinity(), R = 0, V = 0;
    for (int i = 0; i < graphCount(); ++i) {
        const auto points = graph(i)->data();
        const int size = points->size();
        if (size == 0) continue;
        int n = 0;
        // Right of the visible range the last point of the graph is taken without a search.
        if (x > xAxis->range().upper) {
            n = size - 1;
        } else {
            // With expansion, findBegin gives the point before x, so the next one may be nearer.
            // For keys 10.0 and 10.2 and x at 10.15 it gives the first, and the step below moves
            // on to the second, 0.05 away against 0.15.
            n = int(points->findBegin(x, true) - points->constBegin());
            n = std::clamp(n, 0, size - 1);
            if (n + 1 < size && std::abs(points->at(n + 1)->key - x) <= std::abs(points->at(n)->key - x)) ++n;
        }
        const double key = points->at(n)->key, value = points->at(n)->value;
        const double d2 = (value - y) * (value - y) + (key - x) * (key - x);
        if (d2 < bestD) {
            bestD = d2;
            best = i;
            bestN = n;
            R = key;
            V = value;
        }
    }
    double wl = -1;
    if (best >= 0) wl = graphWavelength(best);
    if (best >= 0 && wl > 0) {
        // The graph of index 2 at an offset of 100 is drawn 200 too high, so a plotted 350 is
        // shown as 150.
        if (yOffset_ != 0) V -= best * yOffset_;  // show the counts, not the stacked value
        showReadout(cursorLabel_, QString("%1: %2 I: %3").arg(abscissaLabel(kind), shortest(x), shortest(y)));
        // On a 2θ axis the second value is the d-spacing; on any other axis it is the 2θ.
        const QString second = kind == AbscissaTwoTheta ? QString("d") : abscissaLabel(AbscissaTwoTheta);
        const double secondValue = kind == AbscissaTwoTheta ? braggD(R, wl) : toTwoTheta(R, wl, kind);
        showReadout(pointLabel_,
                    QString("Count: #%1 (%2, %3) %4: %5 Graph: %6")
                        .arg(bestN + 1)
                        .arg(shortest(R), shortest(V), second, shortest(secondValue), graph(best)->name()));
    }
    // Off the data area (over the axis, on the way down to the read-outs)
    // the reflection read-out and the one that leads stay.
    if (axisRect()->rect().contains(event->pos())) {
        // The result decides which of the two read-outs leads: the reflection while the pointer is
        // over a tick, the data point otherwise.
        const bool overTicks = showNearestReflection(x, event->pos().x(), event->pos().y(), wl, kind);
        setReadoutLeading(pointLabel_, !overTicks);
        setReadoutLeading(reflectionLabel_, overTicks);
    }
}

// A tick is named only where the pointer is over it: over its row (between
// the foot and the top of its ticks, a few pixels either side) and within a
// few pixels of the tick itself.  Elsewhere the read-out names no tick: the
// nearest one of a row may lie far off.
bool XpdViewWidget::showNearestReflection(double x, int pixelX, int pixelY, double wavelength, int kind) {
    constexpr double kSlack = 3;   // pixels above and below a row
    constexpr double kReach = 4;   // pixels either side of a tick
    const QList<TickRow*> rows = liveRows();
    if (rows.isEmpty()) return false;
    int bestRow = -1, bestTick = -1;
    double bestReach = kReach;
    for (int i = 0; i < rows.size(); ++i) {
        const TickRow* row = rows[i];
        if (!row->series.isVisible()) continue;
        // Pixels grow downwards, so the foot has the larger value unless the axis is reversed; the
        // test below takes the smaller and the larger of the two and holds either way.
        const double foot = yAxis->coordToPixel(row->series.tickBase());
        const double top = yAxis->coordToPixel(row->series.tickBase() + row->series.tickLength());
        if (pixelY < std::min(foot, top) - kSlack || pixelY > std::max(foot, top) + kSlack) continue;
        const double rowWl = row->ticks.wavelength > 0 ? row->ticks.wavelength : wavelength;
        // Off the 2θ axis a position cannot be converted without a wavelength, so such a row is
        // passed over.
        if (kind != AbscissaTwoTheta && !(rowWl > 0)) continue;
        // The nearest tick is looked up in 2θ, where the positions are stored, and then converted
        // back to a pixel, because the reach is measured on the screen.
        const int a = findNearestReflection(row->ticks, toTwoTheta(x, rowWl, kind));
        if (a < 0) continue;
        const double at = xAxis->coordToPixel(fromTwoTheta(row->ticks.reflections[a].position, rowWl, kind));
        const double reach = std::abs(at - pixelX);
        // The limit shrinks with each hit, so the nearest tick over all rows wins. Exactly 4
        // pixels still counts, and of two equally near ticks the one in the later row is taken.
        if (reach <= bestReach) {
            bestReach = reach;
            bestRow = i;
            bestTick = a;
        }
    }
    if (bestRow < 0) {
        showReadout(reflectionLabel_, {});
        return false;
    }
    const TickRow* row = rows[bestRow];
    const double rowWl = row->ticks.wavelength > 0 ? row->ticks.wavelength : wavelength;
    const ReflectionItem& r = row->ticks.reflections[bestTick];
    // The tick is counted from 1, but the phase is the row's index from 0 in the order of
    // liveRows.
    showReadout(reflectionLabel_, QString("Refl: #%1 H: %2 K: %3 L: %4 %5: %6 d: %7 Phase: %8")
                                      .arg(bestTick + 1).arg(r.h).arg(r.k).arg(r.l)
                                      .arg(abscissaLabel(0), numShort(float(r.position)),
                                           numShort(float(braggD(r.position, rowWl))))
                                      .arg(bestRow));
    return true;
}

void XpdViewWidget::markSelectedPeaks(const QList<int>& indices) {
    PlotSeries& sel = fixed_[PlotSeries::SelectedPeaks];
    const PlotSeries& peaks = fixed_[PlotSeries::Peaks];
    // An empty selection empties the marks but keeps their graph, ready for the next one.
    if (indices.isEmpty()) {
        if (sel.hasGraph()) {
            sel.setData({}, {});
            setGraphSource(sel.graph(), {}, {});
            replot(rpQueuedReplot);
        }
        return;
    }
    // Besides having nothing to mark, an empty peak list would give the clamp below an upper bound
    // of -1.
    if (!peaks.hasGraph() || peaks.pointCount() == 0) return;
    // The marks take the peaks' wavelength so that they convert with them.
    sel.setWavelength(peaks.wavelength());
    const QColor c = peaks.pen().color();
    sel.setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, c, c, 8));
    if (!sel.hasGraph()) {
        QCPGraph* g = newGraph(sel.name());
        g->setPen(sel.pen());
        g->setLineStyle(QCPGraph::lsNone);
        sel.setGraph(g);
    }
    sel.graph()->setScatterStyle(sel.scatterStyle());
    sel.setSelectedIndices(indices);
    const QList<double> px = peaks.x(), py = peaks.y();
    QList<double> x, y;
    for (int i : indices) {
        // An index past the end marks the last peak: 12 of ten peaks becomes 9. If y is shorter
        // than x, the missing height is taken as 0.
        const int j = std::clamp(i, 0, int(px.size()) - 1);
        x.append(px[j]);
        y.append(py.value(j));
    }
    sel.setData(x, y);
    setGraphSource(sel.graph(), x, y);
    fitLegend();
    replot(rpQueuedReplot);
}

void XpdViewWidget::deleteSelectedPeaks() {
    PlotSeries& sel = fixed_[PlotSeries::SelectedPeaks];
    PlotSeries& peaks = fixed_[PlotSeries::Peaks];
    if (sel.selectedCount() == 0 || !peaks.hasGraph()) return;
    const QList<int> indices = sel.selectedIndices();
    // The receiver gets the indices before the lists here are shortened, while they still refer to
    // the peaks as numbered in the plot.
    emit deleteSelectedPeaksSignal(indices);
    QList<double> px = peaks.x(), py = peaks.y();
    // The indices are turned into x values first, since each removal shifts those after it. With
    // peaks at 10, 20, 30 and indices 0 and 1, removing by index in turn would take 10 and 30; by
    // value it takes 10 and 20.
    QList<double> keys;
    for (int i : indices) keys.append(px.value(std::clamp(i, 0, int(px.size()) - 1)));
    for (double k : keys) {
        const qsizetype at = px.indexOf(k);
        // An index given twice finds its peak already gone and is skipped.
        if (at < 0) continue;
        px.removeAt(at);
        if (at < py.size()) py.removeAt(at);
    }
    peaks.setData(px, py);
    setGraphSource(peaks.graph(), px, py);
    sel.setSelectedIndices({});
    // The marks lose their graph altogether, as the peaks they stood on are gone.
    removeSeriesGraph(sel);
}

QList<QCPGraph*> XpdViewWidget::compareGraphs() const {
    QList<QCPGraph*> out;
    for (const OwnGraph& o : compareGraphs_)
        if (o.graph) out.append(o.graph.data());
    return out;
}

void XpdViewWidget::removeComparePoints() {
    // Leaves the replot to the caller; showComparePoints ends with one.
    for (const OwnGraph& o : compareGraphs_)
        if (o.graph) removeGraph(o.graph.data());
    compareGraphs_.clear();
}

void XpdViewWidget::showComparePoints(const QList<double>& tth, const QList<double>& intensity,
                                      const QList<QColor>& colors) {
    // The old markers go before the lists are checked, so a call with empty lists, or lists of
    // unequal length, simply clears them.
    removeComparePoints();
    if (!tth.isEmpty() && tth.size() == intensity.size()) {
        const double wl = wavelength_;
        const QColor c0 = fixed_[PlotSeries::Peaks].pen().color();
        struct Group { QColor color; QList<double> x, y; };
        // A graph has one scatter style for all its points, so the points are sorted by colour
        // into one graph each: red, blue, red gives two graphs, not three.
        std::map<QRgb, Group> groups;
        for (qsizetype i = 0; i < tth.size(); ++i) {
            // A position of zero or below is left out on the other scales and kept on the 2θ axis.
            if (tth[i] <= 0 && settings_.abscissa() != AbscissaTwoTheta) continue;
            // A colour that is missing or invalid is replaced by that of the peaks.
            const QColor c = i < colors.size() && colors[i].isValid() ? colors[i] : c0;
            Group& g = groups[c.rgb()];
            g.color = c;
            g.x.append(tth[i]);
            g.y.append(intensity[i]);
        }
        for (const auto& [rgb, group] : groups) {
            QCPGraph* g = newGraph(QString());
            g->setLineStyle(QCPGraph::lsNone);
            g->setPen(QPen(group.color));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, group.color, group.color, 8));
            // The markers are for looking at: they cannot be picked and get no legend entry.
            g->setSelectable(QCP::stNone);
            g->removeFromLegend();
            compareGraphs_.append({g, wl});
            setGraphSource(g, group.x, group.y);
        }
    }
    replot(rpQueuedReplot);
}

void XpdViewWidget::selectionChanged() {
    // Brings plot and legend into step: a graph selected in either place is selected in both.
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        if (!g->visible()) continue;
        QCPPlottableLegendItem* item = legend->itemWithPlottable(g);
        if ((item && item->selected()) || g->selected()) {
            if (item) item->setSelected(true);
            // A click on part of a curve is widened to all its points, so that a graph is selected
            // as a whole.
            g->setSelection(QCPDataSelection(QCPDataRange(0, g->dataCount())));
        }
    }
}

void XpdViewWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only if the drag was accepted on entry, so dropEvent depends on this.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    else event->ignore();
}

// Only local files are passed on; the list goes out after the drop has
// returned, so the receiver may open dialogs.
void XpdViewWidget::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) files.append(path);
    }
    event->acceptProposedAction();
    // A drop that holds no local file is accepted but sends no signal.
    if (files.isEmpty()) return;
    // The list is captured by copy because the event is gone by the time the timer fires. With the
    // view as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this, files] { emit fileDropped(files); });
}
