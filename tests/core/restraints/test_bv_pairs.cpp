#include <gtest/gtest.h>

#include <sstream>

#include "core/restraints/bv_pairs.hpp"

using namespace bond_valence;

namespace {

elements::ELEMENT_TYPE species(int z, int charge, float contact_radius) {
    elements::ELEMENT_TYPE e;
    e.atomic_number = z;
    e.charge = charge;
    e.contact_radius = contact_radius;
    return e;
}

PairMatrix pairs_of(const elements::ElementList& s) {
    PairMatrix p;
    bond_valence_setup(s, p);
    return p;
}

const BOND_VALENCE_T& cell(const PairMatrix& p, int i, int j) { return pair_cell(p, pair_matrix_order(p), i, j); }

struct TableReady {
    TableReady() { init_bval_table(); }
};
const TableReady table_ready;

}  // namespace

TEST(BvPairs, ValenceClasses) {
    struct Case { int z, valence, cls; } cases[] = {
        {8, -2, 1}, {7, -3, 1}, {17, -1, 1}, {6, -4, 1},  // anions at full charge
        {8, -1, 2}, {1, -1, 2},                            // below it
        {22, 4, 3}, {25, 7, 3}, {57, 3, 3},                 // transition at or above group number
        {26, 2, 4}, {29, 1, 4},                             // below it
        {11, 1, 5}, {20, 2, 5}, {14, 4, 5}, {1, 1, 5},     // main group at group valence
        {81, 1, 6}, {82, 2, 6}, {51, 3, 6}, {16, 4, 6},    // lone-pair cations
        {26, 0, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(valence_class(c.z, c.valence), c.cls) << c.z << " " << c.valence;
}

TEST(BvPairs, WindowsFromTheChemistryOfThePair) {
    // Si4+ with O2- (row R0 1.624, b 0.37): s_low 0.152, s_high 5.2.
    const PairMatrix sio = pairs_of({species(14, 4, 2.10f), species(8, -2, 1.52f)});
    EXPECT_NEAR(cell(sio, 0, 1).rmax, 2.321f, 5e-4f);
    EXPECT_NEAR(cell(sio, 0, 1).rmin, 1.014f, 5e-4f);
    EXPECT_EQ(cell(sio, 0, 1).match_code, 2);
    // The mirror describes O bonded to Si, with the same window.
    EXPECT_EQ(cell(sio, 1, 0).z1, 8);
    EXPECT_EQ(cell(sio, 1, 0).val1, -2);
    EXPECT_FLOAT_EQ(cell(sio, 1, 0).rmax, cell(sio, 0, 1).rmax);
    // Cation-cation and anion-anion pairs never bond (there is an O-O row).
    EXPECT_FLOAT_EQ(cell(sio, 0, 0).rmax, 0.0f);
    EXPECT_FLOAT_EQ(cell(sio, 1, 1).rmax, 0.0f);

    // H-O: rmin negative becomes 0.6; rmax 3.643 is cut to the contact-radius sum.
    const PairMatrix ho = pairs_of({species(1, 1, 1.20f), species(8, -2, 1.52f)});
    EXPECT_FLOAT_EQ(cell(ho, 0, 1).rmin, 0.6f);
    EXPECT_FLOAT_EQ(cell(ho, 0, 1).rmax, 2.72f);
    const PairMatrix ho_wide = pairs_of({species(1, 1, 3.0f), species(8, -2, 3.0f)});
    EXPECT_NEAR(cell(ho_wide, 0, 1).rmax, 3.643f, 1e-3f);

    // A species without charge takes its element's first oxidation state:
    // Ca and O give the exact Ca2+ O2- row.
    const PairMatrix cao = pairs_of({species(20, 0, 2.31f), species(8, 0, 1.52f)});
    EXPECT_EQ(cell(cao, 0, 1).match_code, 2);
    EXPECT_FLOAT_EQ(cell(cao, 0, 1).r0, 1.967f);

    // Two alkali metals: no parameters, closed window.
    const PairMatrix nak = pairs_of({species(11, 1, 2.27f), species(19, 1, 2.75f)});
    EXPECT_EQ(cell(nak, 0, 1).match_code, 1);
    EXPECT_FLOAT_EQ(cell(nak, 0, 1).rmax, 0.0f);
    EXPECT_FLOAT_EQ(bond_valence_max(nak), 3.0f);

    // One species: the cell of the pair with itself.
    const PairMatrix one = pairs_of({species(8, -2, 1.52f)});
    ASSERT_EQ(pair_matrix_order(one), 1);
    EXPECT_EQ(cell(one, 0, 0).z1, 8);
}

TEST(BvPairs, ContradictoryWindowsClose) {
    // N is an anion in its exact pair with H and a cation in its approximate
    // pair with O: the N-O window closes, H-N stays.
    const PairMatrix p = pairs_of({species(1, 1, 1.2f), species(7, -3, 1.55f), species(8, -2, 1.52f)});
    EXPECT_EQ(cell(p, 0, 1).match_code, 2);
    EXPECT_GT(cell(p, 0, 1).rmax, 0.0f);
    EXPECT_NE(cell(p, 1, 2).match_code, 2);
    EXPECT_FLOAT_EQ(cell(p, 1, 2).rmax, 0.0f);
    EXPECT_FLOAT_EQ(cell(p, 2, 1).rmax, 0.0f);
    EXPECT_EQ(cell(p, 2, 1).z1, 8);  // the mirror keeps its orientation

    // Without any exact pair nothing changes.
    PairMatrix q(4);
    q[0].z1 = q[0].z2 = 7;
    q[1] = {7, 8, 3, -2, 1.4f, 0.37f, 3, 1.0f, 2.0f};
    q[2] = {8, 7, -2, 3, 1.4f, 0.37f, 3, 1.0f, 2.0f};
    q[3] = {8, 8, 2, -2, 1.4f, 0.37f, 3, 1.0f, 2.0f};  // O as cation and as anion
    const PairMatrix before = q;
    close_contradictory_windows({species(7, 3, 1.5f), species(8, -2, 1.5f)}, q);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(q[k].rmax, before[k].rmax);
}

TEST(BvPairs, SetUpKeepsAMatrixOfTheRightSize) {
    PairMatrix p = pairs_of({species(14, 4, 2.1f), species(8, -2, 1.52f)});
    pair_cell(p, 2, 0, 1).r0 = 9.0f;  // as parameter input would set it
    bond_valence_setup({species(14, 4, 2.1f), species(8, -2, 1.52f)}, p);
    EXPECT_FLOAT_EQ(pair_cell(p, 2, 0, 1).r0, 9.0f);
    bond_valence_setup({species(14, 4, 2.1f), species(8, -2, 1.52f), species(1, 1, 1.2f)}, p);
    EXPECT_EQ(pair_matrix_order(p), 3);
    EXPECT_FLOAT_EQ(pair_cell(p, 3, 0, 1).r0, 1.624f);
}

TEST(BvPairs, PackedTriangleRoundTrip) {
    const PairMatrix p = pairs_of({species(20, 2, 2.31f), species(6, 4, 1.7f), species(8, -2, 1.52f)});
    std::vector<BOND_VALENCE_T> packed;
    pack_pair_triangle(p, packed);
    ASSERT_EQ(packed.size(), 6u);
    EXPECT_EQ(packed[3].z1, 20);  // (1,3) at j(j-1)/2 + i
    EXPECT_EQ(packed[3].z2, 8);
    PairMatrix back;
    unpack_pair_triangle(packed, back);
    ASSERT_EQ(back.size(), p.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
        EXPECT_EQ(back[k].z1, p[k].z1) << k;
        EXPECT_EQ(back[k].val2, p[k].val2) << k;
        EXPECT_FLOAT_EQ(back[k].rmax, p[k].rmax) << k;
    }
    EXPECT_NEAR(bond_valence_max(p), std::max(cell(p, 0, 2).rmax, cell(p, 1, 2).rmax), 1e-6f);
    PairMatrix none;
    unpack_pair_triangle({}, none);
    EXPECT_TRUE(none.empty());
}
