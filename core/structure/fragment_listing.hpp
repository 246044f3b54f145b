// Listings of the fragments and the torsional rotations of a structure
// model: fixed-column tables on a listing stream, as the phase reports
// write them.  Atom numbers are 1-based; labels[i] is the label of atom i + 1.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/records/fragment_record.hpp"
#include "core/records/rotation_record.hpp"

namespace fragmentmod {

// One line per fragment: its number, refined rigid-body degrees of freedom,
// origin for rotation and atoms.  Nothing for an empty list.
void print_fragment_dofs(const FragmentList& fragments, const atom_basic::AtomList& atoms, std::ostream& out);

// Joins the labels of the atoms with "," and, when the text exceeds 100
// characters, cuts it after the last "," within the first 100 and adds "...".
std::string atom_text_cut(const std::vector<int>& numbers, const std::vector<std::string>& labels);

}  // namespace fragmentmod

namespace rotationmod {

// One line per rotation: number, Y/N refined, the defining torsion as
// L(t1):L(t2)-L(t3):L(t4) with L = label(number), and the turning atoms
// from column 52.  The heading is written when heading > 0; nothing at all
// for an empty list.
void print_rotation_axes(const std::vector<std::string>& labels, const RotationList& rotations, std::ostream& out,
                         int heading = 1);

}  // namespace rotationmod
