// Displacement constraint groups: the B shifts of a set of atoms tied in one
// kind-1 record (origin 1), hydrogen atoms moving 1.2 times as far as the
// other atoms of their set unless no_hydrogen_factor is set; a set of one
// atom instead gets its B refined on its own (B refinement code 1).  The
// sets are named by keyword:
//   overall              every atom of the phase
//   species              the atoms of each species (with the hydrogen atoms
//                        bonded to them, unless no_hydrogen_factor)
//   molecules            the atoms of each fragment
//   atoms SEL ...        each selected atom refined on its own
//   groups SEL ...       all selected atoms together in one set
// At most four selection words are read, each cut to 20 characters.
// Atom numbers are 1-based; records are appended and registered with state 0.
#pragma once

#include <string_view>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/restraints/constraint_record.hpp"
#include "core/records/fragment_record.hpp"

namespace constraints {

inline constexpr float kHydrogenBFactor = 1.2f;

/// Status 0 accepted, 1 no word, 2 unknown keyword (case-sensitive, no
/// abbreviation), 3 "atoms" without selection or with one naming no atom,
/// 4 the same for "groups" (then no record is made).
int parse_constraint_group(std::string_view text, ConstraintList& list, atom_basic::AtomList& atoms,
                           const connect_mod::BondList& bonds, const fragmentmod::FragmentList& fragments,
                           const elements::ElementList& species, bool no_hydrogen_factor);
/// Mode 2 overall, 3 species, 4 molecules; any other mode does nothing.
void constraint_group_by_mode(int mode, ConstraintList& list, atom_basic::AtomList& atoms,
                              const connect_mod::BondList& bonds, const fragmentmod::FragmentList& fragments,
                              const elements::ElementList& species, bool no_hydrogen_factor);
void constraint_b_overall(ConstraintList& list, atom_basic::AtomList& atoms, bool no_hydrogen_factor);
void constraint_b_by_species(ConstraintList& list, atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                             const elements::ElementList& species, bool no_hydrogen_factor);
void constraint_b_by_molecule(ConstraintList& list, atom_basic::AtomList& atoms,
                              const fragmentmod::FragmentList& fragments, bool no_hydrogen_factor);
/// One set made of the listed atoms (an atom listed twice stands twice).
void constraint_b_atom_group(ConstraintList& list, atom_basic::AtomList& atoms, const std::vector<int>& numbers,
                             bool no_hydrogen_factor);

}  // namespace constraints
