// The 2θ range dialog: open, Apply, OK, Cancel.
#include "bridge/bridge.hpp"
#include "core/pattern/peaks.hpp"

namespace {

struct SavedRange {
    datasetmod::DATASET_TYPE pattern;
    peakutil::PeakList peaks;
    bool valid = false;
};

SavedRange& saved() {
    static SavedRange s;
    return s;
}

}  // namespace

extern "C" void range_dialog_event(int32_t event, double* min_twotheta, double* max_twotheta) {
    bridge::guarded(nullptr, [&] {
        datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        switch (event) {
        case 0:
            *min_twotheta = p->twotheta_min;
            *max_twotheta = p->twotheta_max;
            saved().pattern = *p;
            saved().peaks = peakutil::current_peak_list();
            saved().valid = true;
            break;
        case 1:
        case 2: {
            const int n0 = datasetmod::dataset_npoints(*p);
            datasetmod::dataset_apply_range(*p, static_cast<float>(*min_twotheta), static_cast<float>(*max_twotheta));
            auto& peaks = peakutil::current_peak_list();
            if (datasetmod::dataset_npoints(*p) != n0 && !peaks.empty()) {
                peakutil::peak_list_cut_range(peaks, p->twotheta_min, p->twotheta_max, peakutil::kDeleteMark, true);
                peakutil::peak_list_pack(peaks);
            }
            bridge::refresh_gui();
            if (event == 2) bridge::gui_call_set_enabled_actions(VELMO_PATTERN_ACTION, true);
            break;
        }
        case 3:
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
