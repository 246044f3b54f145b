// Data of one curve for the front end (background points and peaks), and
// the redraw of a work the front end put in place.
#include "bridge/bridge.hpp"
#include "core/pattern/peaks.hpp"

extern "C" {

// Hands the front end one curve, the background's anchor points or the current peaks, as plain
// arrays. The caller takes the size first, then get_curve_arrays writes the whole list, so x and y
// need room for all of it and the list must not change in between. An unknown kind has size 0.
int32_t get_curve_size(int32_t kind) {
    if (kind == VELMO_CURVE_PEAKS) return static_cast<int32_t>(peakutil::current_peak_list().size());
    const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
    if (kind == VELMO_CURVE_BACKGROUND_POINTS && p) return datasetmod::dataset_nbackground_points(*p);
    return 0;
}

void get_curve_arrays(float* x, float* y, float* wavelength, int32_t kind) {
    bridge::guarded(nullptr, [&] {
        const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        // Written for whatever kind is asked, once there is a pattern.
        if (wavelength) *wavelength = p->wavelength.empty() ? 0.0f : p->wavelength[0];
        if (kind == VELMO_CURVE_BACKGROUND_POINTS) {
            for (std::size_t i = 0; i < p->anchor_points.size(); ++i) {
                x[i] = p->anchor_points[i].x;
                y[i] = p->anchor_points[i].y;
            }
        } else if (kind == VELMO_CURVE_PEAKS && datasetmod::dataset_npoints(*p) > 0) {
            const auto& peaks = peakutil::current_peak_list();
            for (std::size_t i = 0; i < peaks.size(); ++i) {
                x[i] = peaks[i].twotheta;
                // The height is looked up in the pattern at the peak's angle, not taken from the
                // peak's own intensity.
                y[i] = peakutil::pattern_value_at(x[i], p->twotheta_work, p->intensity);
            }
        }
    });
}

void redraw_peak_view(void) {
    bridge::guarded(nullptr, [] {
        if (bridge::gui_mode() > 0) bridge::refresh_gui(bridge::kPlotPeaks, true, bridge::PlotFlag::FitAxes);
    });
}

}  // extern "C"
