// A row of reflection ticks as one item of the plot: a vertical line at
// each position, from the row's base up by its length, in the row's pen.
// One item per row, not per tick: the plot's bookkeeping looks through all
// its items each time one is made or removed, so that thousands of rows of
// twenty ticks each took seconds to make and minutes to clear.
#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QPen>

class TickRowItem : public QCPAbstractItem {
public:
    explicit TickRowItem(QCustomPlot* plot);

    /// The ticks at `positions` (in the abscissa's units), from `base` up
    /// by `length` (in the ordinate's).
    void setTicks(const QList<double>& positions, double base, double length);
    const QList<double>& positions() const { return positions_; }
    double base() const { return base_; }
    double length() const { return length_; }
    void setPen(const QPen& pen) { pen_ = pen; }
    QPen pen() const { return pen_; }

    /// A tick row is not picked with the mouse.
    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QList<double> positions_;
    double base_ = 0, length_ = 0;
    QPen pen_;
};
