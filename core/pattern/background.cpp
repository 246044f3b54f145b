/*
 * Turns an observed pattern into a background curve, one value per point of the active range.
 * dataset_compute_background cuts that range out of the pattern and hands it to
 * compute_background, which picks anchor points from the data and branches on the background type.
 * The function types solve a least-squares problem for coefficients and then evaluate them, so the
 * fit and the evaluation must use the same basis and the same mapping of x. The spline and Bezier
 * types go straight from the anchors to the curve, and the filter works on the intensities without
 * using the anchors. Coefficients outlive a call, and a fit without a solution falls back on them.
 */
#include "core/pattern/background.hpp"

#include <algorithm>
#include <cmath>

#include "core/numerics/chebyshev.hpp"
#include "core/numerics/sort.hpp"
#include "core/numerics/spline.hpp"
#include "core/util/linlsq.hpp"
#include "core/crystal/element_data.hpp"
#include "core/pattern/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/pattern/smoothing.hpp"
#include "core/util/smallmath.hpp"
#include "core/util/listing_warning.hpp"
#include "core/util/units.hpp"
#include "core/numerics/angles.hpp"

namespace datasetmod {

namespace {

// The largest finite float: the starting value of searches for a minimum, and the intensity given
// to the anchor of an empty window.
constexpr float kHuge = 3.4028235e38f;

// Halves round away from zero: 2.5 gives 3.
int nint(float v) { return static_cast<int>(std::lround(v)); }

// Both ends are included: first 2 and last 4 give three values. The indices must lie within v,
// except that last < first gives an empty vector.
std::vector<float> slice(const std::vector<float>& v, int first, int last) {
    if (last < first) return {};
    return std::vector<float>(v.begin() + first, v.begin() + last + 1);
}

}  // namespace

// Builds one row per anchor and one column per basis function, then solves for the n coefficients
// in double precision. Entries of coef past n are left alone.
bool fit_background_function(const background_settings& s, const std::vector<POINT_TYPE>& points, int n,
                             std::vector<float>& coef, float xlo, float xhi, float xmid, bool warn) {
    const int m = static_cast<int>(points.size());
    if (n < 1 || m < 1) return false;
    std::vector<double> y(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) y[i] = points[i].y;
    numutil::MatrixD a(m, n, 0.0);
    if (s.type == kBackChebyshev) {
        const float r = 1.0f / (xhi - xlo);
        for (int i = 0; i < m; ++i) {
            // The constant column is 0.5, not 1, because chebyshev_curve adds half of c[0].
            // Changing one without the other would shift the fitted level.
            a(i, 0) = 0.5;
            // Maps [xlo, xhi] to [-1, 1]: with xlo = 10 and xhi = 90, x = 30 gives 40 / 80 - 1 =
            // -0.5.
            const float u = (2.0f * (points[i].x - xlo)) * r - 1.0f;
            float t0 = 1.0f, t1 = u;
            if (n >= 2) a(i, 1) = t1;
            for (int k = 2; k < n; ++k) {
                // Chebyshev recurrence, T2 = 2u·T1 - T0: u = 0.5 gives 2 · 0.5 · 0.5 - 1 = -0.5.
                const float t2 = 2.0f * u * t1 - t0;
                a(i, k) = t2;
                t0 = t1;
                t1 = t2;
            }
        }
    } else if (s.type == kBackPolynomial) {
        // The powers are taken of x / xmid - 1, which is 0 at the centre and stays small across
        // the range: xmid = 50 and x = 75 give 0.5. eval_function_at must use the same xmid.
        const float r = 1.0f / xmid;
        for (int i = 0; i < m; ++i) {
            a(i, 0) = 1.0;
            const float t = points[i].x * r - 1.0f;
            for (int k = 1; k < n; ++k) a(i, k) = std::pow(t, static_cast<float>(k));
        }
    } else if (s.type == kBackCosine) {
        for (int k = 0; k < n; ++k) {
            // Column k is cos(k·x) with x in degrees: k = 2 at x = 60 gives cos 120° = -0.5.
            // Column 0 is 1 throughout, the constant term.
            const float w = static_cast<float>(k) * numutil::kDegToRadShort<float>;
            for (int i = 0; i < m; ++i) a(i, k) = std::cos(w * points[i].x);
        }
    } else {
        // The other types have no coefficients to fit.
        return false;
    }
    // Solved into a separate vector so that a failed solution cannot touch coef.
    std::vector<double> c(static_cast<std::size_t>(n), 0.0);
    int status = 0;
    linlsq::solve_normal_equations(a, y, c, status);
    if (status != 0) {
        // The previous coefficients stay; the user is told why the curve did not change.
        if (warn)
            fileutil::listing_warning("Warning: the background fit with " + std::to_string(n) +
                                      " coefficients to " + std::to_string(m) +
                                      " anchor points has no solution; the background is unchanged.");
        return false;
    }
    // Only grows the vector: a caller's 36 entries stay 36 when fewer coefficients are fitted.
    if (static_cast<int>(coef.size()) < n) coef.resize(static_cast<std::size_t>(n), 0.0f);
    for (int k = 0; k < n; ++k) coef[k] = static_cast<float>(c[k]);
    return true;
}

namespace {

// Clenshaw's recurrence of numutil::chebev on [-1, 1] at the points u =
// (2·(x - xlo))·r - 1, run over a block of points at a time, coefficient by
// coefficient: each point takes the same steps in the same order as in
// chebev, so every value is chebev's to the last bit.
void chebyshev_curve(const float* x, int count, float xlo, float r, const float* c, int m, float* out) {
    // Without coefficients the curve is zero; c[0] is read below and must exist.
    if (m == 0) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    constexpr int kBlock = 256;
    constexpr float a = -1.0f, b = 1.0f;
    // Fixed buffers for one block; the last block may be shorter, so 600 points run as 256, 256
    // and 88.
    float y[kBlock], y2[kBlock], d[kBlock], dd[kBlock];
    for (int from = 0; from < count; from += kBlock) {
        const int len = std::min(kBlock, count - from);
        const float* xb = x + from;
        for (int i = 0; i < len; ++i) {
            const float u = (2.0f * (xb[i] - xlo)) * r - 1.0f;
            // With a = -1 and b = 1 this comes to u itself: u = 0.5 gives (0 - 1) / (-2) = 0.5.
            y[i] = ((a + b) - 2.0f * u) / (a - b);
            y2[i] = 2.0f * y[i];
            d[i] = 0.0f;
            dd[i] = 0.0f;
        }
        // Runs from the highest coefficient down to c[1]; c[0] enters only in the closing step,
        // halved. For m = 2 the loop leaves d = c[1] and dd = 0, so the result is u·c[1] + c[0] /
        // 2, matching the columns of the fit.
        for (int j = m - 1; j >= 1; --j) {
            const float cj = c[j];
            for (int i = 0; i < len; ++i) {
                // The old d becomes the next dd, so it must be saved before d is overwritten.
                const float sv = d[i];
                d[i] = y2[i] * d[i] - dd[i] + cj;
                dd[i] = sv;
            }
        }
        const float half = 0.5f * c[0];
        for (int i = 0; i < len; ++i) out[from + i] = y[i] * d[i] - dd[i] + half;
    }
}

// The curve at `count` points x of a range whose Chebyshev interval is
// [xlo, xhi] (the first and last 2θ of the whole range).
void eval_function_at(const background_settings& s, float* curve, const float* x, int count, float xlo, float xhi,
                      const float* coef, int n, float xmid) {
    // A type other than these three leaves the curve as it was. The power series reads coef[0] at
    // once, so n must be at least 1.
    if (s.type == kBackChebyshev) {
        chebyshev_curve(x, count, xlo, 1.0f / (xhi - xlo), coef, n, curve);
    } else if (s.type == kBackPolynomial) {
        const float r = 1.0f / xmid;
        for (int i = 0; i < count; ++i) {
            const float t = x[i] * r - 1.0f;
            float v = coef[0];
            for (int k = 1; k < n; ++k) v += coef[k] * std::pow(t, static_cast<float>(k));
            curve[i] = v;
        }
    } else if (s.type == kBackCosine) {
        // The cosine terms are added up one coefficient at a time, so the curve must start from
        // zero.
        std::fill(curve, curve + count, 0.0f);
        for (int k = 0; k < n; ++k) {
            const float w = static_cast<float>(k) * numutil::kDegToRadShort<float>;
            for (int i = 0; i < count; ++i) curve[i] += coef[k] * std::cos(w * x[i]);
        }
    }
}

}  // namespace

// The number of points is the curve's length, so x must hold at least that many. The Chebyshev
// interval is taken from x[0] and x[N - 1]; these must be the xlo and xhi of the fit for the
// coefficients to mean the same curve.
void eval_background_function(const background_settings& s, std::vector<float>& curve, const float* x,
                              const float* coef, int n, float xmid) {
    const int N = static_cast<int>(curve.size());
    if (N == 0) return;
    eval_function_at(s, curve.data(), x, N, x[0], x[N - 1], coef, n, xmid);
}

// ------------------------------------------------------------- anchors

std::vector<POINT_TYPE> select_window_minima(const std::vector<float>& x, const std::vector<float>& y, int c) {
    // Walks through the data in windows of c points and takes the lowest point of each. Every new
    // anchor has a higher index than the one before it, so the list comes out in the order of the
    // data.
    const int n = static_cast<int>(x.size());
    std::vector<POINT_TYPE> anchors;
    int g = -1;   // end of the previous window
    int h = 0;    // index of the previous anchor
    auto firstMin = [&](int lo, int hi) {
        int v = lo;
        float best = kHuge;
        for (int i = lo; i <= hi; ++i)
            if (y[i] < best) {
                best = y[i];
                v = i;
            }
        return v;
    };
    while (g < n - 1) {
        const int lo = g + 1;
        int hi = std::min(n - 1, g + c);
        if (hi < lo) {
            // An empty window (a window below one point) gives the largest value at its start.
            anchors.push_back({x[lo], kHuge});
            g = lo;
            h = lo;
            continue;
        }
        int v = firstMin(lo, hi);
        // A minimum at the edge of a window may only be the flank of a deeper one outside, so the
        // window is centred on it and searched again. With c = 10, a window 10..19, its minimum at
        // 19 and the previous anchor at 4, the new window is 14..23. Starting no earlier than h +
        // 1 keeps the previous anchor from being chosen twice.
        if (v == lo || v == hi) {
            const int start = std::max(v - c / 2, h + 1);
            hi = std::min(n - 1, start + c - 1);
            // A single data point gives start = 1 and hi = 0; taking the smaller of the two keeps
            // the search on that point.
            v = firstMin(std::min(start, hi), hi);
        }
        anchors.push_back({x[v], y[v]});
        // The next window begins after the end of the moved window, not after the planned one.
        g = hi;
        h = v;
    }
    return anchors;
}

// Adds points in the gaps between anchors from..to, taking their intensities from the data, and
// leaves the list sorted by x. `to` must be a valid index, since entry[to] is read.
void refine_background_points(std::vector<POINT_TYPE>& anchors, int from, int to, const std::vector<float>& x,
                              const std::vector<float>& y, float step) {
    // The loop appends to anchors, so the gaps are read from a copy whose indices do not change.
    const std::vector<POINT_TYPE> entry = anchors;
    const float yf = entry[from].y, yt = entry[to].y;
    const float t = 0.4f * std::fabs(yt - yf);
    const float higher = std::max(yf, yt);
    for (int m = from; m < to; ++m) {
        const POINT_TYPE p = entry[m], q = entry[m + 1];
        // One to five points per gap, evenly spaced inside it: a gap from 10 to 12 with step 0.5
        // gets four, at 10.4, 10.8, 11.2 and 11.6.
        int k = nint(std::min(5.0f, (q.x - p.x) / step));
        if (k == 0) k = 1;
        for (int j = 1; j <= k; ++j) {
            const float f = static_cast<float>(j) / static_cast<float>(k + 1);
            const float px = p.x + (q.x - p.x) * f;
            const float yl = p.y + (q.y - p.y) * f;
            const float e = y[arrayutil::nearest_index(x, px)];
            // Drops a point that stands out like a peak: above the line between its neighbours,
            // above both end anchors, and at least t from that line. With ends at 100 and 200, t
            // is 40; where the line is at 195, an intensity of 230 is kept and 250 is dropped.
            if (yl - e > 0.0f || e <= higher || std::fabs(yl - e) < t) anchors.push_back({px, e});
        }
    }
    // The new points were appended at the back. Sorting restores the order in x, on which
    // select_background_points relies when it counts gaps from the end of the list.
    std::vector<float> keys(anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) keys[i] = anchors[i].x;
    std::vector<int> idx(anchors.size());
    numutil::indexx_sp(keys, idx);
    std::vector<POINT_TYPE> sorted;
    sorted.reserve(anchors.size());
    for (int i : idx) sorted.push_back(anchors[i]);
    anchors = std::move(sorted);
}

std::vector<POINT_TYPE> select_background_points(const std::vector<float>& x_given, const std::vector<float>& y_given,
                                                 float lambda) {
    // A row given twice (the same 2theta and count as the row before it)
    // is one point: it would shift every window after it by one point.
    std::vector<float> x_once, y_once;
    bool repeated = false;
    for (std::size_t i = 1; i < x_given.size() && !repeated; ++i)
        repeated = x_given[i] == x_given[i - 1] && y_given[i] == y_given[i - 1];
    if (repeated) {
        x_once.reserve(x_given.size());
        y_once.reserve(x_given.size());
        for (std::size_t i = 0; i < x_given.size(); ++i)
            if (i == 0 || x_given[i] != x_given[i - 1] || y_given[i] != y_given[i - 1]) {
                x_once.push_back(x_given[i]);
                y_once.push_back(y_given[i]);
            }
    }
    // The copies are filled only when a row is repeated; otherwise the given vectors are used
    // directly.
    const std::vector<float>& x = repeated ? x_once : x_given;
    const std::vector<float>& y = repeated ? y_once : y_given;
    const int n = static_cast<int>(x.size());
    if (n < 2) {
        std::vector<POINT_TYPE> one;
        if (n == 1) one.push_back({x[0], y[0]});
        return one;
    }
    const float w = diffgeom::width_d_to_2theta(2.0f, elements::kCuKalpha1<float>, lambda, 4.0f);
    float span = 0.0f;
    for (int i = 0; i + 1 < n; ++i) span += x[i + 1] - x[i];
    // Turns the window width into a number of points through the mean step: a width of 2 over 2001
    // points spanning 40 gives 2 · 2000 / 40 = 100. Below 1, select_window_minima would return
    // empty windows at the largest float value.
    const int c = std::max(1, nint(w * static_cast<float>(n - 1) / span));
    std::vector<POINT_TYPE> anchors = select_window_minima(x, y, c);
    // The window minima need not include the ends of the data, so both are added to make the
    // anchors span the whole range.
    if (anchors.front().x != x.front()) anchors.insert(anchors.begin(), {x.front(), y.front()});
    if (anchors.back().x != x.back()) anchors.push_back({x.back(), y.back()});
    // Refines the first two gaps, which needs three anchors.
    if (anchors.size() >= 3) refine_background_points(anchors, 0, 2, x, y, 0.5f);
    const int k = static_cast<int>(anchors.size());
    // Refines the last three gaps. k is counted after the front was refined, because that call may
    // have lengthened the list.
    if (k >= 9) refine_background_points(anchors, k - 4, k - 1, x, y, 0.5f);
    return anchors;
}

void automatic_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                          background_settings& s, const std::vector<POINT_TYPE>& anchors, float centre,
                          std::vector<float>& coef) {
    const int n = static_cast<int>(x.size());
    if (n == 0) return;
    int N = (s.type == kBackPolynomial || s.type == kBackCosine) ? 8 : 20;
    // Keeps the coefficients fewer than the anchors once there are several: 10 anchors allow 7. No
    // anchors give N = 0, and no trial is made.
    N = std::min(N, nint(0.7f * static_cast<float>(anchors.size())));
    // Flags rather than a list, so that a point near two anchors is counted once. Each anchor
    // marks up to three points on either side of its nearest data point.
    std::vector<char> chosen(static_cast<std::size_t>(n), 0);
    for (const auto& a : anchors) {
        const int u = arrayutil::nearest_index(x, a.x);  // from 0: the first three points contribute nothing
        if (u <= 2) continue;
        for (int j = u - 3; j <= std::min(u + 3, n - 1); ++j) chosen[j] = 1;
    }
    // A trial is judged at the chosen points alone: its curve is evaluated
    // there, with the whole range's interval, and nowhere else.
    std::vector<float> cx, cy;
    for (int i = 0; i < n; ++i)
        if (chosen[i]) {
            cx.push_back(x[i]);
            cy.push_back(y[i]);
        }
    const int nc = static_cast<int>(cx.size());
    float best = kHuge;
    // Room for 36 coefficients, though at most 20 are tried; each successful fit overwrites the
    // first k.
    std::vector<float> trial(36, 0.0f), tcurve(cx.size());
    bool solved = false;
    const bool over_range = n == static_cast<int>(curve.size());
    for (int k = 1; k <= N; ++k) {
        // Trials fail silently; a single warning follows the loop if none had a solution.
        if (!fit_background_function(s, anchors, k, trial, x.front(), x.back(), centre, false)) continue;
        solved = true;
        float dev = 0.0f, sum = 0.0f;
        if (over_range) {
            eval_function_at(s, tcurve.data(), cx.data(), nc, x.front(), x.back(), trial.data(), k, centre);
            for (int i = 0; i < nc; ++i) {
                dev += std::fabs(cy[i] - tcurve[i]);
                sum += cy[i];
            }
        } else {
            // A curve of another length than the range maps the trial over
            // the curve's own first and last 2θ: evaluated as it stands.
            std::vector<float> whole(curve.size());
            eval_background_function(s, whole, x.data(), trial.data(), k, centre);
            for (int i = 0; i < n && i < static_cast<int>(whole.size()); ++i)
                if (chosen[i]) {
                    dev += std::fabs(y[i] - whole[i]);
                    sum += y[i];
                }
        }
        // The summed deviation in percent of the summed intensity: 5 against 200 gives 2.5. The
        // strict comparison below lets the smaller number of coefficients win a tie.
        const float r = 100.0f * dev / sum;
        if (r < best) {
            s.ncoef = k;
            // coef must already hold k entries; compute_background makes it at least 36 long.
            std::copy_n(trial.begin(), k, coef.begin());
            best = r;
        }
    }
    if (N >= 1 && !solved)
        fileutil::listing_warning("Warning: no automatic background fit to " + std::to_string(anchors.size()) +
                                  " anchor points has a solution; the background is unchanged.");
    // Draws the winning trial, since trial curves were not kept. If no trial won, this uses the
    // count and coefficients present on entry.
    eval_background_function(s, curve, x.data(), coef.data(), std::clamp(s.ncoef, 1, 36), centre);
}

// ------------------------------------------------------ curves without coefficients

void spline_background(const std::vector<float>& x, const std::vector<POINT_TYPE>& anchors,
                       std::vector<float>& curve) {
    std::vector<float> ax, ay;
    for (const auto& a : anchors) {
        ax.push_back(a.x);
        ay.push_back(a.y);
    }
    // The spline's table is prepared once for all anchors and then read for each x.
    std::vector<float> y2(ax.size());
    numutil::spline(ax, ay, 0.0f, 0.0f, y2);
    for (std::size_t i = 0; i < x.size() && i < curve.size(); ++i) curve[i] = numutil::splint(ax, ay, y2, x[i]);
}

void bezier_background(const std::vector<float>& x, const std::vector<POINT_TYPE>& anchors,
                       std::vector<float>& curve) {
    const int M = static_cast<int>(anchors.size());
    if (M < 2) {
        // One anchor gives no curve to follow: a level line at its intensity.
        std::fill(curve.begin(), curve.end(), M == 1 ? anchors[0].y : 0.0f);
        return;
    }
    std::vector<smallmath::PointD> p(static_cast<std::size_t>(M));
    for (int i = 0; i < M; ++i) p[i] = {anchors[i].x, anchors[i].y};
    // The Bezier curve gives x and y as functions of a parameter, not y at a wanted x. It is
    // therefore sampled at 50 points per anchor, with the parameter running from 0 to 1 inclusive,
    // and the samples serve as a table.
    const int S = 50 * M;
    std::vector<smallmath::PointD> sample(static_cast<std::size_t>(S));
    std::vector<float> sx(static_cast<std::size_t>(S));
    for (int j = 0; j < S; ++j) {
        sample[j] = smallmath::bezier_point(p, static_cast<double>(j) / static_cast<double>(S - 1));
        sx[j] = static_cast<float>(sample[j].x);
    }
    for (std::size_t i = 0; i < x.size() && i < curve.size(); ++i) {
        int k = numutil::table_bisect(sx, x[i]);  // from 0: -1 below the samples, S-1 above
        // k and k + 1 must both be samples. An x outside the table is extended from the first or
        // last pair.
        k = std::clamp(k, 0, S - 2);
        const double xi = x[i];
        const auto& a = sample[k];
        const auto& b = sample[k + 1];
        // Straight line between two samples: (10, 100) and (10.2, 110) give 102.5 at x = 10.05.
        curve[i] = static_cast<float>(((b.x - xi) * a.y + (xi - a.x) * b.y) / (b.x - a.x));
    }
}

void filter_background_range(std::vector<float>& curve, int i1, int i2, int iterations, int half_window) {
    if (iterations <= 0 || i2 < i1) return;
    // Works on a copy of the range, so values outside it do not enter the running mean.
    std::vector<float> a(curve.begin() + i1, curve.begin() + i2 + 1);
    for (int it = 0; it < iterations; ++it) {
        // The mean is taken of the whole previous pass before any value changes. Taking the
        // smaller of the two means no value can rise: a 50 whose mean is 23 drops to 23, while a
        // 10 whose mean is 23 stays.
        const std::vector<float> s = running_mean_smooth(a, half_window);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::min(a[i], s[i]);
    }
    std::copy(a.begin(), a.end(), curve.begin() + i1);
}

void filter_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                       int iterations, int half_window, float range_min, float range_max) {
    const int i1 = arrayutil::nearest_index(x, range_min), i2 = arrayutil::nearest_index(x, range_max);
    // Outside the range there is no background: nothing undefined is
    // drawn or subtracted there.
    std::fill(curve.begin(), curve.end(), 0.0f);
    if (i2 < i1) return;
    for (int i = i1; i <= i2; ++i) curve[i] = y[i];
    const auto [mn, mx] = std::minmax_element(y.begin() + i1, y.begin() + i2 + 1);
    // Cuts high peaks to halfway between the lowest and highest intensity before the erosion: with
    // 100 and 900, a peak of 900 starts from 500. With no iterations, this capped data is the
    // result.
    const float level = (*mn + *mx) / 2.0f;
    for (int i = i1; i <= i2; ++i) curve[i] = std::min(curve[i], level);
    filter_background_range(curve, i1, i2, iterations, half_window);
}

void compute_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                        std::vector<POINT_TYPE>& anchors, std::vector<float>& coef, float& centre,
                        background_settings& s, float lambda) {
    // Comes before the test for empty data, so that anchors of an earlier pattern do not remain.
    anchors = select_background_points(x, y, lambda);
    if (x.empty()) return;
    centre = (x.front() + x.back()) / 2.0f;
    // Both function branches may evaluate up to 36 coefficients.
    if (coef.size() < 36) coef.resize(36, 0.0f);
    switch (s.type) {
    case kBackChebyshev:
    case kBackPolynomial:
    case kBackCosine:
        if (s.automatic) {
            automatic_background(x, y, curve, s, anchors, centre, coef);
        } else {
            const int n = std::clamp(s.ncoef, 1, 36);
            // When this fit has no solution, the next line draws the curve from the coefficients
            // already in coef.
            fit_background_function(s, anchors, n, coef, x.front(), x.back(), centre);
            eval_background_function(s, curve, x.data(), coef.data(), n, centre);
        }
        break;
    case kBackSpline: spline_background(x, anchors, curve); break;
    case kBackBezier: bezier_background(x, anchors, curve); break;
    case kBackFilter:
        filter_background(x, y, curve, s.iterations, s.half_window, s.range_min, s.range_max);
        break;
    case kBackNone: std::fill(curve.begin(), curve.end(), 0.0f); break;
    default: break;
    }
}

void dataset_compute_background(DATASET_TYPE& p) {
    // resize keeps coefficients from an earlier call, which a failed fit falls back on, while the
    // codes and auxiliary values are reset.
    p.background_coef.resize(36, 0.0f);
    p.background_codes.assign(36, 0);
    p.background_aux.assign(36, 0.0f);
    // first and last are both included: 100 to 199 gives 100 points, and last < first gives none,
    // as in slice. Element i of the background belongs to point first + i of the pattern.
    const int m = std::max(p.last - p.first + 1, 0);
    p.background.resize(static_cast<std::size_t>(m), 0.0f);
    const std::vector<float> x = slice(p.twotheta_work, p.first, p.last);
    const std::vector<float> y = slice(p.intensity, p.first, p.last);
    const float lambda = primary_wavelength(p.wavelength);
    compute_background(x, y, p.background, p.anchor_points, p.background_coef, p.background_centre,
                       p.background_settings, lambda);
}

}  // namespace datasetmod
