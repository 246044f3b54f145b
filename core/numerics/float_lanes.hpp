// Four floats side by side: the compiler's 16-byte vector, on which the
// core's side-by-side loops (the peak search's scans, the SVD's four fits
// at once) do each step to four values in one operation, every lane with
// the result the same step gives for that value alone.
#pragma once

#include <cstdint>
#include <cstring>

namespace numutil {

using f4 = float __attribute__((vector_size(16)));
// The lanes as integers: the masks that comparisons of f4 give (i4), and
// the bits of the floats (u4).
using i4 = std::int32_t __attribute__((vector_size(16)));
using u4 = std::uint32_t __attribute__((vector_size(16)));

// The four floats from p on (no alignment needed).
inline f4 load4(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// v in every lane.
inline f4 splat4(float v) { return f4{v, v, v, v}; }

}  // namespace numutil
