// The work kept at a processing dialog's opening, so that its Cancel puts
// back exactly what was there.
#include <cstring>
#include <map>

#include "bridge/bridge.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/peaks.hpp"

namespace {

struct KeptWork {
    datasetmod::DATASET_TYPE pattern;
    peakutil::PeakList current, unfiltered;
    bool unfilteredPresent = false;
    peakutil::peak_search_params params;
};

std::map<int32_t, KeptWork>& kept() {
    static std::map<int32_t, KeptWork> k;
    return k;
}

bool samePeaks(const peakutil::PeakList& a, const peakutil::PeakList& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(peakutil::PEAK_TYPE)) == 0);
}

bool sameAnchors(const std::vector<datasetmod::POINT_TYPE>& a, const std::vector<datasetmod::POINT_TYPE>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// What a user sees of the work: the pattern's points and curves, its
// flags and its background.
bool samePattern(const datasetmod::DATASET_TYPE& a, const datasetmod::DATASET_TYPE& b) {
    return a.twotheta == b.twotheta && a.twotheta_work == b.twotheta_work && a.intensity == b.intensity &&
           a.background == b.background && a.smoothed == b.smoothed && a.first == b.first && a.last == b.last &&
           a.back_subtracted == b.back_subtracted && a.kalpha2_stripped == b.kalpha2_stripped &&
           a.twotheta_min == b.twotheta_min && a.twotheta_max == b.twotheta_max &&
           sameAnchors(a.anchor_points, b.anchor_points);
}

// The conditions of the next search; the typical width is left out, each
// search and each opening of the peak-search dialog estimates it anew.
bool sameConditions(const peakutil::peak_search_params& a, const peakutil::peak_search_params& b) {
    return a.derivative_jump == b.derivative_jump && a.intensity_percent == b.intensity_percent &&
           a.half_window == b.half_window && a.max_poly_order == b.max_poly_order && a.max_peaks == b.max_peaks &&
           a.min_twotheta == b.min_twotheta && a.max_twotheta == b.max_twotheta && a.auto_window == b.auto_window;
}

// Whether the work a project keeps differs from the kept copy: the pattern,
// the peak list and the search conditions.  The candidates of the peak-search dialog
// are not part of it: they are rebuilt whenever the dialog opens.
bool workChangedSince(const KeptWork& w, const datasetmod::DATASET_TYPE& p) {
    return !samePattern(p, w.pattern) || !samePeaks(peakutil::current_peak_list(), w.current) ||
           !sameConditions(peakutil::module_search_params(), w.params);
}

}  // namespace

extern "C" {

void keep_work_state(int32_t slot) {
    bridge::guarded(nullptr, [&] {
        const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) {
            kept().erase(slot);
            return;
        }
        kept()[slot] = KeptWork{*p, peakutil::current_peak_list(), peakutil::unfiltered_peak_list(),
                                peakutil::unfiltered_present(), peakutil::module_search_params()};
    });
}

int32_t restore_work_state(int32_t slot) {
    int32_t changed = 0;
    bridge::guarded(nullptr, [&] {
        const auto it = kept().find(slot);
        datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (it == kept().end() || !p) return;
        const KeptWork& w = it->second;
        // A pattern of other points (a range cut) is shown whole again;
        // otherwise the user's zoom stays.
        const bool samePoints = p->twotheta == w.pattern.twotheta && p->first == w.pattern.first &&
                                p->last == w.pattern.last;
        changed = workChangedSince(w, *p) || !samePeaks(peakutil::unfiltered_peak_list(), w.unfiltered);
        *p = w.pattern;
        peakutil::current_peak_list() = w.current;
        peakutil::unfiltered_peak_list() = w.unfiltered;
        peakutil::set_unfiltered_present(w.unfilteredPresent);
        peakutil::module_search_params() = w.params;
        // The user's zoom stays while the points do.
        const auto flag = samePoints ? bridge::PlotFlag::KeepXRange : bridge::PlotFlag::FitAxes;
        if (changed && bridge::gui_mode() > 0) bridge::refresh_gui(std::nullopt, true, flag);
    });
    return changed;
}

int32_t work_state_changed(int32_t slot) {
    int32_t changed = 0;
    bridge::guarded(nullptr, [&] {
        const auto it = kept().find(slot);
        if (it == kept().end()) return;
        const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        changed = !p || workChangedSince(it->second, *p);
    });
    return changed;
}

void forget_work_state(int32_t slot) { kept().erase(slot); }

}  // extern "C"
