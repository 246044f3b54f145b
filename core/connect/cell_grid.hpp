// The box grid of a unit cell: the cell is cut into na x nb x nc boxes
// along its axes and every cell atom (every symmetry image of the phase's
// atoms, fractional coordinates in [0, 1]) is filed into the box holding its
// position.  The neighbours of a position are then walked through the boxes
// around its own, with a whole-cell translation for every box beyond a
// face of the cell.
//
// Boxes are at least one cut-off wide wherever the cell allows it, so the
// walk of the 27 boxes around a position reaches every image within the
// cut-off.  Along an axis on which the cell itself is narrower than the
// cut-off the grid has one box and the walk goes as many cell translations
// each way as the cut-off needs.  The walk therefore gives complete
// neighbour sets for any cell.
//
// Box numbers are 1-based (1 .. n per axis), as listings show them; boxes
// hold 0-based positions in the cell-atom list.  The grid is a vector of
// na*nb*nc boxes, a fastest.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/container.hpp"

namespace connect_mod {

using BoxGrid = std::vector<arrayutil::CONTAINER_TYPE>;
// Fold table: row-major by axis, fold[axis*L + (u - (1 - m))] for the
// unfolded box index u in 1 - m .. m + max(n), L = 2m + max(n).
using GridFold = std::vector<int>;
using GridDims = std::array<int, 3>;  // 0 before the first build

inline constexpr int kBoxInitialCapacity = 8;
inline constexpr int kMaxBoxesPerAxis = 64;

/// Box counts of a cell for a cut-off (Angstrom): per axis the number of
/// whole cut-offs that fit across the cell's width between the two faces,
/// at least 1 and at most kMaxBoxesPerAxis.
GridDims grid_dimensions(const unit_cell::CELL_TYPE& cell, float cutoff);
/// Boxes the walk reaches each way along every axis: 1 when the boxes are
/// at least one cut-off wide, more along an axis narrower than the cut-off.
std::array<int, 3> grid_reach(const unit_cell::CELL_TYPE& cell, float cutoff, const GridDims& dims);

/// Computes the dimensions; when they differ from `dims` stores them and
/// rebuilds the grid (empty boxes with room for at least 8 entries; boxes
/// the grid already has keep their room) and the fold table with margin m;
/// otherwise changes nothing.
void build_cell_grid(BoxGrid& grid, GridFold& fold, const unit_cell::CELL_TYPE& cell, float cutoff, int margin,
                     GridDims& dims);

/// Empties every box (capacities kept), then files every cell atom.
void grid_fill_atoms(const atom_basic::AtomList& cell_atoms, BoxGrid& grid, const GridDims& dims);
/// As grid_fill_atoms, filing only the images whose parent atom number
/// (1-based source_atom) is listed.
void grid_fill_atom_subset(const atom_basic::AtomList& cell_atoms, BoxGrid& grid, const GridDims& dims,
                           const std::vector<int>& atom_numbers);
/// The box (1-based) of a fractional position; coordinates outside [0, 1]
/// are taken modulo the cell, a coordinate of exactly 1 lies in box n.
std::array<int, 3> grid_box_of_position(const unit_cell::Vec3& x, const GridDims& dims);
/// The box number that unfolded index u stands for along an axis of n boxes.
int grid_fold_index(int u, int n);
int grid_fold_value(const GridFold& fold, const GridDims& dims, int axis, int u);

/// Lists the non-empty boxes with their atoms.
void print_cell_grid(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridDims& dims,
                     std::ostream& out);
/// The grid with its one-box margin, each unfolded box beside the box it
/// folds to.
void print_cell_grid_images(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridFold& fold,
                            const GridDims& dims, std::ostream& out);

// ---- neighbour walk -------------------------------------------------------
// The grid and what the walk needs of the cell, gathered once per search.
struct GridView {
    const atom_basic::AtomList* cell_atoms = nullptr;
    const BoxGrid* grid = nullptr;
    GridDims dims{};
    std::array<int, 3> reach{1, 1, 1};
};

GridView make_grid_view(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridDims& dims,
                        const unit_cell::CELL_TYPE& cell, float cutoff);

/// Position of a cell atom reduced into the cell (a coordinate of exactly 1
/// stays 1), as the fill files it.
unit_cell::Vec3 cell_atom_position(const atom_basic::ATOM_TYPE& atom);

/// Calls visit(k, position, translation) for every candidate around the
/// central position: cell atom k (0-based) of each box walked, in box-list
/// order, at its position plus the whole-cell translation of the box.
/// Boxes go u (a) outermost, then v, then w innermost.  The candidates
/// include the untranslated image of the centre itself.
template <class Visit>
void grid_neighbour_walk(const GridView& view, const unit_cell::Vec3& centre, Visit&& visit) {
    if (view.dims[0] < 1 || view.dims[1] < 1 || view.dims[2] < 1) return;
    const std::array<int, 3> b = grid_box_of_position(centre, view.dims);
    const int na = view.dims[0], nb = view.dims[1];
    for (int u = b[0] - view.reach[0]; u <= b[0] + view.reach[0]; ++u) {
        const int fu = grid_fold_index(u, na);
        const float tu = static_cast<float>((u - fu) / na);
        for (int v = b[1] - view.reach[1]; v <= b[1] + view.reach[1]; ++v) {
            const int fv = grid_fold_index(v, nb);
            const float tv = static_cast<float>((v - fv) / nb);
            for (int w = b[2] - view.reach[2]; w <= b[2] + view.reach[2]; ++w) {
                const int fw = grid_fold_index(w, view.dims[2]);
                const float tw = static_cast<float>((w - fw) / view.dims[2]);
                const unit_cell::Vec3 t{tu, tv, tw};
                const arrayutil::CONTAINER_TYPE& box = (*view.grid)[(fu - 1) + na * ((fv - 1) + nb * (fw - 1))];
                for (int m = 0; m < box.count; ++m) {
                    const int k = box.items[m];
                    const unit_cell::Vec3 p = cell_atom_position((*view.cell_atoms)[k]);
                    visit(k, unit_cell::Vec3{p[0] + t[0], p[1] + t[1], p[2] + t[2]}, t);
                }
            }
        }
    }
}

}  // namespace connect_mod
