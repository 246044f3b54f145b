#include <gtest/gtest.h>

#include <cmath>

#include "core/connect/bond_table.hpp"
#include "core/connect/bonds.hpp"
#include "core/connect/structure_moves.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/geometry.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using unit_cell::Vec3;

namespace {

class StructureMoves : public connect_test::BondTablesTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(BondTablesTest::SetUpTestSuite());
        unit_cell::cell_init_from_parameters(cell, {20, 20, 20, 90, 90, 90});
    }
    static unit_cell::CELL_TYPE cell;
};
unit_cell::CELL_TYPE StructureMoves::cell;

// An atom at a Cartesian position (A) of the 20 A cell, centred in it.
atom_basic::ATOM_TYPE at(int z, float x, float y, float zz) {
    atom_basic::ATOM_TYPE a;
    a.element_index = z;
    a.x = 0.5f + x / 20.0f;
    a.y = 0.5f + y / 20.0f;
    a.z = 0.5f + zz / 20.0f;
    return a;
}

Vec3 cart(const atom_basic::ATOM_TYPE& a) { return {20 * a.x, 20 * a.y, 20 * a.z}; }

}  // namespace

TEST_F(StructureMoves, RegularPlanarRing) {
    // A distorted, slightly puckered six-ring with a hydrogen on C1, and two
    // unrelated atoms bonded to each other.
    atom_basic::AtomList atoms;
    const float r[6] = {1.45f, 1.36f, 1.41f, 1.38f, 1.44f, 1.35f};
    for (int k = 0; k < 6; ++k) {
        const float t = k * 1.0471976f + 0.03f * (k % 3);
        atoms.push_back(at(6, r[k] * std::cos(t), r[k] * std::sin(t), k % 2 ? 0.05f : -0.05f));
    }
    atoms.push_back(at(1, 2.45f, 0.0f, 0.0f));
    atoms.push_back(at(1, 6.0f, 6.0f, 6.0f));
    atoms.push_back(at(1, 6.7f, 6.0f, 6.0f));
    BondList bonds{{1, 2, 1.4f, 0.3f, 1}, {8, 9, 0.7f, 0.3f, 5}, {1, 7, 1.0f, 0.3f, 1}};
    const std::vector<int> ring{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(regularise_ring(atoms, ring, 1.39f, bonds, cell), 0);
    Vec3 centre{};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 3; ++i) centre[i] += cart(atoms[k])[i] / 6.0f;
    for (int k = 0; k < 6; ++k) {
        // Each atom keeps its neighbours in the ring at 1.39 A; the ring is flat.
        const float d = geometry::dist_cartesian(cart(atoms[k]), cart(atoms[(k + 1) % 6]));
        EXPECT_NEAR(d, 1.39f, 1e-3f) << k;
        EXPECT_NEAR(cart(atoms[k])[2], 10.0f, 2e-3f) << k;
        EXPECT_NEAR(geometry::dist_cartesian(cart(atoms[k]), centre), 1.39f, 1e-3f) << k;
    }
    EXPECT_NE(find_bond(bonds, 8, 9), 0);  // untouched, also its code
    EXPECT_EQ(bonds[find_bond(bonds, 8, 9) - 1].kind, 5);
    for (int k = 1; k <= 6; ++k) EXPECT_NE(find_bond(bonds, k, k % 6 + 1), 0) << k;
    EXPECT_NE(find_bond(bonds, 1, 7), 0);  // the substituent, found again
    EXPECT_EQ(bonds.size(), 8u);

    // An already regular ring keeps its positions.
    const atom_basic::AtomList before = atoms;
    ASSERT_EQ(regularise_ring(atoms, ring, 1.39f, bonds, cell), 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(geometry::dist_cartesian(cart(atoms[k]), cart(before[k])), 0.0f, 1e-3f);

    // Three atoms: an equilateral triangle.
    atom_basic::AtomList tri{at(6, 0, 0, 0), at(6, 1.6f, 0, 0), at(6, 0.7f, 1.1f, 0)};
    BondList none;
    ASSERT_EQ(regularise_ring(tri, {1, 2, 3}, 1.5f, none, cell), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(geometry::dist_cartesian(cart(tri[k]), cart(tri[(k + 1) % 3])), 1.5f, 1e-3f);

    // Too few atoms, or no plane: nothing changes, never a NaN.
    const atom_basic::AtomList line{at(6, 0, 0, 0), at(6, 1.4f, 0, 0), at(6, 2.8f, 0, 0), at(6, 4.2f, 0, 0)};
    for (auto [selection, status] : {std::pair{std::vector<int>{1, 2}, 1}, std::pair{std::vector<int>{1, 2, 3, 4}, 2},
                                     std::pair{std::vector<int>{1, 2, 9}, 2}}) {
        atom_basic::AtomList copy = line;
        BondList b{{1, 2, 1.4f, 0.3f, 1}};
        EXPECT_EQ(regularise_ring(copy, selection, 1.4f, b, cell), status);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(copy[k].x, line[k].x);
        EXPECT_EQ(b.size(), 1u);
    }
}

TEST_F(StructureMoves, AtomsMovedBySymmetry) {
    spginfom::symmetry_operator identity;
    identity.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    atom_basic::AtomList atoms{at(6, 0, 0, 0), at(6, 1.5f, 0, 0), at(6, -1.5f, 0, 0), at(6, 3.0f, 5.0f, 0)};
    BondList bonds{{1, 2, 1.5f, 0.3f, 1}, {1, 3, 1.5f, 0.3f, 1}};
    atom_basic::AtomList moved = atoms;
    move_atoms_by_symop(moved, cell, identity, {1, 0, 0}, std::nullopt, {}, bonds);
    for (std::size_t k = 0; k < atoms.size(); ++k) EXPECT_FLOAT_EQ(moved[k].x, atoms[k].x + 1.0f);
    EXPECT_EQ(bonds.size(), 2u);

    // Move the C1-C2 piece by 5 A along b: its bond to C3 goes, one to C4 comes.
    spginfom::symmetry_operator shift = identity;
    shift.translation = {0.0f, 0.25f, 0.0f};
    move_atoms_by_symop(atoms, cell, shift, {0, 0, 0}, 2, {1, 2}, bonds);
    EXPECT_NE(find_bond(bonds, 1, 2), 0);
    EXPECT_EQ(find_bond(bonds, 1, 3), 0);
    EXPECT_NE(find_bond(bonds, 2, 4), 0);
    EXPECT_EQ(bonds.size(), 2u);
    // A count of 0 moves nothing, but the bonds of the group are searched again.
    move_atoms_by_symop(atoms, cell, shift, {0, 0, 0}, 0, {1, 2}, bonds);
    EXPECT_NE(find_bond(bonds, 2, 4), 0);
    EXPECT_EQ(bonds.size(), 2u);
}
