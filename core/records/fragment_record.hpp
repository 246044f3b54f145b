// The fragment record: one group of atoms of a structure model that belong
// together (one connected molecule or one isolated atom).  The record is one
// of the plain records so that a crystal phase can hold its fragment
// list; the operations on fragments and fragment lists are in
// core/fragments/fragments.hpp.
//
// Atom numbers are 1-based (positions in the atom list + 1); 0 means none.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/mat3.hpp"

namespace fragmentmod {

using unit_cell::Vec3;

struct FRAGMENT_TYPE {
    Vec3 centre{};                  // mean of the atom copies' coordinates
    Vec3 reserved_vector{};
    std::vector<int> atom_numbers;  // 1-based, in the order given
    int natoms = 0;
    std::array<int, 3> refine_translation{};  // refinement flags (> 0 refined)
    std::array<int, 3> refine_rotation{};
    atom_basic::AtomList atom_copies;  // snapshot of the atoms at atom_numbers
    Vec3 box_min{};
    Vec3 box_max{};
    float reserved_low = 0.0f;
    float reserved_high = 0.0f;
    int rotation_origin_atom = 0;   // 0: the centre of mass
};

using FragmentList = std::vector<FRAGMENT_TYPE>;

}  // namespace fragmentmod
