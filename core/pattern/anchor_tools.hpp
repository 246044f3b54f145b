// Further tools on point lists for choosing background points: evenly
// interpolated points, local minima with bumps removed, derivative maxima
// of a point list, and the removal of points standing above their
// neighbourhoods.
#pragma once

#include <vector>

#include "core/util/pointmod.hpp"

namespace datasetmod {

using pointmod::POINT_TYPE;

// Point j of the k points (j from 1) becomes p + (q - p)·j/(k + 1).
void interpolate_points(const POINT_TYPE& p, const POINT_TYPE& q, std::vector<POINT_TYPE>& points);
// Local minima of the points' intensities (derivative maxima of the negated
// curve, half-window 20) without the bumps that stand above both of their
// 4-point neighbourhoods by more than 0.1 of the intensity span.  Returns
// their number.
int select_minima_points(const std::vector<POINT_TYPE>& points, std::vector<POINT_TYPE>& minima);
// Local maxima of the points' intensities where the smoothed first
// derivative (half-window w, degree 2) falls through zero.
std::vector<POINT_TYPE> find_point_maxima(const std::vector<POINT_TYPE>& points, int w);
// Removes, walking up the list, every point whose normalised intensity
// (0 at the lowest, 1 at the highest point) exceeds the means of the e points
// before and after it and stands above their average by more than f.  A
// list without an intensity span is left as it is.
void eliminate_bump_points(std::vector<POINT_TYPE>& points, int e, float f);

}  // namespace datasetmod
