/*
 * Works on point lists in place or through copies, treating x as position and y as height. The
 * minima search reuses the maxima search on a sign-flipped copy, then passes the result through
 * the bump filter, which shortens the list it is given.
 */
#include "core/pattern/anchor_tools.hpp"

#include <algorithm>

#include "core/pattern/smoothing.hpp"

namespace datasetmod {

void interpolate_points(const POINT_TYPE& p, const POINT_TYPE& q, std::vector<POINT_TYPE>& points) {
    // The caller sizes the vector beforehand. With three points between x = 0 and x = 4 they land
    // on 1, 2 and 3, and neither end is stored.
    const float k1 = static_cast<float>(points.size()) + 1.0f;
    for (std::size_t j = 1; j <= points.size(); ++j) {
        const float t = static_cast<float>(j) / k1;
        points[j - 1] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
    }
}

std::vector<POINT_TYPE> find_point_maxima(const std::vector<POINT_TYPE>& points, int w) {
    std::vector<float> x, y;
    x.reserve(points.size());
    y.reserve(points.size());
    for (const auto& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    return find_derivative_maxima(x, y, w);
}

int select_minima_points(const std::vector<POINT_TYPE>& points, std::vector<POINT_TYPE>& minima) {
    std::vector<POINT_TYPE> negated = points;
    for (auto& p : negated) p.y = -p.y;
    minima = find_point_maxima(negated, 20);
    // The heights must be upright again before the filter, which removes only points that stand
    // upward.
    for (auto& p : minima) p.y = -p.y;
    eliminate_bump_points(minima, 4, 0.1f);
    return static_cast<int>(minima.size());
}

void eliminate_bump_points(std::vector<POINT_TYPE>& points, int e, float f) {
    if (points.empty() || e < 1) return;
    float lo = points.front().y, hi = points.front().y;
    for (const auto& p : points) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    const float span = hi - lo;
    // Written as a negation so that a NaN span returns here too.
    if (!(span > 0.0f)) return;
    std::vector<float> v;
    v.reserve(points.size());
    for (const auto& p : points) v.push_back((p.y - lo) / span);

    const auto ue = static_cast<std::size_t>(e);
    std::size_t i = ue;  // the first point with e points before it
    while (i + ue < v.size()) {
        float a = 0.0f, z = 0.0f;
        for (std::size_t k = 1; k <= ue; ++k) {
            a += v[i - k];
            z += v[i + k];
        }
        a /= static_cast<float>(e);
        z /= static_cast<float>(e);
        if (a < v[i] && z < v[i] && f < v[i] - (a + z) / 2.0f) {
            // Both lists lose the same index to stay aligned. i stays put, so the next point is
            // judged against neighbours already thinned, on the original scale.
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace datasetmod
