// Rigid moves of fragments within a structure model: to a point, onto the
// closest images of another model's fragments, into the unit cell, a turn
// and shift of an atom group, random placement of all fragments and
// torsions, the origins fragments turn about, and copying and removing
// whole fragments.
//
// Positions are fractional.  Atom numbers and fragment indices are 1-based;
// 0 means none.  Numbers outside the atom list are passed over.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/records/fragment_record.hpp"
#include "core/records/rotation_record.hpp"
#include "core/util/container.hpp"
#include "core/util/errormod.hpp"

namespace fragmentmod {

using atom_basic::AtomList;
using connect_mod::BondList;
using Neighbours = std::vector<arrayutil::CONTAINER_TYPE>;

// ------------------------------------------------------------ MOVES
// Shifts the fragment's atoms so that its centre (the mean of its atoms, or
// atom centre_atom of the list when not 0) lands on the point.  With update
// the fragment's copies and centre follow.
void fragment_move_to(FRAGMENT_TYPE& fragment, const Vec3& point, AtomList& atoms, int centre_atom,
                      bool update = true);
// Moves every fragment of B onto the symmetry image (operator and lattice
// translation) closest to some fragment of A; only atoms_b changes.
void fragments_align_to_model(const FragmentList& a, const FragmentList& b, const AtomList& atoms_a,
                              AtomList& atoms_b, const unit_cell::CELL_TYPE& cell,
                              const spginfom::SPACEG_TYPE& group);
// Fresh atom copies and centres from the atom list.
void fragments_refresh(FragmentList& fragments, const AtomList& atoms);

// ------------------------------------------------------------ THE CELL AND PLACEMENT
// Each fragment moves by whole cell vectors so that its centre lies in
// [0, 1); with atoms the copies are refreshed first and written back after.
void fragments_into_cell(FragmentList& fragments, AtomList* atoms = nullptr);
void fragment_into_cell(FRAGMENT_TYPE& fragment, AtomList* atoms = nullptr);
// Turns the group (when orient > 0) by the uniform-rotation matrix of the
// three orientation numbers about its origin atom (or the given centre), or
// about its Cartesian centroid when origin_atom is 0, then shifts it (when
// translate > 0).
void place_atom_group(AtomList& atoms, const std::vector<int>& numbers, const Vec3& shift,
                      const std::array<float, 3>& orientation, int translate, int orient,
                      const unit_cell::CELL_TYPE& cell, int origin_atom, const std::optional<Vec3>& centre = std::nullopt);
// A random starting configuration: every fragment with free translation to a
// random point of its box, every fragment with free rotation to a random
// orientation, every refined torsion by a random angle.  Fragments and
// rotations are built from the bonds when not given; the given lists are
// not changed.  Draws come from the core's generator (randoms), so a run is
// reproducible after randoms::random_seed_init.
void random_fragment_placement(AtomList& atoms, const BondList& bonds, const unit_cell::CELL_TYPE& cell,
                               const FragmentList* fragments = nullptr,
                               const rotationmod::RotationList* rotations = nullptr);

// ------------------------------------------------------------ ORIGINS FOR ROTATION
// A fragment of three or more atoms of which exactly one has two or more
// neighbours turns about that atom; every other about its centre of mass.
void fragment_origins_update(FragmentList& fragments, const Neighbours& neighbours);
// "ATOM" (that atom is the origin of its fragment), "ATOM1 ATOM2" (ATOM1 is
// the origin of ATOM2's fragment) or "@com ATOM" (centre of mass for ATOM's
// fragment).  Errors "Error in directive centre_of_rotation" and
// "Undefined atom(s) X[, Y]"; nothing changes on an error.
void parse_centre_of_rotation(std::string_view text, FragmentList& fragments, const AtomList& atoms,
                              errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ COPIES AND REMOVAL
// Appends `copies` copies of fragment index's atoms, each moved by a random
// shift with the bonds among them and fresh labels (from the species), and a
// record for each copy: a copy of fragment index as it stood.
void replicate_fragment(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell, FragmentList& fragments,
                        int index, int copies, const elements::ElementList& species = {});
// Deletes fragment index with its atoms and their bonds and renumbers the
// atom numbers of the fragments that remain.
void remove_fragment(AtomList& atoms, BondList& bonds, FragmentList& fragments, int index);

}  // namespace fragmentmod
