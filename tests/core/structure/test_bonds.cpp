// Bonds by distance: table windows, the radius rule, subsets, the angle
// check and pair distance limits, on small molecules in Cartesian A.
#include <gtest/gtest.h>

#include <sstream>

#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_quantities.hpp"
#include "structure_test_support.hpp"

using namespace atomlist;
using structure_test::atom_of;

namespace {

// A small bond-distance table: C-C single 1.40..1.60 and double 1.25..1.40,
// C-O 1.30..1.50, C-H 0.90..1.15, O-H 0.80..1.05, Cu-O 1.80..2.10; N-N has
// orders 1 and 3 but no 2.
BondWindows test_table(int z1, int z2) {
    // Swapping puts the smaller atomic number first, so each pair needs one row and both argument
    // orders find it. Without it an O-C query, 8 and 6, would miss the 6-8 row.
    if (z1 > z2) std::swap(z1, z2);
    if (z1 == 6 && z2 == 6) return {{{1.40f, 1.60f}, {1.25f, 1.40f}, {}}};
    if (z1 == 6 && z2 == 8) return {{{1.30f, 1.50f}, {}, {}}};
    if (z1 == 1 && z2 == 6) return {{{0.90f, 1.15f}, {}, {}}};
    if (z1 == 1 && z2 == 8) return {{{0.80f, 1.05f}, {}, {}}};
    if (z1 == 8 && z2 == 29) return {{{1.80f, 2.10f}, {}, {}}};
    if (z1 == 7 && z2 == 7) return {{{1.40f, 1.50f}, {0.0f, 0.0f}, {1.05f, 1.15f}}};
    // An unlisted pair gets empty windows for all three orders, which is what lets the tests reach
    // the radius rule, for example with Fe-Fe.
    return {};
}

class Bonds : public ::testing::Test {
protected:
    void SetUp() override {
        structure_test::load_tables();
        set_bond_table_reader(test_table);
    }
    // The reader is installed globally, not held by the fixture, so it is taken out again after
    // each test; otherwise test_table would stay in force for tests outside this fixture.
    void TearDown() override { set_bond_table_reader(nullptr); }
    unit_cell::CELL_TYPE cell = structure_test::cell_of({10, 10, 10, 90, 90, 90});
};

// Bonds number atoms from 1 in this order: C1 and C2 are 1 and 2, O1 is 3, H1 to H6 are 4 to 9.
// The C2-O1 distance, for instance, is sqrt(0.50^2 + 1.34^2) = 1.43 A, inside the C-O window.
AtomList ethanol() {
    return {atom_of("C1", "C", 0.000f, 0.00f, 0.00f),  atom_of("C2", "C", 1.520f, 0.00f, 0.00f),
            atom_of("O1", "O", 2.020f, 1.34f, 0.00f),  atom_of("H1", "H", -0.36f, 1.03f, 0.00f),
            atom_of("H2", "H", -0.36f, -0.51f, 0.89f), atom_of("H3", "H", -0.36f, -0.51f, -0.89f),
            atom_of("H4", "H", 1.880f, -0.51f, 0.89f), atom_of("H5", "H", 1.880f, -0.51f, -0.89f),
            atom_of("H6", "H", 2.980f, 1.30f, 0.00f)};
}

// Besides extracting the pairs it checks the kind and tolerance of each bond. Neither the list nor
// the two ends are sorted, so comparisons with its result also fix the order of the bonds and
// which atom comes first.
std::vector<std::pair<int, int>> pairs_of(const BondList& bonds) {
    std::vector<std::pair<int, int>> out;
    for (const auto& b : bonds) {
        EXPECT_EQ(b.kind, 1);
        EXPECT_FLOAT_EQ(b.tolerance, 0.3f);
        out.emplace_back(b.atom1, b.atom2);
    }
    return out;
}

}  // namespace

TEST_F(Bonds, EthanolGetsItsEightBondsAndSurvivesTheAngleCheck) {
    BondList bonds;
    BondSearchOptions options;
    options.angle_check = true;
    // The angles here are close to tetrahedral, H2-C1-H3 being about 110 degrees, so the check has
    // no bond to remove.
    search_bonds_by_table(ethanol(), cell, bonds, options);
    const std::vector<std::pair<int, int>> expected{{1, 2}, {1, 4}, {1, 5}, {1, 6}, {2, 3}, {2, 7}, {2, 8}, {3, 9}};
    EXPECT_EQ(pairs_of(bonds), expected);
    EXPECT_NEAR(bonds[0].length, 1.52f, 1e-6f);
    EXPECT_EQ(atoms_compound_class(ethanol()), kOrganic);
}

TEST_F(Bonds, WindowsAreInclusiveAndOrdersAreNotRecorded) {
    // 1.5 A lies on the C-C single window; 1.3 A only in the double window.
    for (float d : {1.5f, 1.3f}) {
        const BOND_TYPE b = bond_between(1, 2, atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", d, 0, 0), 6, 6, 0, 0, false);
        EXPECT_EQ(b.atom1, 1) << d;
        EXPECT_EQ(b.kind, 1) << d;
    }
    // N-N order 3 is never tried without an order-2 window.
    const BOND_TYPE nn = bond_between(1, 2, atom_of("N1", "N", 0, 0, 0), atom_of("N2", "N", 1.1f, 0, 0), 7, 7, 0, 0, false);
    // An atom1 of 0 is how bond_between reports that there is no bond. The 1.1 A distance does lie
    // in the order 3 window of 1.05..1.15.
    EXPECT_EQ(nn.atom1, 0);
    // Offsets widen the window.
    const BOND_TYPE wide =
        bond_between(1, 2, atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 1.65f, 0, 0), 6, 6, 0, 0.1f, false);
    // 1.65 A is past the upper edge of 1.60, and the offset of 0.1 moves that edge to 1.70.
    EXPECT_EQ(wide.atom1, 1);
    // Radius rule for a pair the table does not list.
    const float s = 2.0f * elements::element_table[26].radius;
    const BOND_TYPE fe = bond_between(1, 2, atom_of("Fe1", "Fe", 0, 0, 0), atom_of("Fe2", "Fe", s, 0, 0), 26, 26, 0, 0, true);
    EXPECT_EQ(fe.atom1, 1);
    // The last argument switches the radius rule on. A distance 20 percent above the radius sum is
    // already too long for it.
    const BOND_TYPE far = bond_between(1, 2, atom_of("Fe1", "Fe", 0, 0, 0), atom_of("Fe2", "Fe", 1.2f * s, 0, 0), 26, 26, 0, 0, true);
    EXPECT_EQ(far.atom1, 0);
}

TEST_F(Bonds, FewAtomsLeaveTheListAndSubsetsChooseThePairs) {
    BondList bonds{{7, 8, 1.0f, 0.3f, 1}};
    // A single atom has no partner, and the search then returns without clearing the list, so the
    // bond put there beforehand stays.
    search_bonds_by_table({atom_of("C1", "C", 0, 0, 0)}, cell, bonds);
    EXPECT_EQ(bonds.size(), 1u);

    const AtomList chain{atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 1.5f, 0, 0), atom_of("C3", "C", 3.0f, 0, 0)};
    BondSearchOptions o;
    // The options hold only a pointer to the vector, so it must outlive the search.
    const std::vector<int> subset{3};
    o.subset = &subset;
    o.mode = 2;
    search_bonds_by_table(chain, cell, bonds, o);
    // In mode 2 the subset lists atom numbers from 1, and the listed atom comes first in the bond,
    // hence 3-2 and not 2-3. C1 is 3.0 A from C3, outside both C-C windows.
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{3, 2}}));
    // Mode 3 reads the vector differently, as one entry per atom. Three equal entries let both
    // neighbour pairs through, in ascending order.
    const std::vector<int> groups{0, 0, 0};
    o.subset = &groups;
    o.mode = 3;
    search_bonds_by_table(chain, cell, bonds, o);
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
    o.mode = 7;
    search_bonds_by_table(chain, cell, bonds, o);
    // An unknown mode finds nothing but still clears the list: the two bonds of the previous
    // search are gone, unlike in the one-atom case above.
    EXPECT_TRUE(bonds.empty());
}

TEST_F(Bonds, NarrowAnglesLoseABondExceptAroundMetals) {
    const float c = std::cos(40.0f * 0.017453294f), s = std::sin(40.0f * 0.017453294f);
    // C1 and C3 both lie 1.5 A from C2 at an angle of 40 degrees. They are 2 * 1.5 * sin(20) =
    // 1.03 A apart, too close for any C-C window, so only the bonds 1-2 and 2-3 arise before the
    // angle check.
    const AtomList ccc{atom_of("C1", "C", 1.5f, 0, 0), atom_of("C2", "C", 0, 0, 0), atom_of("C3", "C", 1.5f * c, 1.5f * s, 0)};
    BondList bonds;
    BondSearchOptions o;
    o.angle_check = true;
    o.angle_limit = 55.0f;
    std::ostringstream report;
    o.report = &report;
    search_bonds_by_table(ccc, cell, bonds, o);
    // 40 degrees is below the limit of 55. The two bonds are equally long, and the later one, 2-3,
    // is dropped.
    EXPECT_EQ(pairs_of(bonds), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_NE(report.str().find("Bond C2-C3 was deleted because the angle C1-C2-C3 is 40.00"), std::string::npos)
        << report.str();

    const AtomList cuocu{atom_of("Cu1", "Cu", 2.0f, 0, 0), atom_of("O1", "O", 0, 0, 0),
                         atom_of("Cu2", "Cu", 2.0f * c, 2.0f * s, 0)};
    o.report = nullptr;
    // The limit is still 55 and the Cu1-O1-Cu2 angle is again 40 degrees, yet both bonds of 2.0 A
    // stay.
    search_bonds_by_table(cuocu, cell, bonds, o);
    EXPECT_EQ(bonds.size(), 2u);
    o.angle_limit = 30.0f;  // no relief at 30, and 40 degrees is above the limit anyway
    search_bonds_by_table(cuocu, cell, bonds, o);
    EXPECT_EQ(bonds.size(), 2u);
}

TEST_F(Bonds, PairDistanceLimits) {
    // 1.39 lies in both C-C windows; the double window's ideal is nearer.
    const PairDistance pd = pair_distance_info(atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 1.39f, 0, 0));
    // The ideals are the window middles, 1.50 and 1.325, so 1.39 is off by 0.11 from the single
    // bond and by 0.065 from the double bond.
    EXPECT_EQ(pd.order, 2);
    EXPECT_NEAR(pd.deviation, std::fabs(1.325f - 1.39f), 1e-6f);
    const PairDistance none = pair_distance_info(atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 2.5f, 0, 0));
    EXPECT_EQ(none.order, 0);
    EXPECT_EQ(none.deviation, 0.0f);
    const float rc = elements::element_table[6].radius;
    // With no matching window the order and deviation are 0, and the ideal falls back to the sum
    // of the two radii.
    EXPECT_FLOAT_EQ(none.ideal, 2 * rc);

    EXPECT_FLOAT_EQ(typical_bond_length_z(6, 6), 1.5f);
    const float rfe = elements::element_table[26].radius;
    EXPECT_FLOAT_EQ(typical_bond_length_z(26, 26), 2 * rfe);
    // For a pair missing from the table the limits are the radius sum plus and minus 0.4 A.
    EXPECT_FLOAT_EQ(max_bond_distance_z(26, 26), 2 * rfe + 0.4f);
    EXPECT_FLOAT_EQ(min_bond_distance_z(26, 26), 2 * rfe - 0.4f);
    // The limits span all orders in use: the maximum comes from the single window and the minimum
    // from the double window.
    EXPECT_FLOAT_EQ(max_bond_distance_z(6, 6), 1.60f);
    EXPECT_FLOAT_EQ(min_bond_distance_z(6, 6), 1.25f);
    EXPECT_FLOAT_EQ(max_bond_distance_z(7, 7), 1.50f);  // order 3 ignored without order 2
    EXPECT_EQ(typical_bond_length_z(0, 6), 0.0f);

    BondList bonds;
    // These coordinates are fractions of the 10 A cell, so C2 is 1.5 A from C1 and O1 is 3.0 A
    // from it.
    const AtomList frac{atom_of("C1", "C", 0, 0, 0), atom_of("C2", "C", 0.15f, 0, 0), atom_of("O1", "O", 0, 0.3f, 0)};
    bonds_of_length(frac, cell, 1.4f, bonds, 0.3f);
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_EQ(bonds[0].atom2, 2);
    // The bond stores 0.03 and not the 0.3 passed in, so pairs_of, which expects 0.3, would fail
    // on this list.
    EXPECT_FLOAT_EQ(bonds[0].tolerance, 0.03f);
    // With the extra argument 8 the C-C pair no longer qualifies, and O1 is too far from both
    // carbons. The earlier bond is cleared.
    bonds_of_length(frac, cell, 1.4f, bonds, 0.3f, 8);
    EXPECT_TRUE(bonds.empty());
}

TEST_F(Bonds, IrregularAnglesAroundACentre) {
    const AtomList atoms{atom_of("C1", "C", 0, 0, 0), atom_of("H1", "H", 1, 0, 0), atom_of("H2", "H", 0, 1, 0),
                         atom_of("H3", "H", 0.9f, 0.3f, 0)};
    EXPECT_EQ(count_irregular_angles(1, {2, 3}, atoms, cell), 0);     // 90 degrees
    // The angles are 90, 18.4 and 71.6 degrees. The right angle passed with two neighbours and
    // counts as irregular with three, so the accepted range depends on the number of neighbours.
    EXPECT_EQ(count_irregular_angles(1, {2, 3, 4}, atoms, cell), 3);  // all outside 100..140
    EXPECT_EQ(count_irregular_angles(1, {2}, atoms, cell), 0);
}
