// Smoothing kernels and the smoothing preview of a pattern.
#pragma once

#include <vector>

#include "core/pattern/dataset.hpp"

namespace datasetmod {

// Savitzky-Golay filter: nl and nr points left and right of the centre,
// derivative order ld (0 smooths), polynomial degree m.  Smoothing copies
// the two end points and narrows the window towards the ends; derivatives
// use one window everywhere with the end values repeated beyond the ends.
std::vector<float> savgol_smooth(const std::vector<float>& in, int nl, int nr, int ld, int m);

// The derivative form of savgol_smooth (ld > 0), worked out a range of
// points at a time: out[i] for i in [first, last), the same sums as
// savgol_smooth gives, so the ranges of one array can be done side by side.
class SavgolDerivative {
public:
    SavgolDerivative(int nl, int nr, int ld, int m);
    void apply(const std::vector<float>& in, float* out, int first, int last) const;

private:
    int nl_, nr_;
    std::vector<float> w_;
};
// Running mean over 2h + 1 points, shrinking symmetrically at the ends;
// an array shorter than the window comes back unchanged.
std::vector<float> running_mean_smooth(const std::vector<float>& in, int h);
// By method: 0 Savitzky-Golay, 1 running mean; any other method returns
// the input unchanged.
std::vector<float> smooth_array(const std::vector<float>& in, const smoothing_settings& s);

// Local maxima of y, as (2θ, intensity) points: where the smoothed first
// derivative (half-window h, degree 2) falls through zero, the highest
// point within h/2 points; each point listed once.
std::vector<POINT_TYPE> find_derivative_maxima(const std::vector<float>& x, const std::vector<float>& y, int h);

// The preview from the stored settings, and its commitment.
void dataset_smooth(DATASET_TYPE& p);
void dataset_commit_smoothing(DATASET_TYPE& p);

}  // namespace datasetmod
