/*
 * Two peak scans that differentiate a scaled copy of the pattern with a Savitzky-Golay filter, its
 * half-width being typical_fwhm over the mean point spacing. One turns runs of negative second
 * derivative into peaks and leaves threshold, limit and sorting to peak_search_finish. The other
 * takes downward zero crossings of the first derivative, keeps those with a usable Gaussian width,
 * and applies max_peaks and the sort itself, with no relative threshold. The factor s affects only
 * the copy; new peaks take their intensity from y.
 */
#include "core/pattern/peak_search_variants.hpp"

#include "core/pattern/smoothing.hpp"

#include <algorithm>
#include <cmath>

namespace peakutil {

namespace {

float mean_step(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    float span = 0.0f;
    for (int j = 0; j + 1 < n; ++j) span += x[j + 1] - x[j];
    // Needs at least two points; both scans check n >= 5 first.
    return span / static_cast<float>(n - 1);
}

int first_largest(const std::vector<float>& v, int lo, int hi) {
    int m = lo;
    // The strict comparison keeps the leftmost of equal maxima.
    for (int j = lo + 1; j <= hi; ++j)
        if (v[j] > v[m]) m = j;
    return m;
}

std::vector<float> scaled(const std::vector<float>& y, float s) {
    std::vector<float> ys(y.size());
    for (std::size_t j = 0; j < y.size(); ++j) ys[j] = s * y[j];
    return ys;
}

// Savitzky-Golay derivative of order ld with half-width k; the polynomial
// order is kept at ld or above so that a narrow window stays solvable.
std::vector<float> derivative(const std::vector<float>& ys, int k, int ld, int max_order) {
    // 2k + 1 points fix a polynomial of order 2k at most: with max_order 9, k = 3 gives 6 and k =
    // 8 gives 9.
    const int m = std::max(std::min(2 * k, max_order), ld);
    return datasetmod::savgol_smooth(ys, k, k, ld, m);
}

}  // namespace

void peak_search_second_derivative(peak_search_params& params, const std::vector<float>& x,
                                   const std::vector<float>& y, PeakList& peaks, int& count, float s,
                                   PeakList* unfiltered) {
    const int n = static_cast<int>(x.size());
    count = 0;
    PeakList found;
    if (n >= 5 && y.size() == x.size() && std::isfinite(s) && s > 0.0f) {
        const float h = params.typical_fwhm / mean_step(x);
        // A typical_fwhm of 0.15 on a 0.02 step gives 7.5, rounded to 8.
        int k = std::isfinite(h) ? static_cast<int>(std::lround(h)) : 0;
        k = std::min(k, 100);
        if (k <= 0) k = static_cast<int>(std::ceil(static_cast<float>(k) / 2.0f)) + 1;
        k = std::clamp(k, 1, (n - 1) / 2);  // a window of at least three points, inside the data
        const std::vector<float> ys = scaled(y, s);
        const std::vector<float> D = derivative(ys, k, 2, params.max_poly_order);
        found.reserve(100);
        int last = -1;
        // Stopping at n - 3 keeps a - 1 and b + 1 inside the data.
        const int end = n - 3;
        for (int i = 2; i <= end;) {
            if (!(D[i] < 0.0f)) {
                ++i;
                continue;
            }
            const int a = i;
            while (i + 1 <= end && D[i + 1] < 0.0f) ++i;
            const int b = i++;
            const int m = first_largest(ys, a - 1, b + 1);
            // Runs one point apart share that point: 5..7 and 9..12 both look at 8, and if it is
            // the maximum of both it gives one peak.
            if (m == last) continue;
            last = m;
            // A one-point run has no extent: one step stands in for it.
            found.push_back(scan_peak(x, y, m, b > a ? x[b] - x[a] : x[b + 1] - x[b]));
        }
    }
    count = static_cast<int>(found.size());
    peak_search_finish(params, x, y, found, peaks, count, unfiltered);
}

void peak_search_first_derivative(peak_search_params& params, const std::vector<float>& x,
                                  const std::vector<float>& y, PeakList& peaks, int& count, float s) {
    const int n = static_cast<int>(x.size());
    count = 0;
    peaks.clear();
    if (n < 5 || y.size() != x.size() || !std::isfinite(s) || !(s > 0.0f)) return;
    const float h = params.typical_fwhm / mean_step(x);
    if (!std::isfinite(h)) return;
    const int k = std::clamp(static_cast<int>(std::lround(h)), 1, (n - 1) / 2);
    const std::vector<float> ys = scaled(y, s);
    std::vector<float> D = derivative(ys, k, 1, params.max_poly_order);
    float M = 0.0f;
    for (float d : D) M = std::max(M, std::fabs(d));
    // A flat pattern ends here, before the division by M.
    if (!(M > 0.0f)) return;
    for (float& d : D) d = d * 100.0f / M;
    // k = 10 gives w = 7 and half-widths 4 to 10 below; k under 10 gives 2 to 6.
    const int w = k >= 10 ? static_cast<int>(std::lround(0.7f * static_cast<float>(k))) : 3;

    PeakList found;
    for (int i = 0; i + 1 < n; ++i) {
        // Testing <= 0 on the right counts a crossing that lands exactly on zero, once.
        if (!(D[i] > 0.0f && D[i + 1] <= 0.0f && ys[i] > 0.0f)) continue;
        float f = std::nanf("");
        // The narrowest window with a finite, positive width wins.
        for (int a = std::max(w - 3, 2); a <= w + 3; ++a) {
            float pos = 0, height = 0, fw = 0;
            int flag = 0;
            peak_width_estimate(x, y, i, a, pos, height, fw, flag);
            if (flag == 0 && std::isfinite(fw) && fw > 0.0f) {
                f = fw;
                break;
            }
        }
        if (std::isnan(f)) continue;  // no width: the candidate is dropped
        const int m = peak_local_maximum(ys, std::max(i - w, 0), std::min(i + w, n - 1));
        // A candidate that lands on a peak already placed keeps the first one.
        const bool again = std::any_of(found.begin(), found.end(), [&](const PEAK_TYPE& p) {
            return std::fabs(p.twotheta - x[m]) <= kPeakTolerance;
        });
        if (again) continue;
        found.push_back(scan_peak(x, y, m, f));
    }
    if (params.max_peaks > 0 && static_cast<int>(found.size()) > params.max_peaks) {
        // The resize keeps the front of the list, so this order decides which peaks survive.
        peak_list_sort(found, -2);
        found.resize(static_cast<std::size_t>(params.max_peaks));
    }
    peak_list_sort(found, 1);
    // Read before the move empties found.
    count = static_cast<int>(found.size());
    peaks = std::move(found);
}

}  // namespace peakutil
