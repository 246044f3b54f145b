// Copying the background model and the derived arrays in and out of a
// pattern record.
#include <algorithm>

#include "core/pattern/dataset.hpp"

namespace datasetmod {

std::vector<POINT_TYPE> dataset_get_background_points(const DATASET_TYPE& p) { return p.anchor_points; }

// The pairs are copies, so changing them does not touch the record.
std::vector<std::array<float, 2>> dataset_get_background_points_xy(const DATASET_TYPE& p) {
    std::vector<std::array<float, 2>> xy;
    xy.reserve(p.anchor_points.size());
    for (const POINT_TYPE& a : p.anchor_points) xy.push_back({a.x, a.y});
    return xy;
}

// The caller's vector sets how many are wanted. With room for 6 and 4 stored, the first 4 are
// overwritten and the last 2 keep their old values.
void dataset_get_background_coefficients(const DATASET_TYPE& p, std::vector<float>& coef) {
    const std::size_t n = std::min(coef.size(), p.background_coef.size());
    std::copy_n(p.background_coef.begin(), n, coef.begin());
}

float dataset_background_centre(const DATASET_TYPE& p) { return p.background_centre; }

background_settings dataset_get_background_settings(const DATASET_TYPE& p) { return p.background_settings; }

// Replaces all anchor points without sorting them, so they must arrive in ascending x.
void dataset_set_background_points(DATASET_TYPE& p, const std::vector<POINT_TYPE>& points) {
    p.anchor_points = points;
}

// Stored unchecked: the coefficient count has to be in range already.
void dataset_set_background_settings(DATASET_TYPE& p, const background_settings& s) { p.background_settings = s; }

// The length is taken as given and not compared with the number of points.
void dataset_set_net(DATASET_TYPE& p, const std::vector<float>& net) { p.net = net; }

void dataset_set_aux_profile(DATASET_TYPE& p, const std::vector<float>& profile) { p.aux_profile = profile; }

}  // namespace datasetmod
