// Nearest point of an ascending single-precision array.
#pragma once

#include <cstddef>
#include <vector>

namespace datasetmod {

// Index (from 0) of the value of the ascending array a[0..n-1] nearest to v:
// 0 at or below the first value, n-1 at or above the last, the higher index
// on an exact halfway tie.  n must be at least 1.  A stride lets it run over
// one field of an array of records.
inline int nearest_index(const float* a, int n, float v, int stride = 1) {
    if (v <= a[0]) return 0;
    if (v >= a[static_cast<std::size_t>(n - 1) * stride]) return n - 1;
    int lo = 0, hi = n - 1;  // a[lo] < v < a[hi]
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (a[static_cast<std::size_t>(mid) * stride] <= v) lo = mid; else hi = mid;
    }
    const float dl = v - a[static_cast<std::size_t>(lo) * stride];
    const float dh = a[static_cast<std::size_t>(hi) * stride] - v;
    return dh <= dl ? hi : lo;
}

inline int nearest_index(const std::vector<float>& a, float v) {
    return nearest_index(a.data(), static_cast<int>(a.size()), v);
}

}  // namespace datasetmod
