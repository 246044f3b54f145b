// Background and peak update of the current pattern, and the entries of
// the background, smoothing and peak-search dialogs.
#include "bridge/processing.hpp"

#include <algorithm>
#include <cmath>

#include "bridge/bridge.hpp"
#include "core/pattern/background.hpp"
#include "core/pattern/kalpha2.hpp"
#include "core/util/arrayutil.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/textutil.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/smoothing.hpp"

using datasetmod::DATASET_TYPE;

namespace bridge {

namespace {

// Prepares the current pattern for the front end: background, smoothing, K-alpha2 stripping and
// peak search. The entries change the pattern in place, set the shared display states and then ask
// for a refresh, which draws what those states allow. Peaks are searched on intensities less the
// background, so a step that changes the intensities or the background has to bring the background
// up to date before update_peaks runs. The search parameters are shared module state and outlive a
// call. The helper below throws when no pattern is loaded, so the code after it can rely on a
// reference.
DATASET_TYPE& current() {
    DATASET_TYPE* p = datasetmod::current_dataset();
    if (!p) throw std::runtime_error("No pattern is loaded");
    return *p;
}

// The background starts at the first active point, not at the first point of the pattern: with
// first = 10, point 12 loses background[2]. Points without a background value keep their raw
// intensity.
std::vector<float> netIntensities(const DATASET_TYPE& p) {
    std::vector<float> net(p.intensity);
    for (std::size_t i = 0; i < net.size(); ++i) {
        const long k = static_cast<long>(i) - p.first;
        if (k >= 0 && k < static_cast<long>(p.background.size())) net[i] -= p.background[k];
    }
    return net;
}

}  // namespace

// With show, the two curves are only marked as shown; the caller has to refresh the plot.
void compute_current_background(bool show) {
    datasetmod::dataset_compute_background(current());
    if (show) {
        display_states().background.state = 1;
        display_states().background_points.state = 1;
    }
}

void report_peak_count2() {
    if (gui_mode() <= 0) return;
    show_status_text("Number of peaks: " + std::to_string(peakutil::current_peak_list().size()));
    refresh_gui(bridge::kPlotPeaks, true, PlotFlag::KeepXRange);
}

void report_peak_count() {
    if (gui_mode() <= 0) return;
    show_status_text("Number of peaks: " + std::to_string(peakutil::current_peak_list().size()));
    if (callbacks().guiRefreshPeakList) callbacks().guiRefreshPeakList();
    refresh_gui(bridge::kPlotPeaks, true, PlotFlag::KeepXRange);
}

// Replaces the current peak list and also fills the unfiltered one.
void update_peaks(bool report) {
    DATASET_TYPE& p = current();
    // An existing background is kept as it is. Callers that changed the intensities must recompute
    // it first, or the search subtracts the old curve.
    if (!p.back_subtracted && !datasetmod::dataset_has_background(p)) datasetmod::dataset_compute_background(p);
    // This first report still shows the old peaks, with any background just computed; the one at
    // the end shows the new list.
    if (report) report_peak_count();
    const std::vector<float> net = netIntensities(p);
    auto& params = peakutil::module_search_params();
    const float lambda = datasetmod::primary_wavelength(p.wavelength);
    // The width is estimated from the same net intensities and must be set before the search,
    // which receives it through params.
    params.typical_fwhm = peakutil::estimate_typical_fwhm(p.twotheta_work, net, lambda);
    peakutil::peak_search(p.twotheta_work, net, peakutil::current_peak_list(), params, lambda,
                          &peakutil::unfiltered_peak_list());
    peakutil::set_unfiltered_present(true);
    // Limits on the number of peaks hold for one search only: both go back to -1 in the shared
    // parameters afterwards.
    params.max_peaks = -1;
    params.min_peaks = -1;
    if (report) report_peak_count();
}

// Rebuilds the curve for the background type in use. A type that no branch names gets its arrays
// sized and nothing more.
void recompute_background_from_points() {
    DATASET_TYPE& p = current();
    auto& s = p.background_settings;
    // The last index is inclusive, hence the + 1: first 10 and last 19 give ten values. The
    // background then has one value for each of them.
    const std::vector<float> x(p.twotheta_work.begin() + p.first, p.twotheta_work.begin() + p.last + 1);
    // Resizing keeps the values already there, so the early returns below leave an existing curve
    // standing; added elements are zero.
    p.background.resize(x.size(), 0.0f);
    p.background_coef.resize(36, 0.0f);
    // This comparison relies on the numeric order of the type constants: the types up to
    // kBackCosine are handled as fitted functions.
    if (s.type <= datasetmod::kBackCosine) {
        if (p.anchor_points.empty()) return;
        if (s.automatic) {
            // Cut to the same points as x, so that x, y and the background agree index by index.
            const std::vector<float> y(p.intensity.begin() + p.first, p.intensity.begin() + p.last + 1);
            datasetmod::automatic_background(x, y, p.background, s, p.anchor_points, p.background_centre,
                                             p.background_coef);
        } else {
            // The coefficient array was sized to 36 above, so the count must stay within it: 40
            // becomes 36, and 0 becomes 1.
            const int n = std::clamp(s.ncoef, 1, 36);
            // The fit has to come before the evaluation, which takes the coefficients and the
            // centre from it.
            datasetmod::fit_background_function(s, p.anchor_points, n, p.background_coef, x.front(), x.back(),
                                                p.background_centre);
            datasetmod::eval_background_function(s, p.background, x.data(), p.background_coef.data(), n,
                                                 p.background_centre);
        }
    } else if (s.type == datasetmod::kBackSpline || s.type == datasetmod::kBackBezier) {
        // The curve follows the anchor points as the user left them.
        if (p.anchor_points.size() < 2) return;
        if (s.type == datasetmod::kBackSpline) datasetmod::spline_background(x, p.anchor_points, p.background);
        else datasetmod::bezier_background(x, p.anchor_points, p.background);
    } else if (s.type == datasetmod::kBackFilter) {
        datasetmod::dataset_compute_background(p);
    }
}

// Keeps the anchors in ascending 2θ, which the insertion relies on. After the edit the curve is
// rebuilt, and the peaks too if they are shown.
void edit_background_point(int code, float x, float y) {
    DATASET_TYPE& p = current();
    auto& a = p.anchor_points;
    if (code == 1) {
        // Computed before the anchors are looked at, so the click joins any anchors the
        // computation sets; a refers to the pattern's own list and sees them.
        if (p.background.empty()) compute_current_background(true);
        if (a.empty()) {
            a.push_back({x, y});
        } else {
            std::vector<float> ax;
            for (const auto& q : a) ax.push_back(q.x);
            // The nearest anchor may lie on either side of x. With anchors at 10, 20 and 30, a
            // click at 22 finds index 1, moves on to 2 and goes in before 30; a click at 18 also
            // finds index 1 and goes in before 20.
            int j = arrayutil::nearest_index(ax, x);
            if (x > ax[j]) ++j;
            // Two anchors at one 2θ would break the spline through them: the
            // click then moves the existing one.
            if (j < static_cast<int>(ax.size()) && ax[j] == x) a[j].y = y;
            else a.insert(a.begin() + j, {x, y});
        }
    } else if (code == 2) {
        // Deletion goes by 2θ alone: y is ignored, and the nearest anchor goes however far away it
        // is.
        if (!a.empty()) {
            std::vector<float> ax;
            for (const auto& q : a) ax.push_back(q.x);
            a.erase(a.begin() + arrayutil::nearest_index(ax, x));
        }
    }
    recompute_background_from_points();
    // update_peaks(true) redraws through report_peak_count, so only the other branch needs its own
    // refresh.
    if (display_states().peaks.state == 1) update_peaks(true);
    else refresh_gui(std::nullopt, true, PlotFlag::KeepXRange);
}

}  // namespace bridge

namespace bridge {

// The dialogs' smoothing methods and background types are the core's.
static_assert(int(datasetmod::kSmoothSavitzkyGolay) == VELMO_SMOOTHING_SAVITZKY_GOLAY &&
              int(datasetmod::kSmoothRunningMean) == VELMO_SMOOTHING_ADJACENT_AVERAGING);
// The type is copied between settings and dialog record as a bare number, without translation, so
// a constant that differs on one side would select another background.
static_assert(int(datasetmod::kBackChebyshev) == VELMO_BACKGROUND_TYPE_CHEBYSHEV &&
              int(datasetmod::kBackPolynomial) == VELMO_BACKGROUND_TYPE_POLYNOMIAL &&
              int(datasetmod::kBackCosine) == VELMO_BACKGROUND_TYPE_COSINE &&
              int(datasetmod::kBackSpline) == VELMO_BACKGROUND_TYPE_SPLINE &&
              int(datasetmod::kBackBezier) == VELMO_BACKGROUND_TYPE_BEZIER &&
              int(datasetmod::kBackFilter) == VELMO_BACKGROUND_TYPE_FILTER &&
              int(datasetmod::kBackNone) == VELMO_BACKGROUND_TYPE_NONE);

void background_record_from_settings(const datasetmod::background_settings& s, BackgroundDialogRecord& r) {
    r.type = s.type;
    r.automatic = s.automatic ? 1 : 0;
    // The filler bytes are zeroed so that the record leaves with no undefined content.
    r.filler1[0] = r.filler1[1] = r.filler1[2] = 0;
    r.coefficients = s.ncoef;
    r.iterations = s.iterations;
    r.half_window = s.half_window;
    r.filler2 = 0;
    r.range_min = s.range_min;
    r.range_max = s.range_max;
}

// Values are taken over unchecked. A reversed range passes through here and is tested in
// background_dialog_apply before filtering.
void background_settings_from_record(const BackgroundDialogRecord& r, datasetmod::background_settings& s) {
    s.type = r.type;
    s.automatic = r.automatic != 0;
    s.ncoef = r.coefficients;
    s.iterations = r.iterations;
    s.half_window = r.half_window;
    s.range_min = static_cast<float>(r.range_min);
    s.range_max = static_cast<float>(r.range_max);
}

// Stores the active range in the pattern's own settings as well as in the record.
void background_setup(BackgroundDialogRecord& record) {
    DATASET_TYPE* p = datasetmod::current_dataset();
    if (!p || datasetmod::dataset_npoints(*p) == 0) return;
    auto& s = p->background_settings;
    s.range_min = datasetmod::dataset_first_work_2theta(*p);
    s.range_max = datasetmod::dataset_last_work_2theta(*p);
    background_record_from_settings(s, record);
}

}  // namespace bridge

extern "C" {

void subtract_background(void) {
    bridge::guarded(nullptr, [] {
        DATASET_TYPE& p = bridge::current();
        // Keeps a second call from subtracting the background again.
        if (p.back_subtracted) return;
        if (!datasetmod::dataset_has_background(p)) datasetmod::dataset_compute_background(p);
        datasetmod::dataset_subtract_background(p);
        if (bridge::gui_mode() > 0) bridge::refresh_gui();
    });
}

// Handles one dialog event; an unknown mode does nothing. Opening fills the record from the
// pattern, while the other modes take their settings from the record.
void background_dialog_apply(BackgroundDialogRecord* record, int32_t mode) {
    bridge::guarded(nullptr, [&] {
        DATASET_TYPE& p = bridge::current();
        auto& s = p.background_settings;
        switch (mode) {
        case VELMO_BACKGROUND_OPEN:
            s.range_min = datasetmod::dataset_first_work_2theta(p);
            s.range_max = datasetmod::dataset_last_work_2theta(p);
            bridge::background_record_from_settings(s, *record);
            datasetmod::dataset_compute_background(p);
            bridge::display_states().background.state = 1;
            bridge::display_states().background_points.state = 1;
            bridge::refresh_gui();
            break;
        case VELMO_BACKGROUND_CHANGED:
        case VELMO_BACKGROUND_CHANGED_TOO:
            bridge::background_settings_from_record(*record, s);
            datasetmod::dataset_compute_background(p);
            // Written back after the computation, so that the dialog shows the settings as the
            // computation left them.
            bridge::background_record_from_settings(s, *record);
            bridge::refresh_gui();
            break;
        // Filters part of the existing background in place instead of computing a new one, so
        // repeated calls add up. Without a background, or with a reversed range, only the plot is
        // refreshed.
        case VELMO_BACKGROUND_FILTER_RANGE: {
            bridge::background_settings_from_record(*record, s);
            if (s.range_min > s.range_max || p.background.empty()) {
                bridge::refresh_gui();
                break;
            }
            // The indices count from the start of the pattern, whereas the background starts at
            // first: with first = 10, index 25 is background element 15. The upper cap keeps both
            // ends from running past the array.
            const int i1 = arrayutil::nearest_index(p.twotheta_work, s.range_min);
            const int i2 = arrayutil::nearest_index(p.twotheta_work, s.range_max);
            const int last = static_cast<int>(p.background.size()) - 1;
            datasetmod::filter_background_range(p.background, std::min(i1 - p.first, last),
                                                std::min(i2 - p.first, last), s.iterations, s.half_window);
            bridge::refresh_gui();
            break;
        }
        default:
            break;
        }
    });
}

void smooth_pattern(int32_t event, smoothing_settings* record) {
    bridge::guarded(nullptr, [&] {
        // The test relies on the event constants being consecutive from open to commit.
        if (event < VELMO_SMOOTH_OPEN || event > VELMO_SMOOTH_COMMIT) return;
        DATASET_TYPE& p = bridge::current();
        auto store = [&] {
            p.smoothing = {record->method, record->sg_points, record->mean_points, record->order};
        };
        // A reference into the shared display states: setting it to 1 or 0 shows or hides the
        // smoothed curve at the refresh below.
        auto& state = bridge::display_states().smoothing.state;
        // Savitzky-Golay needs 2·points >= order; a record that breaks it
        // keeps the preview as it was.
        auto preview = [&] {
            const bool savitzkyGolay = p.smoothing.method == datasetmod::kSmoothSavitzkyGolay;
            // With order 4, one point fails because 2 is less than 4, while two points pass. The
            // running mean is not tested.
            if (savitzkyGolay && 2 * p.smoothing.sg_points < p.smoothing.order) return;
            datasetmod::dataset_smooth(p);
        };
        switch (event) {
        case VELMO_SMOOTH_OPEN:
            *record = {p.smoothing.method, p.smoothing.sg_points, p.smoothing.mean_points, p.smoothing.order};
            preview();
            state = 1;
            break;
        case VELMO_SMOOTH_CHANGED:
        case VELMO_SMOOTH_ORDER_CHANGED: store(); preview(); break;
        // Cancel treats the record like a change and then hides the curve. Commit does not read
        // the record: it works with the settings stored by an earlier event.
        case VELMO_SMOOTH_CANCEL: store(); preview(); state = 0; break;
        case VELMO_SMOOTH_COMMIT: datasetmod::dataset_commit_smoothing(p); state = 0; break;
        }
        // The mode is passed without being applied, because set_curve_visibility would switch the
        // smoothing curve off and hide the preview.
        bridge::refresh_gui(bridge::kPlotPattern, false, bridge::PlotFlag::FitAxes);
    });
}

void strip_kalpha2(void) {
    bridge::guarded(nullptr, [] {
        DATASET_TYPE& p = bridge::current();
        float spread = 1.0f;
        std::string why;
        // When the pattern cannot be stripped, the reason is reported and the pattern stays
        // untouched.
        if (!datasetmod::kalpha2_spread_for(p, spread, why)) {
            errormod::ERROR_TYPE err;
            errormod::error_set(err, why);
            errormod::error_report(err);
            return;
        }
        datasetmod::dataset_strip_kalpha2(p, spread);
        p.kalpha2_stripped = true;
        // The model is stripped as for any copper pattern; the user hears
        // that the file itself says there was no K-alpha2 to strip.
        if (p.kalpha2_stated_none)
            fileutil::listing_warning("K-alpha2 stripped, though " + std::string(textutil::trim_both(p.file_name)) +
                                      " states that it has no K-alpha2");
        // The old background belongs to the unstripped intensities. It must be replaced before the
        // peak search, since update_peaks keeps a background it finds. Patterns without a
        // background, or without peaks, are not given one at their step here.
        if (datasetmod::dataset_has_background(p)) datasetmod::dataset_compute_background(p);
        if (!peakutil::current_peak_list().empty()) bridge::update_peaks(true);
        // The stripped pattern is lower: the axes fit it anew.
        if (bridge::gui_mode() > 0) bridge::refresh_gui(bridge::kPlotPeaks, true, bridge::PlotFlag::FitAxes);
    });
}

// Widens the search limits to the pattern's first and last 2θ before searching. The limits stay in
// the shared parameters, so later calls of update_peaks start from them.
void run_peak_search(void) {
    bridge::guarded(nullptr, [] {
        DATASET_TYPE& p = bridge::current();
        auto& params = peakutil::module_search_params();
        params.min_twotheta = datasetmod::dataset_first_2theta(p);
        params.max_twotheta = datasetmod::dataset_last_2theta(p);
        bridge::update_peaks(true);
    });
}

}  // extern "C"
