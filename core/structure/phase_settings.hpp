// Setting changes of a crystal phase, the cell atoms and the
// occupancy-correction flags, the global instability index, and the bonded
// groups of its bond list.
//
// A setting change moves every atom by x' = M x + t (M column order) and
// its anisotropic terms by beta' = M beta M^T; t = -M s for the origin shift
// s of the transformation.
#pragma once

#include <ostream>
#include <span>

#include "core/structure/crystal_phase.hpp"

namespace crystal_phase {

// ------------------------------------------------------------ SETTINGS
void atoms_transform_setting(AtomList& atoms, const unit_cell::Mat3& m, const unit_cell::Vec3& t);
// Group, cell and atoms to the standard setting of the group.  Status 0
// when transformed; 1 when the phase lacks cell or group, or nothing was to
// do.  The transformation is listed on `listing` when given.
void phase_to_standard_setting(CRYSTAL_PHASE_T& phase, int& status, std::ostream* listing = nullptr);
// Group, cell and atoms to another setting of the same group; nothing
// changes when the transformation fails.  The cell's refinement codes follow
// the new group.
void phase_change_setting(CRYSTAL_PHASE_T& phase, const spginfom::SPACEG_TYPE& group,
                          std::ostream* listing = nullptr);

// ------------------------------------------------------------ CELL ATOMS
// Every image of every atom under every operator, brought into [0, 1):
// operator by operator, each record carrying its parent atom and the
// operator number with the lattice translation the wrapping added.
void phase_expand_cell_atoms(CRYSTAL_PHASE_T& phase);

// ------------------------------------------------------------ OCCUPANCY CORRECTION
void phase_set_doc_all(CRYSTAL_PHASE_T& phase, bool flag = true);
void phase_set_doc_atom(CRYSTAL_PHASE_T& phase, int atom, bool flag = true);  // atom 1..n
void phase_set_doc_atoms(CRYSTAL_PHASE_T& phase, std::span<const int> atoms, bool flag = true);
void phase_collect_doc_atoms(CRYSTAL_PHASE_T& phase);
void phase_update_doc_state(CRYSTAL_PHASE_T& phase);

// ------------------------------------------------------------ BOND VALENCE
// sqrt(sum (|v_i| - S_i)^2 / n) over the atoms, v_i the formal valence of the
// atom's species (its element's principal oxidation state when 0).  0 for no
// atom; the sums hold one value per atom (missing values count as 0).
float phase_global_instability_index(const CRYSTAL_PHASE_T& phase, std::span<const float> sums);
// The largest upper bond-window limit of the phase's table; 3.0 without one.
float phase_bv_max_distance(const CRYSTAL_PHASE_T& phase);

// ------------------------------------------------------------ BONDED GROUPS
// groups[i]: the atoms bonded to atom i + 1; marks the groups valid.
void phase_group_atoms(CRYSTAL_PHASE_T& phase);

}  // namespace crystal_phase
