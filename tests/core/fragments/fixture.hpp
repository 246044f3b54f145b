// Shared set-up of the fragment, bond-search and restraint-model tests: the
// chemical tables with the connectivity tables, and atoms built from a symbol.
#pragma once

#include <gtest/gtest.h>

#include "core/crystal/atoms.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/fragments/install.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/bond_graph.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/test_cells.hpp"

namespace fragment_tests {

class ChemicalTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fragmentmod::install_connectivity_tables();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }
};

// An atom of the element `symbol` under its own label.
inline atom_basic::ATOM_TYPE labelled_atom(const char* label, const char* symbol, float x, float y, float z) {
    atom_basic::ATOM_TYPE a;
    a.x = x;
    a.y = y;
    a.z = z;
    a.label = label;
    a.element_index = elements::element_entry_of_symbol(symbol);
    return a;
}

// An atom labelled with its element's symbol.
inline atom_basic::ATOM_TYPE atom(const char* symbol, float x, float y, float z) {
    return labelled_atom(symbol, symbol, x, y, z);
}

// Bonds between the given 1-based atom pairs.
inline connect_mod::BondList bonds_of(const std::vector<std::pair<int, int>>& pairs) {
    connect_mod::BondList bonds;
    for (auto [i, j] : pairs) {
        connect_mod::BOND_TYPE b;
        b.atom1 = i;
        b.atom2 = j;
        bonds.push_back(b);
    }
    return bonds;
}

// Neighbour lists of n atoms from their bonds.
inline atomlist::Neighbours neighbours_of(int n, const connect_mod::BondList& bonds) {
    atomlist::Neighbours lists;
    atomlist::bonds_to_groups(n, bonds, lists);
    return lists;
}

}  // namespace fragment_tests
