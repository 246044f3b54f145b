// The ring builders on oblique cells, checked against fractional
// coordinates computed independently (numpy and gemmi,
// tests/data/connect/make_toolkit_oracle.py; the unit-cell expansion of a
// real structure is tested with the structure readers).
#include <gtest/gtest.h>

#include <cmath>

#include "core/connect/bond_table.hpp"
#include "core/connect/ring_completion.hpp"
#include "core/connect/structure_moves.hpp"
#include "core/crystal/chemtables.hpp"
#include "tests/core/connect/connect_test_support.hpp"
#include "toolkit_fixture.hpp"

using namespace connect_mod;
using toolkit_fixture::near;
using toolkit_fixture::records;

namespace {

// Holds the cell the ring builders work in and makes carbon atoms from the fixture records.
class ToolkitGeometry : public connect_test::BondTablesTest {
protected:
    void SetUp() override {
        // at(0) throws when the data file gave no cell record, so the test fails instead of
        // running in a default cell.
        const auto c = records("cell").at(0);
        unit_cell::cell_init_from_parameters(cell, {c.number(0), c.number(1), c.number(2), c.number(3), c.number(4),
                                                    c.number(5)});
    }
    // Ring atoms at the positions of the records with this tag, numbered by the record.
    static std::vector<unit_cell::Vec3> positions(const std::string& tag) {
        std::vector<unit_cell::Vec3> p;
        // Field 0 is the record's own number, so the coordinates start at field 1. The vector
        // keeps the order of the file, and the tests take p[k - 1] as ring atom k.
        for (const auto& r : records(tag)) p.push_back({r.number(1), r.number(2), r.number(3)});
        return p;
    }
    static atom_basic::ATOM_TYPE carbon(const unit_cell::Vec3& p, int k) {
        atom_basic::ATOM_TYPE a;
        a.element_index = elements::element_entry_of_symbol("C");
        a.type_code = 100;
        a.label = "C" + std::to_string(k);
        a.x = p[0];
        a.y = p[1];
        a.z = p[2];
        return a;
    }
    unit_cell::CELL_TYPE cell;
};

}  // namespace

TEST_F(ToolkitGeometry, SixRingCompletedInATriclinicCell) {
    const auto vertex = positions("vertex");
    ASSERT_EQ(vertex.size(), 6u);
    elements::ElementList species(1);
    species[0].symbol = "C";
    species[0].atomic_number = 6;
    // Vertices already present, in the order they enter the atom list. {2, 1, 6} and {4, 1, 2, 3}
    // are out of ring order, and {1, 3, 5} has no two neighbours.
    const std::vector<std::vector<int>> cases{{1, 3, 5}, {2, 1, 6},    {1, 2, 4},      {1, 2, 4, 5},
                                              {4, 1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}};
    for (const auto& present : cases) {
        atom_basic::AtomList atoms;
        BondList bonds;
        for (int k : present) atoms.push_back(carbon(vertex[k - 1], k));
        // Ring neighbours differ by 1, or by 5 for the closing pair 1-6, and both leave 1 modulo
        // 4. The differences 2, 3 and 4 leave 2, 3 and 0, so they give no bond.
        for (std::size_t i = 0; i < atoms.size(); ++i)
            for (std::size_t j = i + 1; j < atoms.size(); ++j)
                if (std::abs(present[i] - present[j]) % 4 == 1) bonds.push_back({int(i) + 1, int(j) + 1, 1.39f, 0.3f, 1});
        std::vector<int> selection;
        // The selection holds atom numbers from 1, not vector indices.
        for (std::size_t k = 1; k <= atoms.size(); ++k) selection.push_back(int(k));
        // The return value is the number of atoms added, for example 3 for {1, 3, 5} and 1 for
        // five atoms.
        ASSERT_EQ(complete_six_ring(atoms, cell, species, selection, 1.39f, bonds), 6 - int(present.size()));
        ASSERT_EQ(atoms.size(), 6u);
        for (int k = 1; k <= 6; ++k) {
            // near() adds 0 or 1, so a sum of exactly 1 excludes both a missing vertex and two
            // atoms on the same one.
            int on_vertex = 0;
            for (const auto& a : atoms) on_vertex += near(a, vertex[k - 1]);
            EXPECT_EQ(on_vertex, 1) << "present " << ::testing::PrintToString(present) << ", vertex " << k;
        }
        // Six bonds close the ring, so those listed beforehand must not be entered twice.
        EXPECT_EQ(bonds.size(), 6u) << ::testing::PrintToString(present);
    }
}

TEST_F(ToolkitGeometry, RingMadeRegularInATriclinicCell) {
    const auto distorted = positions("distorted"), regular = positions("regular");
    ASSERT_EQ(distorted.size(), 6u);
    atom_basic::AtomList atoms;
    for (int k = 1; k <= 6; ++k) atoms.push_back(carbon(distorted[k - 1], k));
    BondList bonds;
    // A return value of 0 is success. The bond list goes in empty, so the six bonds counted below
    // come from this call.
    ASSERT_EQ(regularise_ring(atoms, {1, 2, 3, 4, 5, 6}, 1.39f, bonds, cell), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(near(atoms[k], regular[k])) << "atom " << k + 1 << ": " << atoms[k].x << " " << atoms[k].y << " "
                                                << atoms[k].z;
    EXPECT_EQ(bonds.size(), 6u);
}
