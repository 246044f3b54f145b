// Two size measures of a structure model, in the Cartesian length unit of
// the cell (A): the largest radius of its molecular fragments and half the
// largest extent of its asymmetric unit.  Both change nothing they are given.
#pragma once

#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/records/fragment_record.hpp"

namespace minimise {

/// 0.5 * e(k) * u(k) for the axis k of the largest asymmetric-unit upper
/// limit u (x before y before z on a tie) and the cell edge e(k).
float asu_half_extent(const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group);

/// The greatest distance of an atom from the centroid of its own fragment,
/// over all fragments (atom numbers 1-based into `atoms`, positions
/// fractional).  -1 when there are no atoms or no fragments; starts from
/// 1.17549435e-38, so fragments of single atoms leave that value.  Atom
/// numbers outside the atom list are passed over, and a fragment left with
/// no atom adds nothing.
float largest_fragment_radius(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                              const fragmentmod::FragmentList& fragments);

}  // namespace minimise
