/*
 * Handles atoms that are symmetry images of other atoms: numbering, lookup, neighbour search,
 * bonds across symmetry, and site constraints. An image is identified by source_atom, the 1-based
 * number of its parent, together with symop, the operator number and whole-cell shift that made
 * it. Lookups and bond building compare these two, so a list needs its parent numbers set, as
 * number_atoms_as_parents does, before it is used with them. Positions are fractional and
 * distances go through the metric tensor, except where atoms are turned into Cartesian coordinates
 * to test for bonds.
 */
#include "core/structure/symmetry_images.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/connect/bond_edit.hpp"
#include "core/connect/bonds.hpp"
#include "core/crystal/geometry.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_lists.hpp"

namespace atomlist {

namespace {

using atom_basic::atom_position;
using spginfom::apply_symop_to_point;

using unit_cell::metric_square;
using unit_cell::sub;

// Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1; the scan of neighbouring cells
// makes either choice of cell good enough.
int nint(float v) { return static_cast<int>(std::lround(v)); }

symop_ref ref_of(int k, int a, int b, int c) {
    symop_ref r;
    r.op_number = k;
    r.lattice_shift = {a, b, c};
    return r;
}

// A default-constructed reference stands for the identity without a shift, the same value that
// number_atoms_as_parents gives to parents.
bool is_identity(const symop_ref& r) { return atom_basic::same_symop_a(r, symop_ref{}); }

// The images of x (the operator-k image of a position) in the 27 cells
// around the one that brings it nearest to `target`: visit(ref, image) for
// each, the cell shifts running from -1 to 1, the last fastest.
template <class Visit>
void images_around_nearest_cell(int k, const Vec3& x, const Vec3& target, Visit visit) {
    // For a target at 0.9 and x at 0.1 the difference 0.8 rounds to 1, so shifts 0, 1 and 2 are
    // visited and 1.1 is the closest image. Rounding works axis by axis, and in an oblique cell
    // the nearest image can lie in an adjacent cell, hence the 27.
    const std::array<int, 3> t0{nint(target[0] - x[0]), nint(target[1] - x[1]), nint(target[2] - x[2])};
    for (int u = -1; u <= 1; ++u)
        for (int v = -1; v <= 1; ++v)
            for (int w = -1; w <= 1; ++w) {
                // The reference holds the total shift, not the offset from the central cell, so
                // operator and reference alone reproduce the image.
                const symop_ref r = ref_of(k, t0[0] + u, t0[1] + v, t0[2] + w);
                visit(r, Vec3{x[0] + float(r.lattice_shift[0]), x[1] + float(r.lattice_shift[1]),
                              x[2] + float(r.lattice_shift[2])});
            }
}

}  // namespace

// ------------------------------------------------------------ PARENT NUMBERS
void number_atoms_as_parents(AtomList& atoms) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // Earlier parent numbers and operators are overwritten, which makes each atom its own
        // parent in its present position.
        atoms[i].source_atom = int(i) + 1;
        atoms[i].symop = symop_ref{};
    }
}

int copy_structure(const AtomList& atoms, const BondList& bonds, AtomList& atoms_copy, BondList& bonds_copy) {
    // The copies must be other objects than the sources, because they are emptied before anything
    // is read.
    atoms_copy.clear();
    bonds_copy.clear();
    atoms_assign(atoms_copy, atoms);
    connect_mod::bonds_assign(bonds_copy, bonds);
    // Only the parent number is renewed here; the operator reference stays as copied, unlike in
    // number_atoms_as_parents.
    for (std::size_t i = 0; i < atoms_copy.size(); ++i) atoms_copy[i].source_atom = int(i) + 1;
    return int(atoms_copy.size());
}

// Matches by parent and reference alone, without looking at coordinates, and returns a 1-based
// number or 0 when there is none.
int find_image_of_parent(const AtomList& atoms, int parent, const symop_ref& ref) {
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].source_atom == parent && atom_basic::same_symop_a(atoms[i].symop, ref)) return int(i) + 1;
    return 0;
}

int find_equivalent_atom(const AtomList& atoms, const Vec3& position, int parent, const symop_ref& ref,
                         const Mat3& metric) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const ATOM_TYPE& a = atoms[i];
        if (a.source_atom != parent) continue;
        // An equal reference settles the match whatever the distance.
        if (atom_basic::same_symop_a(a.symop, ref)) return int(i) + 1;
        // An atom on a special position is carried onto itself by several operators, so a
        // different reference can mean the same place. For those, with a site fraction below 1,
        // lying closer than 0.6 (0.36 squared) counts as the same atom.
        if (a.doc_factor < 1.0f && metric_square(sub(atom_position(a), position), metric) < 0.36f) return int(i) + 1;
    }
    return 0;
}

// One image of one listed parent is enough; an empty parent list gives false.
bool has_image_of_parents(const AtomList& atoms, const symop_ref& ref, const std::vector<int>& parents) {
    for (int p : parents)
        for (const ATOM_TYPE& a : atoms)
            if (atom_basic::same_symop_a(a.symop, ref) && a.source_atom == p) return true;
    return false;
}

void translation_range(const AtomList& atoms, std::array<int, 3>& lowest, std::array<int, 3>& highest) {
    if (atoms.empty()) {
        lowest = highest = {0, 0, 0};
        return;
    }
    // Starting from the first atom and not from zero matters when all atoms are shifted: cells 2
    // and 3 give the range 2 to 3, not 0 to 3.
    lowest = highest = atoms.front().symop.lattice_shift;
    for (const ATOM_TYPE& a : atoms)
        for (int i = 0; i < 3; ++i) {
            lowest[std::size_t(i)] = std::min(lowest[std::size_t(i)], a.symop.lattice_shift[std::size_t(i)]);
            highest[std::size_t(i)] = std::max(highest[std::size_t(i)], a.symop.lattice_shift[std::size_t(i)]);
        }
}

void rotate_aniso_by_symop(AtomList& atoms, const spginfom::SPACEG_TYPE& group) {
    for (ATOM_TYPE& a : atoms) {
        // Atoms whose first coefficient is not above zero are left as they are, as are those with
        // an operator number outside the group below.
        if (!(a.beta[0] > 0.0f)) continue;
        const int k = a.symop.op_number;
        if (k < 1 || k > group.n_operators) continue;
        const auto& op = group.operators[std::size_t(k - 1)];
        const numutil::Matrix<float> u = atom_basic::atom_aniso_matrix(a);
        numutil::Matrix<float> out(3, 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float s = 0.0f;
                // This is the product R U R-transposed with the rotation part of the operator. The
                // result goes to a separate matrix because each element needs the unrotated
                // tensor. The atom keeps its operator reference, so a second call would rotate it
                // again.
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q) s += float(op.r(i, p)) * u(p, q) * float(op.r(j, q));
                out(i, j) = s;
            }
        atom_basic::atom_set_aniso_matrix(a, out);
    }
}

// ------------------------------------------------------------ NEIGHBOURS OVER IMAGES
int symmetry_neighbours(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                        int c, float limit, int mode, SymmetryNeighbours* out, const AtomList* grouping) {
    // Hits are gathered here and reach `out` only after sorting; `out` is emptied first, so a bad
    // centre number leaves it empty.
    SymmetryNeighbours found;
    const int n = int(atoms.size());
    if (out) *out = SymmetryNeighbours{};
    if (c < 1 || c > n) return 0;
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    const Vec3 rc = atom_position(atoms[std::size_t(c - 1)]);
    auto add = [&](int j, float d, const symop_ref& r) {
        found.atoms.push_back(j);
        found.distances.push_back(d);
        found.refs.push_back(r);
    };
    // The grouping list replaces the atoms' own parent numbers only when it has the same length;
    // otherwise it is ignored without notice.
    const AtomList& parents = (grouping && int(grouping->size()) == n) ? *grouping : atoms;
    auto parent = [&](int j) { return parents[std::size_t(j - 1)].source_atom; };

    // Images of atom j within the 27 cells around the one nearest the centre;
    // skip decides which qualifying images are left out.
    auto around_nearest_cell = [&](int j, auto skip) {
        for (int k = 1; k <= group.n_operators; ++k) {
            const Vec3 i =
                apply_symop_to_point(atom_position(atoms[std::size_t(j - 1)]), group.operators[std::size_t(k - 1)]);
            images_around_nearest_cell(k, i, rc, [&](const symop_ref& r, const Vec3& p) {
                // The scan covers the 27 cells and no more, so raising the limit does not reach
                // images beyond them.
                const float d = geometry::dist_metric(rc, p, g);
                if (d <= limit && !skip(r, d)) add(j, d, r);
            });
        }
    };

    if (mode == kAllImages) {
        // Only the centre itself is left out. An atom on a special position is added once for each
        // operator and shift that puts it within the limit.
        for (int j = 1; j <= n; ++j)
            around_nearest_cell(j, [&](const symop_ref& r, float) { return j == c && is_identity(r); });
    } else if (mode == kNearestImage) {
        // Gives at most one entry per atom. The shifts run from -2 to 2 around the operator's own
        // image and not around the nearest cell, so 125 cells are tried for each operator. The
        // centre can appear here through its own images.
        for (int j = 1; j <= n; ++j) {
            bool any = false;
            float best = 0.0f;
            symop_ref best_ref;
            for (int k = 1; k <= group.n_operators; ++k) {
                const Vec3 i =
                    apply_symop_to_point(atom_position(atoms[std::size_t(j - 1)]), group.operators[std::size_t(k - 1)]);
                for (int u = -2; u <= 2; ++u)
                    for (int v = -2; v <= 2; ++v)
                        for (int w = -2; w <= 2; ++w) {
                            const symop_ref r = ref_of(k, u, v, w);
                            if (j == c && is_identity(r)) continue;
                            const float d = geometry::dist_metric(rc, {i[0] + float(u), i[1] + float(v), i[2] + float(w)}, g);
                            if (d > limit) continue;
                            // Strict comparison keeps the first operator and shift among equally
                            // distant images.
                            if (!any || d < best) {
                                any = true;
                                best = d;
                                best_ref = r;
                            }
                        }
            }
            if (any) add(j, best, best_ref);
        }
    } else if (mode == kOnePerParent) {
        for (int j = 1; j <= n; ++j) {
            bool repeated = false;
            // With parents 1, 2, 1 the third atom is skipped, because the images of the first
            // already stand for that parent.
            for (int e = 1; e < j && !repeated; ++e) repeated = parent(e) == parent(j);
            if (j > 1 && repeated) continue;
            // Images of the centre's own parent that fall on the centre are dropped by distance
            // and not by reference, since the centre may itself be an image or sit on a special
            // position.
            around_nearest_cell(j, [&](const symop_ref&, float d) { return parent(j) == parent(c) && d <= 0.001f; });
        }
    }

    const int count = int(found.atoms.size());
    if (out && count > 0) {
        std::vector<int> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        // Sorting an index keeps the three parallel lists in step, and the stable sort leaves
        // equal distances in the order they were found.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return found.distances[std::size_t(a)] < found.distances[std::size_t(b)]; });
        for (int k : order) {
            out->atoms.push_back(found.atoms[std::size_t(k)]);
            out->distances.push_back(found.distances[std::size_t(k)]);
            out->refs.push_back(found.refs[std::size_t(k)]);
        }
    }
    // The count is returned even without `out`, so a caller can just count neighbours.
    return count;
}

void bonds_between_images(const AtomList& expanded, const BondList& source, BondList& out,
                          const spginfom::SPACEG_TYPE& group) {
    const int m = int(expanded.size());
    if (m == 0 || source.empty()) return;
    // An upper bound on the result: 10 bonds and 8 operators allow 10 x 8 x 27 = 2160. Reaching it
    // ends the work with the bonds found so far.
    const std::size_t room = source.size() * std::size_t(std::max(group.n_operators, 0)) * 27;
    out.clear();
    for (const BOND_TYPE& s : source) {
        // The ends of a source bond are parent numbers, so they are compared with source_atom and
        // not with positions in `expanded`.
        auto member = [&](int a) {
            const int p = expanded[std::size_t(a - 1)].source_atom;
            return p == s.atom1 || p == s.atom2;
        };
        for (int k = 1; k < m; ++k) {
            if (!member(k)) continue;
            for (int l = k + 1; l <= m; ++l) {
                // Both atoms must come from the same operator and shift, so a bond is repeated
                // inside an image but not drawn between two images. If atoms 1 and 2 are parents
                // and 3 and 4 their images, the bond 1-2 also yields 3-4.
                if (!member(l) ||
                    !atom_basic::same_symop_a(expanded[std::size_t(k - 1)].symop, expanded[std::size_t(l - 1)].symop))
                    continue;
                if (out.size() >= room) return;
                out.push_back(BOND_TYPE{k, l, s.length, 0.3f, s.kind});
            }
        }
    }
}

// ------------------------------------------------------------ BOND PARTNERS ACROSS SYMMETRY
void add_symmetry_bond_partners(const AtomList& asu, const unit_cell::CELL_TYPE& cell,
                                const spginfom::SPACEG_TYPE& group, AtomList& b, BondList& bonds, bool use_radii) {
    // w is the size of `b` before anything is added. The list stays unchanged during the search,
    // so its numbers hold and new images count from w + 1.
    const int n = int(asu.size()), w = int(b.size());
    if (n == 0 || w == 0 || group.n_operators < 1) return;
    const Mat3& m = cell.orth;
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    std::vector<int> za(static_cast<std::size_t>(n)), zb(static_cast<std::size_t>(w));
    for (int i = 0; i < n; ++i) za[std::size_t(i)] = atom_basic::atom_element_number(asu[std::size_t(i)]);
    for (int j = 0; j < w; ++j) zb[std::size_t(j)] = atom_basic::atom_element_number(b[std::size_t(j)]);
    AtomList cart;
    // A Cartesian copy of `b`, so that distances to it are plain sums of squares and its atoms can
    // go to bond_between.
    atoms_copy(b, cart, m);
    AtomList t;   // new images
    BondList s;   // new bonds

    for (int i = 1; i <= n; ++i) {
        // Atoms with element number 0 take no part, here as sources of images and below as bonding
        // atoms.
        if (za[std::size_t(i - 1)] == 0) continue;
        for (int k = 1; k <= group.n_operators; ++k) {
            const Vec3 x =
                apply_symop_to_point(atom_position(asu[std::size_t(i - 1)]), group.operators[std::size_t(k - 1)]);
            for (int j = 1; j <= w; ++j) {
                if (zb[std::size_t(j - 1)] == 0) continue;
                const Vec3 xj = atom_position(b[std::size_t(j - 1)]);
                // The cells are centred on atom j, so partners are found even when `b` reaches far
                // from the asymmetric unit.
                images_around_nearest_cell(k, x, xj, [&](const symop_ref& ref, const Vec3& y) {
                    const Vec3 yc = unit_cell::mat_vec(m, y);
                    bool known = false;
                    // An image counts as present when an atom of `b` has the same parent and
                    // either the same reference or a place within 0.6 of it. It is then skipped
                    // altogether, so bonds among the atoms already in `b` are not made here.
                    for (int e = 0; e < w && !known; ++e) {
                        const ATOM_TYPE& a = b[std::size_t(e)];
                        if (a.source_atom != i) continue;
                        known = atom_basic::same_symop_a(a.symop, ref) || [&] {
                            const Vec3 d = sub(atom_position(cart[std::size_t(e)]), yc);
                            return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.36f;
                        }();
                    }
                    if (known) return;
                    // Looks for the same image among those found earlier, so two atoms bonded to
                    // it share one number. With w = 10 the first new image is number 11.
                    int number = 0;
                    for (std::size_t l = 0; l < t.size() && number == 0; ++l)
                        if (t[l].source_atom == i && metric_square(sub(atom_position(t[l]), y), g) < 0.36f)
                            number = w + int(l) + 1;
                    // Another operator has already led to this image and this bond, as happens on
                    // special positions.
                    if (number != 0 && connect_mod::find_bond(s, j, number) != 0) return;
                    ATOM_TYPE candidate = asu[std::size_t(i - 1)];
                    atom_basic::atom_set_position(candidate, yc);
                    // For a new image this number is provisional: it becomes real only when the
                    // bond test passes and the atom is stored below.
                    const int image_number = number != 0 ? number : w + int(t.size()) + 1;
                    const BOND_TYPE bond =
                        bond_between(j, image_number, cart[std::size_t(j - 1)], candidate, zb[std::size_t(j - 1)],
                                     za[std::size_t(i - 1)], 0.0f, 0.0f, use_radii);
                    // A zero first atom marks that the pair is not bonded; the image is then
                    // dropped without being stored.
                    if (bond.atom1 == 0) return;
                    s.push_back(BOND_TYPE{j, image_number, bond.length, 0.3f, 1});
                    if (number == 0) {
                        ATOM_TYPE added = asu[std::size_t(i - 1)];
                        // The stored atom takes the fractional position, as the atoms of `b` do,
                        // while the candidate above was Cartesian for the bond test.
                        atom_basic::atom_set_position(added, y);
                        added.source_atom = i;
                        added.symop = ref;
                        t.push_back(added);
                    }
                });
            }
        }
    }
    // Images are stored only together with a bond, so no bonds also means no new atoms.
    if (s.empty()) return;
    // The images must follow the original w atoms directly and in the order found, because the new
    // bonds already carry their final numbers.
    b.insert(b.end(), t.begin(), t.end());
    connect_mod::bonds_append(bonds, s);
}

// ------------------------------------------------------------ IMAGE OF AN ATOM SET
void atoms_append_image(AtomList& atoms, BondList& bonds, int o, const spginfom::symmetry_operator& op,
                        const std::array<int, 3>& lattice, const std::vector<int>* selection) {
    // Taken before the list grows: it checks the selection and later serves as the offset for the
    // new bonds.
    const int n0 = int(atoms.size());
    AtomList work;
    BondList work_bonds;
    if (selection) {
        std::vector<int> chosen;
        // Numbers outside the list are dropped; repeated ones are kept and give repeated atoms.
        for (int k : *selection)
            if (k >= 1 && k <= n0) chosen.push_back(k);
        for (int k : chosen) work.push_back(atoms[std::size_t(k - 1)]);
        int m = 0;
        if (!bonds.empty()) connect_mod::subset_bond_list(bonds, chosen, work_bonds, m);
    } else {
        // Working on a copy leaves the originals in place and avoids inserting a vector into
        // itself.
        work = atoms;
        work_bonds = bonds;
    }
    for (ATOM_TYPE& a : work) {
        const Vec3 r = apply_symop_to_point(atom_position(a), op);
        atom_basic::atom_set_position(a,
                                      {r[0] + float(lattice[0]), r[1] + float(lattice[1]), r[2] + float(lattice[2])});
        // The new reference replaces the old one and is not combined with it, so it describes the
        // way from the parent only if the atoms started from the identity. `o` is just recorded,
        // so the caller must pass the number that belongs to `op`.
        a.symop = ref_of(o, lattice[0], lattice[1], lattice[2]);
    }
    atoms.insert(atoms.end(), work.begin(), work.end());
    // Bonds of the copy count from 1, so they are shifted by the old size: with 10 atoms before,
    // 1-2 becomes 11-12.
    if (!work_bonds.empty()) connect_mod::bonds_append(bonds, work_bonds, n0);
}

speclib::site_constraints atom_site_constraints(const ATOM_TYPE& atom, const spginfom::SPACEG_TYPE& group,
                                                const unit_cell::CELL_TYPE& cell, int first) {
    const int system = spginfom::crystal_system_of_group(group, unit_cell::cell_get_parameters(cell));
    const Mat3 g = unit_cell::cell_metric_tensor(cell);
    speclib::Position in{}, out{};
    in[0] = atom.x;
    in[1] = atom.y;
    in[2] = atom.z;
    speclib::site_constraints record;
    speclib::site_symmetry(in, out, record, group, system, g, 2, nullptr, &atom.label);
    // In a polar group the origin can slide along the polar axes. Marking those coordinates of the
    // first atom with -1 overrides the code from its site symmetry; other atoms keep their codes.
    if (first == 1 && spginfom::spaceg_is_polar(group))
        for (int axis = 1; axis <= 3; ++axis)
            if (spginfom::spaceg_is_polar_axis(group, axis)) record.codes[std::size_t(axis - 1)] = -1;
    return record;
}

}  // namespace atomlist
