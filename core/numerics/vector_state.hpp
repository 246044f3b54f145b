// Clearing the upper halves of the wide vector registers.
//
// The core is compiled for the baseline instruction set (SSE).  When a
// library of the process (the toolkit, the C library's string routines)
// leaves the upper halves of the AVX registers in use, every following SSE
// instruction on some processors pays a false dependency on them, and
// tight floating-point loops run about ten times slower.  Long numerical
// loops call this once before they start; it is a no-op on processors
// without AVX.
#pragma once

#include "core/numerics/cpu_features.hpp"

namespace numutil {

inline void clear_upper_vector_state() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (cpu_features().avx) __asm__ volatile("vzeroupper");
#endif
}

}  // namespace numutil
