/*
 * Holds the loops behind the vector and matrix helpers, with no state kept between calls. Long
 * progressions, polynomials and running sums are built from blocks or pairs that double in span,
 * which keeps each chain of dependent roundings short. Swaps and diagonal scaling change their
 * operands in place, scatter-add accumulates into its destination, and the rest return new values.
 * The float and integer running sums share one template, as do the two scatter-adds.
 */
#include "core/numerics/array_ops.hpp"

#include <cmath>
#include <limits>

#include "core/numerics/angles.hpp"

namespace numutil {

void swap_real_vec_masked(std::span<float> a, std::span<float> b, const std::vector<bool>& mask) {
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) std::swap(a[i], b[i]);
}

void swap_real_mat_masked(MatrixF& a, MatrixF& b, const LogicalMatrix& mask) {
    for (int j = 0; j < mask.cols; ++j)
        for (int i = 0; i < mask.rows; ++i)
            if (mask(i, j)) std::swap(a(i, j), b(i, j));
}

LogicalMatrix outer_and(const std::vector<bool>& a, const std::vector<bool>& b) {
    LogicalMatrix r(int(a.size()), int(b.size()));
    for (std::size_t j = 0; j < b.size(); ++j)
        for (std::size_t i = 0; i < a.size(); ++i) r(int(i), int(j)) = char(a[i] && b[j]);
    return r;
}

std::vector<float> geom_prog_r(float first, float factor, int n) {
    std::vector<float> a(n > 0 ? std::size_t(n) : 0);
    if (n <= 0) return a;
    a[0] = first;
    if (n <= 4) {
        for (int k = 1; k < n; ++k) a[k] = factor * a[k - 1];
        return a;
    }
    // Two terms must stand before the loop, whose first pass reads a[0] and a[1]. On each pass t
    // is factor^k, so the k finished terms times t give the next k: for n = 6, terms 2 and 3 use
    // factor², then 4 and 5 use factor⁴, where hi cuts the pass short.
    a[1] = first * factor;
    float t = factor * factor;
    int k = 2;
    while (k < n) {
        const int hi = std::min(2 * k, n);
        for (int i = k; i < hi; ++i) a[i] = t * a[i - k];
        t = t * t;
        k = 2 * k;
    }
    return a;
}

std::vector<complex_sp> roots_of_unity(int n, int nn) {
    std::vector<complex_sp> r(std::size_t(std::max(nn, 1)));
    r[0] = complex_sp(1.0f, 0.0f);
    if (nn < 2) return r;
    const float recip = 1.0f / float(n);
    // Only positions 1, 2, 4, ... call cos and sin. Those between are products of earlier roots,
    // such as r[7] = r[4] * r[3] with r[3] = r[2] * r[1], so few roundings pile up even at large
    // k.
    for (int k = 1; k < nn; k *= 2) {
        const float angle = (numutil::kTwoPiF * float(k)) * recip;
        r[k] = complex_sp(std::cos(angle), std::sin(angle));
        const int hi = std::min(2 * k, nn);
        for (int i = k + 1; i < hi; ++i) r[i] = r[k] * r[i - k];
    }
    return r;
}

float poly_value_r(float x, std::span<const float> c) {
    int m = int(c.size());
    if (m <= 0) return 0.0f;
    if (m < 8) {
        float s = c[m - 1];
        for (int i = m - 2; i >= 0; --i) s = x * s + c[i];
        return s;
    }
    std::vector<float> v(c.begin(), c.end());
    v.push_back(0.0f);
    float p = x;
    for (;;) {
        // Cleared on every pass because an odd m pairs its last coefficient with this slot, which
        // otherwise holds a stale value. Nine coefficients shrink to 5, 3, 2 and 1 while p runs
        // through x, x², x⁴ and x⁸.
        v[m] = 0.0f;
        const int h = (m + 1) / 2;
        for (int i = 0; i < h; ++i) v[i] = v[2 * i] + p * v[2 * i + 1];
        if (h == 1) break;
        p = p * p;
        m = h;
    }
    return v[0];
}

std::vector<float> poly_values_r(std::span<const float> x, std::span<const float> c) {
    const int n = int(x.size());
    const int m = int(c.size());
    std::vector<float> y(x.size(), 0.0f);
    if (m <= 0) return y;
    // With more points than coefficients even a long polynomial goes through Horner below, so its
    // last bits can differ from poly_value_r at the same x.
    if (m >= 8 && m >= n) {
        for (int k = 0; k < n; ++k) y[k] = poly_value_r(x[k], c);
        return y;
    }
    for (int k = 0; k < n; ++k) y[k] = c[m - 1];
    for (int i = m - 2; i >= 0; --i)
        for (int k = 0; k < n; ++k) y[k] = x[k] * y[k] + c[i];
    return y;
}

namespace {
template <class T>
std::vector<T> running_sum(std::span<const T> arr, T seed) {
    const int n = int(arr.size());
    std::vector<T> ans(arr.size());
    if (n == 0) return ans;
    ans[0] = seed + arr[0];
    if (n <= 15) {
        for (int j = 1; j < n; ++j) ans[j] = ans[j - 1] + arr[j];
        return ans;
    }
    // Running sums of the pair sums are the answers at odd positions; each later even position
    // adds one element to its left neighbour. For n = 17, t has 8 entries and ans[16] = ans[15] +
    // arr[16]. The recursion already carries the seed, so it must not be added again.
    std::vector<T> t(static_cast<std::size_t>(n / 2));
    for (int i = 0; i < n / 2; ++i) t[i] = arr[2 * i] + arr[2 * i + 1];
    const std::vector<T> res = running_sum<T>(t, seed);
    for (int i = 0; i < n / 2; ++i) ans[2 * i + 1] = res[i];
    for (int i = 1; 2 * i < n; ++i) ans[2 * i] = ans[2 * i - 1] + arr[2 * i];
    return ans;
}
}  // namespace

std::vector<float> running_sum_r(std::span<const float> arr, float seed) {
    return running_sum<float>(arr, seed);
}
std::vector<int> running_sum_i(std::span<const int> arr, int seed) {
    return running_sum<int>(arr, seed);
}

float vector_norm(std::span<const float> v) {
    float s = 0.0f;
    // Squares are summed unscaled, so an element beyond about 1.8e19 in size makes the norm
    // infinite.
    for (float x : v) s += x * x;
    return std::sqrt(s);
}

void diagmult_rv(MatrixF& mat, std::span<const float> d) {
    const int n = assert_eq2(int(d.size()), std::min(mat.rows, mat.cols), "diagmult_rv");
    for (int j = 0; j < n; ++j) mat(j, j) = d[j] * mat(j, j);
}

void diagmult_rs(MatrixF& mat, float s) {
    const int n = std::min(mat.rows, mat.cols);
    for (int j = 0; j < n; ++j) mat(j, j) = s * mat(j, j);
}

namespace {
template <class T>
void scatter_add(std::span<T> dest, std::span<const T> source, std::span<const int> index,
                 std::string_view tag) {
    const int n = assert_eq2(int(source.size()), int(index.size()), tag);
    const int nd = int(dest.size());
    // Repeated indices accumulate: index {2, 2} with source {1, 3} adds 4 to dest[2].
    for (int j = 0; j < n; ++j) {
        const int i = index[j];
        if (i >= 0 && i < nd) dest[i] = dest[i] + source[j];
    }
}
}  // namespace

void scatter_add_r(std::span<float> dest, std::span<const float> source, std::span<const int> index) {
    scatter_add(dest, source, index, "scatter_add_r");
}
void scatter_add_d(std::span<double> dest, std::span<const double> source, std::span<const int> index) {
    scatter_add(dest, source, index, "scatter_add_d");
}

int index_min_r(std::span<const float> v) {
    // The strict comparison keeps the earliest of equal values: {3, 1, 1} gives 1.
    float best = std::numeric_limits<float>::infinity();
    int pos = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] < best) {
            best = v[i];
            pos = int(i);
        }
    return pos;
}

int index_max_r(std::span<const float> v) {
    float best = -std::numeric_limits<float>::infinity();
    int pos = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] > best) {
            best = v[i];
            pos = int(i);
        }
    return pos;
}

}  // namespace numutil
