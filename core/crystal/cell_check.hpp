// The test every structure reader applies to the cell a file gives.
#pragma once

#include <string>

#include "core/crystal/unitcell.hpp"

namespace unit_cell {

// Why six parameters (a, b, c in A; alpha, beta, gamma in degrees) make no
// unit cell, in words a message can carry ("the length a = 0 is not a
// positive number", "the angles alpha = 170, beta = 170, gamma = 170
// enclose no volume"); empty when they make one.  A cell needs finite
// lengths above 0, finite angles strictly between 0 and 180 degrees, angles
// that close a space (a volume above a millionth of a*b*c) and a finite
// volume in the cell's own single-precision formulas.
std::string cell_parameters_fault(const Cell6& p);

}  // namespace unit_cell
