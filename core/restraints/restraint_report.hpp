// The restraint listing: one section per kind with a centred title, a
// column header, one row per restraint and, for distances and angles, the
// mean absolute difference between value and target.
#pragma once

#include <ostream>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"

namespace rrestr {

/// The section of one kind (1 to 5); nothing when the list holds none of it.
/// show_scope adds the "Type" column of distance rows.
void print_restraints(std::ostream& out, const RestraintList& list, int kind, const atom_basic::AtomList& atoms,
                      const unit_cell::CELL_TYPE& cell, bool show_scope);
/// Distances, angles, planes and bond valences, in that order.
void print_all_restraints(std::ostream& out, const RestraintList& list, const atom_basic::AtomList& atoms,
                          const unit_cell::CELL_TYPE& cell, bool show_scope);

}  // namespace rrestr
