// Current values of geometric restraints measured on the phase's atoms
// (fractional coordinates, no symmetry images): the distance, the angle at
// the vertex and the mean deviation of a group of atoms from its best plane.
#pragma once

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/restraints/restraint_record.hpp"

namespace rrestr {

/// Stores the distance (A), the angle (degrees) or the mean plane deviation
/// (A) of a kind 1, 2 or 3 record in its value; other kinds, records naming
/// an atom outside the list and undefined angles are left unchanged.
void restraint_update_value(RESTRAINT_TYPE& record, const atom_basic::AtomList& atoms,
                            const unit_cell::CELL_TYPE& cell);
/// Mean distance (A) of the atoms from their least-squares plane; 0 for no atoms.
float plane_mean_deviation(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell);
/// Determinant of the scatter matrix of the stored coordinates about their centroid.
float plane_scatter_determinant(const atom_basic::AtomList& atoms);
/// False when an end atom coincides with the vertex (within 1e-4 A): the
/// angle then has no direction to be measured from.
bool angle_is_defined(const atom_basic::ATOM_TYPE& end1, const atom_basic::ATOM_TYPE& vertex,
                      const atom_basic::ATOM_TYPE& end2, const unit_cell::Mat3& metric);
/// Copies of the listed atoms (1-based numbers); false when one lies outside the list.
bool restraint_atoms(const RESTRAINT_TYPE& record, const atom_basic::AtomList& atoms,
                     atom_basic::AtomList& copies);

}  // namespace rrestr
