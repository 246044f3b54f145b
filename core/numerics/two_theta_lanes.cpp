#include "core/numerics/two_theta_lanes.hpp"

#include "core/numerics/angles.hpp"
#include "core/numerics/cpu_features.hpp"

#if defined(VELMO_HAVE_VECTOR_ASIN) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The C library's arcsine of four doubles at once (its vector math
// library, for AVX2).
extern "C" __attribute__((target("avx2"))) __m256d _ZGVdN4v_asin(__m256d);
#define VELMO_TWO_THETA_LANES 1
#endif

namespace numutil {

namespace {

float one_two_theta(double s) { return float(two_theta_of_sine(s)); }

#if VELMO_TWO_THETA_LANES
// Four lines at a time through the vector arcsine, which may differ from the
// one-value arcsine by a few units in the last place.  A value is taken only
// where the whole interval of 2^-40 of it on either side (far wider than
// that difference) rounds to one float, which is then the float of the
// one-value conversion too; any other line (about one in 2^16) is converted
// on its own.
__attribute__((target("avx2"))) void two_theta_four_lanes(const double* s, float* out, std::size_t n) {
    const __m256d two = _mm256_set1_pd(2.0), degrees = _mm256_set1_pd(kRadToDeg<double>);
    const __m256d share = _mm256_set1_pd(0x1p-40), sign = _mm256_set1_pd(-0.0);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d t = _mm256_mul_pd(_mm256_mul_pd(two, _ZGVdN4v_asin(_mm256_loadu_pd(s + k))), degrees);
        const __m256d slack = _mm256_mul_pd(_mm256_andnot_pd(sign, t), share);
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(t, slack));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(t, slack));
        _mm_storeu_ps(out + k, low);
        const int sure = _mm_movemask_ps(_mm_cmpeq_ps(low, high));
        if (sure != 0xf)
            for (int i = 0; i < 4; ++i)
                if (!((sure >> i) & 1)) out[k + std::size_t(i)] = one_two_theta(s[k + std::size_t(i)]);
    }
    for (; k < n; ++k) out[k] = one_two_theta(s[k]);
}
#endif

}  // namespace

void float_two_theta_of_sines(const double* s, float* out, std::size_t n) {
#if VELMO_TWO_THETA_LANES
    if (vector_bytes() >= 32 && cpu_features().avx2) {
        two_theta_four_lanes(s, out, n);
        return;
    }
#endif
    for (std::size_t k = 0; k < n; ++k) out[k] = one_two_theta(s[k]);
}

}  // namespace numutil
