// The atom record of the computing core, its symmetry reference and the
// texts and unformatted arrays made of atoms.
//
// Indexing: atom lists and species lists are 0-based vectors.  Stored codes
// keep their file meaning: type_code is 100 x (species position + 1), 0 for
// an untyped atom and -9999 for an undefined one; symop_ref.op_number is
// the 1-based operator number (1 = identity).  Texts that show an atom
// number show position + 1.
#pragma once

#include <array>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/elements.hpp"
#include "core/numerics/matrix.hpp"

namespace atom_basic {

inline constexpr std::size_t kLabelLength = 25;
inline constexpr std::size_t kResidueLength = 14;
inline constexpr int kUndefinedType = -9999;

struct symop_ref {
    int op_number = 1;
    std::array<int, 3> lattice_shift{};
};

struct ATOM_TYPE {
    float x = 0.0f, y = 0.0f, z = 0.0f;    // fractional coordinates
    float b_iso = 0.0f;                     // Å^2
    std::array<float, 6> beta{};            // 11, 22, 33, 12, 13, 23
    float occupancy = 1.0f;
    float doc_factor = 1.0f;
    float height = 0.0f;
    int type_code = 0;
    std::string label;                      // at most 25 characters
    std::array<int, 5> codes{};             // code 1: disorder part; code 3: constraint mark
    int element_index = 0;                  // element-table entry, 0 unresolved
    std::array<float, 3> su_xyz{};
    float su_b_iso = 0.0f;
    float su_occupancy = 0.0f;
    int source_atom = 0;                    // 1-based atom of the asymmetric unit, 0 none
    symop_ref symop;
    bool doc_flag = false;
    std::string residue;                    // at most 14 characters
};

using AtomList = std::vector<ATOM_TYPE>;

bool same_symop_a(const symop_ref& a, const symop_ref& b);
bool symop_ref_differs(const symop_ref& a, const symop_ref& b);
int atom_count(const AtomList& atoms);
// height = 100 x the atomic number of the atom's element; returns it.
float atom_code_from_element(ATOM_TYPE& atom);

// ---- position ----------------------------------------------------------------
// The atom's x, y, z as one vector (fractional, or Cartesian in Å where the
// list has been moved to Cartesian); T = double widens each coordinate
// exactly.
template <class T = float>
std::array<T, 3> atom_position(const ATOM_TYPE& atom) {
    return {T(atom.x), T(atom.y), T(atom.z)};
}
inline void atom_set_position(ATOM_TYPE& atom, const std::array<float, 3>& r) {
    atom.x = r[0];
    atom.y = r[1];
    atom.z = r[2];
}

// ---- operations of the record ----------------------------------------------
// The element-table readers (radius .. symbol_trim) read the placeholder
// entry 0 for an element index outside the table loaded now.
int atom_type_code(const ATOM_TYPE& atom);
std::string atom_label_with_index(const ATOM_TYPE& atom, std::optional<int> n = std::nullopt);
int atom_z(const ATOM_TYPE& atom);                     // species number |type_code / 100|
float atom_element_radius(const ATOM_TYPE& atom);
float atom_element_contact_radius(const ATOM_TYPE& atom);
int atom_element_number(const ATOM_TYPE& atom);
int atom_element_charge(const ATOM_TYPE& atom);
std::string atom_element_symbol(const ATOM_TYPE& atom);       // 8 characters, blank-padded
std::string atom_element_symbol_trim(const ATOM_TYPE& atom);  // neutral element's symbol
// 0-based position of the first species copied from the atom's element
// entry; -1 when none.
int atom_index_in_list(const ATOM_TYPE& atom, const elements::ElementList& species);
std::string geom_symmetry_text(const ATOM_TYPE& atom);
numutil::Matrix<float> atom_aniso_matrix(const ATOM_TYPE& atom);
void atom_set_type_code(ATOM_TYPE& atom, int code, const elements::ElementList& species);
void atom_set_type_from_number(ATOM_TYPE& atom, int z, const elements::ElementList& species);
void atom_set_type_from_element(ATOM_TYPE& atom, const elements::ElementList& species,
                                std::optional<int> k = std::nullopt);
void atom_set_type_from_z(ATOM_TYPE& atom, int z, const elements::ElementList& species);
void atom_set_undefined(ATOM_TYPE& atom);
void atom_set_aniso_matrix(ATOM_TYPE& atom, const numutil::Matrix<float>& m);  // upper triangle
void write_atom_line(const ATOM_TYPE& atom, std::ostream& out);

// ---- texts -----------------------------------------------------------------
std::string atom_list_text(std::string_view name, int n);     // "C1(12)"
// Names of the given 0-based indices joined by ","; with_numbers appends
// "(i+1)"; a limit ends the text with " ..." when it would be reached.
std::string index_list_text(const std::vector<int>& indices, const std::vector<std::string>& names,
                            bool with_numbers = false, std::optional<int> limit = std::nullopt);

struct AtomLabelParts {
    int status = 0;      // 0 success, 1 no name-digits-suffix form
    std::string name;    // the part before the digits (whole label on failure)
    int number = 0;
    char suffix = ' ';   // a letter after the digits, else blank
};
AtomLabelParts split_atom_label(std::string_view label);

// ---- lists of symmetry references ------------------------------------------
using SymopList = std::vector<symop_ref>;
int symop_ref_array_count(const SymopList& refs);
void symop_ref_array_reset(SymopList& refs, int n);
void symop_ref_array_resize(SymopList& refs, int n, std::optional<bool> keep = std::nullopt);

// ---- unformatted atom array: one record of n x 168 bytes -------------------
void write_atom_array(std::ostream& out, const AtomList& atoms);
// Reads into the atoms the caller sized; every record starts from the
// defaults.  Returns 0 on success; an element index outside the element
// table loaded now becomes 0 (unresolved).
int read_atom_array(std::istream& in, AtomList& atoms);

}  // namespace atom_basic
