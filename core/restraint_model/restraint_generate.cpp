/*
 * Derives distance, angle or plane restraints from a bond list, one selector per call. Distances
 * come straight from the bonds, angles go through neighbour lists, and planes come from the rings
 * found by the centroid search. Entries are appended, so repeated calls with different selectors
 * build up one list. Refreshing runs the same generator into a scratch list and carries only
 * targets over, which keeps both routes consistent.
 */
#include "core/restraint_model/restraint_generate.hpp"

#include <cmath>
#include <string>

#include "core/connect/centroids.hpp"
#include "core/connect/graph.hpp"
#include "core/crystal/mat3.hpp"
#include "core/restraints/restraint_geometry.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/util/textutil.hpp"

namespace rrestr {

namespace {

// A number outside the list counts as not hydrogen, so this test does not replace in_list.
bool is_hydrogen(const atom_basic::AtomList& atoms, int number) {
    return number >= 1 && number <= static_cast<int>(atoms.size()) &&
           atom_basic::atom_element_number(atoms[number - 1]) == 1;
}

bool in_list(const atom_basic::AtomList& atoms, int number) {
    return number >= 1 && number <= static_cast<int>(atoms.size());
}

// Order and size are kept, so a bond's atom numbers index the copies and the originals alike.
atom_basic::AtomList cartesian_copies(const atom_basic::AtomList& atoms, const unit_cell::CELL_TYPE& cell) {
    atom_basic::AtomList copies = atoms;
    const unit_cell::Mat3 m = unit_cell::cell_orth_matrix(cell);
    for (auto& a : copies) {
        atom_basic::atom_set_position(a, unit_cell::mat_vec(m, atom_basic::atom_position(a)));
    }
    return copies;
}

std::string label(const atom_basic::AtomList& atoms, int number) {
    return std::string(textutil::trim_right(atoms[number - 1].label));
}

bool use_current(int mode) { return mode == 2 || mode == 3; }

}  // namespace

void generate_restraints(const connect_mod::BondList& bonds, const atom_basic::AtomList& atoms,
                         const unit_cell::CELL_TYPE& cell, int selector, RestraintList& list, int mode,
                         errormod::ERROR_TYPE& error) {
    // Cleared before the early return, so an empty bond list leaves no stale error and no new
    // restraints.
    errormod::error_clear(error);
    if (bonds.empty()) return;
    if (selector == kGenerateDistances) {
        const atom_basic::AtomList cart = cartesian_copies(atoms, cell);
        for (const auto& b : bonds) {
            if (!in_list(atoms, b.atom1) || !in_list(atoms, b.atom2)) continue;
            if (is_hydrogen(atoms, b.atom1) || is_hydrogen(atoms, b.atom2)) continue;
            const float target = use_current(mode)
                                     ? b.length
                                     : atomlist::pair_distance_info(cart[b.atom1 - 1], cart[b.atom2 - 1]).ideal;
            // The sigma is 0.01 and the present length is stored as the value; in modes 2 and 3
            // target and value therefore start equal.
            restraint_append(list, kDistance, {b.atom1, b.atom2}, target, 0.01f, b.length);
        }
    } else if (selector == kGenerateAngles) {
        connect_mod::NeighbourLists groups;
        connect_mod::neighbour_lists_from_bonds(static_cast<int>(atoms.size()), bonds, groups);
        connect_mod::AngleList angles;
        int count = 0;
        connect_mod::angles_from_neighbour_lists(groups, atoms, unit_cell::cell_metric_tensor(cell), angles, count,
                                                 true);
        const unit_cell::Mat3 metric = unit_cell::cell_metric_tensor(cell);
        std::string skipped;
        // Both limits are checked, because the reported count and the size of the array are
        // separate figures.
        for (int i = 0; i < count && i < static_cast<int>(angles.size()); ++i) {
            const auto& a = angles[i];
            if (!in_list(atoms, a.atom1) || !in_list(atoms, a.atom2) || !in_list(atoms, a.atom3)) continue;
            if (is_hydrogen(atoms, a.atom1) || is_hydrogen(atoms, a.atom2) || is_hydrogen(atoms, a.atom3)) continue;
            // An undefined angle would put a meaningless target into the list. It is named and
            // passed over, and the remaining angles are still generated.
            if (!std::isfinite(a.angle) ||
                !angle_is_defined(atoms[a.atom1 - 1], atoms[a.atom2 - 1], atoms[a.atom3 - 1], metric)) {
                if (!skipped.empty()) skipped += ", ";
                skipped += label(atoms, a.atom1) + "-" + label(atoms, a.atom2) + "-" + label(atoms, a.atom3);
                continue;
            }
            float target = a.angle;
            // Picks the nearer of the two standard angles: 113 gives 110 and 118 gives 120, while
            // exactly 115 falls to 110.
            if (!use_current(mode)) target = std::fabs(a.angle - 110.0f) > std::fabs(a.angle - 120.0f) ? 120.0f : 110.0f;
            restraint_append(list, kAngle, {a.atom1, a.atom2, a.atom3}, target, a.tolerance, a.angle);
        }
        if (!skipped.empty())
            errormod::error_set(error, "Angles with coincident atoms left out of the restraints: " + skipped);
    } else if (selector == kGeneratePlanes) {
        // The planarity test measures torsions, so the rings are found on
        // Cartesian copies; the atom numbers are the same.
        connect_mod::CentroidList centroids;
        int count = 0;
        connect_mod::compute_centroids(cartesian_copies(atoms, cell), bonds, centroids, count);
        for (int i = 0; i < count && i < static_cast<int>(centroids.size()); ++i) {
            // The probe only serves to fetch the ring's atoms through restraint_atoms. These are
            // the original atoms, not the Cartesian copies, and so are passed on together with the
            // cell. A ring whose atoms cannot be fetched is skipped.
            RESTRAINT_TYPE probe;
            probe.atoms = centroids[i].atoms;
            atom_basic::AtomList copies;
            if (!restraint_atoms(probe, atoms, copies)) continue;
            // The mode is not consulted for planes: the target is 0.1 and the current mean
            // deviation is stored as the value.
            restraint_append(list, kPlane, centroids[i].atoms, 0.1f, 0.01f, plane_mean_deviation(copies, cell));
        }
    }
}

void make_restraints(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                     const unit_cell::CELL_TYPE& cell, int selector, int mode, RestraintList& list,
                     errormod::ERROR_TYPE& error) {
    generate_restraints(bonds, atoms, cell, selector, list, mode, error);
}

// Restraints without a generated counterpart keep their targets, and generated ones without a
// match are dropped. Sigmas and stored values are not updated.
void refresh_restraint_targets(const atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                               const unit_cell::CELL_TYPE& cell, int selector, int mode, RestraintList& list,
                               errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    if (list.empty()) return;
    RestraintList generated;
    generate_restraints(bonds, atoms, cell, selector, generated, mode, error);
    for (const RESTRAINT_TYPE& g : generated) {
        // The position found is 1-based, and only a positive one means a match.
        const int k = find_restraint(list, g);
        if (k > 0) list[k - 1].target = g.target;
    }
}

}  // namespace rrestr
