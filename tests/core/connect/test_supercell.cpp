#include <gtest/gtest.h>

#include "core/connect/supercell.hpp"
#include "tests/core/connect/connect_test_support.hpp"

using namespace connect_mod;
using connect_test::labelled_atom;

TEST(Supercell, CellAtomsAndTranslatedBlock) {
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {5, 5, 5, 90, 90, 90});
    spginfom::SPACEG_TYPE g;  // P-1
    g.n_operators = 2;
    g.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    g.operators[1].rotation = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    // A on the inversion centre at the origin (its image coincides), B general,
    // C near a face: its image lies on the other side of the cell and stays.
    const atom_basic::AtomList atoms{labelled_atom("A", 0.0f, 0.0f, 0.0f), labelled_atom("B", 0.2f, 0.3f, 0.4f),
                                     labelled_atom("C", 1.02f, 0.5f, 0.5f)};
    atom_basic::AtomList out;
    build_supercell_atoms(atoms, cell, g, {1, 1, 1}, out);
    ASSERT_EQ(out.size(), 5u);  // A, B, C, B', C'
    EXPECT_NEAR(out[2].x, 0.02f, 1e-5f);  // brought into the cell
    EXPECT_EQ(out[3].source_atom, 2);
    EXPECT_EQ(out[3].symop.op_number, 2);
    EXPECT_NEAR(out[3].x, 0.8f, 1e-5f);
    EXPECT_EQ(out[4].source_atom, 3);
    EXPECT_NEAR(out[4].x, 0.98f, 1e-5f);

    build_supercell_atoms(atoms, cell, g, {3, 3, 3}, out);
    ASSERT_EQ(out.size(), 27u * 5u);
    EXPECT_EQ(out[5].symop.lattice_shift, (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ(out[10].symop.lattice_shift, (std::array<int, 3>{-1, -1, 0}));
    EXPECT_EQ(out.back().symop.lattice_shift, (std::array<int, 3>{1, 1, 1}));
    EXPECT_NEAR(out.back().x, 1.98f, 1e-5f);

    build_supercell_atoms(atoms, cell, g, {2, 1, 1}, out);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[5].symop.lattice_shift, (std::array<int, 3>{1, 0, 0}));
    build_supercell_atoms(atoms, cell, g, {0, 1, 1}, out);  // a count below 1 counts as 1
    EXPECT_EQ(out.size(), 5u);
    build_supercell_atoms({}, cell, g, {1, 1, 1}, out);
    EXPECT_TRUE(out.empty());

    // Two different parents closer than 0.3 A are both kept.
    EXPECT_EQ(find_atom_at_site(labelled_atom("X", 0.01f, 0, 0), {labelled_atom("A", 0, 0, 0)}, 1, cell), 1);
    atom_basic::ATOM_TYPE other = labelled_atom("Y", 0.01f, 0, 0);
    other.source_atom = 7;
    EXPECT_EQ(find_atom_at_site(other, {labelled_atom("A", 0, 0, 0)}, 1, cell), 0);
}
