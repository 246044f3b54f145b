// Equal bins of the numeric-array toolkit: the bin of a value and a bin's
// centre, one- and two-dimensional histograms and the mean per bin.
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

}  // namespace numarray
