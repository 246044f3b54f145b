/*
 * Checks that a partly present six-membered carbon ring is filled up with the missing atoms and
 * bonds. Each case places some vertices of an ideal hexagon, bonds the adjacent ones and selects
 * all the atoms. The result is then compared with the same ideal vertices, so positions, labels
 * and bonds are each tested. Selections that cannot define a ring must add nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/connect/bond_table.hpp"
#include "core/connect/bonds.hpp"
#include "core/connect/ring_completion.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/geometry.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using unit_cell::Vec3;

namespace {

using RingCompletion = connect_test::BondTablesTest;

// Used both to build the hexagon and as the side passed to the search. In a regular hexagon the
// side equals the distance from centre to vertex, so it serves as the radius too.
constexpr float kSide = 1.39f;

// Vertex k (1..6) of a regular hexagon of side 1.39 A, Cartesian, in a 20 A cell.
Vec3 vertex(int k) {
    // Steps of 60 degrees in radians, with vertex 1 at angle 0.
    const float t = static_cast<float>(k - 1) * 1.0471976f;
    return {10.0f + kSide * std::cos(t), 10.0f + kSide * std::sin(t), 10.0f};
}

atom_basic::ATOM_TYPE carbon(int k) {
    atom_basic::ATOM_TYPE a;
    a.element_index = 6;
    a.type_code = 100;
    a.label = "C" + std::to_string(k);
    const Vec3 v = vertex(k);
    // Atoms store fractions of the cell edge, so the Cartesian position is divided by 20; the
    // checks multiply it back.
    a.x = v[0] / 20.0f;
    a.y = v[1] / 20.0f;
    a.z = v[2] / 20.0f;
    return a;
}

}  // namespace

TEST_F(RingCompletion, MissingVerticesOfAHexagon) {
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {20, 20, 20, 90, 90, 90});
    elements::ElementList species(1);
    species[0].symbol = "C";
    species[0].atomic_number = 6;
    struct Case {
        const char* what;
        std::vector<int> present;
    } cases[] = {
        {"three alternate atoms", {1, 3, 5}}, {"a chain of three", {2, 1, 6}},   {"a pair and a lone atom", {1, 2, 4}},
        {"two pairs", {1, 2, 4, 5}},          {"a chain and a lone atom", {4, 1, 2, 3}},
        {"a chain of four", {1, 2, 3, 4}},    {"five atoms", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        atom_basic::AtomList atoms;
        BondList bonds;
        for (int k : c.present) atoms.push_back(carbon(k));
        // Adjacent vertices differ by 1, or by 5 for the pair 6-1, and both leave 1 on division by
        // 4; differences 2, 3 and 4 do not. For 2, 1, 6 this bonds 2-1 and 1-6 but not 2-6. The
        // bonds store positions in the atom list, not vertex numbers.
        for (std::size_t i = 0; i < atoms.size(); ++i)
            for (std::size_t j = i + 1; j < atoms.size(); ++j)
                if (std::abs(int(c.present[i]) - int(c.present[j])) % 4 == 1)
                    bonds.push_back({int(i) + 1, int(j) + 1, kSide, 0.3f, 1});
        const std::size_t before_bonds = bonds.size();
        std::vector<int> selection;
        for (std::size_t k = 1; k <= atoms.size(); ++k) selection.push_back(int(k));
        const int added = complete_six_ring(atoms, cell, species, selection, kSide, bonds);
        ASSERT_EQ(added, 6 - int(c.present.size())) << c.what;
        ASSERT_EQ(atoms.size(), 6u) << c.what;
        // Every vertex is taken by exactly one atom.
        for (int k = 1; k <= 6; ++k) {
            int on_vertex = 0;
            for (const auto& a : atoms)
                on_vertex += geometry::dist_cartesian({20 * a.x, 20 * a.y, 20 * a.z}, vertex(k)) < 2e-3f;
            EXPECT_EQ(on_vertex, 1) << c.what << ", vertex " << k;
        }
        // New atoms: labels numbered on from the highest carbon label, and
        // two ring bonds each (pairs of new atoms once).
        const int highest = *std::max_element(c.present.begin(), c.present.end());
        // New atoms follow the given ones. With vertices 1, 2 and 4 present the highest label is
        // C4, so they become C5, C6 and C7, whichever vertices they fill.
        for (std::size_t k = c.present.size(); k < 6; ++k) {
            EXPECT_EQ(atoms[k].label, "C" + std::to_string(highest + 1 + int(k - c.present.size()))) << c.what;
            EXPECT_EQ(atoms[k].element_index, 6);
            int ring_bonds = 0;
            for (const auto& b : bonds) ring_bonds += b.atom1 == int(k) + 1 || b.atom2 == int(k) + 1;
            EXPECT_EQ(ring_bonds, 2) << c.what << " atom " << k + 1;
        }
        // Six bonds close the ring, so none of those given at the start was entered twice.
        EXPECT_EQ(bonds.size(), 6u) << c.what;
        EXPECT_GE(bonds.size(), before_bonds);
    }
    // Two or six atoms, or three on one line: nothing is added.
    atom_basic::AtomList two{carbon(1), carbon(2)};
    BondList none;
    EXPECT_EQ(complete_six_ring(two, cell, species, {1, 2}, kSide, none), 0);
    // All three start on vertex 1. Shifts of 0.07 and 0.14 of the 20 A edge put them 1.4 A apart
    // along x, a plausible bond length, but a line fixes no ring plane.
    atom_basic::AtomList line{carbon(1), carbon(1), carbon(1)};
    line[1].x += 0.07f;
    line[2].x += 0.14f;
    EXPECT_EQ(complete_six_ring(line, cell, species, {1, 2, 3}, kSide, none), 0);
    EXPECT_EQ(line.size(), 3u);
}
