/*
 * Smooths an intensity array by Savitzky-Golay or running mean, and finds peaks where a smoothed
 * first derivative falls through zero. Smoothing proper fits a narrower window near the ends,
 * while a derivative keeps one set of weights and repeats the end values, so the two take separate
 * paths. The derivative path writes to absolute indices and leaves its input alone, so disjoint
 * ranges can share one output array. A dataset's preview is held apart from its intensities until
 * it is committed.
 */
#include "core/pattern/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/numerics/float_lanes.hpp"
#include "core/numerics/lu.hpp"

namespace datasetmod {

namespace {

// Weights by offset: w[k + l] for offsets -l..r.
std::vector<float> weights(int l, int r, int ld, int m) {
    const int np = l + r + 1;
    std::vector<float> c(static_cast<std::size_t>(np));
    // savgol returns the weights in wrap-around order: the centre first, then the left offsets
    // outwards, with the right offsets counted back from the end. For l = r = 2, c[0], c[1], c[2],
    // c[4], c[3] go to w[2], w[1], w[0], w[3], w[4].
    numutil::savgol(c, l, r, ld, m);
    std::vector<float> w(static_cast<std::size_t>(np));
    w[l] = c[0];
    for (int j = 1; j <= l; ++j) w[l - j] = c[j];
    for (int j = 1; j <= r; ++j) w[l + j] = c[np - j];
    return w;
}

using numutil::f4;
using numutil::load4;
using numutil::splat4;

// No bounds are checked here: the caller picks l and the weights so that i - l to i - l + w.size()
// - 1 lies inside the array.
float apply(const std::vector<float>& in, const std::vector<float>& w, int i, int l) {
    float s = 0.0f;
    for (std::size_t k = 0; k < w.size(); ++k) s += w[k] * in[i - l + static_cast<int>(k)];
    return s;
}

}  // namespace

SavgolDerivative::SavgolDerivative(int nl, int nr, int ld, int m) : nl_(nl), nr_(nr), w_(weights(nl, nr, ld, m)) {}

void SavgolDerivative::apply(const std::vector<float>& in, float* out, int first, int last) const {
    const int n = static_cast<int>(in.size());
    const int nl = nl_, nr = nr_;
    const float* w = w_.data();
    const std::size_t taps = w_.size();
    // Past either end the window repeats the end point.
    auto clamped = [&](int i) {
        float s = 0.0f;
        for (int k = -nl; k <= nr; ++k) {
            const int j = std::clamp(i + k, 0, n - 1);
            s += w[k + nl] * in[j];
        }
        return s;
    };
    // Points whose window lies inside: sixteen, then four at a time, each
    // sum taken in the same order of offsets as one at a time (the four
    // sums of sixteen points are independent, so they overlap in the
    // processor instead of waiting on each other).
    const int inFirst = std::clamp(nl, first, last), inLast = std::clamp(n - nr, inFirst, last);
    // With n = 100, nl = nr = 5 and the whole range asked for, 0-4 are clamped, 5-94 are interior
    // and 95-99 are clamped. In an array shorter than the window the interior is empty and every
    // point is clamped.
    int i = first;
    for (; i < inFirst; ++i) out[i] = clamped(i);
    // The furthest value read is in[i + 15 + nr], which i + 16 <= inLast <= n - nr keeps inside
    // the array.
    for (; i + 16 <= inLast; i += 16) {
        const float* p = in.data() + (i - nl);
        f4 s0 = splat4(0.0f), s1 = s0, s2 = s0, s3 = s0;
        for (std::size_t k = 0; k < taps; ++k) {
            const float wk = w[k];
            s0 += wk * load4(p + k);
            s1 += wk * load4(p + k + 4);
            s2 += wk * load4(p + k + 8);
            s3 += wk * load4(p + k + 12);
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 4, &s1, sizeof s1);
        std::memcpy(out + i + 8, &s2, sizeof s2);
        std::memcpy(out + i + 12, &s3, sizeof s3);
    }
    for (; i + 4 <= inLast; i += 4) {
        const float* p = in.data() + (i - nl);
        f4 s = splat4(0.0f);
        for (std::size_t k = 0; k < taps; ++k) s += w[k] * load4(p + k);
        std::memcpy(out + i, &s, sizeof s);
    }
    // Takes the up to three interior points left over as well as the right end; clamping changes
    // no index for the former.
    for (; i < last; ++i) out[i] = clamped(i);
}

std::vector<float> savgol_smooth(const std::vector<float>& in, int nl, int nr, int ld, int m) {
    const int n = static_cast<int>(in.size());
    std::vector<float> out(in.size(), 0.0f);
    if (n == 0) return out;
    if (ld > 0) {
        SavgolDerivative(nl, nr, ld, m).apply(in, out.data(), 0, n);
        return out;
    }
    if (n <= nl + nr) return in;  // no interior window fits
    out[0] = in[0];
    out[n - 1] = in[n - 1];
    for (int i = 1; i < nl; ++i) {  // left end: the window reaches before the first point
        const int l = i;
        // A degree m fit needs at least m + 1 points, and this window has l + nr + 1. With nr = 2
        // and m = 4, point 1 has only four, so it is copied.
        out[i] = (l + nr < m) ? in[i] : apply(in, weights(l, nr, 0, m), i, l);
    }
    const std::vector<float> w = weights(nl, nr, 0, m);
    for (int i = nl; i < n - nr; ++i) out[i] = apply(in, w, i, nl);
    for (int i = std::max(n - nr, 1); i < n - 1; ++i) {
        const int r = n - 1 - i;
        out[i] = (nl + r < m) ? in[i] : apply(in, weights(nl, r, 0, m), i, nl);
    }
    return out;
}

std::vector<float> running_mean_smooth(const std::vector<float>& in, int h) {
    const int n = static_cast<int>(in.size());
    if (n < 2 * h + 1 || h < 1) return in;
    std::vector<float> out(in.size());
    out[0] = in[0];
    out[n - 1] = in[n - 1];
    for (int i = 1; i < h; ++i) {  // 3, 5, 7, ... points
        float s = 0.0f;
        // The window is as wide as the left side allows: i = 2 averages in[0] to in[4].
        for (int j = 0; j <= 2 * i; ++j) s += in[j];
        out[i] = s / static_cast<float>(2 * i + 1);
    }
    const float inv = 1.0f / static_cast<float>(2 * h + 1);
    for (int i = h; i < n - h; ++i) {
        float s = 0.0f;
        for (int j = i - h; j <= i + h; ++j) s += in[j];
        out[i] = s * inv;
    }
    for (int i = n - h; i < n - 1; ++i) {
        float s = 0.0f;
        // Mirrors the left end: for n = 10 and i = 8 the sum runs over 7 to 9 and is divided by 3.
        for (int j = 2 * i - (n - 1); j < n; ++j) s += in[j];
        out[i] = s / static_cast<float>(2 * (n - 1 - i) + 1);
    }
    return out;
}

std::vector<float> smooth_array(const std::vector<float>& in, const smoothing_settings& s) {
    if (s.method == kSmoothSavitzkyGolay) return savgol_smooth(in, s.sg_points, s.sg_points, 0, s.order);
    if (s.method == kSmoothRunningMean) return running_mean_smooth(in, s.mean_points);
    return in;
}

std::vector<POINT_TYPE> find_derivative_maxima(const std::vector<float>& x, const std::vector<float>& y, int h) {
    std::vector<POINT_TYPE> out;
    const int n = static_cast<int>(y.size());
    if (n <= 1) return out;
    const std::vector<float> d = savgol_smooth(y, h, h, 1, 2);
    // lround takes halves away from zero, so h = 5 searches 3 points either side and h = 4
    // searches 2.
    const int s = static_cast<int>(std::lround(static_cast<float>(h) / 2.0f));
    int last = -1;
    for (int j = 1; j < n; ++j) {
        if (!(d[j - 1] > 0.0f && d[j] < 0.0f)) continue;
        const int lo = std::max(j - s, 0), hi = std::min(j + s, n - 1);
        int b = lo;
        for (int i = lo; i <= hi; ++i)
            if (y[i] > y[b]) b = i;
        // Both ends of the search range only move right, and ties keep the leftmost point, so b
        // never goes back and comparing with the last one is enough to drop repeats.
        if (b != last) out.push_back({x[b], y[b]});
        last = b;
    }
    return out;
}

void dataset_smooth(DATASET_TYPE& p) { p.smoothed = smooth_array(p.intensity, p.smoothing); }

void dataset_commit_smoothing(DATASET_TYPE& p) {
    // Without a preview the intensities stay as they are, so a second commit does nothing.
    if (p.smoothed.empty()) return;
    p.intensity = p.smoothed;
    p.smoothed.clear();
}

}  // namespace datasetmod
