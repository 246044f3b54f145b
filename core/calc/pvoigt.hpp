// Pseudo-Voigt profile: P(Δ) = η·L(Δ) + (1 − η)·G(Δ), a Lorentzian and a
// Gaussian of the same full width H and unit area, with
// η = eta0 + eta1·tanθ + eta2·tan²θ (not limited) and H² from the same law
// as Pearson VII, floored at 1e-4.
//
// Arguments as in pearson7.hpp.  Shape constants: c(k, j, 0) = η,
// c(k, j, 1) = 1/H².
#pragma once

#include <span>
#include <vector>

#include "core/calc/profile_common.hpp"

namespace profile_function {

void pvoigt_init_params(PROFILE_FUNCTION_T& set);

// Status 1 when more than 40 % of the reflections (counted per wavelength,
// once for η outside 0..1 and once for a floored width) were doubtful.
void pvoigt_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> reflections,
                    std::span<const float> x, std::span<const float> moduli, std::span<float> profile, int nwl,
                    std::span<const float> ratios, int phase, int& status);

void pvoigt_spread_terms(std::span<const REFLECTION_TYPE> reflections, const PROFILE_FUNCTION_T& set, int first,
                         int last, std::span<const float> x, const numutil::Matrix<Term5>& terms,
                         numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                         int phase);

// As the Pearson VII partition.  When intensities were set to 0 the line
// "IOBS NEGATIVI n=" and their count goes to the core's listing output;
// returns that count.
int pvoigt_extract_intensities(std::span<const REFLECTION_TYPE> reflections, int first, int last,
                               std::span<const float> calc_intensities, std::span<float> obs_intensities,
                               const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                               std::span<const float> calculated, std::span<const float> x,
                               std::span<const float> background, int phase);

void pvoigt_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& reflection, int k,
                        std::span<const float> x, std::span<const float> pattern, float scale, int nwl,
                        std::span<const float> ratios, int phase, std::vector<float>& positions,
                        std::vector<float>& peak, int& status);

struct PvoigtDerivativeOutputs {
    std::vector<float>* zero_shift = nullptr;  // one per point
    numutil::MatrixF* width = nullptr;         // points x 3: U V W
    numutil::MatrixF* shape = nullptr;         // points x 7: eta0..2, asym1..4
    numutil::MatrixF* cell = nullptr;          // points x 6 (cleared first)
    std::vector<float>* po = nullptr;          // one per point (cleared first)
};

// Inputs as for Pearson VII without moduli and roughness: F is the
// reflection's fc.
void pvoigt_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                        std::span<const REFLECTION_TYPE> reflections, const Pearson7DerivativeInputs& in,
                        const PvoigtDerivativeOutputs& out);

}  // namespace profile_function
