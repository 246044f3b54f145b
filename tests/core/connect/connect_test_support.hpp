// What the tests of the connectivity share: the suites that need the bond
// table and the chemical tables, and the small lists and atoms they build.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/connect/bond_record.hpp"
#include "core/connect/bond_table.hpp"
#include "core/connect/contacts.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/spginfo.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/test_cells.hpp"

namespace connect_test {

// A suite that reads the bond table and every table of the data folder once.
class BondTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        connect_mod::install_bond_table();
        ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    }
};

// The same, with the contact search's settings back to their defaults after each test.
class ContactTablesTest : public BondTablesTest {
protected:
    void TearDown() override { connect_mod::contact_settings = connect_mod::ContactSettings{}; }
};

// Single bonds of 1.5 A (tolerance 0.3 A) between the numbered atoms of each pair.
inline connect_mod::BondList bonds_of(std::initializer_list<std::pair<int, int>> p) {
    connect_mod::BondList l;
    for (auto [a, b] : p) l.push_back({a, b, 1.5f, 0.3f, 1});
    return l;
}

// An atom of no element at a fractional position.
inline atom_basic::ATOM_TYPE labelled_atom(const char* label, float x, float y, float z) {
    atom_basic::ATOM_TYPE a;
    a.label = label;
    a.x = x;
    a.y = y;
    a.z = z;
    return a;
}

// An atom of element z (the element table's entry z) at a fractional position.
inline atom_basic::ATOM_TYPE element_atom(int z, std::string label, float x, float y, float zz) {
    atom_basic::ATOM_TYPE a;
    a.element_index = z;
    a.label = std::move(label);
    a.x = x;
    a.y = y;
    a.z = zz;
    return a;
}

using testcells::cubic;

// The group P 1: the identity alone.
inline spginfom::SPACEG_TYPE p1() {
    spginfom::SPACEG_TYPE g;
    g.n_operators = 1;
    g.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    g.operator_texts[0] = "x, y, z";
    return g;
}

}  // namespace connect_test
