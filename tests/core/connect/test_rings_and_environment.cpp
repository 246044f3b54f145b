#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/connect/bond_table.hpp"
#include "core/connect/bonds.hpp"
#include "core/connect/centroids.hpp"
#include "core/connect/contact_search.hpp"
#include "core/connect/graph.hpp"
#include "core/connect/shared_group_path.hpp"
#include "core/crystal/chemtables.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::bonds_of;
using connect_test::element_atom;
using connect_test::p1;
using testcells::cell_of;

namespace {

using Environment = connect_test::BondTablesTest;

// A regular hexagon of side 1.4 A, puckered by +-h out of its plane.
atom_basic::AtomList six_ring(float h) {
    atom_basic::AtomList ring;
    for (int k = 0; k < 6; ++k) {
        const float t = static_cast<float>(k) * 1.0471976f;
        ring.push_back(
            element_atom(6, "C" + std::to_string(k + 1), 1.4f * std::cos(t), 1.4f * std::sin(t), k % 2 ? h : -h));
    }
    return ring;
}

}  // namespace

TEST(Centroids, PlanarRingsOnly) {
    const BondList ring_bonds = bonds_of({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}});
    CentroidList c;
    int count = -1;
    compute_centroids(six_ring(0.0f), ring_bonds, c, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(c[0].count, 6);
    EXPECT_EQ(c[0].atoms.front(), 1);
    std::vector<int> sorted = c[0].atoms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (float v : c[0].position) EXPECT_NEAR(v, 0.0f, 1e-5f);
    // Consecutive atoms of the record are bonded: ring order.
    for (int k = 0; k < 6; ++k) EXPECT_NE(find_bond(ring_bonds, c[0].atoms[k], c[0].atoms[(k + 1) % 6]), 0);

    std::ostringstream out;
    print_centroids(c, six_ring(0.0f), out);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 52), " " + std::string(50, '-') + "\n");
    EXPECT_NE(text.find("            List of centroids\n"), std::string::npos);
    EXPECT_NE(text.find("    n            Atoms\n"), std::string::npos);
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, 9), "    1    ");
    EXPECT_EQ(std::count(last.begin(), last.end(), ','), 5);
    EXPECT_EQ(last.find(' ', 9), std::string::npos);

    compute_centroids(six_ring(0.25f), ring_bonds, c, count);  // chair: torsions near 50 degrees
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(c.empty());
    compute_centroids(six_ring(0.0f), {}, c, count);
    EXPECT_EQ(count, 0);
    std::ostringstream none;
    print_centroids(c, six_ring(0.0f), none);
    EXPECT_EQ(none.str(), "");
}

TEST(SharedGroupPath, OnlyThroughAtomsOfNoOtherGroup) {
    // The ring 1-2-3-4-5-6 and the branch 2-7-5: atoms 1 and 4 share group A.
    NeighbourLists lists;
    neighbour_lists_from_bonds(7, bonds_of({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {2, 7}, {7, 5}}), lists);
    auto group = [](std::vector<int> members) {
        arrayutil::CONTAINER_TYPE c;
        c.items = members;
        c.count = static_cast<int>(members.size());
        return c;
    };
    const std::vector<arrayutil::CONTAINER_TYPE> groups{group({1, 4}), group({3}), group({6})};
    EXPECT_EQ(path_in_shared_group(1, 4, lists, 1, groups), 3);  // 1-2-3-4
    // Groups holding neither atom block 3 and 6: the way goes 1-2-7-5-4.
    EXPECT_EQ(path_in_shared_group(1, 4, lists, 3, groups), 4);
    EXPECT_EQ(path_in_shared_group(1, 3, lists, 3, groups), 0);  // no group holds both
    EXPECT_EQ(path_in_shared_group(1, 4, lists, 0, groups), 0);
    EXPECT_EQ(lists[2].count, 2);  // the caller's lists are untouched
    std::vector<int> path;
    int length = 0;
    find_rings(1, 5, lists, path, length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(path, (std::vector<int>{1, 6, 5}));
}

TEST_F(Environment, CopiesOfMoleculesAroundTheStructure) {
    const auto g = p1();
    {
        // Na-Cl pair, carbon free: each bonded copy brings only its bonded atom.
        const auto cell = cell_of(5.64f, 5.64f, 5.64f);
        ASSERT_GT(bond_table_max(1, 11, 17), 2.82f) << "the test needs a Na-Cl bond at 2.82 A";
        const atom_basic::AtomList atoms{element_atom(11, "Na1", 0.0f, 0.0f, 0.0f),
                                         element_atom(17, "Cl1", 0.5f, 0.0f, 0.0f)};
        atom_basic::AtomList cluster;
        BondList cluster_bonds;
        build_molecular_environment(atoms, cluster, bonds_of({{1, 2}}), cluster_bonds, cell, g);
        ASSERT_EQ(cluster.size(), 4u);
        EXPECT_EQ(cluster[2].source_atom, 2);  // Cl one cell back, bonded to Na1
        EXPECT_EQ(cluster[2].symop.lattice_shift, (std::array<int, 3>{-1, 0, 0}));
        EXPECT_EQ(cluster[3].source_atom, 1);  // Na one cell on, bonded to Cl1
        EXPECT_EQ(cluster_bonds.size(), 3u);
        EXPECT_EQ(cluster_bonds[1].atom1, 3);
        EXPECT_EQ(cluster_bonds[1].atom2, 1);
    }
    {
        // A C-C molecule bonded to its neighbours along a: organic copies come whole.
        const auto cell = cell_of(3.0f, 10.0f, 10.0f);
        const atom_basic::AtomList atoms{element_atom(6, "C1", 0.0f, 0.5f, 0.5f),
                                         element_atom(6, "C2", 0.5f, 0.5f, 0.5f)};
        atom_basic::AtomList cluster;
        BondList cluster_bonds;
        build_molecular_environment(atoms, cluster, bonds_of({{1, 2}}), cluster_bonds, cell, g);
        ASSERT_EQ(cluster.size(), 6u);
        EXPECT_EQ(cluster[2].symop.lattice_shift[0], -1);
        EXPECT_EQ(cluster[4].symop.lattice_shift[0], 1);
        // Each copy: its own bond, then its bond to the structure.
        EXPECT_EQ(cluster_bonds.size(), 5u);

        // Around atom C1 only the copy bonded to C1 itself.
        EnvironmentOptions around;
        around.centre = {2, 1};
        build_molecular_environment(atoms, cluster, bonds_of({{1, 2}}), cluster_bonds, cell, g, around);
        ASSERT_EQ(cluster.size(), 4u);
        EXPECT_EQ(cluster[2].symop.lattice_shift[0], -1);

        // With short contacts asked for, their records point at the copies.
        BondList contacts;
        EnvironmentOptions touch;
        touch.search_contacts = true;
        touch.contacts = &contacts;
        const atom_basic::AtomList apart{element_atom(6, "C1", 0.5f, 0.5f, 0.5f)};
        build_molecular_environment(apart, cluster, {}, cluster_bonds, cell_of(3.2f, 10.0f, 10.0f), g, touch);
        ASSERT_EQ(cluster.size(), 3u);  // the two neighbours 3.2 A away along a
        ASSERT_EQ(contacts.size(), 2u);
        EXPECT_EQ(contacts[0].atom1, 2);
        EXPECT_EQ(contacts[0].atom2, 1);
        EXPECT_EQ(contacts[1].atom1, 3);
    }
    atom_basic::AtomList cluster{element_atom(6, "X", 0, 0, 0)};
    BondList cluster_bonds = bonds_of({{1, 1}});
    build_molecular_environment({}, cluster, {}, cluster_bonds, cell_of(5, 5, 5), g);
    EXPECT_TRUE(cluster.empty());
    EXPECT_TRUE(cluster_bonds.empty());
}
