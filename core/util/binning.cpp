#include "core/util/binning.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/util/numfmt.hpp"

namespace numarray {

namespace {

// Bin of v as a 0-based index, -1 below and n above; the position is
// formed with the reciprocal r of the bin range.
template <class T> int bin_of(T xmin, T xmax, T v, int n, T r) {
    if (v < xmin) return -1;
    if (v > xmax) return n;
    if (v == xmax) return n - 1;
    return int((v - xmin) * T(n) * r);
}

template <class T> int index_in_bins(T xmin, T xmax, T v, int n) {
    if (v < xmin) return -1;
    if (v > xmax) return n;
    if (v == xmax) return n - 1;
    return int((v - xmin) * T(n) / (xmax - xmin));
}

template <class T> T centre_of_bin(T xmin, T xmax, int i, int n) {
    return xmin + (xmax - xmin) * (T(i) + T(0.5)) / T(n);
}

template <class T>
void hist(std::span<const T> x, T xmin, T xmax, int n, std::span<T> centres, std::span<T> counts,
          const std::vector<bool>* mask, std::span<const T> weights) {
    for (int k = 0; k < n; ++k) centres[std::size_t(k)] = counts[std::size_t(k)] = 0;
    const T r = T(1) / (xmax - xmin);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (mask && !(*mask)[i]) continue;
        const int k = bin_of(xmin, xmax, x[i], n, r);
        if (k < 0 || k >= n) continue;
        counts[std::size_t(k)] += weights.empty() ? T(1) : weights[i];
    }
    for (int k = 0; k < n; ++k) centres[std::size_t(k)] = centre_of_bin(xmin, xmax, k, n);
}

template <class T>
void hist2(int count, std::span<const T> x, std::span<const T> y, T xmin, T xmax, T ymin, T ymax,
           int nx, int ny, numutil::Matrix<T>& counts, const std::vector<bool>* mask) {
    if (counts.rows != nx || counts.cols != ny) counts.resize(nx, ny);
    std::fill(counts.data.begin(), counts.data.end(), T(0));
    const T rx = T(1) / (xmax - xmin), ry = T(1) / (ymax - ymin);
    for (int i = 0; i < count; ++i) {
        if (mask && !(*mask)[std::size_t(i)]) continue;
        const int kx = bin_of(xmin, xmax, x[std::size_t(i)], nx, rx);
        const int ky = bin_of(ymin, ymax, y[std::size_t(i)], ny, ry);
        if (kx >= 0 && kx < nx && ky >= 0 && ky < ny) counts(kx, ky) += T(1);
    }
}

}  // namespace

#define BINNING_MEMBERS(T)                                                                         \
    int bin_index(T xmin, T xmax, T v, int n) { return index_in_bins(xmin, xmax, v, n); }               \
    T bin_centre(T xmin, T xmax, int i, int n) { return centre_of_bin(xmin, xmax, i, n); }             \
    void histogram(std::span<const T> x, T xmin, T xmax, int n, std::span<T> centres,              \
                   std::span<T> counts, const std::vector<bool>* mask,                             \
                   std::span<const T> weights) {                                                   \
        hist(x, xmin, xmax, n, centres, counts, mask, weights);                                    \
    }                                                                                              \
    void histogram_2d(int count, std::span<const T> x, std::span<const T> y, T xmin, T xmax,       \
                      T ymin, T ymax, int nx, int ny, numutil::Matrix<T>& counts,                  \
                      const std::vector<bool>* mask) {                                             \
        hist2(count, x, y, xmin, xmax, ymin, ymax, nx, ny, counts, mask);                          \
    }                                                                                              \
    bool numarray_is_nan(T v) { return std::isnan(v); }

BINNING_MEMBERS(float)
BINNING_MEMBERS(double)
#undef BINNING_MEMBERS

void bin_mean(int count, std::span<const double> x, std::span<const double> y, int nbin,
              double xmin, double xmax, std::span<double> centres, std::span<double> means) {
    std::vector<int> number(std::size_t(std::max(nbin, 0)), 0);
    std::vector<double> sum(number.size(), 0.0);
    const double r = 1.0 / (xmax - xmin);
    for (int i = 0; i < count; ++i) {
        const int k = bin_of(xmin, xmax, x[std::size_t(i)], nbin, r);
        if (k < 0 || k >= nbin) continue;
        ++number[std::size_t(k)];
        sum[std::size_t(k)] += y[std::size_t(i)];
    }
    for (int k = 0; k < nbin; ++k) {
        centres[std::size_t(k)] = centre_of_bin(xmin, xmax, k, nbin);
        means[std::size_t(k)] = sum[std::size_t(k)] / double(number[std::size_t(k)]);
    }
}

bool gauss_jordan_inverse(int n, const numutil::MatrixD& a, numutil::MatrixD& ainv) {
    numutil::MatrixD w = a, inv(n, n, 0.0);
    for (int i = 0; i < n; ++i) inv(i, i) = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(w(r, c)) > std::fabs(w(p, c))) p = r;
        const double pivot = w(p, c);
        if (pivot == 0.0 || !std::isfinite(pivot)) return false;
        if (p != c)
            for (int j = 0; j < n; ++j) {
                std::swap(w(p, j), w(c, j));
                std::swap(inv(p, j), inv(c, j));
            }
        const double s = 1.0 / pivot;
        for (int j = 0; j < n; ++j) {
            w(c, j) *= s;
            inv(c, j) *= s;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c || w(r, c) == 0.0) continue;
            const double t = w(r, c);
            for (int j = 0; j < n; ++j) {
                w(r, j) -= t * w(c, j);
                inv(r, j) -= t * inv(c, j);
            }
        }
    }
    for (double v : inv.data)
        if (!std::isfinite(v)) return false;
    ainv = std::move(inv);
    return true;
}

void print_matrix(const numutil::MatrixD& a) {
    for (int j = 0; j < a.cols; ++j) {
        for (int i = 0; i < a.rows; ++i) {
            const std::string cell = numfmt::edit_f(a(i, j), 9, 5) + " ";
            std::fputs(cell.c_str(), stdout);
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void gaussian_smooth_2d(numutil::MatrixF& a, float sigma) {
    const int w = int(std::lround(5.0f * sigma));
    const numutil::MatrixF copy = a;
    const float inv = 1.0f / sigma;
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j) {
            float s = 0.0f, wsum = 0.0f;
            for (int ii = std::max(0, i - w); ii <= std::min(a.rows - 1, i + w); ++ii)
                for (int jj = std::max(0, j - w); jj <= std::min(a.cols - 1, j + w); ++jj) {
                    const float dj = float(jj - j) * inv, di = float(ii - i) * inv;
                    const double g = std::exp(double(-0.5f * (dj * dj + di * di)));
                    s = float(double(s) + g * double(copy(ii, jj)));
                    wsum = float(double(wsum) + g);
                }
            a(i, j) = s / wsum;
        }
}

bool numarray_always_false() { return false; }

bool numarray_low_bit_set(int i) { return (i & 1) != 0; }

}  // namespace numarray
