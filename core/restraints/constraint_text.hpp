// Constraint records as the user reads them: one equation line per record
// (B(C1) = B(C2), par=B(C1); B(H1)=1.2*par, occ(Fe1) + occ(Mn1) = 1,
// H = B(C1)), a record printed with its raw fields, and the listing of a
// constraint list under a centred title.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/crystal/atoms.hpp"
#include "core/restraints/constraint_record.hpp"

namespace constraints {

/// The equation text of a record; empty for an unknown kind and for a
/// relation without entries.  Labels are the atoms' labels without
/// trailing blanks (an atom number outside the list shows as "#n").
std::string constraint_text(const CONSTRAINT_TYPE& c, const atom_basic::AtomList& atoms);
/// Five lines: the equation text after two blanks, then "Atom: ", "Par:  ",
/// "coef: " and "sumc: " with the record's fields.
void print_constraint(const CONSTRAINT_TYPE& c, std::ostream& out, const atom_basic::AtomList& atoms);
/// The equation lines of the active records (every record with `every`)
/// under the title of shifts (default) or of parameters; nothing at all
/// when no record is selected.
void list_constraints(const ConstraintList& list, const atom_basic::AtomList& atoms, std::ostream& out,
                      std::optional<bool> every = std::nullopt, std::optional<bool> shifts = std::nullopt);

}  // namespace constraints
