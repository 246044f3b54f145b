// Rotations and fragment listings of a crystal phase, and its bond-valence
// table and box grid: halite's bond-valence sums through the grid against
// the closed form over its six nearest neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/restraints/bond_valence.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_grid.hpp"
#include "core/structure/phase_report.hpp"
#include "core/structure/phase_settings.hpp"
#include "core/phase_reflections/phase_fragments.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;

namespace {

// Propane-like C1-C2-C3 with two atoms on C1 and on C3, and a lone ion.
CRYSTAL_PHASE_T chain_phase() {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("C1", "C", 0.100f, 0.100f, 0.100f), atom_of("C2", "C", 0.226f, 0.189f, 0.100f),
                        atom_of("C3", "C", 0.352f, 0.100f, 0.100f), atom_of("H1", "H", 0.010f, 0.160f, 0.110f),
                        atom_of("H2", "H", 0.100f, 0.040f, 0.190f), atom_of("H3", "H", 0.442f, 0.160f, 0.110f),
                        atom_of("H4", "H", 0.352f, 0.040f, 0.190f), atom_of("Na1", "Na", 0.8f, 0.8f, 0.8f)});
    phase_set_bonds(p, {{1, 2, 1.54f, 0.3f, 1},
                        {2, 3, 1.54f, 0.3f, 1},
                        {1, 4, 1.0f, 0.3f, 1},
                        {1, 5, 1.0f, 0.3f, 1},
                        {3, 6, 1.0f, 0.3f, 1},
                        {3, 7, 1.0f, 0.3f, 1}});
    return p;
}

}  // namespace

TEST(PhaseRotations, BuiltFromTheBondsWithKeptFlags) {
    CRYSTAL_PHASE_T p = chain_phase();
    EXPECT_FALSE(p.bonds_valid);
    phase_build_rotations(p);
    EXPECT_TRUE(p.bonds_valid);  // regrouped before building
    // C1-C2 turns H1, H2; C2-C3 turns H3, H4 (the smaller sides).
    // Two groups of one rotation each: equal sizes come out last group first.
    ASSERT_EQ(phase_rotation_count(p), 2);
    EXPECT_EQ(p.rotations[0].atoms, (std::vector<int>{6, 7}));
    EXPECT_EQ(p.rotations[1].atoms, (std::vector<int>{4, 5}));
    EXPECT_EQ(phase_rotation_dof_count(p), 2);

    p.rotations[1].refine = 0;
    phase_build_rotations(p, true);
    EXPECT_EQ(phase_rotation_dof_count(p), 1);
    phase_build_rotations(p);
    EXPECT_EQ(phase_rotation_dof_count(p), 2);

    p.rotations[0].refine = 0;
    phase_set_bonds(p, {{1, 2, 1.54f, 0.3f, 1}, {2, 3, 1.54f, 0.3f, 1}, {1, 4, 1.0f, 0.3f, 1}, {1, 5, 1.0f, 0.3f, 1}});
    phase_build_rotations(p, true);  // one rotation now: nothing restored
    ASSERT_EQ(phase_rotation_count(p), 1);
    EXPECT_EQ(p.rotations[0].refine, 1);
}

TEST(PhaseRotations, ConnectivityAndFragmentListings) {
    CRYSTAL_PHASE_T p = chain_phase();
    std::ostringstream empty;
    phase_print_fragments(p, empty);
    phase_print_connectivity(p, empty, "R");
    EXPECT_TRUE(empty.str().empty());

    phase_build_rotations(p);
    phase_build_fragments(p);
    std::ostringstream rotations;
    phase_print_connectivity(p, rotations, "R");
    EXPECT_NE(rotations.str().find("List of Internal DOFs"), std::string::npos);
    EXPECT_NE(rotations.str().find("H1(4):C1(1)-C2(2):C3(3)"), std::string::npos) << rotations.str();

    std::ostringstream fragments;
    phase_print_fragments(p, fragments);
    const std::string text = fragments.str();
    EXPECT_NE(text.find("List of fragments"), std::string::npos);
    EXPECT_NE(text.find("Na1"), std::string::npos);
    EXPECT_NE(text.find("C1,C2,C3,H1,H2,H3,H4"), std::string::npos) << text;
    EXPECT_NE(text.find("centre of mass"), std::string::npos);  // three branching carbons
}

TEST(PhaseGrid, HaliteBondValenceSumsThroughTheGrid) {
    // The conventional cell of halite in P 1: no image falls on another, and
    // each ion has its six neighbours of the other kind at a/2.
    bond_valence::init_bval_table();
    CRYSTAL_PHASE_T p = default_phase();
    const float a = 5.64056f;
    phase_set_symmetry_and_cell(p, structure_test::group_of("P 1"),
                                structure_test::cell_of({a, a, a, 90.0f, 90.0f, 90.0f}));
    phase_set_atoms(p, {atom_of("Na1", "Na", 0, 0, 0), atom_of("Na2", "Na", 0.5f, 0.5f, 0),
                        atom_of("Na3", "Na", 0.5f, 0, 0.5f), atom_of("Na4", "Na", 0, 0.5f, 0.5f),
                        atom_of("Cl1", "Cl", 0.5f, 0.5f, 0.5f), atom_of("Cl2", "Cl", 0, 0, 0.5f),
                        atom_of("Cl3", "Cl", 0, 0.5f, 0), atom_of("Cl4", "Cl", 0.5f, 0, 0)});
    ElementList content;
    atomlist::atoms_cell_content(p.atoms, content);
    phase_set_content(p, content);
    for (auto& x : p.atoms) atom_basic::atom_set_type_from_element(x, p.content);

    std::ostringstream before;
    phase_print_bv_params(p, before);
    EXPECT_TRUE(before.str().empty());
    phase_bond_valence_setup(p);
    ASSERT_EQ(p.bval_table.size(), 4u);
    p.bval_table[1].r0 = 2.0f;  // as a parameter given by input
    phase_bond_valence_setup(p);  // same species: the table stays
    EXPECT_EQ(p.bval_table[1].r0, 2.0f);
    p.bval_table.clear();
    phase_bond_valence_setup(p);
    std::ostringstream params;
    phase_print_bv_params(p, params);
    EXPECT_FALSE(params.str().empty());

    phase_expand_cell_atoms(p);
    phase_build_box_grid(p, phase_bv_max_distance(p));
    EXPECT_EQ(phase_fill_box_grid(p), static_cast<int>(p.cell_atoms.size()));

    // The Na-Cl pair of the table and the six nearest neighbours at a/2.
    const bond_valence::BOND_VALENCE_T* pair = nullptr;
    for (const auto& r : p.bval_table)
        if ((r.z1 == 11 && r.z2 == 17) || (r.z1 == 17 && r.z2 == 11)) pair = &r;
    ASSERT_NE(pair, nullptr);
    const float d = a / 2.0f;
    const float expected = 6.0f * std::exp((pair->r0 - d) / pair->b);
    std::vector<float> sums;
    for (int atom = 1; atom <= 8; ++atom) {
        float s = 0.0f;
        phase_bv_atom_value(p, atom, s);
        EXPECT_NEAR(s, expected, 1e-4f) << atom;
        EXPECT_EQ(phase_bv_atom_bonds(p, atom), 6) << atom;
        bond_valence::BondListing bonds;
        float listed = 0.0f;
        int count = 0;
        phase_bond_valence(p, atom, bonds, listed, count);
        EXPECT_EQ(count, 6);
        EXPECT_NEAR(listed, expected, 1e-4f);
        for (const auto& b : bonds) EXPECT_NEAR(b.distance, d, 1e-3f);
        sums.push_back(s);
    }
    EXPECT_NEAR(phase_global_instability_index(p, sums), 1.0f - expected, 1e-4f);

    float none = -1.0f;
    phase_bv_atom_value(p, 9, none);  // no ninth atom
    EXPECT_EQ(none, 0.0f);
    EXPECT_EQ(phase_bv_atom_bonds(p, 0), 0);

    // Only the images of Cl filed: Na still finds its six Cl, Cl no Na.
    EXPECT_EQ(phase_fill_box_grid_subset(p, {5, 6, 7, 8}), 4);
    float na = -1.0f, cl = -1.0f;
    phase_bv_atom_value(p, 1, na);
    phase_bv_atom_value(p, 5, cl);
    EXPECT_NEAR(na, expected, 1e-4f);
    EXPECT_EQ(cl, 0.0f);

    std::ostringstream grid;
    phase_print_grid(p, grid);
    EXPECT_FALSE(grid.str().empty());
}
