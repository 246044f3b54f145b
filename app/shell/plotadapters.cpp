/*
 * Passes the dialogs' requests on to the pattern plot, so that they depend on small interfaces and
 * not on the plot classes. Calls made without a plot do nothing.
 */
#include "app/shell/plotadapters.hpp"

#include "app/plot/customplotzoom.hpp"
#include "app/plot/xpdviewwidget.hpp"

// The QPointer turns null when the plot is destroyed, so this object may outlive it and later
// cursor calls are dropped.
PlotRangeCursors::PlotRangeCursors(CustomPlotZoom* plot, QObject* parent) : RangeCursors(parent), plot_(plot) {
    if (!plot) return;
    connect(plot, &CustomPlotZoom::leftCursorPositionChanged, this, &RangeCursors::leftCursorPositionChanged);
    connect(plot, &CustomPlotZoom::rightCursorPositionChanged, this, &RangeCursors::rightCursorPositionChanged);
}

void PlotRangeCursors::setCursors(double left, double right) {
    if (plot_) plot_->setCursors(left, right);
}

void PlotRangeCursors::removeCursors() {
    if (plot_) plot_->removeCursors();
}

void ViewPeakListPlot::markSelectedPeaks(const QList<int>& rows) {
    if (view_) view_->markSelectedPeaks(rows);
}

void ViewPeakListPlot::deleteSelectedPeaks() {
    if (view_) view_->deleteSelectedPeaks();
}

void ViewPeakListPlot::setPeaksData(const QList<double>& x, const QList<double>& y, double wavelength) {
    // The series is asked from the view at each call, so no copy of it is kept here.
    if (view_) view_->setSeriesData(view_->peaksSeries(), x, y, wavelength);
}

void ViewPeakListPlot::removePeaksGraph() {
    if (view_) view_->removeSeriesGraph(view_->peaksSeries());
}

PeakListPlot* makePeakListPlot(XpdViewWidget* plot) { return new ViewPeakListPlot(plot); }

RangeCursors* makeRangeCursors(XpdViewWidget* plot, QObject* parent) {
    return new PlotRangeCursors(plot, parent);
}
