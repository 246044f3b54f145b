// The bond-valence table and box grid of a crystal phase: halite's
// bond-valence sums through the grid against the closed form over its six
// nearest neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/restraints/bond_valence.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_grid.hpp"
#include "core/structure/phase_report.hpp"
#include "core/structure/phase_settings.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;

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
