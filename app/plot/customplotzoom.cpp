/*
 * Adds zoom bands, a draggable legend, a tracer and two cursor lines to the plot widget. A press
 * picks what the drag acts on, from the zoom mode and what lies under the mouse; moves update the
 * band, legend, tracer or cursor; the release applies the zoom and ends the drags. The band's
 * visibility and the dragging flags carry this state between the events. Each mouse handler ends
 * by passing the event to QCustomPlot, so the base class still sees it.
 */
#include "app/plot/customplotzoom.hpp"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlotZoom, "velmo.plot")

CustomPlotZoom::CustomPlotZoom(QWidget* parent)
    : QCustomPlot(parent), rubberBand_(new QRubberBand(QRubberBand::Rectangle, this)) {
    rubberBand_->hide();
    // Runs before the layout of each replot, so a legend that has grown is moved before it is
    // drawn.
    connect(this, &QCustomPlot::beforeReplot, this, &CustomPlotZoom::keepLegendInside);
}

// A free-placed legend keeps its top-left corner where the user put it; when
// new entries make it wider than the room to the right, it moves left so
// that it stays inside the axis rectangle.
void CustomPlotZoom::keepLegendInside() {
    if (!legendDraggable_ || !legend || !legend->visible() || !axisRect()) return;
    const QRect area = axisRect()->rect();
    if (area.width() <= 0) return;
    QCPLayoutInset* inset = axisRect()->insetLayout();
    for (int i = 0; i < inset->elementCount(); ++i) {
        if (inset->elementAt(i) != legend || inset->insetPlacement(i) != QCPLayoutInset::ipFree) continue;
        const QSize hint = legend->minimumOuterSizeHint();
        // A free inset takes its size from its rectangle within the element's size limits; capping
        // it at the hint keeps the legend from being stretched.
        legend->setMaximumSize(hint);
        // Inset rectangles are fractions of the axis rectangle. A 200 pixel legend in a 500 pixel
        // area has width 0.4; with its left edge at 0.7 it would reach 1.1, so it moves to 0.6.
        // One wider than the area starts at 0.
        const double width = std::min(1.0, hint.width() / double(area.width()));
        QRectF r = inset->insetRect(i);
        if (r.left() + width > 1.0) {
            r.moveLeft(std::max(0.0, 1.0 - width));
            inset->setInsetRect(i, r);
        }
    }
}

CustomPlotZoom::~CustomPlotZoom() = default;

void CustomPlotZoom::setLegendDraggable(bool on) {
    // Kept even when there is no legend yet, because keepLegendInside and the press handler test
    // the flag later.
    legendDraggable_ = on;
    if (!axisRect() || !legend) return;
    QCPLayoutInset* inset = axisRect()->insetLayout();
    for (int i = 0; i < inset->elementCount(); ++i) {
        if (inset->elementAt(i) != legend) continue;
        if (on) {
            inset->setInsetPlacement(i, QCPLayoutInset::ipFree);
            legend->setMaximumSize(legend->minimumOuterSizeHint());
        } else {
            inset->setInsetPlacement(i, QCPLayoutInset::ipBorderAligned);
        }
    }
}

void CustomPlotZoom::moveLegendTo(float x, float y) {
    if (!axisRect() || !legend) return;
    QCPLayoutInset* inset = axisRect()->insetLayout();
    for (int i = 0; i < inset->elementCount(); ++i) {
        if (inset->elementAt(i) != legend) continue;
        QRectF r = inset->insetRect(i);
        // The point is the top-right corner of the inset rectangle, in fractions of the axis
        // rectangle. It counts only while the legend is placed freely, and shows at the next
        // replot.
        r.moveTopRight(QPointF(x, y));
        inset->setInsetRect(i, r);
    }
}

void CustomPlotZoom::showTracer(const QColor& color) {
    // One tracer is made at the first call and reused. It follows the mouse only once
    // setTracerGraph has been called, which does nothing before this.
    if (!tracer_) tracer_ = new QCPItemTracer(this);
    tracer_->setPen(QPen(color));
    tracer_->setBrush(QBrush(color));
    tracer_->setStyle(QCPItemTracer::tsCrosshair);
    tracer_->setSize(20);
    tracer_->setVisible(true);
}

void CustomPlotZoom::setTracerGraph(QCPGraph* graph) {
    if (!tracer_) return;
    tracer_->setGraph(graph);
    tracerFollowing_ = true;
}

void CustomPlotZoom::hideTracer() {
    // Acts only on a following tracer. After it, showTracer makes the tracer visible again, but
    // setTracerGraph must be called again for it to follow the mouse.
    if (!tracer_ || !tracerFollowing_) return;
    tracer_->setVisible(false);
    tracerFollowing_ = false;
    replot(rpQueuedReplot);
}

void CustomPlotZoom::setCursors(double left, double right) {
    if (!cursorLayer_) {
        // With no reference layer given, the new one goes above the topmost layer, so the cursors
        // are drawn over the curves.
        addLayer("cursorLayer", nullptr, limAbove);
        cursorLayer_ = layer("cursorLayer");
    }
    auto make = [this](QPointer<QCPItemStraightLine>& line) {
        // The guarded pointer becomes null when the plot deletes the item, so a call after
        // removeCursors makes new lines and any other call just moves them.
        if (line) return;
        line = new QCPItemStraightLine(this);
        line->setPen(QPen(Qt::red));
        line->setLayer(cursorLayer_.data());
    };
    make(leftCursor_);
    make(rightCursor_);
    // Two points with the same x and different y make a vertical line; the y values 0 and 1 only
    // set its direction.
    leftCursor_->point1->setCoords(left, 0);
    leftCursor_->point2->setCoords(left, 1);
    rightCursor_->point1->setCoords(right, 0);
    rightCursor_->point2->setCoords(right, 1);
    cursorLayer_->replot();
}

void CustomPlotZoom::removeCursors() {
    // The lines go before their layer, since QCustomPlot moves whatever is left on a removed layer
    // to a neighbouring one.
    if (leftCursor_) removeItem(leftCursor_.data());
    if (rightCursor_) removeItem(rightCursor_.data());
    if (cursorLayer_) {
        cursorLayer_->replot();
        removeLayer(cursorLayer_.data());
    }
    draggingLeft_ = draggingRight_ = false;
}

// Gives the data point nearest to a pixel position. The result (0, 0) stands for no hit: a bad
// index, a position outside the axis rectangle, an empty graph or a miss.
QPointF CustomPlotZoom::nearestDataPoint(const QPoint& pos, int graphIndex) const {
    if (graphIndex < 0 || graphIndex >= graphCount()) return {0, 0};
    QCPGraph* g = graph(graphIndex);
    if (!axisRect()->rect().contains(pos) || g->data()->isEmpty()) return {0, 0};
    QVariant details;
    // The distance is in pixels and negative for no hit; the details carry the index range of the
    // closest data point.
    const double distance = g->selectTest(pos, false, &details);
    if (distance < 0 || distance > selectionTolerance()) return {0, 0};  // no hit
    const QCPDataSelection sel = details.value<QCPDataSelection>();
    if (sel.isEmpty()) return {0, 0};
    const auto it = g->data()->at(sel.dataRange().begin());
    return {it->key, it->value};
}

// Finds the graph's key closest to x by bisection; -1 stands for a bad index or an empty graph. An
// x beyond either end gives the key at that end.
double CustomPlotZoom::nearestKey(double x, int graphIndex) const {
    if (graphIndex < 0 || graphIndex >= graphCount()) return -1;
    const QCPGraph* g = graph(graphIndex);
    const auto points = g->data();
    const int n = points->size();
    if (n == 0) return -1;
    auto key = [&](int i) { return points->at(i)->key; };
    const bool ascending = key(n - 1) >= key(0);
    auto low = [&](int i) { return ascending ? key(i) <= x : key(i) >= x; };
    // lo: last index on the low side of x, -1 before the first.
    int lo = -1, hi = n;
    // With keys 1, 2, 4 and x = 3, lo goes from -1 to 1 and hi from 3 to 2. Both neighbours are
    // then 1 away, and a tie takes the higher index, so 4 is returned.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (low(mid)) lo = mid; else hi = mid;
    }
    if (x == key(n - 1) && n > 1) lo = n - 2;
    if (lo < 0) return key(0);
    if (lo >= n - 1) return key(n - 1);
    return std::abs(x - key(lo)) < std::abs(key(lo + 1) - x) ? key(lo) : key(lo + 1);
}

bool CustomPlotZoom::computeDataRanges() {
    if (graphCount() == 0) return false;
    double lower = std::numeric_limits<double>::max(), upper = -std::numeric_limits<double>::max();
    for (int i = 0; i < graphCount(); ++i) {
        const auto points = graph(i)->data();
        if (points->isEmpty()) continue;
        // Graph data is sorted by key, so the first and last points hold the extremes and no scan
        // is needed.
        const double first = points->constBegin()->key, last = (points->constEnd() - 1)->key;
        if (std::isfinite(first)) lower = std::min(lower, first);
        if (std::isfinite(last)) upper = std::max(upper, last);
    }
    // Also true when no finite key was found, as the start values are crossed, and when all keys
    // are equal. The stored limits then keep their old values.
    if (!(lower < upper)) return false;
    dataXLower_ = lower;
    dataXUpper_ = upper;
    return true;
}

void CustomPlotZoom::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->pos();
    const bool left = event->button() == Qt::LeftButton;
    if (left && (zoomMode_ == ZoomRectangle || zoomMode_ == ZoomVertical || zoomMode_ == ZoomHorizontal)) {
        if (zoomMode_ == ZoomRectangle) {
            bandOrigin_ = pos;
        } else if (zoomMode_ == ZoomHorizontal) {
            // A horizontal zoom pins the band to the full height of the y range, so only x follows
            // the mouse; the vertical zoom below does the same with the width.
            bandBottom_ = yAxis->coordToPixel(yAxis->range().lower);
            bandOrigin_ = QPoint(pos.x(), int(yAxis->coordToPixel(yAxis->range().upper)));
        } else {
            bandRight_ = xAxis->coordToPixel(xAxis->range().upper);
            bandOrigin_ = QPoint(int(xAxis->coordToPixel(xAxis->range().lower)), pos.y());
        }
        // A press without a move leaves both corners equal, which the release handler takes as no
        // zoom.
        bandEnd_ = bandOrigin_;
        rubberBand_->setGeometry(QRect(bandOrigin_, QSize()));
        rubberBand_->show();
        setCursor(Qt::CrossCursor);
    }
    if (zoomMode_ == ZoomNone && legendDraggable_ && legend && legend->selectTest(pos, false) > 0) {
        const QRect r = axisRect()->rect();
        const QCPLayoutInset* inset = axisRect()->insetLayout();
        for (int i = 0; i < inset->elementCount(); ++i) {
            if (inset->elementAt(i) != legend) continue;
            const QRectF ir = inset->insetRect(i);
            draggingLegend_ = true;
            // The grab point is kept relative to the legend's corner so that it does not jump.
            // With the area's left at 100 and width 400, a press at 220 is 0.3; a legend at 0.25
            // gives the offset 0.05.
            dragOffsetX_ = (pos.x() - r.left()) / double(r.width()) - ir.left();
            dragOffsetY_ = (pos.y() - r.top()) / double(r.height()) - ir.top();
            setCursor(Qt::SizeAllCursor);
        }
    }
    const bool inside = axisRect()->rect().contains(pos);
    if (leftCursor_) draggingLeft_ = inside && leftCursor_->selectTest(pos, false) <= 5;
    if (rightCursor_) draggingRight_ = inside && rightCursor_->selectTest(pos, false) <= 5;
    // When both cursors lie within 5 pixels of the press, only the left one is dragged.
    if (draggingLeft_ && draggingRight_) draggingRight_ = false;
    if (left && zoomMode_ == ZoomPan) setCursor(Qt::OpenHandCursor);
    if (left && zoomMode_ == ZoomPoint && inside) emit addDeletePointAction(pos);
    QCustomPlot::mousePressEvent(event);
}

void CustomPlotZoom::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->pos();
    if (rubberBand_->isVisible()) {
        QPoint corner = pos;
        if (zoomMode_ == ZoomHorizontal) corner = QPoint(pos.x(), int(bandBottom_));
        else if (zoomMode_ == ZoomVertical) corner = QPoint(int(bandRight_), pos.y());
        bandEnd_ = corner;
        // Normalized because the mouse may go left of or above the origin.
        rubberBand_->setGeometry(QRect(bandOrigin_, corner).normalized());
    }
    if (draggingLegend_) {
        const QRect r = axisRect()->rect();
        QCPLayoutInset* inset = axisRect()->insetLayout();
        for (int i = 0; i < inset->elementCount(); ++i) {
            if (inset->elementAt(i) != legend) continue;
            QRectF ir = inset->insetRect(i);
            ir.moveTopLeft(QPointF((pos.x() - r.left()) / double(r.width()) - dragOffsetX_,
                                   (pos.y() - r.top()) / double(r.height()) - dragOffsetY_));
            inset->setInsetRect(i, ir);
        }
        replot(rpQueuedReplot);
    }
    if (tracer_ && tracerFollowing_) {
        tracer_->setGraphKey(xAxis->pixelToCoord(pos.x()));
        // Places the tracer on the line between data points instead of snapping it to the nearest
        // one.
        tracer_->setInterpolating(true);
        tracer_->updatePosition();
        replot(rpQueuedReplot);
    }
    if ((draggingLeft_ && leftCursor_) || (draggingRight_ && rightCursor_)) {
        const double p1 = xAxis->coordToPixel(xAxis->range().lower);
        const double p2 = xAxis->coordToPixel(xAxis->range().upper);
        // On a reversed axis the lower end has the larger pixel, and std::clamp needs its bounds
        // in order.
        double px = std::clamp(double(pos.x()), std::min(p1, p2), std::max(p1, p2));
        if (draggingLeft_ && leftCursor_) {
            // The cursors stay a pixel apart and cannot cross: with the right one at 300, the left
            // one stops at 299.
            if (rightCursor_) px = std::min(px, rightCursor_->point1->pixelPosition().x() - 1);
            const double lpos = xAxis->pixelToCoord(px);
            leftCursor_->point1->setCoords(lpos, 0);
            leftCursor_->point2->setCoords(lpos, 1);
            emit leftCursorPositionChanged(lpos);
        } else if (draggingRight_ && rightCursor_) {
            if (leftCursor_) px = std::max(px, leftCursor_->point1->pixelPosition().x() + 1);
            const double lpos = xAxis->pixelToCoord(px);
            rightCursor_->point1->setCoords(lpos, 0);
            rightCursor_->point2->setCoords(lpos, 1);
            emit rightCursorPositionChanged(lpos);
        }
        if (cursorLayer_) cursorLayer_->replot();
    }
    QCustomPlot::mouseMoveEvent(event);
}

void CustomPlotZoom::mouseReleaseEvent(QMouseEvent* event) {
    if (rubberBand_->isVisible()) {
        rubberBand_->hide();
        unsetCursor();
        // The extent in pixels between the two corners (a QRect counts both).
        const int left = std::min(bandOrigin_.x(), bandEnd_.x()), right = std::max(bandOrigin_.x(), bandEnd_.x());
        const int top = std::min(bandOrigin_.y(), bandEnd_.y()), bottom = std::max(bandOrigin_.y(), bandEnd_.y());
        // A band of 3 pixels or less in either direction counts as a click and leaves the ranges
        // alone.
        if (right - left > 3 && bottom - top > 3) {
            double xLo = xAxis->pixelToCoord(left), xHi = xAxis->pixelToCoord(right);
            // On a reversed axis the left pixel has the larger coordinate.
            if (xAxis->rangeReversed()) std::swap(xLo, xHi);
            const double yTop = yAxis->pixelToCoord(top), yBottom = yAxis->pixelToCoord(bottom);
            const QCPRange xr = xAxis->range(), yr = yAxis->range();
            // Only a band wholly beyond the visible range is outside. With 10 to 50 in view, a
            // band from 5 to 20 is accepted and becomes the new range.
            const bool xOutside = xHi < xr.lower || xLo > xr.upper;
            const bool yOutside = yTop < yr.lower || yBottom > yr.upper;
            if (zoomMode_ == ZoomRectangle) {
                qCInfo(lcPlotZoom) << "OUT:" << xLo << xHi << yTop << yBottom << yr.lower << yr.upper
                                   << (xOutside || yOutside);
                if (!xOutside && !yOutside) {
                    xAxis->setRange(xLo, xHi);
                    yAxis->setRange(yBottom, yTop);
                    replot(rpQueuedReplot);
                }
            } else if (zoomMode_ == ZoomHorizontal) {
                if (!xOutside) {
                    xAxis->setRange(xLo, xHi);
                    replot(rpQueuedReplot);
                }
            } else if (zoomMode_ == ZoomVertical) {
                if (!yOutside) {
                    yAxis->setRange(yBottom, yTop);
                    replot(rpQueuedReplot);
                }
            }
        }
    }
    if (draggingLegend_) {
        draggingLegend_ = false;
        unsetCursor();
    }
    // Cleared whichever button is released, so a cursor drag cannot outlast the press that began
    // it.
    draggingLeft_ = draggingRight_ = false;
    if (zoomMode_ == ZoomPan) unsetCursor();
    QCustomPlot::mouseReleaseEvent(event);
}

void CustomPlotZoom::resizeEvent(QResizeEvent* event) {
    // Sent before the base class handles the new size, so directly connected slots still find the
    // old plot layout.
    emit customPlotResized();
    QCustomPlot::resizeEvent(event);
}
