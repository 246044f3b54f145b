// Geometry queries and rigid edits of a structure model: nearest atoms,
// distance order and best plane; the update of an atom list from an edited
// copy; duplication of an atom group; and setting a bond length, bond angle
// or torsion angle by moving one side of the bond graph rigidly.
//
// Atom and bond numbers are 1-based.  Positions are fractional unless an
// operation says Cartesian.
#pragma once

#include <optional>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/geometry.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"
#include "core/connect/graph.hpp"
#include "core/structure/bond_graph.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ NEAREST ATOMS AND PLANES
// Bonds atom a to its nearest atom (stored positions, the lower number on
// ties) unless the two are bonded already.
void bond_to_nearest_atom(const atom_basic::AtomList& atoms, connect_mod::BondList& bonds, int a,
                          const unit_cell::CELL_TYPE& cell);
struct NearestAtom {
    int atom = 0;                   // 0 when none
    float distance = 3.4028235e38f;
    Vec3 image{};                   // the image of the point nearest that atom
};
// Cartesian point and positions; the first of equally near entries wins.
// The list must not be empty.
NearestAtom nearest_position(const Vec3& point, const std::vector<Vec3>& positions);
// The atom nearest any symmetry image of the fractional point.
NearestAtom nearest_atom_by_symmetry(const Vec3& point, const atom_basic::AtomList& atoms,
                                     const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group);
// Atoms (Cartesian) not left out, nearest the point first.
std::vector<int> atoms_order_by_distance(const Vec3& point, const atom_basic::AtomList& atoms,
                                         std::vector<float>* distances = nullptr,
                                         const std::vector<int>* leave_out = nullptr);
// (a, b, c, d) with a unit normal, Cartesian; the zero plane for fewer than
// three atoms or three collinear ones.
geometry::Plane atoms_best_plane(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                                 const std::vector<int>* list = nullptr, bool cartesian = false);

// ------------------------------------------------------------ UPDATE FROM AN EDITED COPY
// Takes over the fields of the copy that differ beyond their tolerance and
// appends the atoms the copy has beyond the list; returns the number of
// changes.  Element changes look the species up by element-table entry,
// so ions keep their element.
int atoms_update_from_copy(atom_basic::AtomList& atoms, const atom_basic::AtomList& copy,
                           const spginfom::SPACEG_TYPE& group, const unit_cell::CELL_TYPE& cell,
                           const elements::ElementList& species);
// 3 for an unbonded B, C, N, O or S (q its atomic number), else 0.
int unbonded_atom_code(int atom, const connect_mod::BondList& bonds, int q);

// ------------------------------------------------------------ DUPLICATION
// Appends a copy of the listed atoms (the whole list without one) with the
// bonds among them and fresh labels.  With shift (always for the whole
// list) the copy is moved by a random shift below half a cell edge per axis
// and brought back into the cell.  List entries outside the atom list are
// passed over.
void duplicate_atom_group(atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                          const elements::ElementList& species, const std::vector<int>* list = nullptr,
                          std::optional<bool> shift = std::nullopt);

// ------------------------------------------------------------ RIGID EDITS
// The atoms of every branch hanging off a through a bond outside rings,
// except the branch through b; ascending.
std::vector<int> ring_free_branches(int a, int b, const connect_mod::BondList& bonds, const Neighbours& lists);
// Moves the smaller side of bond b (the second atom's on a tie; in a ring
// only the end atom with its ring-free branches) along the bond so that its
// stored length becomes d.  False, with nothing moved, for an unknown bond
// or one of stored length 0.
bool set_bond_length(atom_basic::AtomList& atoms, connect_mod::BondList& bonds, int b, float d,
                     const unit_cell::Mat3& metric);
// Turns one side of angle p (i-j-k) about the normal of its plane so that
// it becomes `angle` degrees; with both bonds in rings only i and k move, by
// half each.
void set_bond_angle(int p, connect_mod::AngleList& angles, atom_basic::AtomList& atoms,
                    const connect_mod::BondList& bonds, float angle, const unit_cell::CELL_TYPE& cell);
// Turns one side of the central bond t2-t3; false, with nothing changed,
// when the bond lies in a ring.  The record keeps the new value in [-180, 180].
bool set_torsion_angle(connect_mod::TORSION_TYPE& torsion, atom_basic::AtomList& atoms,
                       const connect_mod::BondList& bonds, float angle, const unit_cell::CELL_TYPE& cell);

}  // namespace atomlist
