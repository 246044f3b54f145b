// The peak-search dialog and the mouse edits of the plot.
#include <algorithm>
#include <cmath>

#include "bridge/bridge.hpp"
#include "bridge/processing.hpp"
#include "core/util/arrayutil.hpp"
#include "core/pattern/peak_search.hpp"

using datasetmod::DATASET_TYPE;
using peakutil::PeakList;

namespace bridge {

namespace {

// What a cancel puts back: the search conditions and the shown peaks as they were when the dialog
// opened. The candidate list is not part of it.
struct DialogSaved {
    peakutil::peak_search_params params;
    PeakList peaks;
};

// One copy for the process, filled by the open event and read by the cancel event, so an open must
// come before its cancel.
DialogSaved& saved() {
    static DialogSaved s;
    return s;
}

int nint(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// A one-time mark that the stored half-window belongs to the present peaks. rebuild_candidates
// uses it up; clearing the peaks or installing new ones from rows resets it.
bool& search_window_kept() {
    static bool kept = false;
    return kept;
}

// The candidates of peaks that no search of this session found (a
// project's, a file's): a search with the current conditions.  Conditions
// saved with the peaks keep the half-window the peaks were found with; the
// automatic window stays on for the searches that follow.
void rebuild_candidates(const std::vector<float>& x, const std::vector<float>& y, PeakList& filtered,
                        float lambda) {
    auto& params = peakutil::module_search_params();
    // The search runs on a copy, so that switching off the automatic window holds for this search
    // alone. The caller's setting goes back into the copy before the copy becomes the module's
    // conditions; in the other order the switch would stay off.
    peakutil::peak_search_params used = params;
    if (search_window_kept()) used.auto_window = false;
    peakutil::peak_search(x, y, filtered, used, lambda, &peakutil::unfiltered_peak_list());
    used.auto_window = params.auto_window;
    params = used;
    search_window_kept() = false;
    // From here on the open event takes the candidates as they are and does not rebuild them.
    peakutil::set_unfiltered_present(true);
}

// The interval the search covers on the pattern as it is now: the stored
// one (an end not above 0 stands for the pattern's own end), within the
// pattern's active range.
void search_interval(const peakutil::peak_search_params& params, double first, double last, double& minimum,
                     double& maximum) {
    // On a pattern active from 5 to 90, a stored 0 to 120 gives 5 to 90, and a stored 20 to 0
    // gives 20 to 90. The clamp needs first not above last.
    minimum = params.min_twotheta > 0 ? std::clamp<double>(params.min_twotheta, first, last) : first;
    maximum = params.max_twotheta > 0 ? std::clamp<double>(params.max_twotheta, first, last) : last;
    // Only a stored interval that runs backwards, such as 60 to 40, gets here; it gives way to the
    // whole active range.
    if (minimum > maximum) {
        minimum = first;
        maximum = last;
    }
}

// A straight line from a half-window of 50 points at sensitivity 0 down to half + 1 at 100. With
// order 5, half is 2, and sensitivity 87 gives 87 * -47 / 100 + 50 = 9.11, so 9 points.
int peak_window_from_sensitivity(int order, int s) {
    const int half = (order - 1) / 2;
    return nint(static_cast<float>(s) * static_cast<float>(half - 50 + 1) / 100.0f + 50.0f);
}

// The inverse of the line above, up to rounding: with order 5 a window of 9 gives 4100 / 47 =
// 87.2, so 87. Sensitivity 88 also gives a window of 9 and therefore comes back as 87.
int peak_sensitivity_from_window(int order, int w) {
    const int half = (order - 1) / 2;
    return nint(static_cast<float>(w - 50) * -100.0f / static_cast<float>(50 - half - 1));
}

// Where a click at `value` puts a new peak: the local maximum within three
// points of it, or the clicked point itself; false when that place holds a peak.
bool nearest_peak(const PeakList& list, const DATASET_TYPE& p, float value, float& position) {
    position = value;
    const std::vector<float>& x = p.twotheta;
    const std::vector<float>& y = p.intensity;
    const int n = static_cast<int>(x.size());
    // The pattern must have at least one point, since x[c] and y[c] are read without a check;
    // plot_edit_at sees to that.
    const int c = arrayutil::nearest_index(x, value);
    // With no peaks yet, the position stays the exact click, neither moved to a data point nor to
    // a maximum.
    if (list.empty()) return true;
    if (peakutil::peak_list_find_twotheta(list, x[c])) return false;
    int lo = std::max(c - 3, 0), hi = std::min(c + 3, n - 1);
    if (hi < lo) lo = hi;
    // Walks from the click to one end of the window and returns the index of the highest point
    // above the clicked one, -1 when there is none, or -2 when a peak already holds it. Lower
    // points are passed over until a higher one is found; after that the first drop ends the walk.
    // Heights 5, 7, 9, 8 from the click outwards give the point of height 9.
    auto search = [&](int step, int end) {
        float m = y[c];
        int best = -1;
        for (int i = c + step; step > 0 ? i <= end : i >= end; i += step) {
            if (y[i] > m) {
                m = y[i];
                best = i;
            } else if (y[i] < m && best >= 0) {
                break;
            }
        }
        if (best == end) best = -1;  // on the window's edge: perhaps a rising flank
        if (best >= 0 && peakutil::peak_list_find_twotheta(list, x[best])) return -2;
        return best;
    };
    // With a maximum on both sides the nearer one wins, and the right one on a tie: from c = 10, 9
    // beats 12, but 8 loses to 12. The click is refused only when both sides are held by peaks;
    // one held side and one without a maximum leave the clicked point.
    const int r = search(+1, hi), l = search(-1, lo);
    if (r >= 0 && l >= 0) position = x[(c - l < r - c) ? l : r];
    else if (r >= 0 && l < 0) position = x[r];
    else if (l >= 0 && r < 0) position = x[l];
    else if (r == -2 && l == -2) return false;
    else position = x[c];
    return true;
}

}  // namespace bridge

extern "C" {

// The events work on the module's own conditions and peak lists, with the record carrying values
// both ways. Shown peaks are picked anew from the candidates when the interval, threshold or count
// changes, while defaults and sensitivity run a new search. Events that end in break report the
// peak count at the bottom; those that return do not.
void peak_search_dialog_event(int32_t event, PeakSearchDialogRecord* rec) {
    bridge::guarded(nullptr, [&] {
        DATASET_TYPE* pp = datasetmod::current_dataset();
        if (!pp || !rec) return;
        DATASET_TYPE& p = *pp;
        auto& params = peakutil::module_search_params();
        auto& current = peakutil::current_peak_list();
        auto& unfiltered = peakutil::unfiltered_peak_list();
        // Only the lowest bit counts: 1 and 3 append, 2 does not.
        const bool append = (rec->append & 1) != 0;
        // Taken from the record as it came in. The open event fills the record later, so these two
        // mean nothing there.
        const float lo = static_cast<float>(rec->min_twotheta), hi = static_cast<float>(rec->max_twotheta);
        // When appending, peaks outside the interval stay and those inside give way to the fresh
        // ones. The fresh ones go to the end of the list, so the caller has to sort it afterwards.
        auto replaceInside = [&](PeakList& fresh) {
            if (!append) {
                current = fresh;
                return;
            }
            peakutil::peak_list_cut_range(current, lo, hi, peakutil::kDeleteMark, false);
            peakutil::peak_list_pack(current);
            if (!fresh.empty()) current.insert(current.end(), fresh.begin(), fresh.end());
        };
        auto candidates = [&](float fraction) {
            // Works on a copy, so the candidates stay complete and a lower threshold or a wider
            // interval can bring peaks back.
            PeakList fresh = unfiltered;
            int count = 0;
            peakutil::peak_list_threshold(fresh, fraction, count, 1);
            peakutil::peak_list_cut_range(fresh, lo, hi, peakutil::kDeleteMark, true);
            peakutil::peak_list_pack(fresh);
            return fresh;
        };
        switch (event) {
        case VELMO_PEAKSEARCH_CANCEL:
            params = bridge::saved().params;
            current = bridge::saved().peaks;
            bridge::refresh_gui();
            return;
        case VELMO_PEAKSEARCH_OPEN: {
            if (!peakutil::unfiltered_present()) {
                if (current.empty()) {
                    bridge::update_peaks(true);
                } else {
                    // Peaks from a file, an edit or a project: rebuild only the candidates.
                    if (!p.back_subtracted && !datasetmod::dataset_has_background(p))
                        bridge::compute_current_background(false);
                    // The background is taken off in a copy, leaving the pattern's counts alone.
                    // The loop stops at the shorter of the two, so an empty background takes
                    // nothing off.
                    std::vector<float> net(p.intensity);
                    for (std::size_t i = 0; i < net.size() && i < p.background.size(); ++i) net[i] -= p.background[i];
                    const float lambda = datasetmod::primary_wavelength(p.wavelength);
                    // Must precede the rebuild, which copies the conditions for its search.
                    params.typical_fwhm = peakutil::estimate_typical_fwhm(p.twotheta_work, p.intensity, lambda);
                    // The peaks this search would show are thrown away; the current ones remain as
                    // the user left them.
                    PeakList filtered;
                    bridge::rebuild_candidates(p.twotheta_work, net, filtered, lambda);
                }
            }
            // Saved after any search or rebuild above, so that a cancel returns to what the dialog
            // showed on opening.
            bridge::saved().params = params;
            bridge::saved().peaks = current;
            rec->first_twotheta = datasetmod::dataset_first_2theta(p);
            rec->last_twotheta = datasetmod::dataset_last_2theta(p);
            bridge::search_interval(params, rec->first_twotheta, rec->last_twotheta, rec->min_twotheta,
                                    rec->max_twotheta);
            rec->intensity_percent = params.intensity_percent;
            rec->number_of_peaks = static_cast<int32_t>(current.size());
            rec->max_peaks = static_cast<int32_t>(unfiltered.size());
            rec->sensitivity = bridge::peak_sensitivity_from_window(params.max_poly_order, params.half_window);
            rec->append = 0;
            return;
        }
        case VELMO_PEAKSEARCH_INTERVAL_CHANGED:
        case VELMO_PEAKSEARCH_THRESHOLD_CHANGED: {
            if (unfiltered.empty()) return;
            params.min_twotheta = lo;
            params.max_twotheta = hi;
            params.intensity_percent = static_cast<float>(rec->intensity_percent);
            // The percentage becomes a fraction: 1.5 is passed as 0.015.
            PeakList fresh = candidates(params.intensity_percent * 0.01f);
            replaceInside(fresh);
            peakutil::peak_list_sort(current, 1);
            rec->number_of_peaks = static_cast<int32_t>(current.size());
            break;
        }
        case VELMO_PEAKSEARCH_COUNT_CHANGED: {
            if (unfiltered.empty()) return;
            params.min_twotheta = lo;
            params.max_twotheta = hi;
            const int n = rec->number_of_peaks;
            params.max_peaks = n;
            // An unchanged count leaves the peaks and the threshold alone. This does not hold when
            // appending, where the list also contains peaks from outside the interval.
            if (n == static_cast<int>(current.size()) && !append) return;
            // No threshold here: the count alone decides which candidates stay.
            params.intensity_percent = 0.0f;
            PeakList fresh = candidates(0.0f);
            peakutil::peak_list_sort(fresh, -2);
            // The sort before this puts the strongest first, so the cut keeps the n strongest.
            // With 12 candidates, 5 leaves 5, while 20 leaves all 12 and, unless appending, the
            // record is corrected to 12.
            if (n >= 0 && n < static_cast<int>(fresh.size())) fresh.resize(static_cast<std::size_t>(n));
            else if (!append) rec->number_of_peaks = static_cast<int32_t>(fresh.size());
            if (!append) {
                current = fresh;
                // The threshold that matches the count: the weakest peak kept against the
                // strongest of all candidates, so 30 against 2000 gives 1.5. With no peak kept it
                // is 100. The candidates are not empty here, as checked at the start of the event.
                float pct = 100.0f;
                if (!current.empty()) {
                    float weakest = current.front().intensity, strongest = unfiltered.front().intensity;
                    for (const auto& q : current) weakest = std::min(weakest, q.intensity);
                    for (const auto& q : unfiltered) strongest = std::max(strongest, q.intensity);
                    pct = 100.0f * weakest / strongest;
                }
                params.intensity_percent = pct;
                rec->intensity_percent = pct;
            } else {
                replaceInside(fresh);
            }
            peakutil::peak_list_sort(current, 1);
            break;
        }
        case VELMO_PEAKSEARCH_DEFAULTS:
            rec->min_twotheta = std::max(static_cast<double>(datasetmod::dataset_first_2theta(p)), -1.0);
            rec->max_twotheta = std::max(static_cast<double>(datasetmod::dataset_last_2theta(p)), -1.0);
            rec->intensity_percent = 1.5;
            rec->sensitivity = 87;
            // The default conditions must be in place before update_peaks searches with them.
            params = peakutil::peak_search_params{};
            rec->append = 0;
            bridge::update_peaks(false);
            rec->number_of_peaks = static_cast<int32_t>(current.size());
            rec->max_peaks = static_cast<int32_t>(unfiltered.size());  // the new search's candidates
            break;
        case VELMO_PEAKSEARCH_SENSITIVITY_CHANGED: {
            params.half_window = bridge::peak_window_from_sensitivity(params.max_poly_order, rec->sensitivity);
            params.min_twotheta = lo;
            params.max_twotheta = hi;
            params.intensity_percent = static_cast<float>(rec->intensity_percent);
            // Off for this search, so that it uses the half-window just set from the sensitivity;
            // it is switched on again below for later searches.
            params.auto_window = false;
            // The search replaces the current peaks, so those to be kept must be copied first.
            // Afterwards only the ones outside the interval are joined to the new result.
            PeakList before = append ? current : PeakList{};
            bridge::update_peaks(false);
            if (append) {
                peakutil::peak_list_cut_range(before, lo, hi, peakutil::kDeleteMark, false);
                peakutil::peak_list_pack(before);
                if (!before.empty()) current.insert(current.end(), before.begin(), before.end());
                peakutil::peak_list_sort(current, 1);
            }
            rec->number_of_peaks = static_cast<int32_t>(current.size());
            rec->max_peaks = static_cast<int32_t>(unfiltered.size());
            params.auto_window = true;
            break;
        }
        default:
            return;
        }
        bridge::report_peak_count2();
    });
}

// Gives the conditions without opening the dialog: nothing is searched, saved or changed. Without
// a pattern the range stays at the zeros set first, and the interval becomes 0 to 0.
void get_peak_search_conditions(PeakSearchDialogRecord* rec) {
    if (!rec) return;
    *rec = PeakSearchDialogRecord{};
    bridge::guarded(nullptr, [&] {
        const auto& params = peakutil::module_search_params();
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (p && datasetmod::dataset_npoints(*p) > 0) {
            rec->first_twotheta = datasetmod::dataset_first_2theta(*p);
            rec->last_twotheta = datasetmod::dataset_last_2theta(*p);
        }
        bridge::search_interval(params, rec->first_twotheta, rec->last_twotheta, rec->min_twotheta,
                                rec->max_twotheta);
        rec->intensity_percent = params.intensity_percent;
        rec->sensitivity = bridge::peak_sensitivity_from_window(params.max_poly_order, params.half_window);
        rec->number_of_peaks = static_cast<int32_t>(peakutil::current_peak_list().size());
        rec->max_peaks = static_cast<int32_t>(peakutil::unfiltered_peak_list().size());
    });
}

// Peak edits change the shown peaks and the candidates together, so that a later change in the
// dialog, which picks from the candidates, does not undo them.
void plot_edit_at(int32_t action, double xd, double yd, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(nullptr, [&] {
        DATASET_TYPE* pp = datasetmod::current_dataset();
        const float x = static_cast<float>(xd), y = static_cast<float>(yd);
        auto& current = peakutil::current_peak_list();
        auto& unfiltered = peakutil::unfiltered_peak_list();
        switch (action) {
        case VELMO_EDIT_ADD_BACKGROUND_POINT:
            if (pp) bridge::edit_background_point(1, x, y);
            break;
        case VELMO_EDIT_DELETE_BACKGROUND_POINT:
            if (pp) bridge::edit_background_point(2, x, y);
            break;
        case VELMO_EDIT_ADD_PEAK: {
            if (!pp || datasetmod::dataset_npoints(*pp) == 0) return;
            DATASET_TYPE& p = *pp;
            float pos = x;
            if (!bridge::nearest_peak(current, p, x, pos)) return;
            // The intensity and the area below are measured against the background, so it has to
            // exist first.
            if (p.background.empty()) bridge::compute_current_background(false);
            const int c = arrayutil::nearest_index(p.twotheta, pos);
            float fp = 0, fh = 0, w = 0;
            int flag = 0;
            peakutil::peak_width_estimate(p.twotheta, p.intensity, c, 4, fp, fh, w, flag);
            // Where the pattern gives no usable width, the width comes from the peak list at that
            // position.
            if (flag != 0) w = peakutil::peak_list_fwhm_at(current, pos);
            peakutil::PEAK_TYPE peak;
            peak.fwhm = w;
            const float lambda = datasetmod::primary_wavelength(p.wavelength);
            peakutil::peak_set_position(peak, pos, lambda);
            peakutil::peak_intensity_from_pattern(peak, p.twotheta, p.intensity, &p.background);
            peakutil::peak_area_from_pattern(peak, p.twotheta, p.intensity, &p.background);
            peakutil::peak_list_insert(current, peak, 2);
            // A candidate already at this position is kept, so that the peak is not listed twice.
            if (unfiltered.empty() || !peakutil::peak_list_find_twotheta(unfiltered, pos))
                peakutil::peak_list_insert(unfiltered, peak, 2);
            bridge::display_states().peaks.state = 1;
            bridge::report_peak_count();
            break;
        }
        case VELMO_EDIT_DELETE_PEAK: {
            if (current.empty()) return;
            const int j = peakutil::peak_list_nearest(current, x);
            // The position is noted first because the candidates have their own numbering: j is
            // valid only in the current list, and the candidate is found by its 2θ.
            const float t = current[j].twotheta;
            peakutil::peak_list_delete_near(unfiltered, t);
            peakutil::peak_list_delete_at(current, j);
            bridge::report_peak_count();
            break;
        }
        default:
            break;
        }
    });
}

}  // extern "C"
