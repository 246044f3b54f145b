/*
 * Draws a row of vertical ticks: setTicks stores positions, base and length in axis units, and
 * draw turns them into pixel lines at each paint, so a zoom needs no new call of setTicks, but new
 * ticks need a replot from the caller.
 */
#include "app/plot/tickrowitem.hpp"

TickRowItem::TickRowItem(QCustomPlot* plot) : QCPAbstractItem(plot) { setSelectable(false); }

void TickRowItem::setTicks(const QList<double>& positions, double base, double length) {
    positions_ = positions;
    base_ = base;
    length_ = length;
}

double TickRowItem::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void TickRowItem::draw(QCPPainter* painter) {
    QCPAxisRect* rect = clipAxisRect();
    if (!rect) return;
    const QCPAxis* key = rect->axis(QCPAxis::atBottom);
    const QCPAxis* value = rect->axis(QCPAxis::atLeft);
    if (!key || !value) return;
    const double from = value->coordToPixel(base_), to = value->coordToPixel(base_ + length_);
    const QRect clip = rect->rect();
    QVector<QLineF> lines;
    lines.reserve(positions_.size());
    for (const double x : positions_) {
        const double at = key->coordToPixel(x);
        // One pixel of slack keeps ticks on the border.
        if (at < clip.left() - 1 || at > clip.right() + 1) continue;
        lines.append(QLineF(at, from, at, to));
    }
    painter->setPen(pen_);
    painter->drawLines(lines);
}
