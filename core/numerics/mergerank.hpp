// Stable ranking by bottom-up merge sort (module MERGERANK).
//
// rank[0 .. m-1], m = min(values, rank), receives the 0-based positions of
// the first m values in ascending order; equal values keep their position
// order.  Entries of rank beyond m are not touched.
#pragma once

#include <span>

namespace mergerank {

void merge_rank(std::span<const double> values, std::span<int> rank);
void merge_rank_sp(std::span<const float> values, std::span<int> rank);
void merge_rank_int(std::span<const int> values, std::span<int> rank);

}  // namespace mergerank
