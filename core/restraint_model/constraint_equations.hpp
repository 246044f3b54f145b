// Constraint equations as the user writes them, one per text:
//   b(C1) = b(C2) = b(C3)      the B shifts of the atoms are tied
//   xyz(Fe1) = xyz(Fe2)        x, y and z shifts tied (three records)
//   occ(Fe1) + occ(Mn1) = 1    the occupancies add up to the known term
// A term is "name(selection)" with the names xyz, b and occ (any case);
// the selection is an atom number, a label, an element symbol or "*"
// (see atomlist::parse_atom_selection).  Blanks do not count; a "+" or "="
// inside a term's parentheses belongs to the selection.  The records have
// origin 1 (given in the input); atom numbers are 1-based.
#pragma once

#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/restraints/constraint_record.hpp"
#include "core/util/errormod.hpp"

namespace constraints {

struct ConstraintEquation {
    std::vector<int> atoms;  // one per entry
    std::vector<int> codes;  // the term's code per entry: xyz 1, b 4, occ 5, other 0
    float known_term = 0.0f;
    bool has_known_term = false;  // false: an all-equal chain
};

/// Reads the terms and the known term of one equation.  Errors: "Error
/// reading parameter <term> in: <equation>" and "Error on reading known
/// term in equation: <equation>".
ConstraintEquation read_constraint_equation(std::string_view text, const atom_basic::AtomList& atoms,
                                            errormod::ERROR_TYPE& error);

/// Replaces `list` by the records of one equation and registers them with
/// state 0 on the atoms' refinement codes; the coordinate form first copies
/// the first fixed (negative) code of each coordinate to every atom of the
/// equation.  An occupancy equation without a known term keeps the present
/// total of the occupancies.  On error the list is empty and the atoms are
/// unchanged; an equation mixing parameters, or naming any other parameter,
/// gives "Constraint <equation> was not accepted".
void read_constraints(std::string_view text, atom_basic::AtomList& atoms, ConstraintList& list,
                      errormod::ERROR_TYPE& error);

}  // namespace constraints
