// Set-up of the structure-format tests: the chemical tables (with the bond
// tables) and a small fixture structure, formic acid in P 1 21/c 1 with
// two hydrogen atoms and one anisotropic oxygen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/fragments/install.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/util/errormod.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/fragments/fixture.hpp"

namespace format_tests {

// Builds a small formic acid structure with cell, space group, bonds and element content, plus
// helpers for Cartesian positions and reference files. Tables come first, since formic_acid looks
// up elements and a space group; it loads them itself, and a test that builds no fixture calls the
// loader directly. A failed load returns before the flag is set, so the next call tries again.
inline void load_all_tables() {
    static bool loaded = false;
    if (loaded) return;
    fragmentmod::install_connectivity_tables();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    loaded = true;
}

// Bonds name atoms by position in the atom list, counted from 1: appending an atom keeps them
// valid, while inserting or removing one shifts them.
struct Fixture {
    atom_basic::AtomList atoms;
    connect_mod::BondList bonds;
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    elements::ElementList content;
};

inline atom_basic::ATOM_TYPE make_atom(const char* label, const char* symbol, float x, float y, float z, float b) {
    atom_basic::ATOM_TYPE a = fragment_tests::labelled_atom(label, symbol, x, y, z);
    a.b_iso = b;
    return a;
}

// Positions given in Angstrom around (2, 2, 2) and stored as fractions.
inline Fixture formic_acid() {
    load_all_tables();
    Fixture f;
    unit_cell::cell_init_from_parameters(f.cell, {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f});
    spginfom::set_spacegroup(f.group, "P 1 21/c 1");
    f.atoms = {make_atom("C1", "C", 2.00f, 2.00f, 2.00f, 2.5f), make_atom("O1", "O", 3.20f, 2.00f, 2.00f, 3.0f),
               make_atom("O2", "O", 1.33f, 3.14f, 2.00f, 3.5f), make_atom("H1", "H", 1.45f, 1.05f, 2.00f, 4.0f),
               make_atom("H2", "H", 1.93f, 3.90f, 2.00f, 4.5f)};
    // Turns Angstrom into fractions of the cell, so it needs the cell set above.
    atomlist::atoms_apply_matrix(f.atoms, f.cell.deorth);
    // Set after the conversion, which therefore cannot alter these terms.
    f.atoms[1].beta = {0.004f, 0.003f, 0.002f, 0.0005f, 0.0004f, 0.0003f};
    // The lengths match the Angstrom positions: C1 at x = 2.00 and O1 at x = 3.20 give 1.20.
    f.bonds = {{1, 2, 1.20f}, {1, 3, 1.32f}, {1, 4, 1.10f}, {3, 5, 0.97f}};
    std::vector<int> indices;
    std::vector<float> weights;
    for (const auto& a : f.atoms) {
        indices.push_back(a.element_index);
        weights.push_back(1.0f);
    }
    // The content must exist before the atoms are given their types from it.
    elements::cell_content_merge(f.content, indices, 1.54056f, 0, false, f.group.n_operators, &weights);
    atomlist::atoms_set_type_all(f.atoms, f.content);
    return f;
}

// Inverse of the conversion in formic_acid.
inline unit_cell::Vec3 cartesian(const atom_basic::ATOM_TYPE& a, const unit_cell::CELL_TYPE& cell) {
    return unit_cell::mat_vec(cell.orth, {a.x, a.y, a.z});
}

inline std::string read_file(const std::string& path) {
    // Binary mode keeps line endings as stored; a file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline const std::string kGolden = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/golden/";
inline const std::string kOracle = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/oracle/";

}  // namespace format_tests
