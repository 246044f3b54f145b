// Binning and histograms, mean per bin, Gauss-Jordan inverse, matrix
// printing, 2-D Gaussian smoothing and three small predicates.
//
// Equal bins: n bins between xmin and xmax; bin k (0-based) holds
// xmin + k*w <= v < xmin + (k+1)*w, w = (xmax - xmin)/n, and the last bin
// also holds xmax.  Out of range is -1 below xmin and n above xmax.
#pragma once

#include <span>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace numarray {

int bin_index(float xmin, float xmax, float v, int n);
int bin_index(double xmin, double xmax, double v, int n);
/// The centre of bin i (0-based): xmin + (xmax - xmin)(i + 1/2)/n.
float bin_centre(float xmin, float xmax, int i, int n);
double bin_centre(double xmin, double xmax, int i, int n);

// counts[k] = the number (or the summed weights) of the values in bin k;
// centres[k] its centre.  Only values whose mask entry is true count (no
// mask: all); no weights: each value adds 1.
void histogram(std::span<const float> x, float xmin, float xmax, int n, std::span<float> centres,
               std::span<float> counts, const std::vector<bool>* mask = nullptr,
               std::span<const float> weights = {});
void histogram(std::span<const double> x, double xmin, double xmax, int n,
               std::span<double> centres, std::span<double> counts,
               const std::vector<bool>* mask = nullptr, std::span<const double> weights = {});

/// counts (nx × ny) of the points (x[i], y[i]), i < count.
void histogram_2d(int count, std::span<const float> x, std::span<const float> y, float xmin,
                  float xmax, float ymin, float ymax, int nx, int ny, numutil::MatrixF& counts,
                  const std::vector<bool>* mask = nullptr);
void histogram_2d(int count, std::span<const double> x, std::span<const double> y, double xmin,
                  double xmax, double ymin, double ymax, int nx, int ny, numutil::MatrixD& counts,
                  const std::vector<bool>* mask = nullptr);

/// The mean of y over the values of x in each bin; NaN for an empty bin.
void bin_mean(int count, std::span<const double> x, std::span<const double> y, int nbin,
              double xmin, double xmax, std::span<double> centres, std::span<double> means);

/// Inverse of the n×n matrix a by Gauss-Jordan elimination with partial
/// pivoting.  Returns false, leaving ainv untouched, when a is singular.
bool gauss_jordan_inverse(int n, const numutil::MatrixD& a, numutil::MatrixD& ainv);

/// One line per column of a on standard output, each value F9.5 and a blank.
void print_matrix(const numutil::MatrixD& a);

/// Gaussian smoothing over a window of round(5 sigma), cut at the edges and
/// renormalised.
void gaussian_smooth_2d(numutil::MatrixF& a, float sigma);

bool numarray_is_nan(float v);
bool numarray_is_nan(double v);
bool numarray_always_false();
/// True when i is odd.
bool numarray_low_bit_set(int i);

}  // namespace numarray
