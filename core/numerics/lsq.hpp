// Gauss-Jordan elimination, general linear least squares with held
// coefficients, and the straight-line fit.  Single precision.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/numerics/matrix.hpp"

namespace numutil {

// Solves A X = B with full pivoting; a (n x n) becomes its inverse, b
// (n x m) the solutions.  An exactly zero pivot is a fatal stop.
void gaussj(MatrixF& a, MatrixF& b);

// Basis routine of lfit: fills all of values (length ma) with X_1(x) ...
// X_ma(x).  The buffer is reused between calls and not cleared.
using LfitBasis = std::function<void(float x, std::span<float> values)>;

// Fits y = sum a[l] X_l(x) to (x, y, sig); coefficients with mask[l] false
// are held at their value in a.  covar (ma x ma) receives the covariance,
// zero in the rows and columns of held coefficients; chisq chi-square.
void lfit(std::span<const float> x, std::span<const float> y, std::span<const float> sig,
          std::span<float> a, const std::vector<bool>& mask, MatrixF& covar, float& chisq,
          const LfitBasis& basis);

// Spreads the covariance of the fitted coefficients (leading mfit x mfit
// block, fitted order) over the full matrix.
void covsrt(MatrixF& covar, const std::vector<bool>& mask);

// Straight line y = a + b x by least squares, with standard deviations sig
// when given.  q is the goodness-of-fit probability (1 without sig).
void fit(std::span<const float> x, std::span<const float> y, float& a, float& b, float& siga,
         float& sigb, float& chi2, float& q,
         std::optional<std::span<const float>> sig = std::nullopt);

// Neville's polynomial interpolation through (xa, ya) at x: y the value, dy
// the last correction.  An empty table is a fatal stop.
void polint(std::span<const float> xa, std::span<const float> ya, float x, float& y, float& dy);

}  // namespace numutil
