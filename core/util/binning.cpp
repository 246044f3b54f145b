/*
 * Sorts values into equal-width bins and accumulates counts, weighted sums or means per bin. The
 * histograms and the mean take each value's index from one helper, which multiplies by a
 * reciprocal computed once per call, and skip indices outside 0..n-1. The public float and double
 * overloads are thin wrappers, stamped out by a macro, around templates private to this source. No
 * state outlives a call; results go into storage the caller provides.
 */
#include "core/util/binning.hpp"

#include <algorithm>
#include <vector>

namespace numarray {

namespace {

// Bin of v as a 0-based index, -1 below and n above; the position is
// formed with the reciprocal r of the bin range.
template <class T> int bin_of(T xmin, T xmax, T v, int n, T r) {
    if (v < xmin) return -1;
    if (v > xmax) return n;
    // The formula would give n here: with 0..10 in 5 bins, v = 10 yields 5, one past the last
    // index 4.
    if (v == xmax) return n - 1;
    // The cast truncates toward zero, which equals rounding down because v >= xmin by now: 3 in
    // 0..10 with 5 bins gives 1.5, so bin 1.
    return int((v - xmin) * T(n) * r);
}

// Divides by the range itself where bin_of multiplies by its reciprocal; the two can round
// differently for a value next to a bin edge.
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
    // Both spans need at least n entries; counts must start from zero because the loop only adds
    // to it.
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
    // Reshaped only when the size differs, so the fill below is what clears a matrix reused from
    // an earlier call.
    if (counts.rows != nx || counts.cols != ny) counts.resize(nx, ny);
    std::fill(counts.data.begin(), counts.data.end(), T(0));
    const T rx = T(1) / (xmax - xmin), ry = T(1) / (ymax - ymin);
    for (int i = 0; i < count; ++i) {
        if (mask && !(*mask)[std::size_t(i)]) continue;
        const int kx = bin_of(xmin, xmax, x[std::size_t(i)], nx, rx);
        const int ky = bin_of(ymin, ymax, y[std::size_t(i)], ny, ry);
        // A point outside the range on either axis is dropped whole.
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
    }

BINNING_MEMBERS(float)
BINNING_MEMBERS(double)
#undef BINNING_MEMBERS

void bin_mean(int count, std::span<const double> x, std::span<const double> y, int nbin,
              double xmin, double xmax, std::span<double> centres, std::span<double> means) {
    // The clamp keeps a negative nbin from turning into a huge unsigned size.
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
        // An empty bin divides 0.0 by 0.0, which is where its NaN comes from.
        means[std::size_t(k)] = sum[std::size_t(k)] / double(number[std::size_t(k)]);
    }
}

}  // namespace numarray
