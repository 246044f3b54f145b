/*
 * Grows a list of atoms outward over bonds to symmetry images, then searches the bonds of the
 * result. Each pass takes the atoms added by the previous one as centres, asks bonded_images for
 * their bonded neighbours and keeps those not yet present. The growth ends when a pass adds
 * nothing or when the structure proves to be endless. Distances are tested on Cartesian copies,
 * while the list itself stays fractional, and determine_bonds runs a bond search alone on a list
 * that is already complete.
 */
#include "core/structure/molecule_expansion.hpp"

#include <algorithm>

#include "core/connect/bond_edit.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/symmetry_images.hpp"

namespace atomlist {

namespace {

using atom_basic::ATOM_TYPE;
using unit_cell::Mat3;
using unit_cell::Vec3;

using atom_basic::atom_position;

using unit_cell::metric_square;

ATOM_TYPE with_position(ATOM_TYPE a, const Vec3& x) {
    atom_basic::atom_set_position(a, x);
    return a;
}

// The images of the asymmetric-unit atoms bonded to `centre` (an atom of
// the completed list), each with its parent and symmetry reference.
void bonded_images(const AtomList& asu, const std::vector<int>& z, const unit_cell::CELL_TYPE& cell,
                   const spginfom::SPACEG_TYPE& group, const ATOM_TYPE& centre, AtomList& out) {
    const int zc = atom_basic::atom_element_number(centre);
    if (zc == 0) return;
    // The search radius is the longest bond distance from the centre's element to an element in
    // the list; if none is positive, nothing can bond and the search is skipped.
    float reach = 0.0f;
    for (int zj : z)
        if (zj != 0) reach = std::max(reach, max_bond_distance_z(zc, zj));
    if (!(reach > 0.0f)) return;
    // The centre may be a generated image that asu does not hold, so it is appended to give the
    // neighbour search a number for it.
    AtomList probe = asu;
    probe.push_back(centre);
    const int c = int(probe.size());
    SymmetryNeighbours near;
    symmetry_neighbours(probe, cell, group, c, reach, kAllImages, &near);
    const ATOM_TYPE centre_cart = with_position(centre, unit_cell::mat_vec(cell.orth, atom_position(centre)));
    for (std::size_t k = 0; k < near.atoms.size(); ++k) {
        const int j = near.atoms[k];
        // Number c is the appended centre, for which z has no entry, so this test has to come
        // before z is read.
        if (j == c || z[std::size_t(j - 1)] == 0) continue;
        const symop_ref& ref = near.refs[k];
        const auto& op = group.operators[std::size_t(ref.op_number - 1)];
        const Vec3 x = atom_position(asu[std::size_t(j - 1)]);
        Vec3 y = spginfom::apply_symop_to_point(x, op);
        for (int i = 0; i < 3; ++i) y[std::size_t(i)] += float(ref.lattice_shift[std::size_t(i)]);
        ATOM_TYPE image = with_position(asu[std::size_t(j - 1)], y);
        const ATOM_TYPE image_cart = with_position(image, unit_cell::mat_vec(cell.orth, y));
        // The radius was chosen for the longest pair, so each hit is tested again with its own two
        // elements; a zero atom1 means no bond.
        if (bond_between(1, 2, centre_cart, image_cart, zc, z[std::size_t(j - 1)], 0.0f, 0.0f, false).atom1 == 0)
            continue;
        image.source_atom = j;
        image.symop = ref;
        out.push_back(image);
    }
}

}  // namespace

int expand_molecules(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group,
                     AtomList& expanded, BondList& bonds, std::string* note) {
    // The two lists must be different objects: atoms is still read as the asymmetric unit while
    // expanded grows, and z has entries for the first n atoms only.
    expanded = atoms;
    number_atoms_as_parents(expanded);
    bonds.clear();
    if (note) note->clear();
    const std::size_t n = atoms.size();
    if (n == 0) return 0;
    if (group.n_operators >= 1) {
        std::vector<int> z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = atom_basic::atom_element_number(atoms[i]);
        const Mat3 g = unit_cell::cell_metric_tensor(cell);
        const std::size_t limit = n * std::size_t(group.n_operators);
        // An image already among the atoms: the same parent within 0.6 A.
        auto known = [&](const ATOM_TYPE& a) {
            for (const auto& e : expanded) {
                if (e.source_atom != a.source_atom) continue;
                const Vec3 d{a.x - e.x, a.y - e.y, a.z - e.z};
                // Squared lengths are compared, 0.36 being 0.6 squared. In a cubic 10 A cell a
                // shift of 0.05 along x is 0.5 A, squared 0.25, so the image counts as known. The
                // difference is not reduced by whole cells, so a copy one cell away counts as new
                // and can reveal a network.
                if (metric_square(d, g) < 0.36f) return true;
            }
            return false;
        };
        // A finite molecule holds no two images of one atom that differ by a
        // lattice translation only: meeting one means a network.
        auto translate_of_known = [&](const ATOM_TYPE& a) {
            return std::any_of(expanded.begin(), expanded.end(), [&](const ATOM_TYPE& e) {
                return e.source_atom == a.source_atom && e.symop.op_number == a.symop.op_number &&
                       e.symop.lattice_shift != a.symop.lattice_shift;
            });
        };
        std::vector<std::size_t> frontier(n);
        for (std::size_t i = 0; i < n; ++i) frontier[i] = i;
        bool network = false;
        for (int shell = 0; !frontier.empty(); ++shell) {
            std::vector<std::size_t> added;
            for (std::size_t f : frontier) {
                // Images are gathered in a separate list because push_back may reallocate expanded
                // while the centre is passed from it by reference; frontier holds indices for the
                // same reason.
                AtomList found;
                bonded_images(atoms, z, cell, group, expanded[f], found);
                for (const ATOM_TYPE& a : found) {
                    if (known(a)) continue;
                    network = network || translate_of_known(a);
                    expanded.push_back(a);
                    added.push_back(expanded.size() - 1);
                }
            }
            frontier = std::move(added);
            // The limits matter only while the last shell added atoms, so a molecule that closes
            // gets no note. With 10 atoms and 4 operators the limit is 40: a 41st atom stops the
            // growth. Atoms generated so far are kept and still enter the bond search.
            if (!frontier.empty() && (network || expanded.size() > limit || shell + 1 >= kMaxExpansionShells)) {
                if (note)
                    *note = "Molecules not completed: the bonded atoms form a network (" +
                            std::to_string(expanded.size() - n) + " atoms generated)";
                break;
            }
        }
    }
    AtomList cartesian;
    atoms_copy(expanded, cartesian, cell.orth);
    search_bonds_by_table(cartesian, cell, bonds);
    return int(expanded.size() - n);
}

void determine_bonds(const AtomList& atoms, const unit_cell::CELL_TYPE& cell, BondList& bonds, float angle_limit) {
    bonds.clear();
    AtomList cartesian;
    atoms_copy(atoms, cartesian, cell.orth);
    BondSearchOptions options;
    // Unlike the search in expand_molecules, this one asks for the angle check, which takes its
    // limit from the caller.
    options.angle_check = true;
    options.angle_limit = angle_limit;
    search_bonds_by_table(cartesian, cell, bonds, options);
    connect_mod::bonds_orient_by_element(atoms, bonds);
}

}  // namespace atomlist
