// The bond search of a crystal structure: bonds of every atom pair (or of the
// pairs a grouping allows) from the element-pair bond-distance windows, an
// optional angle check, and optional regrouping so that every molecule is
// whole before a second search.
//
// Atom numbers in bonds and in `groups` (modes 1 and 2) are 1-based.
#pragma once

#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"

namespace bondsearch {

using atom_basic::AtomList;
using connect_mod::BondList;

struct FindBondsOptions {
    bool angle_check = false;
    float min_offset = 0.0f;
    float max_offset = 0.0f;
    float angle_limit = 38.0f;  // degrees
    bool regroup = false;
    int print_level = 0;        // 1 or more: report on the standard output
    bool cartesian = false;     // positions already Cartesian
    std::optional<std::vector<int>> groups;  // atom list (modes 1, 2) or group per atom (mode 3)
    int group_mode = 1;
    bool use_radii = false;
};

// atoms change only by regrouping.  bonds (when given) is replaced by the
// bonds found, or appended to when groups are given in mode 1 or 2.
void find_bonds(AtomList& atoms, BondList* bonds, const unit_cell::CELL_TYPE& cell,
                const spginfom::SPACEG_TYPE& space_group, const FindBondsOptions& options = {});

// Regrouping step of find_bonds: gathers the fragments (whole-fragment
// symmetry moves, displacement tensors included), searches the bonds again on
// the moved (fractional) atoms into bonds, and brings the mean position of
// all atoms into [0, 1) by one lattice translation.
void regroup_fragments(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& space_group, bool angle_check, float min_offset,
                       float max_offset, float angle_limit, bool use_radii);

}  // namespace bondsearch
