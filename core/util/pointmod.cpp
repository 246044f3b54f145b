/*
 * List operations on (x, y) points, with a search and a cut by x. Allocation, resizing and the
 * nearest-point search are left to arrayutil, and inserting one point goes through the list
 * insertion, so both obey one position check. The search and the cut rely on ascending x, which
 * nothing here enforces.
 */
#include "core/util/pointmod.hpp"

#include "core/util/arrayutil.hpp"

namespace pointmod {

void points_alloc(PointList& points, int n) { arrayutil::alloc_fill(points, n); }

void points_resize_keep(PointList& points, int n, bool keep) { arrayutil::resize_keep(points, n, keep); }

void points_assign(PointList& target, const PointList& source) { target = source; }

int points_size(const PointList& points) { return static_cast<int>(points.size()); }

void points_insert(PointList& points, const POINT_TYPE& point, std::optional<int> position) {
    points_insert_list(points, PointList{point}, position);
}

void points_insert_list(PointList& points, const PointList& list, std::optional<int> position) {
    const int n = points_size(points);
    const int p = position.value_or(n);
    if (p < 0 || p > n || list.empty()) return;
    points.insert(points.begin() + p, list.begin(), list.end());
}

void points_delete(PointList& points, int i) {
    if (i < 0 || i >= points_size(points)) return;
    points.erase(points.begin() + i);
}

int points_nearest_index(const PointList& points, float x) {
    return arrayutil::nearest_index_by(points_size(points), x,
                                       [&](int k) { return points[static_cast<std::size_t>(k)].x; });
}

void points_cut_range(PointList& points, std::optional<float> xmin, std::optional<float> xmax) {
    const int n = points_size(points);
    if (n == 0) return;
    int i1 = 0, i2 = n - 1;
    // The nearest point can lie just outside the window, so each end may step inward by one. With
    // x = 1, 2, 3, 4 and xmin = 2.2 the nearest is index 1, below xmin, and the run starts at
    // index 2.
    if (xmin) {
        i1 = points_nearest_index(points, *xmin);
        if (*xmin > points[static_cast<std::size_t>(i1)].x) ++i1;
    }
    if (xmax) {
        i2 = points_nearest_index(points, *xmax);
        if (points[static_cast<std::size_t>(i2)].x > *xmax) --i2;
    }
    // i1 can have reached n and i2 can have reached -1; both cases leave here, before iterators
    // are formed from them.
    if (i2 < i1 || i2 - i1 + 1 == n) return;
    points = PointList(points.begin() + i1, points.begin() + i2 + 1);
}

}  // namespace pointmod
