// Atoms that sit, within a distance tolerance, on a symmetry-equivalent
// position of another atom of the same type: which of each set of
// coinciding atoms stays and which may be deleted.  The model is not
// changed.  Atom numbers are 1-based.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"

namespace atomlist {

// The numbers of the atoms to delete, in group order.  Of each group the
// atom with the most bonded neighbours stays (with equal counts the one
// whose least-bonded neighbour has fewest bonds, else the first).  With a
// listing, one warning per group and a closing summary are written.
std::vector<int> find_duplicate_atoms(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                                      const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                                      float tolerance, std::ostream* listing = nullptr);

}  // namespace atomlist
