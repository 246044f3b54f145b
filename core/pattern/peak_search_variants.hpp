// Two further forms of the peak scan, alternatives to the third-derivative
// search: one on the sign of the second derivative, one on the zero
// crossings of the first derivative.  Both work on x and y as given (the
// caller cuts the range) with the intensity scale s (1000 / max y), and use
// typical_fwhm, max_poly_order, intensity_percent and max_peaks of params.
#pragma once

#include <vector>

#include "core/pattern/peak_search.hpp"

namespace peakutil {

// One peak per run of points with a negative second derivative, on the
// highest point of the run and its neighbours, FWHM the run's 2θ extent;
// then the usual finishing steps (threshold, count limit, heights, areas).
void peak_search_second_derivative(peak_search_params& params, const std::vector<float>& x,
                                   const std::vector<float>& y, PeakList& peaks, int& count, float s,
                                   PeakList* unfiltered = nullptr);

// Peaks where the first derivative turns from rising to falling, each
// measured by the Gaussian width fit; candidates without a width are
// dropped.  Only the max_peaks cut is applied (strongest kept), no
// threshold, heights or areas; the list ends in ascending 2θ.
void peak_search_first_derivative(peak_search_params& params, const std::vector<float>& x,
                                  const std::vector<float>& y, PeakList& peaks, int& count, float s);

}  // namespace peakutil
