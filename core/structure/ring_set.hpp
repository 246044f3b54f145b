// Ring perception of a bonded structure: the bonds on cycles, split into
// ring systems, and a smallest set of small rings taken one after another
// from each system.  Rings are containers of 1-based atom numbers in ring
// order (consecutive atoms, and the last with the first, bonded), each
// beginning with its start atom.  Rings of more than 12 atoms are not found.
#pragma once

#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/connect/bond_record.hpp"
#include "core/util/container.hpp"

namespace atomlist {

// The rings of the structure.  Only the atom count of `atoms` and the atom
// numbers of `bonds` are read.  On return `rings` is empty (no rings) or
// holds as many containers as the structure has independent rings by its
// ring-system count, the first `ring_count` of them filled.
void find_ring_set(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                   std::vector<arrayutil::CONTAINER_TYPE>& rings, int& ring_count);

}  // namespace atomlist
