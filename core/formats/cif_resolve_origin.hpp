// The origin of a group of two origins and the cell content of a CIF
// block, judged from what the block states (cif_resolve_structure's steps).
#pragma once

#include "core/crystal/spginfo.hpp"
#include "core/formats/cif_structure.hpp"

#include <optional>
#include <string>

namespace cif_frm {

// The same group in its other origin choice (F d -3 m :1 of F d -3 m :2),
// none for a group of one origin.
std::optional<spginfom::SPACEG_TYPE> cif_other_origin(const spginfom::SPACEG_TYPE& g);

// The origin of a group of two origins is decided once, from all the file
// says: the symbol's words, its Hall symbol and its operators name one
// (`named`: an origin it names is kept); its cell content, Z times its
// formula, and its sites (at the wrong origin fully occupied atoms share
// sites) tell one.  A symbol that names none ('F d -3 m', its full form
// 'F 41/d -3 2/m') takes the origin that the content leaves, else the one
// that the sites leave, else origin choice 2; a content that fits neither
// refuses the block when `strict` (the card road; a warning elsewhere).
// Origin choice 1 taken, and witnesses against the origin taken, are said.
// True when what is said names a cell content that the sites do not give.
bool cif_choose_origin(CIF_STRUCTURE_T& s, bool named, bool strict);

// The cell content the sites give under the group in use against the one
// the file states (Z times its formula), where the proportions agree: a
// coordinate moved off its special position, or operators without their
// centring, give the same proportions at another count, which the card's
// formula check does not see (it names proportions that differ).  Said in
// one line.
void cif_check_cell_content(CIF_STRUCTURE_T& s);

// The name of an atom in messages: its label, else its mmCIF atom id.
const std::string& cif_atom_name(const CIF_ATOM_T& a);

// A setting the file names by its symbol with e (C m c e) keeps that name.
void cif_keep_glide_e_name(const CIF_STRUCTURE_T& s, spginfom::SPACEG_TYPE& g);

}  // namespace cif_frm
