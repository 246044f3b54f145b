/*
 * Keeps peak lists in 2θ order and measures single peaks against a pattern. Measurements turn a 2θ
 * into the index of the nearest pattern point and read y there, less the background when one is
 * given. Sorted inserts and replacements go through the nearest-peak search, so they rely on a
 * list already in ascending 2θ. Bulk deletion takes two steps: peaks are first flagged with
 * kDeleteMark, then packed out together. The current list, the unfiltered list and its presence
 * flag are shared by the whole process.
 */
#include "core/pattern/peaks.hpp"

#include <algorithm>
#include <cmath>

#include "core/pattern/geometry.hpp"
#include "core/numerics/sort.hpp"
#include "core/util/arrayutil.hpp"

namespace peakutil {

namespace {

bool& unfiltered_flag() {
    static bool present = false;
    return present;
}

// Trapezoid rule over points i to j, both included, for uneven spacing too: x = 10, 10.5, 11 with
// s = 2, 4, 2 sums to 6 and returns 3. The half is applied once at the end. A single point returns
// its own value.
float trapezoid(const std::vector<float>& x, const std::vector<float>& s, int i, int j) {
    if (i == j) return s[i];
    if (i > j) return 0.0f;
    float sum = 0.0f;
    for (int k = i; k < j; ++k) sum += (x[k + 1] - x[k]) * (s[k] + s[k + 1]);
    return 0.5f * sum;
}

}  // namespace

PeakList& current_peak_list() {
    static PeakList list;
    return list;
}

// Filling or clearing this list does not touch the presence flag; whoever changes the list must
// also call set_unfiltered_present.
PeakList& unfiltered_peak_list() {
    static PeakList list;
    return list;
}

bool unfiltered_present() { return unfiltered_flag(); }
void set_unfiltered_present(bool present) { unfiltered_flag() = present; }

// Takes two FWHM to each side: a peak at 30 with FWHM 0.2 covers the points nearest to 29.6 and
// 30.4, and both indices belong to the range.
void peak_point_range(const PEAK_TYPE& p, const std::vector<float>& x, int& first, int& last) {
    first = arrayutil::nearest_index(x, p.twotheta - 2.0f * p.fwhm);
    last = arrayutil::nearest_index(x, p.twotheta + 2.0f * p.fwhm);
}

float pattern_value_at(float value, const std::vector<float>& x, const std::vector<float>& y,
                       const std::vector<float>* background) {
    const int j = arrayutil::nearest_index(x, value);
    float v = y[j];
    // A background shorter than the pattern is allowed; points past its end keep their raw y.
    if (background && j < static_cast<int>(background->size())) v -= (*background)[j];
    return v;
}

void peak_intensity_from_pattern(PEAK_TYPE& p, const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<float>* background) {
    p.intensity = pattern_value_at(p.twotheta, x, y, background);
}

void peak_area_from_pattern(PEAK_TYPE& p, const std::vector<float>& x, const std::vector<float>& y,
                            const std::vector<float>* background) {
    int first = 0, last = 0;
    peak_point_range(p, x, first, last);
    // Full length, so that the pattern's indices also hold for s; only the peak's own range is
    // filled and integrated.
    std::vector<float> s(y.size(), 0.0f);
    for (int i = first; i <= last; ++i) {
        s[i] = y[i];
        if (background && i < static_cast<int>(background->size())) s[i] -= (*background)[i];
    }
    p.area = trapezoid(x, s, first, last);
}

float peak_dspacing_update(PEAK_TYPE& p, float wavelength) {
    p.dspacing = diffgeom::d_from_2theta(p.twotheta, wavelength);
    return p.dspacing;
}

// Changes both fields together; writing twotheta alone would leave the old d-spacing in the peak.
void peak_set_position(PEAK_TYPE& p, float twotheta, float wavelength) {
    p.twotheta = twotheta;
    peak_dspacing_update(p, wavelength);
}

int peak_list_nearest(const PeakList& list, float value) {
    std::vector<float> x(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) x[i] = list[i].twotheta;
    return arrayutil::nearest_index(x, value);
}

// Mode 1 appends, mode 2 inserts by 2θ, and another mode leaves a non-empty list unchanged. An
// empty list takes the peak whatever the mode, which also keeps the nearest search off an empty
// list.
void peak_list_insert(PeakList& list, const PEAK_TYPE& peak, int mode) {
    if (list.empty()) {
        list.push_back(peak);
        return;
    }
    if (mode == 1) {
        list.push_back(peak);
    } else if (mode == 2) {
        int j = peak_list_nearest(list, peak.twotheta);
        // The nearest peak may lie on either side. With 10, 20, 30 in the list, 22 finds 20 and
        // steps on to index 2, while 28 finds 30 and stays at 2.
        if (peak.twotheta > list[j].twotheta) ++j;
        list.insert(list.begin() + j, peak);
    }
}

// `to` is a slot counted before the removal, and n means the end. Moving 1 to 3 erases row 1,
// lowers the slot to 2 and so puts the peak just before the old row 3.
void peak_list_move(PeakList& list, int from, int to) {
    const int n = static_cast<int>(list.size());
    if (from == to || from < 0 || from >= n || to < 0 || to > n) return;
    const PEAK_TYPE p = list[from];
    list.erase(list.begin() + from);
    if (to > from) --to;
    list.insert(list.begin() + to, p);
}

void peak_list_replace_sorted(PeakList& list, const PEAK_TYPE& peak, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    int t = peak_list_nearest(list, peak.twotheta);
    if (peak.twotheta > list[t].twotheta) ++t;
    list[index] = peak;
    // Slots index and index + 1 both border the replaced peak itself, so the order already holds
    // and nothing moves.
    if (t == index || t == index + 1) return;
    peak_list_move(list, index, t);
}

void peak_list_delete_at(PeakList& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + index);
}

void peak_list_delete_near(PeakList& list, float value) {
    if (list.empty()) return;
    const int j = peak_list_nearest(list, value);
    if (std::fabs(list[j].twotheta - value) <= kPeakTolerance) list.erase(list.begin() + j);
}

void peak_list_delete_rows(PeakList& list, const std::vector<int>& rows) {
    if (list.empty() || rows.empty()) return;
    // Rows are marked before anything is erased, so the given indices stay valid and may come in
    // any order or repeat.
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(list.size())) list[r].flag = kDeleteMark;
    peak_list_pack(list);
}

// Only sets the flag; peaks leave the list on a later peak_list_pack, and only if mark is
// kDeleteMark. Peaks exactly on low or high are hit in both modes.
void peak_list_cut_range(PeakList& list, float low, float high, int mark, bool outside) {
    if (low > high) return;
    for (auto& p : list) {
        const bool hit = outside ? (p.twotheta <= low || p.twotheta >= high)
                                 : (low <= p.twotheta && p.twotheta <= high);
        if (hit) p.flag = mark;
    }
}

void peak_list_pack(PeakList& list) {
    std::erase_if(list, [](const PEAK_TYPE& p) { return p.flag == kDeleteMark; });
}

// Each peak is compared with its original left neighbour, even one already marked, so a chain
// collapses to its first peak: 10, 10.1, 10.2 with tolerance 0.15 leaves 10.
void peak_list_merge_close(PeakList& list, float tolerance) {
    std::vector<float> pos(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) pos[i] = list[i].twotheta;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (std::fabs(pos[i] - pos[i - 1]) <= tolerance) list[i].flag = kDeleteMark;
    peak_list_pack(list);
}

// Keeps peaks whose height (key 1) or height over FWHM (key 2) reaches the fraction of the list's
// largest. Heights 200, 30, 10 with 0.1 give ratios 1, 0.15, 0.05, so two stay and count is 2.
// Another key leaves list and count alone.
void peak_list_threshold(PeakList& list, float fraction, int& count, int key) {
    if (key != 1 && key != 2) return;
    if (list.empty()) {
        count = 0;
        return;
    }
    float m = -3.4028235e38f;
    for (const auto& p : list) m = std::max(m, key == 1 ? p.intensity : p.intensity / p.fwhm);
    PeakList kept;
    for (const auto& p : list) {
        const bool pass = key == 1 ? p.intensity * (1.0f / m) >= fraction
                                   : p.intensity / (m * p.fwhm) >= fraction;
        if (pass) kept.push_back(p);
    }
    count = static_cast<int>(kept.size());
    if (kept.size() != list.size()) list = std::move(kept);
}

// Keys 1, 2 and 3 sort by 2θ, height and height over FWHM; a negative key reverses the order.
// After any key but 1, sort by 2θ again before using the position-based operations.
void peak_list_sort(PeakList& list, int key) {
    const int k = std::abs(key);
    if (k < 1 || k > 3) return;
    auto value = [k](const PEAK_TYPE& p) {
        return k == 1 ? p.twotheta : k == 2 ? p.intensity : p.intensity / p.fwhm;
    };
    std::vector<float> keys(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys[i] = value(list[i]);
    std::vector<int> idx(list.size());
    numutil::indexx_sp(keys, idx);
    if (key < 0) std::reverse(idx.begin(), idx.end());
    PeakList sorted;
    sorted.reserve(list.size());
    for (int i : idx) sorted.push_back(list[i]);
    list = std::move(sorted);
}

bool peak_twotheta_equals(float value, const PEAK_TYPE& peak) {
    return std::fabs(value - peak.twotheta) <= kPeakTolerance;
}

bool peak_list_find_twotheta(const PeakList& list, float value) {
    return std::any_of(list.begin(), list.end(), [&](const PEAK_TYPE& p) { return peak_twotheta_equals(value, p); });
}

bool peak_dspacing_equals(const PEAK_TYPE& a, const PEAK_TYPE& b) {
    return std::fabs(a.dspacing - b.dspacing) <= kPeakTolerance;
}

// Between two peaks gives the mean of their widths, beyond either end the end peak's own width.
// With widths 0.1 at 20 and 0.3 at 30, the value 24 gives 0.2 and 35 gives 0.3.
float peak_list_fwhm_at(const PeakList& list, float value) {
    const int n = static_cast<int>(list.size());
    if (n == 0) return 0.2f;
    if (n == 1) return list[0].fwhm;
    const int j = peak_list_nearest(list, value);
    if (j == 0) return list[0].twotheta > value ? list[0].fwhm : (list[0].fwhm + list[1].fwhm) / 2.0f;
    if (j == n - 1)
        return list[j].twotheta > value ? (list[j].fwhm + list[j - 1].fwhm) / 2.0f : list[j].fwhm;
    const int k = value < list[j].twotheta ? j - 1 : j + 1;
    return (list[j].fwhm + list[k].fwhm) / 2.0f;
}

double automatic_twotheta_tolerance(const PeakList& list) {
    if (list.empty()) return 0.5;
    float sum = 0.0f;
    for (const auto& p : list) sum += p.fwhm;
    // Widths 0.2 and 0.3 have the mean 0.25 and give 0.325; the 0.5 cap takes over from a mean of
    // about 0.385.
    const float t = 1.3f * (sum / static_cast<float>(list.size()));
    return static_cast<double>(std::min(0.5f, t));
}

}  // namespace peakutil
