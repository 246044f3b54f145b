// Pattern preparation driven from the front end: background, peaks.
#pragma once

#include "bridge/velmo_core.h"
#include "core/pattern/dataset.hpp"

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

// Field by field between a pattern's background settings and the record of
// the background dialog (the reals narrowed on the way in, widened out).
void background_record_from_settings(const datasetmod::background_settings& s, BackgroundDialogRecord& r);
void background_settings_from_record(const BackgroundDialogRecord& r, datasetmod::background_settings& s);
// The record for the current pattern as the dialog opens, its range set to
// the active range, without computing a background.  Nothing without a
// pattern.
void background_setup(BackgroundDialogRecord& record);

}  // namespace bridge
