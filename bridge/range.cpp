// The 2θ range dialog: open, Apply, OK, Cancel.
#include <algorithm>
#include <vector>

#include "bridge/bridge.hpp"
#include "core/pattern/peaks.hpp"

namespace {

// Cuts the current pattern to a 2θ range and can take the cut back. Opening the dialog copies the
// whole pattern and its peaks into one static snapshot, Apply and OK cut the live pattern, and
// Cancel copies the snapshot back if the number of points has changed. Open must therefore come
// before Cancel; until then the snapshot is marked invalid and nothing is restored.
struct SavedRange {
    datasetmod::DATASET_TYPE pattern;
    peakutil::PeakList peaks;
    bool valid = false;
};

// There is a single snapshot for the program, and each opening overwrites it.
SavedRange& saved() {
    static SavedRange s;
    return s;
}

// After a cut the background keeps its values at the points kept (the cut
// alone would keep its leading values, shifted onto other points), and the
// anchor points outside the pattern go.
void keepBackgroundOfKeptPoints(datasetmod::DATASET_TYPE& p, const std::vector<float>& x0, int first0,
                                const std::vector<float>& background0) {
    if (p.twotheta.empty()) return;
    // Finds where the first kept point stood in the old background; x0 must be ascending. If that
    // point had index 5 and the old range began at 2, the offset is 3, and new element 0 takes old
    // element 3.
    const long offset = std::lower_bound(x0.begin(), x0.end(), p.twotheta.front()) - x0.begin() - first0;
    if (!background0.empty()) {
        const long m = static_cast<long>(p.background.size());
        // Points that lay outside the old background have no value to carry over and get zero.
        for (long i = 0; i < m; ++i) {
            const long k = offset + i;
            p.background[static_cast<std::size_t>(i)] =
                k >= 0 && k < static_cast<long>(background0.size()) ? background0[static_cast<std::size_t>(k)] : 0.0f;
        }
    }
    // Anchors exactly on either end of the pattern are kept.
    const float lo = p.twotheta.front(), hi = p.twotheta.back();
    std::erase_if(p.anchor_points, [lo, hi](const datasetmod::POINT_TYPE& a) { return a.x < lo || a.x > hi; });
}

}  // namespace

// Open writes through both pointers, and Apply and OK read them; Cancel does not use them.
extern "C" void range_dialog_event(int32_t event, double* min_twotheta, double* max_twotheta) {
    bridge::guarded(nullptr, [&] {
        datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        switch (event) {
        case VELMO_RANGE_OPEN:
            *min_twotheta = p->twotheta_min;
            *max_twotheta = p->twotheta_max;
            saved().pattern = *p;
            saved().peaks = peakutil::current_peak_list();
            saved().valid = true;
            break;
        case VELMO_RANGE_APPLY:
        case VELMO_RANGE_OK: {
            const int n0 = datasetmod::dataset_npoints(*p);
            // These copies have to be taken before the cut, which changes the pattern in place.
            const std::vector<float> x0 = p->twotheta;
            const std::vector<float> background0 = p->background;
            const int first0 = p->first;
            datasetmod::dataset_apply_range(*p, static_cast<float>(*min_twotheta), static_cast<float>(*max_twotheta));
            // An unchanged number of points counts as no cut, and background, anchors and peaks
            // are then left alone.
            if (datasetmod::dataset_npoints(*p) != n0) keepBackgroundOfKeptPoints(*p, x0, first0, background0);
            auto& peaks = peakutil::current_peak_list();
            if (datasetmod::dataset_npoints(*p) != n0 && !peaks.empty()) {
                // Runs after the pattern's cut, so the limits are the pattern's new ones. The list
                // is packed once the peaks have been cut.
                peakutil::peak_list_cut_range(peaks, p->twotheta_min, p->twotheta_max, peakutil::kDeleteMark, true);
                peakutil::peak_list_pack(peaks);
            }
            bridge::refresh_gui();
            // Apply leaves the pattern actions as they are; OK and Cancel enable them.
            if (event == VELMO_RANGE_OK) bridge::gui_call_set_enabled_actions(VELMO_PATTERN_ACTION, true);
            break;
        }
        case VELMO_RANGE_CANCEL:
            // Cancel puts back the pattern and the peaks as they were when the
            // dialog opened, and redraws them.
            if (saved().valid && datasetmod::dataset_npoints(*p) != datasetmod::dataset_npoints(saved().pattern)) {
                *p = saved().pattern;
                peakutil::current_peak_list() = saved().peaks;
                bridge::refresh_gui();
            }
            bridge::gui_call_set_enabled_actions(VELMO_PATTERN_ACTION, true);
            break;
        default:
            break;
        }
    });
}
