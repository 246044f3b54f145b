// Atoms and cell of a CIF block as the core's records.
#include "core/formats/cif_atoms.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace cif_frm;

namespace {

CIF_STRUCTURE_T cubic(float a) {
    CIF_STRUCTURE_T s;
    s.cell = {a, a, a, 90, 90, 90};
    return s;
}

CIF_ATOM_T atom(float x, float y, float z) {
    CIF_ATOM_T t;
    t.x = x;
    t.y = y;
    t.z = z;
    return t;
}

}  // namespace

TEST(CifAtoms, AnisotropicTermsAndEquivalentB) {
    CIF_STRUCTURE_T s = cubic(5);
    CIF_ATOM_T ok = atom(0, 0, 0);
    ok.has_aniso = true;
    ok.u_aniso = {0.01f, 0.01f, 0.01f, 0, 0, 0};
    CIF_ATOM_T bad = ok;  // not positive definite
    bad.u_aniso = {0.01f, 0.01f, 0.01f, 0.02f, 0, 0};
    bad.b_iso = 0.7f;
    CIF_ATOM_T bad_no_b = bad;
    bad_no_b.b_iso = kUndefined;
    s.atoms = {ok, bad, bad_no_b};
    atom_basic::AtomList atoms;
    unit_cell::CELL_TYPE cell;
    cif_structure_atoms(s, {true, 2, nullptr}, atoms, cell);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_NEAR(atoms[0].beta[0], 19.73921 * 0.04 * 0.01, 1e-7);
    EXPECT_NEAR(atoms[0].b_iso, 78.95684 * 0.01, 1e-5);  // B = 8 pi^2 U for an isotropic tensor
    EXPECT_EQ(atoms[1].beta[0], 0.0f);                 // dropped by the tensor test
    EXPECT_FLOAT_EQ(atoms[1].b_iso, 0.7f);
    EXPECT_FLOAT_EQ(atoms[2].b_iso, 1.0f);             // then the default
    // Without the test the terms are kept as given.
    cif_structure_atoms(s, {false, 2, nullptr}, atoms, cell);
    EXPECT_GT(atoms[1].beta[3], 0.0f);
    EXPECT_FLOAT_EQ(cell.a, 5.0f);
}

TEST(CifAtoms, CartesianCoordinatesAndTheKeptCell) {
    CIF_STRUCTURE_T s = cubic(5);
    s.cartesian = true;
    s.atoms = {atom(6, 7, 8), atom(7, 7, 8)};  // far from the origin
    atom_basic::AtomList atoms;
    unit_cell::CELL_TYPE cell;
    cif_structure_atoms(s, {}, atoms, cell);
    EXPECT_NEAR(atoms[0].x, 0.2f, 1e-5);
    EXPECT_NEAR(atoms[1].x, 0.4f, 1e-5);
    EXPECT_NEAR(atoms[0].z, 0.6f, 1e-5);

    unit_cell::CELL_TYPE big;
    unit_cell::cell_init_from_parameters(big, {10, 10, 10, 90, 90, 90});
    s.cartesian = false;
    s.atoms = {atom(0.5f, 0.25f, 0.1f)};
    cif_structure_atoms(s, {false, 1, &big}, atoms, cell);
    EXPECT_NEAR(atoms[0].x, 0.25f, 1e-6);
    EXPECT_NEAR(atoms[0].z, 0.05f, 1e-6);
    EXPECT_FLOAT_EQ(cell.a, 5.0f);  // the block's cell
}
