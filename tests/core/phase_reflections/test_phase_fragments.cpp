// The fragments and torsional rotations of a crystal phase rebuilt from its
// bonds, with the refinement flags kept, and their listings.
#include <gtest/gtest.h>

#include <sstream>

#include "core/phase_reflections/phase_fragments.hpp"
#include "core/structure/phase_report.hpp"
#include "core/structure/phase_settings.hpp"
#include "tests/core/structure/structure_test_support.hpp"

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

TEST(PhaseFragments, GroupsAndKeptRefinementFlags) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("C1", "C", 0.1f, 0.1f, 0.1f), atom_of("C2", "C", 0.2f, 0.1f, 0.1f),
                        atom_of("C3", "C", 0.3f, 0.1f, 0.1f), atom_of("O1", "O", 0.8f, 0.8f, 0.8f),
                        atom_of("O2", "O", 0.9f, 0.8f, 0.8f)});
    phase_set_bonds(p, {{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.5f, 0.3f, 1}, {4, 5, 1.2f, 0.3f, 1}});
    phase_build_fragments(p);
    EXPECT_TRUE(p.bonds_valid);
    ASSERT_EQ(p.groups.size(), 5u);
    EXPECT_EQ(p.groups[1].count, 2);
    ASSERT_EQ(phase_fragment_count(p), 2);
    int chain = p.fragments[0].natoms == 3 ? 0 : 1;
    EXPECT_EQ(p.fragments[std::size_t(chain)].rotation_origin_atom, 2);  // the one branching atom
    EXPECT_EQ(p.fragments[std::size_t(1 - chain)].rotation_origin_atom, 0);

    EXPECT_EQ(phase_fragment_dof_count(p), 12);  // the builder refines all six of both
    p.fragments[0].refine_translation = {0, 0, 0};
    p.fragments[0].refine_rotation = {0, -1, 0};
    p.fragments[0].rotation_origin_atom = 3;
    EXPECT_EQ(phase_fragment_dof_count(p), 6);
    phase_build_fragments(p, true);  // same bonds: the user's choices stay
    EXPECT_EQ(phase_fragment_dof_count(p), 6);
    EXPECT_EQ(p.fragments[0].rotation_origin_atom, 3);
    phase_build_fragments(p);  // without keep: the builder's flags
    EXPECT_EQ(phase_fragment_dof_count(p), 12);

    p.fragments[0].refine_translation = {0, 0, 0};
    phase_set_bonds(p, {{1, 2, 1.5f, 0.3f, 1}, {4, 5, 1.2f, 0.3f, 1}});  // C3 splits off
    EXPECT_FALSE(p.bonds_valid);
    phase_build_fragments(p, true);
    EXPECT_TRUE(p.bonds_valid);
    EXPECT_EQ(p.groups[1].count, 1);
    EXPECT_EQ(phase_fragment_count(p), 3);
    EXPECT_EQ(phase_fragment_dof_count(p), 6 + 6 + 3);  // nothing restored: new fragments
}
