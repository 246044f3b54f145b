// Built-in electron scattering-factor tables and their evaluation.
//
//   kind 1: a1 b1 a2 b2 a3 b3 c1 d1 c2 d2 c3 d3, three Lorentzians plus three
//           Gaussians in q2 = 4 s2 (12-parameter fit), Z = 1..103
//   kind 2: a1..a5 b1..b5, sum a (2 + b q2) / (1 + b q2)^2 (Lobato & Van Dyck,
//           Acta Cryst. A70 (2014) 636), Z = 1..103
//   kind 3: a1 b1 .. a4 b4, four Gaussians in s2 (Doyle & Turner, Acta Cryst.
//           A24 (1968) 390), 57 elements and their tabulated ions
// s2 = (sin(theta)/lambda)^2 in Å^-2; results in Å.
//
// The coefficient sets carried are those that could be taken from a public
// source here; a row that is not carried reports status 1 ("not tabulated")
// instead of a block of zeros that would pass as data.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/elements.hpp"

namespace scattering {

using Coefficients = std::array<double, 12>;

// Status 1, then the table of `kind`; any other kind leaves status 1 and the
// block untouched.
void scattering_coefficients(const elements::ELEMENT_TYPE& element, int charge,
                             Coefficients& coeffs, int kind, int& status);
// Status 0 and the row of Z; otherwise status 1 and the values set to 0.
void scattering_table_12(int z, Coefficients& coeffs, int& status);
void scattering_table_10(int z, Coefficients& coeffs, int& status);
// Status 0 and the row (the ion row chosen by the charge where the element
// has ion rows); 1 when Z is not covered; 2 for an untabulated ion charge.
// With status 1 or 2 the block is untouched.
void scattering_table_8(int z, int charge, Coefficients& coeffs, int& status);

double form_factor_sum(const Coefficients& c, double s2, int kind);
std::vector<double> form_factor_array(const Coefficients& c, const std::vector<double>& s2, int kind);
double form_factor_12(const Coefficients& c, double s2);
double form_factor_10(const Coefficients& c, double s2);
double form_factor_8(const Coefficients& c, double s2);

}  // namespace scattering
