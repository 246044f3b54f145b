// The processor's vector instruction sets, detected once for the whole
// core, and the one width that every vector path of the core keeps to.
//
// A vector path (the byte masks of the text readings, the structure-factor
// kernel's blocks, the 2θ of many lines at once) runs only where the
// processor has its instruction set and its width in bytes is within
// vector_bytes(); otherwise its caller takes the plain path, which gives
// the same results to the last bit.  The width is the least of three:
//
// - the processor's widest vectors: 64 (AVX-512F), 32 (AVX2), 16 (SSE2), 0;
// - the environment variable VELMO_VECTOR_BYTES, read once: a number of
//   bytes above which no vector path runs in this process (0: every path
//   plain), so that the whole test suite can be run on the plain paths;
// - the limit that limit_vector_bytes() sets, by which tests and
//   benchmarks narrow the width to reach every path in one process.
#pragma once

#include <algorithm>
#include <atomic>

namespace numutil {

/// What the processor offers of the instruction sets the core has paths for.
struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx = false;
    bool avx2 = false;
    bool bmi = false;   // BMI1
    bool bmi2 = false;
    bool avx512f = false;
    /// The widest of the vector sets above, in bytes: 64, 32, 16 or 0.
    int widest_bytes = 0;
};

/// Asks the processor (no caching; cpu_features() keeps the answer).
CpuFeatures detect_cpu_features();
/// The processor's features, detected on first use.
inline const CpuFeatures& cpu_features() {
    static const CpuFeatures features = detect_cpu_features();
    return features;
}

/// The ceiling in bytes that a value of VELMO_VECTOR_BYTES sets: none
/// (INT_MAX) for no value or an empty one, 0 for a negative number or a
/// text that is not a whole number (a word such as "off" asks for the
/// plain paths).
int vector_bytes_ceiling_of(const char* text);
/// The ceiling of the process's VELMO_VECTOR_BYTES, read on first use.
int vector_bytes_ceiling();

/// The widest vectors the core may use in this process: the processor's,
/// under the environment's ceiling.
inline int widest_vector_bytes() {
    static const int widest = std::min(cpu_features().widest_bytes, vector_bytes_ceiling());
    return widest;
}

/// The limit of limit_vector_bytes(); 64 leaves every width.
inline std::atomic<int> vector_bytes_limit{64};
/// Limits the vector paths of the whole process to `bytes` (64, 32, 16, 0)
/// and returns the limit before.  The environment's ceiling stays: a limit
/// above it widens nothing.
inline int limit_vector_bytes(int bytes) { return vector_bytes_limit.exchange(bytes); }

/// The width the vector paths may use now, in bytes.
inline int vector_bytes() {
    return std::min(widest_vector_bytes(), vector_bytes_limit.load(std::memory_order_relaxed));
}

}  // namespace numutil
