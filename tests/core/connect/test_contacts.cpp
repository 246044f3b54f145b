#include <gtest/gtest.h>

#include "core/connect/bond_table.hpp"
#include "core/connect/contacts.hpp"
#include "core/connect/hbond_paths.hpp"
#include "core/connect/shortest_paths.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::bonds_of;
using connect_test::cubic;
using unit_cell::Vec3;

namespace {

using Contacts = connect_test::ContactTablesTest;

// An atom of element z (the element table's entry z) at a position.
atom_basic::ATOM_TYPE atom(int z, float x, float y = 0.0f, float zz = 0.0f, const char* label = "X") {
    return connect_test::element_atom(z, label, x, y, zz);
}

arrayutil::CONTAINER_TYPE count(int n) {
    arrayutil::CONTAINER_TYPE c;
    c.count = n;
    return c;
}

}  // namespace

TEST(ShortestPaths, LengthsAndRoutes) {
    free_shortest_paths();
    EXPECT_EQ(path_length(1, 2), 0);  // before any build
    // The chain 1-2-3-5; atom 4 alone.
    build_shortest_paths(5, bonds_of({{1, 2}, {2, 3}, {3, 5}}));
    EXPECT_EQ(path_length(1, 3), 2);
    EXPECT_EQ(path_length(1, 5), 3);
    EXPECT_EQ(path_length(5, 1), 3);
    EXPECT_EQ(path_length(1, 4), 0);  // not connected
    EXPECT_EQ(path_length(2, 2), 0);
    EXPECT_EQ(path_length(1, 9), 0);  // outside the structure
    std::vector<int> path;
    int c = -9;
    shortest_path(1, 5, path, c);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(path, (std::vector<int>{2, 3}));
    shortest_path(1, 2, path, c);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(path.empty());
    shortest_path(1, 4, path, c);
    EXPECT_EQ(c, -1);
    shortest_path(3, 3, path, c);
    EXPECT_EQ(c, 0);
    build_shortest_paths(3, {});
    EXPECT_EQ(path_length(1, 2), 0);
    free_shortest_paths();
    EXPECT_EQ(path_length(1, 3), 0);
    EXPECT_EQ(shortest_paths_size(), 0);
}

TEST_F(Contacts, HydrogenListsOfEveryAtom) {
    // C1 bonded to H2, O4 and H3; H5-H6; O4 also bonded to nothing else.
    atom_basic::AtomList atoms{atom(6, 0), atom(1, 1), atom(1, 2), atom(8, 3), atom(1, 4), atom(1, 5)};
    HydrogenLists h;
    atom_records_init(h, atoms, 6, bonds_of({{1, 2}, {1, 4}, {3, 1}, {5, 6}}));
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0].count, 2);
    EXPECT_EQ(std::vector<int>(h[0].items.begin(), h[0].items.begin() + 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(h[1].count, 0);  // H bonded only to carbon
    EXPECT_EQ(h[3].count, 0);
    EXPECT_EQ(h[4].count, 1);  // H bonded to H lists it
    EXPECT_EQ(h[4].items[0], 6);
    atom_records_init(h, atoms, 6, {});
    ASSERT_EQ(h.size(), 6u);
    for (const auto& c : h) EXPECT_EQ(c.count, 0);
    atom_records_init(h, atoms, 0, bonds_of({{1, 2}}));
    EXPECT_TRUE(h.empty());
}

TEST_F(Contacts, DonorAndAcceptorTables) {
    set_donor_acceptor_tables();
    EXPECT_TRUE(donor_element(7) && donor_element(8) && donor_element(16));
    EXPECT_FALSE(donor_element(6));
    EXPECT_TRUE(acceptor_element(17) && acceptor_element(35) && acceptor_element(53));
    EXPECT_FALSE(acceptor_element(9));
    EXPECT_EQ(hbond_pair_kind(8, 7), 1);   // both ways possible: the first test wins
    EXPECT_EQ(hbond_pair_kind(7, 17), 2);  // N donates to Cl
    EXPECT_EQ(hbond_pair_kind(6, 8), 0);
    contact_settings.acceptor_elements[3] = {9, 1};
    contact_settings.donor_elements[3] = {6, 1};
    EXPECT_FALSE(acceptor_element(9));  // until the next rebuild
    set_donor_acceptor_tables();
    EXPECT_TRUE(acceptor_element(9));
    EXPECT_TRUE(donor_element(6));
}

TEST_F(Contacts, PairTests) {
    set_donor_acceptor_tables();
    const float s_oo = elements::element_contact_radius_of_z(8) * 2.0f;
    const float s_co = elements::element_contact_radius_of_z(6) + elements::element_contact_radius_of_z(8);
    const auto none = count(0), one = count(1);
    struct Case {
        const char* what;
        int zi, zj;
        float d;
        bool hbond, contact;
    } cases[] = {
        {"O...O at 2.7 A", 8, 8, 2.7f, true, true},
        {"O...O at the radius sum", 8, 8, s_oo, false, false},
        {"C...O: carbon does not donate", 6, 8, 3.0f, false, true},
        {"C-O at a bond length", 6, 8, 1.40f, false, false},
        {"same place", 8, 8, 0.0005f, false, false},
        {"F...F: fluorine does not accept", 9, 9, 2.5f, false, true},
        {"C...O just short of the radius sum", 6, 8, s_co - 0.01f, false, true},
    };
    for (const Case& c : cases) {
        BOND_TYPE h, k;
        hbond_candidate(3, 5, {0, 0, 0}, {c.d, 0, 0}, c.zi, c.zj, none, none, h);
        short_contact_candidate(3, 5, {0, 0, 0}, {c.d, 0, 0}, c.zi, c.zj, k);
        EXPECT_EQ(h.atom1 > 0, c.hbond) << c.what;
        EXPECT_EQ(k.atom1 > 0, c.contact) << c.what;
        if (h.atom1 > 0) {
            EXPECT_EQ(h.atom2, 5);
            EXPECT_FLOAT_EQ(h.length, c.d);
            EXPECT_FLOAT_EQ(h.tolerance, 0.3f);
            EXPECT_EQ(h.kind, 0);
        } else {
            EXPECT_EQ(h.kind, 1) << c.what;  // a miss leaves the record fresh
        }
        if (k.atom1 > 0) {
            EXPECT_NEAR(k.tolerance,
                        elements::element_contact_radius_of_z(c.zi) + elements::element_contact_radius_of_z(c.zj) - c.d,
                        1e-5f);
        }
    }
    // With a hydrogen needed on the donor side, an N...O pair without one fails.
    contact_settings.hbond_needs_hydrogen = 1;
    BOND_TYPE h;
    hbond_candidate(1, 2, {0, 0, 0}, {2.8f, 0, 0}, 7, 8, none, none, h);
    EXPECT_EQ(h.atom1, 0);
    hbond_candidate(1, 2, {0, 0, 0}, {2.8f, 0, 0}, 7, 8, one, none, h);
    EXPECT_EQ(h.atom1, 1);
    // A raised minimum overlap removes the weak contact.
    contact_settings.contact_min_overlap = 0.3f;
    BOND_TYPE k;
    short_contact_candidate(1, 2, {0, 0, 0}, {s_co - 0.2f, 0, 0}, 6, 8, k);
    EXPECT_EQ(k.atom1, 0);
}

TEST_F(Contacts, ScanOfTwoAtomLists) {
    atom_basic::AtomList a{atom(8, 0), atom(6, 10)};
    atom_basic::AtomList b{atom(8, 2.7f), atom(6, 13.0f), atom(17, 10.0f, 3.3f)};
    HydrogenLists ha, hb;
    uniform_hydrogen_lists(ha, 2);
    uniform_hydrogen_lists(hb, 3);
    BondList hbonds{BOND_TYPE{}}, contacts{BOND_TYPE{}, BOND_TYPE{}};
    contact_candidates(a, b, ha, hb, &hbonds, true, &contacts, true);
    ASSERT_EQ(hbonds.size(), 1u);  // O...O
    EXPECT_EQ(hbonds[0].atom1, 1);
    EXPECT_EQ(hbonds[0].atom2, 1);
    ASSERT_EQ(contacts.size(), 2u);  // C...C and C...Cl; O...O is not repeated here
    EXPECT_EQ(contacts[0].atom1, 2);
    EXPECT_EQ(contacts[0].atom2, 2);
    EXPECT_EQ(contacts[1].atom2, 3);
    // Contacts only: the hydrogen-bond list stays as it was.
    contact_candidates(a, b, ha, hb, &hbonds, false, &contacts, true);
    EXPECT_EQ(hbonds.size(), 1u);
    EXPECT_EQ(contacts.size(), 3u);
    // An empty list leaves both outputs alone.
    contact_candidates({}, b, ha, hb, &hbonds, true, &contacts, true);
    EXPECT_EQ(contacts.size(), 3u);
}

TEST_F(Contacts, HydrogenBondsInsideOneStructureByBondPaths) {
    const auto cell = cubic(20.0f);
    // O1-C2-C3-O4: ends 3 bonds apart; O5-C6-C7-C8-O9: ends 4 bonds apart;
    // N10 and Cl11 apart from everything.
    auto frac = [](int z, float x, float y) { return atom(z, x / 20.0f, y / 20.0f, 0.25f); };
    atom_basic::AtomList atoms{frac(8, 0, 0),     frac(6, 1.4f, 0),  frac(6, 1.4f, 1.5f), frac(8, 0, 2.8f),
                               frac(8, 8, 0),     frac(6, 9.4f, 0),  frac(6, 10.8f, 0.4f), frac(6, 10.8f, 1.9f),
                               frac(8, 8.0f, 2.7f), frac(17, 4, 12), frac(7, 4, 15.1f)};
    const BondList bonds = bonds_of({{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {8, 9}});
    BondList out{BOND_TYPE{9, 5, 2.7f, 0.3f, 7}};  // already there, in the other order
    intramolecular_hbonds(atoms, bonds, cell, out);
    ASSERT_EQ(out.size(), 2u) << "O1...O4 joined by three bonds is not a hydrogen bond";
    EXPECT_EQ(out[0].kind, 7);  // the record that was there keeps its code
    EXPECT_EQ(out[1].atom1, 11);  // nitrogen donates to chlorine
    EXPECT_EQ(out[1].atom2, 10);
    EXPECT_NEAR(out[1].length, 3.1f, 1e-4f);
    EXPECT_EQ(out[1].kind, 0);
    EXPECT_EQ(shortest_paths_size(), 0);  // released

    contact_settings.hbond_needs_hydrogen = 1;  // no hydrogen atoms at all
    BondList none;
    intramolecular_hbonds(atoms, bonds, cell, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(Contacts, PartnersOfOneAtomOverSymmetryImages) {
    // P-1, a 6 A cubic cell: O1 and N2 2.4 A apart, joined through C3.
    const auto cell = cubic(6.0f);
    spginfom::SPACEG_TYPE group;
    group.n_operators = 2;
    group.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    group.operators[1].rotation = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    atom_basic::AtomList atoms{atom(8, 0.2f, 0.0f, 0.0f), atom(7, 0.2f, 0.4f, 0.0f), atom(6, 0.3f, 0.2f, 0.0f)};
    for (int k = 0; k < 3; ++k) atoms[k].source_atom = k + 1;  // own positions, identity references
    const BondList bonds = bonds_of({{1, 3}, {3, 2}});
    BondList hb;
    atom_basic::AtomList partners;
    bool ready = false;
    atom_hbond_partners(atoms, bonds, 1, cell, group, hb, partners, ready);
    EXPECT_TRUE(ready);
    // The inverted image of O1 at -0.2 (2.4 A) is a partner; N2 itself is
    // two bonds away and is not.
    ASSERT_EQ(hb.size(), 1u);
    ASSERT_EQ(partners.size(), 1u);
    EXPECT_EQ(hb[0].atom1, 1);
    EXPECT_EQ(hb[0].atom2, 1);
    EXPECT_NEAR(hb[0].length, 2.4f, 1e-4f);
    EXPECT_NEAR(partners[0].x, -1.2f, 1e-4f);  // Cartesian
    EXPECT_EQ(partners[0].source_atom, 1);

    // With the paths marked ready the matrices are not built again: once
    // released, nothing joins N2 to O1 and it counts, after the equally
    // near O1 image found first.
    free_shortest_paths();
    atom_hbond_partners(atoms, bonds, 1, cell, group, hb, partners, ready);
    ASSERT_EQ(hb.size(), 2u);
    EXPECT_EQ(hb[0].atom2, 1);
    EXPECT_EQ(hb[1].atom2, 2);
    EXPECT_NEAR(hb[1].length, 2.4f, 1e-4f);
    atom_hbond_partners(atoms, bonds, 4, cell, group, hb, partners, ready);
    EXPECT_TRUE(hb.empty());
    free_shortest_paths();
}
