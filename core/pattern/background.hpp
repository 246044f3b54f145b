// Background of an observed pattern: anchor points chosen from the data,
// function fits through them (Chebyshev, power series, cosine series),
// spline and Bezier curves through them, an eroding filter, or none.
#pragma once

#include <string_view>
#include <vector>

#include "core/pattern/dataset.hpp"

namespace datasetmod {

// Coefficients c[0..n-1] of the type's basis fitted to the anchor points;
// xlo, xhi map the Chebyshev type, xmid centres the power series.  When the
// fit has no solution the coefficients are left as they were and false is
// returned; with `warn` the user is told why the curve did not change
// (fileutil::listing_warning).  The automatic search's trials do not warn.
bool fit_background_function(const background_settings& s, const std::vector<POINT_TYPE>& points, int n,
                             std::vector<float>& coef, float xlo, float xhi, float xmid, bool warn = true);
// curve[i] at x[i] from the first `n` coefficients.
void eval_background_function(const background_settings& s, std::vector<float>& curve, const float* x,
                              const float* coef, int n, float xmid);

// Anchor points: window minima over about 2° (at Cu Kα1; scaled with λ),
// the first and last point, and extra points near both ends.
std::vector<POINT_TYPE> select_background_points(const std::vector<float>& x, const std::vector<float>& y,
                                                 float lambda);
std::vector<POINT_TYPE> select_window_minima(const std::vector<float>& x, const std::vector<float>& y, int c);
void refine_background_points(std::vector<POINT_TYPE>& anchors, int from, int to, const std::vector<float>& x,
                              const std::vector<float>& y, float step);
// Tries 1, 2, ... coefficients and keeps the count that follows the data
// around the anchors best; writes the count into s, the coefficients and
// the curve.
void automatic_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                          background_settings& s, const std::vector<POINT_TYPE>& anchors, float centre,
                          std::vector<float>& coef);

void spline_background(const std::vector<float>& x, const std::vector<POINT_TYPE>& anchors, std::vector<float>& curve);
void bezier_background(const std::vector<float>& x, const std::vector<POINT_TYPE>& anchors, std::vector<float>& curve);
void filter_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                       int iterations, int half_window, float range_min, float range_max);
// Erodes curve[i1..i2] in place: `iterations` times the smaller of each
// value and its running mean.
void filter_background_range(std::vector<float>& curve, int i1, int i2, int iterations, int half_window);

// Reads "type count" from the text: the type is taken as it stands; a count
// of 1 to 36 is taken with the automatic choice off, any other count turns
// the automatic choice on and keeps the count.  status 0 when the text held
// exactly two integers, else 1 with the settings unchanged.
void parse_background_spec(background_settings& s, std::string_view text, int& status);

// Chooses new anchor points and computes the curve by the settings' type.
void compute_background(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& curve,
                        std::vector<POINT_TYPE>& anchors, std::vector<float>& coef, float& centre,
                        background_settings& s, float lambda);
// The background of the pattern's active range.
void dataset_compute_background(DATASET_TYPE& p);

}  // namespace datasetmod
