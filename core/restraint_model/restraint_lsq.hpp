// Distance, angle and plane restraints as observation rows of a least-squares
// refinement: each restraint adds one weighted difference (and, on request,
// its derivatives with respect to the refined coordinates) after the data
// rows of the least-squares module's arrays, and the rows of each kind are
// then scaled by a kind weight.
//
// Rows follow the data: restraint i (1-based position in the list) fills row
// start + i, i.e. element start + i - 1 of nlsq::lsq_residuals and
// nlsq::lsq_weights and row start + i - 1 of nlsq::lsq_jacobian.  The list
// must be ordered by kind.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"
#include "core/util/errormod.hpp"

namespace rrestr {

/// Per atom (0-based as the atom list) the parameter numbers of x, y and z:
/// a number above 0 is the coordinate's 1-based column of the derivative
/// matrix; 0 or less means the coordinate is not refined.  Atoms beyond the
/// table are not refined.
using CoordinateParameters = std::vector<std::array<int, 3>>;

/// Fills the rows of every distance, angle and plane restraint, then scales
/// them (apply_restraint_weights).  Rows of other kinds are left as they
/// are.  A restraint that cannot be evaluated (an atom outside the list,
/// coincident atoms, a sigma of 0, rows beyond the arrays) gets a zero row
/// and weight and the error names it; the other rows are still filled.
void eval_restraints(const atom_basic::AtomList& atoms, const CoordinateParameters& parameters,
                     const unit_cell::CELL_TYPE& cell, RestraintList& list, RestraintWeights& weights, int start,
                     int derivatives, int mode, errormod::ERROR_TYPE& error);

/// Mode 0 scales block k by W_k; 1 by the balancing factor F / S_k, stored
/// in the weights; 2 by factor times W_k; above 2 by the balancing factor.
void apply_restraint_weights(const RestraintList& list, RestraintWeights& weights, int mode, int start,
                             int derivatives);

struct RestraintSums {
    double data = 0.0;                    // F: squares of rows 1..start
    std::array<double, 3> kinds{};        // S_1, S_2, S_3
};
RestraintSums restraint_sums_of_squares(const RestraintList& list, int start);

}  // namespace rrestr
