// Atoms named by text: selections (a label, an element symbol, "*" for all
// atoms), parameters of one or more atoms ("occ(O1)", "b(2)", "xyz(*)"),
// atom lists with trailing numbers as directives write them, and the short
// texts made of atom lists (labels, element symbols, symmetry references).
// Also the species assignment of density-peak atoms by peak height.
//
// Every atom number here is 1-based (position in the atom list + 1).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/errormod.hpp"
#include "core/structure/atomlist_names.hpp"

namespace atomlist {

// ------------------------------------------------------------ SELECTIONS
std::vector<int> find_atoms_by_element(int element_index, const AtomList& atoms);
std::vector<int> find_atoms_by_z(int z, const AtomList& atoms);
int find_atom_by_label(std::string_view label, const AtomList& atoms);  // 0 when none
std::vector<int> find_atoms_by_label(std::string_view label, const AtomList& atoms);
// Labels first (case and trailing blanks ignored); otherwise, with trailing
// "*" removed, an element symbol: the atoms of that element-table entry,
// or when there are none every atom of its atomic number; "*" alone selects
// every atom.  A blank text selects nothing.
std::vector<int> parse_atom_selection(std::string_view text, const AtomList& atoms);

inline constexpr int kParameterOther = 0;
inline constexpr int kParameterXyz = 1;
inline constexpr int kParameterB = 4;
inline constexpr int kParameterOcc = 5;
struct AtomParameter {
    int kind = kParameterOther;  // xyz 1, b 4, occ 5, any other name 0
    std::vector<int> atoms;
};
// "name(body)": the body is an atom number or a selection.  Errors give
// "Error reading parameter <text>" with no atoms; the kind stays that of
// the name.
AtomParameter parse_atom_parameter(std::string_view text, const AtomList& atoms, errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ ATOM LISTS IN TEXT
struct AtomListOptions {
    std::vector<float>* values = nullptr;          // trailing numbers (its size is the most taken)
    const std::vector<float>* defaults = nullptr;  // copied into values first
    int* value_count = nullptr;
    bool reject_duplicates = true;
    bool selection_syntax = true;  // false: labels only
};
// Words are separated by blanks and cut to 20 characters; trailing real
// numbers go to the values.  Every word counts, however few atoms there
// are.  Errors: "Undefined atom(s) A1, A2" (parsing goes on), "Duplicate
// atom: <word>" and "Too many atoms" once `capacity` atoms are listed (both
// stop).  The list holds the atoms accepted.
void parse_atom_list(std::string_view text, const AtomList& atoms, std::vector<int>& list, int capacity,
                     errormod::ERROR_TYPE& error, const AtomListOptions& options = {});

// "O1,O2,O3"; with numbers "O1(1),O2(2)"; with a width " ..." ends the
// text once the next item would reach it.  A single blank for no item.
std::string atom_list_labels_text(const std::vector<int>& list, const std::vector<std::string>& labels,
                                  bool with_numbers = false, std::optional<int> width = std::nullopt);
// "x,y,z + (1,0,-1)": the operator's text and the lattice translation.
std::string symop_code_text(const atom_basic::symop_ref& reference, const spginfom::SPACEG_TYPE& group);

// Element symbols of the first n listed atoms (or of those whose mask flag
// is set), sorted; with q >= 2 an element occurring more than q times is
// written once with its count ("C C H4 O").  A single blank for no atom.
std::string atoms_symbol_text(const AtomList& atoms, const std::vector<int>& list, int n,
                              std::optional<std::string_view> separator = std::nullopt,
                              const std::vector<bool>* mask = nullptr, std::optional<int> q = std::nullopt);

// ------------------------------------------------------------ SPECIES BY PEAK HEIGHT
// Hands the species of the expected cell content to the atoms, strongest
// peak first to the most strongly scattering species, until each species'
// atoms per cell are used up.  Mode 0 weighs by atomic number (hydrogen,
// when last, is never assigned), 1 by |scattering value|, 2 by the mode-2
// ordering value.  An empty content unsets every atom's type.
void assign_species_by_height(AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                              const elements::ElementList& species, int mode);

}  // namespace atomlist
