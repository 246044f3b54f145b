// Structure-model tools: coordination polyhedra, z-matrices, symmetry
// images and bond partners, duplicate atoms, rigid edits of bonds, angles
// and torsions, updates from an edited copy, planes and group duplication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "core/crystal/geometry.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_geometry.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/duplicate_atoms.hpp"
#include "core/structure/polyhedra.hpp"
#include "core/structure/symmetry_images.hpp"
#include "core/structure/zmatrix.hpp"
#include "core/util/randoms.hpp"
#include "molecule_fixtures.hpp"

using namespace atomlist;
using atom_basic::ATOM_TYPE;
using connect_mod::BOND_TYPE;
using connect_mod::BondList;
using structure_test::atom_of;

namespace {

using atom_basic::atom_position;
// Works on plain Cartesian triples and knows nothing of a cell. Given fractional coordinates it
// returns fractional lengths, so chain_model multiplies by 10, which is right only because cubic10
// has equal 10 Å edges at right angles.
float dist(const Vec3& a, const Vec3& b) { return geometry::dist_cartesian(a, b); }

// Operator numbers count from 1, as operator_with_rows returns them, and the shift is in whole
// cells. ref(2, 1, 0, 0) is operator 2 followed by one cell along a; leaving out a, b and c means
// no shift.
symop_ref ref(int k, int a = 0, int b = 0, int c = 0) {
    symop_ref r;
    r.op_number = k;
    r.lattice_shift = {a, b, c};
    return r;
}

// 1-based number of the operator of the group with the given rotation rows.
int operator_with_rows(const spginfom::SPACEG_TYPE& g, const std::array<int, 9>& rows) {
    // Only the rotation part is compared, with rows read row by row (3 * i + j); translations are
    // ignored, so the first operator with this rotation wins.
    for (int k = 0; k < g.n_operators; ++k) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) same = same && g.operators[std::size_t(k)].r(i, j) == rows[std::size_t(3 * i + j)];
        // The result is 1-based for use in a symop_ref; callers subtract 1 to index operators.
        if (same) return k + 1;
    }
    // 0 is no valid operator number, which lets a test assert that the operator was found before
    // using it.
    return 0;
}

// The bond table is loaded before each test and its reader reset afterwards, so no test leaves its
// reader to the next. In cubic10 a fractional step of 0.1 is 1 Å along any axis, which is how the
// distances in these tests can be read from the coordinates.
class GeometryTools : public ::testing::Test {
protected:
    void SetUp() override { structure_test::load_bond_table(); }
    void TearDown() override { set_bond_table_reader(nullptr); }
    unit_cell::CELL_TYPE cubic10 = structure_test::cell_of({10, 10, 10, 90, 90, 90});
};

}  // namespace

// ------------------------------------------------------------ POLYHEDRA
TEST_F(GeometryTools, PolyhedraPutEveryVertexAtTheDistance) {
    const float d = 2.1f;
    // With three unequal edges and no right angle, a builder that skipped or transposed the
    // Cartesian-to-fractional conversion would give wrong distances; a cubic cell could hide that.
    const unit_cell::CELL_TYPE cell = structure_test::cell_of({7, 8, 9, 80, 95, 100});
    const Vec3 origin{0.5f, 0.5f, 0.5f};
    // The atom count includes the centre, so a cube has 9. The kind is the code that
    // polyhedron_atom_count takes, and the test checks that this function and the builder agree on
    // the count.
    struct Case {
        const char* name;
        void (*build)(AtomList&, float, const unit_cell::CELL_TYPE&, const Vec3&);
        int atoms;
        int kind;
    };
    const Case cases[] = {{"trigonal planar", build_trigonal_planar, 4, 5}, {"cube", build_cube, 9, 4},
                          {"square antiprism", build_square_antiprism, 9, 6},
                          {"trigonal prism", build_trigonal_prism, 7, 7}, {"icosahedron", build_icosahedron, 13, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomList atoms;
        c.build(atoms, d, cell, origin);
        ASSERT_EQ(int(atoms.size()), c.atoms);
        EXPECT_EQ(polyhedron_atom_count(c.kind), c.atoms);
        // The origin is added after the conversion: the centre sits at it.
        EXPECT_EQ(atom_position(atoms[0]), origin);
        // Atom 0 is the centre, so the vertices start at index 1. The coordinates are fractional
        // in a skew cell, so the distance has to go through the metric tensor.
        for (std::size_t k = 1; k < atoms.size(); ++k)
            EXPECT_NEAR(geometry::dist_metric(atom_position(atoms[0]), atom_position(atoms[k]),
                                              unit_cell::cell_metric_tensor(cell)),
                        d, 1e-4f);
    }
    AtomList t;
    BondList bonds;
    build_tetrahedron(t, 1.0f, {}, &bonds);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(atom_position(t[4]), (Vec3{0, 0, 1}));
    // The edge of a regular tetrahedron is sqrt(8/3) times the centre-to-vertex distance, 1.63299
    // for a distance of 1. The loop starts at 1 to leave out the centre.
    for (int i = 1; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NEAR(dist(atom_position(t[std::size_t(i)]), atom_position(t[std::size_t(j)])), 1.6329932f, 1e-5f);
    // Bonds run from the centre to each vertex. With the centre as atom 1 the vertices are 2 to 5,
    // so the fourth bond joins 1 and 5.
    ASSERT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[3].atom1, 1);
    EXPECT_EQ(bonds[3].atom2, 5);
    // Without the centre the vertices come first, bonded to the named centre.
    PolyhedronOptions apart;
    apart.centre_number = 9;
    apart.include_centre = false;
    // The list still holds the five atoms of the first call; a size of 4 afterwards shows that the
    // builder replaces its contents rather than appending.
    build_tetrahedron(t, 1.0f, apart, &bonds);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(bonds[0].atom1, 9);
    EXPECT_EQ(bonds[0].atom2, 1);
    AtomList o;
    apart.centre_number = 3;
    // The options still leave out the centre, hence 6 atoms and the first vertex at index 0.
    build_octahedron(o, 2.0f, apart);
    ASSERT_EQ(o.size(), 6u);
    EXPECT_EQ(atom_position(o[0]), (Vec3{2, 0, 0}));
    PolyhedronOptions named;
    // Here include_centre keeps its default, so the centre is written too: 1 + 4 atoms, replacing
    // the six of the octahedron.
    named.centre_number = 3;
    build_square_planar(o, 2.0f, named);
    EXPECT_EQ(o.size(), 5u);
    // The antiprism's lower square is turned by 45 degrees against the upper one.
    AtomList ap;
    build_square_antiprism(ap, 1.0f, cubic10, {0, 0, 0});
    // The vertices of one square are at indices 1 to 4, those of the other at 5 to 8, so 1 and 5
    // are the first of each. Their azimuths about z are compared in degrees after the factor
    // 57.29578.
    const float upper = std::atan2(ap[1].y, ap[1].x), lower = std::atan2(ap[5].y, ap[5].x);
    EXPECT_NEAR(std::fabs(upper - lower) * 57.29578f, 45.0f, 1e-3f);
}

// ------------------------------------------------------------ Z-MATRIX
TEST_F(GeometryTools, ZmatrixPlacementConventions) {
    // Distance, angle and torsion are measured from the three given points in turn. The new atom
    // has x = 1.5 cos 109.5° = -0.5007, and the rest, 1.5 sin 109.5° = 1.4140, goes wholly along
    // +z at a torsion of 90.
    const Vec3 p = geometry::zmatrix_place_atom(1.5f, 109.5f, 90.0f, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    EXPECT_NEAR(p[0], -0.5007f, 1e-4f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
    EXPECT_NEAR(p[2], 1.4140f, 1e-4f);
    // Measuring the placed atom gives -90 for an input of +90: placement and torsion_angle use
    // opposite signs. The round-trip test depends on the same convention.
    EXPECT_NEAR(geometry::torsion_angle(p, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}), -90.0f, 1e-3f);

    // Each row holds distance, angle and torsion on input and is overwritten with x, y, z in
    // place. References are 1-based row numbers, and 0 means none.
    InternalTable g{{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {7, 8, 9}};
    ReferenceTable r{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 2}};
    EXPECT_EQ(zmatrix_to_cartesian(4, g, r), 0);
    // Atom 3 lies 1 Å from atom 1, at 90 degrees to the direction of atom 2. The expected x is the
    // cosine of the rounded radian value, not exactly zero.
    EXPECT_FLOAT_EQ(g[2][0], 1.0f * std::cos(1.5707965f));
    EXPECT_FLOAT_EQ(g[2][1], 1.0f);
    // The missing second reference of atom 3 is filled in by the call, so the reference table is
    // output as well as input.
    EXPECT_EQ(r[2], (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(g[3], (std::array<float, 3>{7, 8, 9}));  // a zero reference keeps the values
    // Atom 3 referring to anything but atom 1 is placed from atom 2.
    g = {{0, 0, 0}, {1.5f, 0, 0}, {1.0f, 90, 0}};
    // Row 3 has no reference at all and becomes {2, 1, 0}. Atom 2 is at x = 1.5, so with distance
    // 1 and angle 90 atom 3 lands at (1.5, 1, 0).
    r = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    zmatrix_to_cartesian(3, g, r);
    EXPECT_EQ(r[2], (std::array<int, 3>{2, 1, 0}));
    EXPECT_NEAR(g[2][0], 1.5f, 1e-6f);
    EXPECT_NEAR(g[2][1], 1.0f, 1e-6f);
    // References outside the table are reported, not read.
    g = {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 100, 60}};
    r = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 2, 17}};
    // The return value is 0 on success; here it is 4, the row that names atom 17 in a table of
    // four. That row keeps its internal coordinates.
    EXPECT_EQ(zmatrix_to_cartesian(4, g, r), 4);
    EXPECT_EQ(g[3], (std::array<float, 3>{1, 100, 60}));
}

TEST_F(GeometryTools, ZmatrixReferencesAndRoundTrip) {
    AtomList loose(5);
    // The points lie on a parabola, so no three are collinear and each angle and torsion is
    // defined.
    for (int k = 0; k < 5; ++k) loose[std::size_t(k)].x = float(k) * 1.1f, loose[std::size_t(k)].y = float(k * k) * 0.3f;
    InternalTable g;
    ReferenceTable r;
    cartesian_to_zmatrix(loose, {}, g, r);
    // Without bonds each later atom falls back on atoms 1, 2 and 3, whichever atoms are nearer.
    // Atom 1 carries a placeholder reference to itself.
    EXPECT_EQ(r, (ReferenceTable{{1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {1, 2, 3}}));
    AtomList chain(4);
    for (int k = 0; k < 4; ++k) chain[std::size_t(k)].x = float(k) * 1.5f, chain[std::size_t(k)].y = (k % 2) * 1.0f;
    // Lifting the last atom out of the plane gives the chain a torsion that is neither 0 nor 180.
    chain[3].z = 0.7f;
    cartesian_to_zmatrix(chain, {{1, 2, 1.8f, 0.3f, 1}, {2, 3, 1.8f, 0.3f, 1}, {3, 4, 1.7f, 0.3f, 1}}, g, r);
    // With bonds given, the references follow the chain backwards: atom 4 hangs on 3, then 2, then
    // 1, instead of the 1, 2, 3 used without bonds.
    EXPECT_EQ(r[3], (std::array<int, 3>{3, 2, 1}));

    // A molecule with its bonds: back to Cartesian gives the mirror image
    // (the placement takes -phi): every distance is kept, every torsion
    // changes sign.
    AtomList m = structure_test::molecule("joined_rings").atoms;
    // The fixture's atoms are fractional, while cartesian_to_zmatrix and dist need Cartesian
    // coordinates, so this conversion has to come first.
    atoms_frac_to_cart(m, structure_test::molecule_cell());
    cartesian_to_zmatrix(m, structure_test::molecule("joined_rings").bonds, g, r);
    // zmatrix_to_cartesian may rewrite the references it is given, so it gets a copy; r stays as
    // derived, for the torsion check below.
    ReferenceTable refs = r;
    ASSERT_EQ(zmatrix_to_cartesian(int(m.size()), g, refs), 0);
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = i + 1; j < m.size(); ++j)
            ASSERT_NEAR(dist({g[i][0], g[i][1], g[i][2]}, {g[j][0], g[j][1], g[j][2]}),
                        dist(atom_position(m[i]), atom_position(m[j])), 2e-3f);
    // The first three atoms have no torsion of their own, so the check begins with the fourth. The
    // references p, q and t are 1-based and are reduced by 1 for each access.
    for (std::size_t i = 3; i < m.size(); ++i) {
        const auto [p, q, t] = r[i];
        auto back = [&](int k) { return Vec3{g[std::size_t(k - 1)][0], g[std::size_t(k - 1)][1], g[std::size_t(k - 1)][2]}; };
        const float before =
            geometry::torsion_angle(atom_position(m[i]), atom_position(m[std::size_t(p - 1)]),
                                    atom_position(m[std::size_t(q - 1)]), atom_position(m[std::size_t(t - 1)]));
        const float after = geometry::torsion_angle(back(int(i) + 1), back(p), back(q), back(t));
        // Near 180 degrees the sign is arbitrary: a torsion of 180 may come back as 180, and
        // comparing that with -180 would show a false difference of 360. Such torsions are left
        // out.
        if (std::fabs(std::fabs(before) - 180.0f) > 0.5f) { EXPECT_NEAR(after, -before, 0.1f) << i; }
    }
}

// ------------------------------------------------------------ SYMMETRY IMAGES
TEST_F(GeometryTools, ParentNumbersAndImageLookup) {
    AtomList atoms{atom_of("C1", "C", 0.1f, 0.1f, 0.1f), atom_of("C2", "C", 0.2f, 0.1f, 0.1f),
                   atom_of("C3", "C", 0.3f, 0.1f, 0.1f)};
    // Each atom becomes its own parent under operator 1 without shift, which is why looking up
    // parent k with ref(1) returns k.
    number_atoms_as_parents(atoms);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(find_image_of_parent(atoms, k, ref(1)), k);
    // An empty parent list matches nothing. In the next check parent 9 does not exist but parent 2
    // does, so one match is enough.
    EXPECT_FALSE(has_image_of_parents(atoms, ref(1), {}));
    EXPECT_TRUE(has_image_of_parents(atoms, ref(1), {9, 2}));
    // A half-occupied image 0.5 Å away counts as equivalent, a full one not.
    atoms[2].source_atom = 1;
    atoms[2].symop = ref(2, 1, 0, 0);
    // Giving atom 1 another parent leaves atom 3 as the only descendant of parent 1, so the lookup
    // can return nothing else.
    atoms[0].source_atom = 5;
    const Vec3 near{0.35f, 0.1f, 0.1f};
    const auto g = unit_cell::cell_metric_tensor(cubic10);
    EXPECT_EQ(find_equivalent_atom(atoms, near, 1, ref(3), g), 0);
    // Position and parent are unchanged between the two calls; only this factor differs. At full
    // weight the atom 0.5 Å away is not accepted, at 0.5 it is, and its 1-based number 3 comes
    // back.
    atoms[2].doc_factor = 0.5f;
    EXPECT_EQ(find_equivalent_atom(atoms, near, 1, ref(3), g), 3);
    std::array<int, 3> lo{}, hi{};
    atoms[1].symop = ref(1, -2, 0, 3);
    // The limits are taken per axis over the whole list. The shifts (0,0,0), (-2,0,3) and (1,0,0)
    // give -2 to 1 along a, 0 to 0 along b and 0 to 3 along c.
    translation_range(atoms, lo, hi);
    EXPECT_EQ(lo, (std::array<int, 3>{-2, 0, 0}));
    EXPECT_EQ(hi, (std::array<int, 3>{1, 0, 3}));
    AtomList copy;
    BondList bonds_copy{{1, 2, 1, 0.3f, 1}};
    // Copying an empty structure has to clear the target: bonds_copy held a bond before the call.
    EXPECT_EQ(copy_structure({}, {}, copy, bonds_copy), 0);
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(bonds_copy.empty());
}

// The tensor order is 11, 22, 33, 12, 13, 23. For (-y, x, z) the 11 and 22 terms swap, the new 12
// is minus the old 12, the new 13 is minus the old 23 (-0.006) and the new 23 is the old 13
// (0.005). The identity must leave the tensor bit for bit as it was.
TEST_F(GeometryTools, AnisotropicTermsTurnWithTheGeneratingOperator) {
    const auto p4 = structure_test::group_of("P 4");
    const int k = operator_with_rows(p4, {0, -1, 0, 1, 0, 0, 0, 0, 1});  // (-y, x, z)
    ASSERT_GT(k, 0);
    ATOM_TYPE a;
    a.beta = {0.011f, 0.022f, 0.033f, 0.004f, 0.005f, 0.006f};
    AtomList atoms{a, a, a};
    atoms[0].symop = ref(k);
    atoms[1].symop = ref(1);
    // A zero first term is what marks an atom as isotropic here; the other five terms still hold
    // values, so an unwanted rotation would show in them.
    atoms[2].beta[0] = 0.0f;  // isotropic: left alone
    atoms[2].symop = ref(k);
    rotate_aniso_by_symop(atoms, p4);
    EXPECT_EQ(atoms[0].beta, (std::array<float, 6>{0.022f, 0.011f, 0.033f, -0.004f, -0.006f, 0.005f}));
    EXPECT_EQ(atoms[1].beta, a.beta);
    EXPECT_EQ(atoms[2].beta[4], a.beta[4]);
    // The turned tensor is the tensor of the image: the mean-square
    // displacement along R u of the image equals that along u of the source.
    const numutil::Matrix<float> before = atom_basic::atom_aniso_matrix(a), after = atom_basic::atom_aniso_matrix(atoms[0]);
    const Vec3 u{0.3f, 0.5f, 0.8f}, ru{-u[1], u[0], u[2]};
    float s1 = 0, s2 = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            s1 += u[std::size_t(i)] * before(i, j) * u[std::size_t(j)];
            s2 += ru[std::size_t(i)] * after(i, j) * ru[std::size_t(j)];
        }
    EXPECT_NEAR(s1, s2, 1e-7f);
}

// The a edge is 3 Å and the others are 5 and 6 Å, so within 3.2 Å the lone atom meets only its own
// images at -a and +a. The negative shift is listed first.
TEST_F(GeometryTools, NeighboursOverSymmetryImages) {
    const auto p1 = structure_test::group_of("P 1");
    const auto cell = structure_test::cell_of({3, 5, 6, 90, 90, 90});
    AtomList one{atom_of("Fe1", "Fe", 0.2f, 0.3f, 0.4f)};
    SymmetryNeighbours found;
    ASSERT_EQ(symmetry_neighbours(one, cell, p1, 1, 3.2f, kAllImages, &found), 2);
    EXPECT_TRUE(atom_basic::same_symop_a(found.refs[0], ref(1, -1, 0, 0)));
    EXPECT_TRUE(atom_basic::same_symop_a(found.refs[1], ref(1, 1, 0, 0)));
    EXPECT_FLOAT_EQ(found.distances[0], 3.0f);
    // The nearest image of each atom: one entry per atom, the centre only
    // through a translated image.
    AtomList two{atom_of("Fe1", "Fe", 0.2f, 0.3f, 0.4f), atom_of("O1", "O", 0.6f, 0.3f, 0.4f)};
    // The oxygen has images at 0.4 × 3 = 1.2 Å and 0.6 × 3 = 1.8 Å; only the nearer is kept. The
    // iron's own image at 3 Å follows, so the list starts with the closest atom.
    ASSERT_EQ(symmetry_neighbours(two, cell, p1, 1, 3.2f, kNearestImage, &found), 2);
    EXPECT_EQ(found.atoms, (std::vector<int>{2, 1}));
    EXPECT_NEAR(found.distances[0], 1.2f, 1e-5f);
    // One representative per parent; no zero-distance image of the centre's group.
    AtomList grouping = two;
    // Both atoms are put under parent 1 in a separate list, so the atoms being searched keep their
    // own numbering.
    grouping[0].source_atom = grouping[1].source_atom = 1;
    EXPECT_EQ(symmetry_neighbours(two, cell, p1, 1, 3.2f, kOnePerParent, &found, &grouping), 2);
    EXPECT_EQ(found.atoms, (std::vector<int>{1, 1}));
    // With the same cutoff that found two neighbours, a mode value of 7, unlike the three named
    // modes, yields none.
    EXPECT_EQ(symmetry_neighbours(two, cell, p1, 1, 3.2f, 7, &found), 0);

    // Bonds carried over to an expanded list of two images of atoms 1 and 2.
    AtomList expanded(4);
    // The list becomes atom 1, atom 2 under operator 1, then atom 1, atom 2 under operator 2. The
    // bond 1-2 must therefore reappear as 1-2 and 3-4, joining images of the same operator and
    // never 1-4 or 3-2.
    for (int k = 0; k < 4; ++k) {
        expanded[std::size_t(k)].source_atom = k % 2 + 1;
        expanded[std::size_t(k)].symop = ref(k / 2 + 1);
    }
    BondList out;
    bonds_between_images(expanded, {{1, 2, 1.9f, 0.3f, 2}}, out, structure_test::group_of("P -1"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::pair(out[0].atom1, out[0].atom2), std::pair(1, 2));
    EXPECT_EQ(std::pair(out[1].atom1, out[1].atom2), std::pair(3, 4));
    EXPECT_EQ(out[1].kind, 2);
}

TEST_F(GeometryTools, BondPartnersOfAMoleculeOnAnInversionCentre) {
    // Half of a four-carbon zigzag in P -1: C1 bonds to its own image across
    // the centre, C2 only to C1.
    const auto pm1 = structure_test::group_of("P -1");
    // C1 is 0.75 Å from the inversion centre, so it and its image at -0.75 Å are 1.5 Å apart. C2
    // is also about 1.5 Å from C1, but about 4 Å from its own image.
    const AtomList asu{atom_of("C1", "C", 0.075f, 0, 0), atom_of("C2", "C", 0.15f, 0.13f, 0)};
    AtomList b;
    BondList bonds;
    copy_structure(asu, {{1, 2, 1.5f, 0.3f, 1}}, b, bonds);
    // The parents have to be numbered before partners are added, because each new atom records the
    // asymmetric-unit atom it comes from.
    number_atoms_as_parents(b);
    add_symmetry_bond_partners(asu, cubic10, pm1, b, bonds);
    // Only the image of C1 is added, as atom 3 bonded to atom 1. C2 has its one partner in the
    // list already.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2].source_atom, 1);
    EXPECT_EQ(b[2].symop.op_number, operator_with_rows(pm1, {-1, 0, 0, 0, -1, 0, 0, 0, -1}));
    EXPECT_NEAR(b[2].x, -0.075f, 1e-6f);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(std::pair(bonds[1].atom1, bonds[1].atom2), std::pair(1, 3));
    EXPECT_NEAR(bonds[1].length, 1.5f, 1e-4f);
    // A second call reaches one shell further: the image C3 gets its partner C2.
    add_symmetry_bond_partners(asu, cubic10, pm1, b, bonds);
    // Only one atom and one bond are new. The image C3 also has C1 as a partner, but that atom and
    // bond exist and must not be entered twice.
    EXPECT_EQ(bonds.size(), 3u);
    EXPECT_EQ(b.size(), 4u);
    // A molecule wholly in the asymmetric unit gains nothing.
    AtomList apart{atom_of("C1", "C", 0.3f, 0.3f, 0.3f), atom_of("C2", "C", 0.45f, 0.3f, 0.3f)};
    AtomList c;
    BondList cb;
    copy_structure(apart, {{1, 2, 1.5f, 0.3f, 1}}, c, cb);
    // The closest approach across an inversion centre is between C2 and its image at (0.55, 0.7,
    // 0.7), about 5.7 Å and far beyond bonding distance.
    add_symmetry_bond_partners(apart, cubic10, pm1, c, cb);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_EQ(cb.size(), 1u);
}

TEST_F(GeometryTools, ImageOfAnAtomSet) {
    const auto pm1 = structure_test::group_of("P -1");
    const int inv = operator_with_rows(pm1, {-1, 0, 0, 0, -1, 0, 0, 0, -1});
    AtomList atoms{atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("O1", "O", 0.2f, 0.2f, 0.3f)};
    BondList bonds{{1, 2, 1.0f, 0.3f, 1}};
    // The operator is passed both as a number, stored in the new atoms, and as a matrix, so the
    // two must agree. With the shift (1, 0, 0), x = 0.1 becomes -0.1 + 1 = 0.9, while y = 0.2
    // becomes -0.2.
    atoms_append_image(atoms, bonds, inv, pm1.operators[std::size_t(inv - 1)], {1, 0, 0});
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_NEAR(atoms[2].x, 0.9f, 1e-6f);
    EXPECT_NEAR(atoms[3].y, -0.2f, 1e-6f);
    EXPECT_TRUE(atom_basic::same_symop_a(atoms[3].symop, ref(inv, 1, 0, 0)));
    ASSERT_EQ(bonds.size(), 2u);
    // Bonds inside the set are copied with the offset of the new atoms: 1-2 gives 3-4.
    EXPECT_EQ(std::pair(bonds[1].atom1, bonds[1].atom2), std::pair(3, 4));
    const std::vector<int> second{2};
    atoms[1].source_atom = 2;
    // With a selection only the listed atoms are copied. Atom 2 gains an image that keeps its
    // parent number, but no bond is copied, since the other end is not selected.
    atoms_append_image(atoms, bonds, inv, pm1.operators[std::size_t(inv - 1)], {0, 0, 0}, &second);
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[4].source_atom, 2);
    EXPECT_EQ(bonds.size(), 2u);
    // Site constraints: the first atom of a polar group fixes the origin.
    const auto p2 = structure_test::group_of("P 1 2 1");
    // This group has a twofold axis along b and no fixed origin on it. The same atom is passed
    // twice and only its number differs: as atom 1 its y is held with code -1, as atom 2 y is not
    // held. The x code is the same both times.
    const auto site1 = atom_site_constraints(atoms[0], p2, structure_test::cell_of({5, 6, 7, 90, 100, 90}), 1);
    const auto site2 = atom_site_constraints(atoms[0], p2, structure_test::cell_of({5, 6, 7, 90, 100, 90}), 2);
    EXPECT_EQ(site1.codes[1], -1);
    EXPECT_NE(site2.codes[1], -1);
    EXPECT_EQ(site1.codes[0], site2.codes[0]);
}

// ------------------------------------------------------------ DUPLICATE ATOMS
TEST_F(GeometryTools, DuplicateAtomsUnderSymmetry) {
    const auto p1 = structure_test::group_of("P 1");
    const auto pm1 = structure_test::group_of("P -1");
    // Duplicates are only sought among atoms of one type, so each test atom needs a type code;
    // deriving it from the element gives equal codes to equal elements.
    auto typed = [](AtomList atoms) {
        for (auto& a : atoms) a.type_code = 100 * atom_basic::atom_element_number(a);
        return atoms;
    };
    // A, B within 0.3 of each other, C within 0.3 of B but not of A.
    const AtomList abc = typed({atom_of("C1", "C", 0.10f, 0.1f, 0.1f), atom_of("C2", "C", 0.12f, 0.1f, 0.1f),
                                atom_of("C3", "C", 0.14f, 0.1f, 0.1f)});
    std::ostringstream out;
    // The atoms are 0.2 Å apart in a row. C2 is dropped against C1; C3 is 0.4 Å from the surviving
    // C1 and stays, although it was within 0.3 Å of the dropped atom.
    EXPECT_EQ(find_duplicate_atoms(abc, {}, cubic10, p1, 0.3f, &out), (std::vector<int>{2}));
    EXPECT_EQ(out.str(), " WARNING: The atoms C1,C2 are in the same position\n\n List of duplicate atoms: C2\n"
                         " Choose 'Delete Duplicate Atoms' in the menu Modify to delete these atoms\n");
    // The member with most bonded neighbours stays.
    const AtomList pair_bonded = typed({atom_of("C1", "C", 0.10f, 0.1f, 0.1f), atom_of("C2", "C", 0.11f, 0.1f, 0.1f),
                                        atom_of("O1", "O", 0.25f, 0.1f, 0.1f)});
    // The two carbons are 0.1 Å apart. C2 has one bonded neighbour and C1 none, so C1 goes,
    // against the order in the list that decided the case before.
    EXPECT_EQ(find_duplicate_atoms(pair_bonded, {{2, 3, 1.4f, 0.3f, 1}}, cubic10, p1, 0.3f),
              (std::vector<int>{1}));
    // One lattice translation apart: duplicates at zero tolerance; other
    // types never; an atom is not compared with its own images; and an
    // inversion image is found.
    struct Case {
        const char* what;
        AtomList atoms;
        const spginfom::SPACEG_TYPE* group;
        float tolerance;
        std::vector<int> expected;
    };
    // In the inversion case the image of C1 is (-0.1, -0.2, -0.3), 0.1 Å from C2 and within 0.3.
    // In the special-position case the atom at the origin is its own image and must not be
    // reported.
    const std::vector<Case> cases{
        {"translation", typed({atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("C2", "C", 1.1f, 0.2f, 0.3f)}), &p1, 0.0f, {2}},
        {"other type", typed({atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("O1", "O", 0.1f, 0.2f, 0.3f)}), &p1, 0.3f, {}},
        {"special position", typed({atom_of("C1", "C", 0.0f, 0.0f, 0.0f)}), &pm1, 0.3f, {}},
        {"inversion", typed({atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("C2", "C", -0.1f, -0.2f, -0.31f)}), &pm1, 0.3f, {2}},
    };
    for (const Case& c : cases) {
        std::ostringstream silent;
        EXPECT_EQ(find_duplicate_atoms(c.atoms, {}, cubic10, *c.group, c.tolerance, nullptr), c.expected) << c.what;
    }
}

// ------------------------------------------------------------ RIGID EDITS
namespace {

// Propane-like chain C1-C2-C3 with one H on C3, and a ring of six carbons
// carrying a methyl carbon, in Cartesian Å / 10 (fractional in cubic10).
struct Model {
    // Bonds refer to atoms by 1-based number, so the position of an atom in this list is its
    // identity and new atoms may only be appended.
    AtomList atoms;
    BondList bonds;
};
Model chain_model() {
    Model m;
    // The coordinates are written in Å and scaled to fractions of the 10 Å cell.
    const float s = 0.1f;
    m.atoms = {atom_of("C1", "C", 1.0f * s, 1.0f * s, 1.0f * s), atom_of("C2", "C", 2.5f * s, 1.0f * s, 1.0f * s),
               atom_of("C3", "C", 3.0f * s, 2.414f * s, 1.0f * s), atom_of("H1", "H", 4.0f * s, 2.6f * s, 1.3f * s)};
    m.bonds = {{1, 2, 1.5f, 0.3f, 1}, {2, 3, 1.5f, 0.3f, 1}, {3, 4, 1.09f, 0.3f, 1}};
    // The lengths entered above are nominal: C3-H1 is given as 1.09 but measures about 1.06. They
    // are replaced by the measured ones because later checks compare stored lengths with geometry.
    for (auto& b : m.bonds) {
        const auto& p = m.atoms[std::size_t(b.atom1 - 1)];
        const auto& q = m.atoms[std::size_t(b.atom2 - 1)];
        b.length = 10.0f * dist(atom_position(p), atom_position(q));
    }
    return m;
}
Model ring_model() {
    Model m;
    // A regular hexagon has its side equal to its radius, so 0.14 gives bonds of 1.4 Å. The modulo
    // closes the ring: the sixth bond joins 6 to 1.
    for (int k = 0; k < 6; ++k) {
        const float t = 2 * 3.1415927f * float(k) / 6;
        m.atoms.push_back(atom_of("C" + std::to_string(k + 1), "C", 0.5f + 0.14f * std::cos(t), 0.5f + 0.14f * std::sin(t), 0.5f));
        m.bonds.push_back({k + 1, (k + 1) % 6 + 1, 1.4f, 0.3f, 1});
    }
    // C7 lies on the line from the ring centre through C1, at 2.9 Å against 1.4 Å, which makes the
    // bond to C1 1.5 Å long.
    m.atoms.push_back(atom_of("C7", "C", 0.5f + 0.29f, 0.5f, 0.5f));
    m.bonds.push_back({1, 7, 1.5f, 0.3f, 1});
    return m;
}

}  // namespace

// Cutting an acyclic bond splits the molecule into two sides, and the side with fewer atoms is
// shifted. A ring bond does not split it, so that case follows its own rule. Bond numbers are
// 1-based, and the stored length is updated along with the atoms.
TEST_F(GeometryTools, SettingBondLengthsMovesTheSmallerSide) {
    const auto g = unit_cell::cell_metric_tensor(cubic10);
    Model m = chain_model();
    const AtomList before = m.atoms;
    ASSERT_TRUE(set_bond_length(m.atoms, m.bonds, 3, 1.20f, g));  // C3-H1: H moves alone
    EXPECT_EQ(atom_position(m.atoms[2]), atom_position(before[2]));
    EXPECT_NEAR(geometry::dist_metric(atom_position(m.atoms[2]), atom_position(m.atoms[3]), g), 1.20f, 1e-4f);
    EXPECT_NEAR(m.bonds[2].length, 1.20f, 1e-4f);
    // A two-atom molecule: the sides tie, the second atom moves.
    AtomList two{atom_of("N1", "N", 0.1f, 0.1f, 0.1f), atom_of("N2", "N", 0.21f, 0.1f, 0.1f)};
    BondList nn{{1, 2, 1.1f, 0.3f, 1}};
    // Stretching from 1.1 to 1.3 Å moves the second atom from 0.21 to 0.23 and leaves the first
    // where it was.
    ASSERT_TRUE(set_bond_length(two, nn, 1, 1.3f, g));
    EXPECT_FLOAT_EQ(two[0].x, 0.1f);
    EXPECT_NEAR(two[1].x, 0.23f, 1e-6f);
    // A ring bond: the end atom moves with its ring-free branch only, and the
    // other ring bond of that atom gets its new length.
    Model r = ring_model();
    Neighbours lists;
    neighbour_lists(7, r.bonds, lists);
    // Seen from atom 1 of the ring bond 1-2, the methyl carbon is the only part attached outside
    // the ring, so it is all that may travel with atom 1.
    EXPECT_EQ(ring_free_branches(1, 2, r.bonds, lists), (std::vector<int>{7}));
    const AtomList ring_before = r.atoms;
    ASSERT_TRUE(set_bond_length(r.atoms, r.bonds, 1, 1.6f, g));
    EXPECT_NEAR(geometry::dist_metric(atom_position(r.atoms[0]), atom_position(r.atoms[1]), g), 1.6f, 1e-4f);
    const bool first_moved = atom_position(r.atoms[0]) != atom_position(ring_before[0]);
    // Exactly one end of the ring bond moves; the test accepts either.
    EXPECT_NE(first_moved, atom_position(r.atoms[1]) != atom_position(ring_before[1]));
    if (first_moved) {
        // Atom 1 is also an end of the sixth bond, 6-1. Moving it changes that length as well, so
        // the stored value must have been refreshed.
        EXPECT_NEAR(r.bonds[5].length, geometry::dist_metric(atom_position(r.atoms[5]), atom_position(r.atoms[0]), g),
                    1e-5f);
    }
    for (int k = 2; k < 6; ++k)
        EXPECT_EQ(atom_position(r.atoms[std::size_t(k)]), atom_position(ring_before[std::size_t(k)]));
    // A bond number beyond the list is refused.
    EXPECT_FALSE(set_bond_length(r.atoms, r.bonds, 99, 1.0f, g));
    BondList zero{{1, 2, 0.0f, 0.3f, 1}};
    // The two atoms are well apart, so it is the stored length of 0 that causes the refusal, not
    // their positions.
    EXPECT_FALSE(set_bond_length(two, zero, 1, 1.0f, g));
}

TEST_F(GeometryTools, SettingAnglesAndTorsionsTurnsOneSide) {
    const auto g = unit_cell::cell_metric_tensor(cubic10);
    // Takes 1-based numbers with the vertex in the middle and turns the radians of angle_metric
    // into degrees.
    auto angle_at = [&](const AtomList& a, int i, int j, int k) {
        return geometry::angle_metric(atom_position(a[std::size_t(i - 1)]), atom_position(a[std::size_t(j - 1)]),
                                      atom_position(a[std::size_t(k - 1)]), g) *
               57.295776f;
    };
    // The chain starts at about 109.47 degrees, so the three values close the angle, open it and
    // ask for practically no turn, where a rotation axis or step is close to degenerate.
    for (float wanted : {100.0f, 125.0f, 109.47f}) {
        Model m = chain_model();
        connect_mod::AngleList angles{{1, 2, 3, angle_at(m.atoms, 1, 2, 3), 3.0f}};
        set_bond_angle(1, angles, m.atoms, m.bonds, wanted, cubic10);
        EXPECT_NEAR(angle_at(m.atoms, 1, 2, 3), wanted, 0.01f);
        EXPECT_NEAR(angles[0].angle, wanted, 0.01f);
        // The C3-H1 length must survive, which holds only if H1 follows whenever C3 is turned.
        EXPECT_NEAR(geometry::dist_metric(atom_position(m.atoms[2]), atom_position(m.atoms[3]), g), m.bonds[2].length,
                    1e-4f);
    }
    // Both bonds in a ring: only the outer atoms move, by half each.
    Model r = ring_model();
    const AtomList before = r.atoms;
    connect_mod::AngleList angles{{6, 1, 2, angle_at(r.atoms, 6, 1, 2), 3.0f}};
    // The ring angle goes from 120 to 110, so each neighbour turns 5 degrees towards the other.
    // Atom 6 thereby moves away from C7, and the angle 6-1-7 grows from 120 to 125 while C7 stays
    // put.
    set_bond_angle(1, angles, r.atoms, r.bonds, 110.0f, cubic10);
    EXPECT_NEAR(angle_at(r.atoms, 6, 1, 2), 110.0f, 0.01f);
    EXPECT_NEAR(angle_at(r.atoms, 6, 1, 7), angle_at(before, 6, 1, 7) + 5.0f, 0.01f);
    EXPECT_EQ(atom_position(r.atoms[6]), atom_position(before[6]));
    EXPECT_EQ(angles[0].angle, 110.0f);

    // Torsions: the measured torsion becomes the new value; a ring bond refuses.
    for (float wanted : {60.0f, -120.0f, 190.0f}) {
        Model m = chain_model();
        m.atoms.push_back(atom_of("H2", "H", 0.05f, 0.05f, 0.2f));
        m.bonds.push_back({1, 5, 1.2f, 0.3f, 1});
        // Torsions need Cartesian coordinates, hence the product with the cell's orthogonalisation
        // matrix. The model is captured by reference, so the same helper measures before and after
        // the edit.
        auto cart = [&](int k) { return unit_cell::mat_vec(cubic10.orth, atom_position(m.atoms[std::size_t(k - 1)])); };
        connect_mod::TORSION_TYPE t{5, 1, 2, 3, geometry::torsion_angle(cart(5), cart(1), cart(2), cart(3))};
        ASSERT_TRUE(set_torsion_angle(t, m.atoms, m.bonds, wanted, cubic10));
        const float measured = geometry::torsion_angle(cart(5), cart(1), cart(2), cart(3));
        // Angles that differ by a full turn are equal: 190 is measured as -170, and the remainder
        // folds the difference of -360 to 0.
        EXPECT_NEAR(std::remainder(measured - wanted, 360.0f), 0.0f, 0.01f) << wanted;
    }
    connect_mod::TORSION_TYPE t{1, 2, 3, 4, 0.0f};
    // The stored torsion is brought into the range above -180 up to and including 180: 190 - 360 =
    // -170, -200 + 360 = 160, and 540 - 360 = 180, which keeps its positive sign.
    for (auto [wanted, stored] : {std::pair{190.0f, -170.0f}, {-200.0f, 160.0f}, {540.0f, 180.0f}}) {
        Model m = chain_model();
        ASSERT_TRUE(set_torsion_angle(t = {1, 2, 3, 4, 0.0f}, m.atoms, m.bonds, wanted, cubic10));
        EXPECT_FLOAT_EQ(t.angle, stored);
    }
    Model ring = ring_model();
    const AtomList ring_before = ring.atoms;
    // Turning about the ring bond 1-2 would tear the ring, as neither side is free. The refusal
    // has to leave both the stored angle and the atoms untouched.
    connect_mod::TORSION_TYPE in_ring{6, 1, 2, 3, 0.0f};
    EXPECT_FALSE(set_torsion_angle(in_ring, ring.atoms, ring.bonds, 30.0f, cubic10));
    EXPECT_EQ(in_ring.angle, 0.0f);
    for (std::size_t k = 0; k < ring.atoms.size(); ++k)
        EXPECT_EQ(atom_position(ring.atoms[k]), atom_position(ring_before[k]));
}

// ------------------------------------------------------------ UPDATES, PLANES, DUPLICATION
TEST_F(GeometryTools, UpdateFromAnEditedCopyCountsTheChanges) {
    const auto p1 = structure_test::group_of("P 1");
    AtomList atoms{atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("O1", "O", 0.4f, 0.2f, 0.3f)};
    atoms[0].b_iso = atoms[1].b_iso = 2.0f;
    elements::ElementList species;
    atoms_cell_content(atoms, species);
    struct Case {
        const char* what;
        void (*edit)(AtomList&);
        int changes;
    };
    // The cases bracket the thresholds: a coordinate change of 0.5e-5 is ignored and 2e-5 counts,
    // an occupancy change of 0.0005 is ignored and 0.002 counts. Each coordinate counts by itself,
    // so a move in x, y and z is three changes, and each added atom counts as one.
    const Case cases[] = {
        {"nothing", [](AtomList&) {}, 0},
        {"tiny move", [](AtomList& c) { c[0].x += 0.5e-5f; }, 0},
        {"move", [](AtomList& c) { c[0].x += 2e-5f; }, 1},
        {"move xyz", [](AtomList& c) { c[0].x += 1e-3f, c[0].y += 1e-3f, c[0].z += 1e-3f; }, 3},
        {"occupancy 0.9995", [](AtomList& c) { c[1].occupancy = 0.9995f; }, 0},
        {"occupancy 0.998", [](AtomList& c) { c[1].occupancy = 0.998f; }, 1},
        {"label blanks", [](AtomList& c) { c[0].label = "C1   "; }, 0},
        {"label case", [](AtomList& c) { c[0].label = "c1"; }, 1},
        {"two more", [](AtomList& c) { c.push_back(c[0]), c.push_back(c[1]), c.back().occupancy = 0.3f; }, 2},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh copies, because the update writes into its first argument.
        AtomList copy = atoms, work = atoms;
        c.edit(copy);
        EXPECT_EQ(atoms_update_from_copy(work, copy, p1, cubic10, species), c.changes) << c.what;
        // The last atom of the edited copy has occupancy 0.3, yet arrives with 1: added atoms do
        // not inherit the occupancy of the copy.
        if (copy.size() > atoms.size()) { EXPECT_EQ(work.back().occupancy, 1.0f); }
    }
    // An element changed to an ion keeps the ion's element.
    const int ion = elements::element_index_of_symbol_text("O2-");
    ASSERT_GT(ion, 0);
    AtomList with_ion = atoms;
    with_ion[1].element_index = ion;
    // The species list is rebuilt with the ion in it before the update, which draws on that list
    // to give the atom its type code.
    atoms_cell_content(with_ion, species);
    AtomList work = atoms, copy = with_ion;
    EXPECT_EQ(atoms_update_from_copy(work, copy, p1, cubic10, species), 1);
    EXPECT_EQ(work[1].element_index, ion);
    EXPECT_GT(work[1].type_code, 0);
    EXPECT_EQ(unbonded_atom_code(1, {}, 6), 3);
    EXPECT_EQ(unbonded_atom_code(1, {}, 9), 0);
    EXPECT_EQ(unbonded_atom_code(1, {{1, 2, 1, 0.3f, 1}}, 6), 0);
}

TEST_F(GeometryTools, NearestAtomsAndPlanes) {
    AtomList line{atom_of("C1", "C", 0.1f, 0.1f, 0.1f), atom_of("C2", "C", 0.2f, 0.1f, 0.1f),
                  atom_of("C3", "C", 0.0f, 0.1f, 0.1f), atom_of("C4", "C", 0.5f, 0.1f, 0.1f)};
    BondList bonds;
    bond_to_nearest_atom(line, bonds, 1, cubic10);
    bond_to_nearest_atom(line, bonds, 1, cubic10);
    ASSERT_EQ(bonds.size(), 1u);  // tie: the lower number, and once only
    EXPECT_EQ(std::pair(bonds[0].atom1, bonds[0].atom2), std::pair(1, 2));
    AtomList cart = line;
    // atoms_order_by_distance measures in Cartesian space, so the atoms are converted first and
    // the distances come out in Å.
    atoms_frac_to_cart(cart, cubic10);
    std::vector<float> d;
    const std::vector<int> leave{1};
    const std::vector<int> order = atoms_order_by_distance(atom_position(cart[0]), cart, &d, &leave);
    ASSERT_EQ(order.size(), 3u);  // atoms 2 and 3 lie 1 Å away, atom 4 4 Å
    // Atoms 2 and 3 are equally far and rounding decides their order, so they are compared as a
    // set.
    EXPECT_EQ(std::set<int>(order.begin(), order.begin() + 2), (std::set<int>{2, 3}));
    EXPECT_EQ(order[2], 4);
    EXPECT_NEAR(d[2], 4.0f, 1e-5f);
    // Inverting (0.1, 0.1, 0.1) and adding one cell along each axis gives (0.9, 0.9, 0.9), so atom
    // 1 is found at distance 0.
    const NearestAtom n = nearest_atom_by_symmetry({0.9f, 0.9f, 0.9f}, line, cubic10, structure_test::group_of("P -1"));
    EXPECT_EQ(n.atom, 1);
    EXPECT_NEAR(n.distance, 0.0f, 1e-5f);
    // With no atoms to search, the atom number is 0. In the next check positions 2 and 3 are
    // equally near and the earlier one wins.
    EXPECT_EQ(nearest_atom_by_symmetry({0, 0, 0}, {}, cubic10, structure_test::group_of("P 1")).atom, 0);
    EXPECT_EQ(nearest_position({0, 0, 0}, {{3, 0, 0}, {1, 0, 0}, {-1, 0, 0}}).atom, 2);
    // Planes: two atoms give none; four coplanar points give the plane of any three.
    EXPECT_EQ(atoms_best_plane(AtomList(line.begin(), line.begin() + 2), cubic10), (geometry::Plane{0, 0, 0, 0}));
    AtomList square{atom_of("C1", "C", 0.1f, 0.1f, 0.3f), atom_of("C2", "C", 0.3f, 0.1f, 0.3f),
                    atom_of("C3", "C", 0.3f, 0.3f, 0.3f), atom_of("C4", "C", 0.1f, 0.3f, 0.3f)};
    const auto four = atoms_best_plane(square, cubic10);
    const std::vector<int> three{2, 3, 4};
    const auto some = atoms_best_plane(square, cubic10, &three);
    // A plane is the same with all four coefficients negated, so the two results are brought to a
    // common sign through their z components before comparison.
    const float sign = four[2] * some[2] > 0 ? 1.0f : -1.0f;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(four[std::size_t(k)], sign * some[std::size_t(k)], 1e-4f);
    // All four atoms have z = 0.3, that is 3 Å, which is the distance of the plane from the
    // origin.
    EXPECT_NEAR(std::fabs(four[3]), 3.0f, 1e-4f);
    const std::vector<int> collinear{1, 2, 4};
    EXPECT_EQ(atoms_best_plane(line, cubic10, &collinear), (geometry::Plane{0, 0, 0, 0}));
}

TEST_F(GeometryTools, DuplicatingGroupsAndStructures) {
    AtomList atoms{atom_of("C1", "C", 0.1f, 0.2f, 0.3f), atom_of("O1", "O", 0.2f, 0.2f, 0.3f),
                   atom_of("C2", "C", 0.3f, 0.2f, 0.3f)};
    BondList bonds{{1, 2, 1.0f, 0.3f, 2}, {2, 3, 1.0f, 0.3f, 1}};
    elements::ElementList species;
    atoms_cell_content(atoms, species);
    // The species list has to be filled first, since each atom's type is looked up in it.
    for (auto& a : atoms) atom_basic::atom_set_type_from_element(a, species);
    AtomList group = atoms;
    BondList group_bonds = bonds;
    const std::vector<int> list{1, 2};
    // With false as the last argument the copies stay on top of their originals. Only the bond
    // with both ends in the list is copied: 1-2 becomes 4-5, while 2-3 is dropped because atom 3
    // is not selected.
    duplicate_atom_group(group, group_bonds, species, &list, false);
    ASSERT_EQ(group.size(), 5u);
    EXPECT_EQ(atom_position(group[3]), atom_position(atoms[0]));
    EXPECT_EQ(atom_position(group[4]), atom_position(atoms[1]));
    ASSERT_EQ(group_bonds.size(), 3u);
    EXPECT_EQ((std::array<int, 2>{group_bonds[2].atom1, group_bonds[2].atom2}), (std::array<int, 2>{4, 5}));
    // In a partial copy the bond is entered anew, with length 0 and kind 1, although the original
    // has length 1 and kind 2.
    EXPECT_EQ(group_bonds[2].length, 0.0f);
    EXPECT_EQ(group_bonds[2].kind, 1);
    // New labels take the next free number of their element: C1 and C2 exist, so C3; O1 exists, so
    // O2.
    EXPECT_EQ(group[3].label, "C3");
    EXPECT_EQ(group[4].label, "O2");

    // The shift of a whole copy is random; a fixed seed makes the run repeatable.
    randoms::random_seed_init(11);
    AtomList whole = atoms;
    BondList whole_bonds = bonds;
    duplicate_atom_group(whole, whole_bonds, species);
    ASSERT_EQ(whole.size(), 6u);
    ASSERT_EQ(whole_bonds.size(), 4u);
    // Copying the whole structure keeps the bond kind, unlike the partial copy, and offsets the
    // atom numbers by 3.
    EXPECT_EQ((std::array<int, 3>{whole_bonds[2].atom1, whole_bonds[2].atom2, whole_bonds[2].kind}), (std::array<int, 3>{4, 5, 2}));
    EXPECT_EQ((std::array<int, 2>{whole_bonds[3].atom1, whole_bonds[3].atom2}), (std::array<int, 2>{5, 6}));
    // Shifted by less than half a cell edge per axis, then by whole cells.
    for (int k = 0; k < 3; ++k) {
        // Subtracting the floor removes whole-cell moves and leaves the shift within the cell.
        const float dx = whole[std::size_t(k + 3)].x - atoms[std::size_t(k)].x;
        const float frac = dx - std::floor(dx);
        EXPECT_LT(frac, 0.5f + 1e-6f);
        // The y shift of each atom is compared with that of the first, which shows that the copy
        // moves as one rigid body apart from whole cells.
        EXPECT_NEAR(whole[std::size_t(k + 3)].y - atoms[std::size_t(k)].y - std::floor(whole[std::size_t(k + 3)].y - atoms[std::size_t(k)].y),
                    whole[3].y - atoms[0].y - std::floor(whole[3].y - atoms[0].y), 1e-5f);
    }
    AtomList none;
    duplicate_atom_group(none, whole_bonds, species);
    EXPECT_TRUE(none.empty());
}
