#include "core/pattern/peak_search.hpp"

#include <algorithm>
#include <cmath>
#include <bit>
#include <exception>
#include <limits>
#include <span>
#include <utility>

#include "core/numerics/float_lanes.hpp"
#include "core/numerics/svd.hpp"
#include "core/util/linlsq.hpp"
#include "core/util/work_threads.hpp"
#include "core/crystal/element_data.hpp"
#include "core/pattern/geometry.hpp"
#include "core/util/arrayutil.hpp"
#include "core/pattern/smoothing.hpp"

namespace peakutil {

namespace {

bool is_nan(float v) { return std::isnan(v); }

using numutil::f4;
using numutil::i4;
using numutil::load4;
using numutil::splat4;

// The largest (or smallest) number of v[lo..hi], eight values at a time in
// two runs of four (the largest of numbers does not depend on their order,
// and a value that is not a number is never larger or smaller); none when
// there is no number.
template <bool Largest>
float extreme_number(const float* p, int lo, int hi, bool& none) {
    const float start = Largest ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    f4 most[2] = {splat4(start), splat4(start)};
    i4 numbers = {0, 0, 0, 0};
    int j = lo;
    for (; j + 8 <= hi + 1; j += 8)
        for (int r = 0; r < 2; ++r) {
            const f4 vj = load4(p + j + 4 * r);
            const i4 better = Largest ? vj > most[r] : vj < most[r];
            most[r] = std::bit_cast<f4>((std::bit_cast<i4>(vj) & better) | (std::bit_cast<i4>(most[r]) & ~better));
            numbers |= vj == vj;
        }
    float best = start;
    bool number = false;
    for (int k = 0; k < 8; ++k) {
        const float mk = most[k / 4][k % 4];
        best = (Largest ? mk > best : mk < best) ? mk : best;
        number = number || numbers[k % 4] != 0;
    }
    for (; j <= hi; ++j) {
        best = (Largest ? p[j] > best : p[j] < best) ? p[j] : best;
        number = number || !is_nan(p[j]);
    }
    none = !number;
    return best;
}

// The first place from lo on that holds a value equal to `value`, which one
// of v[lo..hi] is.
int first_place_of(const float* p, int lo, int hi, float value) {
    int j = lo;
    const f4 target = splat4(value);
    for (; j + 4 <= hi + 1; j += 4) {
        const i4 equal = load4(p + j) == target;
        if ((equal[0] | equal[1] | equal[2] | equal[3]) != 0) break;
    }
    while (!(p[j] == value)) ++j;
    return j;
}

// First position of the largest value of v[lo..hi] that is a number; lo
// when there is none.  That is the first place of the largest number: a
// scan one value at a time takes a value only when it is larger than the
// largest before it.
int first_largest(const std::vector<float>& v, int lo, int hi) {
    bool none = false;
    const float best = extreme_number<true>(v.data(), lo, hi, none);
    return none ? lo : first_place_of(v.data(), lo, hi, best);
}

// First position of the smallest value of v[lo..hi], from v[lo] on: lo
// when v[lo] is not a number, which nothing is smaller than.
int first_smallest(const std::vector<float>& v, int lo, int hi) {
    if (hi <= lo || is_nan(v[lo])) return lo;
    bool none = false;
    return first_place_of(v.data(), lo, hi, extreme_number<false>(v.data(), lo, hi, none));
}

}  // namespace

peak_search_params& module_search_params() {
    static peak_search_params params;
    return params;
}

// The curvature is solved here in double precision from the normal
// equations over the standardised abscissae.  It is trusted only where the
// window is well conditioned (det / trace^3 of the normal matrix at least
// 0.01: a condition number of the design below 10, so the fit zeroes no
// singular value) and where it lies above zero by 1e-3 of the largest |v|,
// more for windows over 160 points.  The single-precision fit's curvature
// is within about m * eps * cond^2 * |v| of it, under 1e-3 * |v| for m up
// to 160 points (eps = 2^-24, the unit roundoff, and cond below 10); over
// the 230 826 fits of the shared, bundled and acceptance patterns and the
// ten-fold and 2 000 000-point copies of BiFeO3.xy (windows of 3 to 153
// points) it was within 1.1e-6 of the largest |v|.  Anything else is left
// to the fit.
//
// The sums are taken about a fixed abscissa (differences of two floats are
// exact in double) and the moments about the window's mean follow from
// them, so a window that grows by a point on either side costs one point.
void window_moments::add(float x, float v) {
    const double u = double(x) - origin_, y = v;
    if (!std::isfinite(y)) finite_ = false;
    const double u2 = u * u;
    p_[0] += 1.0;
    p_[1] += u;
    p_[2] += u2;
    p_[3] += u2 * u;
    p_[4] += u2 * u2;
    q_[0] += y;
    q_[1] += u * y;
    q_[2] += u2 * y;
    vmax_ = std::max(vmax_, std::fabs(y));
}

bool window_moments::opens_upwards() const {
    const double m = p_[0];
    if (m < 3.0 || !finite_) return false;
    const double mu = p_[1] / m, mu2 = mu * mu;
    // Central sums of the abscissae and of the values times them.
    const double c2 = p_[2] - mu * p_[1];
    const double c3 = p_[3] - 3.0 * mu * p_[2] + 3.0 * mu2 * p_[1] - mu2 * mu * m;
    const double c4 = p_[4] - 4.0 * mu * p_[3] + 6.0 * mu2 * p_[2] - 4.0 * mu2 * mu * p_[1] + mu2 * mu2 * m;
    const double d1 = q_[1] - mu * q_[0];
    const double d2 = q_[2] - 2.0 * mu * q_[1] + mu2 * q_[0];
    const double sx = std::sqrt(c2 / (m - 1.0));
    if (!(sx > 0) || !std::isfinite(sx)) return false;
    const double r = 1.0 / sx, r2 = r * r;
    const double s0 = m, s1 = 0.0, s2 = c2 * r2, s3 = c3 * r2 * r, s4 = c4 * r2 * r2;
    const double b0 = q_[0], b1 = d1 * r, b2 = d2 * r2;
    // Cramer's rule on [[s0 s1 s2] [s1 s2 s3] [s2 s3 s4]] a = [b0 b1 b2].
    const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
    const double trace = s0 + s2 + s4;
    if (!(det >= 0.01 * trace * trace * trace)) return false;
    const double det2 = s0 * (s2 * b2 - b1 * s3) - s1 * (s1 * b2 - b1 * s2) + b0 * (s1 * s3 - s2 * s2);
    const double margin = 1e-3 * vmax_ * std::max(1.0, m / 160.0);
    return det2 / det > margin;
}

bool peak_fit_opens_upwards(std::span<const float> xs, std::span<const float> v) {
    if (xs.empty()) return false;
    window_moments moments(xs[xs.size() / 2]);
    for (std::size_t i = 0; i < xs.size(); ++i) moments.add(xs[i], v[i]);
    return moments.opens_upwards();
}

namespace {

// The FWHM of the Gaussian whose logarithm has the curvature a2 in
// abscissae standardised by sd; not a number where it opens upwards.
float gaussian_fwhm(float sd, float a2) { return 2.35482f * sd / std::sqrt(-2.0f * a2); }

// The Gaussian fit of peak_width_estimate over one window: abscissae xs,
// logarithms v of the intensities.
void fit_window(std::span<const float> xs, std::span<const float> v, float& position, float& height, float& fwhm,
                int& flag) {
    flag = 0;
    bool finite = true;
    for (float f : v) finite = finite && std::isfinite(f);
    if (!finite || v.size() < 3) {
        // ln of a zero or negative intensity: no Gaussian through this window.
        position = height = fwhm = std::nanf("");
        flag = 1;
        return;
    }
    float coef[3] = {0.0f, 0.0f, 0.0f};
    float scale[2] = {0.0f, 0.0f};  // mean and sample standard deviation of the abscissae
    linlsq::fit_polynomial_svd(xs, v, coef, scale);
    const float mean = scale[0], sd = scale[1];
    const float a0 = coef[0], a1 = coef[1], a2 = coef[2];
    const float h = a1 / (2.0f * a2);
    position = mean - sd * h;
    height = std::exp(a0 - a2 * h * h);
    fwhm = gaussian_fwhm(sd, a2);
    if (is_nan(fwhm) || is_nan(position) || is_nan(height)) flag = 1;
}

}  // namespace

void peak_width_estimate(const std::vector<float>& x, const std::vector<float>& y, int c, int a, float& position,
                         float& height, float& fwhm, int& flag) {
    const int n = static_cast<int>(x.size());
    const int lo = std::max(c - a, 0), hi = std::min(c + a, n - 1);
    // Work array kept per thread: callers fit many windows in a row.
    thread_local std::vector<float> v;
    v.resize(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0);
    for (int j = lo; j <= hi; ++j) v[j - lo] = std::log(y[j]);
    fit_window({x.data() + lo, v.size()}, v, position, height, fwhm, flag);
}

void peak_heights_and_areas(PeakList& list, const std::vector<float>& x, const std::vector<float>& y) {
    const int N = static_cast<int>(list.size());
    if (N == 0 || x.empty()) return;
    std::vector<int> L(N), R(N), C(N);
    // Each peak's centre and its minima within two widths depend on that
    // peak alone: worked out side by side for long lists.
    constexpr std::size_t kPeaksPerPiece = 64;
    const arrayutil::NearestLookup nearest(x.data(), static_cast<int>(x.size()));
    workthreads::run_ranges(static_cast<std::size_t>(N), kPeaksPerPiece, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            C[k] = nearest(list[k].twotheta);
            L[k] = nearest(list[k].twotheta - 2.0f * list[k].fwhm);
            R[k] = nearest(list[k].twotheta + 2.0f * list[k].fwhm);
            if (L[k] <= C[k]) L[k] = first_smallest(y, L[k], C[k]);
            R[k] = R[k] < C[k] ? C[k] : first_smallest(y, C[k], R[k]);
        }
    });
    // A stronger neighbour within the window moves the minimum between the
    // two centres.  On the left the neighbours' intensities are already
    // net ones, so this goes in order; on the right they are still those
    // found.
    for (int k = 0; k < N; ++k) {
        for (int j = k - 1; j >= 0 && C[j] >= L[k]; --j)
            if (list[j].intensity > list[k].intensity) {
                L[k] = first_smallest(y, C[j], C[k]);
                break;
            }
        for (int j = k + 1; j < N && C[j] <= R[k]; ++j)
            if (list[j].intensity > list[k].intensity) {
                R[k] = first_smallest(y, C[k], C[j]);
                break;
            }
        if (L[k] != R[k]) {
            const float b = (y[R[k]] - y[L[k]]) / (x[R[k]] - x[L[k]]);
            const float c0 = y[L[k]] - b * x[L[k]];
            list[k].intensity = list[k].intensity - (b * list[k].twotheta + c0);
        }  // both minima on one point: no baseline, the intensity stays
    }
    workthreads::run_ranges(static_cast<std::size_t>(N), kPeaksPerPiece, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            float area = 0.0f;
            if (L[k] == R[k]) {
                area = y[L[k]];
            } else {
                for (int j = L[k]; j < R[k]; ++j) area += (x[j + 1] - x[j]) * (y[j] + y[j + 1]);
                area *= 0.5f;
            }
            list[k].area = area;
        }
    });
}

int search_window_from_fwhm(const std::vector<float>& x, const peak_search_params& params, int minimum) {
    const int n = static_cast<int>(x.size());
    float span = 0.0f;
    for (int j = 0; j + 1 < n; ++j) span += x[j + 1] - x[j];
    const float h = static_cast<float>(n - 1) * params.typical_fwhm / span;
    int k = std::isfinite(h) ? static_cast<int>(std::lround(h)) : 0;
    k = std::min(k, 100);
    if (k <= 0) k = 2;
    if (2 * k < minimum) k = (k + 1) / 2 + 1;
    return k;
}

int peak_local_maximum(const std::vector<float>& v, int lo, int hi) {
    for (;;) {
        const int m = first_largest(v, lo, hi);
        if (lo >= hi) return m;
        if (m == lo) ++lo;
        else if (m == hi) --hi;
        else return m;
    }
}

float neighbour_fwhm_mean(int i, const PeakList& list, int N, int n) {
    if (N <= 1) return 0.2f;
    float sum = 0.0f;
    int count = 0;
    if (i == 0) {
        const int k = std::min(n + 1, N);
        for (int j = 1; j < k; ++j, ++count) sum += list[j].fwhm;
    } else if (i == N - 1) {
        const int lo = std::max(N - 1 - n, 0);
        for (int j = lo; j < N - 1; ++j, ++count) sum += list[j].fwhm;
    } else {
        const int lo = std::max(i - n, 0), hi = std::min(i + n, N - 1);
        for (int j = lo; j <= hi; ++j)
            if (j != i) {
                sum += list[j].fwhm;
                ++count;
            }
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.2f;
}

void peak_search_finish(peak_search_params& params, const std::vector<float>& x, const std::vector<float>& y,
                        PeakList& found, PeakList& peaks, int& count, PeakList* unfiltered) {
    peak_list_pack(found);
    peak_list_sort(found, 1);
    peak_heights_and_areas(found, x, y);
    if (unfiltered) *unfiltered = found;
    peak_list_threshold(found, params.intensity_percent / 100.0f, count, 1);
    count = static_cast<int>(found.size());
    if (params.max_peaks > 0 && count > params.max_peaks) {
        peak_list_sort(found, -2);
        float imax = found.front().intensity;
        for (const auto& p : found) imax = std::max(imax, p.intensity);
        params.intensity_percent = 100.0f * found[params.max_peaks].intensity / imax;
        found.resize(static_cast<std::size_t>(params.max_peaks));
        count = params.max_peaks;
    }
    peak_list_sort(found, 1);
    peaks = std::move(found);
}

namespace {

// Work arrays of the searches on one thread, kept from one search to the
// next: a search runs often (every change of the pattern or of the
// settings), and arrays of the pattern's length given back and taken again
// each time cost more than the work on them.
struct SearchArrays {
    std::vector<float> ys, D, ly;  // scaled intensities, third derivative, ln y
    std::vector<int> bad;           // how many ln y are not numbers before each point
    std::vector<char> taken;        // by point: a maximum already given a fit
    std::vector<int> candidates;    // points where the derivative rises through zero
    std::vector<int> fitted, maxima;
    std::vector<float> positions;
};

SearchArrays& search_arrays() {
    thread_local SearchArrays arrays;
    return arrays;
}

constexpr std::size_t kPointsPerPiece = 512;  // of the pattern, per piece of work on a thread

// The widths of the peaks at the candidate points, each worked out once
// when first asked for.  The width at point c is the first fit over the
// windows c-a..c+a, a = a0..a1, of x and of the logarithms ly of the
// intensities that gives a number; NaN when none does.  The windows grow
// around c, so once one holds a logarithm that is not a number (bad[j]: how
// many do before point j) so do all after it, and none of them gives a
// width.  Those named ahead are worked out beforehand, large lists spread
// over threads: each depends on its point alone.  A fit that fails is
// raised when its width is asked for.
//
// Up to kWalks candidates go through their windows together, and the fits
// of one size among them are done four side by side: each fit is the one
// the candidate alone would make, and it stops at the same window.
class CandidateWidths {
public:
    CandidateWidths(const std::vector<float>& x, const std::vector<float>& ly, const std::vector<int>& bad,
                    const std::vector<int>& points, int a0, int a1)
        : x_(x), ly_(ly), bad_(bad), points_(points), a0_(a0), a1_(a1), widths_(points.size()),
          done_(points.size(), 0), failures_(points.size()) {}

    void fit_ahead(const std::vector<std::size_t>& ahead) {
        // Up to 32 candidates per task, fewer for short lists so that every
        // thread has a share.
        const std::size_t count = ahead.size();
        const std::size_t block = std::clamp<std::size_t>(count / (3 * workthreads::width()), 2, kWalks);
        if (count < 8) {
            fit({ahead.data(), count});
            return;
        }
        workthreads::run((count + block - 1) / block, [&](std::size_t b) {
            const std::size_t first = b * block;
            fit({ahead.data() + first, std::min(count, first + block) - first});
        });
    }

    bool done(std::size_t k) const { return done_[k] != 0; }
    // The width of a candidate fitted, a failed fit counting as a number.
    float peek(std::size_t k) const { return failures_[k] ? 0.0f : widths_[k]; }

    float operator[](std::size_t k) {
        if (!done_[k]) fit({&k, 1});
        if (failures_[k]) std::rethrow_exception(failures_[k]);
        return widths_[k];
    }

private:
    static constexpr std::size_t kWalks = 32;

    // One candidate on its way through the windows: points lo..hi are in
    // the moments; the standardised abscissae and the sample standard
    // deviation of the window to fit.
    struct Walk {
        std::size_t k = 0;
        int c = 0, lo = 0, hi = 0;
        window_moments moments{0.0f};
        bool open = false;
        int first = 0, count = 0;
        float sd = 0.0f;
        float* t = nullptr;
    };

    void fit(std::span<const std::size_t> ks) {
        for (std::size_t j = 0; j < ks.size(); j += kWalks) fit_walks(ks.subspan(j, std::min(kWalks, ks.size() - j)));
    }

    void finish(Walk& walk, float width) {
        widths_[walk.k] = width;
        walk.open = false;
    }

    void fit_walks(std::span<const std::size_t> ks) {
        const int n = static_cast<int>(x_.size());
        Walk walks[kWalks];
        std::size_t open = ks.size();
        try {
            // Work array kept per thread: the abscissae of one window per walk.
            thread_local std::vector<float> scaled;
            const std::size_t longest = static_cast<std::size_t>(2 * std::max(a1_, 0) + 1);
            scaled.resize(ks.size() * longest);
            for (std::size_t j = 0; j < ks.size(); ++j) {
                const int c = points_[ks[j]];
                Walk& walk = walks[j];
                walk.k = ks[j];
                walk.c = c;
                walk.lo = c + 1;
                walk.hi = c;
                walk.moments = window_moments(x_[static_cast<std::size_t>(c)]);
                walk.open = true;
                walk.t = scaled.data() + j * longest;
            }
            Walk* queue[kWalks];
            for (int a = a0_; a <= a1_ && open > 0; ++a) {
                std::size_t queued = 0;
                for (std::size_t j = 0; j < ks.size(); ++j) {
                    Walk& walk = walks[j];
                    if (!walk.open) continue;
                    const int l = std::max(walk.c - a, 0), h = std::min(walk.c + a, n - 1);
                    if (h < l || bad_[static_cast<std::size_t>(h) + 1] != bad_[static_cast<std::size_t>(l)]) {
                        finish(walk, std::nanf(""));
                        --open;
                        continue;
                    }
                    for (; walk.lo > l; --walk.lo) walk.moments.add(x_[walk.lo - 1], ly_[walk.lo - 1]);
                    for (; walk.hi < h; ++walk.hi) walk.moments.add(x_[walk.hi + 1], ly_[walk.hi + 1]);
                    if (walk.moments.opens_upwards()) continue;
                    // Fewer than three points, or abscissae that cannot be
                    // scaled: the fit gives no number.
                    const std::size_t count = static_cast<std::size_t>(h - l + 1);
                    float mean = 0.0f;
                    if (count < 3 ||
                        !linlsq::standardise_abscissae({x_.data() + l, count}, {walk.t, count}, mean, walk.sd))
                        continue;
                    walk.first = l;
                    walk.count = static_cast<int>(count);
                    queue[queued++] = &walk;
                }
                std::stable_sort(queue, queue + queued,
                                 [](const Walk* p, const Walk* q) { return p->count < q->count; });
                for (std::size_t j = 0; j < queued;) {
                    std::size_t lanes = 1;
                    while (lanes < 4 && j + lanes < queued && queue[j + lanes]->count == queue[j]->count) ++lanes;
                    open -= fit_side_by_side({queue + j, lanes});
                    j += lanes;
                }
            }
        } catch (...) {
            for (std::size_t j = 0; j < ks.size(); ++j)
                if (walks[j].open) failures_[walks[j].k] = std::current_exception();
            for (std::size_t j = 0; j < ks.size(); ++j) done_[ks[j]] = 1;
            return;
        }
        for (std::size_t j = 0; j < ks.size(); ++j) {
            if (walks[j].open) finish(walks[j], std::nanf(""));
            done_[ks[j]] = 1;
        }
    }

    // The fits of windows of one size: the walks whose fit gives a width,
    // or fails, are finished.  Returns how many are.
    std::size_t fit_side_by_side(std::span<Walk* const> group) {
        const float* t[4];
        const float* v[4];
        float coef[4][3];
        std::exception_ptr failures[4];
        for (std::size_t k = 0; k < group.size(); ++k) {
            t[k] = group[k]->t;
            v[k] = ly_.data() + group[k]->first;
        }
        numutil::svdfit_quadratic_unit_lanes(static_cast<int>(group.size()), group[0]->count, t, v, coef, failures);
        std::size_t finished = 0;
        for (std::size_t k = 0; k < group.size(); ++k) {
            Walk& walk = *group[k];
            if (failures[k]) {
                failures_[walk.k] = failures[k];
                walk.open = false;
                ++finished;
                continue;
            }
            const float fwhm = gaussian_fwhm(walk.sd, coef[k][2]);
            if (is_nan(fwhm)) continue;
            finish(walk, fwhm);
            ++finished;
        }
        return finished;
    }

    const std::vector<float>& x_;
    const std::vector<float>& ly_;
    const std::vector<int>& bad_;
    const std::vector<int>& points_;
    const int a0_, a1_;
    std::vector<float> widths_;
    std::vector<char> done_;
    std::vector<std::exception_ptr> failures_;
};

// The pattern cut into pieces worked on side by side.
struct SearchPieces {
    std::size_t points, step, count;
    std::size_t begin(std::size_t k) const { return k * step; }
    std::size_t end(std::size_t k) const { return std::min(points, begin(k) + step); }
};

// The window of candidate `i` of n points: w points on each side, cut at
// the pattern's ends.
struct SearchWindow {
    int w, n;
    void operator()(int i, int& lo, int& hi) const {
        lo = std::max(i - w, 0);
        hi = (i + w >= n - 1) ? n - 1 : i + w;
    }
};

// The third derivative of the scaled intensities and the logarithms of the
// intensities, per piece; `bad` counts within each piece the logarithms
// that are not numbers, `badBefore` those of the pieces before it.
// Returns the largest |derivative|.
float derivative_and_logarithms(const peak_search_params& params, const std::vector<float>& y,
                                const SearchPieces& pieces, SearchArrays& arrays, std::vector<int>& badBefore) {
    const int h = params.half_window;
    const datasetmod::SavgolDerivative derivative(h, h, 3, std::min(2 * h, params.max_poly_order));
    std::vector<float>& D = arrays.D;
    std::vector<float>& ly = arrays.ly;
    std::vector<int>& bad = arrays.bad;
    bad.resize(pieces.points + 1);
    bad[0] = 0;
    std::vector<float> pieceMax(pieces.count, 0.0f);
    std::vector<int> pieceBad(pieces.count, 0);
    workthreads::run(pieces.count, [&](std::size_t k) {
        const std::size_t begin = pieces.begin(k), end = pieces.end(k);
        derivative.apply(arrays.ys, D.data(), static_cast<int>(begin), static_cast<int>(end));
        float largest = 0.0f;
        int not_finite = 0;
        for (std::size_t j = begin; j < end; ++j) {
            largest = std::max(largest, std::fabs(D[j]));
            ly[j] = std::log(y[j]);
            not_finite += std::isfinite(ly[j]) ? 0 : 1;
            bad[j + 1] = not_finite;  // within the piece; the pieces before are added below
        }
        pieceMax[k] = largest;
        pieceBad[k] = not_finite;
    });
    float M = 0.0f;
    badBefore.assign(pieces.count, 0);
    for (std::size_t k = 0; k < pieces.count; ++k) {
        M = std::max(M, pieceMax[k]);
        if (k > 0) badBefore[k] = badBefore[k - 1] + pieceBad[k - 1];
    }
    return M;
}

// The candidates: points where the derivative, normalised to 100 at its
// largest M, rises through zero by more than the jump.  Those with a window
// of more than three points get a local maximum.  Found in the same pieces,
// joined in order; the pieces' counts of `bad` are made counts from the
// first point on.
void find_candidates(const peak_search_params& params, const SearchPieces& pieces, const std::vector<int>& badBefore,
                     float M, const SearchWindow& window, SearchArrays& arrays) {
    const std::vector<float>& D = arrays.D;
    const std::vector<float>& ys = arrays.ys;
    std::vector<int>& bad = arrays.bad;
    std::vector<int>& candidates = arrays.candidates;
    std::vector<int>& fitted = arrays.fitted;
    std::vector<int>& maxima = arrays.maxima;
    candidates.clear();
    fitted.clear();
    maxima.clear();
    struct Piece {
        std::vector<int> candidates, fitted, maxima;
    };
    std::vector<Piece> parts(pieces.count);
    workthreads::run(pieces.count, [&](std::size_t k) {
        Piece piece;  // filled here, not in the shared array: its neighbours are other threads'
        const std::size_t begin = pieces.begin(k), end = pieces.end(k);
        for (std::size_t j = begin; j < end; ++j) bad[j + 1] += badBefore[k];
        for (std::size_t j = begin; j < std::min(end, pieces.points - 1); ++j) {
            const int i = static_cast<int>(j);
            const float d0 = D[j] * 100.0f / M, d1 = D[j + 1] * 100.0f / M;
            if (!(d0 < 0.0f && d1 > 0.0f && d1 - d0 > params.derivative_jump && ys[j] > 0.0f)) continue;
            piece.candidates.push_back(i);
            int lo = 0, hi = 0;
            window(i, lo, hi);
            if (hi - lo <= 2) continue;
            piece.fitted.push_back(i);
            piece.maxima.push_back(peak_local_maximum(ys, lo, hi));
        }
        parts[k] = std::move(piece);
    });
    for (const Piece& piece : parts) {
        candidates.insert(candidates.end(), piece.candidates.begin(), piece.candidates.end());
        fitted.insert(fitted.end(), piece.fitted.begin(), piece.fitted.end());
        maxima.insert(maxima.end(), piece.maxima.begin(), piece.maxima.end());
    }
}

// The width fits of the candidates depend on nothing found before them.
// A candidate whose local maximum is already a peak needs no width, and is
// not fitted.  The candidates likely to need one are fitted first, side by
// side, in rounds: those whose maximum no candidate before them has, then
// those whose every candidate before them on the same maximum has a width
// that will not make a peak there.  The rest are fitted when the choice of
// the peaks asks.
void fit_likely_widths(CandidateWidths& widths, SearchArrays& arrays, int n, float q) {
    const std::vector<int>& maxima = arrays.maxima;
    auto makesPeak = [&](std::size_t k) {
        const float fk = widths.peek(k);
        const float yk = arrays.ys[static_cast<std::size_t>(maxima[k])];
        return !is_nan(fk) && !(yk / fk < q) && !(fk > 2.0f);
    };
    std::vector<char>& taken = arrays.taken;  // by maximum
    taken.assign(static_cast<std::size_t>(n), 0);
    std::vector<std::size_t> ahead;
    for (int round = 0; round < 8; ++round) {
        ahead.clear();
        for (std::size_t k = 0; k < arrays.fitted.size(); ++k) {
            char& t = taken[static_cast<std::size_t>(maxima[k])];
            if (t) continue;
            if (!widths.done(k)) {
                ahead.push_back(k);
                t = 1;
            } else if (makesPeak(k)) {
                t = 1;
            }
        }
        for (int m : maxima) taken[static_cast<std::size_t>(m)] = 0;
        if (ahead.empty()) break;
        widths.fit_ahead(ahead);
    }
}

// The peaks of the candidates, in order, into `found`; `count` follows its
// size.  `f0` is the width of a first peak whose window is too short to fit
// one, `q` the least height per width of a peak.
void choose_peaks(const std::vector<float>& x, const std::vector<float>& y, SearchArrays& arrays,
                  CandidateWidths& widths, const SearchWindow& window, float f0, float q, PeakList& found, int& count) {
    const std::vector<float>& ys = arrays.ys;
    int mLast = -1;
    std::size_t next = 0;
    // The 2θ of every peak found so far, ascending (NaN left out: it
    // is within the tolerance of nothing).  |p - t| rounded grows with
    // the distance of p from t on either side, so only the neighbours
    // of t in this order can lie within the tolerance.
    std::vector<float>& positions = arrays.positions;
    positions.clear();
    auto atFoundPosition = [&](float t) {
        const auto it = std::lower_bound(positions.begin(), positions.end(), t);
        return (it != positions.end() && std::fabs(*it - t) <= kPeakTolerance) ||
               (it != positions.begin() && std::fabs(*(it - 1) - t) <= kPeakTolerance);
    };
    for (const int i : arrays.candidates) {
        int lo = 0, hi = 0;
        window(i, lo, hi);
        const int np = static_cast<int>(found.size());
        int m = 0;
        float f = 0.0f;
        if (hi - lo <= 2) {
            m = first_largest(ys, lo, hi);
            if (m == mLast || atFoundPosition(x[m])) continue;
            f = np >= 1 ? neighbour_fwhm_mean(np - 1, found, np, 5) : f0;
        } else {
            const std::size_t k = next++;
            m = arrays.maxima[k];
            if (atFoundPosition(x[m])) continue;
            f = widths[k];
            if (np >= 1) {
                PEAK_TYPE& last = found.back();
                if (std::fabs(last.twotheta - x[m]) < 0.15f * (f + last.fwhm)) {
                    if (last.intensity >= y[m]) continue;
                    last.flag = kDeleteMark;
                }
            }
            if (ys[m] / f < q) continue;
            if (f > 2.0f) {
                m = first_largest(ys, lo, hi);
                // Put on the highest point of its window, the candidate
                // may land on a peak found before: two peaks would then
                // stand at one point with one height, and the one found
                // first stays.
                if (atFoundPosition(x[m])) continue;
                f = np >= 1 ? neighbour_fwhm_mean(np - 1, found, np, 5) : f0;
            }
        }
        if (is_nan(f)) continue;
        mLast = m;
        found.push_back(scan_peak(x, y, m, f));
        if (!is_nan(found.back().twotheta))
            positions.insert(std::upper_bound(positions.begin(), positions.end(), found.back().twotheta),
                             found.back().twotheta);
        count = static_cast<int>(found.size());
    }
}

void peak_search_core(peak_search_params& params, const std::vector<float>& x, const std::vector<float>& y,
                      PeakList& peaks, int& count, float s, PeakList* unfiltered) {
    const int n = static_cast<int>(x.size());
    PeakList found;
    found.reserve(100);
    count = 0;
    SearchArrays& arrays = search_arrays();
    arrays.ys.resize(y.size());
    arrays.D.resize(y.size());
    arrays.ly.resize(y.size());
    for (int j = 0; j < n; ++j) arrays.ys[j] = s * y[j];
    const int h = params.half_window;
    // The pattern is worked on in pieces side by side: first the third
    // derivative, the logarithms, and per piece the largest |derivative| and
    // how many logarithms are not numbers; then the candidates.
    const std::size_t points = y.size();
    const std::size_t step = workthreads::piece_length(points, kPointsPerPiece);
    const SearchPieces pieces{points, step, (points + step - 1) / step};
    std::vector<int> badBefore;
    const float M = derivative_and_logarithms(params, y, pieces, arrays, badBefore);
    if (n >= 2) {
        const int w = static_cast<int>(std::floor(std::max(0.7f * static_cast<float>(h), 2.0f)));
        const int a0 = w >= 10 ? w - 6 : 3;
        const float f0 = 1.1f * params.typical_fwhm;
        const float q = (params.intensity_percent / 100.0f) / (3.0f * params.typical_fwhm);
        const SearchWindow window{w, n};
        find_candidates(params, pieces, badBefore, M, window, arrays);
        CandidateWidths widths(x, arrays.ly, arrays.bad, arrays.fitted, a0, w + 6);
        fit_likely_widths(widths, arrays, n, q);
        choose_peaks(x, y, arrays, widths, window, f0, q, found, count);
    }
    peak_search_finish(params, x, y, found, peaks, count, unfiltered);
}

}  // namespace

void peak_search(const std::vector<float>& x, const std::vector<float>& y, PeakList& peaks,
                 peak_search_params& params, float wavelength, PeakList* unfiltered) {
    const int n = static_cast<int>(x.size());
    if (n == 0 || y.size() != x.size()) return;
    const int lo = params.min_twotheta < 0.0f ? 0 : arrayutil::nearest_index(x, params.min_twotheta);
    const int hi = params.max_twotheta < 0.0f ? n - 1 : arrayutil::nearest_index(x, params.max_twotheta);
    if (hi <= lo) return;
    const float ymax = *std::max_element(y.begin(), y.end());
    if (!(ymax > 0.0f)) {
        // Nothing above zero: a scale would be infinite or turn valleys into peaks.
        peaks.clear();
        if (unfiltered) unfiltered->clear();
        return;
    }
    workthreads::wake();  // the filter of the search is shared out a few microseconds on
    const float s = 1000.0f / ymax;
    // The section searched; the whole pattern is searched in place.
    const bool whole = lo == 0 && hi == n - 1;
    std::vector<float> xpart, ypart;
    if (!whole) {
        xpart.assign(x.begin() + lo, x.begin() + hi + 1);
        ypart.assign(y.begin() + lo, y.begin() + hi + 1);
    }
    const std::vector<float>& xs = whole ? x : xpart;
    const std::vector<float>& ysec = whole ? y : ypart;
    if (params.auto_window) params.half_window = search_window_from_fwhm(xs, params, 3);
    int count = 0;
    peak_search_core(params, xs, ysec, peaks, count, s, unfiltered);
    if (count < params.min_peaks) {
        params.intensity_percent = 0.6f;
        peak_search_core(params, xs, ysec, peaks, count, s, unfiltered);
    }
    if (count > 0) {
        for (auto& p : peaks) p.dspacing = diffgeom::d_from_2theta(p.twotheta, wavelength);
        if (unfiltered)
            for (auto& p : *unfiltered) p.dspacing = diffgeom::d_from_2theta(p.twotheta, wavelength);
    }
}

float estimate_typical_fwhm(const std::vector<float>& x, const std::vector<float>& y, float wavelength) {
    const float fallback = diffgeom::width_d_to_2theta(0.15f, elements::kCuKalpha1<float>, wavelength, 4.0f);
    peak_search_params params;
    PeakList list;
    peak_search(x, y, list, params, wavelength);
    if (list.empty()) return fallback;
    peak_list_sort(list, -2);
    const int e = std::min<int>(static_cast<int>(list.size()), 3);
    float sum = 0.0f;
    for (int i = 0; i < e; ++i) sum += list[i].fwhm;
    return 0.9f * sum / static_cast<float>(e);
}

}  // namespace peakutil
