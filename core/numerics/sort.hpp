// Index sorts, in-place sort and table search.
//
// All three sorts are quicksort with a median-of-three partitioning entry,
// straight insertion for ranges of at most 15 entries and an explicit stack
// of 50 entries.  They are not stable from 16 entries on; the order of equal
// keys is the one this algorithm leaves, and callers may rely on it.
//
// Indices are 0-based: on return index[k] is the 0-based position of the
// k-th smallest key.  table_bisect returns a 0-based interval index (below).
#pragma once

#include <span>

namespace numutil {

// index receives the permutation ordering keys ascending; the keys are not
// moved.  Size check "indexx_sp" (also for the integer form) before any write.
void indexx_sp(std::span<const float> keys, std::span<int> index);
void indexx_int(std::span<const int> keys, std::span<int> index);
// Name under which other parts of the core know indexx_int.
inline void indexx_i4b(std::span<const int> keys, std::span<int> index) { indexx_int(keys, index); }

// Sorts arr ascending in place.
void sort(std::span<float> arr);

// Bisection in a table ordered ascending or descending (ascending when
// xx.back() >= xx.front()).  Returns the 0-based j with
//   ascending:  xx[j] <= x < xx[j+1]   (-1 below the table, n-1 above it)
//   descending: xx[j] >  x >= xx[j+1]  (-1 above the table, n-1 below it)
// x equal to xx[0] gives 0 and x equal to xx[n-1] gives n-2, so that both
// ends of the interval lie in the table (n >= 2).  Where inner entries equal
// x the last of them is returned (ascending).  An empty table gives -1.
int table_bisect(std::span<const float> xx, float x);
int table_bisect(std::span<const double> xx, double x);

}  // namespace numutil
