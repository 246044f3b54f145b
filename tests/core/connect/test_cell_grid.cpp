/*
 * Checks the box grid that finds atoms near a point in a periodic cell. A grid is built from the
 * cell and cut-off, then filled with atoms, and only then walked through a view or printed; the
 * dimensions set by the build are passed to each later step. The neighbour search is compared with
 * a plain scan over lattice translations, and the other tests pin down box counts, index folding,
 * listings and the reuse of a grid for another cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "core/connect/cell_grid.hpp"
#include "core/crystal/geometry.hpp"
#include "tests/core/test_cells.hpp"

using namespace connect_mod;
using testcells::cell_of;
using unit_cell::Vec3;

namespace {

atom_basic::ATOM_TYPE at(float x, float y, float z, int parent = 1) {
    atom_basic::ATOM_TYPE a = testcells::atom_at(x, y, z);
    a.source_atom = parent;
    a.label = "A" + std::to_string(parent);
    return a;
}

// An image: cell atom k shifted by a whole lattice vector.
using Image = std::tuple<int, int, int, int>;

// Collects the images within r of one atom by way of the grid. The walk hands over an atom index,
// the image's position and its lattice translation; the translation is rounded to integers so that
// the result compares exactly with the brute-force set.
std::set<Image> grid_neighbours(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, float r, int centre) {
    BoxGrid grid;
    GridFold fold;
    GridDims dims{};
    build_cell_grid(grid, fold, cell, r, 1, dims);
    grid_fill_atoms(atoms, grid, dims);
    const GridView view = make_grid_view(atoms, grid, dims, cell, r);
    const Vec3 c{atoms[centre].x, atoms[centre].y, atoms[centre].z};
    std::set<Image> found;
    grid_neighbour_walk(view, c, [&](int k, const Vec3& x, const Vec3& t) {
        // The walk may offer atoms beyond the cut-off, since it goes by whole boxes, so the exact
        // distance is tested here.
        if (geometry::dist_metric(c, x, cell.metric) > r) return;
        const Image im{k, int(std::lround(t[0])), int(std::lround(t[1])), int(std::lround(t[2]))};
        // Only the untranslated centre is left out; its own lattice images are real neighbours,
        // above all in narrow cells.
        if (k == centre && std::get<1>(im) == 0 && std::get<2>(im) == 0 && std::get<3>(im) == 0) return;
        EXPECT_TRUE(found.insert(im).second) << "image met twice: " << k;
    });
    return found;
}

// Reference result that uses no grid: each atom is tried at all 13 x 13 x 13 translations from -6
// to 6. That is ample for the shortest axis used, 1.2 A with a 3.2 A cut-off: 3.2 / 1.2 is about
// 2.7, plus at most 1 for the difference between two coordinates in 0 to 1, so shifts up to 3
// suffice.
std::set<Image> brute_force_neighbours(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell, float r,
                                       int centre) {
    const Vec3 c{atoms[centre].x, atoms[centre].y, atoms[centre].z};
    std::set<Image> found;
    constexpr int L = 6;
    for (int k = 0; k < int(atoms.size()); ++k)
        for (int i = -L; i <= L; ++i)
            for (int j = -L; j <= L; ++j)
                for (int l = -L; l <= L; ++l) {
                    if (k == centre && i == 0 && j == 0 && l == 0) continue;
                    const Vec3 x{atoms[k].x + i, atoms[k].y + j, atoms[k].z + l};
                    if (geometry::dist_metric(c, x, cell.metric) <= r) found.insert({k, i, j, l});
                }
    return found;
}

}  // namespace

TEST(CellGrid, NeighbourSetsEqualBruteForce) {
    struct Case {
        const char* name;
        unit_cell::CELL_TYPE cell;
        float cutoff;
    } cases[] = {
        {"cubic 10 A", cell_of(10, 10, 10), 3.0f},
        {"cubic 10 A, cut-off 5", cell_of(10, 10, 10), 5.0f},
        {"narrow along a (1.4 A)", cell_of(1.4f, 8, 9), 3.0f},
        {"narrow along two axes", cell_of(2.1f, 1.2f, 12), 3.2f},
        {"triclinic", cell_of(7.3f, 8.1f, 9.4f, 72, 101, 115), 3.5f},
        {"hexagonal", cell_of(4.9f, 4.9f, 5.4f, 90, 90, 120), 3.0f},
        {"large cell, many boxes", cell_of(31, 29, 27), 2.5f},
    };
    // The fixed seed gives the same atoms on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (const Case& c : cases) {
        atom_basic::AtomList atoms;
        for (int k = 0; k < 40; ++k) atoms.push_back(at(u(rng), u(rng), u(rng), k + 1));
        // Atoms on faces, edges and corners of the cell.
        atoms.push_back(at(0.0f, 0.5f, 0.5f));
        atoms.push_back(at(1.0f, 0.25f, 0.0f));
        atoms.push_back(at(0.0f, 0.0f, 0.0f));
        // This atom is a lattice translation away from the one at the origin, so each has an image
        // of the other at distance 0, which must be found although the distance is zero.
        atoms.push_back(at(1.0f, 1.0f, 1.0f));
        atoms.push_back(at(0.5f, 1.0f, 0.0f));
        // Atoms 0 and 7 are random ones; 40 to 44 are the five boundary atoms added above.
        for (int centre : {0, 7, 40, 41, 42, 43, 44}) {
            const auto grid = grid_neighbours(atoms, c.cell, c.cutoff, centre);
            const auto brute = brute_force_neighbours(atoms, c.cell, c.cutoff, centre);
            EXPECT_EQ(grid, brute) << c.name << ", centre " << centre;
        }
    }
}

TEST(CellGrid, BoxesAreAtLeastOneCutOffWide) {
    struct Case {
        unit_cell::CELL_TYPE cell;
        float cutoff;
        GridDims dims;
        std::array<int, 3> reach;
    } cases[] = {
        {cell_of(10, 10, 10), 3.0f, {3, 3, 3}, {1, 1, 1}},
        {cell_of(1.4f, 10, 10), 3.0f, {1, 3, 3}, {3, 1, 1}},
        {cell_of(6, 6, 6), 3.0f, {1, 1, 1}, {1, 1, 1}},  // two boxes of exactly 3 A would be too narrow
        {cell_of(8, 8, 8), 0.0f, {1, 1, 1}, {1, 1, 1}},
        {cell_of(1000, 1000, 1000), 1.0f, {64, 64, 64}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The box count per axis is the width over the cut-off, rounded down and held between 1
        // and 64: 10 / 3 gives 3. Reach is the number of boxes to search on each side: a single
        // 1.4 A box needs 3, because two cover only 2.8 A of the 3 A cut-off.
        const GridDims d = grid_dimensions(c.cell, c.cutoff);
        EXPECT_EQ(d, c.dims);
        EXPECT_EQ(grid_reach(c.cell, c.cutoff, d), c.reach);
    }
}

TEST(CellGrid, BuildFoldFillAndListing) {
    const auto cell = cell_of(12, 12, 4);  // 4 x 4 x 1 boxes at 3 A
    BoxGrid grid;
    GridFold fold;
    GridDims dims{};
    build_cell_grid(grid, fold, cell, 2.9f, 1, dims);
    ASSERT_EQ(dims, (GridDims{4, 4, 1}));
    ASSERT_EQ(grid.size(), 16u);
    // Even an empty box has room for 8 atoms; count, not the size of items, tells how many are
    // held.
    for (const auto& box : grid) EXPECT_GE(box.items.size(), 8u);
    // Fold of the unfolded indices 0 .. n + 1.
    EXPECT_EQ(grid_fold_value(fold, dims, 1, 0), 4);
    EXPECT_EQ(grid_fold_value(fold, dims, 1, 1), 1);
    EXPECT_EQ(grid_fold_value(fold, dims, 1, 4), 4);
    EXPECT_EQ(grid_fold_value(fold, dims, 1, 5), 1);
    // With one box along the third axis, each unfolded index leads back to box 1.
    EXPECT_EQ(grid_fold_value(fold, dims, 3, 0), 1);
    EXPECT_EQ(grid_fold_index(0, 2), 2);
    EXPECT_EQ(grid_fold_index(3, 2), 1);
    // Folding counts from 1 and also works below zero: -5 is three periods of 2 away from 1.
    EXPECT_EQ(grid_fold_index(-5, 2), 1);

    // A coordinate of exactly 1.0 stays in the last box, 4, and does not wrap round to 1 or run on
    // to 5.
    EXPECT_EQ(grid_box_of_position({1.0f, 0.0f, 0.99f}, dims), (std::array<int, 3>{4, 1, 1}));
    EXPECT_EQ(grid_box_of_position({0.26f, 0.5f, 0.0f}, dims), (std::array<int, 3>{2, 3, 1}));

    // Along a and b the boxes are 0.25 wide, so the first two atoms share box (1,1,1), stored at
    // index 0, and the third falls in (4,4,1), the last index, 15.
    atom_basic::AtomList atoms{at(0.1f, 0.1f, 0.5f, 1), at(0.2f, 0.1f, 0.5f, 2), at(0.9f, 0.9f, 0.5f, 1)};
    grid_fill_atoms(atoms, grid, dims);
    EXPECT_EQ(grid[0].count, 2);
    EXPECT_EQ(grid[0].items[0], 0);
    EXPECT_EQ(grid[0].items[1], 1);
    EXPECT_EQ(grid[15].count, 1);

    // A second build for the same cell and cut-off keeps the contents.
    build_cell_grid(grid, fold, cell, 2.9f, 1, dims);
    EXPECT_EQ(grid[0].count, 2);

    // An empty subset still clears the boxes, so the atoms of the earlier fill are gone.
    grid_fill_atom_subset(atoms, grid, dims, {});
    for (const auto& box : grid) EXPECT_EQ(box.count, 0);
    std::ostringstream empty;
    print_cell_grid(atoms, grid, dims, empty);
    EXPECT_EQ(empty.str(), "");

    // The subset names source atoms, not list positions: 1 selects the first and third atoms,
    // whose source_atom is 1. The listing below numbers them 1 and 3, counting from 1, while items
    // holds indices from 0.
    grid_fill_atom_subset(atoms, grid, dims, {1});
    EXPECT_EQ(grid[0].count, 1);
    EXPECT_EQ(grid[15].count, 1);
    std::ostringstream out;
    print_cell_grid(atoms, grid, dims, out);
    EXPECT_EQ(out.str(),
              "CELL=    1    1    1 AT=    1\n"
              "        A1    1    1     0.100     0.100     0.500\n"
              "CELL=    4    4    1 AT=    3\n"
              "        A1    3    1     0.900     0.900     0.500\n");
}

TEST(CellGrid, ManyAtomsInOneBoxStandOnOneLine) {
    const auto cell = cell_of(5, 5, 5);
    BoxGrid grid;
    GridFold fold;
    GridDims dims{};
    build_cell_grid(grid, fold, cell, 3.0f, 1, dims);
    atom_basic::AtomList atoms;
    for (int k = 0; k < 12; ++k) atoms.push_back(at(0.05f * k, 0.5f, 0.5f, k + 1));
    grid_fill_atoms(atoms, grid, dims);
    ASSERT_EQ(grid[0].count, 12);  // the box grew past its first 8 places
    std::ostringstream out;
    print_cell_grid(atoms, grid, dims, out);
    std::string first = out.str().substr(0, out.str().find('\n'));
    // Each atom number takes five characters, so twelve on one line add 60 to the heading.
    EXPECT_EQ(first.size(), std::string("CELL=    1    1    1 AT=").size() + 12 * 5);
    std::ostringstream images;
    print_cell_grid_images(atoms, grid, fold, dims, images);
    // One box, seen from each of the 27 unfolded boxes around it.
    EXPECT_NE(images.str().find("CELL=    0    0    0 =>     1    1    1"), std::string::npos);
    EXPECT_NE(images.str().find("CELL=    2    2    2 =>     1    1    1"), std::string::npos);
}

// A grid built and filled for one cell and built again for the next holds
// exactly what a new grid holds, whatever its boxes held and however far
// they had grown before.
TEST(CellGrid, GridBuiltAgainHoldsWhatANewOneHolds) {
    const auto first_cell = cell_of(30, 30, 30);  // 10 x 10 x 10 boxes at 3 A
    atom_basic::AtomList crowded;
    // The coordinates along a run from 0.01 to 0.049, so all 40 atoms crowd into one box and make
    // it grow well past 8 places.
    for (int k = 0; k < 40; ++k) crowded.push_back(at(0.01f + 0.001f * k, 0.5f, 0.5f, k + 1));
    BoxGrid used_grid;
    GridFold used_fold;
    GridDims used_dims{};
    build_cell_grid(used_grid, used_fold, first_cell, 3.0f, 1, used_dims);
    grid_fill_atoms(crowded, used_grid, used_dims);
    const auto cell = cell_of(12, 9, 7, 80, 95, 100);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    atom_basic::AtomList atoms;
    for (int k = 0; k < 30; ++k) atoms.push_back(at(u(rng), u(rng), u(rng), k + 1));

    // The used grid goes straight to another cell and cut-off without being cleared by the caller,
    // so the build itself must remove the old atoms and set new dimensions and folds.
    build_cell_grid(used_grid, used_fold, cell, 2.5f, 1, used_dims);
    grid_fill_atoms(atoms, used_grid, used_dims);
    BoxGrid grid;
    GridFold fold;
    GridDims dims{};
    build_cell_grid(grid, fold, cell, 2.5f, 1, dims);
    grid_fill_atoms(atoms, grid, dims);
    ASSERT_EQ(used_dims, dims);
    EXPECT_EQ(used_fold, fold);
    std::ostringstream reused, fresh;
    print_cell_grid_images(atoms, used_grid, used_fold, used_dims, reused);
    print_cell_grid_images(atoms, grid, fold, dims, fresh);
    // The listings compare the contents of the boxes, so spare room left in a reused box would not
    // matter.
    EXPECT_EQ(reused.str(), fresh.str());
    const GridView view = make_grid_view(atoms, used_grid, used_dims, cell, 2.5f);
    for (int centre = 0; centre < int(atoms.size()); ++centre) {
        std::set<Image> found;
        const Vec3 c{atoms[centre].x, atoms[centre].y, atoms[centre].z};
        grid_neighbour_walk(view, c, [&](int k, const Vec3& x, const Vec3& t) {
            if (geometry::dist_metric(c, x, cell.metric) > 2.5f) return;
            const Image im{k, int(std::lround(t[0])), int(std::lround(t[1])), int(std::lround(t[2]))};
            if (k != centre || im != Image{k, 0, 0, 0}) found.insert(im);
        });
        // The right-hand side builds its own new grid, so this compares a walk over the reused
        // grid with one over a fresh grid for each atom.
        EXPECT_EQ(found, grid_neighbours(atoms, cell, 2.5f, centre)) << centre;
    }
}
