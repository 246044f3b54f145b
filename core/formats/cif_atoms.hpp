// The atoms and cell of a CIF block as the core's records: ATOM_TYPE with
// fractional coordinates, B and the anisotropic terms in the beta form, and
// the CELL_TYPE of the final cell parameters.  This is the hand-over of a
// block read by read_cif_structure (and chosen by cif_choose_block) to a
// crystal phase: the phase takes these atoms and this cell together with
// the block's space group (CIF_STRUCTURE_T::spacegroup, when
// has_spacegroup), its name (block_name) and its card names.
#pragma once

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/formats/cif_structure.hpp"
#include "core/util/textedit.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace cif_frm {

struct CifAtomOptions {
    // Drop anisotropic terms that form no positive-definite tensor (card mode).
    bool tensor_test = false;
    int displacement_scheme = 1;  // default B of atoms without any displacement
    // Express the coordinates in `keep_cell` instead of the file's cell.
    const unit_cell::CELL_TYPE* keep_cell = nullptr;
};

// Atoms of the block (fractional coordinates; Cartesian ones converted and
// moved by whole cell vectors so that their centroid lies in the cell) and
// the block's cell (the file's, also when the coordinates are expressed in
// keep_cell).  The disorder group goes into codes[0].  An atom of an
// element whose tensor the test sets aside and that has no isotropic value
// takes the default B, and `warnings` (when given) receives one line that
// names all such atoms of the block.
void cif_structure_atoms(const CIF_STRUCTURE_T& s, const CifAtomOptions& options,
                         atom_basic::AtomList& atoms, unit_cell::CELL_TYPE& cell,
                         std::vector<std::string>* warnings = nullptr);

// One line naming the atoms of `block` that took the default B of their
// elements for one reason: "Atoms Si1, O1 of data_x: <why_many>; the
// default B = 1 A^2 is used" (why_one and "Atom" for a single atom; beyond
// kNamesShown atoms the rest are counted); the defaults the atoms took, in
// any order, are each said once.
std::string default_b_text(const std::vector<std::string>& labels, std::vector<float> defaults,
                           const std::string& block, std::string_view why_one, std::string_view why_many);

// The names of atoms and sites in a message, as textutil counts them.
using textutil::counted_names;
using textutil::kNamesShown;

// A number of these warnings, with four significant digits ("-0" as 0).
std::string four_digits_text(float v);

// "the default B = 1 A^2<whose> is used" for one value, else
// element_defaults_text: what a warning says the atoms took.
std::string default_b_used_text(std::vector<float> defaults, std::string_view whose = {});

// "the defaults of their elements, B = 1 or 3 A^2, are used": the sentence
// of a warning about atoms that took the default B of their elements, the
// values each once, in increasing order, with four significant digits.
std::string element_defaults_text(std::vector<float> defaults);

}  // namespace cif_frm
