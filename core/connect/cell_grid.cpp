/*
 * Files the atoms of a unit cell into boxes so that a neighbour search need not test every atom
 * pair. build_cell_grid must come first, as it sets the dimensions, the boxes and the fold table;
 * then a fill puts atom positions into the boxes, and make_grid_view bundles the result for the
 * walk. The caller keeps the dimensions, and they also tell whether a rebuild is needed. Fill,
 * walk and listings must use the same dimensions, since a box's place in the vector is computed
 * from them.
 */
#include "core/connect/cell_grid.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace connect_mod {

namespace {

// Boxes are made a little wider than the cut-off so that a neighbour at
// exactly the cut-off never lies two boxes away.
constexpr float kWidthMargin = 1.0001f;

// Distance between the two faces of the cell normal to axis i: 1 / |a*_i|.
float cell_width(const unit_cell::CELL_TYPE& cell, int i) {
    // The diagonal of the reciprocal metric holds |a*_i| squared: 0.01 gives a width of 10 A. A
    // non-positive entry gives width 0, which callers treat as a degenerate axis.
    const float g = unit_cell::at(cell.recip_metric, i, i);
    return g > 0.0f ? 1.0f / std::sqrt(g) : 0.0f;
}

int fold_row_length(const GridFold& fold) { return static_cast<int>(fold.size()) / 3; }

void write_atom_line(const atom_basic::ATOM_TYPE& a, int k, std::ostream& out) {
    // Labels are cut to five characters to keep the columns aligned; the atom position k is
    // 0-based and printed as k + 1.
    const std::string_view label = textutil::trim_right(a.label);
    out << "     " << numfmt::edit_a(label.substr(0, std::min<std::size_t>(label.size(), 5)), 5)
        << numfmt::edit_i(k + 1, 5) << numfmt::edit_i(a.source_atom, 5) << numfmt::edit_f(a.x, 10, 3)
        << numfmt::edit_f(a.y, 10, 3) << numfmt::edit_f(a.z, 10, 3) << '\n';
}

}  // namespace

GridDims grid_dimensions(const unit_cell::CELL_TYPE& cell, float cutoff) {
    GridDims d{1, 1, 1};
    // Written as a negation so that a NaN cut-off also ends up with a single box per axis.
    if (!(cutoff > 0.0f)) return d;
    for (int i = 0; i < 3; ++i) {
        // Width 10 and cut-off 3 give floor(10 / 3.0003) = 3 boxes. Width 12 also gives 3 and not
        // 4, because the margin makes four boxes just too narrow.
        const float n = std::floor(cell_width(cell, i) / (cutoff * kWidthMargin));
        // The upper limit is tested on the float, before the conversion, because a very large
        // quotient would not fit an int.
        d[i] = n >= kMaxBoxesPerAxis ? kMaxBoxesPerAxis : std::max(1, static_cast<int>(n));
    }
    return d;
}

std::array<int, 3> grid_reach(const unit_cell::CELL_TYPE& cell, float cutoff, const GridDims& dims) {
    std::array<int, 3> s{1, 1, 1};
    if (!(cutoff > 0.0f)) return s;
    for (int i = 0; i < 3; ++i) {
        const float w = cell_width(cell, i);
        if (!(w > 0.0f) || dims[i] < 1) continue;
        // The cut-off measured in boxes. Width 10 in 3 boxes with cut-off 3 gives 0.90, so a reach
        // of 1; a single box of width 2 with cut-off 5 gives 2.50, so a reach of 3.
        const float boxes = cutoff * kWidthMargin * static_cast<float>(dims[i]) / w;
        // A degenerate cell (width near 0) must not make the walk endless.
        s[i] = std::clamp(static_cast<int>(std::ceil(boxes)), 1, 1000);
    }
    return s;
}

void build_cell_grid(BoxGrid& grid, GridFold& fold, const unit_cell::CELL_TYPE& cell, float cutoff, int margin,
                     GridDims& dims) {
    const GridDims n = grid_dimensions(cell, cutoff);
    // The comparison sees only the box counts. A changed cell or cut-off that leads to the same
    // counts keeps the old boxes with their contents, so a fill must follow whenever the atoms
    // have moved; a changed margin alone does not rebuild the fold table either.
    if (n == dims && !grid.empty()) return;
    dims = n;
    // Boxes kept from the grid's earlier build keep their room (only the
    // count says what a box holds), so a rebuild allocates only new boxes.
    grid.resize(static_cast<std::size_t>(n[0]) * n[1] * n[2]);
    for (arrayutil::CONTAINER_TYPE& box : grid) {
        box.count = 0;
        if (box.items.size() < static_cast<std::size_t>(kBoxInitialCapacity)) box.items.resize(kBoxInitialCapacity);
    }
    const int m = std::max(margin, 0);
    const int top = std::max({n[0], n[1], n[2]});
    // All three rows take the length of the longest axis, so one length serves for indexing.
    // Dimensions 3, 4, 2 with margin 1 give rows of 6 entries, for u = 0..5, and a table of 18.
    const int length = 2 * m + top;
    fold.assign(static_cast<std::size_t>(3) * length, 0);
    for (int i = 0; i < 3; ++i)
        for (int u = 1 - m; u <= m + top; ++u) fold[i * length + (u - (1 - m))] = grid_fold_index(u, n[i]);
}

int grid_fold_index(int u, int n) {
    if (n < 1) return 1;
    int r = (u - 1) % n;
    // The remainder of a negative number is zero or negative in C++. For n = 4, u = 0 gives -1,
    // corrected to 3, hence box 4; u = 5 gives 0, hence box 1.
    if (r < 0) r += n;
    return r + 1;
}

int grid_fold_value(const GridFold& fold, const GridDims& dims, int axis, int u) {
    const int length = fold_row_length(fold);
    const int top = std::max({dims[0], dims[1], dims[2]});
    // The margin is not stored but recovered from the row length, which works only with the
    // dimensions the table was built for.
    const int m = (length - top) / 2;
    const int pos = u - (1 - m);
    // An index outside the table is folded directly, so a larger step than the margin still gets a
    // valid box. An axis outside 1..3 is taken as the nearest valid one.
    if (axis < 1 || axis > 3 || pos < 0 || pos >= length) return grid_fold_index(u, dims[std::clamp(axis, 1, 3) - 1]);
    return fold[(axis - 1) * length + pos];
}

// Not geometry::cell_fraction: a coordinate of exactly 1 stays on the far
// face, in the last box.  The box an atom is filed in decides the order in
// which the grid finds its neighbours, and the bond lists keep that order.
unit_cell::Vec3 cell_atom_position(const atom_basic::ATOM_TYPE& atom) {
    unit_cell::Vec3 p = atom_basic::atom_position(atom);
    // -0.25 becomes 0.75 and 1.25 becomes 0.25. Exactly 1 is kept, while 2 becomes 0.
    for (float& c : p)
        if (c < 0.0f || c > 1.0f) c -= std::floor(c);
    return p;
}

std::array<int, 3> grid_box_of_position(const unit_cell::Vec3& x, const GridDims& dims) {
    std::array<int, 3> b{1, 1, 1};
    for (int i = 0; i < 3; ++i) {
        float c = x[i];
        if (c < 0.0f || c > 1.0f) c -= std::floor(c);  // 1 stays 1, as in cell_atom_position
        const int n = std::max(dims[i], 1);
        // The truncated value of n * c + 1 is the 1-based box, with a single rounding by fma. For
        // n = 4, c = 0.5 gives box 3; c = 1 gives 5, which the clamp brings back to box 4.
        const int k = static_cast<int>(std::fma(static_cast<float>(n), c, 1.0f));
        b[i] = std::clamp(k, 1, n);
    }
    return b;
}

namespace {
void fill(const atom_basic::AtomList& cell_atoms, BoxGrid& grid, const GridDims& dims, const std::vector<int>* only) {
    // Boxes are emptied before the size check, so a grid that does not fit dims comes back empty
    // instead of keeping old atoms.
    for (arrayutil::CONTAINER_TYPE& box : grid) box.count = 0;
    if (grid.size() != static_cast<std::size_t>(dims[0]) * dims[1] * dims[2] || grid.empty()) return;
    for (int k = 0; k < static_cast<int>(cell_atoms.size()); ++k) {
        const atom_basic::ATOM_TYPE& a = cell_atoms[k];
        // A null pointer means no filter, whereas an empty list files nothing. The list is
        // searched for each cell atom, so long lists cost time.
        if (only && std::find(only->begin(), only->end(), a.source_atom) == only->end()) continue;
        const std::array<int, 3> b = grid_box_of_position(atom_basic::atom_position(a), dims);
        // Atoms are pushed by rising k, so the order within a box follows the cell-atom list, and
        // the walk visits them in that order.
        arrayutil::container_push(grid[(b[0] - 1) + dims[0] * ((b[1] - 1) + dims[1] * (b[2] - 1))], k);
    }
}
}  // namespace

void grid_fill_atoms(const atom_basic::AtomList& cell_atoms, BoxGrid& grid, const GridDims& dims) {
    fill(cell_atoms, grid, dims, nullptr);
}

void grid_fill_atom_subset(const atom_basic::AtomList& cell_atoms, BoxGrid& grid, const GridDims& dims,
                           const std::vector<int>& atom_numbers) {
    fill(cell_atoms, grid, dims, &atom_numbers);
}

GridView make_grid_view(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridDims& dims,
                        const unit_cell::CELL_TYPE& cell, float cutoff) {
    GridView v;
    // The view only points at the atoms and the grid; both must outlive it, and it must be made
    // again if the dimensions change.
    v.cell_atoms = &cell_atoms;
    v.grid = &grid;
    v.dims = dims;
    // Zero dimensions make the walk return at once, so a grid of the wrong size yields no
    // neighbours instead of an index outside the vector.
    if (grid.size() != static_cast<std::size_t>(dims[0]) * dims[1] * dims[2]) v.dims = {0, 0, 0};
    v.reach = grid_reach(cell, cutoff, dims);
    return v;
}

void print_cell_grid(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridDims& dims,
                     std::ostream& out) {
    if (grid.size() != static_cast<std::size_t>(dims[0]) * dims[1] * dims[2]) return;
    for (int ja = 1; ja <= dims[0]; ++ja)
        for (int jb = 1; jb <= dims[1]; ++jb)
            for (int jc = 1; jc <= dims[2]; ++jc) {
                // The listing runs with c fastest, but storage has a fastest, so the place is
                // computed for each box.
                const arrayutil::CONTAINER_TYPE& box = grid[(ja - 1) + dims[0] * ((jb - 1) + dims[1] * (jc - 1))];
                if (box.count <= 0) continue;
                out << "CELL=" << numfmt::edit_i(ja, 5) << numfmt::edit_i(jb, 5) << numfmt::edit_i(jc, 5)
                    << " AT=";
                for (int m = 0; m < box.count; ++m) out << numfmt::edit_i(box.items[m] + 1, 5);
                out << '\n';
                for (int m = 0; m < box.count; ++m) write_atom_line(cell_atoms[box.items[m]], box.items[m], out);
            }
}

void print_cell_grid_images(const atom_basic::AtomList& cell_atoms, const BoxGrid& grid, const GridFold& fold,
                            const GridDims& dims, std::ostream& out) {
    if (grid.size() != static_cast<std::size_t>(dims[0]) * dims[1] * dims[2] || grid.empty()) return;
    // Runs from 0 to n + 1 to include the margin. With 3 boxes, 0 folds to 3 and 4 folds to 1; on
    // an axis with a single box, that box is shown three times.
    for (int u = 0; u <= dims[0] + 1; ++u)
        for (int v = 0; v <= dims[1] + 1; ++v)
            for (int w = 0; w <= dims[2] + 1; ++w) {
                const int fu = grid_fold_value(fold, dims, 1, u), fv = grid_fold_value(fold, dims, 2, v),
                          fw = grid_fold_value(fold, dims, 3, w);
                const arrayutil::CONTAINER_TYPE& box = grid[(fu - 1) + dims[0] * ((fv - 1) + dims[1] * (fw - 1))];
                if (box.count <= 0) continue;
                out << "CELL=" << numfmt::edit_i(u, 5) << numfmt::edit_i(v, 5) << numfmt::edit_i(w, 5) << " => "
                    << numfmt::edit_i(fu, 5) << numfmt::edit_i(fv, 5) << numfmt::edit_i(fw, 5) << '\n';
                for (int m = 0; m < box.count; ++m) write_atom_line(cell_atoms[box.items[m]], box.items[m], out);
            }
}

}  // namespace connect_mod
