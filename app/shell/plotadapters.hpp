// The pattern plot as the peak table and the range dialog see it.
#pragma once

class QObject;
class PeakListPlot;
class RangeCursors;
class XpdViewWidget;

/// The peak table's view of the plot's Peaks series (owned by the caller).
PeakListPlot* makePeakListPlot(XpdViewWidget* plot);
/// The plot's two range cursors, owned by parent.
RangeCursors* makeRangeCursors(XpdViewWidget* plot, QObject* parent);
