// Restraints derived from the connectivity of a structure: a distance for
// every bond, an angle for every pair of bonds at one atom and a plane for
// every planar ring, with standard targets or the current geometry.
#pragma once

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"
#include "core/util/errormod.hpp"

namespace rrestr {

inline constexpr int kGenerateDistances = 1;
inline constexpr int kGenerateAngles = 2;
inline constexpr int kGeneratePlanes = 3;

/// Appends the restraints of one selector (1 distances, 2 angles, 3 planes)
/// at the end of the list.  Mode 2 or 3 takes the current geometry as the
/// target; any other mode the tabulated distance, 110 or 120 degrees, and
/// 0.1 for planes.  Hydrogen atoms take part in no distance or angle.  An
/// angle whose end atom coincides with its vertex is left out and named in
/// the error.
void generate_restraints(const connect_mod::BondList& bonds, const atom_basic::AtomList& atoms,
                         const unit_cell::CELL_TYPE& cell, int selector, RestraintList& list, int mode,
                         errormod::ERROR_TYPE& error);
/// generate_restraints with the structure's parts first: atoms, bonds, cell,
/// then the selector, the mode and the list.
void make_restraints(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                     const unit_cell::CELL_TYPE& cell, int selector, int mode, RestraintList& list,
                     errormod::ERROR_TYPE& error);
/// Generates into a scratch list and copies each generated target into the
/// matching restraint of the list; nothing else changes.
void refresh_restraint_targets(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                               const unit_cell::CELL_TYPE& cell, int selector, int mode, RestraintList& list,
                               errormod::ERROR_TYPE& error);

}  // namespace rrestr
