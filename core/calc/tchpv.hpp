// Thompson–Cox–Hastings pseudo-Voigt profile: a Gaussian width
// H_G² = U·tan²θ + V·tanθ + W + Z/cos²θ and a Lorentzian width
// H_L = X·tanθ + Y/cosθ combined into one FWHM H and mixing fraction η by
// the TCH polynomials; the peak is η·L + (1 − η)·G of width H.
//
// Arguments as in pearson7.hpp.  Shape constant: c(k, j, 0) = η.
#pragma once

#include <span>
#include <vector>

#include "core/calc/profile_common.hpp"

namespace profile_function {

void tchpv_init_params(PROFILE_FUNCTION_T& set);

// Widths and mixing fraction of a peak at 2θ (degrees); H_G² and the
// polynomial P are floored at 1e-7 when below machine epsilon.
struct TchWidths {
    float hg, hl, H, eta;
};
TchWidths tchpv_widths(const PROFILE_FUNCTION_T& set, float two_theta);

// Status always 0.
void tchpv_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> reflections, std::span<const float> x,
                   std::span<const float> moduli, std::span<float> profile, int nwl, std::span<const float> ratios,
                   int phase, int& status);

struct TchDerivativeOutputs {
    std::vector<float>* delta = nullptr;     // ∂/∂Δ, one per point (added to)
    numutil::MatrixF* width = nullptr;       // points x 6: U V W Z X Y (added to)
    numutil::MatrixF* asym = nullptr;        // points x 4 (added to)
    numutil::MatrixF* cell = nullptr;        // points x 6 (cleared first)
    std::vector<float>* weighted = nullptr;  // weighted profile (cleared first)
};

struct TchDerivativeInputs {
    std::span<const float> a_values;         // per reflection: stands in for ∂F²/∂θ
    std::span<const float> b_values;         // per reflection: weight in the weighted profile
    std::span<const float> g_values;         // per wavelength
    float scale = 1.0f;
    int cell_flag = 0;                       // lowest bit tested
    int width_flag = 0;                      // lowest bit tested
    int nwl = 1;
    int count = 0;                           // > 0: fill the weighted profile
    int lp_mode = 0;                         // 1 (or no_polarisation): no polarisation term
    bool no_polarisation = false;
    float lambda = datasetmod::kDefaultWavelength<float>;
    std::array<float, 6> cell{};
    const spginfom::SPACEG_TYPE* spacegroup = nullptr;
    int phase = 0;
};

// A negative P writes "WARN DERIVATE" to the core's listing and uses 1e-7.
void tchpv_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                       std::span<const REFLECTION_TYPE> reflections, const TchDerivativeInputs& in,
                       const TchDerivativeOutputs& out);

// Atom derivatives of the pattern Σ K·A·Φ·F²: fsq_derivs(c, k, m) is
// ∂F_k²/∂p_c of atom m (5 x nref x natoms, c fastest); out(c, i, m) the same
// layout over the points.  Cleared first.
void tchpv_atom_derivatives(std::span<const REFLECTION_TYPE> reflections, const PROFILE_FUNCTION_T& set, int first,
                            int last, std::span<const float> x, std::span<const float> fsq_derivs, int natoms,
                            std::span<float> out, int nwl, std::span<const float> ratios, float scale, int phase);

void tchpv_extract_intensities(std::span<const REFLECTION_TYPE> reflections, int first, int last,
                               std::span<const float> old_intensities, std::span<float> new_intensities,
                               const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                               std::span<const float> calculated, std::span<const float> x,
                               std::span<const float> background, int phase);

// The reflection's curve over the union of its wavelengths' ranges, every
// wavelength's peak added to the base curve.  Status 0.
void tchpv_reflection_curve(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& reflection, int k,
                            std::span<const float> x, std::span<const float> base, float scale, int nwl,
                            std::span<const float> ratios, int phase, std::vector<float>& curve_x,
                            std::vector<float>& curve_y, int& status);

}  // namespace profile_function
