/*
 * Runs find_bonds on small structures built in place and checks the bond list, the moved atoms and
 * the printed report. A test gives it fractional coordinates, a cell, symmetry operators and
 * options; the call fills the bond list and, with regroup on, also moves the atoms in the list it
 * was given. The regroup tests therefore copy the atoms beforehand and pass both lists to
 * expect_symmetry_images. Bonds number atoms from 1 while the lists are indexed from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/connect/bonds.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/symop.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/fragments/fixture.hpp"

using namespace bondsearch;
using atom_basic::ATOM_TYPE;

namespace {

// Adds nothing to its base; the name of its own gives these tests a suite for which the tables are
// loaded once, before the first test.
class BondSearch : public fragment_tests::ChemicalTables {};

using fragment_tests::atom;

unit_cell::CELL_TYPE cell_of(float a, float b, float c, float gamma = 90.0f) {
    return testcells::cell_of(a, b, c, 90.0f, 90.0f, gamma);
}

// Parses each text into the next free operator slot. The identity is not added by itself, so
// callers list "x,y,z" too.
spginfom::SPACEG_TYPE group_of(std::initializer_list<const char*> ops) {
    spginfom::SPACEG_TYPE g;
    for (const char* t : ops) spginfom::parse_symop(t, g.operators[static_cast<std::size_t>(g.n_operators++)]);
    return g;
}

// Subtracting the floor brings negative values into the cell as well: -0.3 gives 0.7. A tiny
// negative value can round to 1.0, which near_lattice still takes as equal to 0.
float frac(float v) { return v - std::floor(v); }
// True for a difference close to any whole number, on either side: 0.9998 passes, 0.5 does not.
bool near_lattice(float d) { return std::fabs(d - std::round(d)) < 1e-3f; }

// Every atom after regrouping is a symmetry image of the atom read (position
// modulo the lattice and displacement tensor both).
void expect_symmetry_images(const AtomList& before, const AtomList& after, const spginfom::SPACEG_TYPE& g) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        bool matched = false;
        for (int o = 0; o < g.n_operators && !matched; ++o) {
            // A fresh copy for each operator, because atoms_move_by_symop changes the list it is
            // given.
            AtomList one{before[i]};
            fragmentmod::atoms_move_by_symop(one, g.operators[static_cast<std::size_t>(o)], {0, 0, 0});
            const float dx[3] = {one[0].x - after[i].x, one[0].y - after[i].y, one[0].z - after[i].z};
            bool same = true;
            for (float d : dx) same = same && std::fabs(d - std::round(d)) < 1e-5f;
            // Position and tensor must agree under the same operator. Matching them separately
            // would accept an atom moved by one operator whose tensor was turned by another.
            for (int k = 0; k < 6; ++k) same = same && std::fabs(one[0].beta[k] - after[i].beta[k]) < 1e-7f;
            matched = same;
        }
        EXPECT_TRUE(matched) << "atom " << i + 1 << " is no image of the atom read";
    }
}

}  // namespace

TEST_F(BondSearch, SmallMoleculeBonds) {
    // water in a 10 A cell, O-H 0.96 A
    AtomList atoms{atom("O", 0.5f, 0.5f, 0.5f), atom("H", 0.596f, 0.5f, 0.5f), atom("H", 0.476f, 0.593f, 0.5f)};
    // The made-up bond 9-9 must be gone after the call, since without groups the list is replaced.
    // The two hydrogens are about 1.52 A apart and make no bond, which leaves two.
    connect_mod::BondList bonds = {{9, 9, 1.0f, 0.3f, 1}};
    find_bonds(atoms, &bonds, cell_of(10, 10, 10), group_of({"x,y,z"}));
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].atom1, 1);
    EXPECT_EQ(bonds[0].atom2, 2);
    EXPECT_NEAR(bonds[0].length, 0.96f, 1e-4);
    EXPECT_EQ(bonds[1].atom2, 3);
    EXPECT_FLOAT_EQ(bonds[1].tolerance, 0.3f);
    EXPECT_EQ(bonds[1].kind, 1);

    AtomList one{atom("O", 0.5f, 0.5f, 0.5f)};
    find_bonds(one, &bonds, cell_of(10, 10, 10), group_of({"x,y,z"}));
    // The two bonds of the water molecule are still in the list when this call starts; an atom
    // without a partner must clear them.
    EXPECT_TRUE(bonds.empty());
}

TEST_F(BondSearch, GroupModeOneAppends) {
    AtomList atoms{atom("O", 0.5f, 0.5f, 0.5f), atom("H", 0.596f, 0.5f, 0.5f), atom("H", 0.476f, 0.593f, 0.5f)};
    connect_mod::BondList bonds = {{7, 8, 1.0f, 0.3f, 1}};
    FindBondsOptions o;
    // With atom 3 alone in the group, the bond of atom 2 is not searched. The new bond 3-1 starts
    // with the group's atom, although its number is higher, and follows the bond already there.
    o.groups = std::vector<int>{3};
    find_bonds(atoms, &bonds, cell_of(10, 10, 10), group_of({"x,y,z"}), o);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].atom1, 7);
    EXPECT_EQ(bonds[1].atom1, 3);
    EXPECT_EQ(bonds[1].atom2, 1);
}

TEST_F(BondSearch, RegroupGathersAMoleculeTornAcrossTheCellEdge) {
    // CO2 written with one O on the far side of the cell along a
    AtomList atoms{atom("C", 0.02f, 0.5f, 0.5f), atom("O", 0.136f, 0.5f, 0.5f), atom("O", 0.904f, 0.5f, 0.5f)};
    atoms[2].beta = {0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
    const AtomList read = atoms;
    const auto g = group_of({"x,y,z"});
    connect_mod::BondList bonds;
    FindBondsOptions o;
    o.regroup = true;
    o.angle_check = true;
    find_bonds(atoms, &bonds, cell_of(10, 10, 10), g, o);
    ASSERT_EQ(bonds.size(), 2u);
    // The list holds two bonds, so the 2 returned is a position counted from 1.
    EXPECT_EQ(connect_mod::find_bond(bonds, 1, 3), 2);
    expect_symmetry_images(read, atoms, g);
    const float mean = (atoms[0].x + atoms[1].x + atoms[2].x) / 3;
    // The molecule's mean lies in the cell, but a single atom need not: the far O goes from 0.904
    // to -0.096 beside the C, and 0.136 + 0.096 gives the 0.232 below.
    EXPECT_GE(mean, 0.0f);
    EXPECT_LT(mean, 1.0f);
    EXPECT_NEAR(atoms[1].x - atoms[2].x, 0.232f, 1e-5);
}

TEST_F(BondSearch, RegroupBySymmetryOperatorMovesTheTensorToo) {
    // a counter-ion placed at the 2-fold image of its partner
    const auto g = group_of({"x,y,z", "-x,-y,z"});
    AtomList atoms{atom("Si", 0.30f, 0.30f, 0.1f), atom("O", 0.30f, 0.46f, 0.1f), atom("O", -0.30f, -0.15f, 0.1f)};
    atoms[2].beta = {0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
    const AtomList read = atoms;
    connect_mod::BondList bonds;
    FindBondsOptions o;
    o.regroup = true;
    find_bonds(atoms, &bonds, cell_of(10, 10, 10), g, o);
    EXPECT_EQ(bonds.size(), 2u);
    expect_symmetry_images(read, atoms, g);
    // The 2-fold takes the second O from (-0.30, -0.15) to (0.30, 0.15), 1.5 A from the Si. frac
    // allows for a whole cell added afterwards.
    EXPECT_NEAR(frac(atoms[2].x), 0.30f, 1e-5);
    // The operator reverses x and y but not z, so a tensor term that mixes one of them with z
    // changes its sign.
    EXPECT_FLOAT_EQ(atoms[2].beta[4], -0.002f);
}

TEST_F(BondSearch, InorganicFrameworkSiO2) {
    // alpha-quartz, P 32 2 1, COD 5000035 (Will et al.); each Si has four O at about 1.61 A
    const auto g = group_of({"x,y,z", "-y,x-y,2/3+z", "y-x,-x,1/3+z", "y,x,-z", "x-y,-y,1/3-z", "-x,y-x,2/3-z"});
    AtomList asym{atom("Si", 0.4701f, 0.0f, 0.6667f), atom("O", 0.4139f, 0.2674f, 0.7856f)};
    AtomList cell_atoms;
    for (int o = 0; o < g.n_operators; ++o) {
        AtomList img = asym;
        fragmentmod::atoms_move_by_symop(img, g.operators[static_cast<std::size_t>(o)], {0, 0, 0});
        for (auto& a : img) {
            a.x = frac(a.x);
            a.y = frac(a.y);
            a.z = frac(a.z);
            bool dup = false;
            // The Si lies on a 2-fold axis, so two operators give the same site. Rounded input
            // leaves a gap: 1/3 - 0.6667 comes back as 0.6666, and the tolerance of 1e-3 still
            // joins it with 0.6667.
            for (const auto& b : cell_atoms)
                dup = dup || (b.label == a.label && near_lattice(b.x - a.x) && near_lattice(b.y - a.y) &&
                              near_lattice(b.z - a.z));
            if (!dup) cell_atoms.push_back(a);
        }
    }
    ASSERT_EQ(cell_atoms.size(), 9u);  // 3 Si + 6 O
    connect_mod::BondList bonds;
    FindBondsOptions o;
    o.angle_check = true;
    find_bonds(cell_atoms, &bonds, cell_of(4.91239f, 4.91239f, 5.40385f, 120.0f), g, o);
    // inside one cell without periodic images: every bond found is Si-O
    ASSERT_FALSE(bonds.empty());
    for (const auto& b : bonds) {
        // atom() uses the element symbol as label, so different labels mean different elements.
        EXPECT_NE(cell_atoms[static_cast<std::size_t>(b.atom1 - 1)].label,
                  cell_atoms[static_cast<std::size_t>(b.atom2 - 1)].label);
        EXPECT_GT(b.length, 1.59f);
        EXPECT_LT(b.length, 1.63f);
    }
}

TEST_F(BondSearch, ReportLines) {
    AtomList one{atom("O", 0.5f, 0.5f, 0.5f)};
    FindBondsOptions o;
    o.print_level = 1;
    o.min_offset = -0.1f;
    o.angle_check = true;
    // Capturing starts before the call and ends before the checks, so that a failure message
    // reaches the real output. The null bond list shows that a search can run for its report
    // alone.
    testing::internal::CaptureStdout();
    find_bonds(one, nullptr, cell_of(10, 10, 10), group_of({"x,y,z"}), o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("    distance >= mindist - 0.100\n"), std::string::npos);
    EXPECT_NE(out.find("    distance <= maxdist + 0.000\n"), std::string::npos);
    EXPECT_NE(out.find("  Angle checking            : angle < 38.00 will be rejected\n"), std::string::npos);
    EXPECT_NE(out.find("  Regroup                   : disabled\n"), std::string::npos);
    EXPECT_NE(out.find("\n  0 bonds were found\n"), std::string::npos);
}
