#include "app/shell/plotadapters.hpp"

#include "app/plot/plotseries.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/rangedialog.hpp"

namespace {

class PlotPeaks final : public PeakListPlot {
public:
    explicit PlotPeaks(XpdViewWidget* plot) : plot_(plot) {}
    void markSelectedPeaks(const QList<int>& rows) override { plot_->markSelectedPeaks(rows); }
    void deleteSelectedPeaks() override { plot_->deleteSelectedPeaks(); }
    void setPeaksData(const QList<double>& x, const QList<double>& y, double wavelength) override {
        plot_->setSeriesData(plot_->peaksSeries(), x, y, wavelength);
    }
    void removePeaksGraph() override { plot_->removeSeriesGraph(plot_->peaksSeries()); }

private:
    XpdViewWidget* plot_;
};

class PlotCursors final : public RangeCursors {
public:
    PlotCursors(XpdViewWidget* plot, QObject* parent) : RangeCursors(parent), plot_(plot) {
        connect(plot, &CustomPlotZoom::leftCursorPositionChanged, this, &RangeCursors::leftCursorPositionChanged);
        connect(plot, &CustomPlotZoom::rightCursorPositionChanged, this, &RangeCursors::rightCursorPositionChanged);
    }
    void setCursors(double left, double right) override { plot_->setCursors(left, right); }
    void removeCursors() override { plot_->removeCursors(); }

private:
    XpdViewWidget* plot_;
};

}  // namespace

PeakListPlot* makePeakListPlot(XpdViewWidget* plot) { return new PlotPeaks(plot); }
RangeCursors* makeRangeCursors(XpdViewWidget* plot, QObject* parent) { return new PlotCursors(plot, parent); }
