// Ideal coordination polyhedra: a centre atom and its ligands, all at one
// distance d (Å) from the centre.  Only positions are set; the caller gives
// the atoms their types.  The centre, when present, is the first atom.
// Positions are Cartesian offsets from the centre unless a cell is given
// (then fractional); the origin, in the frame of the result, is added last.
#pragma once

#include <optional>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/connect/bond_record.hpp"

namespace atomlist {

struct PolyhedronOptions {
    const unit_cell::CELL_TYPE* cell = nullptr;
    std::optional<unit_cell::Vec3> origin;
    // The number of an existing atom that stands for the centre; with
    // include_centre false as well, the centre is left out.
    std::optional<int> centre_number;
    std::optional<bool> include_centre;
};

// Kind numbers of the model directives: 1 tetrahedron, 2 octahedron,
// 3 square planar, 4 cube, 5 trigonal planar, 6 square antiprism, 7 trigonal
// prism, 8 icosahedron.
int polyhedron_atom_count(int kind);

// With a bond list, four bonds centre-vertex (only their atom numbers set).
void build_tetrahedron(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& options = {},
                       connect_mod::BondList* bonds = nullptr);
void build_octahedron(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& options = {});
void build_square_planar(atom_basic::AtomList& atoms, float d, const PolyhedronOptions& options = {});
// These always include the centre; atoms already of the right count keep
// their fields other than the positions.
void build_trigonal_planar(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell,
                           const unit_cell::Vec3& origin);
void build_cube(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell, const unit_cell::Vec3& origin);
void build_square_antiprism(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell,
                            const unit_cell::Vec3& origin);
void build_trigonal_prism(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell,
                          const unit_cell::Vec3& origin);
void build_icosahedron(atom_basic::AtomList& atoms, float d, const unit_cell::CELL_TYPE& cell,
                       const unit_cell::Vec3& origin);

}  // namespace atomlist
