// Pearson VII profile: P(Δ) = g·N·(1 + C·Δ²)^(−m), unit area over Δ in
// degrees, of full width H with H² = (U·tanθ + V)·tanθ + W and
// m = beta0 + beta1/2θ + beta2/(2θ)² limited to 0.51..20.
//
// Common arguments: reflections are the phase's records (their fwhm is
// written by the profile); x the ascending 2θ points (degrees); moduli one
// |F| per reflection; ratios one intensity ratio per wavelength; phase the
// phase's 0-based position in pd_phase_table.  At most two wavelengths are
// used (a reflection record has two wavelength columns).  Reflection
// positions (first, last, k) are 0-based.
//
// Only pearson7_profile computes widths and shape constants; the other
// operations read them back and do nothing when no profile of the phase
// has sized its constants for the reflections asked for.
#pragma once

#include <span>
#include <vector>

#include "core/calc/profile_common.hpp"

namespace profile_function {

void pearson7_init_params(PROFILE_FUNCTION_T& set);

// profile (x.size() values) = Σ peaks × F²·mult·ratio·corr·lp·po.  Status 1
// when a shape parameter was limited or H² fell below machine epsilon
// (then 1e-4), else 0.
void pearson7_profile(const PROFILE_FUNCTION_T& set, std::span<REFLECTION_TYPE> reflections,
                      std::span<const float> x, std::span<const float> moduli, std::span<float> profile, int nwl,
                      std::span<const float> ratios, int phase, int& status);

// The peak of unit |F|², times scale, into matrix column columns[k]-1 of
// every reflection with columns[k] > 0 (elements outside the windows are
// left alone).  Ratios: 1 for the first wavelength, ratio2 for the second.
// Status 1 when more than 40 % of the peaks had a limited shape parameter.
void pearson7_intensity_columns(const PROFILE_FUNCTION_T& set, std::span<const REFLECTION_TYPE> reflections,
                                std::span<const int> columns, std::span<const float> x, float scale,
                                numutil::MatrixD& matrix, int nwl, float ratio2, int phase, int& status);

// sums (points x columns) cleared, then for every window point
// sums(i, c)[3..4] += p_i × terms(k, c)[3..4].
void pearson7_spread_terms(std::span<const REFLECTION_TYPE> reflections, const PROFILE_FUNCTION_T& set, int first,
                           int last, std::span<const float> x, const numutil::Matrix<Term5>& terms,
                           numutil::Matrix<Term5>& sums, int nwl, std::span<const float> ratios, float scale,
                           int phase);

// Le Bail partition at the first wavelength: observed(k) = calculated(k) ×
// Σ scale·P·A·(obs − bg)/calc over the window (no point spacing), results
// below machine epsilon stored as 0.  Returns the number set to 0.
int pearson7_extract_intensities(std::span<const REFLECTION_TYPE> reflections, int first, int last,
                                 std::span<const float> calc_intensities, std::span<float> obs_intensities,
                                 const PROFILE_FUNCTION_T& set, float scale, std::span<const float> observed,
                                 std::span<const float> calculated, std::span<const float> x,
                                 std::span<const float> background, int phase);

// The 2θ of the reflection's window and the pattern there with its peak
// (scale·Fc²·…) added.  With two wavelengths the window is the union of
// both windows and both peaks are added.  Status 0.
void pearson7_single_peak(const PROFILE_FUNCTION_T& set, const REFLECTION_TYPE& reflection, int k,
                          std::span<const float> x, std::span<const float> pattern, float scale, int nwl,
                          std::span<const float> ratios, int phase, std::vector<float>& positions,
                          std::vector<float>& peak, int& status);

// ---- derivatives --------------------------------------------------------
// Adds the derivatives of scale × the last pearson7_profile of the phase
// over reflections first..last; the cell matrix is cleared first.
void pearson7_derivatives(const PROFILE_FUNCTION_T& set, int first, int last, std::span<const float> x,
                          std::span<const REFLECTION_TYPE> reflections, const Pearson7DerivativeInputs& in,
                          const Pearson7DerivativeOutputs& out);

}  // namespace profile_function
