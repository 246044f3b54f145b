/*
 * Keeps a pattern record consistent while its points, range, background and scale change, and
 * holds the list of patterns. Data enter through dataset_set_data, which fixes the limits and the
 * active range; the range functions then move first and last and bring background and calc to the
 * matching length. Background subtraction and normalisation rewrite the intensities in place. The
 * list is one static vector, and the queries on radiation and wavelengths answer from its first
 * element, with defaults when it is empty.
 */
#include "core/pattern/dataset.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/pattern/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/numerics/angles.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace datasetmod {

namespace {

// A negative count empties the vector. Leading values survive and added ones are zero.
template <class T>
void resize_keep(std::vector<T>& v, int n) {
    v.resize(static_cast<std::size_t>(std::max(n, 0)));
}

}  // namespace

int dataset_npoints(const DATASET_TYPE& p) { return static_cast<int>(p.twotheta.size()); }
int dataset_ncalc(const DATASET_TYPE& p) { return static_cast<int>(p.calc.size()); }

// The at() calls throw std::out_of_range for a bad index or a pattern without wavelengths; the
// default radiation is not used here.
float dataset_dspacing_at(const DATASET_TYPE& p, int i) {
    return diffgeom::d_from_2theta(p.twotheta.at(i), p.wavelength.at(0));
}

int dataset_nbackground_points(const DATASET_TYPE& p) { return static_cast<int>(p.anchor_points.size()); }

// These four need a pattern with points: for an empty one last is -1, which at() takes as a huge
// index and throws.
float dataset_first_2theta(const DATASET_TYPE& p) { return p.twotheta.at(p.first); }
float dataset_last_2theta(const DATASET_TYPE& p) { return p.twotheta.at(p.last); }
float dataset_first_work_2theta(const DATASET_TYPE& p) { return p.twotheta_work.at(p.first); }
float dataset_last_work_2theta(const DATASET_TYPE& p) { return p.twotheta_work.at(p.last); }

float dataset_dmin(const DATASET_TYPE& p) {
    if (p.kind == kAbscissaDSpacing) return p.dmin;
    // The smallest spacing belongs to the largest angle, hence twotheta_max.
    return diffgeom::d_from_2theta(p.twotheta_max, primary_wavelength(p.wavelength));
}

// Only the first ncoef codes count, or fewer if fewer are stored. With ncoef 3 and codes 1, 0, 2,
// 5 the result is 2.
int dataset_count_coded_coefficients(const DATASET_TYPE& p) {
    const int c = std::min<int>(p.background_settings.ncoef, static_cast<int>(p.background_codes.size()));
    int n = 0;
    for (int i = 0; i < c; ++i)
        if (p.background_codes[i] > 0) ++n;
    return n;
}

// The type alone is not enough: without anchor points there is no background, whatever the type.
bool dataset_has_background(const DATASET_TYPE& p) {
    return p.background_settings.type != kBackNone && !p.anchor_points.empty();
}

// A count below 1 changes nothing, not even wavelength_assumed. The arrays passed must hold n
// values and must not be the record's own, since assign may not read from the vector it fills.
void dataset_set_wavelengths(DATASET_TYPE& p, int n, const float* waves, const float* ratios) {
    if (n <= 0) return;
    p.nwave = n;
    p.wavelength_assumed = false;
    p.wavelength.assign(waves, waves + n);
    if (ratios) {
        p.wave_ratio.assign(ratios, ratios + n);
    } else {
        // Default ratios are 1 for the first line, 0.5 for the second and 0 for others: three
        // wavelengths get 1, 0.5, 0.
        p.wave_ratio.assign(static_cast<std::size_t>(n), 0.0f);
        p.wave_ratio[0] = 1.0f;
        if (n >= 2) p.wave_ratio[1] = 0.5f;
    }
}

void dataset_set_data(DATASET_TYPE& p, const float* x, const float* y, int n, std::string_view name,
                      PatternAbscissa kind, const float* x_work) {
    p.kind = kind;
    p.file_name = textutil::trim_right(name.substr(0, std::min(name.size(), kFileNameLength)));
    // With no points the kind and name above still change, while arrays, limits and range stay.
    // The overload that takes over vectors relies on this.
    if (n < 1) return;
    p.twotheta.assign(x, x + n);
    p.intensity.assign(y, y + n);
    // The limits are read from the ends, not searched for, so x must be ascending.
    p.twotheta_min = x[0];
    p.twotheta_max = x[n - 1];
    p.first = 0;
    p.last = n - 1;
    p.twotheta_work.assign(x_work ? x_work : x, (x_work ? x_work : x) + n);
}

void dataset_set_data(DATASET_TYPE& p, std::vector<float>&& x, std::vector<float>&& y, std::string_view name,
                      PatternAbscissa kind) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    // Empty or unequal arrays go to the copying version, which uses the common length; the
    // takeover below needs equal lengths.
    if (n < 1 || x.size() != y.size()) return dataset_set_data(p, x.data(), y.data(), n, name, kind);
    // A zero count sets just the kind and the name.
    dataset_set_data(p, nullptr, nullptr, 0, name, kind);
    // The working copy has to be made before x is moved from.
    p.twotheta_work = x;
    p.twotheta = std::move(x);
    p.intensity = std::move(y);
    p.twotheta_min = p.twotheta.front();
    p.twotheta_max = p.twotheta.back();
    p.first = 0;
    p.last = n - 1;
}

// Cuts the points themselves down to those inside lo..hi; dataset_set_range_2theta only moves the
// active range. With points 10, 10.5, 11, 11.5 and limits 10.1 and 11.4, the nearest points 10 and
// 11.5 lie outside, so the indices step inwards and 10.5 and 11 remain.
void dataset_apply_range(DATASET_TYPE& p, std::optional<float> lo, std::optional<float> hi) {
    const int n = dataset_npoints(p);
    if (n == 0) return;
    int first = 0;
    if (lo) {
        first = arrayutil::nearest_index(p.twotheta, *lo);
        if (*lo > p.twotheta[first]) ++first;
    }
    int last = n - 1;
    if (hi) {
        last = arrayutil::nearest_index(p.twotheta, *hi);
        if (p.twotheta[last] > *hi) --last;
    }
    const int m = last - first + 1;
    // A range that holds no point, or the whole pattern, leaves the record as it is.
    if (m < 1 || m == n) return;
    auto cut = [&](std::vector<float>& v) {
        v = std::vector<float>(v.begin() + first, v.begin() + first + m);
    };
    // All three arrays are cut with the same indices, so twotheta_work and intensity must be as
    // long as twotheta.
    cut(p.twotheta);
    cut(p.twotheta_work);
    cut(p.intensity);
    // Indices now count from the start of the cut arrays, so the active range restarts at 0.
    dataset_set_range_indices(p, std::nullopt, m - 1);
    p.twotheta_min = p.twotheta.front();
    p.twotheta_max = p.twotheta.back();
}

void dataset_set_background_curve(DATASET_TYPE& p, const std::vector<float>& curve) { p.background = curve; }

// Takes the background off the active range and clips at zero. Background value k belongs to point
// first + k: with first 2 and three background values, points 2 to 4 change.
void dataset_subtract_background(DATASET_TYPE& p) {
    if (!dataset_has_background(p)) return;
    const std::size_t n = std::min(p.intensity.size(), p.background.size() + static_cast<std::size_t>(p.first));
    for (std::size_t i = static_cast<std::size_t>(p.first); i < n; ++i) {
        const float v = p.intensity[i] - p.background[i - p.first];
        p.intensity[i] = v < 0.0f ? 0.0f : v;
    }
    // Zeroed because it is now contained in the intensities; a second call then subtracts nothing
    // more.
    std::fill(p.background.begin(), p.background.end(), 0.0f);
    p.back_subtracted = true;
    // Subtraction has lowered the largest intensity, so a normalised pattern must be scaled again.
    if (p.normalised) dataset_normalise(p);
}

// A missing argument means that end of the whole pattern. The indices are not checked here.
void dataset_set_range_indices(DATASET_TYPE& p, std::optional<int> first, std::optional<int> last) {
    p.first = first.value_or(0);
    p.last = last.value_or(dataset_npoints(p) - 1);
    const int m = p.last - p.first + 1;
    // An empty array means there is no curve, so it is not filled up with zeros.
    if (!p.background.empty()) resize_keep(p.background, m);
    if (!p.calc.empty()) resize_keep(p.calc, m);
}

// Picks the points inside lo..hi and keeps all data. The index checks hold i and j within the
// pattern when a limit lies beyond its ends. If no point lies between the limits, i can pass j:
// points 10 and 11 with limits 10.2 and 10.4 give i = 1, j = 0, a length of 0, and background and
// calc become empty.
void dataset_set_range_2theta(DATASET_TYPE& p, float lo, float hi) {
    const int n = dataset_npoints(p);
    if (n == 0) return;
    int i = arrayutil::nearest_index(p.twotheta, lo);
    if (lo > p.twotheta[i] && i < n - 1) ++i;
    int j = arrayutil::nearest_index(p.twotheta, hi);
    if (p.twotheta[j] > hi && j > 0) --j;
    dataset_set_range_indices(p, i, j);
}

void dataset_resize_calc(DATASET_TYPE& p) { resize_keep(p.calc, p.last - p.first + 1); }

// Rebuilds the working angles from the stored ones, so repeated calls do not add up the shifts.
// The two angle-dependent terms are evaluated at the previous working angles, which is why they
// are collected before twotheta_work is overwritten.
void dataset_apply_2theta_corrections(DATASET_TYPE& p) {
    const std::size_t n = p.twotheta.size();
    std::vector<float> t1(p.twotheta_work.size(), 0.0f), t2(p.twotheta_work.size(), 0.0f);
    if (p.correction_mode == 1) {
        for (std::size_t i = 0; i < p.twotheta_work.size(); ++i) {
            t1[i] = p.displacement * numutil::kRadToDeg<float> * std::cos(p.twotheta_work[i] * numutil::kHalfDegToRadShortF);
            t2[i] =
                p.transparency * numutil::kRadToDeg<float> * std::sin(p.twotheta_work[i] * numutil::kDegToRad<float>);
        }
    }
    // Points that had no working angle yet get zero terms and only the zero shift.
    t1.resize(n, 0.0f);
    t2.resize(n, 0.0f);
    p.twotheta_work.resize(n);
    // The zero shift counts twice: 20 degrees with zero_shift 0.01 and no other terms becomes
    // 19.98.
    for (std::size_t i = 0; i < n; ++i)
        p.twotheta_work[i] = p.twotheta[i] - 2.0f * p.zero_shift + t1[i] + t2[i];
}

// The count is held between 0 and the shorter of the two arrays. Differences may be negative;
// nothing is clipped here, unlike in dataset_subtract_background.
void dataset_compute_net(DATASET_TYPE& p, int n) {
    n = std::max(n, 0);
    n = std::min<int>(n, static_cast<int>(std::min(p.intensity.size(), p.background.size())));
    p.net.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p.net[i] = p.intensity[i] - p.background[i];
}

double normalise_factor(std::span<const float> intensity, float target) {
    if (intensity.empty()) return 1.0;
    const float m = *std::max_element(intensity.begin(), intensity.end());
    // Nothing to scale by: an infinite factor would wipe the data.
    return m > 0.0f ? double(target) / double(m) : 1.0;
}

void dataset_normalise(DATASET_TYPE& p, float target) {
    p.normalised = true;
    if (p.intensity.empty()) return;
    const auto [lo, hi] = std::minmax_element(p.intensity.begin(), p.intensity.end());
    const float m = *hi;
    // Written as a negation so that a NaN maximum also leaves the data alone.
    if (!(m > 0.0f)) return;
    const float r = 1.0f / m;
    // Scaled in single precision, but where an intensity times the target, or
    // the reciprocal of the largest, leaves the range of normal floats: then
    // the factor is taken in double precision and applied once.
    const float room = std::numeric_limits<float>::max() / std::fabs(target);
    // The most negative value is tested too, since it could overflow when multiplied by the target
    // just as the largest could.
    if (std::isnormal(r) && m <= room && -*lo <= room) {
        // Multiplying by the target first is what the room test covers. With a largest value of
        // 250 and target 1000, an intensity of 50 becomes 50000 / 250 = 200.
        for (float& v : p.intensity) v = target * v * r;
        return;
    }
    const double factor = double(target) / double(m);
    for (float& v : p.intensity) v = static_cast<float>(double(v) * factor);
}

// The count is tested first, then the first offending intensity is reported. A scale other than 1
// must be the factor for a largest value of 1000, because the message says so.
std::string pattern_bounds_fault(std::size_t n, std::span<const float> intensity, double scale) {
    if (n > kMaxPatternPoints)
        return "The pattern holds " + std::to_string(n) + " points; velmo works with at most " +
               std::to_string(kMaxPatternPoints);
    for (std::size_t i = 0; i < intensity.size(); ++i) {
        // In double precision, so scaling a large float does not overflow: 2e12 with scale 1000 is
        // 2e15 and is reported.
        const double v = double(intensity[i]) * scale;
        // NaN fails this comparison and is therefore reported as out of bounds.
        if (std::fabs(v) <= kMaxPatternIntensity) continue;
        const std::string beyond = ", beyond +-" + numfmt::exp_text(kMaxPatternIntensity, 0);
        const std::string text = scale == 1.0
                                     ? numfmt::short_real(intensity[i]) + beyond
                                     : numfmt::short_real(intensity[i]) + ": with the strongest point at 1000 it is " +
                                           numfmt::short_real(v) + beyond;
        return "The intensity of point " + std::to_string(i + 1) + " of the pattern is " + text;
    }
    return {};
}

// ---------------------------------------------------------------- list

std::vector<DATASET_TYPE>& pattern_list() {
    // Built on first use, so static initialisers elsewhere can call this at any time.
    static std::vector<DATASET_TYPE> list;
    return list;
}

int dataset_size() { return static_cast<int>(pattern_list().size()); }

// Keeps the leading records and adds default ones. Growing the list may move it, which invalidates
// pointers from current_dataset.
void resize_datasets(int n) {
    if (n < 0) return;
    pattern_list().resize(static_cast<std::size_t>(n));
}

void store_dataset(const DATASET_TYPE& p) { pattern_list().push_back(p); }
void store_dataset(DATASET_TYPE&& p) { pattern_list().push_back(std::move(p)); }

void reset_datasets() { pattern_list().clear(); }

// Unlike resize_datasets, a new count discards all the old records. The same count leaves them and
// their contents in place.
void reallocate_datasets(int n) {
    if (n < 0 || n == dataset_size()) return;
    pattern_list().assign(static_cast<std::size_t>(n), DATASET_TYPE{});
}

DATASET_TYPE* current_dataset() { return pattern_list().empty() ? nullptr : &pattern_list().front(); }

int dataset_radiation_type() {
    const DATASET_TYPE* p = current_dataset();
    return p ? p->radtype : elements::kXray;
}

int dataset_wavelength_count() {
    const DATASET_TYPE* p = current_dataset();
    return p ? p->nwave : 1;
}

// The two default lines stand in only when the list is empty; a pattern without wavelengths
// returns an empty vector.
std::vector<float> dataset_wavelengths() {
    const DATASET_TYPE* p = current_dataset();
    if (!p) return {kDefaultWavelength<float>, kDefaultWavelength2};
    return p->wavelength;
}

// Every line, the last included, ends in a newline, which print_pattern_info depends on. Rows are
// 52 characters wide: a 28-character label, a value of 8, 15 blanks and the closing star. A
// pattern of another kind gets the frame without contents.
std::string pattern_info_text(const DATASET_TYPE& p, bool closing_line) {
    const std::string indent(16, ' ');
    const std::string stars(52, '*');
    const std::string empty = "*" + std::string(50, ' ') + "*";
    std::string out = "\n" + indent + stars + "\n";
    auto line = [&](const std::string& s) { out += indent + s + "\n"; };
    if (p.kind == kAbscissaTwoTheta) {
        line("*              Pattern information                 *");
        line(empty);
        const std::string right(15, ' ');
        line("*          2-Theta min    = " + numfmt::fixed_text(p.twotheta_min, 4, 8) + right + "*");
        line("*          2-Theta max    = " + numfmt::fixed_text(p.twotheta_max, 4, 8) + right + "*");
        line("*          Step           = " + numfmt::fixed_text(p.step, 4, 8) + right + "*");
        if (p.nwave == 1 && !p.wavelength.empty()) {
            line("*          Wavelength     = " + numfmt::fixed_text(p.wavelength[0], 6, 10) + std::string(13, ' ') +
                 "*");
        } else if (p.nwave >= 2) {
            // nwave may exceed the stored arrays, so both are checked; a missing ratio prints as
            // 0.
            for (int i = 0; i < p.nwave && i < static_cast<int>(p.wavelength.size()); ++i) {
                const float r = i < static_cast<int>(p.wave_ratio.size()) ? p.wave_ratio[i] : 0.0f;
                line(std::string(i == 0 ? "*          Wavel.,ratio   = " : "*                           ") +
                     numfmt::fixed_text(p.wavelength[i], 6, 10) + numfmt::fixed_text(r, 6, 10) + "   *");
            }
        }
        line("*          Ncounts        = " + numfmt::int_text_width(dataset_npoints(p), 8) + right + "*");
        line(empty);
    }
    if (closing_line) line(stars);
    return out;
}

}  // namespace datasetmod
