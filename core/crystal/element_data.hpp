// Built-in per-element data (oxidation states, valence, electronegativity,
// atomic volume, periodic group, mu/rho at the anode lines) and the helpers
// that tie elements to a radiation: radiation codes, anodes, coefficient
// blocks and scattering factors of cell-content entries.
#pragma once

#include <string_view>
#include <vector>

#include "core/crystal/elements.hpp"

namespace elements {

// Cu Kα1 (Å) in either precision: the default radiation of a pattern, the
// radiation of every computed card and of the element properties read at
// start, and the wavelength the core's default peak widths are given at.
template <class T>
inline constexpr T kCuKalpha1 = static_cast<T>(1.54056);

// Anode codes.
inline constexpr int kAnodeNone = 0, kAnodeCu = 1, kAnodeMo = 2, kAnodeCr = 3, kAnodeCo = 4,
                     kAnodeFe = 5;

int main_oxidation_state(int z);              // first stored state; 0 outside 1..108
// Common and all states in stored order; outside 1..108 each is {0}.
void oxidation_states(int z, std::vector<int>* common, std::vector<int>* all);
int max_valence(int z);                       // 0 for Z < 1, 3 for Z > 108
float electronegativity(int z);               // 0 for Z < 1, 1.3 for Z > 103
float atomic_volume(int z);                   // Å^3; 0 for Z < 1, 70 for Z > 100
// Sum of counts[i] x atomic_volume of table entry indices[i].
float sum_atomic_volume(const std::vector<int>& indices, const std::vector<float>& counts);
int periodic_group(int z);                    // 1..18, lanthanides/actinides 3; 18 outside 1..118
// mu/rho (cm^2/g) of element Z at lambda (Å): clamped cubic spline through
// the 24 anode-line values; 0 for Z outside 1..98.
float interpolate_element_table(int z, float lambda);

// "x-ray"/"xray" -> 0, "neutron" -> 1, "electron" -> 2 (any case, trailing
// blanks ignored); anything else -> -1.
int radiation_code(std::string_view text);
bool radiation_uses_form_factors(int kind);
int anode_from_wavelength(float lambda);
// Coefficients of a radiation kind: X-ray and electron a1..a4, b1..b4, c
// (9 values); neutron b (1 value); other kinds nothing.
std::vector<float> element_coefficients(const ELEMENT_TYPE& record, int kind);

// Scattering factors at s2 = (sin(theta)/lambda)^2: X-ray from the active
// block, electron from the built-in five-term electron_coeffs (from the
// file's four-Gaussian electron block for an element whose five-term set is
// not carried), neutron the scattering length.  Other kinds give 0.
std::vector<float> scattering_factor(const ElementList& list, float s2, int kind);
std::vector<float> scattering_factor2(const ElementList& list, int kind);
float scattering_factor3(const ELEMENT_TYPE& record, float s2, int kind);
float scattering_factor_zero(const ELEMENT_TYPE& record, int kind);

}  // namespace elements
