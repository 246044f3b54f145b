// Point lists: (x, y) pairs such as the background anchor points of a
// pattern (x = 2-theta in degrees, y = intensity).  The list operations
// never sort; users keep anchors in ascending x by choosing where to insert.
// Positions are 0-based.
#pragma once

#include <optional>
#include <vector>

namespace pointmod {

struct POINT_TYPE {
    float x = 0.0f;
    float y = 0.0f;
};

using PointList = std::vector<POINT_TYPE>;

/// n < 0 or the current size: nothing; otherwise n (zero) points.
void points_alloc(PointList& points, int n);
/// The rules of arrayutil::resize_keep for points.
void points_resize_keep(PointList& points, int n, bool keep = true);
void points_assign(PointList& target, const PointList& source);
int points_size(const PointList& points);
/// Inserts before `position` (0..n; n, or no position, appends); any other
/// position changes nothing.
void points_insert(PointList& points, const POINT_TYPE& point, std::optional<int> position = std::nullopt);
void points_insert_list(PointList& points, const PointList& list, std::optional<int> position = std::nullopt);
/// Deletes point i (0..n-1); any other i changes nothing.
void points_delete(PointList& points, int i);
/// Keeps the run from the first point with x >= xmin to the last with
/// x <= xmax (ascending x); unchanged when the window is empty or holds all.
void points_cut_range(PointList& points, std::optional<float> xmin = std::nullopt,
                      std::optional<float> xmax = std::nullopt);
/// Position of the point whose x is nearest to x (ascending x); -1 when empty.
int points_nearest_index(const PointList& points, float x);

}  // namespace pointmod
