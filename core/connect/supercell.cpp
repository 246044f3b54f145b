/*
 * Builds the contents of a unit cell from the input atoms and the symmetry operators, then copies
 * them into the neighbouring cells of a block. The site search is what keeps an atom on a symmetry
 * element from being listed more than once. The output grows in stages, input atoms, symmetry
 * copies, translated copies, and each stage reads entries written by the one before.
 */
#include "core/connect/supercell.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/geometry.hpp"

namespace connect_mod {

namespace {

// Into [0, 1) by whole cells, also for positions far outside the cell.
void wrap_into_cell(atom_basic::ATOM_TYPE& a) {
    for (float* c : {&a.x, &a.y, &a.z}) *c = geometry::cell_fraction(*c);
}

}  // namespace

int find_atom_at_site(const atom_basic::ATOM_TYPE& atom, const atom_basic::AtomList& list, int count,
                      const unit_cell::CELL_TYPE& cell) {
    count = std::min(count, static_cast<int>(list.size()));
    for (int i = 1; i <= count; ++i) {
        const atom_basic::ATOM_TYPE& b = list[static_cast<std::size_t>(i - 1)];
        if (b.source_atom != atom.source_atom) continue;
        const unit_cell::Vec3 d{b.x - atom.x, b.y - atom.y, b.z - atom.z};
        // The metric matrix turns a fractional difference into a squared length, compared with 0.3
        // squared. In a cubic cell of 10 A, a shift of 0.02 along one axis gives 0.04 and matches,
        // while 0.04 gives 0.16 and does not.
        const unit_cell::Vec3 gd = unit_cell::mat_vec(cell.metric, d);
        if (d[0] * gd[0] + d[1] * gd[1] + d[2] * gd[2] < 0.09f) return i;
    }
    return 0;
}

void build_supercell_atoms(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell,
                           const spginfom::SPACEG_TYPE& group, const std::array<int, 3>& cells,
                           atom_basic::AtomList& out) {
    // Cleared before the input is read, so out must not be the same list as atoms.
    out.clear();
    const int n = static_cast<int>(atoms.size());
    if (n == 0) return;
    std::array<int, 3> lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
        const int m = std::max(cells[k], 1);
        hi[k] = m / 2;
        // For m = 3 the range is -1 .. 1, for m = 4 it is -1 .. 2; it always contains 0, the
        // original cell.
        lo[k] = m % 2 ? -(m / 2) : 1 - m / 2;
    }
    for (int i = 0; i < n; ++i) {
        atom_basic::ATOM_TYPE a = atoms[i];
        wrap_into_cell(a);
        a.source_atom = i + 1;
        a.symop = atom_basic::symop_ref{};
        out.push_back(a);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 2; j <= group.n_operators; ++j) {
            const spginfom::symmetry_operator& op = group.operators[j - 1];
            // out[i] is still input atom i, since copies are only appended; it supplies
            // source_atom, while the position comes from the unwrapped input.
            atom_basic::ATOM_TYPE c = out[i];
            atom_basic::atom_set_position(c, spginfom::apply_symop_to_point(atom_basic::atom_position(atoms[i]), op));
            wrap_into_cell(c);
            c.symop.op_number = j;
            if (find_atom_at_site(c, out, static_cast<int>(out.size()), cell) == 0) out.push_back(c);
        }
    // Fixed before the loop, which appends to the same list; otherwise translated copies would be
    // translated again.
    const std::size_t g = out.size();
    for (int a1 = lo[0]; a1 <= hi[0]; ++a1)
        for (int a2 = lo[1]; a2 <= hi[1]; ++a2)
            for (int a3 = lo[2]; a3 <= hi[2]; ++a3) {
                if (a1 == 0 && a2 == 0 && a3 == 0) continue;
                for (std::size_t k = 0; k < g; ++k) {
                    atom_basic::ATOM_TYPE c = out[k];
                    c.x += static_cast<float>(a1);
                    c.y += static_cast<float>(a2);
                    c.z += static_cast<float>(a3);
                    c.symop.lattice_shift = {a1, a2, a3};
                    out.push_back(c);
                }
            }
}

}  // namespace connect_mod
