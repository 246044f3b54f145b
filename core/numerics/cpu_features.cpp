/*
 * Queries the processor's vector extensions and turns an environment setting into a byte ceiling.
 * The ceiling is kept from the first call on, so later changes of the variable have no effect.
 */
#include "core/numerics/cpu_features.hpp"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace numutil {

CpuFeatures detect_cpu_features() {
    CpuFeatures f;
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    f.sse2 = __builtin_cpu_supports("sse2");
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.avx = __builtin_cpu_supports("avx");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.bmi = __builtin_cpu_supports("bmi");
    f.bmi2 = __builtin_cpu_supports("bmi2");
    f.avx512f = __builtin_cpu_supports("avx512f");
    f.widest_bytes = f.avx512f ? 64 : f.avx2 ? 32 : f.sse2 ? 16 : 0;
#endif
    // On other processors or compilers each flag stays false and the width 0.
    return f;
}

int vector_bytes_ceiling_of(const char* text) {
    if (text == nullptr || *text == '\0') return INT_MAX;
    const char* end = text + std::strlen(text);
    int bytes = 0;
    const auto [at, ec] = std::from_chars(text, end, bytes);
    // The whole text must be consumed: "32x", " 32" and a number too large for int all give 0.
    if (ec != std::errc() || at != end) return 0;
    return std::max(bytes, 0);
}

int vector_bytes_ceiling() {
    static const int ceiling = vector_bytes_ceiling_of(std::getenv("VELMO_VECTOR_BYTES"));
    return ceiling;
}

}  // namespace numutil
