#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/crystal/geometry.hpp"
#include "core/restraints/bv_analysis.hpp"
#include "core/restraints/bv_grid_sums.hpp"
#include "tests/core/test_cells.hpp"

using namespace bond_valence;
using testcells::cell_of;
using unit_cell::Vec3;

namespace {

spginfom::SPACEG_TYPE group_of(std::initializer_list<std::array<int, 9>> rotations) {
    spginfom::SPACEG_TYPE g;
    for (const auto& r : rotations) {
        g.operators[g.n_operators].rotation = r;
        g.operator_texts[g.n_operators] = spginfom::symop_to_text(g.operators[g.n_operators]);
        ++g.n_operators;
    }
    return g;
}
const std::array<int, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::array<int, 9> kTwofoldB{-1, 0, 0, 0, 1, 0, 0, 0, -1};

atom_basic::ATOM_TYPE at(const char* label, int species, float x, float y, float z, float occ = 1.0f) {
    atom_basic::ATOM_TYPE a;
    a.label = label;
    a.type_code = 100 * species;
    a.x = x;
    a.y = y;
    a.z = z;
    a.occupancy = occ;
    return a;
}

// A phase of the test's own atoms with its cell atoms and grid prepared.
struct Phase {
    atom_basic::AtomList atoms, cell_atoms;
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    connect_mod::BoxGrid grid;
    connect_mod::GridFold fold;
    connect_mod::GridDims dims{};

    Phase(atom_basic::AtomList a, unit_cell::CELL_TYPE c, spginfom::SPACEG_TYPE g, float cutoff)
        : atoms(std::move(a)), cell(c), group(g) {
        expand_cell_atoms(atoms, group, cell_atoms);
        connect_mod::build_cell_grid(grid, fold, cell, cutoff, 1, dims);
        connect_mod::grid_fill_atoms(cell_atoms, grid, dims);
    }
    GridAtoms view() const { return GridAtoms{cell_atoms, grid, dims, cell}; }
};

// Pair matrix for two species, every cell with the same parameters.
PairMatrix uniform_pairs(float r0, float b, float rmin, float rmax) {
    PairMatrix p(4);
    for (BOND_VALENCE_T& c : p) c = {1, 1, 1, 1, r0, b, 2, rmin, rmax};
    return p;
}

}  // namespace

TEST(BvGridSums, DynamicalOccupancyCorrection) {
    // P2: an atom 0.1 A from the twofold axis overlaps its image 0.2 A away.
    {
        Phase p({at("A", 1, 0.01f, 0.3f, 0.0f)}, cell_of(10, 10, 10), group_of({kIdentity, kTwofoldB}), 1.0f);
        dynamical_occupancy_correction(p.view(), p.atoms, 1.0f);
        EXPECT_NEAR(p.atoms[0].doc_factor, 1.0f / 1.8f, 1e-5f);
    }
    // P1: two atoms of one type 0.5 A apart share the overlap; another type does not count.
    {
        Phase p({at("A", 1, 0.5f, 0.5f, 0.5f), at("B", 1, 0.55f, 0.5f, 0.5f), at("C", 2, 0.5f, 0.55f, 0.5f)},
                cell_of(10, 10, 10), group_of({kIdentity}), 1.0f);
        dynamical_occupancy_correction(p.view(), p.atoms, 1.0f);
        EXPECT_NEAR(p.atoms[0].doc_factor, 1.0f / 1.5f, 1e-5f);
        EXPECT_NEAR(p.atoms[1].doc_factor, 1.0f / 1.5f, 1e-5f);
        EXPECT_FLOAT_EQ(p.atoms[2].doc_factor, 1.0f);
        // At exactly the cut-off a neighbour does not count.
        dynamical_occupancy_correction(p.view(), p.atoms, 0.5f);
        EXPECT_FLOAT_EQ(p.atoms[0].doc_factor, 1.0f);

        // Only the listed atom: the first is reset and walked, the second keeps its factor.
        p.atoms[1].doc_factor = 0.25f;
        dynamical_occupancy_factor(p.view(), p.atoms, 1.0f, {1});
        EXPECT_NEAR(p.atoms[0].doc_factor, 1.0f / 1.5f, 1e-5f);

        // The direct check agrees with the grid and prints nothing.
        dynamical_occupancy_correction(p.view(), p.atoms, 1.0f);
        std::ostringstream out;
        check_occupancy_factors(p.atoms, p.group, p.cell, out);
        EXPECT_EQ(out.str(), "");
        p.atoms[2].doc_factor = 0.5f;
        check_occupancy_factors(p.atoms, p.group, p.cell, out);
        EXPECT_EQ(out.str().substr(0, 19), " OCC are different\n");
        EXPECT_NE(out.str().find(" OCC.C 1 0.5"), std::string::npos) << out.str();
    }
}

TEST(BvGridSums, WindowEndsSumAndCoordination) {
    const auto cell = cell_of(10, 10, 10);
    Phase p({at("M", 1, 0.5f, 0.5f, 0.5f), at("X1", 2, 0.7f, 0.5f, 0.5f), at("X2", 2, 0.5f, 0.25f, 0.5f, 0.5f)},
            cell, group_of({kIdentity}), 3.0f);
    const float d1 = geometry::dist_metric({0.5f, 0.5f, 0.5f}, {0.7f, 0.5f, 0.5f}, cell.metric);
    const float d2 = geometry::dist_metric({0.5f, 0.5f, 0.5f}, {0.5f, 0.25f, 0.5f}, cell.metric);
    // X1 at exactly rmax: in the sum, not in the coordination number or the listing.
    const PairMatrix pairs = uniform_pairs(2.0f, 0.37f, 1.0f, d1);
    const float s = atom_bond_valence_sum(p.view(), 1, p.atoms, pairs);
    EXPECT_NEAR(s, std::exp((2.0f - d1) / 0.37f), 1e-5f);  // X2 at 2.5 A lies beyond rmax
    EXPECT_EQ(atom_coordination_number(p.view(), 1, p.atoms, pairs), 0);
    // Wider window: both, X2 weighted by its occupancy.
    const PairMatrix wide = uniform_pairs(2.0f, 0.37f, 1.0f, 2.9f);
    EXPECT_NEAR(atom_bond_valence_sum(p.view(), 1, p.atoms, wide),
                std::exp((2.0f - d1) / 0.37f) + 0.5f * std::exp((2.0f - d2) / 0.37f), 1e-5f);
    // X1 sees M; X2 is 3.2 A away from it.
    EXPECT_EQ(atom_coordination_number(p.view(), 2, p.atoms, wide), 1);
    // Atom numbers outside the phase.
    EXPECT_FLOAT_EQ(atom_bond_valence_sum(p.view(), 4, p.atoms, wide), 0.0f);
    EXPECT_FLOAT_EQ(atom_bond_valence_sum(p.view(), 0, p.atoms, wide), 0.0f);
    EXPECT_EQ(atom_coordination_number(p.view(), 4, p.atoms, wide), 0);
    BondListing list(3);
    float sum = -1.0f;
    atom_bonds_with_valence(p.view(), 4, p.atoms, wide, list, sum);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_FLOAT_EQ(sum, -1.0f);
}

TEST(BvGridSums, BondListingMergesCloseImagesOfOneSpecies) {
    const auto cell = cell_of(10, 10, 10);
    // X1 and X2 (one species) 0.3 A apart, Y (another species) 0.3 A from X1.
    Phase p({at("M", 1, 0.5f, 0.5f, 0.5f), at("X1", 2, 0.7f, 0.5f, 0.5f), at("X2", 2, 0.7f, 0.53f, 0.5f),
             at("Y", 3, 0.7f, 0.5f, 0.53f, 0.5f)},
            cell, group_of({kIdentity}), 3.0f);
    PairMatrix pairs(9);
    for (BOND_VALENCE_T& c : pairs) c = {1, 1, 1, 1, 2.0f, 0.37f, 2, 1.0f, 2.5f};
    BondListing list;  // shorter than the bonds found: it grows
    float sum = 0.0f;
    atom_bonds_with_valence(p.view(), 1, p.atoms, pairs, list, sum);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].neighbour_atom, 2);
    EXPECT_EQ(list[0].merged, 1);
    EXPECT_EQ(list[1].neighbour_atom, 4);
    EXPECT_EQ(list[1].merged, 0);
    const float d1 = list[0].distance, dy = list[1].distance;
    EXPECT_NEAR(d1, 2.0f, 1e-5f);
    EXPECT_NEAR(list[1].valence, 0.5f * std::exp((2.0f - dy) / 0.37f), 1e-6f);  // occupancy, not the factor
    EXPECT_NEAR(sum, 1.0f + list[1].valence, 1e-5f);
    // The grid sum counts both images of the species.
    EXPECT_GT(atom_bond_valence_sum(p.view(), 1, p.atoms, pairs), sum + 0.5f);

    std::ostringstream out;
    print_bonds_for_atom(p.atoms, p.group, list, out);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 16), "Bonds for atom:\n");
    EXPECT_NE(text.find("     N.     Atom      Type         xyz"), std::string::npos);
    EXPECT_NE(text.find("     2       X1"), std::string::npos) << text;
    EXPECT_NE(text.find("x, y, z + (0,0,0)"), std::string::npos) << text;
    EXPECT_NE(text.find("   2.000   1.000\n"), std::string::npos) << text;

    alloc_bond_entries(list, 2);  // same size: records kept
    EXPECT_EQ(list[0].neighbour_atom, 2);
    alloc_bond_entries(list, 3);
    EXPECT_EQ(list[0].neighbour_atom, 0);
}

TEST(BvGridSums, ImagesUnderOtherOperatorsAndTranslations) {
    // P-1 with one atom: the centre's own inverted image counts like any other
    // neighbour, and neighbours across the cell faces carry their translation.
    const auto cell = cell_of(4, 4, 4);
    const std::array<int, 9> inversion{-1, 0, 0, 0, -1, 0, 0, 0, -1};
    Phase p({at("M", 1, 0.2f, 0.0f, 0.0f)}, cell, group_of({kIdentity, inversion}), 3.0f);
    const PairMatrix pairs = uniform_pairs(1.6f, 0.37f, 1.0f, 2.0f);
    BondListing list;
    float sum = 0.0f;
    atom_bonds_with_valence(p.view(), 1, p.atoms, pairs, list, sum);
    ASSERT_EQ(list.size(), 1u);  // the image at -0.2: 1.6 A away
    EXPECT_EQ(list[0].neighbour_ref.op_number, 2);
    EXPECT_NEAR(list[0].distance, 1.6f, 1e-5f);
    EXPECT_NEAR(list[0].neighbour_position[0], -0.2f, 1e-6f);
    EXPECT_EQ(list[0].neighbour_ref.lattice_shift[0], 0);  // moved in by +1, walked back by -1
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}
