// Restraints written as text: the restraint line (atom names, optional
// target, sigma and weight, optional "inter"), the scope codes of a new
// distance or angle restraint, the removal of restraints between two atom
// selections, the restraint text file with its kind weights (WEID, WEIA,
// WEIP) and the bond-valence restraints of a list of atoms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"
#include "core/records/fragment_record.hpp"
#include "core/util/errormod.hpp"

namespace rrestr {

/// One restraint line: 2 atoms a distance, 3 an angle (vertex second), 4 or
/// more a plane.  Errors: "Error" (blank line, nothing but "inter", fewer
/// than two names) and "Error reading <word>" (unknown atom, bad number);
/// the record is then a default record.  inter (when given) is -1 for a
/// line ending in "inter", else 0.
void parse_restraint_spec(std::string_view text, const atom_basic::AtomList& atoms, RESTRAINT_TYPE& record,
                          errormod::ERROR_TYPE& error, std::optional<float> default_sigma = std::nullopt,
                          std::optional<float> weight = std::nullopt, int* inter = nullptr);

/// Scope codes of a distance or angle restraint from the bonds and fragments.
void restraint_set_bond_flags(RESTRAINT_TYPE& record, const connect_mod::BondList& bonds,
                              const fragmentmod::FragmentList& fragments, bool inter);

/// "selection1 selection2": removes one restraint of the kind per pair of
/// atoms of the two selections.  Returns 1 when the text is not two words,
/// else 0 (a selection naming no atom removes nothing).
int delete_restraints_between(std::string_view text, RestraintList& list, const atom_basic::AtomList& atoms,
                              int kind);

/// Replaces the list and the weights by the file's restraints and weights.
/// A file that cannot be opened, or holds a line that cannot be read, leaves
/// both as they were; the error then names the file, the line number and
/// the item that failed.  Blank lines are passed over.
void read_restraint_file(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                         const std::string& file_name, RestraintList& list, RestraintWeights& weights,
                         errormod::ERROR_TYPE& error);
/// Writes the distance, angle and plane restraints (targets and sigmas) and,
/// when given, the weights of the kinds present.  false when the file could
/// not be written.
bool write_restraint_file(const std::string& file_name, const RestraintList& list, const atom_basic::AtomList& atoms,
                          const std::optional<std::array<float, 3>>& weights = std::nullopt);

/// "atoms [valence [sigma [weight]]]": one bond-valence restraint per atom
/// named, inserted at its kind's place.  Errors: "Undefined valence", or
/// the atom list's own message; nothing is inserted then.
void set_atom_valences(std::string_view text, const atom_basic::AtomList& atoms, RestraintList& list,
                       errormod::ERROR_TYPE& error);

}  // namespace rrestr
