// Symmetry images of atoms and their bookkeeping: every generated atom
// remembers its parent (source_atom, the 1-based number of the atom it is a
// copy or image of) and the symmetry reference that made it (operator
// number and lattice translation).  Here: parent numbers and image lookup,
// anisotropic terms turned with the generating operator, neighbour lists
// over symmetry images, bonds carried over to an expanded list, bond
// partners across symmetry, the image of an atom set and the site
// constraints of one atom.
//
// Positions are fractional unless an operation says otherwise.  Atom,
// operator and bond numbers are 1-based.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/sitesym.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"

namespace atomlist {

using atom_basic::symop_ref;

// ------------------------------------------------------------ PARENT NUMBERS
void number_atoms_as_parents(atom_basic::AtomList& atoms);
// Copies of the atoms and bonds, copy i having parent i; returns the count.
int copy_structure(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                   atom_basic::AtomList& atoms_copy, connect_mod::BondList& bonds_copy);
// 0 when no atom of that parent carries the reference.
int find_image_of_parent(const atom_basic::AtomList& atoms, int parent, const symop_ref& ref);
// The first atom of the parent that carries the reference or, with a site
// fraction below 1, lies within 0.6 Å of the position; 0 when none.
int find_equivalent_atom(const atom_basic::AtomList& atoms, const unit_cell::Vec3& position, int parent,
                         const symop_ref& ref, const unit_cell::Mat3& metric);
bool has_image_of_parents(const atom_basic::AtomList& atoms, const symop_ref& ref, const std::vector<int>& parents);
// Componentwise lowest and highest lattice translation (the list is not empty).
void translation_range(const atom_basic::AtomList& atoms, std::array<int, 3>& lowest, std::array<int, 3>& highest);
// For x' = R x + t the anisotropic tensor becomes R beta R^T; isotropic
// atoms (first term <= 0) and operator numbers outside the group are left alone.
void rotate_aniso_by_symop(atom_basic::AtomList& atoms, const spginfom::SPACEG_TYPE& group);

// ------------------------------------------------------------ NEIGHBOURS OVER IMAGES
struct SymmetryNeighbours {
    std::vector<int> atoms;
    std::vector<float> distances;  // Å, ascending
    std::vector<symop_ref> refs;
};
enum NeighbourMode : int { kOnePerParent = 1, kAllImages = 2, kNearestImage = 3 };
// The images within `limit` Å of centre atom c.  kAllImages: every image
// (lattice translations around the nearest cell); kNearestImage: the nearest
// image of each atom; kOnePerParent: every image of one representative per
// parent, the parents taken from `grouping` (the atoms' own when absent).
// Returns the number of entries; `out`, when given, receives them sorted by
// distance (equal distances in the order found).
int symmetry_neighbours(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                        const spginfom::SPACEG_TYPE& group, int c, float limit, int mode,
                        SymmetryNeighbours* out = nullptr, const atom_basic::AtomList* grouping = nullptr);
// For every source bond (p, q): the pairs k < l of expanded atoms whose
// parents are p or q and whose symmetry references agree.  Nothing changes
// without atoms or bonds.
void bonds_between_images(const atom_basic::AtomList& expanded, const connect_mod::BondList& source,
                          connect_mod::BondList& out, const spginfom::SPACEG_TYPE& group);

// ------------------------------------------------------------ BOND PARTNERS ACROSS SYMMETRY
// One shell of bonded symmetry images of the asymmetric unit `asu` around
// the atoms of `b` (whose parents and references are set): new images go
// to the end of b, new bonds to the end of its bond list.  All partners are
// kept, however many there are.
void add_symmetry_bond_partners(const atom_basic::AtomList& asu, const unit_cell::CELL_TYPE& cell,
                                const spginfom::SPACEG_TYPE& group, atom_basic::AtomList& b,
                                connect_mod::BondList& bonds, bool use_radii = false);

// ------------------------------------------------------------ IMAGE OF AN ATOM SET
// Appends the image R r + t + lattice of the selected atoms (all without a
// selection) and of the bonds among them; the copies carry (o, lattice) as
// reference and their sources' parents.  Selected numbers outside the list
// are passed over.
void atoms_append_image(atom_basic::AtomList& atoms, connect_mod::BondList& bonds, int o,
                        const spginfom::symmetry_operator& op, const std::array<int, 3>& lattice,
                        const std::vector<int>* selection = nullptr);
// The constraints the site symmetry puts on the atom's coordinates and
// displacement terms; with first = 1 in a polar group the coordinates along
// the polar axes get code -1.
speclib::site_constraints atom_site_constraints(const atom_basic::ATOM_TYPE& atom,
                                                const spginfom::SPACEG_TYPE& group,
                                                const unit_cell::CELL_TYPE& cell, int first);

}  // namespace atomlist
