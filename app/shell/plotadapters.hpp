// The pattern plot as the range dialog and the peak table use it.
//
// The main window hands these to the dialogs:
//   rangeDialog->showWithCursors(new PlotRangeCursors(xpdView, rangeDialog)) — or
//   the PlotRangeCursors it keeps;  peakListWidget->setPlot(&peakPlotAdapter).
#pragma once

#include "app/shell/peaklistwidget.hpp"
#include "app/shell/rangedialog.hpp"

#include <QPointer>

class CustomPlotZoom;
class XpdViewWidget;

/// The plot's two range cursors; the plot's cursor signals are re-emitted.
class PlotRangeCursors : public RangeCursors {
    // No signals of its own: it re-emits those of RangeCursors.
public:
    explicit PlotRangeCursors(CustomPlotZoom* plot, QObject* parent = nullptr);
    void setCursors(double left, double right) override;
    void removeCursors() override;

private:
    QPointer<CustomPlotZoom> plot_;
};

/// The Peaks series of the pattern view.
class ViewPeakListPlot : public PeakListPlot {
public:
    explicit ViewPeakListPlot(XpdViewWidget* view) : view_(view) {}
    void markSelectedPeaks(const QList<int>& rows) override;
    void deleteSelectedPeaks() override;
    void setPeaksData(const QList<double>& x, const QList<double>& y, double wavelength) override;
    void removePeaksGraph() override;

private:
    XpdViewWidget* view_;
};

/// The peak table's view of the plot's Peaks series (owned by the caller).
PeakListPlot* makePeakListPlot(XpdViewWidget* plot);
/// The plot's two range cursors, owned by parent.
RangeCursors* makeRangeCursors(XpdViewWidget* plot, QObject* parent);
