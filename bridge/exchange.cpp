// Project arrays, report header and search input.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "bridge/bridge.hpp"
#include "bridge/processing.hpp"
#include "bridge/text.hpp"
#include "core/pattern/geometry.hpp"
#include "core/pattern/pattern_io.hpp"
#include "core/pattern/peak_search.hpp"
#include "core/pattern/peaks.hpp"

using datasetmod::DATASET_TYPE;

// A pattern's radiation kind crosses as the core numbers it.
static_assert(int(elements::kXray) == VELMO_RADTYPE_XRAY && int(elements::kNeutron) == VELMO_RADTYPE_NEUTRON &&
              int(elements::kElectron) == VELMO_RADTYPE_ELECTRON);

namespace {

// The pattern holds a background curve when it has one value per point:
// computed from anchor points, by the filter, or brought by a project (the
// curve alone, without its points).  Each is handed out, so a project saved
// again after opening keeps its background.
bool holdsBackground(const DATASET_TYPE& p) {
    return !p.background.empty() && p.background.size() == p.twotheta.size();
}

// Uses the same test as the has_back flag, so a curve whose length differs from the number of
// points counts as 0 values and the two answers agree.
int backgroundCount(const DATASET_TYPE& p) { return holdsBackground(p) ? static_cast<int>(p.background.size()) : 0; }

// A saved pattern whose counts do not fit together is refused: it cannot be
// installed without inventing or dropping values.
std::string checkProjectArrays(int nx, int ny, const float* x, const float* y, bool hasBack, int nb,
                               const float* b, int nw, int nr, const float* w, const float* r) {
    // The counts and pointers are settled first because the loop and the bounds checks further
    // down read nx values from x and y. With nx = 100 and ny = 99 the function stops at the second
    // test and no value is read.
    if (nx < 1 || !x) return "The project holds no diffraction data";
    if (ny != nx || !y) return "The project's diffraction data have " + std::to_string(nx) + " angles but " +
                               std::to_string(ny) + " intensities";
    // Without the flag, nb and b are ignored, whatever they hold.
    if (hasBack && (nb != nx || !b))
        return "The project's background has " + std::to_string(nb) + " values for " + std::to_string(nx) +
               " points";
    if (nw < 1 || nw > 3 || !w) return "The project's diffraction data need one to three wavelengths";
    if (nr != nw || !r) return "The project's diffraction data have " + std::to_string(nw) + " wavelengths but " +
                               std::to_string(nr) + " intensity ratios";
    // Only a fall is refused, equal neighbours pass: 10.00, 10.00, 10.02 is accepted, 10.00, 9.98
    // is not. Starting at 1 lets a single point through.
    for (int i = 1; i < nx; ++i)
        if (x[i] < x[i - 1]) return "The project's 2theta values are not in ascending order";
    // The bounds every pattern the core works on keeps.
    if (std::string fault = datasetmod::pattern_bounds_fault(std::size_t(nx), {y, std::size_t(ny)}); !fault.empty())
        return fault;
    // The background keeps the same bounds as the intensities; the prefix tells the user which of
    // the two curves was at fault.
    if (hasBack)
        if (std::string fault = datasetmod::pattern_bounds_fault(std::size_t(nb), {b, std::size_t(nb)}); !fault.empty())
            return "The project's background: " + fault;
    return {};
}

// A refusal of the front end's values: said through the core's error
// report, status 1.
void refuse(const std::string& why, int32_t* status) {
    // The words go to the error report and the number to the caller; a null status loses only the
    // number. The function returns nothing, so the guarded lambdas can leave with "return
    // refuse(...)".
    errormod::ERROR_TYPE err;
    errormod::error_set(err, why);
    errormod::error_report(err);
    if (status) *status = 1;
}

// Gives the first fault in words, or an empty text when settings and points are acceptable. It
// changes nothing, so the caller can refuse before it touches the pattern.
std::string backgroundSourceFault(const BackgroundDialogRecord& s, const float* x, const float* y, int32_t n) {
    // Relies on kBackChebyshev being the lowest and kBackNone the highest type number; a type
    // added outside that span would be refused here.
    if (s.type < datasetmod::kBackChebyshev || s.type > datasetmod::kBackNone)
        return "The background type " + std::to_string(s.type) + " is none the program knows";
    // The message spells out 36, so it has to change together with kBackgroundCoefficients.
    if (s.coefficients < 1 || s.coefficients > datasetmod::kBackgroundCoefficients)
        return "The background has " + std::to_string(s.coefficients) + " coefficients, not 1 to 36";
    if (s.iterations < 0 || s.half_window < 0) return "The background filter has a negative setting";
    if (!std::isfinite(s.range_min) || !std::isfinite(s.range_max)) return "The background range is not a number";
    // Null arrays are accepted with n = 0: settings may come without points.
    if (n < 0 || (n > 0 && (!x || !y))) return "The background points are missing";
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return "Background point " + std::to_string(i + 1) + " is not a number";
        // Stricter than the angles of a pattern, as equal values are refused too: 10, 20, 20 stops
        // with point 3 in the message. The finite test has to come first, because a comparison
        // with NaN is false and would let the point pass.
        if (i > 0 && x[i] <= x[i - 1])
            return "The background points are not in rising 2theta (point " + std::to_string(i + 1) + ")";
    }
    return {};
}

// A stream drops trailing zeros, so the message says 100.5 where std::to_string would give
// 100.500000.
std::string shortNumber(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string searchParametersFault(const PeakSearchParameters& q) {
    // Goes before the range tests below, which a NaN would pass because its comparisons are false.
    for (float v : {q.derivative_jump, q.intensity_percent, q.typical_fwhm, q.min_twotheta, q.max_twotheta})
        if (!std::isfinite(v)) return "A peak-search parameter is not a number";
    // Both ends are allowed: 0 and 100 pass, 100.5 is refused.
    if (q.intensity_percent < 0 || q.intensity_percent > 100)
        return "The peak-search threshold " + shortNumber(q.intensity_percent) + " % is outside 0 to 100 %";
    if (q.half_window < 1 || q.max_poly_order < 1) return "The peak-search window or order is below 1";
    if (q.typical_fwhm < 0 || q.derivative_jump < 0) return "A peak-search width or step is negative";
    return {};
}

}  // namespace

extern "C" {

// Tells the caller how much room get_background_source needs for all points; 0 without a pattern.
int32_t background_point_count(void) {
    int32_t n = 0;
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        n = p ? static_cast<int32_t>(p->anchor_points.size()) : 0;
    });
    return n;
}

// Settings and points are handed out independently: a null settings skips the record, a null x or
// y skips the points. Without a pattern the record gets the default settings and the point arrays
// stay untouched.
void get_background_source(BackgroundDialogRecord* settings, float* x, float* y, int32_t count) {
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        const datasetmod::background_settings s = p ? p->background_settings : datasetmod::background_settings{};
        if (settings) bridge::background_record_from_settings(s, *settings);
        if (!p || !x || !y) return;
        // The smaller of the caller's room and the points there are: with 8 points and count 5 the
        // first 5 are written, with 3 points and count 5 only 3, and the last two places keep
        // their old contents.
        const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(p->anchor_points.size()));
        for (int32_t i = 0; i < n; ++i) {
            x[i] = p->anchor_points[static_cast<std::size_t>(i)].x;
            y[i] = p->anchor_points[static_cast<std::size_t>(i)].y;
        }
    });
}

void set_background_source(const BackgroundDialogRecord* settings, const float* x, const float* y, int32_t count,
                           int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(status, [&] {
        DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p || !settings) return refuse("No pattern is loaded", status);
        // Everything is checked before the first write, so a refusal leaves the pattern's settings
        // and points as they were.
        if (const std::string fault = backgroundSourceFault(*settings, x, y, count); !fault.empty())
            return refuse(fault, status);
        bridge::background_settings_from_record(*settings, p->background_settings);
        // The new points replace the old ones as a whole, and count 0 leaves none. Only the source
        // of the background changes here; the curve in p->background is not recomputed.
        p->anchor_points.clear();
        for (int32_t i = 0; i < count; ++i) p->anchor_points.push_back({x[i], y[i]});
    });
}

void get_peak_search_parameters(PeakSearchParameters* q) {
    if (!q) return;
    bridge::guarded(nullptr, [&] {
        // The record is filled by position, so the order of the values must follow the order of
        // the fields in PeakSearchParameters. A true auto_window goes out as -1, which
        // set_peak_search_parameters reads back as true.
        const peakutil::peak_search_params& s = peakutil::module_search_params();
        *q = PeakSearchParameters{s.derivative_jump, s.intensity_percent, s.typical_fwhm,
                                  s.half_window,     s.max_poly_order,    s.max_peaks,
                                  s.min_peaks,       s.min_twotheta,      s.max_twotheta,
                                  s.auto_window ? -1 : 0};
    });
}

void set_peak_search_parameters(const PeakSearchParameters* q, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(status, [&] {
        if (!q) return refuse("No peak-search parameters were given", status);
        // Refused before the shared parameters are touched, so they are never left half replaced
        // by a faulty set.
        if (const std::string fault = searchParametersFault(*q); !fault.empty()) return refuse(fault, status);
        peakutil::peak_search_params& s = peakutil::module_search_params();
        s.derivative_jump = q->derivative_jump;
        s.intensity_percent = q->intensity_percent;
        s.typical_fwhm = q->typical_fwhm;
        s.half_window = q->half_window;
        s.max_poly_order = q->max_poly_order;
        s.max_peaks = q->max_peaks;
        s.min_peaks = q->min_peaks;
        s.min_twotheta = q->min_twotheta;
        s.max_twotheta = q->max_twotheta;
        // Only the lowest bit counts: 1 and -1 both mean true, 0 and 2 mean false.
        s.auto_window = (q->auto_window & 1) != 0;
        bridge::search_window_kept() = true;  // the conditions of the peaks they come with
    });
}

// Gives the sizes the caller needs before get_dataset_arrays. The three pointers are written
// without a test, so none may be null.
void get_dataset_sizes(int32_t* np, int32_t* nb, int32_t* nw) {
    bridge::guarded(nullptr, [&] {
        *np = *nb = *nw = 0;
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        *np = datasetmod::dataset_npoints(*p);
        *nb = backgroundCount(*p);
        *nw = p->nwave;
    });
}

// x and y receive the whole pattern and need room for the np of get_dataset_sizes; yb, wave and
// ratio are limited by nb and nw. Without a pattern nothing is written, not even the flags, so the
// caller's variables keep what they held.
void get_dataset_arrays(float* x, float* y, float* yb, int32_t nb, uint8_t* has_back, uint8_t* back_sub,
                        uint8_t* ka2, float* step, float* wave, float* ratio, int32_t nw, int32_t* radtype) {
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p) return;
        std::copy(p->twotheta.begin(), p->twotheta.end(), x);
        std::copy(p->intensity.begin(), p->intensity.end(), y);
        // With nb = 0 nothing is copied, so yb may then be null.
        const int n = std::min<int>(nb, static_cast<int>(p->background.size()));
        if (n > 0) std::copy_n(p->background.begin(), n, yb);
        // Wavelengths and ratios are copied in pairs, so the shorter list sets the limit: nw = 3
        // with 2 wavelengths and 1 ratio copies one pair.
        const int m = std::min<int>(nw, static_cast<int>(std::min(p->wavelength.size(), p->wave_ratio.size())));
        if (m > 0) {
            std::copy_n(p->wavelength.begin(), m, wave);
            std::copy_n(p->wave_ratio.begin(), m, ratio);
        }
        if (has_back) *has_back = holdsBackground(*p) ? 1 : 0;
        if (back_sub) *back_sub = p->back_subtracted ? 1 : 0;
        if (ka2) *ka2 = p->kalpha2_stripped ? 1 : 0;
        if (step) *step = p->step;
        if (radtype) *radtype = p->radtype;
    });
}

// Makes the arrays of a saved project the current pattern. The new dataset is built aside and the
// stored ones are reset only when it is complete, so refused arrays leave the present pattern and
// its peaks standing.
void set_dataset_from_arrays(const float* x, int32_t nx, const float* y, int32_t ny, const float* yb, int32_t nb,
                             uint8_t has_back, uint8_t back_sub, uint8_t ka2, float step, const float* wave,
                             int32_t nw, const float* ratio, int32_t nr, int32_t radtype, const char* name,
                             int32_t name_length, int32_t* status) {
    if (status) *status = 0;
    bridge::guarded(status, [&] {
        const std::string problem = checkProjectArrays(nx, ny, x, y, has_back != 0, nb, yb, nw, nr, wave, ratio);
        if (!problem.empty()) {
            errormod::ERROR_TYPE err;
            errormod::error_set(err, problem);
            errormod::error_report(err);
            if (status) *status = 1;
            return;
        }
        const std::string file = bridge::text_in(name, name_length);
        DATASET_TYPE p;
        p.radtype = radtype;
        // The check above made sure that nw is 1 to 3 and equals nr, so the one count serves both
        // arrays.
        datasetmod::dataset_set_wavelengths(p, nw, wave, ratio);
        datasetmod::dataset_set_data(p, x, y, nx, file, datasetmod::kAbscissaTwoTheta);
        // nb equals nx by now, which gives the one value per point that holdsBackground asks for
        // when the project is saved again.
        if (has_back) datasetmod::dataset_set_background_curve(p, std::vector<float>(yb, yb + nb));
        p.back_subtracted = back_sub != 0;
        p.kalpha2_stripped = ka2 != 0;
        // Assigned after dataset_set_data, so the saved step stands whatever that call put there.
        p.step = step;
        datasetmod::reset_datasets();
        datasetmod::store_dataset(p);
        // The previous pattern's peaks do not belong to this one; a project
        // brings its own through set_peaks_from_rows.
        peakutil::current_peak_list().clear();
        // The unfiltered list and its present flag are reset together with the current list;
        // otherwise peaks of the old pattern could be taken for those of the new one.
        peakutil::unfiltered_peak_list().clear();
        peakutil::set_unfiltered_present(false);
        if (bridge::gui_mode() > 0) bridge::refresh_gui(bridge::kPlotPattern, true, bridge::PlotFlag::FitAxes);
    });
}

// Puts the arrays into the form of a file reader's result and lets check_pattern_result judge
// them. Nothing is stored as a dataset here: the answer is only the status and the text in fault,
// which is emptied first so that no old reason remains.
void check_pattern_arrays(const float* x, const float* y, int32_t n, const float* wave, int32_t nw, char* fault,
                          int32_t capacity, int32_t* status) {
    if (status) *status = 0;
    bridge::text_out("", fault, capacity);
    bridge::guarded(status, [&] {
        // The points as a reader would have given them, with the step of
        // an even scan from the first to the last.
        patternio::PatternReadResult r;
        r.abscissa_kind = datasetmod::kAbscissaTwoTheta;
        // Missing arrays or a count below 1 leave the points empty, and the check then decides on
        // an empty pattern.
        if (x && y && n > 0) {
            r.points.reserve(static_cast<std::size_t>(n));
            for (int32_t i = 0; i < n; ++i) r.points.push_back({x[i], y[i]});
        }
        // The mean spacing: points at 10.0, 10.1 and 10.2 give 0.2 / 2 = 0.1. A single point would
        // divide by zero, so below two points the step keeps its initial value.
        if (r.points.size() >= 2) r.step = (r.points.back().x - r.points.front().x) / float(r.points.size() - 1);
        // Clamped because the loop below writes that many entries: 5 becomes 3, a negative count
        // becomes 0.
        r.nwave = wave ? std::clamp<int32_t>(nw, 0, 3) : 0;
        for (int i = 0; i < r.nwave; ++i) r.wavelengths[static_cast<std::size_t>(i)] = wave[i];
        errormod::ERROR_TYPE err;
        if (patternio::check_pattern_result(r, "", err)) return;
        // The reason without the file it names: the caller says where.
        std::string why = err.message.substr(0, err.message.find("\nFile:"));
        // When the message names no file, find gives npos and the whole message is kept.
        bridge::text_out(why, fault, capacity);
        if (status) *status = 1;
    });
}

void check_pattern_bounds(const float* y, int32_t n, char* fault, int32_t capacity, int32_t* status) {
    if (status) *status = 0;
    bridge::text_out("", fault, capacity);
    bridge::guarded(status, [&] {
        // A null y counts as zero points, so the bounds check is never given a length without data
        // behind it.
        const std::size_t count = y && n > 0 ? static_cast<std::size_t>(n) : 0;
        const std::string why = datasetmod::pattern_bounds_fault(count, {y, count});
        if (why.empty()) return;
        bridge::text_out(why, fault, capacity);
        if (status) *status = 1;
    });
}

// Unlike get_dataset_arrays this also answers without a pattern: an empty name, zeros and the
// X-ray kind. waves and ratios need room for three values, of which only the first nwave are
// written.
void get_report_info(char* name, int32_t capacity, int32_t* np, float* first, float* last, float* step,
                     uint8_t* back_sub, uint8_t* ka2, int32_t* radtype, int32_t* nwave, float* waves,
                     float* ratios) {
    bridge::guarded(nullptr, [&] {
        const DATASET_TYPE* p = datasetmod::current_dataset();
        bridge::text_out(p ? p->file_name : std::string(), name, capacity);
        *np = p ? datasetmod::dataset_npoints(*p) : 0;
        *first = p ? p->twotheta_min : 0.0f;
        *last = p ? p->twotheta_max : 0.0f;
        *step = p ? p->step : 0.0f;
        *back_sub = (p && p->back_subtracted) ? 1 : 0;
        *ka2 = (p && p->kalpha2_stripped) ? 1 : 0;
        *radtype = p ? p->radtype : elements::kXray;
        // Counted from the lists themselves rather than taken from p->nwave, so each reported
        // wavelength has its ratio.
        const int n = p ? std::min<int>(3, static_cast<int>(std::min(p->wavelength.size(), p->wave_ratio.size())))
                        : 0;
        *nwave = n;
        for (int i = 0; i < n; ++i) {
            waves[i] = p->wavelength[i];
            ratios[i] = p->wave_ratio[i];
        }
    });
}

// Writes one entry per current peak into each of the five arrays, so each needs room for the whole
// peak list.
void get_search_peaks(float* d, float* dtol, float* tt, float* inten, float* fwhm, double* wavelength,
                      double tolerance) {
    bridge::guarded(nullptr, [&] {
        // Read once, so the wavelength returned is the one all the d tolerances were computed
        // with.
        const float lambda = datasetmod::dataset_wavelength();
        const float delta = static_cast<float>(tolerance);
        const auto& peaks = peakutil::current_peak_list();
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const auto& pk = peaks[i];
            d[i] = pk.dspacing;
            tt[i] = pk.twotheta;
            inten[i] = pk.intensity;
            fwhm[i] = pk.fwhm;
            // The tolerance is given in 2theta but needed in d. By Bragg's law the same angular
            // width spans more d at low angles than at high ones, so each peak gets a value of its
            // own.
            dtol[i] = diffgeom::width_2theta_to_d(pk.dspacing, delta, lambda);
        }
        *wavelength = lambda;
    });
}

}  // extern "C"
