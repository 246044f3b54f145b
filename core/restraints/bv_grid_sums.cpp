/*
 * Walks the box grid around an atom's identity image and turns the neighbours it meets into
 * occupancy factors, bond-valence sums, coordination counts and bond records. Each walk hands a
 * callback the cell-atom index, the position and the cell translation of an image, and the
 * callback filters by type code or by the window of the species pair. The occupancy routines write
 * doc_factor into the atoms and atom_bond_valence_sum reads it back, so a correction has to run
 * before that sum. The cell atoms and the filled grid must exist before a walk. The last functions
 * size a bond list and print it as a table.
 */
#include "core/restraints/bv_grid_sums.hpp"

#include <cmath>
#include <ostream>

#include "core/crystal/geometry.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

namespace bond_valence {

namespace {

using unit_cell::Vec3;

using atom_basic::atom_position;

// The cutoff has to reach the largest distance the callback accepts, because an image that the
// walk does not visit cannot be counted. The callbacks still test each distance themselves.
connect_mod::GridView view_of(const GridAtoms& g, float cutoff) {
    return connect_mod::make_grid_view(g.cell_atoms, g.grid, g.dims, g.cell, cutoff);
}

// The central position of atom p (1-based): its identity image in the cell.
bool central_position(const GridAtoms& g, int p, const AtomList& atoms, Vec3& centre) {
    // Both lists are checked, since the cell atoms may be shorter than the atoms, for instance
    // while they have not been built.
    if (p < 1 || p > static_cast<int>(atoms.size()) || p > static_cast<int>(g.cell_atoms.size())) return false;
    centre = connect_mod::cell_atom_position(g.cell_atoms[p - 1]);
    return true;
}

// Pair cell (neighbour species m, central species f), both 1-based; null
// when either lies outside the matrix.
const BOND_VALENCE_T* pair_of(const PairMatrix& pairs, int m, int f) {
    // A matrix that is not square has order 0, so each lookup then gives null and the callers skip
    // the neighbour.
    const int n = pair_matrix_order(pairs);
    if (m < 1 || f < 1 || m > n || f > n) return nullptr;
    return &pair_cell(pairs, n, m - 1, f - 1);
}

// Occupancy and doc_factor are read from this parent and not from the image's own copy, so a
// correction takes effect without expanding the cell atoms again. Null means the image's atom
// number lies outside the atoms, and the callers skip such an image.
const atom_basic::ATOM_TYPE* parent_of(const atom_basic::ATOM_TYPE& image, const AtomList& atoms) {
    const int q = image.source_atom;
    return q >= 1 && q <= static_cast<int>(atoms.size()) ? &atoms[q - 1] : nullptr;
}

// A distance equal to r0 gives a valence of 1. With r0 1.90 and b 0.37, d = 2.27 gives exp(-1) =
// 0.37. A record without a positive b contributes 0, which also keeps the division defined.
float bond_valence(const BOND_VALENCE_T& c, float d) { return c.b > 0.0f ? std::exp((c.r0 - d) / c.b) : 0.0f; }

// Walk of one atom's occupancy correction: contributions r - d of every
// same-type image closer than r, from the atom's own number on.
void occupancy_walk(const GridAtoms& g, AtomList& atoms, float r, int i) {
    Vec3 centre;
    if (!central_position(g, i, atoms, centre)) return;
    const int code = atoms[i - 1].type_code;
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(g.cell);
    connect_mod::grid_neighbour_walk(view_of(g, r), centre, [&](int k, const Vec3& x, const Vec3&) {
        const atom_basic::ATOM_TYPE& c = g.cell_atoms[k];
        const int q = c.source_atom;
        // In a run over all atoms a pair is taken from its lower number, so images of lower atoms
        // are left out here and the contribution is credited to both below. Index i - 1 is the
        // central atom itself.
        if (c.type_code != code || q < i || k == i - 1 || q > static_cast<int>(atoms.size())) return;
        const float d = geometry::dist_metric(centre, x, metric);
        // Only positive contributions pass, so a factor that starts at 1 never falls below 1 and
        // its inverse is finite. With r = 1, a single image at 0.4 gives 1.6, which is later
        // inverted to 0.625.
        if (d >= r) return;
        atoms[i - 1].doc_factor += r - d;
        // A symmetry image of the atom itself has already been credited above. Without this test
        // it would count twice.
        if (q != i) atoms[q - 1].doc_factor += r - d;
    });
}

}  // namespace

void dynamical_occupancy_correction(const GridAtoms& g, AtomList& atoms, float r) {
    // All factors are reset before the first walk, because a walk also adds to atoms with higher
    // numbers.
    for (atom_basic::ATOM_TYPE& a : atoms) a.doc_factor = 1.0f;
    for (int i = 1; i <= static_cast<int>(atoms.size()); ++i) occupancy_walk(g, atoms, r, i);
    // The inversion waits until the last walk is done, as later walks cannot add to a factor that
    // is already inverted.
    for (atom_basic::ATOM_TYPE& a : atoms) a.doc_factor = 1.0f / a.doc_factor;
}

void dynamical_occupancy_factor(const GridAtoms& g, AtomList& atoms, float r, const std::vector<int>& numbers) {
    const int n = static_cast<int>(atoms.size());
    for (int w : numbers)
        if (w >= 1 && w <= n) atoms[w - 1].doc_factor = 1.0f;
    for (int w : numbers)
        if (w >= 1 && w <= n) occupancy_walk(g, atoms, r, w);
    // The inverses are collected before any is stored, so an atom listed twice receives the same
    // value both times instead of being inverted back. Numbers out of range hold a 0 to keep the
    // two lists aligned and are never written.
    std::vector<float> inverted;
    for (int w : numbers) inverted.push_back(w >= 1 && w <= n ? 1.0f / atoms[w - 1].doc_factor : 0.0f);
    for (std::size_t k = 0; k < numbers.size(); ++k)
        if (numbers[k] >= 1 && numbers[k] <= n) atoms[numbers[k] - 1].doc_factor = inverted[k];
}

// Works without the grid, so it can confirm what the walks stored. It rebuilds the sums in a local
// array from the images of each atom i and the nearest lattice distance to each atom j of the same
// type code, then inverts them only for the comparison. Nothing is printed when the factors agree.
void check_occupancy_factors(const AtomList& atoms, const spginfom::SPACEG_TYPE& group,
                             const unit_cell::CELL_TYPE& cell, std::ostream& out) {
    // The comparison has meaning only for factors that were computed with this same radius.
    constexpr float r = 1.0f;
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(cell);
    std::vector<float> f(atoms.size(), 1.0f);
    const int n = static_cast<int>(atoms.size());
    for (int i = 0; i < n; ++i) {
        const Vec3 xi = atom_position(atoms[i]);
        const std::vector<Vec3> images = geometry::symmetry_image_scan(xi, group);
        for (int j = i; j < n; ++j) {
            if (atoms[j].type_code != atoms[i].type_code) continue;
            for (std::size_t s = 0; s < images.size(); ++s) {
                // The first image is taken as the atom itself, which must not count as its own
                // neighbour.
                if (j == i && s == 0) continue;
                const float d = geometry::nearest_image_distance(atom_position(atoms[j]), images[s], metric).distance;
                if (d >= r) continue;
                f[i] += r - d;
                if (j != i) f[j] += r - d;
            }
        }
    }
    bool differ = false;
    // A computed 0.625 against a stored 0.63 passes. One atom beyond the tolerance is enough to
    // list them all.
    for (int i = 0; i < n; ++i) differ = differ || std::fabs(1.0f / f[i] - atoms[i].doc_factor) > 0.01f;
    if (!differ) return;
    out << " OCC are different\n";
    for (int i = 0; i < n; ++i)
        out << " OCC." << textutil::trim_right(atoms[i].label) << ' ' << numfmt::real_text(1.0f / f[i]) << ' '
            << numfmt::real_text(atoms[i].doc_factor) << '\n';
}

float atom_bond_valence_sum(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs) {
    Vec3 centre;
    if (!central_position(g, p, atoms, centre)) return 0.0f;
    const int f = atom_basic::atom_z(atoms[p - 1]);
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(g.cell);
    float s = 0.0f;
    // One walk with the largest rmax of the matrix serves all species; the window of each pair
    // then decides inside the callback.
    connect_mod::grid_neighbour_walk(view_of(g, bond_valence_max(pairs)), centre, [&](int k, const Vec3& x, const Vec3&) {
        if (k == p - 1) return;
        const atom_basic::ATOM_TYPE& c = g.cell_atoms[k];
        const BOND_VALENCE_T* cell = pair_of(pairs, atom_basic::atom_z(c), f);
        const atom_basic::ATOM_TYPE* parent = parent_of(c, atoms);
        if (!cell || !parent) return;
        const float d = geometry::dist_metric(centre, x, metric);
        // A pair closed with rmin 1 and rmax 0 fails this test at every distance.
        if (cell->rmin <= d && d <= cell->rmax) s += bond_valence(*cell, d) * parent->doc_factor * parent->occupancy;
    });
    return s;
}

// Counts whole images: occupancy plays no part, and close images are not merged as they are in the
// bond listing. Two half-occupied positions 0.3 A apart therefore count as two when both lie in
// the window.
int atom_coordination_number(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs) {
    Vec3 centre;
    if (!central_position(g, p, atoms, centre)) return 0;
    const int f = atom_basic::atom_z(atoms[p - 1]);
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(g.cell);
    int count = 0;
    connect_mod::grid_neighbour_walk(view_of(g, bond_valence_max(pairs)), centre, [&](int k, const Vec3& x, const Vec3&) {
        if (k == p - 1) return;
        const BOND_VALENCE_T* cell = pair_of(pairs, atom_basic::atom_z(g.cell_atoms[k]), f);
        if (!cell) return;
        const float d = geometry::dist_metric(centre, x, metric);
        if (cell->rmin < d && d < cell->rmax) ++count;
    });
    return count;
}

void atom_bonds_with_valence(const GridAtoms& g, int p, const AtomList& atoms, const PairMatrix& pairs,
                             BondListing& list, float& sum) {
    Vec3 centre;
    if (!central_position(g, p, atoms, centre)) return;
    const atom_basic::ATOM_TYPE& central = g.cell_atoms[p - 1];
    const int f = atom_basic::atom_z(atoms[p - 1]);
    const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(g.cell);
    // These two run parallel to found, entry j describing record j, so the three must be extended
    // together.
    std::vector<int> species;
    std::vector<Vec3> positions;
    species.reserve(list.size());
    positions.reserve(list.size());
    BondListing found;
    found.reserve(list.size());
    sum = 0.0f;
    connect_mod::grid_neighbour_walk(view_of(g, bond_valence_max(pairs)), centre, [&](int k, const Vec3& x, const Vec3& t) {
        if (k == p - 1) return;
        const atom_basic::ATOM_TYPE& c = g.cell_atoms[k];
        const int m = atom_basic::atom_z(c);
        const BOND_VALENCE_T* cell = pair_of(pairs, m, f);
        const atom_basic::ATOM_TYPE* parent = parent_of(c, atoms);
        if (!cell || !parent) return;
        const float d = geometry::dist_metric(centre, x, metric);
        // Written as a negation so that a distance that is not a number is rejected as well.
        if (!(cell->rmin < d && d < cell->rmax)) return;
        // The image met first in walk order keeps the record, not the nearest one, and a merged
        // image adds nothing to the sum. The test compares species and not atom numbers, so
        // different atoms of one species can merge, while two species sharing a site both stay
        // listed.
        for (std::size_t j = 0; j < found.size(); ++j)
            if (species[j] == m && geometry::dist_metric(positions[j], x, metric) <= 0.5f) {
                ++found[j].merged;
                return;
            }
        bond_listing_record r;
        r.distance = d;
        r.central_atom = p;
        r.neighbour_atom = c.source_atom;
        r.central_position = atom_position(central);
        r.central_ref = central.symop;
        r.neighbour_position = x;
        r.neighbour_ref.op_number = c.symop.op_number;
        // The image's own shift and the walk's translation add up to the shift from the parent
        // atom. A stored shift of -1 with a translation of 1 gives 0. The rounding brings the
        // float sum back to a whole number.
        for (int a = 0; a < 3; ++a)
            r.neighbour_ref.lattice_shift[a] =
                static_cast<int>(std::lround(static_cast<float>(c.symop.lattice_shift[a]) + t[a]));
        // doc_factor is left out here, so this sum and atom_bond_valence_sum can differ, as they
        // also can through merging.
        r.valence = bond_valence(*cell, d) * parent->occupancy;
        species.push_back(m);
        positions.push_back(x);
        sum += r.valence;
        found.push_back(r);
    });
    list = std::move(found);
}

void alloc_bond_entries(BondListing& list, int n) {
    if (n < 0 || static_cast<int>(list.size()) == n) return;
    list.assign(static_cast<std::size_t>(n), bond_listing_record{});
}

// With keep, surviving records stay and added ones are default records. Without keep, a list that
// already has n records is left as it is, old contents included. A negative n empties the list
// here, whereas alloc_bond_entries ignores it.
void bond_entries_resize(BondListing& list, int n, bool keep) {
    n = std::max(n, 0);
    if (!keep) {
        if (static_cast<int>(list.size()) != n) list.assign(static_cast<std::size_t>(n), bond_listing_record{});
        return;
    }
    list.resize(static_cast<std::size_t>(n));
}

// Operator text "x,y,z" with shifts 0, 0, 1 gives "x,y,z + (0,0,1)". An operator number out of
// range leaves the part before " + " empty.
std::string atom_label_text(const atom_basic::symop_ref& ref, const spginfom::SPACEG_TYPE& group) {
    std::string op;
    if (ref.op_number >= 1 && ref.op_number <= spginfom::kMaxOperators)
        op = std::string(textutil::trim_right(group.operator_texts[ref.op_number - 1]));
    return op + " + (" + std::to_string(ref.lattice_shift[0]) + "," + std::to_string(ref.lattice_shift[1]) + "," +
           std::to_string(ref.lattice_shift[2]) + ")";
}

namespace {
// Ends without a line break so that the caller can append distance and valence on the same line.
// An atom number out of range prints with blank label and symbol.
void write_bond_atom_line(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, int number, const Vec3& x,
                          const atom_basic::symop_ref& ref, std::ostream& out) {
    std::string label, symbol;
    if (number >= 1 && number <= static_cast<int>(atoms.size())) {
        label = atom_basic::atom_label_with_index(atoms[number - 1]);
        symbol = std::string(textutil::trim_right(atom_basic::atom_element_symbol(atoms[number - 1])));
    }
    const std::string ref_text = atom_label_text(ref, group);
    out << numfmt::edit_i(number, 6) << ' ' << numfmt::edit_a(label, 8) << ' ' << numfmt::edit_a(symbol, 8)
        << numfmt::edit_f(x[0], 8, 4) << numfmt::edit_f(x[1], 8, 4) << numfmt::edit_f(x[2], 8, 4) << ' '
        << numfmt::edit_a(ref_text, 23);
}
}  // namespace

void print_bonds_for_atom(const AtomList& atoms, const spginfom::SPACEG_TYPE& group, const BondListing& list,
                          std::ostream& out) {
    if (list.empty()) return;
    // The heading comes from the first record alone, so all records of the list must belong to one
    // central atom.
    const bond_listing_record& first = list.front();
    out << "Bonds for atom:\n";
    write_bond_atom_line(atoms, group, first.central_atom, first.central_position, first.central_ref, out);
    out << '\n' << std::string(100, '-') << '\n'
        << "     N.     Atom      Type         xyz                      Sym. Op.                    d(A) BV(v.u.)\n"
        << std::string(100, '-') << '\n';
    for (const bond_listing_record& r : list) {
        write_bond_atom_line(atoms, group, r.neighbour_atom, r.neighbour_position, r.neighbour_ref, out);
        out << numfmt::edit_f(r.distance, 8, 3) << numfmt::edit_f(r.valence, 8, 3) << '\n';
    }
}

}  // namespace bond_valence
