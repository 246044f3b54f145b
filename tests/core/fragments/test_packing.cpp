// Pieces gathered at an anchor atom and the packing of molecules in a
// widened cell, checked against positions worked out by hand from the
// operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/crystal/symop.hpp"
#include "core/fragments/packing.hpp"
#include "fixture.hpp"

namespace {

using namespace fragmentmod;
using fragment_tests::atom;

class Packing : public fragment_tests::ChemicalTables {};

unit_cell::CELL_TYPE cube() {
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f});
    return cell;
}

spginfom::SPACEG_TYPE group_of(std::initializer_list<const char*> ops) {
    spginfom::SPACEG_TYPE g;
    for (const char* t : ops) spginfom::parse_symop(t, g.operators[static_cast<std::size_t>(g.n_operators++)]);
    return g;
}

void expect_at(const atom_basic::ATOM_TYPE& a, float x, float y, float z) {
    EXPECT_NEAR(a.x, x, 1e-5f) << a.label;
    EXPECT_NEAR(a.y, y, 1e-5f) << a.label;
    EXPECT_NEAR(a.z, z, 1e-5f) << a.label;
}

bool has_bond(const BondList& bonds, int i, int j) {
    return std::any_of(bonds.begin(), bonds.end(), [&](const connect_mod::BOND_TYPE& b) {
        return (b.atom1 == i && b.atom2 == j) || (b.atom1 == j && b.atom2 == i);
    });
}

connect_mod::BOND_TYPE bond(int i, int j) {
    connect_mod::BOND_TYPE b;
    b.atom1 = i;
    b.atom2 = j;
    return b;
}

TEST_F(Packing, FarLigandMovesToTheMetal) {
    // Cu with O1 bonded along z and O2 one cell away from its place beside
    // Cu along x: the identity with translation (0, 0, -1) brings O2 to
    // 1.9 A, the inversion only to 2.1 A.
    const auto group = group_of({"x,y,z", "-x,-y,-z"});
    AtomList atoms = {atom("Cu", 0.3f, 0.5f, 0.5f), atom("O", 0.3f, 0.5f, 0.69f), atom("O", 0.49f, 0.5f, 1.5f)};
    BondList bonds = {bond(1, 2)};
    EXPECT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2, 3}, 1, cube()), 0);
    expect_at(atoms[1], 0.3f, 0.5f, 0.69f);
    expect_at(atoms[2], 0.49f, 0.5f, 0.5f);
    EXPECT_TRUE(has_bond(bonds, 1, 2));
    EXPECT_TRUE(has_bond(bonds, 1, 3));

    // Everything in place now: status 1 and the bond list as given.
    const BondList given = bonds;
    EXPECT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2, 3}, 1, cube()), 1);
    EXPECT_EQ(bonds.size(), given.size());
    // A piece holding the anchor never moves.
    EXPECT_EQ(move_fragments_to_anchor(atoms, bonds, group, {1, 2}, 1, cube()), 1);
    EXPECT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2}, 9, cube()), 1);
}

TEST_F(Packing, BondedListedAtomsMoveAsOnePiece) {
    // A C-O pair a lattice vector away from the Cu, bonded to each other.
    const auto group = group_of({"x,y,z"});
    AtomList atoms = {atom("Cu", 0.5f, 0.5f, 0.5f), atom("O", 1.69f, 0.5f, 0.5f), atom("C", 1.81f, 0.5f, 0.5f)};
    BondList bonds = {bond(2, 3)};
    ASSERT_EQ(move_fragments_to_anchor(atoms, bonds, group, {2, 3}, 1, cube()), 0);
    expect_at(atoms[1], 0.69f, 0.5f, 0.5f);
    expect_at(atoms[2], 0.81f, 0.5f, 0.5f);
    EXPECT_TRUE(has_bond(bonds, 2, 3));
    EXPECT_TRUE(has_bond(bonds, 1, 2));
}

TEST_F(Packing, OneImagePerOperatorWithItsCode) {
    const auto group = group_of({"x,y,z", "-x,-y,-z"});
    const AtomList atoms = {atom("C", 0.25f, 0.40f, 0.20f), atom("C", 0.39f, 0.42f, 0.22f)};
    const BondList bonds = {bond(1, 2)};
    AtomList out;
    BondList out_bonds;
    ASSERT_EQ(pack_molecules(atoms, out, bonds, out_bonds, {0, 0, 0}, 2, cube(), group), 0);
    ASSERT_EQ(out.size(), 4u);
    expect_at(out[0], 0.25f, 0.40f, 0.20f);
    // -x brought into the cell by (1, 1, 1).
    expect_at(out[2], 0.75f, 0.60f, 0.80f);
    expect_at(out[3], 0.61f, 0.58f, 0.78f);
    EXPECT_EQ(out[3].source_atom, 2);
    EXPECT_EQ(out[3].symop.op_number, 2);
    EXPECT_EQ(out[3].symop.lattice_shift, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(out[0].symop.lattice_shift, (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(has_bond(out_bonds, 1, 2));
    EXPECT_TRUE(has_bond(out_bonds, 3, 4));
    EXPECT_EQ(out_bonds.size(), 2u);
}

TEST_F(Packing, AtomOnAnInversionCentreIsOutputOnce) {
    // C on the centre at (1/2, 1/2, 1/2) with O and N bonded to it.
    const auto group = group_of({"x,y,z", "-x,-y,-z"});
    const AtomList atoms = {atom("C", 0.5f, 0.5f, 0.5f), atom("O", 0.62f, 0.5f, 0.5f), atom("N", 0.5f, 0.63f, 0.5f)};
    const BondList bonds = {bond(1, 2), bond(1, 3)};
    AtomList out;
    BondList out_bonds;
    pack_molecules(atoms, out, bonds, out_bonds, {0, 0, 0}, 2, cube(), group);
    ASSERT_EQ(out.size(), 5u);
    expect_at(out[3], 0.38f, 0.5f, 0.5f);
    expect_at(out[4], 0.5f, 0.37f, 0.5f);
    EXPECT_EQ(out[3].source_atom, 2);
    // Inside the first image two bonds; the inverted O and N bond to the C
    // of the first image.
    EXPECT_TRUE(has_bond(out_bonds, 1, 4));
    EXPECT_TRUE(has_bond(out_bonds, 1, 5));
    EXPECT_EQ(out_bonds.size(), 4u);
}

TEST_F(Packing, BoxModesOnAMoleculeAcrossAFace) {
    // C-C across the face x = 1; its centroid goes to x = 0.015.
    const auto group = group_of({"x,y,z"});
    const AtomList atoms = {atom("C", 0.95f, 0.5f, 0.5f), atom("C", 1.08f, 0.5f, 0.5f)};
    const BondList bonds = {bond(1, 2)};
    struct Case {
        int mode;
        std::vector<float> xs;  // x of the output atoms, in order
    };
    const Case cases[] = {
        {1, {0.08f, 0.95f}},
        {2, {-0.05f, 0.08f}},
        {3, {-0.05f, 0.08f, 0.95f, 1.08f}},
        {4, {}},
    };
    for (const Case& c : cases) {
        AtomList out;
        BondList out_bonds;
        ASSERT_EQ(pack_molecules(atoms, out, bonds, out_bonds, {0, 0, 0}, c.mode, cube(), group), 0);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        ASSERT_EQ(out.size(), c.xs.size());
        for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k].x, c.xs[k], 1e-5f);
    }
    AtomList out = atoms;
    BondList out_bonds = bonds;
    EXPECT_EQ(pack_molecules(atoms, out, bonds, out_bonds, {0, 0, 0}, 5, cube(), group), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(out_bonds.empty());

    // A margin of 0.1 takes in the atom at -0.05 and the one at 1.08.
    pack_molecules(atoms, out, bonds, out_bonds, {0.1f, 0.1f, 0.1f}, 4, cube(), group);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[2].x, 0.95f, 1e-5f);
}

TEST_F(Packing, DisplacementTensorsTurnWithTheirImage) {
    const auto group = group_of({"x,y,z", "y,x,z"});
    AtomList atoms = {atom("C", 0.2f, 0.3f, 0.4f)};
    atoms[0].beta = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    AtomList out;
    BondList out_bonds;
    pack_molecules(atoms, out, {}, out_bonds, {0, 0, 0}, 2, cube(), group);
    ASSERT_EQ(out.size(), 2u);
    expect_at(out[1], 0.3f, 0.2f, 0.4f);
    // x and y exchanged: beta11 <-> beta22 and beta13 <-> beta23.
    const std::array<float, 6> swapped{0.02f, 0.01f, 0.03f, 0.004f, 0.006f, 0.005f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(out[1].beta[k], swapped[k]) << k;
}

}  // namespace
