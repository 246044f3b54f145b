// The names the atom-list module takes from the crystal and connectivity
// modules, declared once for all of its headers: the atom record and list,
// the bond and torsion lists, the element list and the cell's vector and
// matrix.
#pragma once

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/unitcell.hpp"

namespace atomlist {

using atom_basic::ATOM_TYPE;
using atom_basic::AtomList;
using connect_mod::BOND_TYPE;
using connect_mod::BondList;
using connect_mod::TorsionList;
using elements::ElementList;
using unit_cell::Mat3;
using unit_cell::Vec3;

}  // namespace atomlist
