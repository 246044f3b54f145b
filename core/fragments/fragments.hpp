// Fragments of a structure model: groups of atoms that belong together (one
// connected molecule or one isolated atom, FRAGMENT_TYPE of
// core/records/fragment_record.hpp), the fragment list built from the
// bonds, the closest symmetry image of one fragment next to another group and
// the gathering of all fragments of a structure into one compact group.
//
// Atom numbers and fragment indices are 1-based (positions in the atom list
// or in the fragment list + 1); 0 means none.  Numbers outside the atom list
// are passed over: no operation reads or writes outside its lists.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/records/fragment_record.hpp"
#include "core/util/container.hpp"

namespace fragmentmod {

/// The whole number nearest v, for lattice translations: v plus 0.49999997
/// with v's sign, truncated (halves go away from zero).
int nearest_whole(float v);

using atom_basic::ATOM_TYPE;
using atom_basic::AtomList;
using connect_mod::BondList;

int fragment_count(const FragmentList& list);
void fragments_resize(FragmentList& list, int n, bool keep = true);
void fragments_allocate(FragmentList& list, int n);
void fragments_free(FragmentList& list);
// Numbers outside 1..atoms.size() are left out of the fragment.
void fragment_add(FragmentList& list, const AtomList& atoms, const std::vector<int>& numbers);
void fragment_append(FragmentList& list, const FRAGMENT_TYPE& fragment);
void fragment_copy(const FRAGMENT_TYPE& source, FRAGMENT_TYPE& destination);
void fragment_swap(FRAGMENT_TYPE& a, FRAGMENT_TYPE& b);
void fragment_merge(const FRAGMENT_TYPE& source, FRAGMENT_TYPE& destination);
bool fragment_has_free_dofs(const FRAGMENT_TYPE& fragment);
int fragment_of_atom(const FragmentList& list, int atom);
int fragment_of_atoms(const FragmentList& list, const std::vector<int>& numbers);
int fragment_size_of_atom(const FragmentList& list, int atom);

// Connected groups of the bond list: isolated atoms first, in atom order,
// then one fragment per bonded group in the order of the first bond that
// reaches it; atom numbers ascending.  Bonds naming atoms outside the list
// are ignored.
void fragment_list_build(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const BondList& bonds,
                         int& count, FragmentList& fragments);

// The same grouping from the neighbour lists (container i for atom i + 1):
// isolated atoms first, in atom order, then one fragment per connected group
// in the order of the first bond whose first atom lies in it.  Without a
// bond list the bonds are taken from the neighbour lists.
void fragments_from_neighbours(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const BondList* bonds,
                               const std::vector<arrayutil::CONTAINER_TYPE>& neighbours, int& count,
                               FragmentList& fragments);

// Which operator (1-based) and lattice translation put the atoms of B closest
// to those of A (fractional coordinates).  When no operator gives a usable
// distance the result is score 3.4028235e38, operator 1 and translation
// (0, 0, 0): B stays where it is.
struct NearestImage {
    float score = 3.4028235e38f;
    int op = 1;
    Vec3 translation{};
};
NearestImage fragment_nearest_image(const FRAGMENT_TYPE& a, const FRAGMENT_TYPE& b, const AtomList& atoms_a,
                                    const AtomList& atoms_b, bool bond_check, const unit_cell::CELL_TYPE& cell,
                                    const spginfom::SPACEG_TYPE& group);

// Moves atoms by operator op and then translation t: coordinates and the
// anisotropic displacement tensor (beta' = R beta R^T).
void atoms_move_by_symop(AtomList& atoms, const spginfom::symmetry_operator& op, const Vec3& t);

// Gathers the fragments around the largest (or the first fixed) one, each
// moved as a whole by one symmetry operator and lattice translation.  The
// fragment list comes back as it went in; the atoms of moved fragments get
// new coordinates and displacement tensors.
void arrange_fragments(FragmentList& fragments, AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& group);

// Bonds of the list inside one fragment, renumbered to positions (1-based) in
// its atom_numbers.  An empty bond list leaves out as it was.
void fragment_bonds(const FRAGMENT_TYPE& fragment, const BondList& bonds, BondList& out);

// True when a bond i-j (1-based atoms, Cartesian positions) makes no angle at
// or below the limit (degrees; 30 where a metal takes part) with any of the
// first nb bonds of the list.
bool bond_angles_acceptable(int i, int j, const BondList& bonds, int nb, const AtomList& cartesian_atoms,
                            float limit);
// Appends the bonds between atoms of different fragments (positions as they
// stand, no periodic images) that pass the angle test with limit 55 degrees.
void bonds_between_fragments(const FragmentList& fragments, const AtomList& atoms, BondList& bonds,
                             const unit_cell::CELL_TYPE& cell, bool use_radii);

}  // namespace fragmentmod
