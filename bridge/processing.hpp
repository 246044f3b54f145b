// Pattern preparation driven from the front end: background, peaks.
#pragma once

namespace bridge {

// Searches the current pattern's peaks (computing a background first when
// it has none); with `report` the count and the plot follow.
void update_peaks(bool report = true);
// Status text, peak-table reload (not for the dialog's variant) and a
// redraw in the peak view that keeps the user's zoom.
void report_peak_count();
void report_peak_count2();
void compute_current_background(bool show = false);
// code 1 inserts an anchor point at (x, y), 2 deletes the one nearest to x.
void edit_background_point(int code, float x, float y);
void recompute_background_from_points();

}  // namespace bridge
