// X-ray anomalous dispersion f', f'' and mass attenuation mu/rho from the
// compiled-in NIST FFAST table (Z = 1..92, 0.004-433 keV).
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "core/crystal/elements.hpp"
#include "core/util/errormod.hpp"

namespace anomalous {

inline constexpr float kKevAngstrom = 12.398733f;   // E (keV) = 12.398733 / lambda (Å)

// Table of the element loaded last: rows of E (keV), f1, f2, mu/rho.
extern std::vector<float> nist_tab;
extern float frel;

// Loads the table of Z = 1..92; any other Z leaves the table empty and frel
// unchanged.
void load_nist_table(int zval);

// f' = f1 - Z + frel, f'' = f2 and mu/rho (cm^2/g) of the record's element
// at lambda (Å).  Z outside 1..92: zeros without error.  An energy outside
// the table: zeros and the interpolation message in err.  With list_flag
// >= 0 the whole table is listed to `listing` on success.
void dispersion_coefficients(const elements::ELEMENT_TYPE& element, float lambda, float& fp,
                             float& fpp, float& mu_rho, errormod::ERROR_TYPE& err,
                             std::optional<int> list_flag = std::nullopt,
                             std::ostream* listing = nullptr);

// Three lines with the values for a wavelength; nothing when out is null.
void print_dispersion_coefficients(std::ostream* out, float lambda, float fp, float fpp,
                                   float mu_rho);

float kev_to_angstrom(float e);
float angstrom_to_kev(float lambda);

}  // namespace anomalous
